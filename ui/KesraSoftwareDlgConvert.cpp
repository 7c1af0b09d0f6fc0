#include "ui/KesraSoftwareDlg.h"

// The main window's conversion run (Convert All, Convert Selected, Stop Convert).

void CKesraSoftwareDlg::OnConvertAll() {}
void CKesraSoftwareDlg::OnConvertSelected() {}
void CKesraSoftwareDlg::OnStopConvert() {}
