#pragma once
// Widgets belong to the GUI thread. The conversion worker reaches the main window only through
// QueuedConversionHost, which carries each of its calls to the GUI thread; everything else
// that touches a widget is called there already, and says so with this check (debug builds).
#include <QObject>
#include <QThread>
#include <source_location>

inline void AssertGuiThread(const QObject* object,
                            std::source_location where = std::source_location::current()) {
    Q_ASSERT_X(QThread::currentThread() == object->thread(), where.function_name(),
               "called off the GUI thread");
    Q_UNUSED(object);
    Q_UNUSED(where);
}
