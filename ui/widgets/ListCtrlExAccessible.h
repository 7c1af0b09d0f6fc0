#pragma once
// The task list as a screen reader sees it: Qt's own table of the list, less the columns the
// list hides (the task id's). Qt's table counts every column of the model; this one passes
// everything else through to it and leaves the hidden columns out of the children, the
// column count and the selection.
//
// Children are numbered as Qt numbers them (a header row first, each row led by its row
// header), over the shown columns only: the list sends its focus and selection events in
// these numbers (AccessibleChildIndex).
#include <QAccessible>
#include <QAccessibleInterface>
#include <QList>
#include <QPointer>

class CListCtrlEx;

class ListCtrlExAccessible : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    // Makes the accessible interface of every CListCtrlEx one of these (once per program).
    static void Install();
    // The child number of a cell of the list, -1 for a cell of a hidden column.
    static int AccessibleChildIndex(const CListCtrlEx* list, int row, int column);

    ListCtrlExAccessible(CListCtrlEx* list, QAccessibleInterface* inner);
    ~ListCtrlExAccessible() override;

    // QAccessibleInterface
    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface, over the shown columns
    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    QAccessibleTableInterface* Table() const;
    // The model columns shown, in order.
    QList<int> ShownColumns() const;
    // Qt's child number <-> this one's (-1: a hidden column's cell).
    int FromInner(int index) const;
    int ToInner(int index) const;

    QPointer<CListCtrlEx> m_list;
    QAccessibleInterface* m_inner;
};
