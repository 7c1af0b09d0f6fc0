#pragma once
// The main window's part that answers the conversion worker: the run, the queued host that
// carries the worker's calls to the GUI thread, and the IConversionHost code they end in,
// which shows them in the task list, the status bar and the overall progress bar.
#include "engine/ConversionRun.h"
#include "engine/IConversionHost.h"
#include "engine/QueuedConversionHost.h"

#include <memory>

class CKesraSoftwareDlg;

class ConversionHostPart : public IConversionHost {
public:
    // The window is only kept here: its controls are made after this part.
    explicit ConversionHostPart(CKesraSoftwareDlg& dlg);
    ~ConversionHostPart() override;

    // Start-up, once the controls exist: where the run log goes, and a status pane that long
    // encoder lines cannot widen.
    void Init();
    ConversionRun* Run() const { return m_pRun.get(); }

    // IConversionHost, on the GUI thread (the queued host brings every call here).
    bool BuildOutputPath(const QString& inputPath, int nItem, QString& outputPath,
                         QString& optionString, QString& why) override;
    int GetRowCount() override;
    bool IsRowSelected(int row) override;
    QString GetRowText(int row, int column) override;
    TaskId GetRowTaskId(int row) override;
    void SetRowStatus(int row, const QString& text) override;
    void SetRowOutput(int row, const QString& outputPath) override;
    void SetRowColor(int row, quint32 textColor) override;
    void StartRowProgress(int row) override;
    void SetRowProgress(int row, int percent) override;
    void EndRowProgress(int row) override;
    void SetStatusText(const QString& text, const QString& tooltip = QString()) override;
    // The overall progress bar 0..100.
    void SetOverallProgress(int percent) override;
    // A run's start stops the preview and writes the trim pickers into their task.
    void StopPreviewAndApplyTrim() override;
    int ShowMessage(const QString& text, int buttons = ButtonsOk) override;
    void Beep(Sound sound) override;
    void ShowErrorReport(const QString& command, const QString& output,
                         const QString& inputPath) override;

private:
    CKesraSoftwareDlg& m_Dlg;
    // The worker's calls, queued to the window's thread; then the run that makes them (in
    // this order so that the run ends first).
    std::unique_ptr<QueuedConversionHost> m_pQueued;
    std::unique_ptr<ConversionRun> m_pRun;
};
