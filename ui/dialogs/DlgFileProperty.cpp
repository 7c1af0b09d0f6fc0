#include "ui/dialogs/DlgFileProperty.h"
#include "ui/dialogs/DialogSetup.h"

#include "app/ConfigSet.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Fills the "%s" of format in order, in one pass: a value holding "%s" stays as it is.
QString FormatS(const char* format, std::initializer_list<QString> values) {
    const QString fmt = QString::fromLatin1(format);
    QString out;
    auto value = values.begin();
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt.at(i) == u'%' && i + 1 < fmt.size() && fmt.at(i + 1) == u's' &&
            value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += fmt.at(i);
        }
    }
    return out;
}

} // namespace

CDlgFileProperty::CDlgFileProperty(QWidget* parent) : QDialog(parent) {
    const DialogUnits du = BeginTemplateDialog(this, QStringLiteral("File Property"));

    m_InfoEdit = NameControl(new QPlainTextEdit(this), IDC_INFO);
    m_InfoEdit->setReadOnly(true);
    m_InfoEdit->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_BtnClose = NameControl(new QPushButton(QStringLiteral("Close"), this), IDCANCEL);
    SizeFromTemplate(m_BtnClose, du, 50, 14);

    // The player controls are never shown, so they take no place in the layout.
    m_BtnPlay = NameControl(new QPushButton(QStringLiteral("Play"), this), IDC_PLAY);
    m_BtnPlay->hide();
    m_StartSlider = NameControl(new QSlider(Qt::Horizontal, this), IDC_START_SLIDER);
    m_StartSlider->setRange(0, 100);
    m_StartSlider->hide();
    m_StartEdit = NameControl(new QLineEdit(this), IDC_START_EDIT);
    m_StartEdit->hide();
    NameControl(new QLabel(QStringLiteral("Start Time:"), this), IDC_START_LABEL)->hide();
    (new QLabel(QStringLiteral("Seconds"), this))->hide();

    auto* buttons = m_pButtonRow = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_BtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(7), du.Y(7), du.X(7), du.Y(7));
    layout->setSpacing(du.Y(8));
    layout->addWidget(m_InfoEdit, 1);
    layout->addLayout(buttons);

    connect(m_BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_BtnPlay, &QPushButton::clicked, this, &CDlgFileProperty::OnPlay);
    connect(m_StartEdit, &QLineEdit::textChanged, this, &CDlgFileProperty::OnChangeStartEdit);
    connect(m_StartSlider, &QSlider::valueChanged, this, &CDlgFileProperty::OnHScroll);
}

CDlgFileProperty::~CDlgFileProperty() {
    m_ProbeCancel.CancelAll();
    if (m_ProbeThread.joinable())
        m_ProbeThread.join();
}

QWidget* CDlgFileProperty::GetDlgItem(int id) const {
    return FindControl(this, id);
}

void CDlgFileProperty::showEvent(QShowEvent* event) {
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

bool CDlgFileProperty::OnInitDialog() {
    m_InfoEdit->document()->setDocumentMargin(3);
    TaskRecord task;
    std::shared_ptr<MediaInfoRecord> info;
    const bool found = g_TaskMap.Read(m_nTaskId, [&](const TaskRecord& t) {
        task.szInputPath = t.szInputPath;
        task.szInputTitle = t.szInputTitle;
        task.szInputFolder = t.szInputFolder;
        task.szFileSize = t.szFileSize;
        info = t.pMediaInfo; // attached records are never changed: safe to keep
    });
    m_strFilePath = task.szInputPath;
    // What is known already shows at once; the fresh probe replaces it when it ends.
    if (found) {
        ShowInfo(BuildInfoText(task, info.get()));
        StartProbe(task.szInputPath);
    }
    setWindowTitle(LangText("@100"));
    m_BtnClose->setText(LangText("@107"));
    m_InfoEdit->setAccessibleName(LangText("@100"));
    FixTemplateSize(this, 261, 178);
    m_BtnClose->setFocus();
    return true;
}

void CDlgFileProperty::StartProbe(const QString& path) {
    m_bProbing = true;
    m_ProbeThread = std::thread([this, path] {
        const QString output =
            ProbeMedia(path, QStringLiteral("-i "), kProbeTimeLimitMs, &m_ProbeCancel);
        if (m_ProbeCancel.IsCancelled())
            return; // the dialog is going away; a killed probe says nothing about the source
        auto info = std::make_shared<MediaInfoRecord>();
        ParseMediaInfo(output, *info);
        // Posted to this dialog: dropped with it when it is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, path, info] { OnProbeDone(path, info); }, Qt::QueuedConnection);
    });
}

void CDlgFileProperty::OnProbeDone(const QString& path, std::shared_ptr<MediaInfoRecord> info) {
    if (m_ProbeThread.joinable())
        m_ProbeThread.join();
    m_bProbing = false;
    TaskRecord task;
    if (!g_TaskMap.AttachProbe(m_nTaskId, path, info, &task))
        return; // removed or given another source meanwhile: the old text stays
    ShowInfo(BuildInfoText(task, info.get()));
    emit TaskProbed(m_nTaskId);
}

QString CDlgFileProperty::BuildInfoText(const TaskRecord& task, const MediaInfoRecord* info) {
    const MediaInfoRecord empty;
    const MediaInfoRecord& r = info ? *info : empty;
    QString text = FormatS(
        " File Name:%s\r\n File Path:%s\r\n File Size:%s\r\n Duration: %s \r\n "
        "BitRate:  %s \r\n \t\t",
        {task.szInputTitle, task.szInputFolder, task.szFileSize, r.szDuration, r.szBitRate});
    if (!r.szVideoCodec.isEmpty())
        text = FormatS("%s \r\n Video:  \r\n \tCodec  :     %s  \r\n \tBitRate:     %s  \r\n "
                       "\tSize   :     %s  \r\n \tFrame Rate:  %s  \r\n \t\t",
                       {text, r.szVideoCodec, r.szVideoBitRate, r.szVideoSize, r.szFrameRate});
    if (!r.szAudioCodec.isEmpty())
        text = FormatS("%s \r\n Audio:      \r\n \tCodec  :     %s \r\n \tBitRate:    %s \r\n "
                       "\tSample Rate:%s \r\n \tChannel:    %s  \t\t",
                       {text, r.szAudioCodec, r.szAudioBitRate, r.szSampleRate, r.szChannels});
    return text;
}

void CDlgFileProperty::ShowInfo(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_InfoEdit->setPlainText(shown);
}

QString CDlgFileProperty::InfoText() const {
    return m_InfoEdit->toPlainText();
}

QString CDlgFileProperty::PlayerProgram() {
    return platform::Folders::ProgramFolder() + QString::fromLatin1(kPlayerName);
}

QStringList CDlgFileProperty::PlayerArguments() const {
    // Absolute, so that a name starting with "-" is never taken for an option.
    const QString source = QFileInfo(m_strFilePath).absoluteFilePath();
    if (m_StartSlider->isVisible() && m_StartSlider->value() != 0)
        return {QStringLiteral("-ss"), QString::number(m_StartSlider->value()), source};
    return {source};
}

void CDlgFileProperty::OnPlay() {
    if (m_strFilePath.isEmpty())
        return;
    // The player runs on its own; whether it starts is not ours to report.
    QProcess::startDetached(PlayerProgram(), PlayerArguments());
}

void CDlgFileProperty::OnChangeStartEdit() {
    if (m_bSyncingStart)
        return;
    m_bSyncingStart = true;
    bool ok = false;
    int value = m_StartEdit->text().trimmed().toInt(&ok);
    if (!ok)
        value = 0;
    value = std::clamp(value, m_StartSlider->minimum(), m_StartSlider->maximum());
    m_StartEdit->setText(QString::number(value));
    m_StartSlider->setValue(value);
    m_bSyncingStart = false;
}

void CDlgFileProperty::OnHScroll() {
    if (m_bSyncingStart)
        return;
    m_bSyncingStart = true;
    m_StartEdit->setText(QString::number(m_StartSlider->value()));
    m_bSyncingStart = false;
}
