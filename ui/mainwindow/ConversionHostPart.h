#pragma once
// The main window's part that holds the conversion run and shows it: each task's run state as
// the task store announces it (status, colour, output and the row's progress bar, the row found
// by the task's id), and the run's own texts, overall bar, sounds and questions
// (IConversionHost). It also hands the store what the run reads of the window: the rows' order
// and selection, and the committed global output settings.
#include "engine/ConversionRun.h"
#include "engine/IConversionHost.h"
#include "engine/QueuedConversionHost.h"

#include <QHash>
#include <QPointer>
#include <QList>
#include <QMetaObject>
#include <atomic>
#include <memory>

class CListCtrlEx;
class QLabel;
class QProgressBar;

class ConversionHostPart : public IConversionHost {
public:
    // What the part needs of the window beyond its controls.
    struct Host {
        // The window's state: its user is gone (a termination), it closes.
        std::function<bool()> terminating;
        std::function<bool()> closing;
        // A run starts: the preview stops and its trim goes into its task.
        std::function<void()> beforeRun;
        // A run began, or the window has shown its end: what it holds back changes state.
        std::function<void()> runShownChanged;
        // The error report, modal.
        std::function<void(const QString& command, const QString& output,
                           const QString& inputPath)>
            showErrorReport;
    };
    // The controls it shows the run in, made after the part.
    struct Controls {
        CListCtrlEx* list = nullptr;
        QLabel* statusPane = nullptr;
        QProgressBar* progress = nullptr;
    };
    // window: the GUI thread's object that the worker's calls are queued to.
    ConversionHostPart(QObject* window, Host host);
    ~ConversionHostPart() override;

    // Start-up, once the controls exist: where the run log goes, a status pane that long
    // encoder lines cannot widen, and what the store hears of the window from now on.
    void Init(const Controls& controls);
    ConversionRun* Run() const { return m_pRun.get(); }
    // From the start of a run until the window has shown its end (the worker may have ended a
    // moment before).
    bool IsConverting() const { return m_bRunShown || m_pRun->IsConverting(); }
    // Convert All / Selected: the preview stops and its trim goes into its task, the store
    // gets the list and the global settings as they are now, and the run starts.
    void StartRun(bool selectedOnly);
    // The committed global output settings changed: runs read them from the store.
    void PublishGlobalOutput();
    // The row of id shows its task's state: status, the colour a new status brings, output,
    // profile and summary, and the progress bar while it converts.
    void ShowTaskState(TaskId id);
    // id's probe ended: a row that says its new source is being read shows the task's state.
    void ProbeEnded(TaskId id);

    // IConversionHost, on the GUI thread (the queued host brings every call here).
    void SetStatusText(const QString& text, const QString& tooltip = QString()) override;
    // The overall progress bar 0..100.
    void SetOverallProgress(int percent) override;
    int ShowMessage(const QString& text, int buttons = ButtonsOk) override;
    void Beep(Sound sound) override;
    void ShowErrorReport(const QString& command, const QString& output,
                         const QString& inputPath) override;

private:
    // The rows' order and selection into the store (when they changed since the last time).
    void PublishList();
    // Shows the run state of every task announced since the last time.
    void ShowRunStates();

    QObject* m_pWindow;
    Host m_Host;
    Controls m_Controls;
    // The worker's calls, queued to the window's thread; then the run that makes them (in
    // this order so that the run ends first).
    std::unique_ptr<QueuedConversionHost> m_pQueued;
    std::unique_ptr<ConversionRun> m_pRun;
    bool m_bListChanged = true;
    std::atomic<bool> m_bShowQueued{false};
    // The status each task's row shows (its colour follows a change of it), and the task whose
    // row has the progress bar.
    QHash<TaskId, TaskStatus> m_ShownStatus;
    TaskId m_nProgressTaskId = 0;
    bool m_bListening = false;
    bool m_bRunShown = false;
    // The list's signals that tell of a changed order or selection; cut as this part goes
    // (the list outlives it while the window's children are deleted).
    QList<QMetaObject::Connection> m_ListConnections;
};
