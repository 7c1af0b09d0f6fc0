#include "ui/mainwindow/KesraSoftwareDlg.h"

// The main window's conversion run (Convert All, Convert Selected, Stop Convert) and what the
// conversion worker asks of the window. The run itself is CConversionRun; every call it makes
// here arrives on the GUI thread through m_pConvertHost.

#include "app/ConfigSet.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QLabel>
#include <QSizePolicy>

namespace {

// An encoder chunk or a message as one status-bar line: line ends at its end dropped, those
// inside become blanks (the pane has room for one line).
QString OneLine(const QString& text) {
    QString line = text;
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

} // namespace

void CKesraSoftwareDlg::InitConversion() {
    SetRunLogTarget(platform::Folders::UserFolder() + QStringLiteral("run.log"),
                    g_ConfigSet.m_strRunMode);
    // A long progress line must not make the status bar, and so the window, wider.
    m_StatusPane[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CKesraSoftwareDlg::OnConvertAll() {
    // The window is closing: its tasks are about to be freed.
    if (m_bClosing || m_bClosed || IsConverting())
        return;
    if (m_TaskList->GetItemCount() > 0)
        m_pConversion->Start(false);
}

void CKesraSoftwareDlg::OnConvertSelected() {
    if (m_bClosing || m_bClosed || IsConverting())
        return;
    if (m_TaskList->GetItemCount() <= 0)
        return;
    if (m_TaskList->GetSelectedCount() == 0)
        m_TaskList->SetItemSelected(0, true);
    m_pConversion->Start(true);
}

void CKesraSoftwareDlg::OnStopConvert() {
    m_pConversion->Stop();
}

// ---- IConversionHost (GUI thread) ------------------------------------------------------------

int CKesraSoftwareDlg::GetRowCount() {
    return m_TaskList->GetItemCount();
}

bool CKesraSoftwareDlg::IsRowSelected(int row) {
    return m_TaskList->IsItemSelected(row);
}

QString CKesraSoftwareDlg::GetRowText(int row, int column) {
    return m_TaskList->GetItemText(row, column);
}

TaskId CKesraSoftwareDlg::GetRowTaskId(int row) {
    return m_TaskList->GetItemTaskId(row);
}

void CKesraSoftwareDlg::SetRowStatus(int row, const QString& text) {
    m_TaskList->SetItemText(row, COL_STATUS, text);
    // The run names a row's output when the row starts (a unique name beside a file that
    // exists) and records what it wrote when it ends: the row shows the file the task holds.
    const TaskId id = m_TaskList->GetItemTaskId(row);
    QString output;
    if (id && g_TaskMap.Read(id, [&](const TaskRecord& task) { output = task.szOutputPath; }))
        m_TaskList->SetItemText(row, COL_OUTPUT, output);
}

void CKesraSoftwareDlg::SetRowOutput(int row, const QString& outputPath) {
    m_TaskList->SetItemText(row, COL_OUTPUT, outputPath);
}

void CKesraSoftwareDlg::SetRowColor(int row, quint32 textColor) {
    m_TaskList->SetItemColor(row, int(textColor), CListCtrlEx::kKeepColor);
}

void CKesraSoftwareDlg::StartRowProgress(int row) {
    m_TaskList->m_nProgressItem = row;
    m_TaskList->m_nProgressPos = 0;
    m_TaskList->m_bShowProgress = 1;
    m_TaskList->UpdateProgress();
}

void CKesraSoftwareDlg::SetRowProgress(int row, int percent) {
    m_TaskList->m_nProgressItem = row;
    m_TaskList->m_nProgressPos = percent;
    m_TaskList->UpdateProgress();
}

void CKesraSoftwareDlg::EndRowProgress(int) {
    m_TaskList->m_bShowProgress = 0;
    m_TaskList->HideProgress();
}

void CKesraSoftwareDlg::SetStatusText(const QString& text, const QString& tooltip) {
    m_StatusPane[0]->setText(OneLine(text));
    if (!tooltip.isEmpty())
        m_StatusPane[0]->setToolTip(OneLine(tooltip));
}

void CKesraSoftwareDlg::StopPreviewAndApplyTrim() {
    OnPreviewStop();
    ApplyTrimToTask();
}

int CKesraSoftwareDlg::ShowMessage(const QString& text, int buttons) {
    if (m_bTerminating) // nobody is there to answer
        return AnswerCancel;
    const int answer = platform::ShowMessageBox(
        text, g_strWindowTitle,
        buttons == ButtonsOkCancel ? platform::MB_OKCANCEL : platform::MB_OK,
        buttons == ButtonsOkCancel ? platform::MB_ICONQUESTION : platform::MB_ICONWARNING);
    return answer == platform::IDOK ? AnswerOk : AnswerCancel;
}

void CKesraSoftwareDlg::Beep(Sound) {
    QApplication::beep();
}

