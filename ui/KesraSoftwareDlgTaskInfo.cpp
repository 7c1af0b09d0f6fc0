#include "ui/KesraSoftwareDlg.h"

// The main window's per-task settings.

void CKesraSoftwareDlg::OnTaskInfo() {}
