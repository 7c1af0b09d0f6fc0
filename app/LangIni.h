#pragma once
// The language table: every text the user sees is looked up by an "@" key in the current
// language file (program folder + "Lang/" + file name). Nothing is cached, so a switch takes
// effect for every text read afterwards. An English copy of the texts is built into the
// program: an "@" key that the file lacks or leaves empty (no file, a file cut short) reads
// from there, so menus, buttons and messages always have text.
#include <QHash>
#include <QMutex>
#include <QString>

class CLangIni {
public:
    CLangIni() = default;
    virtual ~CLangIni() = default;
    CLangIni(const CLangIni&) = delete;
    CLangIni& operator=(const CLangIni&) = delete;

    // Points the table at Lang/<fileName> in the program folder; an empty name leaves it
    // without a file (built-in English texts only). Logs what the file cannot give: that it
    // cannot be read, the keys it lacks, a last line cut short.
    void SetFile(const QString& fileName);

    // The key's text, trimmed; section "LANG" for "@" keys, else "menu". An "@" key the file
    // lacks or leaves empty gives the built-in English text; empty when that has none either.
    // Read through a 250-character buffer, so a longer text arrives cut to 249 characters.
    QString GetText(const QString& key) const;

    // Full path of the current language file (empty before the first SetFile).
    QString GetFile() const;

    // The built-in English texts by key (from res/Lang/English.ini, compiled in).
    static const QHash<QString, QString>& BuiltInTexts();

private:
    // SetFile runs on the GUI thread while the conversion worker reads texts.
    mutable QMutex m_lock;
    QString m_strFile;
};
