#include "platform/MessageBox.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace platform {
namespace {
QMutex g_lock;
MessageBoxHandler g_handler;
} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
    QMutexLocker lock(&g_lock);
    g_handler = std::move(handler);
}

int ShowMessageBox(const QString& text, const QString& caption, int buttons, int icon) {
    MessageBoxHandler h;
    {
        QMutexLocker lock(&g_lock);
        h = g_handler;
    }
    if (h)
        return h(text, caption, buttons, icon);
    qWarning().noquote() << caption << ":" << text;
    return buttons == MB_YESNO ? IDYES : IDOK;
}

} // namespace platform
