#pragma once
// The per-task settings ("Task Info"): the source of one task, its output path, its profile
// with the task's own parameter set, and whether the task follows the global settings.
//
// The dialog edits a copy of the task's record and writes each change of the task's settings
// back at once (TaskStore::PutSettings), so the task always has what the page shows; grid
// edits reach the task's own set under the task lock. It keeps a backup taken when it opens:
// OK completes the record (a new source is probed) and refreshes the row; Cancel, Esc and the
// close box put the backup's settings back under the same id. One object serves every row of
// one Task Info command; the caller sets m_pGlobalTree, m_nTaskId (and m_bReadOnly,
// m_bOutputFixed) before each DoModal.
//
// Read-only: while a conversion run is under way the dialog works on a private copy of the
// record, every field disabled, and changes nothing, so it cannot pull a task out from under
// the worker (a row not converted yet is read by the run when it starts). A line at its top
// says so.
#include "app/Globals.h"
#include "engine/ParamCell.h"
#include "engine/TaskRecord.h"

#include <QDialog>
#include <QString>

class PropertyGrid;
class PropertyGridItem;
class QHBoxLayout;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgTaskPage : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDD = 135,
        IDC_OPEN_FILE_EDIT = 1000,
        IDC_SAVE_AS_EDIT = 1002,
        IDC_PROFILE_COMBO = 1004,
        IDC_GRID_FRAME = 1010,
        IDC_OPEN_BUTTON = 1011,
        IDC_BTN_OK = 1020,
        IDC_USE_GLOBAL = 1137,
        IDC_SOURCE_GROUP = 1145,
        IDC_OPEN_LABEL = 1146,
        IDC_TARGET_GROUP = 1147,
        IDC_SAVE_AS_LABEL = 1157,
        IDC_PROFILE_LABEL = 1158,
        IDC_CANCEL = 2,
    };
    explicit CDlgTaskPage(QWidget* parent = nullptr);
    ~CDlgTaskPage() override;

    // OnInitDialog, then the modal loop; the dialog's result.
    int DoModal();

    // Opening: looks the task up, takes the backup, fills the fields and the grid. True also
    // when there is no such task (the dialog then shows empty fields and only closes).
    bool OnInitDialog();
    // Button 1020 (and Enter): completes the record, says so with TaskChanged, closes with OK.
    void OnBtnOk();
    // Cancel, Esc and the close box: the backup goes back under the task's id.
    void OnCancel();
    // Check box 1137 (decided by the task's bUseGlobal, not by the box).
    void OnUseGlobal();
    // A profile chosen in combo 1004: the task gets that profile's set of its own.
    void OnProfileSelChange();
    // Button 1011 (hidden): picks a source into edit 1000.
    void OnOpenFile();
    // An edit in the grid: into the task's own set.
    void OnPropertyChanged(PropertyGridItem* item);

    // Reads the profile list into combo 1004 (and g_ProfileMap) and selects the task's profile.
    void LoadProfileList(const QString& profileIniPath);
    // Fills the fields from the task (opening, and after every switch of the check box);
    // 0 when the folder for a missing output path could not be made.
    int UpdateTaskFields();
    void ApplyLanguage();
    // Selects the item of that profile name: the item of exactly that text (with case, then
    // without), else the first whose text begins with it (ignoring case), searched from the
    // second item round to the first; no selection when none matches.
    void SelectProfileByName(const QString& name);

    QWidget* GetDlgItem(int id) const;

    // Set by the caller before each DoModal.
    ParamTree m_pGlobalTree;
    TaskId m_nTaskId = 0;
    bool m_bReadOnly = false;
    // The task's output is a file already written (its row is "Completed"): the page keeps
    // that output path, and a task on the global settings its profile and summary, until the
    // user chooses another profile or switches the use of the global settings.
    bool m_bOutputFixed = false;

    TaskPtr m_pBackup;
    TaskPtr m_pTask; // the page's copy of the record; null when the task was not found
    QString m_strDestFolder;
    QString m_strTargetExt;

    QLineEdit* m_SaveAsEdit = nullptr;
    QLineEdit* m_OpenFileEdit = nullptr;
    QComboBox* m_ProfileCombo = nullptr;
    QCheckBox* m_UseGlobalCheck = nullptr;
    QWidget* m_wndGridFrame = nullptr;
    PropertyGrid* m_PropList = nullptr;
    QPushButton* m_BtnOk = nullptr;
    QPushButton* m_BtnCancel = nullptr;
    QPushButton* m_BtnOpen = nullptr;
    QHBoxLayout* m_pButtonRow = nullptr; // the OK and Cancel row
    QLabel* m_ReadOnlyNote = nullptr;    // shown while read-only: says why nothing changes
    QAction* m_OpenBrowse = nullptr;
    QAction* m_SaveAsBrowse = nullptr;

signals:
    // OK completed the task's record (the main window refreshes its row).
    void TaskChanged(TaskId id);

public slots:
    void reject() override;

private:
    // The task takes the settings of the page's copy (never while read-only).
    void WriteSettings();
    void FillGrid(const ParamTree& set);
    void LockGrid(int lock);
    void EnableOwnFields(bool enable);
    QString Unique(const QString& path) const;
    void BrowseSource();
    void BrowseOutput();

    QGroupBox* m_SourceGroup = nullptr;
    QGroupBox* m_TargetGroup = nullptr;
    QLabel* m_OpenLabel = nullptr;
    QLabel* m_SaveAsLabel = nullptr;
    QLabel* m_ProfileLabel = nullptr;
    int m_nDefaultProfile = 0;  // [AllSetProfile] Default of the list read last
    bool m_bKeepOutput = false; // m_bOutputFixed, until the user changes the task's settings
};
