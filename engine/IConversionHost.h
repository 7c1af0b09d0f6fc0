#pragma once
// What the conversion worker needs of the main window. Every call comes from the worker
// thread; the window carries each one out on its own thread (a blocking queued call) and
// returns only when it is done. The worker never holds g_PendingProbeLock while it calls.
#include "app/Globals.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// Row text colours, red in the low byte.
inline constexpr quint32 kRowColorConverting = 0x93B129;
inline constexpr quint32 kRowColorCompleted = 0x808080;
inline constexpr quint32 kRowColorFailed = 0xFF0000;

// True for the status text of a row whose output has been written.
inline bool IsCompletedStatus(const QString& status) {
    return status.compare(QLatin1String("Completed"), Qt::CaseInsensitive) == 0;
}

// The columns of the task list, for the window that shows them and the worker that reads and
// writes rows through IConversionHost.
enum TaskColumn : int {
    COL_NAME = 0,
    COL_SIZE,
    COL_FOLDER,
    COL_STATUS,
    COL_OUTPUT,
    COL_PROFILE,
    COL_SUMMARY,
    COL_ID, // hidden: the row's task id as decimal text
};

class IConversionHost {
public:
    enum Buttons { ButtonsOk = 0, ButtonsOkCancel = 1 };
    enum Answer { AnswerOk = 1, AnswerCancel = 2 };
    // The sounds of a row's end: done, failed, stopped.
    enum Sound { SoundAsterisk, SoundHand, SoundExclamation };

    virtual ~IConversionHost() = default;

    // The task list.
    virtual int GetRowCount() = 0;
    virtual bool IsRowSelected(int row) = 0;
    virtual QString GetRowText(int row, int column) = 0;
    // The task id the row shows; 0 for a row without one.
    virtual TaskId GetRowTaskId(int row) = 0;
    virtual void SetRowStatus(int row, const QString& text) = 0; // column 3
    virtual void SetRowColor(int row, quint32 textColor) = 0;    // background unchanged
    // Column 4, when the output got another name than the one built for it (a file took that
    // name while the row converted).
    virtual void SetRowOutput(int row, const QString& outputPath) = 0;
    // The list's one progress bar: shown on row from 0, moved, hidden at the row's end.
    virtual void StartRowProgress(int row) = 0;
    virtual void SetRowProgress(int row, int percent) = 0;
    virtual void EndRowProgress(int row) = 0;

    // Pane 0 of the status bar; a non-empty tooltip becomes the pane's tooltip as well.
    virtual void SetStatusText(const QString& text, const QString& tooltip = QString()) = 0;
    // The overall progress bar, 0..100 (a value outside is passed on as it is).
    virtual void SetOverallProgress(int percent) = 0;

    // Output path (made unique, shown in column 4) and option string of a row on the global
    // settings; false when the destination folder cannot be made: outputPath is then that
    // folder and why the reason (nothing is shown).
    virtual bool BuildOutputPath(const QString& inputPath, int row, QString& outputPath,
                                 QString& options, QString& why) = 0;
    // Stops the preview and writes the trim pickers into the task they show.
    virtual void StopPreviewAndApplyTrim() = 0;

    virtual int ShowMessage(const QString& text, int buttons = ButtonsOk) = 0;
    virtual void Beep(Sound sound) = 0;
    // The error report, modal; returns when the user has closed it.
    virtual void ShowErrorReport(const QString& command, const QString& output,
                                 const QString& inputPath) = 0;

    // Carries out calls, several of the calls above, as one: a window on another thread runs
    // them all in one blocking call, so the worker waits once and the window paints once.
    virtual void InOneCall(const std::function<void()>& calls) { calls(); }
};
