#pragma once
// Where the program's files are: the program folder (next to the executable, read-only data)
// and the user's folder (files the program writes).
#include <QString>

namespace platform {

class Folders {
public:
    // Folder of the running executable, ending with "/".
    static QString ProgramFolder();
    // $XDG_CONFIG_HOME/kesra-dod-adov-adedorova/ (default ~/.config/...), ending with "/";
    // created for this user alone (0700) when missing. An existing folder keeps its mode; a
    // link to a folder is followed, and the folder it leads to is returned. Empty, *problem
    // saying why, when that is no folder, or is another user's or one others may write in:
    // they could put links there to this user's files, or settings of their choosing.
    static QString UserFolder(QString* problem = nullptr);
    // UserFolder() + name; empty when the user's folder cannot be used.
    static QString UserPath(const QString& name);
    // A file the program writes: the user's copy, first copied from the program folder's
    // default of the same name when the user has none yet; empty as UserPath.
    static QString UserFile(const QString& name);

    // Call first in main, before any thread: without HOME (or with one that is no absolute
    // path) sets it to the account's home from the password database, and drops a TMPDIR
    // that names no folder or is no absolute path, so that nothing lands in the filesystem
    // root or in whatever folder the program was started from.
    static void SettleEnvironment();

    // Tests and tools that run outside the program folder point it elsewhere.
    static void SetProgramFolder(const QString& folder);
};

} // namespace platform
