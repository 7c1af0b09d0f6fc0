#pragma once
// The profile list ("profile.ini" in the program folder: named parameter-set files) and the
// current profile: the global parameter set and the settings every new task takes.
#include "engine/ParamCell.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <vector>

// SetName -> Path (relative to the program folder). Readings add or overwrite, never remove;
// of two profiles with one name the later Path stays. User-interface thread only.
extern QHash<QString, QString> g_ProfileMap;

struct GlobalOutputSettings {
    QString szDestFolder;   // destination of new tasks and of tasks on global settings
    QString szProfileName;  // SetName of the current profile
    QString szParamSummary; // GetShowParamFromTree of the global set
    int nAspectMode = 0;    // GetAspectMode of the global set, -1 when it has no "aspect"
};
extern GlobalOutputSettings g_GlobalOutput;

// The current profile's set as the user has edited it; null until the first load. Atomic so
// the conversion worker can take its own reference while the user-interface thread replaces
// the set; a replaced set lives on until its last reader lets go.
extern std::atomic<ParamTree> g_pGlobalParamTree;

struct ProfileEntry {
    QString SetName;
    QString Path;
};

struct ProfileList {
    std::vector<ProfileEntry> entries; // in file order: the combo items
    int defaultIndex = 0;              // [AllSetProfile] Default; may lie outside entries
};

// Upper bound on AllSetNumbers, so a broken count cannot fill memory with empty items.
constexpr int kMaxProfiles = 1000;

// Reads [AllCount] AllSetNumbers (default 10; a negative count reads none), the sections
// "profile1".."profileN" (SetName, Path) and [AllSetProfile] Default, and enters every
// profile into g_ProfileMap. A missing file gives ten empty entries and Default 0.
ProfileList ReadProfileList(const QString& profileIniPath);

// The profile's SetName at the default index, or empty when that index names no entry.
QString DefaultProfileName(const ProfileList& list);

// Program folder + g_ProfileMap[name], "\" read as "/"; the program folder itself for a name
// without a Path (which loads as a set holding the root alone).
QString GetProfileParamFile(const QString& name);

// The output extension of the profile: [allset] TargetType of its parameter-set file,
// without surrounding blanks; empty when unknown or when it would name a folder.
QString GetProfileTargetType(const QString& name);

// Why the profile list file gives no profile to start with, one sentence (current language)
// naming it: it cannot be read, lists no profile, or its Default names none. Empty when the
// default profile has a name. Leaves g_ProfileMap alone.
QString ProfileListProblem(const QString& profileIniPath);

// Why the profile cannot be used, one sentence naming the file that is wrong: the list names
// no parameter-set file for it, or that file gives no usable set (ParamSetFileProblem); for the
// empty name, what is wrong with the program folder's profile list. Empty when it can be used.
QString ProfileProblem(const QString& name);

// That the profile cannot be read (when it has a name), then the problem.
QString ProfileProblemText(const QString& name, const QString& problem);
// True when the program folder's profile list names a profile whose parameter-set file can
// be used.
bool AnyUsableProfile();
// The message of a profile that cannot be read: ProfileProblemText, then what to do: choose
// another profile, or, when none can be used, install the program again.
QString ProfileErrorText(const QString& name, const QString& problem);

// Makes a copy of source the global set. The copy is taken before the old set is let go, so
// restoring the global set from itself, or from a tree only the old set holds, is safe.
void SetGlobalParamTree(const ParamTree& source);

// The profile becomes the current one: its file is loaded, a copy becomes the global set, and
// szProfileName, nAspectMode and szParamSummary follow. The profile combo's change and the
// start-up both come here; the caller refills its property grid from g_pGlobalParamTree.
// A profile that cannot be read (ProfileProblem) shows ProfileErrorText, leaves the summary
// empty and gives false.
bool SelectGlobalProfile(const QString& name);

// The main window's start without its widgets: reads the list into list (for the combo, with
// list.defaultIndex to select), sets szDestFolder to savedPath and selects the default profile.
// Any failure shows "Error CKesraSoftwareDlg::LoadProfiles()!" and gives false; what was set
// before it stays.
bool LoadProfilesCore(const QString& profileIniPath, const QString& savedPath, ProfileList& list);
