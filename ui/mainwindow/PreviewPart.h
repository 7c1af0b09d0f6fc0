#pragma once
// The main window's part that plays in the preview panel: which library, binding it once on
// first use, the player and its state (what plays, whether it plays or is paused, the task it
// was given), timer 1 that moves the time label and the slider, and the surface's native window
// that the player draws into. Only this part writes the player's state; the window asks it.
#include "app/Globals.h"

#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class CFFmpegPreView;
class CSliderPlayerControl;
class QLabel;

class PreviewPart {
public:
    // Player states.
    enum PlayerState : int {
        kPlayerNone = -1,
        kPlayerReady = 1,
        kPlayerPlaying = 2,
        kPlayerPaused = 3,
        kPlayerStopped = 4
    };
    static constexpr int kTimerMs = 500;

    // The window's controls that show the playback.
    struct Panel {
        QLabel* surface = nullptr;
        CSliderPlayerControl* slider = nullptr;
        QLabel* timeLabel = nullptr;
    };
    explicit PreviewPart(const Panel& panel);
    ~PreviewPart();
    PreviewPart(const PreviewPart&) = delete;
    PreviewPart& operator=(const PreviewPart&) = delete;

    // Naming another library ends the binding of the old one.
    void SetLibrary(const QString& libraryPath);
    // Binds the library and readies the surface, once, on first use: loading the library and
    // its codecs takes longer than the window's whole start. True when the player is there; a
    // missing library shows "Error! init player_init!" and leaves the panel inert.
    bool Ensure();
    // Ends the player while the surface still shows (the close sequence); the panel is inert
    // afterwards.
    void Close();
    // The surface moved or resized (acts only while playing or paused).
    void Resize();

    // Plays a task's source of the given length, or resumes it when it is the one paused.
    void PlaySource(TaskId id, const QString& path, int duration);
    // Plays a task's converted file from its beginning.
    void PlayOutput(TaskId id, const QString& path);
    // Pauses what plays; a second Pause does nothing (Play resumes).
    void Pause();
    // Stops what plays or is paused (nothing else): the label shows 0 and the duration, the
    // slider 0.
    void Stop();
    // The played task's row is gone: nothing of it plays or shows its length any more.
    void ForgetPlayedTask();
    // Timer 1: label and slider follow the playback (acts only while playing).
    void OnTimer();
    // The slider was let go: seek to its value as a percentage of its range.
    void OnSliderReleased();
    // The label shows position 0 of a file of this length.
    void ShowLength(int duration);

    PlayerState State() const { return m_nPlayerState; }
    bool IsPlayingOrPaused() const {
        return m_nPlayerState == kPlayerPlaying || m_nPlayerState == kPlayerPaused;
    }
    // Where a trim mark goes: the player's position while it plays, the slider's while paused;
    // none otherwise or when the player does not know it.
    std::optional<int> MarkPosition();
    // The task whose source or output the player was given last; 0 when none.
    TaskId PlayedTask() const { return m_nPlayTaskId; }
    bool IsLoaded() const { return m_bPlayerLoaded; }
    bool IsLoadTried() const { return m_bLoadTried; }
    bool HasBinding() const { return m_Preview != nullptr; }
    const QTimer* Timer() const { return &m_Timer; }

private:
    // The X11 window id of the surface; 0 on a platform without X11 windows.
    qint64 WindowId();
    void StartTimer();

    Panel m_Panel;
    QString m_strLibrary;
    bool m_bLoadTried = false;
    std::shared_ptr<CFFmpegPreView> m_Preview;
    bool m_bPlayerLoaded = false;
    PlayerState m_nPlayerState = kPlayerNone;
    TaskId m_nPlayTaskId = 0;
    QTimer m_Timer; // started by the first Play, never stopped but at close
};
