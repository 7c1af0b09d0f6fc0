#include "ui/widgets/ListCtrlExAccessible.h"

#include "ui/widgets/ListCtrlEx.h"

namespace {

// Set while the factory asks Qt for its own table of a list.
bool g_bInnerWanted = false;

QAccessibleInterface* ListFactory(const QString& className, QObject* object) {
    if (g_bInnerWanted || className != QLatin1String("CListCtrlEx"))
        return nullptr;
    auto* list = qobject_cast<CListCtrlEx*>(object);
    if (!list)
        return nullptr;
    // Qt's table for the same list: the query passes this factory over and reaches Qt's own,
    // one class up. The object then maps to the interface returned here.
    g_bInnerWanted = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    g_bInnerWanted = false;
    if (!inner || !inner->tableInterface())
        return nullptr;
    return new ListCtrlExAccessible(list, inner);
}

// A QTableView always has both headers: Qt's numbering leaves room for them.
constexpr int kHeaderRow = 1;
constexpr int kHeaderColumn = 1;

} // namespace

void ListCtrlExAccessible::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(ListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

int ListCtrlExAccessible::AccessibleChildIndex(const CListCtrlEx* list, int row, int column) {
    int shown = 0, place = -1;
    for (int c = 0; c < list->columnCount(); ++c) {
        if (list->isColumnHidden(c))
            continue;
        if (c == column)
            place = shown;
        ++shown;
    }
    if (place < 0)
        return -1;
    return (row + kHeaderRow) * (shown + kHeaderColumn) + place + kHeaderColumn;
}

ListCtrlExAccessible::ListCtrlExAccessible(CListCtrlEx* list, QAccessibleInterface* inner)
    : m_list(list), m_inner(inner) {}

ListCtrlExAccessible::~ListCtrlExAccessible() {
    // Qt's table is in the cache under an id of its own.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_inner));
}

QAccessibleTableInterface* ListCtrlExAccessible::Table() const {
    return m_inner->tableInterface();
}

QList<int> ListCtrlExAccessible::ShownColumns() const {
    QList<int> shown;
    if (!m_list)
        return shown;
    for (int c = 0; c < m_list->columnCount(); ++c) {
        if (!m_list->isColumnHidden(c))
            shown << c;
    }
    return shown;
}

int ListCtrlExAccessible::FromInner(int index) const {
    if (index < 0 || !m_list)
        return -1;
    const int innerStride = m_list->columnCount() + kHeaderColumn;
    const int row = index / innerStride;
    const int slot = index % innerStride;
    const QList<int> shown = ShownColumns();
    const int stride = int(shown.size()) + kHeaderColumn;
    if (slot < kHeaderColumn)
        return row * stride + slot;
    const int place = int(shown.indexOf(slot - kHeaderColumn));
    return place < 0 ? -1 : row * stride + place + kHeaderColumn;
}

int ListCtrlExAccessible::ToInner(int index) const {
    if (index < 0 || !m_list)
        return -1;
    const QList<int> shown = ShownColumns();
    const int stride = int(shown.size()) + kHeaderColumn;
    const int row = index / stride;
    const int slot = index % stride;
    const int innerStride = m_list->columnCount() + kHeaderColumn;
    if (slot < kHeaderColumn)
        return row * innerStride + slot;
    return row * innerStride + shown.at(slot - kHeaderColumn) + kHeaderColumn;
}

bool ListCtrlExAccessible::isValid() const {
    return m_list && m_inner->isValid();
}

QObject* ListCtrlExAccessible::object() const {
    return m_list;
}

QWindow* ListCtrlExAccessible::window() const {
    return m_inner->window();
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
ListCtrlExAccessible::relations(QAccessible::Relation match) const {
    return m_inner->relations(match);
}

QAccessibleInterface* ListCtrlExAccessible::focusChild() const {
    return m_inner->focusChild();
}

QAccessibleInterface* ListCtrlExAccessible::childAt(int x, int y) const {
    QAccessibleInterface* child = m_inner->childAt(x, y);
    return child && FromInner(m_inner->indexOfChild(child)) >= 0 ? child : nullptr;
}

QAccessibleInterface* ListCtrlExAccessible::parent() const {
    return m_inner->parent();
}

QAccessibleInterface* ListCtrlExAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    return m_inner->child(ToInner(index));
}

int ListCtrlExAccessible::childCount() const {
    if (!m_list)
        return 0;
    return (m_list->rowCount() + kHeaderRow) * (int(ShownColumns().size()) + kHeaderColumn);
}

int ListCtrlExAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return FromInner(m_inner->indexOfChild(child));
}

QString ListCtrlExAccessible::text(QAccessible::Text t) const {
    return m_inner->text(t);
}

void ListCtrlExAccessible::setText(QAccessible::Text t, const QString& text) {
    m_inner->setText(t, text);
}

QRect ListCtrlExAccessible::rect() const {
    return m_inner->rect();
}

QAccessible::Role ListCtrlExAccessible::role() const {
    return m_inner->role();
}

QAccessible::State ListCtrlExAccessible::state() const {
    return m_inner->state();
}

void* ListCtrlExAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return m_inner->interface_cast(t);
}

QAccessibleInterface* ListCtrlExAccessible::caption() const {
    return Table()->caption();
}

QAccessibleInterface* ListCtrlExAccessible::summary() const {
    return Table()->summary();
}

QAccessibleInterface* ListCtrlExAccessible::cellAt(int row, int column) const {
    const QList<int> shown = ShownColumns();
    if (column < 0 || column >= shown.size())
        return nullptr;
    return Table()->cellAt(row, shown.at(column));
}

QList<QAccessibleInterface*> ListCtrlExAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (QAccessibleInterface* cell : Table()->selectedCells()) {
        const QAccessibleTableCellInterface* c = cell ? cell->tableCellInterface() : nullptr;
        if (c && m_list && !m_list->isColumnHidden(c->columnIndex()))
            cells << cell;
    }
    return cells;
}

int ListCtrlExAccessible::selectedCellCount() const {
    return int(selectedCells().size());
}

QString ListCtrlExAccessible::columnDescription(int column) const {
    const QList<int> shown = ShownColumns();
    return column >= 0 && column < shown.size() ? Table()->columnDescription(shown.at(column))
                                                : QString();
}

QString ListCtrlExAccessible::rowDescription(int row) const {
    return Table()->rowDescription(row);
}

QList<int> ListCtrlExAccessible::selectedColumns() const {
    const QList<int> shown = ShownColumns();
    QList<int> columns;
    for (int c : Table()->selectedColumns()) {
        if (const qsizetype place = shown.indexOf(c); place >= 0)
            columns << int(place);
    }
    return columns;
}

int ListCtrlExAccessible::selectedColumnCount() const {
    return int(selectedColumns().size());
}

int ListCtrlExAccessible::selectedRowCount() const {
    return Table()->selectedRowCount();
}

int ListCtrlExAccessible::columnCount() const {
    return int(ShownColumns().size());
}

int ListCtrlExAccessible::rowCount() const {
    return Table()->rowCount();
}

QList<int> ListCtrlExAccessible::selectedRows() const {
    return Table()->selectedRows();
}

bool ListCtrlExAccessible::isColumnSelected(int column) const {
    const QList<int> shown = ShownColumns();
    return column >= 0 && column < shown.size() && Table()->isColumnSelected(shown.at(column));
}

bool ListCtrlExAccessible::isRowSelected(int row) const {
    return Table()->isRowSelected(row);
}

bool ListCtrlExAccessible::selectRow(int row) {
    return Table()->selectRow(row);
}

bool ListCtrlExAccessible::selectColumn(int column) {
    const QList<int> shown = ShownColumns();
    return column >= 0 && column < shown.size() && Table()->selectColumn(shown.at(column));
}

bool ListCtrlExAccessible::unselectRow(int row) {
    return Table()->unselectRow(row);
}

bool ListCtrlExAccessible::unselectColumn(int column) {
    const QList<int> shown = ShownColumns();
    return column >= 0 && column < shown.size() && Table()->unselectColumn(shown.at(column));
}

void ListCtrlExAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
    // Qt's table keeps its cells in step with the model.
    Table()->modelChange(event);
}
