#include "ui/KesraSoftwareDlg.h"

// The main window's property grid, global parameters, profile and destination.

void CKesraSoftwareDlg::OnDetail() {}
void CKesraSoftwareDlg::OnProfileChanged() {}
void CKesraSoftwareDlg::OnDestChanged() {}
