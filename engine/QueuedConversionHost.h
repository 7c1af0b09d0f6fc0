#pragma once
// Carries the worker's calls to a host that lives on the GUI thread: each call is run there as
// a blocking queued call, so the window's own IConversionHost code may touch widgets; a message
// with only OK is queued without waiting. A call made on the GUI thread itself runs at once.
#include "engine/IConversionHost.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>

class QueuedConversionHost : public IConversionHost {
public:
    // context: an object of the GUI thread (the window); target: the window's host code.
    QueuedConversionHost(QObject* context, IConversionHost* target)
        : m_context(context), m_target(target) {}

    int GetRowCount() override {
        return Call([&] { return m_target->GetRowCount(); });
    }
    bool IsRowSelected(int row) override {
        return Call([&] { return m_target->IsRowSelected(row); });
    }
    QString GetRowText(int row, int column) override {
        return Call([&] { return m_target->GetRowText(row, column); });
    }
    TaskId GetRowTaskId(int row) override {
        return Call([&] { return m_target->GetRowTaskId(row); });
    }
    void SetRowStatus(int row, const QString& text) override {
        Call([&] { m_target->SetRowStatus(row, text); });
    }
    void SetRowOutput(int row, const QString& outputPath) override {
        Call([&] { m_target->SetRowOutput(row, outputPath); });
    }
    void SetRowColor(int row, quint32 color) override {
        Call([&] { m_target->SetRowColor(row, color); });
    }
    void StartRowProgress(int row) override {
        Call([&] { m_target->StartRowProgress(row); });
    }
    void SetRowProgress(int row, int percent) override {
        Call([&] { m_target->SetRowProgress(row, percent); });
    }
    void EndRowProgress(int row) override {
        Call([&] { m_target->EndRowProgress(row); });
    }
    void SetStatusText(const QString& text, const QString& tooltip) override {
        Call([&] { m_target->SetStatusText(text, tooltip); });
    }
    void SetOverallProgress(int percent) override {
        Call([&] { m_target->SetOverallProgress(percent); });
    }
    bool BuildOutputPath(const QString& inputPath, int row, QString& outputPath, QString& options,
                         QString& why) override {
        return Call(
            [&] { return m_target->BuildOutputPath(inputPath, row, outputPath, options, why); });
    }
    void StopPreviewAndApplyTrim() override {
        Call([&] { m_target->StopPreviewAndApplyTrim(); });
    }
    int ShowMessage(const QString& text, int buttons) override {
        // Only a question waits for the user: a message is handed over and the run goes on.
        if (buttons == ButtonsOk && QThread::currentThread() != m_context->thread()) {
            QMetaObject::invokeMethod(
                m_context, [target = m_target, text] { target->ShowMessage(text, ButtonsOk); },
                Qt::QueuedConnection);
            return AnswerOk;
        }
        return Call([&] { return m_target->ShowMessage(text, buttons); });
    }
    void Beep(Sound sound) override {
        Call([&] { m_target->Beep(sound); });
    }
    void ShowErrorReport(const QString& command, const QString& output,
                         const QString& inputPath) override {
        Call([&] { m_target->ShowErrorReport(command, output, inputPath); });
    }
    // The calls reach this host again on the GUI thread, where each runs at once.
    void InOneCall(const std::function<void()>& calls) override {
        Call([&] { calls(); });
    }

private:
    template <class F> auto Call(F f) -> decltype(f()) {
        using R = decltype(f());
        if (QThread::currentThread() == m_context->thread())
            return f();
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                m_context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    QObject* m_context;
    IConversionHost* m_target;
};
