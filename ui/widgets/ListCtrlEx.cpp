#include "ui/widgets/ListCtrlEx.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "platform/gui/Contrast.h"
#include "ui/GuiThread.h"
#include "ui/widgets/ListCtrlExAccessible.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Both bar insets keep the cell's grid lines and a little of its background visible.
constexpr int kBarInsetLeft = 2;
constexpr int kBarInsetRight = 3;
constexpr int kBarInsetY = 2;

} // namespace

// Paints a cell with the row's colours, then the progress bar when the cell hosts it.
class ListCtrlExDelegate : public QStyledItemDelegate {
public:
    explicit ListCtrlExDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_pList(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        m_pList->PaintProgress(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        m_pList->OnCustomDraw(*option, index);
        // The list marks the whole current row itself, not one cell of it.
        option->state &= ~QStyle::State_HasFocus;
    }

private:
    CListCtrlEx* m_pList;
};

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("CListCtrlEx"));
    ListCtrlExAccessible::Install();
    setItemDelegate(new ListCtrlExDelegate(this));
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false); // a header click never sorts
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FitRowHeight();

    // Colours belong to rows: they move with their row when rows above are added or deleted.
    connect(
        model(), &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { ShiftColors(first, last - first + 1); });
    connect(model(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                ShiftColors(first, -(last - first + 1));
            });
}

CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::InitProgress(int column) {
    AssertGuiThread(this);
    m_bBarVisible = false;
    m_nBarPos = 0;
    m_nProgressColumn = column;
    m_bProgressReady = true;
}

QRect CListCtrlEx::ProgressBarRect() const {
    if (!m_bProgressReady || !m_bBarVisible || m_nBarRow < 0 || m_nBarRow >= rowCount() ||
        m_nProgressColumn < 0 || m_nProgressColumn >= columnCount() ||
        isColumnHidden(m_nProgressColumn))
        return QRect();
    const QRect cell = visualRect(model()->index(m_nBarRow, m_nProgressColumn));
    const QRect bar = cell.adjusted(kBarInsetLeft, kBarInsetY, -kBarInsetRight, -kBarInsetY);
    return bar.isValid() ? bar : QRect();
}

void CListCtrlEx::UpdateProgress() {
    AssertGuiThread(this);
    if (!m_bProgressReady)
        return;
    const int oldRow = m_nBarRow;
    m_nBarRow = m_nProgressItem;
    if (m_bShowProgress) {
        // 0 < pos < 100; 0 keeps a new row's bar hidden, 100 and more keep the last value.
        const unsigned pos = static_cast<unsigned>(m_nProgressPos);
        if (pos > 0 && pos < 100) {
            m_bBarVisible = true;
            m_nBarPos = static_cast<int>(pos);
        }
    } else {
        m_bBarVisible = false;
    }
    if (oldRow != m_nBarRow && oldRow >= 0 && oldRow < rowCount()) {
        SetProgressText(oldRow, false);
        viewport()->update(visualRect(model()->index(oldRow, m_nProgressColumn)));
    }
    if (m_nBarRow >= 0 && m_nBarRow < rowCount()) {
        SetProgressText(m_nBarRow, m_bShowProgress != 0);
        viewport()->update(visualRect(model()->index(m_nBarRow, m_nProgressColumn)));
    }
}

void CListCtrlEx::SetProgressText(int nItem, bool shown) {
    // The bar is only painted: a screen reader reads its percentage as the cell's text (0 until
    // the bar shows).
    QTableWidgetItem* cell = CellItem(nItem, m_nProgressColumn);
    if (!cell)
        return;
    const QString percent = QString::number(m_bBarVisible ? m_nBarPos : 0);
    const QVariant text =
        shown ? QVariant(SubstituteText(LangText(QStringLiteral("@618")), {percent})) : QVariant();
    if (cell->data(Qt::AccessibleTextRole) != text)
        cell->setData(Qt::AccessibleTextRole, text);
}

void CListCtrlEx::HideProgress() {
    AssertGuiThread(this);
    if (!m_bBarVisible)
        return;
    m_bBarVisible = false;
    if (m_nBarRow >= 0 && m_nBarRow < rowCount()) {
        SetProgressText(m_nBarRow, false);
        viewport()->update(visualRect(model()->index(m_nBarRow, m_nProgressColumn)));
    }
}

void CListCtrlEx::SetItemColor(int nItem, int clrText, int clrBk) {
    AssertGuiThread(this);
    if (nItem < 0)
        return;
    const auto key = static_cast<quint32>(nItem);
    if (clrText != kKeepColor)
        m_TextColors.insert(key, clrText);
    if (clrBk != kKeepColor)
        m_BkColors.insert(key, clrBk);
    RepaintRow(nItem);
}

int CListCtrlEx::GetItemTextColor(int nItem) const {
    return m_TextColors.value(static_cast<quint32>(nItem), kKeepColor);
}

int CListCtrlEx::GetItemBkColor(int nItem) const {
    return m_BkColors.value(static_cast<quint32>(nItem), kKeepColor);
}

QColor CListCtrlEx::ColorFromRef(int clr) {
    return QColor(clr & 0xFF, (clr >> 8) & 0xFF, (clr >> 16) & 0xFF);
}

void CListCtrlEx::OnCustomDraw(QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto key = static_cast<quint32>(index.row());
    QColor background = option.palette.color(QPalette::Base);
    const auto bk = m_BkColors.constFind(key);
    if (bk != m_BkColors.cend()) {
        background = ColorFromRef(*bk);
        option.backgroundBrush = background;
    }
    const auto text = m_TextColors.constFind(key);
    if (text != m_TextColors.cend())
        // The colours are chosen for a white list: on another ground they move just enough
        // to stay readable.
        option.palette.setColor(QPalette::Text,
                                platform::ReadableTextColour(ColorFromRef(*text), background));
}

void CListCtrlEx::PaintProgress(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (!m_bProgressReady || !m_bBarVisible || index.row() != m_nBarRow ||
        index.column() != m_nProgressColumn)
        return;
    const QRect rect =
        option.rect.adjusted(kBarInsetLeft, kBarInsetY, -kBarInsetRight, -kBarInsetY);
    if (!rect.isValid())
        return;
    QStyleOptionProgressBar bar;
    bar.initFrom(this);
    bar.rect = rect;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = m_nBarPos;
    bar.textVisible = false;
    bar.state |= QStyle::State_Horizontal;
    painter->save();
    painter->setClipRect(option.rect);
    // No widget: a look's style sheet must not dress the bar with the list's own rules.
    style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
    painter->restore();
    m_rcProgress = rect;
}

void CListCtrlEx::scrollContentsBy(int dx, int dy) {
    QTableWidget::scrollContentsBy(dx, dy);
    OnHScroll();
}

void CListCtrlEx::OnHScroll() {
    UpdateProgress();
    viewport()->update();
}

void CListCtrlEx::changeEvent(QEvent* event) {
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitRowHeight();
        for (int c = 0; c < columnCount(); ++c)
            FitColumnToHeading(c);
    }
}

void CListCtrlEx::FitRowHeight() {
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(std::max(fontMetrics().height(), iconSize().height()) + 6);
}

void CListCtrlEx::RepaintRow(int nItem) {
    if (nItem < 0 || nItem >= rowCount())
        return;
    const int y = rowViewportPosition(nItem);
    viewport()->repaint(QRect(0, y, viewport()->width(), rowHeight(nItem)));
}

void CListCtrlEx::ShiftColors(int first, int count) {
    // Rows appended at the end move nothing; walking every colour here would make filling a
    // long list quadratic.
    if (count > 0 && first + count >= rowCount() && m_nBarRow < first) {
        for (auto* map : {&m_TextColors, &m_BkColors}) {
            for (int r = first; r < first + count; ++r)
                map->remove(static_cast<quint32>(r));
        }
        return;
    }
    auto shift = [first, count](QHash<quint32, int>& map) {
        QHash<quint32, int> moved;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const qint64 row = it.key();
            if (row < first)
                moved.insert(it.key(), it.value());
            else if (count > 0 || row >= first - count)
                moved.insert(static_cast<quint32>(row + count), it.value());
            // else: the row was removed, and its colours with it
        }
        map.swap(moved);
    };
    shift(m_TextColors);
    shift(m_BkColors);
    if (m_nBarRow >= first) {
        if (count < 0 && m_nBarRow < first - count) {
            m_nBarRow = -1;
            m_bBarVisible = false;
        } else {
            m_nBarRow += count;
        }
    }
}

QTableWidgetItem* CListCtrlEx::CellItem(int nItem, int nSubItem) {
    if (nItem < 0 || nItem >= rowCount() || nSubItem < 0 || nSubItem >= columnCount())
        return nullptr;
    QTableWidgetItem* it = item(nItem, nSubItem);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        it->setTextAlignment(m_ColumnAlign.value(nSubItem, Qt::AlignLeft) | Qt::AlignVCenter);
        setItem(nItem, nSubItem, it);
    }
    return it;
}

int CListCtrlEx::InsertColumn(int nCol, const QString& heading, Qt::Alignment align, int width) {
    AssertGuiThread(this);
    nCol = std::clamp(nCol, 0, columnCount());
    insertColumn(nCol);
    auto* head = new QTableWidgetItem(heading);
    head->setTextAlignment(align | Qt::AlignVCenter);
    setHorizontalHeaderItem(nCol, head);
    m_ColumnAlign.insert(nCol, align);
    if (width <= 0) {
        setColumnHidden(nCol, true);
    } else {
        setColumnWidth(nCol, width);
        FitColumnToHeading(nCol);
    }
    return nCol;
}

void CListCtrlEx::SetColumnHeading(int nCol, const QString& heading) {
    AssertGuiThread(this);
    if (QTableWidgetItem* head = horizontalHeaderItem(nCol)) {
        head->setText(heading);
        FitColumnToHeading(nCol);
    }
}

void CListCtrlEx::FitColumnToHeading(int nCol) {
    if (nCol < 0 || nCol >= columnCount() || isColumnHidden(nCol))
        return;
    // The header's own measure: its font, its margins and the look's padding.
    const int need = horizontalHeader()->sectionSizeHint(nCol);
    if (columnWidth(nCol) < need)
        setColumnWidth(nCol, need);
}

int CListCtrlEx::InsertItem(int nItem, const QString& text, const QIcon& icon) {
    AssertGuiThread(this);
    if (columnCount() == 0)
        return -1;
    nItem = std::clamp(nItem, 0, rowCount());
    insertRow(nItem);
    QTableWidgetItem* it = CellItem(nItem, 0);
    it->setText(text);
    it->setIcon(icon);
    return nItem;
}

bool CListCtrlEx::SetItemText(int nItem, int nSubItem, const QString& text) {
    AssertGuiThread(this);
    QTableWidgetItem* it = CellItem(nItem, nSubItem);
    if (!it)
        return false;
    it->setText(text);
    return true;
}

QString CListCtrlEx::GetItemText(int nItem, int nSubItem) const {
    AssertGuiThread(this);
    const QTableWidgetItem* it = item(nItem, nSubItem);
    return it ? it->text() : QString();
}

bool CListCtrlEx::DeleteItem(int nItem) {
    AssertGuiThread(this);
    if (nItem < 0 || nItem >= rowCount())
        return false;
    removeRow(nItem);
    return true;
}

void CListCtrlEx::DeleteAllItems() {
    AssertGuiThread(this);
    setRowCount(0);
}

int CListCtrlEx::GetItemCount() const {
    AssertGuiThread(this);
    return rowCount();
}

TaskId CListCtrlEx::GetItemTaskId(int nItem) const {
    bool ok = false;
    const TaskId id = GetItemText(nItem, COL_ID).trimmed().toULongLong(&ok, 10);
    return ok ? id : 0;
}

void CListCtrlEx::SetItemTaskId(int nItem, TaskId id) {
    SetItemText(nItem, COL_ID, QString::number(id));
}

int CListCtrlEx::FindTaskRow(TaskId id) const {
    if (id == 0)
        return -1;
    const int rows = GetItemCount();
    for (int row = 0; row < rows; ++row) {
        if (GetItemTaskId(row) == id)
            return row;
    }
    return -1;
}

QList<int> CListCtrlEx::GetSelectedItems() const {
    AssertGuiThread(this);
    QList<int> rows;
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : sel)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int CListCtrlEx::GetLastSelectedItem() const {
    AssertGuiThread(this);
    int last = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        last = std::max(last, range.bottom());
    return last;
}

int CListCtrlEx::GetSelectedCount() const {
    return static_cast<int>(GetSelectedItems().size());
}

bool CListCtrlEx::IsItemSelected(int nItem) const {
    AssertGuiThread(this);
    return nItem >= 0 && nItem < rowCount() &&
           selectionModel()->rowIntersectsSelection(nItem, QModelIndex());
}

void CListCtrlEx::SetItemSelected(int nItem, bool selected) {
    AssertGuiThread(this);
    if (nItem < 0 || nItem >= rowCount())
        return;
    selectionModel()->select(model()->index(nItem, 0), (selected ? QItemSelectionModel::Select
                                                                 : QItemSelectionModel::Deselect) |
                                                           QItemSelectionModel::Rows);
}

void CListCtrlEx::SelectAllItems() {
    AssertGuiThread(this);
    selectAll();
}

// ---- Keys and the current row ----------------------------------------------------------------

QModelIndex CListCtrlEx::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action == MoveHome || action == MoveEnd) && rowCount() > 0) {
        // The column stays, so the view does not scroll sideways.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(action == MoveHome ? 0 : rowCount() - 1, column);
    }
    return QTableWidget::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags CListCtrlEx::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    // Ctrl+Home and Ctrl+End select like Home and End (with Shift, up to their row); other Ctrl
    // moves only move the current row.
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            (key->modifiers() & Qt::ControlModifier)) {
            const QKeyEvent withoutCtrl(key->type(), key->key(),
                                        key->modifiers() & ~Qt::ControlModifier);
            return QTableWidget::selectionCommand(index, &withoutCtrl);
        }
    }
    return QTableWidget::selectionCommand(index, event);
}

QRect CListCtrlEx::RowRect(int nItem) const {
    if (nItem < 0 || nItem >= rowCount())
        return {};
    int left = -1, right = -1;
    for (int c = 0; c < columnCount(); ++c) {
        if (isColumnHidden(c) || columnWidth(c) <= 0)
            continue;
        const int x = columnViewportPosition(c);
        left = left < 0 ? x : std::min(left, x);
        right = std::max(right, x + columnWidth(c));
    }
    if (left < 0)
        return {};
    return QRect(left, rowViewportPosition(nItem), right - left, rowHeight(nItem))
        .intersected(viewport()->rect());
}

void CListCtrlEx::UpdateRow(int nItem) {
    const QRect r = RowRect(nItem);
    if (r.isValid())
        viewport()->update(r);
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    const int row = currentIndex().row();
    if (!hasFocus() || row < 0)
        return;
    const QRect r = RowRect(row);
    if (!r.isValid())
        return;
    QStyleOptionFocusRect mark;
    mark.initFrom(this);
    mark.rect = r.adjusted(1, 1, -2, -2);
    mark.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    const int bk = GetItemBkColor(row);
    mark.backgroundColor = IsItemSelected(row) ? palette().color(QPalette::Highlight)
                           : bk != kKeepColor  ? ColorFromRef(bk)
                                               : palette().color(QPalette::Base);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
}

void CListCtrlEx::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Qt's table view would announce the cell in numbers that count the hidden id column.
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid())
        Announce(QAccessible::Focus, current);
    UpdateRow(previous.row());
    UpdateRow(current.row());
}

void CListCtrlEx::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    if (const QModelIndex first = selected.indexes().value(0); first.isValid())
        Announce(QAccessible::SelectionAdd, first);
    if (const QModelIndex first = deselected.indexes().value(0); first.isValid())
        Announce(QAccessible::SelectionRemove, first);
}

void CListCtrlEx::Announce(QAccessible::Event what, const QModelIndex& index) {
    // A hidden column's cell stands for its row's first shown one.
    int child = ListCtrlExAccessible::AccessibleChildIndex(this, index.row(), index.column());
    if (child < 0)
        child = ListCtrlExAccessible::AccessibleChildIndex(this, index.row(), 0);
    QAccessibleEvent event(this, what);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void CListCtrlEx::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    UpdateRow(currentIndex().row());
}

void CListCtrlEx::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    UpdateRow(currentIndex().row());
}
