#pragma once
// The program's one settings object: the program folder, the settings file "KesraSoft.ini"
// (section SYSTEM, in the user's folder), the version and site address from the registry, and
// the language table. Each setter writes its key at once; there is no separate save step.
#include "app/LangIni.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <functional>

class CConfigSet {
public:
    CConfigSet() = default;
    virtual ~CConfigSet() = default;
    CConfigSet(const CConfigSet&) = delete;
    CConfigSet& operator=(const CConfigSet&) = delete;

    // Program folder, settings file (copied from the program folder's default on first start;
    // temporary files that killed writes left beside it removed), settings, registry
    // information, language file. Returns true. A user's copy that cannot be
    // read (no regular file, unreadable, no [SYSTEM] section) is left alone and the settings
    // are read from the program folder's default instead, with a warning that says why.
    bool Init();
    // Reads SavedPath, PROCSEE_LEVEL, DefauitLan, RUNMODE, INIMODE and HIDEPREW from the
    // settings file; missing keys give their defaults. Returns true.
    bool Load();
    // "version" and "site_url" under HKEY_CURRENT_USER\Software\Kesrasoft\<registry key name>;
    // a missing key or value leaves them empty. False when the key cannot be opened.
    bool ReadRegistryInfo();

    QString GetSavedPath() const;
    // The destination used while the settings name none: the user's video folder.
    static QString DefaultSavedPath();
    // False (member and file unchanged) for a folder text the settings file cannot hold.
    bool SetSavedPath(const QString& folder);
    int GetProcessLevel() const;
    // 0 to 4; anything else changes nothing and returns false.
    bool SetProcessLevel(int level);
    bool GetHidePreview() const;
    bool SetHidePreview(bool flag);
    bool SetIniMode(bool flag);
    // Switches to the language file named by the index's key (0 English ... 6 Spanish) and
    // records it as DefauitLan. An index out of range, a missing key or a missing language file
    // refuses the switch and keeps the current language (false; *why then says why, naming
    // the file).
    bool SetLanguage(int index, QString* why = nullptr);
    // Start-up: when the current language file cannot be read (none set, missing, unreadable,
    // no [LANG] section), switches to English as SetLanguage(0) does, taking the English file
    // name from the program folder's default settings when the user's lack it, and warns why.
    // False when no English file can be read either: the built-in English texts show then.
    bool CheckLanguageFile();
    // Why the start-up language file could not be read (set by CheckLanguageFile, kept for the
    // window to tell); empty when it could, or once another language was switched to.
    QString GetLanguageProblem() const { return m_strLanguageProblem; }
    // Index 0 to 6 of the language recorded in DefauitLan (read from the file each time);
    // -1 when DefauitLan is empty.
    int GetLanguageIndex() const;
    // The index whose key names this language file; 0 when none does, -1 for an empty name.
    int LanguageIndexOf(const QString& fileName) const;
    // OLDASSOCIATIONREG, trimmed; also kept in m_strOldAssociationReg.
    QString GetOldAssociationReg();

    // The language file name of an index's key (left-trimmed), empty when out of range.
    QString GetLanguageFileName(int index) const;

    // Why the settings cannot be saved, found by Init (the user's folder missing or no folder,
    // the settings file read-only, a folder this user cannot write in) or by a failed write;
    // empty while nothing stood in the way.
    QString GetSaveProblem() const;
    // Called once per run with the first save problem: at once for one Init found already.
    void SetSaveProblemHandler(std::function<void(const QString& why)> handler);

    // Read directly by the rest of the program.
    QString m_strIniPath;
    QString m_strLanguageFile; // DefauitLan as read at start-up
    CLangIni m_LangIni;
    QString m_strSavedPath;
    QString m_strProgramFolder;          // ends with "/"
    std::atomic<int> m_nProcessLevel{0}; // read by the encoder run on the worker thread
    QString m_strVersion;
    QString m_strSiteUrl;
    QString m_strOldAssociationReg;
    QString m_strRunMode;
    bool m_bIniMode = false;
    bool m_bHidePreview = false;

private:
    // Reads from the user's copy, and from the program folder's default where it lacks the key.
    QString ReadText(const QString& key, bool limited) const;
    int ReadInt(const QString& key) const;
    bool WriteText(const QString& key, const QString& value);
    // Points the language table at Lang/<name> and records it as DefauitLan; false (nothing
    // changed) when that file is missing or holds no texts.
    bool SwitchLanguageFile(const QString& name, QString* why = nullptr);
    QString DefaultIniPath() const;
    void NoteSaveProblem(const QString& why);

    QString m_strSaveProblem;
    QString m_strLanguageProblem;
    // Values whose write failed, by key: read back from here for the rest of the run.
    QHash<QString, QString> m_unsaved;
    std::function<void(const QString&)> m_onSaveProblem;
    bool m_bSaveProblemTold = false;
};

extern CConfigSet g_ConfigSet;

// The current language's text of an "@" key (g_ConfigSet's language table).
QString LangText(const QString& key);
