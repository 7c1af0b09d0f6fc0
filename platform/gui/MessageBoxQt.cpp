#include "platform/gui/MessageBoxQt.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <QThread>

namespace platform {
namespace {

// A box sized by its text alone can be narrower than its title: the window manager then cuts
// the title. Room for the title in a bold caption font and the frame's icon and buttons.
void KeepTitleWhole(QMessageBox& box) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int decorations = 4 * QFontMetrics(font).height() + 48;
    int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + decorations;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 4 / 5);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

int RunBox(const QString& text, const QString& caption, int buttons, int icon) {
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (buttons) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    KeepTitleWhole(box);
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

} // namespace

void InstallQtMessageBoxHandler() {
    SetMessageBoxHandler(
        [](const QString& text, const QString& caption, int buttons, int icon) -> int {
            QCoreApplication* app = QCoreApplication::instance();
            if (!qobject_cast<QApplication*>(app)) { // no widgets to show a box with
                qWarning().noquote() << caption << ":" << text;
                return buttons == MB_YESNO ? int(IDYES) : int(IDOK);
            }
            if (QThread::currentThread() == app->thread())
                return RunBox(text, caption, buttons, icon);
            // A box that only informs is handed over without waiting: the GUI thread may be
            // waiting for this thread (joining it at close), and would never show it.
            if (buttons == MB_OK) {
                QMetaObject::invokeMethod(
                    app, [=] { RunBox(text, caption, buttons, icon); }, Qt::QueuedConnection);
                return int(IDOK);
            }
            int result = IDCANCEL;
            QMetaObject::invokeMethod(
                app, [&] { result = RunBox(text, caption, buttons, icon); },
                Qt::BlockingQueuedConnection);
            return result;
        });
}

} // namespace platform
