#pragma once
// Carries the worker's calls to a host that lives on the GUI thread: the notifications (texts,
// the bar, sounds, a message with only OK) are queued and the worker goes on; a question and
// the error report are run there as blocking queued calls, as they wait for the user. Queued
// calls arrive in the order they were made. A call made on the GUI thread itself runs at once.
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

    void SetStatusText(const QString& text, const QString& tooltip) override {
        Post([target = m_target, text, tooltip] { target->SetStatusText(text, tooltip); });
    }
    void SetOverallProgress(int percent) override {
        Post([target = m_target, percent] { target->SetOverallProgress(percent); });
    }
    void Beep(Sound sound) override {
        Post([target = m_target, sound] { target->Beep(sound); });
    }
    int ShowMessage(const QString& text, int buttons) override {
        // Only a question waits for the user: a message is handed over and the run goes on.
        if (buttons == ButtonsOk) {
            Post([target = m_target, text] { target->ShowMessage(text, ButtonsOk); });
            return AnswerOk;
        }
        return Wait([&] { return m_target->ShowMessage(text, buttons); });
    }
    void ShowErrorReport(const QString& command, const QString& output,
                         const QString& inputPath) override {
        Wait([&] { m_target->ShowErrorReport(command, output, inputPath); });
    }

private:
    bool OnGuiThread() const { return QThread::currentThread() == m_context->thread(); }

    template <class F> void Post(F f) {
        if (OnGuiThread())
            f();
        else
            QMetaObject::invokeMethod(m_context, std::move(f), Qt::QueuedConnection);
    }

    template <class F> auto Wait(F f) -> decltype(f()) {
        using R = decltype(f());
        if (OnGuiThread())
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
