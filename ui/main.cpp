#include "app/KesraSoftwareApp.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/TerminationSignals.h"
#include "platform/gui/MessageBoxQt.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::Folders::SettleEnvironment();
    QApplication app(argc, argv);
    // Wayland desktops match the window to its installed entry (icon, name) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("kesra-dod-adov-adedorova"));
    platform::InstallQtMessageBoxHandler();
    // A logout, a shutdown or a kill: nobody may be there to answer a question.
    platform::HandleTerminationSignals([] {
        if (auto* dlg = dynamic_cast<CKesraSoftwareDlg*>(theApp.m_pMainWnd))
            dlg->OnTerminationSignal();
        else
            QCoreApplication::exit(0);
    });
    SetMainDialogFactory([] { return std::make_unique<CKesraSoftwareDlg>(); });
    // From argv as QApplication left it: a file name that is not UTF-8 keeps its bytes.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::DecodeFileName(argv[i]);
    theApp.InitInstance(arguments);
    return 0;
}
