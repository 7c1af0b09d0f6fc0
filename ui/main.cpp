#include "app/KesraSoftwareApp.h"
#include "platform/TerminationSignals.h"
#include "platform/gui/MessageBoxQt.h"
#include "ui/EmptyMainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::InstallQtMessageBoxHandler();
    // A logout or kill closes the main dialog as its close box would.
    platform::HandleTerminationSignals([] {
        if (theApp.m_pMainWnd)
            theApp.m_pMainWnd->PostClose();
        else
            QCoreApplication::quit();
    });
    SetMainDialogFactory([] { return std::make_unique<CEmptyMainWindow>(); });
    theApp.InitInstance();
    return 0;
}
