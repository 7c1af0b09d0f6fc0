#include "ui/KesraSoftwareDlg.h"

// The main window's options, file properties and the task-list file.

void CKesraSoftwareDlg::OnProperty() {}
void CKesraSoftwareDlg::OnOptions() {}
void CKesraSoftwareDlg::OnSaveTask() {}
