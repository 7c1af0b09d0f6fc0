#pragma once
// The ten visual looks of the main window, keyed by their command ids: each is a Qt style
// (Fusion, or Windows for the classic one) with a palette, drawn through LookStyle.
//
// The chosen look is kept in the user's folder, file "look.ini", section [Settings], key
// "ApplicationLook" (the command id as a decimal number); a missing value or one that is no
// number means 32838 (Blue).
#include <QList>
#include <QString>

namespace platform {

enum LookId : int {
    kLookOffice2000 = 32833,
    kLookOfficeXP = 32834,
    kLookOffice2003 = 32835,
    kLookWindowsXP = 32836, // no menu item
    kLookVS2005 = 32837,    // no menu item
    kLookBlue = 32838,      // the default
    kLookBlack = 32839,
    kLookSilver = 32840,
    kLookAqua = 32841,
    kLookVS2008 = 32842, // no menu item
    kLookFirst = kLookOffice2000,
    kLookLast = kLookVS2008,
    kDefaultLook = kLookBlue,
};

// Every look id, ascending.
QList<int> LookIds();
bool IsLookId(int commandId);
// A short English name of the look ("Office 2000", "Blue" ...); empty for an unknown id.
QString LookName(int commandId);

// Applies the look to the whole application (style, palette) and repaints every
// top-level window. GUI thread only. An unknown id changes nothing and returns false.
bool ApplyLook(int commandId);
// The look applied last; 0 before the first ApplyLook.
int CurrentLook();

// The saved look id, as stored (an unknown id too); kDefaultLook when none or no number is
// stored.
int LoadSavedLook();
// Writes the id to the look setting file; a failed write is not reported.
void SaveLook(int commandId);
// The look setting file: Folders::UserPath("look.ini") (none when the user's folder cannot be
// used: the look then lasts for this run).
QString LookSettingsFile();

} // namespace platform
