#include "ui/dialogs/AboutDlg.h"
#include "app/TextHelpers.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "ui/dialogs/DialogSetup.h"
#include "ui/images/Images.h"
#include "ui/widgets/HyperLink.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    BeginDialog(this, QStringLiteral("About KesraSoftware"));
    setModal(true);

    m_Icon = new QLabel(this);
    m_Icon->setPixmap(Images::Pixmap(Images::kIconApp, QSize(32, 32)));
    m_Icon->setFixedSize(32, 32);

    m_VersionLabel =
        NameControl(new QLabel(QStringLiteral("KesraSoftware Version 1.0"), this), IDC_VERSION);
    m_VersionLabel->setTextFormat(Qt::PlainText);
    m_VersionLabel->setWordWrap(true);

    m_SiteLink = NameControl(new CHyperLink(QStringLiteral("Kesra Soft"), this), IDC_SITE_LINK);
    m_SiteLink->setFocusPolicy(Qt::StrongFocus);

    m_HyperLink = NameControl(new CHyperLink(QStringLiteral("Kesra Soft"), this), IDC_HYPERLINK);
    m_HyperLink->hide();

    m_BtnOk = NameControl(new QPushButton(QStringLiteral("OK"), this), IDOK);
    m_BtnOk->setDefault(true);
    m_BtnOk->setMinimumWidth(75);
    connect(m_BtnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(18, 18, 18, 14);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);
    grid->addWidget(m_Icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_VersionLabel, 0, 1);
    grid->addWidget(m_SiteLink, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setRowStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_BtnOk);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumSize(412, 249);

    OnInitDialog();
}

QString CAboutDlg::FormatText(const QString& text, const QStringList& args) {
    return SubstituteText(text, args);
}

void CAboutDlg::OnInitDialog() {
    // The window looks follow the application-wide style; nothing to switch here.
    m_SiteLink->SetTarget(g_ConfigSet.m_strSiteUrl);
    m_HyperLink->SetUnderlineMode(1);

    const QString caption = FormatText(LangText("@104"), {g_strProductTitle});
    if (!caption.isEmpty())
        setWindowTitle(caption);

    m_strVersionText = FormatText(LangText("@105"), {g_strProductTitle, g_ConfigSet.m_strVersion});
    m_VersionLabel->setText(m_strVersionText);

    m_BtnOk->setText(LangText("@44"));
    m_BtnOk->setFocus();
}

int CAboutDlg::DoModal() {
    return exec();
}

QWidget* CAboutDlg::GetDlgItem(int id) const {
    return FindControl(this, id);
}
