#pragma once
// Runs the event loop (sleeping while nothing happens) until done() holds, looking every 20 ms:
// the window's own calls go on meanwhile, and the look costs next to nothing.
#include <QEventLoop>
#include <QObject>
#include <QTimer>

template <class F> void RunUntil(F done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    if (!done())
        loop.exec();
}
