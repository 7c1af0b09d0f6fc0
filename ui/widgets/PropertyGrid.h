#pragma once
// A two-column property list (name, value) with groups, the editor every parameter grid uses.
// Items carry a text value, a data word and an enabled state; after the user changes a value
// the grid emits PropertyChanged with the item, which the owner hands to ApplyPropertyChange.
//
// Keys: the arrows, Page Up/Down, Home and End only move between rows. A value is edited only
// in its cell's editor, which F2, Enter, Space, Alt+Down, typing, a click or a double click
// opens (Space and Alt+Down show a choice's list). In the editor, a choice taken from the list
// counts at once; otherwise Enter, Tab or leaving the cell keeps the edit and Esc drops it.
#include "engine/PropertyEdit.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

class QLabel;

class PropertyGridItem : public QTreeWidgetItem, public IGridProperty {
public:
    enum Kind { Group, Choice, Number, Text, Time };

    // A group (no value column) or a property of the given kind.
    PropertyGridItem(const QString& name, Kind kind, const QString& value = {},
                      const QString& description = {}, int data = 0);

    // IGridProperty: the value is always a text.
    QVariant GetValue() const override { return m_strValue; }
    int GetData() const override { return m_nData; }
    void Enable(bool enable) override;

    Kind GetKind() const { return m_Kind; }
    bool IsGroup() const { return m_Kind == Group; }
    QString GetName() const { return text(0); }
    QString GetValueText() const { return m_strValue; }
    QString GetDescription() const { return m_strDescription; }
    bool IsEnabled() const { return m_bEnabled; }

    // Sets the shown value without telling the owner. The first value set is the original one:
    // a value that differs from it counts as modified.
    void SetValue(const QString& value);
    bool IsModified() const { return m_bHasOriginal && m_strValue != m_strOriginal; }

    // Choices of a choice item; a text already offered is not added twice.
    void AddOption(const QString& option);
    const QStringList& GetOptions() const { return m_Options; }
    // Whether text may be typed instead of choosing from the list.
    void AllowEdit(bool allow) { m_bAllowEdit = allow; }
    bool IsAllowEdit() const { return m_bAllowEdit; }

    void AddSubItem(PropertyGridItem* item) { addChild(item); }
    int GetSubItemsCount() const { return childCount(); }
    PropertyGridItem* GetSubItem(int index) const;

private:
    friend class PropertyGrid;
    void UpdateLook();

    Kind m_Kind;
    QString m_strValue;
    QString m_strOriginal;
    bool m_bHasOriginal = false;
    QString m_strDescription;
    QStringList m_Options;
    bool m_bAllowEdit = false;
    bool m_bEnabled = true;
    int m_nData = 0;
};

class PropertyGrid : public QTreeWidget, public IGridList {
    Q_OBJECT
public:
    explicit PropertyGrid(QWidget* parent = nullptr);
    ~PropertyGrid() override;

    void RemoveAll();
    // Adds a top-level property (a group); the grid owns it.
    void AddProperty(PropertyGridItem* item);
    int GetPropertyCount() const { return topLevelItemCount(); }
    PropertyGridItem* GetProperty(int index) const;
    // The property, group or not, with that data word; null when none.
    IGridProperty* FindItemByData(int data) override;
    PropertyGridItem* FindItem(int data) const;
    // The item of a model index (either column); null for none.
    PropertyGridItem* FindItemAt(const QModelIndex& index) const;
    // Every property that is not a group, in display order.
    QList<PropertyGridItem*> AllProperties() const;

    void SetHeaderTexts(const QString& name, const QString& value);
    // The name column as wide as its longest name, so no name is cut, as far as the value
    // column keeps room for its values; a name still cut shows whole on hover. Done after
    // every fill and whenever the grid's width changes.
    void FitNameColumn();
    // The area under the list that shows the help text of the current property.
    void EnableDescriptionArea(bool enable);
    bool IsDescriptionAreaEnabled() const { return m_bDescription; }
    // Values that differ from their first value are drawn in bold.
    void MarkModifiedProperties(bool mark);
    bool IsMarkModifiedProperties() const { return m_bMarkModified; }

    // Colours as 0x00BBGGRR values. They are meant for a light look: on a dark one the grounds
    // follow the look's and the texts move just far enough to be read on them.
    struct Colors {
        QColor background, text, groupBackground, groupText, descriptionBackground, descriptionText,
            lines;
    };
    void SetCustomColors(unsigned background, unsigned text, unsigned groupBackground,
                         unsigned groupText, unsigned descriptionBackground,
                         unsigned descriptionText, unsigned lines);
    const Colors& GetCustomColors() const { return m_Colors; }
    // The colours in use under the current look.
    Colors GetShownColors() const;
    static QColor FromColorRef(unsigned colorRef);

    // The user's edit of an item: sets the value and, when it changed, emits PropertyChanged.
    // Returns whether it changed. Disabled items and groups refuse edits.
    bool SetValueByUser(PropertyGridItem* item, const QString& value);
    // The cell editor that is open, null when none.
    QWidget* GetEditor() const { return m_pEditor; }

signals:
    // After the user changed the value of a property (the item stays owned by the grid).
    void PropertyChanged(PropertyGridItem* item);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Grid lines, and the current row's mark: a fill that stands out from the grid, or a
    // frame that does (two pixels while the grid has the focus).
    void drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                 const QModelIndex& index) const override;

private:
    friend class PropertyGridDelegate;

    // Opens the current property's editor; a choice shows its list when showList is set.
    bool OpenEditor(bool showList);
    void ApplyColors();
    void ApplyItemColors(PropertyGridItem* item);
    void UpdateDescription();
    void PlaceDescription();

    QLabel* m_pDescription = nullptr;
    bool m_bDescription = false;
    bool m_bMarkModified = false;
    bool m_bApplyingColors = false;
    Colors m_Colors;
    Colors m_Shown; // m_Colors under the current look
    QPointer<QWidget> m_pEditor;
};
