#include "engine/ProfileList.h"
#include "engine/TaskStore.h"
#include "ui/dialogs/DlgTaskPage.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

// The main window's per-task settings.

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
    page.m_pMainDlg = this;
    for (TaskId id : ids) {
        QString oldSource;
        if (!g_TaskMap.Read(id, [&](const TaskRecord& task) { oldSource = task.szInputPath; }))
            continue;
        page.m_pGlobalTree = g_pGlobalParamTree.load();
        page.m_nTaskId = id;
        // While a run is under way its rows are only shown, never changed.
        page.m_bReadOnly = IsConverting();
        const int row = m_TaskList->FindTaskRow(id);
        page.m_bOutputFixed = row >= 0 && IsRowOutputFixed(row, id);
        page.DoModal();
        // A new source: the duplicate test of adding files knows the task by its new path.
        QString newSource;
        const bool found =
            g_TaskMap.Read(id, [&](const TaskRecord& task) { newSource = task.szInputPath; });
        if (found && newSource != oldSource) {
            if (m_PathIndex.value(oldSource) == id)
                m_PathIndex.remove(oldSource);
            m_PathIndex.insert(newSource, id);
        }
    }
}
