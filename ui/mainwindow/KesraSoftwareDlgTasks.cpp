// Adding tasks from every source (TaskListPart makes their rows), the profile list and the
// output path.
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MediaProbe.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ProbeScheduler.h"
#include "engine/ProfileList.h"
#include "engine/TaskRecipes.h"
#include "engine/TaskStore.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/ListeningSocket.h"
#include "platform/MessageBox.h"
#include "ui/FailureBox.h"
#include "ui/GuiThread.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMimeData>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtEndian>
#include <cerrno>
#include <unistd.h>

// ---- Profiles and output path --------------------------------------------------------------

bool CKesraSoftwareDlg::LoadProfiles(const QString& profileIniPath) {
    ProfileList list;
    const bool ok = LoadProfilesCore(profileIniPath, g_ConfigSet.GetSavedPath(), list);
    m_ProfileCombo->clear();
    for (const ProfileEntry& e : list.entries)
        m_ProfileCombo->addItem(e.SetName);
    const bool inRange = list.defaultIndex >= 0 && list.defaultIndex < m_ProfileCombo->count();
    m_ProfileCombo->setCurrentIndex(inRange ? list.defaultIndex : -1);
    // The parameter grid is filled by its own code when it exists; every layout hides it.
    return ok;
}

// ---- Adding tasks --------------------------------------------------------------------------

bool CKesraSoftwareDlg::AddFile(const QString& path) {
    return m_TaskRows->AddFile(path);
}

void CKesraSoftwareDlg::ShowTaskRow(TaskId id, bool bUpdate) {
    m_TaskRows->ShowRow(id, bUpdate);
}

void CKesraSoftwareDlg::RefreshTaskRow(TaskId id) {
    ShowTaskRow(id, true);
}

void CKesraSoftwareDlg::FindFilesInFolder(const QString& folder, QStringList& out,
                                          const QString& patterns) {
    if (folder.isEmpty() || patterns.isEmpty())
        return;
    // "*.avi" -> "avi"; a pattern listed twice still finds a file once per listing.
    QStringList exts;
    for (const QString& p : patterns.toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        exts << p.mid(2);
    struct Walker {
        const QStringList& exts;
        QStringList& out;
        // Names are read as bytes: one that is not UTF-8 is still found and kept whole.
        void Walk(const QString& dir) {
            for (const platform::FolderEntry& e : platform::ReadFolder(dir)) {
                const QString path = dir.endsWith(u'/') ? dir + e.name : dir + u'/' + e.name;
                if (e.kind == platform::FileKind::Folder) {
                    // A linked folder may lead back up the tree: never entered.
                    if (!e.link)
                        Walk(path);
                    continue;
                }
                const QString ext = GetFileExtension(e.name);
                if (ext.isEmpty())
                    continue;
                for (const QString& x : exts) {
                    if (ext.compare(x, Qt::CaseInsensitive) == 0)
                        out << path;
                }
            }
        }
    } walker{exts, out};
    walker.Walk(QDir::cleanPath(QDir(folder).absolutePath()));
}

void CKesraSoftwareDlg::AddFiles(const QStringList& paths, bool startProbe) {
    TellFilesLeftOut(m_TaskRows->AddFiles(paths));
    if (startProbe)
        m_ProbeBatch->StartBatch();
}

void CKesraSoftwareDlg::TellFilesLeftOut(const QStringList& lines) {
    m_FilesLeftOut << lines;
    if (m_FilesLeftOut.isEmpty() || m_bLeftOutQueued)
        return;
    m_bLeftOutQueued = true;
    // Not from inside the add action: a socket's handler or the window's start-up must not
    // wait on a box.
    QTimer::singleShot(0, this, [this] {
        constexpr int kMaxLines = 20;
        while (!m_FilesLeftOut.isEmpty() && !m_bClosing && !m_bClosed && !m_bTerminating) {
            QStringList lines = std::exchange(m_FilesLeftOut, {});
            const qsizetype more = lines.size() - kMaxLines;
            if (more > 0) {
                lines.resize(kMaxLines);
                lines << SubstituteText(LangText("@443"), {QString::number(more)});
            }
            platform::ShowMessageBox(LangText("@440") + QStringLiteral("\n\n") + lines.join(u'\n'),
                                     g_strWindowTitle, platform::MB_OK, platform::MB_ICONWARNING);
        }
        m_FilesLeftOut.clear();
        m_bLeftOutQueued = false;
    });
}

void CKesraSoftwareDlg::OnAddFileButton() {
    OnAddFile();
}

void CKesraSoftwareDlg::OnAddFile() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, LangText("@110"), QString(), OpenFilterString(),
                                      nullptr, QFileDialog::HideNameFilterDetails);
    if (!files.isEmpty()) {
        m_BtnConvertAll->setEnabled(true);
        m_BtnConvertSelected->setEnabled(true);
    }
    AddFiles(files); // starts the probe on Cancel too
}

void CKesraSoftwareDlg::OnOpenFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, LangText("@108"));
    if (folder.isEmpty())
        return;
    QStringList found;
    FindFilesInFolder(folder, found, g_strSupportedExts);
    AddFiles(found);
}

void CKesraSoftwareDlg::OnReAddConverted() {
    QStringList outputs;
    for (int row = 0; row < m_TaskList->GetItemCount(); ++row) {
        if (!m_TaskList->IsItemSelected(row))
            continue;
        const TaskId id = m_TaskList->GetItemTaskId(row);
        if (!id)
            continue;
        // the worker writes an own-settings row's output path under the task lock
        g_TaskMap.Read(id, [&](const TaskRecord& task) { outputs << task.szOutputPath; });
    }
    AddFiles(outputs);
}

// ---- Drag and drop -------------------------------------------------------------------------

void CKesraSoftwareDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CKesraSoftwareDlg::dropEvent(QDropEvent* event) {
    OnDropFiles(event->mimeData());
    event->acceptProposedAction();
}

void CKesraSoftwareDlg::OnDropFiles(const QMimeData* mime) {
    // Dropped paths go through every check of AddFile, whole.
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        // From the encoded path: a name that is not UTF-8 keeps its bytes.
        const QString path = platform::DecodeFileName(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        paths << (url.host().isEmpty() ? path : url.toLocalFile());
    }
    AddFiles(paths);
}

// ---- Paths sent by another program ---------------------------------------------------------

QString CKesraSoftwareDlg::CopyDataServerName() {
    // One per settings folder, so test runs with their own folders do not meet.
    const QString folder = platform::ListeningSocket::PrivateFolder();
    if (folder.isEmpty())
        return QString();
    const QByteArray hash = QCryptographicHash::hash(platform::Folders::UserFolder().toUtf8(),
                                                     QCryptographicHash::Sha1);
    return folder + QString::fromLatin1(hash.toHex().left(12));
}

QByteArray CKesraSoftwareDlg::MakeCopyDataMessage(const QString& path) {
    const quint32 bytes = static_cast<quint32>(path.size() * 2);
    QByteArray msg(4, '\0');
    qToLittleEndian(bytes, msg.data());
    for (QChar c : path) {
        char le[2];
        qToLittleEndian(c.unicode(), le);
        msg.append(le, 2);
    }
    return msg;
}

bool CKesraSoftwareDlg::OnCopyData(const QByteArray& message) {
    // Little-endian byte count, then that many bytes of UTF-16LE; nothing is read past them.
    bool ok = false;
    QString path;
    if (message.size() >= 4) {
        const quint32 bytes = qFromLittleEndian<quint32>(message.constData());
        if (bytes % 2 == 0 && bytes <= kMaxCopyDataBytes &&
            static_cast<qint64>(message.size()) == 4 + static_cast<qint64>(bytes)) {
            ok = true;
            path.reserve(static_cast<int>(bytes / 2));
            for (quint32 i = 0; i < bytes; i += 2) {
                const char16_t c = qFromLittleEndian<char16_t>(message.constData() + 4 + i);
                if (c == 0)
                    break; // a terminator ends the path
                path.append(QChar(c));
            }
        }
    }
    AddFiles(ok && !path.isEmpty() ? QStringList{path} : QStringList{});
    return ok;
}

void CKesraSoftwareDlg::StartCopyDataServer() {
    const QString name = CopyDataServerName();
    auto server = std::make_unique<platform::ListeningSocket>();
    QString why = name.isEmpty() ? QStringLiteral("no private folder for it") : QString();
    // A window already listening keeps the name: paths sent go on reaching it.
    if (name.isEmpty() || !server->Listen(name, kMaxCopyDataWaiting, &why)) {
        if (!why.isEmpty())
            qWarning().noquote() << "Paths from other programs cannot be received:" << why;
        return;
    }
    m_pCopyDataServer = std::move(server);
    m_pCopyDataClients = new QObject(this);
    auto* notifier = new QSocketNotifier(m_pCopyDataServer->Descriptor(), QSocketNotifier::Read,
                                         m_pCopyDataClients);
    connect(notifier, &QSocketNotifier::activated, this, [this] { OnCopyDataConnection(); });
}

void CKesraSoftwareDlg::OnCopyDataConnection() {
    auto* notifier = m_pCopyDataClients->findChild<QSocketNotifier*>();
    for (;;) {
        const int fd = m_pCopyDataServer->Accept();
        if (fd < 0) {
            if (errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors: try again in a while rather than spin.
                notifier->setEnabled(false);
                QTimer::singleShot(1000, notifier, [notifier] { notifier->setEnabled(true); });
            }
            return;
        }
        // Senders that never finish could otherwise pile up without end: beyond a handful
        // waiting, a new one is closed at once.
        if (m_pCopyDataClients->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() >=
            kMaxCopyDataWaiting) {
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket(m_pCopyDataClients);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        socket->setReadBufferSize(4 + kMaxCopyDataBytes);
        auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        QTimer::singleShot(kCopyDataWaitMs, socket, drop);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, drop] {
            // One message per connection; one that announces too much is refused at once.
            if (socket->bytesAvailable() < 4)
                return;
            const quint32 bytes = qFromLittleEndian<quint32>(socket->peek(4).constData());
            if (bytes > kMaxCopyDataBytes || bytes % 2 != 0) {
                OnCopyData(socket->read(4));
                drop();
                return;
            }
            if (socket->bytesAvailable() < 4 + static_cast<qint64>(bytes))
                return;
            OnCopyData(socket->read(4 + static_cast<qint64>(bytes)));
            socket->disconnectFromServer();
            socket->deleteLater();
        });
    }
}
