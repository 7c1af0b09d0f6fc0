#include "ui/mainwindow/ConversionHostPart.h"

#include "app/ConfigSet.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "ui/GuiThread.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSizePolicy>
#include <algorithm>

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

ConversionHostPart::ConversionHostPart(CKesraSoftwareDlg& dlg)
    : m_Dlg(dlg), m_pQueued(std::make_unique<QueuedConversionHost>(&dlg, this)),
      m_pRun(std::make_unique<ConversionRun>(m_pQueued.get())) {}

ConversionHostPart::~ConversionHostPart() = default;

void ConversionHostPart::Init() {
    SetRunLogTarget(platform::Folders::UserPath(QStringLiteral("run.log")),
                    g_ConfigSet.m_strRunMode);
    // A long progress line must not make the status bar, and so the window, wider.
    m_Dlg.m_StatusPane[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool ConversionHostPart::BuildOutputPath(const QString& inputPath, int nItem, QString& outputPath,
                                         QString& optionString, QString& why) {
    return m_Dlg.BuildOutputPath(inputPath, nItem, outputPath, optionString, &why);
}

int ConversionHostPart::GetRowCount() {
    return m_Dlg.m_TaskList->GetItemCount();
}

bool ConversionHostPart::IsRowSelected(int row) {
    return m_Dlg.m_TaskList->IsItemSelected(row);
}

QString ConversionHostPart::GetRowText(int row, int column) {
    return m_Dlg.m_TaskList->GetItemText(row, column);
}

TaskId ConversionHostPart::GetRowTaskId(int row) {
    return m_Dlg.m_TaskList->GetItemTaskId(row);
}

void ConversionHostPart::SetRowStatus(int row, const QString& text) {
    CListCtrlEx* list = m_Dlg.m_TaskList;
    list->SetItemText(row, COL_STATUS, text);
    // The run names a row's output when the row starts (a unique name beside a file that
    // exists) and records what it wrote when it ends: the row shows the file the task holds.
    const TaskId id = list->GetItemTaskId(row);
    QString output;
    if (id && g_TaskMap.Read(id, [&](const TaskRecord& task) { output = task.szOutputPath; }))
        list->SetItemText(row, COL_OUTPUT, output);
}

void ConversionHostPart::SetRowOutput(int row, const QString& outputPath) {
    m_Dlg.m_TaskList->SetItemText(row, COL_OUTPUT, outputPath);
}

void ConversionHostPart::SetRowColor(int row, quint32 textColor) {
    m_Dlg.m_TaskList->SetItemColor(row, int(textColor), CListCtrlEx::kKeepColor);
}

void ConversionHostPart::StartRowProgress(int row) {
    CListCtrlEx* list = m_Dlg.m_TaskList;
    list->m_nProgressItem = row;
    list->m_nProgressPos = 0;
    list->m_bShowProgress = 1;
    list->UpdateProgress();
}

void ConversionHostPart::SetRowProgress(int row, int percent) {
    CListCtrlEx* list = m_Dlg.m_TaskList;
    list->m_nProgressItem = row;
    list->m_nProgressPos = percent;
    list->UpdateProgress();
}

void ConversionHostPart::EndRowProgress(int) {
    m_Dlg.m_TaskList->m_bShowProgress = 0;
    m_Dlg.m_TaskList->HideProgress();
}

void ConversionHostPart::SetStatusText(const QString& text, const QString& tooltip) {
    QLabel* pane = m_Dlg.m_StatusPane[0];
    pane->setText(OneLine(text));
    if (!tooltip.isEmpty())
        pane->setToolTip(OneLine(tooltip));
}

void ConversionHostPart::SetOverallProgress(int percent) {
    AssertGuiThread(&m_Dlg);
    m_Dlg.m_Progress->setValue(std::clamp(percent, 0, 100));
}

void ConversionHostPart::StopPreviewAndApplyTrim() {
    m_Dlg.OnPreviewStop();
    m_Dlg.ApplyTrimToTask();
}

int ConversionHostPart::ShowMessage(const QString& text, int buttons) {
    if (m_Dlg.m_bTerminating) // nobody is there to answer
        return AnswerCancel;
    // A message about the run that arrives while the window closes has no window to speak for.
    if (buttons == ButtonsOk && (m_Dlg.m_bClosing || m_Dlg.m_bClosed))
        return AnswerOk;
    const int answer = platform::ShowMessageBox(
        text, g_strWindowTitle,
        buttons == ButtonsOkCancel ? platform::MB_OKCANCEL : platform::MB_OK,
        buttons == ButtonsOkCancel ? platform::MB_ICONQUESTION : platform::MB_ICONWARNING);
    return answer == platform::IDOK ? AnswerOk : AnswerCancel;
}

void ConversionHostPart::Beep(Sound) {
    QApplication::beep();
}

void ConversionHostPart::ShowErrorReport(const QString& command, const QString& output,
                                         const QString& inputPath) {
    m_Dlg.ShowErrorReport(command, output, inputPath);
}
