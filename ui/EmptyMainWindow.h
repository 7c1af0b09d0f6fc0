#pragma once
// Stands in for the main dialog until it exists: an empty main window with the program's title.
#include "app/IMainDialog.h"

#include <QMainWindow>

class CEmptyMainWindow : public IMainDialog {
public:
    int DoModal() override;
    void PostClose() override;

private:
    QMainWindow m_window;
};
