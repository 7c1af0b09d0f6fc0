#include "engine/Failure.h"

#include <QDebug>

#include <mutex>

namespace {
std::mutex g_lock;
std::function<void(const Failure&)> g_teller;
} // namespace

void SetFailureTeller(std::function<void(const Failure&)> teller) {
    std::lock_guard<std::mutex> g(g_lock);
    g_teller = std::move(teller);
}

void TellFailure(const Failure& failure) {
    if (!failure)
        return;
    std::function<void(const Failure&)> teller;
    {
        std::lock_guard<std::mutex> g(g_lock);
        teller = g_teller;
    }
    if (teller)
        teller(failure);
    else
        qWarning().noquote() << failure.text;
}

void HandOnFailure(const Failure& found, Failure* failure) {
    if (failure)
        *failure = found;
    else
        TellFailure(found);
}
