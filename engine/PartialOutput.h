#pragma once
// The file a row's encoder writes until the row completes: beside the output, hidden and marked
// partial (".name.kesra-partial.mp4"), with the output's extension, by which the encoder picks
// the format. Only a completed row gives it the output's name, so a crash, a kill or a power cut
// never leaves a broken file that looks like a result. While a row writes it, the file is
// locked (flock): a lock no one holds any more tells a leftover of a dead program from the file
// of a live one.
#include <QString>

class PartialOutput {
public:
    PartialOutput() = default;
    // Removes the file unless it was given its final name.
    ~PartialOutput();
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;

    // Creates and locks a new, empty partial file for finalPath, under a name that no file
    // has; false with *error (CreationError: the system's words, or the characters of the name
    // its file system does not take) when the folder takes none.
    bool Create(const QString& finalPath, QString* error);
    // The file the encoder is to write; empty before Create.
    const QString& Path() const { return m_path; }
    // Bytes in the file, wherever it is now; 0 before Create.
    qint64 Size() const;
    // Its folder was removed or renamed since Create (the file went with it).
    bool FolderGone() const;
    // Gives the file finalPath as its name, or the next unique name when a file of that name
    // exists by now: an existing file is never replaced. *given: the name it got. False with
    // *error when it cannot be named (the file then stays partial, and is removed).
    bool Commit(const QString& finalPath, QString* given, QString* error);

private:
    void Release();

    QString m_path;
    int m_fd = -1;
    // The folder as it was opened, so the file is found and removed also where the folder
    // has been moved to.
    int m_folderFd = -1;
};

// The partial name for finalPath: ".name.kesra-partial.ext", with "-n" after "partial" for
// n > 0; the name part is cut where the whole would not fit into one file name.
QString PartialOutputName(const QString& finalPath, int n = 0);
// Removes the partial files in folder that no live writer holds (left by a program or an
// encoder that died); returns how many.
int RemoveStalePartialOutputs(const QString& folder);
