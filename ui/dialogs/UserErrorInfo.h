#pragma once
// The error report of a failed row: the encoder's output in a text box, and "Email To", which
// mails the command line and the output (the full text as an attached report file) to the
// maker's support address through the user's mail program.
#include <QDialog>
#include <QString>
#include <QTextBlock>

class QPlainTextEdit;
class QPushButton;
class QShowEvent;

// The maker's support address, the one recipient of every report.
// Where reports go: the settings key SUPPORTMAIL of section SYSTEM, this when it is missing.
inline constexpr char kSupportAddress[] = "support@kesrasoft.example";
inline constexpr char kSupportName[] = "DravikStudio";

class UserErrorInfo : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 179, IDC_OUTPUT = 1078, IDC_EMAIL_TO = 1068, IDCANCEL = 2 };

    // Output longer than this (in characters) shows as its head, a "…" line and its tail.
    static constexpr qsizetype kShownHead = 16 * 1024;
    static constexpr qsizetype kShownTail = 48 * 1024;

    explicit UserErrorInfo(QWidget* parent = nullptr);
    ~UserErrorInfo() override;

    // Runs the report modally and returns the dialog's result once the user has closed it.
    // GUI thread only: the conversion worker reaches it through the window's ShowErrorReport,
    // which QueuedConversionHost carries to the GUI thread while the worker waits, blocked.
    // No parent: the active window owns it.
    static int ShowModal(const QString& output, const QString& command, const QString& inputPath,
                         QWidget* parent = nullptr);

    // The text box's text for an output: line ends as line feeds; when long, the head (the
    // encoder's banner) and the tail (where the error is) around a "…" line.
    static QString ShownOutput(const QString& output);

    // Set before the dialog is shown.
    QString m_strInputPath;
    QString m_strOutput;
    QString m_strCommand;

    QPlainTextEdit* m_wndOutput = nullptr;
    QPushButton* m_btnEmailTo = nullptr;
    QPushButton* m_btnCancel = nullptr;

protected:
    virtual bool OnInitDialog();
    void showEvent(QShowEvent* event) override;
    // Scrolls so that the reason line (the last one with text) is whole in view, with the
    // top line of the box the start of a line of the output.
    void ShowReasonLine();
    // The reason line: the last line of the output with text (the first when none has).
    QTextBlock ReasonBlock() const;

private slots:
    void OnEmailTo();

private:
    bool m_bInitDone = false;
};
