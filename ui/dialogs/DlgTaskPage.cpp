#include "ui/dialogs/DlgTaskPage.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "engine/MediaProbe.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ProfileList.h"
#include "engine/PropertyEdit.h"
#include "platform/Folders.h"
#include "ui/dialogs/DialogSetup.h"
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
#include <QMutexLocker>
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

    m_SourceGroup =
        NameControl(new QGroupBox(QStringLiteral("Source File"), this), IDC_SOURCE_GROUP);
    m_OpenLabel =
        NameControl(new QLabel(QStringLiteral("Open file:"), m_SourceGroup), IDC_OPEN_LABEL);
    m_OpenFileEdit = NameControl(new QLineEdit(m_SourceGroup), IDC_OPEN_FILE_EDIT);
    m_OpenBrowse = m_OpenFileEdit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                             QLineEdit::TrailingPosition);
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
    m_SaveAsBrowse = m_SaveAsEdit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                             QLineEdit::TrailingPosition);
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

    // The grid takes the place of this frame.
    m_wndGridFrame = NameControl(new QWidget(this), IDC_GRID_FRAME);
    m_wndGridFrame->hide();
    m_PropList = new CPropertyGrid(this);
    m_PropList->setMinimumHeight(220);

    m_BtnOk = NameControl(new QPushButton(QStringLiteral("Ok"), this), IDC_BTN_OK);
    m_BtnOk->setDefault(true); // Enter completes the record like the button
    m_BtnCancel = NameControl(new QPushButton(QStringLiteral("Cancel"), this), IDC_CANCEL);
    m_BtnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_BtnOk);
    buttons->addWidget(m_BtnCancel);

    auto* layout = new QVBoxLayout(this);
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
    connect(m_PropList, &CPropertyGrid::PropertyChanged, this,
            [this](CPropertyGridItem* item) { OnPropertyChanged(item); });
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

void CDlgTaskPage::OnPropertyChanged(CPropertyGridItem* item) {
    if (!item || !m_pTask || m_bReadOnly)
        return;
    ApplyPropertyChange(item, m_pTask.get(), m_PropList);
    // Show what the cell took (a number in its unit, a refused word as before).
    const ParamTree set = m_pTask->bUseGlobal != 1 && m_pTask->pParamTree
                              ? m_pTask->pParamTree
                              : g_pGlobalParamTree.load();
    RefreshPropertyFromCell(item, set);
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
    m_OpenFileEdit->setReadOnly(!editable);
    m_OpenBrowse->setEnabled(editable);
    m_SaveAsBrowse->setEnabled(editable);
    m_UseGlobalCheck->setEnabled(editable);
    m_BtnOk->setEnabled(true);

    TaskPtr live = g_TaskMap.Lookup(m_nTaskId);
    if (live) {
        QMutexLocker lock(&g_PendingProbeLock);
        if (m_bReadOnly) {
            // A private copy: nothing done here reaches the task a run is using.
            m_pTask = TaskRecord::CopyFrom(*live);
        } else {
            m_pTask = live;
            m_pBackup = TaskRecord::CopyFrom(*live);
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
    m_BtnOk->setText(LangText("@61"));
    m_BtnCancel->setText(LangText("@62"));
    setWindowTitle(LangText("@95"));
}

void CDlgTaskPage::SelectProfileByName(const QString& name) {
    const int count = m_ProfileCombo->count();
    // The exact name first: a prefix search alone would take "MPEG-2 Video HQ" for
    // "MPEG-2 Video" when that item comes later.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < count; ++i) {
            if (m_ProfileCombo->itemText(i).compare(name, cs) == 0) {
                m_ProfileCombo->setCurrentIndex(i);
                return;
            }
        }
    }
    for (int n = 1; n <= count; ++n) {
        const int i = n % count;
        if (m_ProfileCombo->itemText(i).startsWith(name, Qt::CaseInsensitive)) {
            m_ProfileCombo->setCurrentIndex(i);
            return;
        }
    }
    m_ProfileCombo->setCurrentIndex(-1);
}

void CDlgTaskPage::LoadProfileList(const QString& profileIniPath) {
    const ProfileList list = ReadProfileList(profileIniPath);
    m_nDefaultProfile = list.nDefault;
    m_ProfileCombo->clear();
    for (const ProfileEntry& e : list.entries)
        m_ProfileCombo->addItem(e.SetName);
    if (m_pTask && m_pTask->bUseGlobal != 1) {
        SelectProfileByName(m_pTask->szProfileName);
        return;
    }
    const bool inRange = list.nDefault >= 0 && list.nDefault < m_ProfileCombo->count();
    m_ProfileCombo->setCurrentIndex(inRange ? list.nDefault : -1);
}

int CDlgTaskPage::UpdateTaskFields() {
    if (!m_pTask)
        return 0;
    TaskRecord& task = *m_pTask;
    LoadProfileList(platform::Folders::ProgramFolder() + QStringLiteral("profile.ini"));
    const QString name = SplitPath(task.szInputPath).name;

    if (task.bUseGlobal == 1) {
        // The task follows the global settings: their profile, summary and destination, and
        // no set of its own.
        m_strDestFolder = g_GlobalOutput.szDestFolder;
        if (m_strDestFolder.isEmpty())
            m_strDestFolder = g_ConfigSet.GetSavedPath();
        const QString profile = g_GlobalOutput.szProfileName;
        m_strTargetExt = GetProfileTargetType(profile);
        const QString output = Unique(WithSlash(m_strDestFolder) + name + u'.' + m_strTargetExt);
        ParamTree dropped;
        QMutexLocker lock(&g_PendingProbeLock);
        // A written output stays described as it was made.
        if (!m_bKeepOutput) {
            task.szProfileName = profile;
            task.szOutputPath = output;
            task.szParamSummary = g_GlobalOutput.szParamSummary;
        }
        dropped = std::move(task.pParamTree);
        task.pParamTree = nullptr;
    } else {
        m_OpenFileEdit->setText(task.szInputPath);
        m_SaveAsEdit->setText(task.szOutputPath);
    }

    if (task.szProfileName.isEmpty()) {
        const bool inRange = m_nDefaultProfile >= 0 && m_nDefaultProfile < m_ProfileCombo->count();
        m_ProfileCombo->setCurrentIndex(inRange ? m_nDefaultProfile : -1);
        m_strTargetExt = GetProfileTargetType(m_ProfileCombo->currentText());
    } else {
        const QString profile = LeftTrimmed(task.szProfileName);
        // Always this task's profile: the page is reused for the next row of one command.
        m_strTargetExt = GetProfileTargetType(profile);
        SelectProfileByName(profile);
    }

    if (task.szOutputPath.isEmpty()) {
        if (m_strDestFolder.isEmpty())
            m_strDestFolder = g_ConfigSet.GetSavedPath();
        m_strDestFolder = WithSlash(m_strDestFolder);
        // Viewing during a run makes no folders.
        const QString folder = m_bReadOnly ? m_strDestFolder : CreateFolderPath(m_strDestFolder);
        if (folder.isEmpty())
            return 0; // CreateFolderPath has said why
        m_strDestFolder = WithSlash(folder);
        const QString output = Unique(m_strDestFolder + name + u'.' + m_strTargetExt);
        {
            QMutexLocker lock(&g_PendingProbeLock);
            task.szOutputPath = output;
        }
        // Shown too, or OK would store the empty edit as the output path.
        m_SaveAsEdit->setText(output);
    } else {
        const QString output = Unique(LeftTrimmed(task.szOutputPath));
        {
            QMutexLocker lock(&g_PendingProbeLock);
            task.szOutputPath = output;
        }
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
    QString base;
    if (current.isEmpty()) {
        const QString folder =
            m_strDestFolder.isEmpty() ? g_ConfigSet.GetSavedPath() : m_strDestFolder;
        base = WithSlash(folder) + SplitPath(task.szInputPath).name;
    } else {
        const SplitPathParts parts = SplitPath(current);
        base = parts.drive + parts.folder + parts.name;
    }
    const QString output = Unique(base + u'.' + m_strTargetExt);
    m_SaveAsEdit->setText(output);

    ParamTree old;
    {
        QMutexLocker lock(&g_PendingProbeLock);
        task.szOutputPath = output;
        task.bUseGlobal = 0;
        old = std::move(task.pParamTree);
        task.pParamTree = own;
        // The task's own aspect mode follows its own set.
        task.nAspectMode = GetAspectMode(own);
    }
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
        QMutexLocker lock(&g_PendingProbeLock);
        task.bUseGlobal = 1;
    } else {
        EnableOwnFields(true);
        m_UseGlobalCheck->setChecked(false);
        ParamTree copy = task.pParamTree ? nullptr : CopyParamTree(m_pGlobalTree);
        QMutexLocker lock(&g_PendingProbeLock);
        task.bUseGlobal = 0;
        if (!task.pParamTree) {
            task.pParamTree = copy;
            task.nAspectMode = GetAspectMode(copy);
        }
    }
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
        if (!QFileInfo::exists(source))
            source = source.trimmed();
        if (!source.isEmpty())
            source = QFileInfo(source).absoluteFilePath();
        if (!source.isEmpty() && source != task.szInputPath) {
            auto info = std::make_shared<MediaInfoRecord>();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const QString banner = ProbeMedia(source, QStringLiteral("-i "), kProbeTimeLimitMs);
            QApplication::restoreOverrideCursor();
            ParseMediaInfo(banner, *info);
            const SplitPathParts parts = SplitPath(source);
            const QFileInfo file(source);
            const QString size = QStringLiteral("%1KB").arg(file.exists() ? file.size() / 1024 : 0);
            const int duration = WholeDurationSeconds(*info);

            QMutexLocker lock(&g_PendingProbeLock);
            task.szInputPath = source;
            task.szInputTitle = parts.name;
            task.szInputFolder = parts.drive + parts.folder;
            // The row shows the new file's extension and size, and the trim must fit it.
            task.szInputExt = GetFileExtension(source).toLower();
            task.szFileSize = size;
            task.pMediaInfo = info;
            task.nDuration = duration;
            if (task.nStartTime >= duration || task.nStopTime > duration) {
                task.nStartTime = task.nStopTime = task.nTrimDuration = 0;
            }
            g_PendingProbeIds.removeAll(m_nTaskId);
        }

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
            const QString summary = GetShowParamFromTree(task.pParamTree);
            QMutexLocker lock(&g_PendingProbeLock);
            if (!output.isEmpty())
                task.szOutputPath = output;
            task.szProfileName = profile;
            task.szParamSummary = summary;
        } else if (!m_bKeepOutput) {
            QMutexLocker lock(&g_PendingProbeLock);
            task.szProfileName = g_GlobalOutput.szProfileName;
            task.szParamSummary = g_GlobalOutput.szParamSummary;
        }
        // Always: opening alone may have given the task a new output name or the global
        // profile it now follows.
        emit TaskChanged(m_nTaskId);
    }
    m_pBackup.reset();
    accept();
}

void CDlgTaskPage::OnCancel() {
    if (m_pTask && m_pBackup && !m_bReadOnly) {
        TaskPtr edited;
        QMutexLocker lock(&g_PendingProbeLock);
        edited = g_TaskMap.Lookup(m_nTaskId);
        // Only the record this page edits is replaced: a task removed meanwhile stays removed.
        if (edited == m_pTask) {
            // What the probe thread attached while the page was open belongs to the unchanged
            // source and is kept.
            if (edited->szInputPath == m_pBackup->szInputPath && edited->pMediaInfo &&
                !m_pBackup->pMediaInfo) {
                m_pBackup->pMediaInfo = edited->pMediaInfo;
                m_pBackup->nDuration = edited->nDuration;
            }
            g_TaskMap.SetAt(m_nTaskId, m_pBackup);
            m_pTask = m_pBackup;
        }
        lock.unlock();
        edited.reset(); // the edited record goes outside the lock
    }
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
