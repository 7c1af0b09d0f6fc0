#pragma once
// The real message boxes behind platform::ShowMessageBox.
namespace platform {

// Installs QMessageBox as the message-box handler. Boxes always run on the GUI thread; a call
// from another thread blocks until the user has answered. Needs a QApplication.
void InstallQtMessageBoxHandler();

} // namespace platform
