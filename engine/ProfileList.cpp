#include "engine/ProfileList.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <exception>

QHash<QString, QString> g_ProfileMap;
GlobalOutputSettings g_GlobalOutput;
std::atomic<ParamTree> g_pGlobalParamTree;

using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;

ProfileList ReadProfileList(const QString& profileIniPath) {
    ProfileList list;
    const int count =
        std::min(GetPrivateProfileInt(QStringLiteral("AllCount"), QStringLiteral("AllSetNumbers"),
                                      10, profileIniPath),
                 kMaxProfiles);
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("profile%1").arg(i);
        ProfileEntry e;
        e.SetName =
            GetPrivateProfileString(section, QStringLiteral("SetName"), QString(), profileIniPath);
        e.Path =
            GetPrivateProfileString(section, QStringLiteral("Path"), QString(), profileIniPath);
        g_ProfileMap.insert(e.SetName, e.Path);
        list.entries.push_back(std::move(e));
    }
    list.defaultIndex = GetPrivateProfileInt(QStringLiteral("AllSetProfile"),
                                             QStringLiteral("Default"), 0, profileIniPath);
    return list;
}

QString DefaultProfileName(const ProfileList& list) {
    if (list.defaultIndex < 0 || size_t(list.defaultIndex) >= list.entries.size())
        return {};
    return list.entries[size_t(list.defaultIndex)].SetName;
}

QString GetProfileParamFile(const QString& name) {
    QString rel = g_ProfileMap.value(name);
    rel.replace(u'\\', u'/'); // lists written with the other separator still find their files
    return platform::Folders::ProgramFolder() + rel;
}

QString GetProfileTargetType(const QString& name) {
    const QString type =
        GetPrivateProfileString(QStringLiteral("allset"), QStringLiteral("TargetType"), QString(),
                                GetProfileParamFile(name))
            .trimmed();
    // An extension with a separator would put the output into another folder.
    if (type.contains(u'/') || type.contains(u'\\') || type.contains(QChar(0)))
        return {};
    return type;
}

namespace {
QString ProgramProfileList() {
    return platform::Folders::ProgramFolder() + QStringLiteral("profile.ini");
}
} // namespace

QString ProfileListProblem(const QString& profileIniPath) {
    if (QString problem = DataFileProblem(profileIniPath); !problem.isEmpty())
        return problem;
    const platform::PrivateProfileFile file(profileIniPath);
    const int count = std::min(
        file.GetInt(QStringLiteral("AllCount"), QStringLiteral("AllSetNumbers"), 10), kMaxProfiles);
    const int first = file.GetInt(QStringLiteral("AllSetProfile"), QStringLiteral("Default"), 0);
    bool any = false;
    for (int i = 1; i <= count; ++i) {
        const QString name = file.GetString(QStringLiteral("profile%1").arg(i),
                                            QStringLiteral("SetName"), QString());
        if (name.isEmpty())
            continue;
        if (i == first + 1)
            return {};
        any = true;
    }
    return SubstituteText(LangText(any ? QStringLiteral("@315") : QStringLiteral("@305")),
                          {profileIniPath});
}

QString ProfileProblem(const QString& name) {
    if (name.isEmpty()) {
        const QString problem = ProfileListProblem(ProgramProfileList());
        if (!problem.isEmpty())
            return problem;
    }
    if (g_ProfileMap.value(name).trimmed().isEmpty())
        return SubstituteText(LangText(QStringLiteral("@309")), {name, ProgramProfileList()});
    return ParamSetFileProblem(GetProfileParamFile(name));
}

QString ProfileProblemText(const QString& name, const QString& problem) {
    if (name.isEmpty())
        return problem;
    return SubstituteText(LangText(QStringLiteral("@310")), {name}) + u'\n' + problem;
}

bool AnyUsableProfile() {
    // What the program folder's list offers now; names read from other lists may linger.
    const QString list = ProgramProfileList();
    if (!DataFileProblem(list).isEmpty())
        return false;
    const platform::PrivateProfileFile file(list);
    const int count = std::min(
        file.GetInt(QStringLiteral("AllCount"), QStringLiteral("AllSetNumbers"), 10), kMaxProfiles);
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("profile%1").arg(i);
        QString path = file.GetString(section, QStringLiteral("Path"), QString()).trimmed();
        if (file.GetString(section, QStringLiteral("SetName"), QString()).isEmpty() ||
            path.isEmpty())
            continue;
        path.replace(u'\\', u'/');
        if (ParamSetFileProblem(platform::Folders::ProgramFolder() + path).isEmpty())
            return true;
    }
    return false;
}

QString ProfileErrorText(const QString& name, const QString& problem) {
    return ProfileProblemText(name, problem) + QStringLiteral("\n\n") +
           LangText(AnyUsableProfile() ? QStringLiteral("@509") : QStringLiteral("@510"));
}

void SetGlobalParamTree(const ParamTree& source) {
    ParamTree copy = CopyParamTree(source);
    g_pGlobalParamTree.store(std::move(copy));
}

namespace {
// False when the profile cannot be read (after its message); the set is taken all the same.
bool SelectProfile(const QString& name, const QString& profileIniPath) {
    g_GlobalOutput.szProfileName = name;
    CMpegStructs set;
    set.Load(GetProfileParamFile(name));
    SetGlobalParamTree(set.GetRootCell());
    const ParamTree global = g_pGlobalParamTree.load();
    g_GlobalOutput.nAspectMode = GetAspectMode(global);
    QString problem = name.isEmpty() ? ProfileListProblem(profileIniPath) : QString();
    if (problem.isEmpty())
        problem = ProfileProblem(name);
    if (!problem.isEmpty()) {
        // Its summary would only repeat the error without saying which file is wrong.
        g_GlobalOutput.szParamSummary.clear();
        platform::ShowMessageBox(ProfileErrorText(name, problem), g_strWindowTitle,
                                 platform::MB_OK, platform::MB_ICONWARNING);
        return false;
    }
    g_GlobalOutput.szParamSummary = GetShowParamFromTree(global);
    return true;
}
} // namespace

bool SelectGlobalProfile(const QString& name) {
    try {
        return SelectProfile(name, ProgramProfileList());
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadProfilesCore(const QString& profileIniPath, const QString& savedPath, ProfileList& list) {
    try {
        list = ReadProfileList(profileIniPath);
        g_GlobalOutput.szDestFolder = savedPath;
        SelectProfile(DefaultProfileName(list), profileIniPath);
        return true;
    } catch (const std::exception&) {
        platform::ShowMessageBox(QStringLiteral("Error CKesraSoftwareDlg::LoadProfiles()!"),
                                 g_strWindowTitle, platform::MB_OK);
        return false;
    }
}
