#include "ui/KesraSoftwareDlg.h"

// The main window's preview panel, trim, and moving rows.

void CKesraSoftwareDlg::OnPlay() {}
void CKesraSoftwareDlg::OnPause() {}
void CKesraSoftwareDlg::OnStop() {}
void CKesraSoftwareDlg::OnSetStart() {}
void CKesraSoftwareDlg::OnSetStop() {}
void CKesraSoftwareDlg::OnPlayConverted() {}
void CKesraSoftwareDlg::OnMoveUp() {}
void CKesraSoftwareDlg::OnMoveDown() {}
