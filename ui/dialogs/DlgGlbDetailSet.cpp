#include "ui/dialogs/DlgGlbDetailSet.h"

#include "app/ConfigSet.h"
#include "engine/ProfileList.h"
#include "engine/PropertyEdit.h"
#include "ui/dialogs/DialogSetup.h"
#include "ui/widgets/PropertyGrid.h"
#include "ui/widgets/PropertyGridFill.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDlgGlbDetailSet::CDlgGlbDetailSet(QWidget* parent) : QDialog(parent) {
    BeginDialog(this, QString());
    // 247 x 272 dialog units.
    resize(370, 440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_PropList = new PropertyGrid(this);
    layout->addWidget(m_PropList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_BtnCancel = NameControl(new QPushButton(this), IDCANCEL);
    m_BtnCancel->hide(); // Esc and the close box cancel
    m_BtnOk = NameControl(new QPushButton(this), IDOK);
    m_BtnOk->setDefault(true);
    buttons->addWidget(m_BtnCancel);
    buttons->addWidget(m_BtnOk);
    layout->addLayout(buttons);
    connect(m_BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_BtnCancel, &QPushButton::clicked, this, &CDlgGlbDetailSet::reject);
    connect(m_PropList, &PropertyGrid::PropertyChanged, this,
            &CDlgGlbDetailSet::OnPropertyChanged);
}

CDlgGlbDetailSet::~CDlgGlbDetailSet() = default;

int CDlgGlbDetailSet::DoModal() {
    OnInitDialog();
    return exec();
}

bool CDlgGlbDetailSet::OnInitDialog() {
    if (m_bInitDone)
        return true;
    m_bInitDone = true;
    m_pBackupTree = CopyParamTree(g_pGlobalParamTree.load());
    // An aspect edit changes the global aspect mode too; Cancel puts it back with the set.
    m_nBackupAspectMode = g_GlobalOutput.nAspectMode;
    InitParamGrid(m_PropList);
    FillPropertyGrid(m_PropList, m_pParamTree);
    setWindowTitle(m_strTitle);
    m_BtnCancel->setText(LangText("@62"));
    m_BtnOk->setText(LangText("@61"));
    m_PropList->setAccessibleName(LangText("@20"));
    return true;
}

void CDlgGlbDetailSet::OnPropertyChanged(PropertyGridItem* item) {
    ApplyPropertyChange(item, 0, m_PropList);
    // Show what the cell took (a number in its unit, a refused word as before).
    RefreshPropertyFromCell(item, g_pGlobalParamTree.load());
}

void CDlgGlbDetailSet::reject() {
    if (m_bInitDone && m_pBackupTree) {
        // A new copy becomes the global set: a conversion that took the edited set keeps it.
        SetGlobalParamTree(m_pBackupTree);
        g_GlobalOutput.nAspectMode = m_nBackupAspectMode;
    }
    QDialog::reject();
}
