#pragma once
// Running the program itself on an X server: a private Xvfb of a chosen screen size, real input
// and window geometry through xdotool.
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QHash>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cmath>

namespace testsupport {

// Xvfb with one screen of the size given ("800x600"), no window manager, gone with the object.
class PrivateXServer {
public:
    explicit PrivateXServer(const QString& size) {
        m_xvfb.setStandardInputFile(QProcess::nullDevice());
        m_xvfb.setStandardErrorFile(QProcess::nullDevice());
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), size + QStringLiteral("x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // It writes its display number once it accepts clients.
        while (m_xvfb.waitForReadyRead(10000)) {
            m_output += m_xvfb.readAllStandardOutput();
            if (m_output.contains('\n')) {
                m_display = u':' + QString::fromLatin1(m_output.trimmed());
                break;
            }
        }
    }
    ~PrivateXServer() {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
    // ":N", empty when the server did not start.
    QString Display() const { return m_display; }

private:
    QProcess m_xvfb;
    QByteArray m_output;
    QString m_display;
};

// Runs xdotool (on display, or this process's DISPLAY when empty); false when it failed or
// took longer than 20 s.
inline bool Xdotool(const QStringList& args, const QString& display = {}, QString* out = nullptr) {
    QProcess p;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
    }
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdotool"), args);
    // This process's own windows handle each key as it comes, as they would a person's.
    if (!p.waitForStarted(20000) ||
        !QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 20000) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

// Real key presses (xdotool key names) on this process's display, `delay` ms apart so each
// reaches the window after the one before was handled.
inline bool PressKeys(const QStringList& keys, int delay = 150) {
    return Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                               QStringLiteral("--delay"), QString::number(delay)} +
                   keys);
}

struct ShownWindow {
    QRect rect; // on the screen, in the server's pixels
    qint64 pid = 0;
};

// The largest window that `xdotool search --sync --onlyvisible <what>` finds, once it shows
// (for instance {"--pid", "123"} or {"--name", "^Title$"}); empty when none showed in 20 s.
inline ShownWindow FindShownWindow(const QStringList& what, const QString& display = {}) {
    QString ids;
    if (!Xdotool(QStringList{QStringLiteral("search"), QStringLiteral("--sync"),
                             QStringLiteral("--onlyvisible")} +
                     what,
                 display, &ids))
        return {};
    ShownWindow best;
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        QString shell, pid;
        if (!Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, display,
                     &shell))
            continue;
        QHash<QString, int> g;
        for (const QString& line : shell.split(u'\n', Qt::SkipEmptyParts))
            g.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        const QRect rect(g.value(QStringLiteral("X")), g.value(QStringLiteral("Y")),
                         g.value(QStringLiteral("WIDTH")), g.value(QStringLiteral("HEIGHT")));
        if (rect.width() * rect.height() <= best.rect.width() * best.rect.height())
            continue;
        best.rect = rect;
        best.pid = Xdotool({QStringLiteral("getwindowpid"), id}, display, &pid)
                       ? pid.trimmed().toLongLong()
                       : 0;
    }
    return best;
}

// Where the main window shown at `window` has a control (the preview panel shown), scale being
// the window's device pixels per pixel of its layout.
inline QRect ControlOnScreen(const QRect& window, int id, double scale = 1.0) {
    const int w = int(std::lround(window.width() / scale));
    const int h = int(std::lround(window.height() / scale));
    for (const auto& [control, rect] : CKesraSoftwareDlg::ComputeLayout(w, h, false)) {
        if (control == id)
            return QRect(window.topLeft() + rect.topLeft() * scale, rect.size() * scale);
    }
    return {};
}

// Clicks at a point of the screen.
inline bool ClickAt(const QPoint& at, const QString& display = {}) {
    return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")},
                   display);
}

} // namespace testsupport
