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
    // created for this user alone (0700) when missing. An existing folder keeps its mode.
    static QString UserFolder();
    // A file the program writes: the user's copy, first copied from the program folder's
    // default of the same name when the user has none yet.
    static QString UserFile(const QString& name);

    // Call first in main, before any thread: without HOME (or with one that is no absolute
    // path) sets it to the account's home from the password database, and drops a TMPDIR
    // that names no folder, so that nothing lands in the filesystem root.
    static void SettleEnvironment();

    // Tests and tools that run outside the program folder point it elsewhere.
    static void SetProgramFolder(const QString& folder);
};

} // namespace platform
