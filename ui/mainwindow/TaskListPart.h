#pragma once
// The main window's part that keeps the task list's rows: its columns, adding tasks (one by
// one, or as one action whose new rows are selected together), filling and refreshing a
// task's row, moving and deleting the selected rows, removing tasks, and the index of sources
// that keeps a file from being added twice.
#include "app/Globals.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class CListCtrlEx;
class QFontMetrics;

class TaskListPart {
public:
    // What the part needs of the window: the list, and where the counts of rows go.
    struct Host {
        CListCtrlEx* list = nullptr;
        // One more row is there, selected: the window counts it.
        std::function<void()> rowAdded;
        // The counts changed: the status bar shows them.
        std::function<void()> countsChanged;
    };
    explicit TaskListPart(Host host) : m_Host(std::move(host)) {}

    // The columns, as wide as so many average characters of the window's font.
    void CreateColumns(const QFontMetrics& metrics);
    // Why a path was left out (a duplicate gives None). Every source tells of the first two;
    // a missing file, a folder and a name without an extension are told only of the files the
    // user named one by one (the command line): a drop or a folder scan passes them over.
    enum class LeftOut { None, NotPlainFile, NameNotFound, Missing, Folder, NoExtension };
    // Adds at most one task and its row; true when it did. *why: why it added none.
    bool AddFile(const QString& path, LeftOut* why = nullptr);
    // AddFile for each, the new rows selected in one step (no probe started); the paths left
    // out that the user must hear of, each with why, as lines for one message. `named`: the
    // user named each path (every reason is told).
    QStringList AddFiles(const QStringList& paths, bool named = false);
    // Fills the row of a task from a copy of it; a new row (or one gone) goes at the end.
    void ShowRow(TaskId id, bool bUpdate);
    // Moves each selected row one place up (step -1) or down (+1); a selected block moves as
    // a block.
    void MoveSelected(int step);
    // Deletes the selected rows, the lowest first, with their tasks.
    struct Removed {
        int rows = 0;
        QList<TaskId> tasks; // the tasks that went with them
    };
    Removed RemoveSelected();
    // A task goes, and the duplicate test forgets its source (the row is the caller's).
    void RemoveTask(TaskId id);
    // Every task goes (the close sequence).
    void RemoveAllTasks();
    // Task Info gave a task a new source: the duplicate test knows it by that path now.
    void SourceChanged(TaskId id, const QString& oldSource, const QString& newSource);

    // What the part is doing to the rows now, if anything. The list signals selection changes
    // while rows come, move and go; they are not the user's: an added row is counted as
    // selected, a moved one keeps the shown task and the counts, and the window settles both
    // after a deletion.
    enum class RowChange { None, Adding, Moving, Deleting };
    RowChange Changing() const { return m_Changing; }

private:
    Host m_Host;
    RowChange m_Changing = RowChange::None;
    // Source path -> task id, so the duplicate test does not walk every task.
    QHash<QString, TaskId> m_PathIndex;
    // While AddFiles runs: new rows are selected together at its end (first, last row).
    bool m_bBatchSelect = false;
    int m_nBatchFirst = -1;
    int m_nBatchLast = -1;
};
