#include "ui/dialogs/DlgTaskPage.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ProfileList.h"
#include "engine/PropertyEdit.h"
#include "engine/TaskRecipes.h"
#include "engine/TaskStore.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "ui/FailureBox.h"
#include "ui/dialogs/DialogSetup.h"
#include "ui/widgets/BrowseButton.h"
#include "ui/widgets/ComboTexts.h"
#include "ui/widgets/PropertyGrid.h"
#include "ui/widgets/PropertyGridFill.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

CDlgTaskPage::CDlgTaskPage(QWidget* parent) : QDialog(parent) {
    BeginDialog(this, QStringLiteral("Personal Set"));
    setModal(true);

    m_ReadOnlyNote = new QLabel(this);
    m_ReadOnlyNote->setObjectName(QStringLiteral("m_ReadOnlyNote"));
    m_ReadOnlyNote->setWordWrap(true);
    m_ReadOnlyNote->hide();

    m_SourceGroup =
        NameControl(new QGroupBox(QStringLiteral("Source File"), this), IDC_SOURCE_GROUP);
    m_OpenLabel =
        NameControl(new QLabel(QStringLiteral("Open file:"), m_SourceGroup), IDC_OPEN_LABEL);
    m_OpenFileEdit = NameControl(new QLineEdit(m_SourceGroup), IDC_OPEN_FILE_EDIT);
    m_OpenBrowse = AddBrowseButton(m_OpenFileEdit);
    m_BtnOpen =
        NameControl(new QPushButton(QStringLiteral("Open"), m_SourceGroup), IDC_OPEN_BUTTON);
    m_BtnOpen->setAutoDefault(false);
    m_BtnOpen->hide(); // nothing shows it; the edit's browse button does its work
    auto* sourceLayout = new QHBoxLayout(m_SourceGroup);
    sourceLayout->addWidget(m_OpenLabel);
    sourceLayout->addWidget(m_OpenFileEdit, 1);
    sourceLayout->addWidget(m_BtnOpen);

    m_TargetGroup =
        NameControl(new QGroupBox(QStringLiteral("Target File"), this), IDC_TARGET_GROUP);
    m_UseGlobalCheck = NameControl(
        new QCheckBox(QStringLiteral("Use Global Output Seting"), m_TargetGroup), IDC_USE_GLOBAL);
    m_SaveAsLabel =
        NameControl(new QLabel(QStringLiteral("Save as:"), m_TargetGroup), IDC_SAVE_AS_LABEL);
    m_SaveAsEdit = NameControl(new QLineEdit(m_TargetGroup), IDC_SAVE_AS_EDIT);
    m_SaveAsBrowse = AddBrowseButton(m_SaveAsEdit);
    m_ProfileLabel =
        NameControl(new QLabel(QStringLiteral("Profile:"), m_TargetGroup), IDC_PROFILE_LABEL);
    m_ProfileCombo = NameControl(new QComboBox(m_TargetGroup), IDC_PROFILE_COMBO);
    auto* targetLayout = new QGridLayout(m_TargetGroup);
    targetLayout->addWidget(m_UseGlobalCheck, 0, 0, 1, 2);
    targetLayout->addWidget(m_SaveAsLabel, 1, 0);
    targetLayout->addWidget(m_SaveAsEdit, 1, 1);
    targetLayout->addWidget(m_ProfileLabel, 2, 0);
    targetLayout->addWidget(m_ProfileCombo, 2, 1);
    targetLayout->setColumnStretch(1, 1);
    // A screen reader names each field by its label.
    m_OpenLabel->setBuddy(m_OpenFileEdit);
    m_SaveAsLabel->setBuddy(m_SaveAsEdit);
    m_ProfileLabel->setBuddy(m_ProfileCombo);

    // The grid takes the place of this frame.
    m_wndGridFrame = NameControl(new QWidget(this), IDC_GRID_FRAME);
    m_wndGridFrame->hide();
    m_PropList = new PropertyGrid(this);
    m_PropList->setMinimumHeight(220);

    m_BtnOk = NameControl(new QPushButton(QStringLiteral("Ok"), this), IDC_BTN_OK);
    m_BtnOk->setDefault(true); // Enter completes the record like the button
    m_BtnCancel = NameControl(new QPushButton(QStringLiteral("Cancel"), this), IDC_CANCEL);
    m_BtnCancel->setAutoDefault(false);
    auto* buttons = m_pButtonRow = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_BtnOk);
    buttons->addWidget(m_BtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ReadOnlyNote);
    layout->addWidget(m_SourceGroup);
    layout->addWidget(m_TargetGroup);
    layout->addWidget(m_PropList, 1);
    layout->addLayout(buttons);
    resize(380, 500);

    // Only the user's own actions: filling the combo or setting the box from code must not
    // run the handlers.
    connect(m_UseGlobalCheck, &QCheckBox::clicked, this, [this] { OnUseGlobal(); });
    connect(m_ProfileCombo, &QComboBox::activated, this, [this] { OnProfileSelChange(); });
    connect(m_BtnOk, &QPushButton::clicked, this, [this] { OnBtnOk(); });
    connect(m_BtnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_BtnOpen, &QPushButton::clicked, this, [this] { OnOpenFile(); });
    connect(m_OpenBrowse, &QAction::triggered, this, [this] { BrowseSource(); });
    connect(m_SaveAsBrowse, &QAction::triggered, this, [this] { BrowseOutput(); });
    connect(m_PropList, &PropertyGrid::PropertyChanged, this,
            [this](PropertyGridItem* item) { OnPropertyChanged(item); });
}

CDlgTaskPage::~CDlgTaskPage() = default;

QWidget* CDlgTaskPage::GetDlgItem(int id) const {
    return FindControl(this, id);
}

int CDlgTaskPage::DoModal() {
    OnInitDialog();
    return exec();
}

void CDlgTaskPage::FillGrid(const ParamTree& set) {
    // An empty grid for no set: never the rows of another task or set.
    m_PropList->RemoveAll();
    if (set)
        FillPropertyGrid(m_PropList, set);
}

void CDlgTaskPage::LockGrid(int lock) {
    SetPropertyGridLocked(m_PropList, m_bReadOnly ? 1 : lock);
}

void CDlgTaskPage::OnPropertyChanged(PropertyGridItem* item) {
    if (!item || !m_pTask || m_bReadOnly)
        return;
    // The task has the page's settings (each change is written back at once): the edit goes
    // to the set it shows, and the page's copy takes the aspect mode the edit may have set.
    ApplyPropertyChange(item, m_nTaskId, m_PropList);
    if (const std::optional<TaskRecord> task = g_TaskMap.Snapshot(m_nTaskId))
        m_pTask->nAspectMode = task->nAspectMode;
    // Show what the cell took (a number in its unit, a refused word as before).
    RefreshPropertyFromCell(item, g_TaskMap.EditedSet(m_nTaskId));
}

QString CDlgTaskPage::Unique(const QString& path) const {
    // Viewing during a run shows the paths the run uses; a written output is the row's file,
    // not a name to avoid.
    return m_bReadOnly || m_bKeepOutput ? path : MakeUniqueFileName(path);
}

void CDlgTaskPage::EnableOwnFields(bool enable) {
    m_SaveAsEdit->setEnabled(enable && !m_bReadOnly);
    m_ProfileCombo->setEnabled(enable && !m_bReadOnly);
}

bool CDlgTaskPage::OnInitDialog() {
    // Every row of one command starts from a clean page; only the task's own values show.
    m_pTask.reset();
    m_pBackup.reset();
    m_bKeepOutput = m_bOutputFixed;
    m_strDestFolder.clear();
    m_strTargetExt.clear();
    m_OpenFileEdit->clear();
    m_SaveAsEdit->clear();
    m_ProfileCombo->clear();
    m_UseGlobalCheck->setChecked(false);
    InitParamGrid(m_PropList);
    FillGrid(nullptr);

    const bool editable = !m_bReadOnly;
    m_ReadOnlyNote->setVisible(!editable);
    m_OpenFileEdit->setReadOnly(!editable);
    m_OpenBrowse->setEnabled(editable);
    m_SaveAsBrowse->setEnabled(editable);
    m_UseGlobalCheck->setEnabled(editable);
    m_BtnOk->setEnabled(true);

    if (const std::optional<TaskRecord> task = g_TaskMap.Snapshot(m_nTaskId)) {
        if (m_bReadOnly) {
            // A private copy: nothing done here reaches the task a run is using.
            m_pTask = TaskRecord::CopyFrom(*task);
        } else {
            // Shares the task's own set, which grid edits change under the task lock.
            m_pTask = std::make_shared<TaskRecord>(*task);
            m_pBackup = TaskRecord::CopyFrom(*task);
        }
    }
    if (m_pTask) {
        const bool global = m_pTask->bUseGlobal == 1;
        m_UseGlobalCheck->setChecked(global);
        EnableOwnFields(!global);
        FillGrid(global ? m_pGlobalTree : m_pTask->pParamTree);
        LockGrid(global ? 1 : 0);
        UpdateTaskFields();
    } else {
        EnableOwnFields(false);
        m_UseGlobalCheck->setEnabled(false);
        LockGrid(1);
    }
    ApplyLanguage();
    return true;
}

void CDlgTaskPage::ApplyLanguage() {
    m_SourceGroup->setTitle(LangText("@48"));
    m_OpenLabel->setText(LangText("@49"));
    m_TargetGroup->setTitle(LangText("@50"));
    m_UseGlobalCheck->setText(LangText("@51"));
    m_SaveAsLabel->setText(LangText("@58"));
    m_BtnOpen->setText(LangText("@59"));
    m_ProfileLabel->setText(LangText("@29"));
    m_OpenBrowse->setText(LangText("@612"));
    m_SaveAsBrowse->setText(LangText("@613"));
    m_PropList->setAccessibleName(LangText("@20"));
    m_BtnOk->setText(LangText("@61"));
    m_BtnCancel->setText(LangText("@62"));
    m_ReadOnlyNote->setText(LangText("@571"));
    setWindowTitle(LangText("@95"));
}

void CDlgTaskPage::SelectProfileByName(const QString& name) {
    m_ProfileCombo->setCurrentIndex(
        FindProfileIndex(ComboTexts(m_ProfileCombo), name, ProfileMatch::TaskPage));
}

void CDlgTaskPage::LoadProfileList(const QString& profileIniPath) {
    const ProfileList list = ReadProfileList(profileIniPath);
    m_nDefaultProfile = list.defaultIndex;
    m_ProfileCombo->clear();
    for (const ProfileEntry& e : list.entries)
        m_ProfileCombo->addItem(e.SetName);
    if (m_pTask && m_pTask->bUseGlobal != 1) {
        SelectProfileByName(m_pTask->szProfileName);
        return;
    }
    const bool inRange = list.defaultIndex >= 0 && list.defaultIndex < m_ProfileCombo->count();
    m_ProfileCombo->setCurrentIndex(inRange ? list.defaultIndex : -1);
}

int CDlgTaskPage::UpdateTaskFields() {
    if (!m_pTask)
        return 0;
    TaskRecord& task = *m_pTask;
    LoadProfileList(platform::Folders::ProgramFolder() + QStringLiteral("profile.ini"));

    if (task.bUseGlobal == 1) {
        // The task follows the global settings: their profile, summary and destination, and
        // no set of its own.
        m_strDestFolder = g_GlobalOutput.szDestFolder;
        if (m_strDestFolder.isEmpty())
            m_strDestFolder = g_ConfigSet.GetSavedPath();
        const QString profile = g_GlobalOutput.szProfileName;
        m_strTargetExt = GetProfileTargetType(profile);
        const QString output =
            Unique(OutputPathFor(m_strDestFolder, task.szInputPath, profile, false));
        // A written output stays described as it was made.
        if (!m_bKeepOutput)
            TakeGlobalSettings(task, output);
        task.pParamTree = nullptr;
        WriteSettings();
    } else {
        m_OpenFileEdit->setText(task.szInputPath);
        m_SaveAsEdit->setText(task.szOutputPath);
    }

    QString profile;
    if (task.szProfileName.isEmpty()) {
        const bool inRange = m_nDefaultProfile >= 0 && m_nDefaultProfile < m_ProfileCombo->count();
        m_ProfileCombo->setCurrentIndex(inRange ? m_nDefaultProfile : -1);
        profile = m_ProfileCombo->currentText();
    } else {
        profile = LeftTrimmed(task.szProfileName);
        // Always this task's profile: the page is reused for the next row of one command.
        SelectProfileByName(profile);
    }
    m_strTargetExt = GetProfileTargetType(profile);

    if (task.szOutputPath.isEmpty()) {
        if (m_strDestFolder.isEmpty())
            m_strDestFolder = g_ConfigSet.GetSavedPath();
        m_strDestFolder = WithSlash(m_strDestFolder);
        // Viewing during a run makes no folders.
        Failure failure;
        const QString folder =
            m_bReadOnly ? m_strDestFolder : CreateFolderPath(m_strDestFolder, &failure);
        if (folder.isEmpty()) {
            ShowFailure(failure);
            return 0;
        }
        m_strDestFolder = WithSlash(folder);
        const QString output =
            Unique(OutputPathFor(m_strDestFolder, task.szInputPath, profile, false));
        task.szOutputPath = output;
        WriteSettings();
        // Shown too, or OK would store the empty edit as the output path.
        m_SaveAsEdit->setText(output);
    } else {
        const QString output = Unique(LeftTrimmed(task.szOutputPath));
        task.szOutputPath = output;
        WriteSettings();
        m_SaveAsEdit->setText(output);
    }
    if (!task.szInputPath.isEmpty())
        m_OpenFileEdit->setText(task.szInputPath);
    return 1;
}

void CDlgTaskPage::OnProfileSelChange() {
    if (!m_pTask || m_bReadOnly || m_ProfileCombo->currentIndex() < 0)
        return;
    m_bKeepOutput = false; // another profile writes another file
    TaskRecord& task = *m_pTask;
    const QString profile = m_ProfileCombo->currentText();
    CMpegStructs loaded;
    loaded.Load(GetProfileParamFile(profile));
    ParamTree own = CopyParamTree(loaded.GetRootCell());
    m_strTargetExt = GetProfileTargetType(profile);

    // The output keeps its folder and name (as the user sees it now) and takes the profile's
    // extension.
    QString current = m_SaveAsEdit->text().trimmed();
    if (current.isEmpty())
        current = task.szOutputPath;
    QString output;
    if (current.isEmpty()) {
        const QString folder =
            m_strDestFolder.isEmpty() ? g_ConfigSet.GetSavedPath() : m_strDestFolder;
        output = Unique(OutputPathFor(folder, task.szInputPath, profile, false));
    } else {
        output = Unique(RetypedOutputPath(current, m_strTargetExt));
    }
    m_SaveAsEdit->setText(output);

    task.szOutputPath = output;
    task.bUseGlobal = 0;
    task.pParamTree = own;
    // The task's own aspect mode follows its own set.
    task.nAspectMode = GetAspectMode(own);
    WriteSettings();
    m_UseGlobalCheck->setChecked(false);
    EnableOwnFields(true);
    LockGrid(0);
    FillGrid(own);
}

void CDlgTaskPage::OnUseGlobal() {
    if (!m_pTask || m_bReadOnly) {
        m_UseGlobalCheck->setChecked(m_pTask && m_pTask->bUseGlobal == 1);
        return;
    }
    m_bKeepOutput = false; // the output follows the settings the task now uses
    TaskRecord& task = *m_pTask;
    if (task.bUseGlobal == 0) {
        EnableOwnFields(false);
        m_UseGlobalCheck->setChecked(true);
        task.bUseGlobal = 1;
    } else {
        EnableOwnFields(true);
        m_UseGlobalCheck->setChecked(false);
        task.bUseGlobal = 0;
        if (!task.pParamTree) {
            task.pParamTree = CopyParamTree(m_pGlobalTree);
            task.nAspectMode = GetAspectMode(task.pParamTree);
        }
    }
    WriteSettings();
    LockGrid(task.bUseGlobal);
    UpdateTaskFields();
    // The grid shows the set the task now uses, so an edit lands in the cell it shows.
    FillGrid(task.bUseGlobal == 1 ? m_pGlobalTree : task.pParamTree);
}

void CDlgTaskPage::OnBtnOk() {
    if (m_pTask && !m_bReadOnly) {
        TaskRecord& task = *m_pTask;
        // A name with blanks at its ends is taken as it is when such a file exists.
        QString source = m_OpenFileEdit->text();
        if (platform::KindOfFile(source) == platform::FileKind::Missing)
            source = source.trimmed();
        // Text operations only: the name may hold bytes that are not UTF-8.
        if (!source.isEmpty())
            source = QDir::cleanPath(
                QDir::isAbsolutePath(source) ? source : QDir::currentPath() + u'/' + source);
        // A pipe or a device is never read or converted: the row keeps its file, and the
        // dialog stays open for another name.
        if (!source.isEmpty() && source != task.szInputPath &&
            platform::KindOfFile(source) == platform::FileKind::Other) {
            platform::ShowMessageBox(SubstituteText(LangText(QStringLiteral("@447")),
                                                    {platform::ReadableFileName(source)}),
                                     g_strWindowTitle, platform::MB_OK, platform::MB_ICONWARNING);
            m_OpenFileEdit->setFocus();
            return;
        }
        // Read in the background (a dead mount would hold the window): the task waits for
        // its probe like a new one.
        if (!source.isEmpty() && source != task.szInputPath)
            g_TaskMap.SetSource(m_nTaskId, source);

        if (task.bUseGlobal == 0) {
            const QString profile =
                m_ProfileCombo->currentIndex() >= 0 ? m_ProfileCombo->currentText() : QString();
            QString output = m_SaveAsEdit->text().trimmed();
            // An emptied edit keeps the path the task has; a bare name goes beside it.
            if (!output.isEmpty() && QFileInfo(output).isRelative()) {
                const QString folder = SplitPath(task.szOutputPath).folder;
                output = folder.isEmpty() ? QFileInfo(output).absoluteFilePath()
                                          : QDir(folder).absoluteFilePath(output);
            }
            if (!output.isEmpty())
                task.szOutputPath = output;
            task.szProfileName = profile;
            task.szParamSummary = GetShowParamFromTree(task.pParamTree);
            WriteSettings();
        } else if (!m_bKeepOutput) {
            TakeGlobalSettings(task);
            WriteSettings();
        }
        // Always: opening alone may have given the task a new output name or the global
        // profile it now follows.
        emit TaskChanged(m_nTaskId);
    }
    m_pBackup.reset();
    accept();
}

void CDlgTaskPage::WriteSettings() {
    if (m_pTask && !m_bReadOnly)
        g_TaskMap.PutSettings(m_nTaskId, *m_pTask);
}

void CDlgTaskPage::OnCancel() {
    // The settings this page changed go back; a task removed meanwhile stays removed, and a
    // probe result that came meanwhile stays.
    if (m_pTask && m_pBackup && !m_bReadOnly)
        g_TaskMap.PutSettings(m_nTaskId, *m_pBackup);
    m_pBackup.reset();
    QDialog::reject();
}

void CDlgTaskPage::reject() {
    OnCancel();
}

void CDlgTaskPage::OnOpenFile() {
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Select Input File"),
                                                      QString(), OpenFilterString(), nullptr,
                                                      QFileDialog::HideNameFilterDetails);
    if (path.isEmpty())
        return;
    m_BtnOk->setEnabled(true);
    // Into the edit only: OK sees a new source there and probes it.
    m_OpenFileEdit->setText(path);
}

void CDlgTaskPage::BrowseSource() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), m_OpenFileEdit->text());
    if (!path.isEmpty())
        m_OpenFileEdit->setText(path);
}

void CDlgTaskPage::BrowseOutput() {
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), m_SaveAsEdit->text(), QString(), nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        m_SaveAsEdit->setText(path);
}
