#pragma once
// The binding of the preview library (libpreview.so in the program folder, loaded at run time).
// Every call is a no-op returning false while the library or the export is missing, so the
// panel stays inert without it. The library stays loaded until the process ends.
#include "preview/preview.h"

#include <QString>
#include <QtGlobal>

class CFFmpegPreView {
public:
    CFFmpegPreView() = default;
    // Ends the player (its threads and its drawing) while the window still exists; the
    // library itself stays loaded.
    virtual ~CFFmpegPreView();
    CFFmpegPreView(const CFFmpegPreView&) = delete;
    CFFmpegPreView& operator=(const CFFmpegPreView&) = delete;

    // Loads the library from an absolute path and looks up the exports; false when it cannot
    // be loaded or has no player_init (every export then stays absent). Another missing export
    // only leaves its entry null. A file cut short is refused before the loader maps it:
    // touching a mapped page past the end of the file would kill the program (SIGBUS).
    bool Load(const QString& libraryPath);
    // Why the last Load failed (the loader's own words, or what the check before it found);
    // empty when it did not.
    const QString& LoadError() const { return m_strLoadError; }
    // For the message: that the library cannot be loaded, naming it, then LoadError and what
    // to do (install Debian's libmpv2 when the system's player library or one it needs is
    // missing, else the program again);
    // empty without an error.
    QString LoadErrorText(const QString& libraryPath) const;

    // Why the file cannot be loaded into this process, before the loader sees it: no ELF
    // shared library of this machine, or shorter than the parts its program headers map.
    // Empty when nothing speaks against it (or it cannot be opened: the loader says why).
    static QString CheckLibraryFile(const QString& path);

    // Each returns false when the export is absent or reports a failure. Windows are X11
    // window ids; 0 plays with null outputs.
    bool Init(qint64 window);
    // An absolute path is handed over whole, in the file-name encoding; an empty path fails.
    bool Start(const QString& path);
    bool Pause();
    bool Seek(int percent);
    bool Stop();
    bool Resize(qint64 window);
    // Whole seconds; -1 for a value the player does not know yet.
    bool GetPos(int& position, int& duration);

    player_init_fn m_pfnPlayerInit = nullptr;
    player_start_fn m_pfnPlayerStart = nullptr;
    player_pause_fn m_pfnPlayerPause = nullptr;
    player_seek_fn m_pfnPlayerSeek = nullptr;
    player_stop_fn m_pfnPlayerStop = nullptr;
    player_resize_fn m_pfnPlayerResize = nullptr;
    player_getpos_fn m_pfnPlayerGetPos = nullptr;
    player_quit_fn m_pfnPlayerQuit = nullptr; // optional
    void* m_hModule = nullptr;

private:
    bool m_bInitCalled = false;
    QString m_strLoadError;
    bool m_bPlayerMissing = false; // the last Load failed for want of the system's player

};
