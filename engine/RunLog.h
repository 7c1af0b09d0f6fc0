#pragma once
// The debugging log of encoder command lines, "run.log" in the user's folder, UTF-16LE with
// a byte-order mark; written only in the debug run modes.
#include <QString>

// Appends "HH:MM:SS text\r\n" when the run mode is "PRINT_CMD_NO_RUN" or "DEBUG_PRINT_CMD".
void WriteRunLog(const QString& text);

// The same with the run mode and the file given (WriteRunLog passes the settings' values).
void WriteRunLogTo(const QString& file, const QString& runMode, const QString& text);

// Where WriteRunLog writes and which run mode it obeys; set once at start-up.
void SetRunLogTarget(const QString& file, const QString& runMode);
