#include "ui/dialogs/UserErrorInfo.h"
#include "ui/GuiThread.h"
#include "ui/dialogs/DialogSetup.h"

#include "platform/PrivateProfile.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/MailSender.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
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

    m_wndOutput = NameControl(new QPlainTextEdit(this), IDC_OUTPUT);
    m_wndOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_wndOutput->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_wndOutput->setFocusPolicy(Qt::ClickFocus); // not a tab stop: focus starts on "Email To"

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
    // Laid out only now that it shows: the end of the text in view.
    QScrollBar* bar = m_wndOutput->verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool UserErrorInfo::OnInitDialog() {
    m_wndOutput->setPlainText(ShownOutput(m_strOutput));
    // Why the run failed is the encoder's last line: the box opens there.
    m_wndOutput->moveCursor(QTextCursor::End);
    m_btnCancel->setText(LangText("@62"));
    setWindowTitle(LangText("@96"));
    FixTemplateSize(this, 244, 120);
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
    if (SendMailWithAttachment(request) != MAIL_ASKED)
        RemoveMailReportFile(request.strAttachPath); // no mail program will read it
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
