#pragma once
// The main dialog as the application object sees it. The core is QtCore only; the widget layer
// registers a factory before start-up.
#include <functional>
#include <memory>

class IMainDialog {
public:
    virtual ~IMainDialog();
    // Shows the dialog and runs until it has closed; the result is not used.
    virtual int DoModal() = 0;
    // Asks the dialog to close, as the user's close box would (its close handler may still
    // ask to confirm). Called on the GUI thread.
    virtual void PostClose() = 0;
};

using MainDialogFactory = std::function<std::unique_ptr<IMainDialog>()>;

void SetMainDialogFactory(MainDialogFactory factory);
// Null when no factory is registered.
std::unique_ptr<IMainDialog> CreateMainDialog();
