#include "engine/ProfileList.h"
#include "engine/TaskRecord.h"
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
        TaskPtr before = g_TaskMap.Lookup(id);
        if (!before)
            continue;
        const QString oldSource = before->szInputPath;
        page.m_pGlobalTree = g_pGlobalParamTree.load();
        page.m_nTaskId = id;
        // While a run is under way its rows are only shown, never changed.
        page.m_bReadOnly = IsConverting();
        const int row = m_TaskList->FindTaskRow(id);
        page.m_bOutputFixed = row >= 0 && IsRowOutputFixed(row, id);
        page.DoModal();
        // A new source: the duplicate test of adding files knows the task by its new path.
        TaskPtr after = g_TaskMap.Lookup(id);
        if (after && after->szInputPath != oldSource) {
            if (m_PathIndex.value(oldSource) == id)
                m_PathIndex.remove(oldSource);
            m_PathIndex.insert(after->szInputPath, id);
        }
    }
}
