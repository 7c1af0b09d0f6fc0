#pragma once
// Fills a property grid from a parameter set: one property per shown top-level cell, in three
// groups (video, audio, metadata), labelled in the current language. Shared by the main
// window's grid, the global parameter dialog and the per-task dialog.
#include "engine/ParamCell.h"

#include <QString>

class PropertyGrid;
class PropertyGridItem;

// Refills g_OptionDisplayNames (cell name -> label) from the current language file.
void LoadOptionDisplayNames();

// Rebuilds the grid from the set; a null set leaves the grid as it is. A cell is shown when
// bit 1 of nUserMode is set, it is enabled, it is not "ss" and its placement "group,order"
// names group 1, 2 or 3. A cell with a broken placement (fewer than two pieces) is left out and
// a choice entry without "|" is left out of the list; the result is then false.
bool FillPropertyGrid(PropertyGrid* grid, const ParamTree& root);

// One cell's property added to group; false when a choice entry was broken.
bool AddParamProperty(const ParamTree& cell, PropertyGridItem* group);

// The text a cell shows in the grid: the chosen entry's text, or the value the grid stored
// (SValue with UsedType 102: "128 Kb/s" for 128000 on a "Kb/s" cell, a codec's text for its
// option value), a number, "hh:mm:ss" for "ss" and "t", or the text.
QString ParamCellDisplayText(const ParamTree& cell);

// Shows again what the cell of the item's data word in root now holds (after an edit the
// cell may have taken the value in another form, or refused it). Tells no one.
void RefreshPropertyFromCell(PropertyGridItem* item, const ParamTree& root);

// The header texts "@169"/"@170", the help area, modified values in bold, unlocked look.
void InitParamGrid(PropertyGrid* grid);

// lock 1: the locked look, and the grid disabled; any other value: the normal look, enabled.
void SetPropertyGridLocked(PropertyGrid* grid, int lock);
