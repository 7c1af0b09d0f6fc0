#include "ui/mainwindow/KesraSoftwareDlg.h"

// The main window's property grid, global parameters, profile and destination.

#include "app/ConfigSet.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ProfileList.h"
#include "engine/PropertyEdit.h"
#include "engine/TaskStore.h"
#include "ui/FailureBox.h"
#include "ui/GuiThread.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"
#include "ui/widgets/PropertyGridFill.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QThread>

namespace {

// The typed destination as an absolute folder: "~" is the home folder, and a relative name
// lies below the home folder rather than wherever the program happened to start.
QString AbsoluteDestination(const QString& typed) {
    QString path = typed.trimmed();
    if (path.isEmpty())
        return path;
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    else if (QDir::isRelativePath(path))
        path = QDir::home().filePath(path);
    return path;
}

} // namespace

void CKesraSoftwareDlg::InitPropertyGrid() {
    LoadOptionDisplayNames();
    InitParamGrid(m_PropList);
    connect(m_PropList, &PropertyGrid::PropertyChanged, this,
            [this](PropertyGridItem* item) { OnPropertyChanged(item); });
    if (m_DestBrowse)
        connect(m_DestBrowse, &QAction::triggered, this, [this] { OnDestBrowse(); });
    FillPropertyGrid(m_PropList, g_pGlobalParamTree.load());
}

void CKesraSoftwareDlg::ApplyLanguageGrid() {
    LoadOptionDisplayNames();
    m_PropList->SetHeaderTexts(LangText(QStringLiteral("@169")), LangText(QStringLiteral("@170")));
}

void CKesraSoftwareDlg::OnPropertyChanged(PropertyGridItem* item) {
    if (!item)
        return;
    // The first selected row's task, or none (0: the global set).
    const QList<int> rows = m_TaskList->GetSelectedItems();
    const TaskId id = rows.isEmpty() ? 0 : m_TaskList->GetItemTaskId(rows.first());
    ApplyPropertyChange(item, id, m_PropList);
    RefreshPropertyFromCell(item, g_TaskMap.EditedSet(id));
    m_ConversionHost->PublishGlobalOutput(); // the global summary may have changed
}

void CKesraSoftwareDlg::OnProfileChanged() {
    const QString name = m_ProfileCombo->currentText();
    if (name.isEmpty())
        return;
    SelectGlobalProfile(name);
    // The new global set, whichever row is selected.
    FillPropertyGrid(m_PropList, g_pGlobalParamTree.load());
    ApplyGlobalSettingsToRows();
}

void CKesraSoftwareDlg::OnDestChanged() {
    // setText (a row's folder, the committed destination) clears the flag; typing sets it.
    if (m_DestEdit->isModified())
        ApplyDestination(m_DestEdit->text());
}

void CKesraSoftwareDlg::ApplyDestination(const QString& text) {
    if (m_DestEdit->text() != text)
        m_DestEdit->setText(text);
    m_DestEdit->setModified(true); // until the folder is taken
    const QString typed = AbsoluteDestination(text);
    if (typed.isEmpty())
        return; // an empty edit names no folder; the destination stays
    Failure failure;
    const QString folder = CreateFolderPath(typed, &failure);
    if (folder.isEmpty()) {
        ShowFailure(failure); // the edit keeps the typed text
        return;
    }
    // A name the settings file cannot hold is refused; one it cannot save now still serves
    // for this run.
    g_ConfigSet.SetSavedPath(folder);
    if (g_ConfigSet.GetSavedPath() != folder)
        return;
    m_DestEdit->setText(folder);
    m_DestEdit->setModified(false);
    if (QDir::cleanPath(folder) == QDir::cleanPath(g_GlobalOutput.szDestFolder))
        return; // the same destination: no row moves
    g_GlobalOutput.szDestFolder = folder;
    ApplyGlobalSettingsToRows();
}

void CKesraSoftwareDlg::OnDestBrowse() {
    const QString folder = QFileDialog::getExistingDirectory(this, LangText(QStringLiteral("@108")),
                                                             m_DestEdit->text());
    if (folder.isEmpty())
        return;
    ApplyDestination(folder);
}

void CKesraSoftwareDlg::ApplyGlobalSettingsToRows() {
    m_ConversionHost->PublishGlobalOutput();
    const int rows = m_TaskList->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        // A task whose output is written, or being written, keeps it (the store decides).
        if (const TaskId id = m_TaskList->GetItemTaskId(row); id && g_TaskMap.FollowGlobalSettings(id))
            ShowTaskRow(id, true);
    }
}
