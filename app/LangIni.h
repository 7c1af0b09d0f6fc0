#pragma once
// The language table: every text the user sees is looked up by an "@" key in the current
// language file (program folder + "Lang/" + file name). Nothing is cached, so a switch takes
// effect for every text read afterwards.
#include <QMutex>
#include <QString>

class CLangIni {
public:
    CLangIni() = default;
    virtual ~CLangIni() = default;
    CLangIni(const CLangIni&) = delete;
    CLangIni& operator=(const CLangIni&) = delete;

    // Points the table at Lang/<fileName> in the program folder; an empty name leaves it
    // without a file, so every text reads as empty.
    void SetFile(const QString& fileName);

    // The key's text, trimmed; section "LANG" for "@" keys, else "menu". Empty when the key,
    // the section or the file is missing. Read through a 250-character buffer, so a longer
    // text arrives cut to 249 characters.
    QString GetText(const QString& key) const;

    // Full path of the current language file (empty before the first SetFile).
    QString GetFile() const;

private:
    // SetFile runs on the GUI thread while the conversion worker reads texts.
    mutable QMutex m_lock;
    QString m_strFile;
};
