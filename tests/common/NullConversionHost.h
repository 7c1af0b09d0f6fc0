#pragma once
// A conversion host that does nothing and answers Cancel: a test overrides the calls it
// watches and hands the host to the worker's path to the GUI thread (QueuedConversionHost).
#include "engine/IConversionHost.h"

struct NullConversionHost : IConversionHost {
    void SetStatusText(const QString&, const QString&) override {}
    void SetOverallProgress(int) override {}
    int ShowMessage(const QString&, int) override { return AnswerCancel; }
    void Beep(Sound) override {}
    void ShowErrorReport(const QString&, const QString&, const QString&) override {}
};
