#pragma once
// One parameter set: a tree of cells, each standing for one switch of the encoder. Sets are
// shared between the user-interface thread and the conversion worker through shared_ptr, so a
// set that is replaced stays alive for whoever still reads it.
#include <QLatin1StringView>
#include <QString>
#include <memory>
#include <vector>

struct _param_CELL;
using ParamTree = std::shared_ptr<_param_CELL>;

// Value kinds (nValueType).
enum ParamValueType {
    PARAM_NONE = -1,  // the key was missing: the cell contributes nothing
    PARAM_CHOICE = 1, // sValues / nStrArraySize / sDefault
    PARAM_NUMBER = 2, // fValue
    PARAM_ROOT = 3,
    PARAM_TEXT = 4, // SValue
};

// UsedType of a choice cell.
enum ParamUsedType {
    PARAM_USE_CHOICE = 0,   // the entry at sDefault
    PARAM_USE_NEVER = 2,    // never reaches the option string
    PARAM_USE_SVALUE = 102, // the value typed or chosen in the grid, held in SValue
};

// nUserMode bits.
enum ParamUserMode {
    PARAM_MODE_SHOWN = 1,    // shown in the property grid
    PARAM_MODE_DISABLED = 2, // shown disabled
};

struct _param_CELL {
    QString strCelltName;  // switch name without "-"; the root is "TOP"
    QString strShowName;   // kept, not read
    QString strFatherName; // strCelltName of the parent
    QString strLocal;      // grid placement "group,order"
    bool AlowEdit = false;
    int nUserMode = 0;
    QString strSwitch; // "-" + strCelltName without leading white space
    int nValueType = 0;
    int nLevel = 0; // kept, not read
    bool Enable = false;
    int UsedType = 0;
    QString Help;
    float fValue = 0;
    float fMAx = 0;  // kept, not read
    float fMin = 0;  // kept, not read
    float fStep = 0; // kept, not read
    QString strUnit;
    // As read from the file: -1 when a choice cell lacks the key, 0 for other kinds.
    // sValues always holds exactly max(0, nStrArraySize) entries.
    int nStrArraySize = 0;
    int sDefault = 0;             // index into sValues; may be out of range in a broken file
    std::vector<QString> sValues; // "value|text"
    QString SValue;
    std::vector<ParamTree> pChildren; // in the order they were attached
    int nNodeId = 0;                  // section number + 1; 0 for the root

    int nChildCount() const { return int(pChildren.size()); }

    _param_CELL() = default;
    _param_CELL(const _param_CELL&) = delete; // CopyParamTree copies whole trees
    _param_CELL& operator=(const _param_CELL&) = delete;
    // Takes a deep tree apart without recursing once per level.
    ~_param_CELL();
};

// Whether the cell's name is name, without regard to case.
bool CellNameIs(const _param_CELL& cell, QLatin1StringView name);
// "ss" and "t": the start and the length of the output, edited and shown as times.
bool IsTimeCell(const _param_CELL& cell);
// The text part of a choice entry "value|text", as the grid shows it: without leading or
// trailing white space. False when the entry has no "|".
bool ChoiceEntryText(const QString& entry, QString& text);

// What keeps a cell's name from giving its switch and its value as two words of the command line,
// where the encoder would take a stray value for a second output file.
enum class SwitchNameFault {
    None,
    Empty,        // "-" alone, which names no switch
    SplitsWords,  // a blank or a double quote, or a leading "-": the words after it shift
    TakesNoValue, // a switch without a value, which leaves the cell's value on its own
};
// name: strCelltName as the file gives it (white space at its ends is dropped).
SwitchNameFault CheckSwitchName(const QString& name);

// Whether sDefault indexes one of the cell's choices.
bool HasChosenEntry(const _param_CELL& cell);
// The chosen entry ("value|text"), or an empty text when sDefault indexes none.
QString ChosenEntry(const _param_CELL& cell);

// Depth-first search by exact, case-sensitive strCelltName, starting with cell itself.
ParamTree FindParamCell(const ParamTree& cell, const QString& name);

// The direct child of root with that node id; a null root means the global set.
ParamTree FindParamCellById(const ParamTree& root, int nodeId);

// A new tree equal in every cell and field, sharing no cell with the source; null gives null.
ParamTree CopyParamTree(const ParamTree& root);

// Releases this holder's reference; the cells go when no one else holds them.
void FreeParamTree(ParamTree& root);
