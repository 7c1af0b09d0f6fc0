#pragma once
// The debugging log of encoder command lines, "run.log" in the user's folder, UTF-16LE with
// a byte-order mark; written only in the debug run modes.
#include "engine/Failure.h"

#include <QString>

// Appends "HH:MM:SS text\r\n" when the run mode is "PRINT_CMD_NO_RUN" or "DEBUG_PRINT_CMD".
// A line that cannot be written gives "Error\u3000open Log file" in *failure, or, without
// failure (the worker, the probe threads), to TellFailure; only the first of a row of such
// lines does (a full disk fails every line: told once until a line fits).
void WriteRunLog(const QString& text, Failure* failure = nullptr);

// The same with the run mode and the file given (WriteRunLog passes the settings' values);
// returns the failure to tell.
Failure WriteRunLogTo(const QString& file, const QString& runMode, const QString& text);

// Where WriteRunLog writes and which run mode it obeys; set once at start-up.
void SetRunLogTarget(const QString& file, const QString& runMode);
