#pragma once
// The About box: the product title and version in the current language and a link to the
// product's web address. Modal; nothing persists between openings.
#include <QDialog>
#include <QString>

class CHyperLink;
class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDOK = 1,
        IDC_SITE_LINK = 1004,
        IDC_VERSION = 1104,
        IDC_HYPERLINK = 1105,
    };

    // Builds the controls and fills them (OnInitDialog).
    explicit CAboutDlg(QWidget* parent = nullptr);

    // Runs the box modally; the result is of no use to callers.
    int DoModal();

    // Fills caption, version line, link target and button text from the language file and the
    // settings object.
    void OnInitDialog();

    // Replaces each "%s" of a language text, left to right, with the next argument; every other
    // "%" stays as it is and no argument is ever read as a format.
    static QString FormatText(const QString& text, const QStringList& args);

    QWidget* GetDlgItem(int id) const;

    CHyperLink* m_SiteLink = nullptr;  // the visible link to the web address
    CHyperLink* m_HyperLink = nullptr; // kept hidden; its target is its own text
    QString m_strVersionText;

private:
    QLabel* m_Icon = nullptr;
    QLabel* m_VersionLabel = nullptr;
    QPushButton* m_BtnOk = nullptr;
};
