#pragma once
// Edits made in a parameter grid, written back into the cells of the set being edited in the
// form the option string reads. The grid widget is reached through two small interfaces, so
// this stays free of widgets; the property grid implements them.
#include "engine/TaskRecord.h"

#include <QString>
#include <QVariant>

// One property of a grid: one top-level cell of a parameter set.
class IGridProperty {
public:
    virtual ~IGridProperty() = default;
    virtual QVariant GetValue() const = 0;
    // The data word: the nNodeId of the property's cell (0 for a group).
    virtual int GetData() const = 0;
    virtual void Enable(bool enable) = 0;
};

// A whole grid.
class IGridList {
public:
    virtual ~IGridList() = default;
    // The property, group or not, whose data word is data; null when there is none.
    virtual IGridProperty* FindItemByData(int data) = 0;
};

// Writes the property's value into its cell: the cell of the same node id among the top-level
// cells of the set an edit for task id goes to (TaskStore::EditedSet: the task's own set when
// it does not follow the global settings and has one, else the global set; id 0: the global
// set; nothing when the task is gone). Runs on the user-interface thread and changes cells and
// aspect modes under the task lock (TaskStore::EditParamSet), so the worker must build its
// option strings and take the aspect mode under that lock too. grid may be null.
//
// Choice cells: "aspect" sets the aspect mode of the set's owner (the task for its own set,
// g_GlobalOutput for the global set) and chooses that entry; "vcodec"/"acodec" store the
// option value of a listed text, a typed text as typed; "s" stores a typed size as typed and
// selects a listed entry ("same to source" then adds no switch), and "same to source" exactly
// disables the grid's aspect property and sets bit 2 of the aspect cell's nUserMode; any other
// cell stores a number text as a number ("128" on a "Kb/s" cell as 128000; decimals kept in
// the C locale), selects a listed word choice, and refuses a word that is not listed.
// Number cells take a number ("ss" and "t": also "hh:mm:ss") into fValue; text cells take the
// text ("ss" and "t" as "hh:mm:ss" of a valid time). An empty text changes nothing.
void ApplyPropertyChange(IGridProperty* property, TaskId id, IGridList* grid);

// Text of a grid value: integers "%d", bool "-1"/"0", floating point "%f" in the C locale,
// text as it is, dates "%A,%B,%d,%Y" in English; anything else (and no value) an empty text.
QString VariantToString(const QVariant& value);

// Seconds of a time text "hh:mm:ss" (seconds may have a fraction) or of a plain number of
// seconds, C locale; false for anything else, an empty text included.
bool ParseTimeText(const QString& text, double& seconds);
