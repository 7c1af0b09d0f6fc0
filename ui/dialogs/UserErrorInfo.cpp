#include "ui/dialogs/UserErrorInfo.h"
#include "ui/GuiThread.h"
#include "ui/dialogs/DialogSetup.h"

#include "platform/PrivateProfile.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/MailSender.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <algorithm>
#include <QDate>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Moves a cut back to a line start, and never between the halves of a surrogate pair.
qsizetype HeadEnd(const QString& text, qsizetype at) {
    const qsizetype line = text.lastIndexOf(u'\n', at - 1);
    if (line > 0)
        return line + 1;
    return at > 0 && text.at(at - 1).isHighSurrogate() ? at - 1 : at;
}

qsizetype TailStart(const QString& text, qsizetype at) {
    const qsizetype line = text.indexOf(u'\n', at);
    if (line >= 0 && line + 1 < text.size())
        return line + 1;
    return at < text.size() && text.at(at).isLowSurrogate() ? at + 1 : at;
}

} // namespace

UserErrorInfo::UserErrorInfo(QWidget* parent) : QDialog(parent) {
    const DialogUnits du = BeginTemplateDialog(this, QStringLiteral("Convert Info"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    m_wndOutput = NameControl(new QPlainTextEdit(this), IDC_OUTPUT);
    m_wndOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_wndOutput->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab reaches it after the buttons (focus starts on "Email To"), so a screen reader can
    // read the output line by line; Tab in it goes on to the next control.
    m_wndOutput->setFocusPolicy(Qt::StrongFocus);
    m_wndOutput->setTabChangesFocus(true);

    m_btnEmailTo = NameControl(new QPushButton(QStringLiteral("Email To"), this), IDC_EMAIL_TO);
    SizeFromTemplate(m_btnEmailTo, du, 48, 14);
    m_btnCancel = NameControl(new QPushButton(QStringLiteral("Cancle"), this), IDCANCEL);
    SizeFromTemplate(m_btnCancel, du, 48, 14);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(du.X(14));
    buttons->addStretch(1);
    buttons->addWidget(m_btnEmailTo);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(4), du.Y(4), du.X(4), du.Y(6));
    layout->setSpacing(du.Y(6));
    layout->addWidget(m_wndOutput, 1);
    layout->addLayout(buttons);

    QWidget::setTabOrder(m_btnEmailTo, m_btnCancel);
    QWidget::setTabOrder(m_btnCancel, m_wndOutput);
    connect(m_btnEmailTo, &QPushButton::clicked, this, &UserErrorInfo::OnEmailTo);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

UserErrorInfo::~UserErrorInfo() = default;

void UserErrorInfo::showEvent(QShowEvent* event) {
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
    // Laid out only now that it shows.
    ShowReasonLine();
}

QTextBlock UserErrorInfo::ReasonBlock() const {
    QTextBlock reason = m_wndOutput->document()->lastBlock();
    while (reason.isValid() && reason.text().trimmed().isEmpty() && reason.previous().isValid())
        reason = reason.previous();
    return reason;
}

void UserErrorInfo::ShowReasonLine() {
    // The scroll bar counts visual lines: a block wrapped into three lines counts three.
    QScrollBar* bar = m_wndOutput->verticalScrollBar();
    QTextDocument* doc = m_wndOutput->document();
    // The box lays out only what it has shown; every line must be counted.
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout()))
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
            layout->ensureBlockLayout(b);
    bar->setValue(bar->maximum());
    const QTextBlock reason = ReasonBlock();
    QList<int> starts; // the first visual line of each block
    int line = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        starts << line;
        line += std::max(1, b.lineCount());
    }
    if (!reason.isValid() || starts.isEmpty())
        return;
    const int reasonStart = starts.value(reason.blockNumber());
    const int reasonEnd = reasonStart + std::max(1, reason.lineCount()); // one past its last
    const int lines = std::max(1, bar->pageStep()); // whole lines in view
    // As far down as the box scrolls, but with a line of the output, never the tail of a
    // wrapped sentence, at the top, and the reason line whole in view. The reason's own start
    // when it is longer than the box.
    int top = reasonStart;
    for (int start : std::as_const(starts)) {
        if (start <= std::min(reasonStart, bar->maximum()) && reasonEnd - start <= lines)
            top = start;
    }
    bar->setValue(top);
}

bool UserErrorInfo::OnInitDialog() {
    m_wndOutput->setPlainText(ShownOutput(m_strOutput));
    // Why the run failed is the encoder's last line: the box opens there, and a screen reader
    // says it with the report's title and reads it first in the box.
    const QTextBlock reason = ReasonBlock();
    m_wndOutput->setTextCursor(QTextCursor(reason));
    setAccessibleDescription(reason.text().trimmed());
    m_wndOutput->setAccessibleName(LangText("@614"));
    m_btnCancel->setText(LangText("@62"));
    setWindowTitle(LangText("@96"));
    // The template's size to start with; the user may enlarge it to read a long output.
    FixTemplateSize(this, 244, 120);
    setMinimumSize(size());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_btnEmailTo->setFocus();
    return true;
}

QString UserErrorInfo::ShownOutput(const QString& output) {
    QString text = output;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (text.size() <= kShownHead + kShownTail)
        return text;
    const qsizetype head = HeadEnd(text, kShownHead);
    const qsizetype tail = TailStart(text, text.size() - kShownTail);
    QString shown = text.left(head);
    if (!shown.endsWith(u'\n'))
        shown += u'\n';
    return shown + QStringLiteral("\u2026\n") + text.mid(tail);
}

void UserErrorInfo::OnEmailTo() {
    if (m_strInputPath.isEmpty()) {
        accept();
        return;
    }
    const QString note =
        FormatMailText(QStringLiteral("Command:%s\nReSult:%s"), {m_strCommand, m_strOutput});
    MailRequest request;
    request.strSubject =
        FormatMailText(QStringLiteral("Name:%s-Ver:%s-Time:%s"),
                       {g_strRegistryKeyName, g_ConfigSet.m_strVersion,
                        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    request.strNoteText = note;
    request.strRecipAddress = platform::GetPrivateProfileString(
        QStringLiteral("SYSTEM"), QStringLiteral("SUPPORTMAIL"),
        QString::fromLatin1(kSupportAddress), g_ConfigSet.m_strIniPath);
    request.strRecipName = QString::fromLatin1(kSupportName);
    // The full text goes along as a file of our own; without one the mail still carries the
    // text itself.
    request.strAttachPath = WriteMailReportFile(note);
    const int result = SendMailWithAttachment(request);
    if (result != MAIL_ASKED) {
        RemoveMailReportFile(request.strAttachPath); // no mail program will read it
        // The report stays open: the output is still there to be read or copied.
        platform::ShowMessageBox(result == MAIL_PROGRAM_MISSING
                                     ? LangText(QStringLiteral("@500"))
                                     : QString::fromLatin1(kSendMailFailedText),
                                 g_strWindowTitle, platform::MB_OK, platform::MB_ICONWARNING);
        return;
    }
    accept();
}

int UserErrorInfo::ShowModal(const QString& output, const QString& command,
                             const QString& inputPath, QWidget* parent) {
    auto* app = qApp;
    if (!app)
        return QDialog::Rejected;
    AssertGuiThread(app);
    UserErrorInfo dlg(parent ? parent : QApplication::activeWindow());
    dlg.m_strOutput = output;
    dlg.m_strCommand = command;
    dlg.m_strInputPath = inputPath;
    return dlg.exec();
}
