#include "ui/KesraSoftwareDlg.h"

// The main window's About box, help, folder and mail-link commands.

void CKesraSoftwareDlg::OnAbout() {}
void CKesraSoftwareDlg::OnFeedback() {}
void CKesraSoftwareDlg::OnHelpContents() {}
void CKesraSoftwareDlg::OnOpenDir() {}
void CKesraSoftwareDlg::OnExplore() {}
void CKesraSoftwareDlg::OnOpenConvertedFolder() {}
