#pragma once
// The main window's controls as the tests reach them: by their control ids, typed.
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/SliderPlayerControl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimeEdit>
#include <QToolButton>

// The control of an id as T; null when the id has none or it is no T.
template <class T> T* Control(const CKesraSoftwareDlg& dlg, int id) {
    return qobject_cast<T*>(dlg.GetDlgItem(id));
}

inline CListCtrlEx* TaskList(const CKesraSoftwareDlg& dlg) {
    return Control<CListCtrlEx>(dlg, CKesraSoftwareDlg::IDC_TASK_LIST);
}
inline QComboBox* ProfileCombo(const CKesraSoftwareDlg& dlg) {
    return Control<QComboBox>(dlg, CKesraSoftwareDlg::IDC_PROFILE_COMBO);
}
inline QLineEdit* DestEdit(const CKesraSoftwareDlg& dlg) {
    return Control<QLineEdit>(dlg, CKesraSoftwareDlg::IDC_DEST_EDIT);
}
inline QProgressBar* OverallProgress(const CKesraSoftwareDlg& dlg) {
    return Control<QProgressBar>(dlg, CKesraSoftwareDlg::IDC_PROGRESS);
}
inline QLabel* PreviewSurface(const CKesraSoftwareDlg& dlg) {
    return Control<QLabel>(dlg, CKesraSoftwareDlg::IDC_PREVIEW);
}
inline CSliderPlayerControl* Slider(const CKesraSoftwareDlg& dlg) {
    return Control<CSliderPlayerControl>(dlg, CKesraSoftwareDlg::IDC_SLIDER);
}
inline QLabel* TimeLabel(const CKesraSoftwareDlg& dlg) {
    return Control<QLabel>(dlg, CKesraSoftwareDlg::IDC_TIME_LABEL);
}
inline QTimeEdit* StartTime(const CKesraSoftwareDlg& dlg) {
    return Control<QTimeEdit>(dlg, CKesraSoftwareDlg::IDC_START_TIME);
}
inline QTimeEdit* StopTime(const CKesraSoftwareDlg& dlg) {
    return Control<QTimeEdit>(dlg, CKesraSoftwareDlg::IDC_STOP_TIME);
}
inline QToolButton* ToolButton(const CKesraSoftwareDlg& dlg, int id) {
    return Control<QToolButton>(dlg, id);
}
