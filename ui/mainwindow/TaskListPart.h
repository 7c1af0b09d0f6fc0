#pragma once
// The main window's part that keeps the task list's rows: its columns, adding tasks (one by
// one, or as one action whose new rows are selected together), filling and refreshing a
// task's row, moving the selected rows, removing tasks, and the index of sources that keeps
// a file from being added twice.
#include "app/Globals.h"

#include <QHash>
#include <QString>
#include <QStringList>

class CKesraSoftwareDlg;

class TaskListPart {
public:
    // The window is only kept here: its controls are made after this part.
    explicit TaskListPart(CKesraSoftwareDlg& dlg) : m_Dlg(dlg) {}

    void CreateColumns();
    // Why a path was left out where the user must be told (a missing file, a folder, a
    // duplicate or a name without an extension add nothing without a word).
    enum class LeftOut { None, NotPlainFile, NameNotFound };
    // Adds at most one task and its row; true when it did. *why: why it told of none.
    bool AddFile(const QString& path, LeftOut* why = nullptr);
    // AddFile for each, the new rows selected in one step (no probe started); the paths left
    // out that the user must hear of, each with why, as lines for one message.
    QStringList AddFiles(const QStringList& paths);
    // Fills the row of a task from a copy of it; a new row (or one gone) goes at the end.
    void ShowRow(TaskId id, bool bUpdate);
    // Moves each selected row one place up (step -1) or down (+1); a selected block moves as
    // a block.
    void MoveSelected(int step);
    // A task goes, and the duplicate test forgets its source (the row is the caller's).
    void RemoveTask(TaskId id);
    // Every task goes (the close sequence).
    void RemoveAllTasks();
    // Task Info gave a task a new source: the duplicate test knows it by that path now.
    void SourceChanged(TaskId id, const QString& oldSource, const QString& newSource);

private:
    CKesraSoftwareDlg& m_Dlg;
    // Source path -> task id, so the duplicate test does not walk every task.
    QHash<QString, TaskId> m_PathIndex;
    // While AddFiles runs: new rows are selected together at its end (first, last row).
    bool m_bBatchSelect = false;
    int m_nBatchFirst = -1;
    int m_nBatchLast = -1;
};
