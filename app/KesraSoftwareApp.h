#pragma once
// The application object: prepares the globals and the settings, runs the main dialog for as
// long as the program is used, and owns the Exit command.
#include <QString>
#include <QStringList>

class IMainDialog;

// The application's registry key and the registry base under it, as the system names them.
// Nothing is stored under them: of what the system keeps there, the program keeps only the
// chosen look, in the user's folder ("look.ini", section [Settings]; platform/gui/Looks).
inline constexpr char kAppRegistryKey[] = "Kesra Video Applications";
inline constexpr char kWorkspaceRegistryBase[] = "Settings";

class CKesraSoftwareApp {
public:
    // The one command the application object handles itself (the window passes it on).
    static constexpr int ID_APP_EXIT = 57665;

    CKesraSoftwareApp() = default;
    virtual ~CKesraSoftwareApp() = default;
    CKesraSoftwareApp(const CKesraSoftwareApp&) = delete;
    CKesraSoftwareApp& operator=(const CKesraSoftwareApp&) = delete;

    // Runs the program from start to end with the process's arguments (program name
    // excluded); returns false when the main dialog has closed.
    virtual bool InitInstance();
    bool InitInstance(const QStringList& arguments);

    // Empties files and fills it from the arguments as the system hands them over, already
    // split: each argument is one path, made absolute against the current folder; blank
    // arguments are dropped. Nothing is validated here.
    void GetCommandLineFiles(QStringList& files, const QStringList& arguments) const;

    // Exit: asks "@168" (OK/Cancel) and on OK closes the main dialog.
    void OnAppExit();
    // The commands that reach the application object; true when handled.
    bool OnCommand(int id);

    // The running main dialog; null before and after it runs.
    IMainDialog* m_pMainWnd = nullptr;
};

extern CKesraSoftwareApp theApp;
