#pragma once
// The real message boxes behind platform::ShowMessageBox.
namespace platform {

// Installs QMessageBox as the message-box handler. Boxes always run on the GUI thread. From
// another thread an OK box is queued there and answered IDOK at once; a question blocks the
// calling thread until the user has answered. Needs a QApplication.
void InstallQtMessageBoxHandler();

} // namespace platform
