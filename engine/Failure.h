#pragma once
// What an engine function that can fail hands back instead of showing a message box itself:
// the message the user is told and the icon of its box. The caller decides what to do with it:
// on the GUI thread it shows it (ShowFailure, ui/FailureBox.h); a caller on another thread (a
// probe, the conversion worker) takes none back and leaves it to TellFailure.
#include <QString>

#include <functional>

struct Failure {
    QString text; // empty: nothing failed
    int icon = 0; // platform::MessageBoxIcon
    explicit operator bool() const { return !text.isEmpty(); }
};

// For a failure on a thread whose caller takes none back (a probe's run-log line): handed to
// the teller the widget layer installs, which shows it on the GUI thread without waiting for
// it. Without a teller it is logged. Any thread.
void TellFailure(const Failure& failure);
void SetFailureTeller(std::function<void(const Failure&)> teller);
// What a function with an optional failure argument does with what it found: *failure when
// the caller takes it back, else TellFailure.
void HandOnFailure(const Failure& found, Failure* failure);
