#pragma once
// Handing things to the desktop: web and mail links, folders, and files to show in the file
// manager. Everything goes through xdg-open (and gdbus for the file manager's ShowItems call),
// found once on PATH and started by absolute path with an argument vector, never a shell.
// Nothing waits for the desktop: true means the request was handed over, not that a window
// opened.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

class Shell {
public:
    // True for a URL the program may hand to the desktop: http or https with a host, mailto
    // with an address, or file with an absolute path. Anything else (other schemes such as
    // "javascript:", relative or malformed text, a leading "-") is refused, so that text from
    // outside can never choose a program to run.
    static bool IsAcceptedUrl(const QString& url);

    // Opens an accepted URL with the user's preferred program (xdg-open, not awaited).
    // False when the URL is refused, xdg-open is missing or could not be started.
    static bool OpenUrl(const QString& url);

    // Opens a folder in the file manager (xdg-open). A relative path is taken from the
    // current folder. False for an empty path, a path that is no folder, or when xdg-open
    // could not be started.
    static bool OpenFolder(const QString& folder);

    // Shows files selected in the file manager (org.freedesktop.FileManager1 ShowItems over
    // gdbus, one call for all of them). Where that interface is missing or the call fails,
    // each distinct existing folder of the files is opened once instead. Files that do not
    // exist show their folder. False when nothing could be handed over.
    static bool RevealFiles(const QStringList& files);
    static bool RevealFile(const QString& file) { return RevealFiles(QStringList{file}); }

    // Called once per request that could not be handed over because xdg-open is not
    // installed, on the thread that made it (the GUI thread): the window says what is missing.
    static void SetMissingOpenerHandler(std::function<void()> handler);

    // The absolute path of an outside program on PATH, looked up once per name for the run;
    // empty when it is not installed.
    static QString ProgramPath(const QString& name);

    // The argument vector of the ShowItems call for these absolute paths (for gdbus).
    static QStringList ShowItemsArguments(const QStringList& absolutePaths);
    // A file URL whose text holds nothing but ASCII letters, digits and "-._~/%", so it can be
    // quoted inside a D-Bus argument text as it is.
    static QString EncodedFileUrl(const QString& absolutePath);
};

} // namespace platform
