#pragma once
// The folder button at the end of a path edit: its action, and the button that shows it, which
// Tab reaches right after the edit, so the keyboard can open the folder picker too.
class QAction;
class QLineEdit;
class QToolButton;

QAction* AddBrowseButton(QLineEdit* edit);
// The button of the edit's folder action, null when it has none.
QToolButton* BrowseButtonOf(const QLineEdit* edit);
