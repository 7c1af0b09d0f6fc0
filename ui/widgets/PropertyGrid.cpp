#include "ui/widgets/PropertyGrid.h"

#include "platform/gui/Contrast.h"
#include "platform/gui/LookStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kDescriptionHeight = 56;
// The current row's frame while the grid has the focus, and the selected row's without it.
constexpr int kFocusFrame = platform::kFocusRingWidth;
constexpr int kSelectionFrame = 1;

// A choice cell's editor. It tells a choice made in its open list, which counts at once, from
// the arrows and letters on the closed box, which only change what it shows.
class ChoiceEditor : public QComboBox {
public:
    using QComboBox::QComboBox;

    bool ChoosingFromList() const { return m_bListShown; }

    void showPopup() override {
        m_bListShown = true;
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        // A choice from the list is announced right after the list closes.
        QTimer::singleShot(0, this, [this] { m_bListShown = false; });
    }

private:
    bool m_bListShown = false;
};

} // namespace

// The value column's editor: a list of choices (typed text only where the item allows it) or
// a line edit. The value reaches the item through the grid, which tells the owner.
class PropertyGridDelegate : public QStyledItemDelegate {
public:
    explicit PropertyGridDelegate(PropertyGrid* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        PropertyGridItem* item = m_pGrid->FindItemAt(index);
        if (!item || index.column() != 1 || item->IsGroup() || !item->IsEnabled())
            return nullptr;
        QWidget* editor = nullptr;
        if (item->GetKind() == PropertyGridItem::Choice) {
            auto* combo = new ChoiceEditor(parent);
            combo->setEditable(item->IsAllowEdit());
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(item->GetOptions());
            combo->setFrame(false);
            connect(combo, &QComboBox::activated, combo, [this, combo] {
                if (combo->ChoosingFromList())
                    Finish(combo);
            });
            editor = combo;
        } else {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            editor = edit;
        }
        m_pGrid->m_pEditor = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        PropertyGridItem* item = m_pGrid->FindItemAt(index);
        if (!item)
            return;
        const QString value = item->GetValueText();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const int i = combo->findText(value, Qt::MatchFixedString);
            if (combo->isEditable()) {
                if (i >= 0)
                    combo->setCurrentIndex(i);
                combo->setEditText(value);
                // Typing replaces the value, as in a text cell.
                combo->lineEdit()->selectAll();
            } else {
                combo->setCurrentIndex(i);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(value);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        editor->setProperty(kCommitted, true); // the view closes it next
        PropertyGridItem* item = m_pGrid->FindItemAt(index);
        if (!item)
            return;
        QString value;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            if (!combo->isEditable() && combo->currentIndex() < 0)
                return; // nothing chosen: the value stays
            value = combo->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            value = edit->text();
        } else {
            return;
        }
        m_pGrid->SetValueByUser(item, value);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Enter in a list editor: the combo box takes the key first, and a typed text that
        // names an item is then chosen. The editor commits once the box is done with it.
        auto* combo = qobject_cast<QComboBox*>(object);
        if (combo && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                QMetaObject::invokeMethod(
                    this,
                    [this, editor = QPointer<QComboBox>(combo)] {
                        if (editor)
                            Finish(editor);
                    },
                    Qt::QueuedConnection);
                return false;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    static constexpr const char* kCommitted = "kesraCommitted";

    // Commits the editor's value and closes it, once.
    void Finish(QComboBox* combo) const {
        if (combo->property(kCommitted).toBool())
            return;
        auto* self = const_cast<PropertyGridDelegate*>(this);
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    }

    PropertyGrid* m_pGrid;
};

// ---- PropertyGridItem ---------------------------------------------------------------------

PropertyGridItem::PropertyGridItem(const QString& name, Kind kind, const QString& value,
                                     const QString& description, int data)
    : m_Kind(kind), m_strDescription(description), m_nData(data) {
    setText(0, name);
    if (kind == Group) {
        setFlags(Qt::ItemIsEnabled);
        setFirstColumnSpanned(true);
        QFont f = font(0);
        f.setBold(true);
        setFont(0, f);
    } else {
        // A property never has rows under it: it is neither expanded nor collapsed, also to a
        // screen reader.
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                 Qt::ItemNeverHasChildren);
        SetValue(value);
    }
    setToolTip(0, description);
}

void PropertyGridItem::SetValue(const QString& value) {
    m_strValue = value;
    if (!m_bHasOriginal) {
        m_strOriginal = value;
        m_bHasOriginal = true;
    }
    setText(1, value);
    UpdateLook();
}

void PropertyGridItem::Enable(bool enable) {
    m_bEnabled = enable;
    Qt::ItemFlags f = flags();
    f.setFlag(Qt::ItemIsEnabled, enable);
    f.setFlag(Qt::ItemIsEditable, enable && m_Kind != Group);
    setFlags(f);
}

void PropertyGridItem::AddOption(const QString& option) {
    if (!m_Options.contains(option))
        m_Options << option;
}

PropertyGridItem* PropertyGridItem::GetSubItem(int index) const {
    return static_cast<PropertyGridItem*>(child(index));
}

void PropertyGridItem::UpdateLook() {
    auto* grid = qobject_cast<PropertyGrid*>(treeWidget());
    QFont f = font(1);
    f.setBold(grid && grid->IsMarkModifiedProperties() && IsModified());
    setFont(1, f);
}

// ---- PropertyGrid -------------------------------------------------------------------------

PropertyGrid::PropertyGrid(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(12);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Moving to a row opens nothing: only a key or a click meant for the cell does (below).
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new PropertyGridDelegate(this));
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->resizeSection(0, 110);

    m_pDescription = new QLabel(this);
    m_pDescription->setObjectName(QStringLiteral("description"));
    m_pDescription->setWordWrap(true);
    m_pDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pDescription->setMargin(4);
    m_pDescription->setAutoFillBackground(true);
    m_pDescription->hide();
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { UpdateDescription(); });

    SetCustomColors(0xFFFFFF, 0x000000, 0xEDEDED, 0x000000, 0xEDEDED, 0x000000, 0xC0C0C0);
}

PropertyGrid::~PropertyGrid() = default;

PropertyGridItem* PropertyGrid::FindItemAt(const QModelIndex& index) const {
    return static_cast<PropertyGridItem*>(itemFromIndex(index));
}

void PropertyGrid::RemoveAll() {
    clear();
    UpdateDescription();
}

void PropertyGrid::AddProperty(PropertyGridItem* item) {
    addTopLevelItem(item);
    ApplyItemColors(item);
}

PropertyGridItem* PropertyGrid::GetProperty(int index) const {
    return static_cast<PropertyGridItem*>(topLevelItem(index));
}

PropertyGridItem* PropertyGrid::FindItem(int data) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        PropertyGridItem* group = GetProperty(i);
        if (group->GetData() == data)
            return group;
        for (int j = 0; j < group->GetSubItemsCount(); ++j)
            if (group->GetSubItem(j)->GetData() == data)
                return group->GetSubItem(j);
    }
    return nullptr;
}

IGridProperty* PropertyGrid::FindItemByData(int data) {
    return FindItem(data);
}

QList<PropertyGridItem*> PropertyGrid::AllProperties() const {
    QList<PropertyGridItem*> out;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        PropertyGridItem* group = GetProperty(i);
        if (!group->IsGroup())
            out << group;
        for (int j = 0; j < group->GetSubItemsCount(); ++j)
            out << group->GetSubItem(j);
    }
    return out;
}

void PropertyGrid::SetHeaderTexts(const QString& name, const QString& value) {
    setHeaderLabels({name, value});
    setHeaderHidden(false);
}

void PropertyGrid::EnableDescriptionArea(bool enable) {
    m_bDescription = enable;
    setViewportMargins(0, 0, 0, enable ? kDescriptionHeight : 0);
    m_pDescription->setVisible(enable);
    PlaceDescription();
    UpdateDescription();
}

void PropertyGrid::MarkModifiedProperties(bool mark) {
    m_bMarkModified = mark;
    for (PropertyGridItem* item : AllProperties())
        item->UpdateLook();
}

QColor PropertyGrid::FromColorRef(unsigned colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

void PropertyGrid::SetCustomColors(unsigned background, unsigned text, unsigned groupBackground,
                                    unsigned groupText, unsigned descriptionBackground,
                                    unsigned descriptionText, unsigned lines) {
    m_Colors = {FromColorRef(background),
                FromColorRef(text),
                FromColorRef(groupBackground),
                FromColorRef(groupText),
                FromColorRef(descriptionBackground),
                FromColorRef(descriptionText),
                FromColorRef(lines)};
    ApplyColors();
}

PropertyGrid::Colors PropertyGrid::GetShownColors() const {
    const QPalette look = QApplication::palette(this);
    const QColor base = look.color(QPalette::Active, QPalette::Base);
    if (!platform::IsDark(base))
        return m_Colors;
    // A ground lies as far from the look's base towards its text as the light one lies from
    // white: the grid stays the look's, its groups and help a shade apart.
    const QColor ink = look.color(QPalette::Active, QPalette::Text);
    const auto ground = [&](const QColor& light) {
        const float t = 1.0f - light.lightnessF();
        return QColor::fromRgbF(base.redF() + (ink.redF() - base.redF()) * t,
                                base.greenF() + (ink.greenF() - base.greenF()) * t,
                                base.blueF() + (ink.blueF() - base.blueF()) * t);
    };
    using platform::ReadableTextColour;
    Colors shown;
    shown.background = ground(m_Colors.background);
    shown.groupBackground = ground(m_Colors.groupBackground);
    shown.descriptionBackground = ground(m_Colors.descriptionBackground);
    shown.lines = ground(m_Colors.lines);
    shown.text = ReadableTextColour(m_Colors.text, shown.background);
    shown.groupText = ReadableTextColour(m_Colors.groupText, shown.groupBackground);
    shown.descriptionText =
        ReadableTextColour(m_Colors.descriptionText, shown.descriptionBackground);
    return shown;
}

void PropertyGrid::ApplyColors() {
    // Setting the palette announces a change of it, which must not come back here.
    m_bApplyingColors = true;
    m_Shown = GetShownColors();
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_Shown.background);
    pal.setColor(QPalette::AlternateBase, m_Shown.background);
    pal.setColor(QPalette::Text, m_Shown.text);
    // Disabled properties (and a locked grid) in grey, whatever the value colour.
    const QPalette look = QApplication::palette(this);
    pal.setColor(QPalette::Disabled, QPalette::Text,
                 platform::IsDark(look.color(QPalette::Active, QPalette::Base))
                     ? look.color(QPalette::Disabled, QPalette::Text)
                     : FromColorRef(0x99A8AC));
    setPalette(pal);
    QPalette dpal = m_pDescription->palette();
    dpal.setColor(QPalette::Window, m_Shown.descriptionBackground);
    dpal.setColor(QPalette::WindowText, m_Shown.descriptionText);
    m_pDescription->setPalette(dpal);
    for (int i = 0; i < topLevelItemCount(); ++i)
        ApplyItemColors(GetProperty(i));
    viewport()->update();
    m_bApplyingColors = false;
}

void PropertyGrid::ApplyItemColors(PropertyGridItem* item) {
    if (item->IsGroup()) {
        for (int c = 0; c < 2; ++c) {
            item->setBackground(c, m_Shown.groupBackground);
            item->setForeground(c, m_Shown.groupText);
        }
    }
    // Names in the list's text colour; values take the grid's text colour from the palette.
    for (int j = 0; j < item->childCount(); ++j)
        ApplyItemColors(static_cast<PropertyGridItem*>(item->child(j)));
}

void PropertyGrid::changeEvent(QEvent* event) {
    QTreeWidget::changeEvent(event);
    // Another look: the grid takes its colours.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        !m_bApplyingColors)
        ApplyColors();
}

bool PropertyGrid::SetValueByUser(PropertyGridItem* item, const QString& value) {
    if (!item || item->IsGroup() || !item->IsEnabled() || item->treeWidget() != this)
        return false;
    if (item->GetValueText() == value)
        return false;
    item->SetValue(value);
    emit PropertyChanged(item);
    return true;
}

bool PropertyGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Whatever column was clicked, the value is what gets edited.
    if (index.isValid() && index.column() == 0) {
        const QModelIndex value = index.siblingAtColumn(1);
        PropertyGridItem* item = FindItemAt(value);
        if (item && !item->IsGroup())
            return QTreeWidget::edit(value, trigger, event);
    }
    return QTreeWidget::edit(index, trigger, event);
}

bool PropertyGrid::OpenEditor(bool showList) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || state() == EditingState || !edit(current, AllEditTriggers, nullptr))
        return false;
    if (auto* combo = qobject_cast<QComboBox*>(m_pEditor.data()); combo && showList)
        combo->showPopup();
    return true;
}

void PropertyGrid::keyPressEvent(QKeyEvent* event) {
    const auto* item = static_cast<PropertyGridItem*>(currentItem());
    if (state() != EditingState && item && !item->IsGroup()) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        const bool enter =
            (key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier;
        // Space and Alt+Down show a choice's list, as on a list box.
        const bool list = (key == Qt::Key_Space && mods == Qt::NoModifier) ||
                          (key == Qt::Key_Down && mods == Qt::AltModifier);
        if (enter || list) {
            // The key is the cell's: Enter presses no button of the dialog.
            OpenEditor(list && item->GetKind() == PropertyGridItem::Choice);
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void PropertyGrid::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    // A click on a property opens its value at once, as in the old grid.
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex at = indexAt(event->position().toPoint());
    PropertyGridItem* item = FindItemAt(at);
    if (item && !item->IsGroup() && at.row() == currentIndex().row() &&
        at.parent() == currentIndex().parent())
        OpenEditor(false);
}

void PropertyGrid::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    PlaceDescription();
    if (event->size().width() != event->oldSize().width())
        FitNameColumn();
}

void PropertyGrid::FitNameColumn() {
    constexpr int kMinNameWidth = 110;
    const int names = sizeHintForColumn(0) + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    // The value column keeps at least two fifths of the grid.
    const int most = std::max(kMinNameWidth, viewport()->width() * 3 / 5);
    const int width = std::clamp(names, kMinNameWidth, most);
    header()->resizeSection(0, width);
    const QFontMetrics fm(font());
    for (PropertyGridItem* item : AllProperties()) {
        const QString name = item->GetName();
        const bool cut = fm.horizontalAdvance(name) + indentation() * 2 > width;
        const QString& description = item->GetDescription();
        item->setToolTip(0, !cut               ? description
                            : description.isEmpty() ? name
                                                    : name + u'\n' + description);
    }
}

void PropertyGrid::PlaceDescription() {
    if (!m_bDescription)
        return;
    // The strip the viewport margins keep free at the bottom of the frame.
    const QRect r = contentsRect();
    m_pDescription->setGeometry(r.left(), r.bottom() - kDescriptionHeight + 1, r.width(),
                                kDescriptionHeight);
    m_pDescription->raise();
}

void PropertyGrid::UpdateDescription() {
    auto* item = static_cast<PropertyGridItem*>(currentItem());
    if (!item) {
        m_pDescription->clear();
        return;
    }
    m_pDescription->setText(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(item->GetName().toHtmlEscaped(), item->GetDescription().toHtmlEscaped()));
}

void PropertyGrid::drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                            const QModelIndex& index) const {
    QTreeWidget::drawRow(painter, options, index);
    // Grid lines under each row and between name and value.
    painter->save();
    painter->setPen(m_Shown.lines);
    const QRect r = options.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    PropertyGridItem* item = FindItemAt(index);
    if (item && !item->IsGroup()) {
        const int x = header()->sectionViewportPosition(1);
        painter->drawLine(x, r.top(), x, r.bottom());
    }

    // The current row: a frame that stands out from the grid, unless its fill already does.
    const QModelIndex current = currentIndex();
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = focus && (focus == this || isAncestorOf(focus));
    const bool selected = selectionModel()->isSelected(index);
    if (current.isValid() && current.row() == index.row() && current.parent() == index.parent() &&
        (focused || selected)) {
        const QColor fill = selected                  ? palette().color(QPalette::Highlight)
                            : item && item->IsGroup() ? m_Shown.groupBackground
                                                      : m_Shown.background;
        const bool fillShows =
            platform::ContrastRatio(fill, m_Shown.background) >= platform::kMinMarkContrast;
        const QColor mark =
            platform::MarkColour(palette(), fill, fillShows ? QColor() : m_Shown.background);
        const QRect row(0, r.top(), viewport()->width(), r.height());
        platform::SolidFrame(painter, row, focused ? kFocusFrame : kSelectionFrame, mark);
    }
    painter->restore();
}
