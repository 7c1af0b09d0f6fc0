#include "TestSupport.h"
#include "platform/Folders.h"
#include "ui/images/FileIcon.h"
#include "ui/images/Images.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Share of pixels that are not fully transparent.
double Coverage(const QPixmap& pixmap) {
    const QImage img = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            opaque += qAlpha(img.pixel(x, y)) > 0;
    return double(opaque) / (img.width() * img.height());
}

} // namespace

class TestImages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::UseTemporaryUserFolder(); }
    void cleanup() { platform::Folders::SetProgramFolder(testsupport::ProgramFolder()); }

    void everyImageLoads_data();
    void everyImageLoads();
    void hoverImagesDiffer();
    void fallback_data();
    void fallback();
    void windowIcon();
    void rowIcons_data();
    void rowIcons();
};

void TestImages::everyImageLoads_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    const QList<QPair<int, QSize>> expected = {
        {Images::kIconApp, {32, 32}},
        {Images::kBmpPreview, {160, 120}},
        {Images::kImgAddFile, {48, 47}},
        {Images::kImgAddFileHot, {48, 47}},
        {Images::kImgDelete, {48, 48}},
        {Images::kImgDeleteHot, {48, 48}},
        {Images::kImgProperty, {48, 48}},
        {Images::kImgPropertyHot, {48, 48}},
        {Images::kImgTaskInfo, {48, 48}},
        {Images::kImgTaskInfoHot, {48, 48}},
        {Images::kImgExit, {48, 48}},
        {Images::kImgExitHot, {48, 48}},
        {Images::kImgConvertSelected, {88, 72}},
        {Images::kImgConvertSelectedHot, {88, 72}},
        {Images::kImgConvertAll, {88, 72}},
        {Images::kImgConvertAllHot, {88, 72}},
        {Images::kImgStopConvert, {88, 72}},
        {Images::kImgStopConvertHot, {88, 72}},
        {Images::kImgPlay, {11, 11}},
        {Images::kImgPlayHot, {11, 11}},
        {Images::kImgPause, {8, 9}},
        {Images::kImgPauseHot, {8, 9}},
        {Images::kImgStop, {8, 9}},
        {Images::kImgStopHot, {8, 9}},
        {Images::kImgSetStart, {11, 11}},
        {Images::kImgSetStartHot, {11, 11}},
        {Images::kImgSetStop, {11, 11}},
        {Images::kImgSetStopHot, {11, 11}},
        {Images::kImgFileVideo, {16, 16}},
        {Images::kImgFileAudio, {16, 16}},
    };
    QCOMPARE(Images::AllImageIds().size(), expected.size());
    for (const auto& [id, size] : expected)
        QTest::newRow(qPrintable(Images::FileName(id))) << id << size;
}

void TestImages::everyImageLoads() {
    QFETCH(int, id);
    QFETCH(QSize, size);
    QCOMPARE(Images::DefaultSize(id), size);
    QVERIFY(QFileInfo(Images::FilePath(id)).isFile());
    for (int scale : {1, 3}) {
        bool fromFile = false;
        const QPixmap pixmap = Images::Pixmap(id, scale == 1 ? QSize() : size * scale, &fromFile);
        QVERIFY(fromFile);
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), size * scale);
        const double coverage = Coverage(pixmap);
        QVERIFY2(coverage > 0.1, qPrintable(QString::number(coverage)));
    }
}

void TestImages::hoverImagesDiffer() {
    const QList<int> ids = Images::AllImageIds();
    for (int id : ids) {
        if (!Images::FileName(id).endsWith(QStringLiteral("_hot.svg")))
            continue;
        const int normal = id - 1;
        QVERIFY(ids.contains(normal));
        QVERIFY(Images::Pixmap(normal).toImage() != Images::Pixmap(id).toImage());
        const QIcon icon = Images::ButtonIcon(normal, id);
        const QSize size = Images::DefaultSize(normal);
        QVERIFY(icon.pixmap(size, QIcon::Normal).toImage() !=
                icon.pixmap(size, QIcon::Active).toImage());
    }
}

void TestImages::fallback_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not svg") << QByteArray("GIF89a\x01\x02 this is no drawing");
    QTest::newRow("cut short") << QByteArray(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\"");
}

void TestImages::fallback() {
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    platform::Folders::SetProgramFolder(dir.path());
    for (int id : Images::AllImageIds()) {
        if (!contents.isEmpty())
            QVERIFY(testsupport::WriteBytes(Images::FilePath(id), contents));
        bool fromFile = true;
        const QPixmap pixmap = Images::Pixmap(id, QSize(), &fromFile);
        QVERIFY(!fromFile);
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), Images::DefaultSize(id));
        QVERIFY2(Coverage(pixmap) > 0.1, qPrintable(Images::FileName(id)));
    }
    bool fromFile = true;
    QVERIFY(!Images::Pixmap(9999, QSize(20, 20), &fromFile).isNull()); // unknown id
    QVERIFY(!fromFile);
    QVERIFY(!Images::WindowIcon().isNull());
}

void TestImages::windowIcon() {
    const QIcon icon = Images::WindowIcon();
    for (int side : {16, 32, 48}) {
        const QPixmap pixmap = icon.pixmap(QSize(side, side));
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(side, side));
        QVERIFY(Coverage(pixmap) > 0.5);
    }
}

// A row's icon comes from the desktop's icon theme when it has one, else from the program's own
// pictures: never no icon. Each row a new extension (icons are kept per extension).
void TestImages::rowIcons_data() {
    QTest::addColumn<bool>("theme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("own");
    QTest::newRow("no theme, video") << false << "clip.MP4" << int(Images::kImgFileVideo);
    QTest::newRow("no theme, audio") << false << "song.mp3" << int(Images::kImgFileAudio);
    QTest::newRow("no theme, no extension") << false << "clip" << int(Images::kImgFileVideo);
    QTest::newRow("theme, video") << true << "clip.mkv" << 0;
}

void TestImages::rowIcons() {
    QFETCH(bool, theme);
    QFETCH(QString, name);
    QFETCH(int, own);
    QTemporaryDir icons;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    if (theme) {
        QVERIFY(testsupport::WriteBytes(icons.filePath("desk/index.theme"),
                                        "[Icon Theme]\nName=desk\nDirectories=16/mimetypes\n"
                                        "[16/mimetypes]\nSize=16\nType=Fixed\n"));
        QVERIFY(QDir().mkpath(icons.filePath("desk/16/mimetypes")));
        QVERIFY(red.save(icons.filePath("desk/16/mimetypes/video-x-generic.png")));
    }
    QIcon::setThemeSearchPaths({icons.path()});
    QIcon::setThemeName(QStringLiteral("desk"));
    const QIcon icon = GetFileIcon(name, false, false);
    QVERIFY(!icon.isNull());
    const QImage shown =
        icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    if (theme) {
        QCOMPARE(shown, red);
    } else {
        QCOMPARE(shown, Images::Pixmap(own).toImage().convertToFormat(QImage::Format_ARGB32));
        QVERIFY(Coverage(icon.pixmap(QSize(32, 32))) > 0.3);
    }
    QVERIFY(!GetFileIcon(QString(), true, false).isNull());
    QVERIFY(!GetFileIcon(QString(), true, true).isNull());
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
