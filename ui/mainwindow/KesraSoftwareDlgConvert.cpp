#include "ui/mainwindow/KesraSoftwareDlg.h"

// The main window's conversion commands (Convert All, Convert Selected, Stop Convert). The run
// itself is ConversionRun; ConversionHostPart holds it, starts it and shows it.

#include "ui/widgets/ListCtrlEx.h"

void CKesraSoftwareDlg::OnConvertAll() {
    // The window is closing: its tasks are about to be freed.
    if (m_bClosing || m_bClosed || IsConverting())
        return;
    if (m_TaskList->GetItemCount() > 0)
        m_ConversionHost->StartRun(false);
}

void CKesraSoftwareDlg::OnConvertSelected() {
    if (m_bClosing || m_bClosed || IsConverting())
        return;
    if (m_TaskList->GetItemCount() <= 0)
        return;
    if (m_TaskList->GetSelectedCount() == 0)
        m_TaskList->SetItemSelected(0, true);
    m_ConversionHost->StartRun(true);
}

void CKesraSoftwareDlg::OnStopConvert() {
    Conversion()->Stop();
}
