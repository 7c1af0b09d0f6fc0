#pragma once
// What the conversion worker needs of the main window beyond the task store: the run's own
// texts and bar, sounds, and the user. Every call comes from the worker thread. The window
// carries each out on its own thread: the notifications without making the worker wait, the
// questions and the error report (which need the user) while it waits.
#include <QString>

class IConversionHost {
public:
    enum Buttons { ButtonsOk = 0, ButtonsOkCancel = 1 };
    enum Answer { AnswerOk = 1, AnswerCancel = 2 };
    // The sounds of a row's end: done, failed, stopped.
    enum Sound { SoundAsterisk, SoundHand, SoundExclamation };

    virtual ~IConversionHost() = default;

    // Pane 0 of the status bar; a non-empty tooltip becomes the pane's tooltip as well.
    virtual void SetStatusText(const QString& text, const QString& tooltip = QString()) = 0;
    // The overall progress bar, 0..100 (a value outside is passed on as it is).
    virtual void SetOverallProgress(int percent) = 0;
    virtual void Beep(Sound sound) = 0;

    // A message; with ButtonsOkCancel a question, whose answer the worker waits for.
    virtual int ShowMessage(const QString& text, int buttons = ButtonsOk) = 0;
    // The error report, modal; returns when the user has closed it.
    virtual void ShowErrorReport(const QString& command, const QString& output,
                                 const QString& inputPath) = 0;
};
