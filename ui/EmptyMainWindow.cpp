#include "ui/EmptyMainWindow.h"

#include "app/Globals.h"

#include <QApplication>

int CEmptyMainWindow::DoModal() {
    m_window.setWindowTitle(g_strWindowTitle);
    m_window.resize(800, 560);
    m_window.show();
    // Closing the last window ends the loop.
    return QApplication::exec();
}

void CEmptyMainWindow::PostClose() {
    m_window.close();
}
