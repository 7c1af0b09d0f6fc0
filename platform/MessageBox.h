#pragma once
// Message boxes as the program's code asks for them. The core layers call these; the widget
// layer installs the real dialogs, tests install a recorder, and with neither installed a
// box is logged and answered with its default button.
#include <QString>
#include <functional>

namespace platform {

enum MessageBoxButtons { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNO = 4 };
enum MessageBoxIcon {
    MB_ICONNONE = 0,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40
};
enum MessageBoxResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

using MessageBoxHandler =
    std::function<int(const QString& text, const QString& caption, int buttons, int icon)>;

// Shows a box on the GUI thread. Another thread waits only for the answer to a question; an OK
// box it shows is queued and answered IDOK at once.
int ShowMessageBox(const QString& text, const QString& caption, int buttons = MB_OK,
                   int icon = MB_ICONNONE);
void SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
