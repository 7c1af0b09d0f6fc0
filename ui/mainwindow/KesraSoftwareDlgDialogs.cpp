#include "ui/mainwindow/KesraSoftwareDlg.h"

// Every dialog of the main window is opened here; a dialog reaches back through its signals.
// Also the task-list file.

#include "app/ConfigSet.h"
#include "engine/OptionString.h"
#include "engine/ProbeScheduler.h"
#include "engine/ProfileList.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/DialogSeries.h"
#include "ui/dialogs/DlgFileProperty.h"
#include "ui/dialogs/DlgGlbDetailSet.h"
#include "ui/dialogs/DlgSetOpton.h"
#include "ui/dialogs/DlgTaskPage.h"
#include "ui/dialogs/UserErrorInfo.h"
#include "ui/mainwindow/TaskListFile.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QComboBox>
#include <QFileDialog>
#include <utility>

void CKesraSoftwareDlg::OnProperty() {
    // The ids are taken first: the rows may change while a dialog is open.
    QList<TaskId> ids;
    const QList<int> rows = m_TaskList->GetSelectedItems();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (const TaskId id = m_TaskList->GetItemTaskId(*it))
            ids.append(id);
    }
    DialogSeries series(this, int(ids.size()), QStringLiteral("@502"));
    const SeriesScope scope(this, &series);
    for (int i = 0; i < ids.size() && !series.IsEnded() && !m_bTerminating; ++i) {
        CDlgFileProperty dlg(this);
        dlg.m_nTaskId = ids[i];
        connect(&dlg, &CDlgFileProperty::TaskProbed, this, &CKesraSoftwareDlg::RefreshTaskRow);
        series.Prepare(&dlg, dlg.m_pButtonRow, i);
        dlg.exec();
    }
}

void CKesraSoftwareDlg::OnOptions() {
    CDlgSetOpton dlg(this);
    dlg.exec();
}

void CKesraSoftwareDlg::OnTaskInfo() {
    // The ids first: the rows are looked at once, whatever the dialogs do to the list.
    QList<TaskId> ids;
    for (int row : m_TaskList->GetSelectedItems()) {
        if (const TaskId id = m_TaskList->GetItemTaskId(row))
            ids << id;
    }
    if (ids.isEmpty())
        return;
    CDlgTaskPage page(this);
    connect(&page, &CDlgTaskPage::TaskChanged, this, &CKesraSoftwareDlg::RefreshTaskRow);
    DialogSeries series(this, int(ids.size()), QStringLiteral("@503"));
    const SeriesScope scope(this, &series);
    for (int i = 0; i < ids.size() && !series.IsEnded() && !m_bTerminating; ++i) {
        const TaskId id = ids[i];
        QString oldSource;
        if (!g_TaskMap.Read(id, [&](const TaskRecord& task) { oldSource = task.szInputPath; }))
            continue;
        page.m_pGlobalTree = g_pGlobalParamTree.load();
        page.m_nTaskId = id;
        // While a run is under way its rows are only shown, never changed.
        page.m_bReadOnly = IsConverting();
        page.m_bOutputFixed = g_TaskMap.RunState(id).OutputFixed();
        series.Prepare(&page, page.m_pButtonRow, i);
        page.DoModal();
        // A new source: the duplicate test of adding files knows the task by its new path.
        QString newSource;
        const bool found =
            g_TaskMap.Read(id, [&](const TaskRecord& task) { newSource = task.szInputPath; });
        if (found && newSource != oldSource) {
            m_TaskRows->SourceChanged(id, oldSource, newSource);
            // The new source is read in the background; the row says so until it is.
            m_ConversionHost->ShowTaskState(id);
            m_ProbeBatch->StartBatch();
        }
    }
}

CKesraSoftwareDlg::SeriesScope::SeriesScope(CKesraSoftwareDlg* dlg, DialogSeries* series)
    : m_pDlg(dlg), m_pOuter(std::exchange(dlg->m_pDialogSeries, series)) {}

CKesraSoftwareDlg::SeriesScope::~SeriesScope() {
    DialogSeries* series = std::exchange(m_pDlg->m_pDialogSeries, m_pOuter);
    // The user closed the window while a dialog was in the way: it closes now.
    if (series->OwnerCloseAsked())
        m_pDlg->PostClose();
}

void CKesraSoftwareDlg::OnDetail() {
    CDlgGlbDetailSet dlg(this);
    dlg.m_pParamTree = g_pGlobalParamTree.load();
    dlg.m_strTitle = m_ProfileCombo->currentText();
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    g_GlobalOutput.szParamSummary = GetShowParamFromTree(g_pGlobalParamTree.load());
    ApplyGlobalSettingsToRows();
}

void CKesraSoftwareDlg::OnAbout() {
    CAboutDlg dlg(this);
    dlg.DoModal();
}

void CKesraSoftwareDlg::ShowErrorReport(const QString& command, const QString& output,
                                        const QString& inputPath) {
    if (m_bTerminating)
        return;
    UserErrorInfo::ShowModal(output, command, inputPath, this);
}

QString CKesraSoftwareDlg::AskTaskFilePath() {
    QFileDialog dlg(nullptr, QStringLiteral("Select Task File To Save"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilter(QStringLiteral("Task files(*.tsk)"));
    dlg.setDefaultSuffix(QString::fromLatin1(kTaskFileExt));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

void CKesraSoftwareDlg::OnSaveTask() {
    const QString path = AskTaskFilePath();
    if (!path.isEmpty())
        SaveTaskFile(path);
}

bool CKesraSoftwareDlg::SaveTaskFile(const QString& path) {
    QList<TaskListLine> lines;
    for (int row = 0; row < m_TaskList->GetItemCount(); ++row) {
        TaskListLine line;
        // The worker writes results back under the task lock.
        const bool found =
            g_TaskMap.Read(m_TaskList->GetItemTaskId(row), [&](const TaskRecord& task) {
                line.inputPath = task.szInputPath;
                line.outputPath = task.szOutputPath;
                line.profileName = task.szProfileName;
                line.taskField4 = task.szTaskField4;
                line.taskField5 = task.szTaskField5;
            });
        if (!found)
            continue;
        // A task without a profile of its own goes with the one chosen now.
        if (line.profileName.isEmpty())
            line.profileName = m_ProfileCombo->currentText();
        lines.append(line);
    }

    QString unsafe;
    const TaskFileResult result = WriteTaskListFile(path, lines, &unsafe);
    if (result == TaskFileResult::Written)
        return true;
    QString text = LangText(QStringLiteral("@5"));
    if (result == TaskFileResult::UnsafeField)
        text += QStringLiteral("\n\n\"$\" or a line break in: ") + unsafe;
    else
        text += QStringLiteral("\n\n") + path;
    platform::ShowMessageBox(text, g_strWindowTitle, platform::MB_OK, platform::MB_ICONERROR);
    return false;
}
