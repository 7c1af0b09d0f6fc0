/*
 * Tests that file names travel as their bytes. DecodeFileName and EncodeFileName must round-trip
 * names that are not valid UTF-8, and such a name must reach a child process and the size lookup
 * intact. KindOfFile and ReadFolder must classify files, links and special files alike.
 * FindFileShownAs must map a name shown with replacement characters back to the one file it could
 * stand for. Files with byte names are made by writing a plain name and then renaming it to the
 * raw bytes.
 */
#include "TestSupport.h"
#include "platform/FileNames.h"
#include "platform/Process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::FileKind;

// File names as bytes: names that are not UTF-8 go back to the system as they came.
class TestFileNames : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Returns the raw path of name inside the test folder, with no decoding applied to name.
    QByteArray Native(const QByteArray& name) { return QFile::encodeName(m_dir.path()) + '/' + name; }

private slots:
    // readable is the name as shown to the user. In the invalid rows, each stray byte shows as the
    // Latin-1 character of the same value.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readable");
        QTest::newRow("ASCII") << QByteArray("clip.mp4") << "clip.mp4";
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe6\x98\xa0.mp4") << u"café 映.mp4"_qs;
        QTest::newRow("outside the BMP") << QByteArray("\xf0\x9f\x8e\xac.mkv") << u"🎬.mkv"_qs;
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.mp4") << u"café.mp4"_qs;
        QTest::newRow("sequence cut short") << QByteArray("a\xe2\x82.avi") << u"a\u00e2\u0082.avi"_qs;
        QTest::newRow("overlong slash") << QByteArray("x\xc0\xaf.avi") << u"x\u00c0\u00af.avi"_qs;
        QTest::newRow("encoded surrogate")
            << QByteArray("s\xed\xa0\x80.avi") << u"s\u00ed\u00a0\u0080.avi"_qs;
    }
    void roundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readable);
        const QString name = platform::DecodeFileName(bytes);
        // Decoding and then encoding gives the exact bytes back, whether the name is valid or not.
        QCOMPARE(platform::EncodeFileName(name), bytes);
        QCOMPARE(platform::ReadableFileName(name), readable);
        // A valid name reads as Qt reads it; another one holds its bytes.
        const bool valid = QString::fromUtf8(bytes).toUtf8() == bytes;
        QCOMPARE(platform::HoldsRawBytes(name), !valid);
        if (valid)
            QCOMPARE(name, QFile::decodeName(bytes));
    }

    // The child gets the name byte for byte: it opens the very file.
    void childOpensTheFile() {
        // This name is not valid UTF-8, so it exists only as bytes.
        const QByteArray native = Native("caf\xe9 \xff.txt");
        QVERIFY(testsupport::WriteBytes(m_dir.filePath("plain.txt"), "the contents\n"));
        QVERIFY(testsupport::RenameToBytes(m_dir.filePath("plain.txt"), native));
        QByteArray out;
        // /bin/cat prints the file only if the argument reaches it as the original bytes; exit
        // code 0 is expected.
        QCOMPARE(platform::Process::Execute(QStringLiteral("/bin/cat"),
                                            {platform::DecodeFileName(native)}, &out),
                 0);
        QCOMPARE(out, QByteArray("the contents\n"));
        // 13 is the length of "the contents\n".
        QCOMPARE(platform::FileSizeOf(platform::DecodeFileName(native)), 13);
        QCOMPARE(::unlink(native.constData()), 0); // the temporary folder cannot name it
    }

    void kinds_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("kind");
        QTest::newRow("file") << "file" << int(FileKind::Regular);
        // Links are followed: a link reports the kind of what it names, and a dangling link counts
        // as missing.
        QTest::newRow("link to a file") << "filelink" << int(FileKind::Regular);
        QTest::newRow("folder") << "folder" << int(FileKind::Folder);
        QTest::newRow("pipe") << "pipe" << int(FileKind::Other);
        QTest::newRow("link to a device") << "devlink" << int(FileKind::Other);
        QTest::newRow("socket") << "socket" << int(FileKind::Other);
        QTest::newRow("dangling link") << "dangling" << int(FileKind::Missing);
        QTest::newRow("missing") << "missing" << int(FileKind::Missing);
    }
    void kinds() {
        QFETCH(QString, what);
        QFETCH(int, kind);
        QTemporaryDir dir;
        // The é makes the native name non-ASCII, so the byte handling is exercised on every kind.
        const QString path = dir.filePath(QStringLiteral("x\u00e9.mp4"));
        const QByteArray native = QFile::encodeName(path);
        if (what == "file" || what == "filelink")
            QVERIFY(testsupport::WriteBytes(dir.filePath("real"), "x"));
        if (what == "file")
            QVERIFY(QFile::rename(dir.filePath("real"), path));
        else if (what == "filelink")
            QVERIFY(QFile::link(dir.filePath("real"), path));
        else if (what == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (what == "pipe")
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (what == "devlink")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (what == "dangling")
            QVERIFY(QFile::link(dir.filePath("gone"), path));
        else if (what == "socket") {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The path plus its terminating zero must fit sun_path. addr starts zeroed, so the
            // zero is already there.
            QVERIFY(size_t(native.size()) < sizeof addr.sun_path);
            memcpy(addr.sun_path, native.constData(), size_t(native.size()));
            // bind creates the socket file at the path.
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(fd);
        }
        QCOMPARE(int(platform::KindOfFile(path)), kind);
        // The folder's listing says the same, and marks links.
        const QList<platform::FolderEntry> entries = platform::ReadFolder(dir.path());
        const auto it = std::find_if(entries.cbegin(), entries.cend(),
                                     [](const auto& e) { return e.name == u"x\u00e9.mp4"_qs; });
        QCOMPARE(it != entries.cend(), what != "missing");
        if (it != entries.cend()) {
            QCOMPARE(int(it->kind), kind);
            // The entry's kind follows the target, as KindOfFile does, while link marks that the
            // entry itself is a link.
            QCOMPARE(it->link, what.endsWith("link") || what == "dangling");
        }
    }

    // A dialog or a dropped link hands over the name with replacement characters: the one
    // file that shows so is found; two that show alike are told apart by none.
    void fileShownAs() {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        QVERIFY(testsupport::WriteBytes(dir.filePath("a"), "1"));
        QVERIFY(testsupport::RenameToBytes(dir.filePath("a"), folder + "caf\xe9.mp4"));
        // This is the name as a dialog would hand it over, with U+FFFD where the byte that is not
        // UTF-8 stands.
        const QString shown = dir.filePath(u"caf\ufffd.mp4"_qs);
        QCOMPARE(platform::EncodeFileName(platform::FindFileShownAs(shown)),
                 folder + "caf\xe9.mp4");
        // A name without replacement characters is left as it is.
        QCOMPARE(platform::FindFileShownAs(dir.filePath("none.mp4")), dir.filePath("none.mp4"));
        QVERIFY(testsupport::WriteBytes(dir.filePath("b"), "2"));
        QVERIFY(testsupport::RenameToBytes(dir.filePath("b"), folder + "caf\xe8.mp4"));
        // Once a second file shows the same way, no single file matches, and the shown name comes
        // back unchanged.
        QCOMPARE(platform::FindFileShownAs(shown), shown);
        // Removed by their bytes, as at the end of childOpensTheFile.
        for (const char* name : {"caf\xe9.mp4", "caf\xe8.mp4"})
            QCOMPARE(::unlink(folder + name), 0);
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
