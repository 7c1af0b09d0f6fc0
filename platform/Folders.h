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
    // created when missing.
    static QString UserFolder();
    // A file the program writes: the user's copy, first copied from the program folder's
    // default of the same name when the user has none yet.
    static QString UserFile(const QString& name);

    // Tests and tools that run outside the program folder point it elsewhere.
    static void SetProgramFolder(const QString& folder);
};

} // namespace platform
