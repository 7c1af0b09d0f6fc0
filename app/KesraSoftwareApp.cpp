#include "app/KesraSoftwareApp.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/IMainDialog.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>

CKesraSoftwareApp theApp;

void CKesraSoftwareApp::GetCommandLineFiles(QStringList& files,
                                            const QStringList& arguments) const {
    files.clear();
    for (const QString& arg : arguments) {
        if (arg.trimmed().isEmpty())
            continue;
        // Tasks keep absolute paths; the program may change its current folder later.
        files << (QDir::isAbsolutePath(arg) ? arg : QDir::current().absoluteFilePath(arg));
    }
}

bool CKesraSoftwareApp::InitInstance() {
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return InitInstance(args);
}

bool CKesraSoftwareApp::InitInstance(const QStringList& arguments) {
    GetCommandLineFiles(g_CommandLineFiles, arguments);
    InitAppGlobals();
    g_ConfigSet.Init();
    SelectStartupLanguage(g_ConfigSet);
    g_strWindowTitle = g_strProductTitle;

    std::unique_ptr<IMainDialog> dlg = CreateMainDialog();
    if (!dlg)
        return false;
    m_pMainWnd = dlg.get();
    dlg->DoModal();
    m_pMainWnd = nullptr;
    dlg.reset();
    return false;
}

void CKesraSoftwareApp::OnAppExit() {
    const int answer =
        platform::ShowMessageBox(LangText("@168"), g_strWindowTitle, platform::MB_OKCANCEL);
    if (answer == platform::IDOK && m_pMainWnd)
        m_pMainWnd->PostClose();
}

bool CKesraSoftwareApp::OnCommand(int id) {
    if (id != ID_APP_EXIT)
        return false;
    OnAppExit();
    return true;
}
