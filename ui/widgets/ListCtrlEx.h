#pragma once
// The task list: a report-style list with a text and a background colour per row and one
// progress bar painted inside the status cell of the row being converted. The list is never
// sorted; rows stay in the order the task-list code puts them.
//
// Colours are 32-bit colour values with red in the low byte, then green, then blue; -1 leaves a
// colour unchanged. GUI thread only: the window shows each task's run state (status, colour,
// the progress bar) as the task store announces it.
#include "app/Globals.h"
#include "ui/widgets/TaskColumns.h"

#include <QAccessible>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QRect>
#include <QTableWidget>

class QStyleOptionViewItem;

class CListCtrlEx : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kKeepColor = -1;

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Progress bar: hosted by the cell of `column` in row m_nProgressItem.
    void InitProgress(int column);
    void UpdateProgress();
    void HideProgress();
    // Stores the row's colours (-1 = unchanged) and repaints that row at once.
    void SetItemColor(int nItem, int clrText, int clrBk);

    // Report-list operations the main window uses. A column inserted with width 0 is hidden
    // (the id column).
    // A shown column is never narrower than its heading needs (in every language and look);
    // a column already wider keeps its width.
    int InsertColumn(int nCol, const QString& heading, Qt::Alignment align, int width);
    void SetColumnHeading(int nCol, const QString& heading);
    int InsertItem(int nItem, const QString& text, const QIcon& icon = QIcon());
    bool SetItemText(int nItem, int nSubItem, const QString& text);
    QString GetItemText(int nItem, int nSubItem) const;
    bool DeleteItem(int nItem);
    void DeleteAllItems();
    int GetItemCount() const;
    // A row's task: its id in the hidden column COL_ID, read as a decimal number; 0, which no
    // task has, when it holds none. The one way between rows and tasks.
    TaskId GetItemTaskId(int nItem) const;
    void SetItemTaskId(int nItem, TaskId id);
    // The row of a task, -1 when no row holds it.
    int FindTaskRow(TaskId id) const;

    // The selected row furthest down the list, -1 when none: from the selection's ranges,
    // without listing every selected cell.
    int GetLastSelectedItem() const;
    int GetSelectedCount() const;
    QList<int> GetSelectedItems() const; // ascending row order
    bool IsItemSelected(int nItem) const;
    void SetItemSelected(int nItem, bool selected);
    void SelectAllItems();

    // The stored colours of a row, -1 when none is set.
    int GetItemTextColor(int nItem) const;
    int GetItemBkColor(int nItem) const;

    // Whether the bar is shown, its position, and the cell rectangle it is painted in
    // (viewport coordinates; empty when no bar is shown or its row is not there).
    bool IsProgressVisible() const { return m_bBarVisible; }
    int ProgressBarPos() const { return m_nBarPos; }
    QRect ProgressBarRect() const;
    // Where the bar was painted last (viewport coordinates).
    QRect LastPaintedProgressRect() const { return m_rcProgress; }

    static QColor ColorFromRef(int clr);

    // The row being converted, its percentage and whether the bar is in use; set by the window
    // from the task's run state, then UpdateProgress or HideProgress.
    int m_nProgressItem = 0;
    int m_nProgressPos = 0;
    int m_bShowProgress = 0;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    // Home and End go to the first and last row, as in a file manager, not to a column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    // The current row carries the focus mark across the whole row while the list has the focus.
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class ListCtrlExDelegate;

    // Supplies the row's colours to the painting of one cell.
    void OnCustomDraw(QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Scrolling moves the bar with its row.
    void OnHScroll();
    void PaintProgress(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const;
    void RepaintRow(int nItem);
    // Tells a screen reader of a cell's focus or selection, in the numbers of its table
    // (ListCtrlExAccessible), which leave the hidden id column out.
    void Announce(QAccessible::Event what, const QModelIndex& index);
    // The bar's percentage as the text a screen reader reads in the row's progress cell, or none.
    void SetProgressText(int nItem, bool shown);
    void UpdateRow(int nItem);
    QRect RowRect(int nItem) const;
    void ShiftColors(int first, int count);
    QTableWidgetItem* CellItem(int nItem, int nSubItem);
    void FitRowHeight();
    // Widens a shown column to what its heading needs; never narrows one.
    void FitColumnToHeading(int nCol);

    int m_nProgressColumn = 0;
    mutable QRect m_rcProgress; // the rectangle the bar was last painted in
    QHash<quint32, int> m_TextColors;
    QHash<quint32, int> m_BkColors;
    QList<Qt::Alignment> m_ColumnAlign;
    bool m_bProgressReady = false;
    bool m_bBarVisible = false;
    int m_nBarRow = -1;
    int m_nBarPos = 0;
};
