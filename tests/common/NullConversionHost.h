#pragma once
// A conversion host that does nothing and answers Cancel: a test overrides the calls it
// watches and hands the host to the worker's path to the GUI thread (QueuedConversionHost).
#include "engine/IConversionHost.h"

struct NullConversionHost : IConversionHost {
    int GetRowCount() override { return 0; }
    bool IsRowSelected(int) override { return false; }
    QString GetRowText(int, int) override { return {}; }
    TaskId GetRowTaskId(int) override { return 0; }
    void SetRowStatus(int, const QString&) override {}
    void SetRowOutput(int, const QString&) override {}
    void SetRowColor(int, quint32) override {}
    void StartRowProgress(int) override {}
    void SetRowProgress(int, int) override {}
    void EndRowProgress(int) override {}
    void SetStatusText(const QString&, const QString&) override {}
    void SetOverallProgress(int) override {}
    bool BuildOutputPath(const QString&, int, QString&, QString&, QString&) override {
        return false;
    }
    void StopPreviewAndApplyTrim() override {}
    int ShowMessage(const QString&, int) override { return AnswerCancel; }
    void Beep(Sound) override {}
    void ShowErrorReport(const QString&, const QString&, const QString&) override {}
};
