#pragma once
// The global parameter dialog (Detail): edits the live global parameter set in a property
// grid. Every edit counts at once; OK keeps the edits, Cancel, Esc and the close box put back
// the set (and the aspect mode) the dialog found when it opened.
#include "engine/ParamCell.h"

#include <QDialog>
#include <QString>

class PropertyGrid;
class PropertyGridItem;
class QPushButton;

class CDlgGlbDetailSet : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { IDOK = 1, IDCANCEL = 2 };

    explicit CDlgGlbDetailSet(QWidget* parent = nullptr);
    ~CDlgGlbDetailSet() override;

    // Runs OnInitDialog, then the dialog modally; QDialog::Accepted after OK.
    int DoModal();
    // Takes the backup, fills the grid from m_pParamTree, sets the texts. Once only.
    bool OnInitDialog();
    // The grid's change: always into the global set.
    void OnPropertyChanged(PropertyGridItem* item);

    // Cancel, Esc and the close box: the backup becomes the global set again.
    void reject() override;

    ParamTree m_pParamTree; // the set shown and edited (the caller sets it)
    QString m_strTitle;     // window title (the caller sets it)
    PropertyGrid* m_PropList = nullptr;
    ParamTree m_pBackupTree;
    int m_nBackupAspectMode = 0;
    QPushButton* m_BtnOk = nullptr;
    QPushButton* m_BtnCancel = nullptr;

private:
    bool m_bInitDone = false;
};
