#include "ui/mainwindow/KesraSoftwareDlg.h"

// The main window's About box, help, folder and mail-link commands. None of them waits for the
// desktop or reports what it did with the request.

#include "app/ConfigSet.h"
#include "engine/OutputNaming.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"
#include "platform/Shell.h"
#include "ui/FailureBox.h"
#include "ui/dialogs/UserErrorInfo.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShortcut>
#include <QUrl>

void CKesraSoftwareDlg::InitHelpCommands() {
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { OnCmdMsg(ID_HELP); });
    // Help pages, folders and links all go through xdg-open: without it they would do nothing.
    platform::Shell::SetMissingOpenerHandler([] {
        platform::ShowMessageBox(LangText(QStringLiteral("@290")), g_strWindowTitle,
                                 platform::MB_OK, platform::MB_ICONWARNING);
    });
}

QString CKesraSoftwareDlg::FeedbackUrl() {
    const QString fallback = QString::fromLatin1(kSupportAddress);
    QString address =
        platform::GetPrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("SUPPORTMAIL"),
                                          fallback, g_ConfigSet.m_strIniPath)
            .trimmed();
    // Only a bare address: a "?" would let the settings file add headers (an attachment, say)
    // to the link.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9._+=~!#$*'^{}|-]+@[A-Za-z0-9.-]+$"));
    if (!plain.match(address).hasMatch() || address.startsWith(u'-'))
        address = fallback;
    return QStringLiteral("mailto:") + address;
}

void CKesraSoftwareDlg::OnFeedback() {
    platform::Shell::OpenUrl(FeedbackUrl());
}

QString CKesraSoftwareDlg::HelpPagePath() {
    return g_ConfigSet.m_strProgramFolder + QStringLiteral("help/02-geting-help.html");
}

void CKesraSoftwareDlg::OnHelpContents() {
    const QString page = HelpPagePath();
    if (!QFileInfo(page).isFile())
        return; // a missing page leaves the window as it was
    platform::Shell::OpenUrl(QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded));
}

void CKesraSoftwareDlg::OnOpenDir() {
    // The edit's text as typed; it becomes the destination only when the edit loses the focus.
    const QString folder = m_DestEdit->text();
    if (folder.trimmed().isEmpty())
        return;
    Failure failure;
    if (!QFileInfo::exists(folder) && CreateFolderPath(folder, &failure).isEmpty()) {
        ShowFailure(failure); // there is nothing to open
        return;
    }
    platform::Shell::OpenFolder(folder);
}

void CKesraSoftwareDlg::OnExplore() {
    QFileDialog dlg(this, LangText(QStringLiteral("@108")), m_DestEdit->text());
    dlg.setObjectName(QStringLiteral("ExploreFolderDialog"));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QStringList picked = dlg.selectedFiles();
    if (picked.isEmpty() || picked.first().isEmpty())
        return;
    ApplyDestination(picked.first());
}

void CKesraSoftwareDlg::OnOpenConvertedFolder() {
    QStringList outputs;
    for (int row : m_TaskList->GetSelectedItems()) {
        const TaskId id = m_TaskList->GetItemTaskId(row);
        if (!id)
            continue;
        // the worker writes results back under the task lock
        g_TaskMap.Read(id, [&](const TaskRecord& task) { outputs << task.szOutputPath; });
    }
    // One request for all rows: the file manager shows each folder once, not one window per
    // row.
    if (!outputs.isEmpty())
        platform::Shell::RevealFiles(outputs);
}
