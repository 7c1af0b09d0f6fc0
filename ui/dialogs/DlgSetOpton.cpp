#include "ui/dialogs/DlgSetOpton.h"
#include "ui/dialogs/DialogSetup.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/OutputNaming.h"
#include "platform/MessageBox.h"
#include "ui/FailureBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

const char CDlgSetOpton::kAssociationPatterns[] =
    "*.avi;*.3gp;*.gif;*.dv;*.dif;*.qt;*.swf;*.mjpg;*.mjpeg;*.nut;*.h264;*.h261;*.m4v;*.yuv;"
    "*.rm;*.ra;*.ram;*.rmvb;*.3g2;*.mp4;*.asf;*.vob;*.mov;*.mpg;*.mpeg;*.mpa;*.dat;*.wmv;*.flv;"
    "*.mkv";

namespace {

// Control id -> language key of its text.
struct ControlText {
    int id;
    const char* key;
};
constexpr ControlText kControlTexts[] = {
    {CDlgSetOpton::IDC_NORMAL, "@93"},         {CDlgSetOpton::IDC_HIGH, "@92"},
    {CDlgSetOpton::IDC_REAL_TIME, "@91"},      {CDlgSetOpton::IDC_IDLE, "@94"},
    {CDlgSetOpton::IDC_SELECT, "@89"},         {CDlgSetOpton::IDC_OK, "@44"},
    {CDlgSetOpton::IDCANCEL, "@62"},           {CDlgSetOpton::IDC_PATH_LABEL, "@88"},
    {CDlgSetOpton::IDC_PRIORITY_GROUP, "@90"}, {CDlgSetOpton::IDC_ASSOC_GROUP, "@156"},
    {CDlgSetOpton::IDC_CHECK_ALL, "@157"},     {CDlgSetOpton::IDC_CLEAR_ALL, "@158"},
};

// Radio button id of each level 0..3.
constexpr int kLevelIds[] = {CDlgSetOpton::IDC_NORMAL, CDlgSetOpton::IDC_HIGH,
                             CDlgSetOpton::IDC_REAL_TIME, CDlgSetOpton::IDC_IDLE};

} // namespace

CDlgSetOpton::CDlgSetOpton(QWidget* parent) : QDialog(parent) {
    const DialogUnits du = BeginTemplateDialog(this, QStringLiteral("Option Page"));
    auto button = [&](int id, const char* text) {
        auto* b = NameControl(new QPushButton(QString::fromLatin1(text), this), id);
        b->setAutoDefault(false);
        SizeFromTemplate(b, du, 44, 14);
        return b;
    };

    // Made in the template's order, which is also the focus order.
    auto* priority = NameControl(
        new QGroupBox(QStringLiteral("System Priority of The Converting Actions "), this),
        IDC_PRIORITY_GROUP);
    priority->setFixedHeight(du.Y(40));
    NameControl(new QGroupBox(QStringLiteral("Reg Association"), this), IDC_ASSOC_GROUP)->hide();

    m_LevelGroup = new QButtonGroup(this);
    m_LevelGroup->setExclusive(true);
    const char* const levelTexts[] = {"NORMAL", "High", "Real Time", "IDLE"};
    for (int level = 0; level < 4; ++level) {
        auto* b = NameControl(new QRadioButton(QString::fromLatin1(levelTexts[level]), priority),
                              kLevelIds[level]);
        m_LevelGroup->addButton(b, level);
        connect(b, &QRadioButton::clicked, this, [this, level] { m_nLevel = level; });
    }

    m_SavePathEdit = NameControl(new QLineEdit(this), IDC_SAVE_PATH);
    m_SavePathEdit->setFixedHeight(du.Y(14));
    m_SavePathEdit->installEventFilter(this);

    QPushButton* select = button(IDC_SELECT, "Select");
    m_BtnOk = button(IDC_OK, "OK");
    m_BtnCancel = button(IDCANCEL, "Cancel");
    auto* label =
        NameControl(new QLabel(QStringLiteral("Save Default Path:"), this), IDC_PATH_LABEL);
    label->setMinimumWidth(du.X(73));
    label->setBuddy(m_SavePathEdit); // a screen reader names the edit by its label

    // Never shown, so they take no place in the layout.
    m_AssocList = NameControl(new QListWidget(this), IDC_ASSOC_LIST);
    m_AssocList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_AssocList->hide();
    QPushButton* checkAll = button(IDC_CHECK_ALL, "Select All");
    checkAll->hide();
    QPushButton* clearAll = button(IDC_CLEAR_ALL, "Clear All");
    clearAll->hide();

    LayOut(du, label, select, priority);

    connect(select, &QPushButton::clicked, this, &CDlgSetOpton::OnSelect);
    connect(m_BtnOk, &QPushButton::clicked, this, &CDlgSetOpton::OnOkButton);
    connect(m_BtnCancel, &QPushButton::clicked, this, &CDlgSetOpton::reject);
    connect(checkAll, &QPushButton::clicked, this, &CDlgSetOpton::OnCheckAll);
    connect(clearAll, &QPushButton::clicked, this, &CDlgSetOpton::OnClearAll);
}

void CDlgSetOpton::LayOut(const DialogUnits& du, QWidget* label, QWidget* select,
                          QGroupBox* priority) {
    auto* path = new QHBoxLayout;
    path->setSpacing(0);
    path->addWidget(label);
    path->addSpacing(du.X(7));
    path->addWidget(m_SavePathEdit, 1);
    path->addSpacing(du.X(6));
    path->addWidget(select);

    // The levels in the template's places: Real Time, High, Normal, Idle.
    auto* levels = new QHBoxLayout(priority);
    levels->setContentsMargins(du.X(9), 0, du.X(9), 0);
    levels->setSpacing(0);
    const int widths[] = {40, 32, 52, 32};
    const int gaps[] = {7, 16, 20};
    const int order[] = {2, 1, 0, 3};
    for (int i = 0; i < 4; ++i) {
        QAbstractButton* b = m_LevelGroup->button(order[i]);
        b->setMinimumWidth(du.X(widths[order[i]]));
        levels->addWidget(b);
        if (i < 3)
            levels->addSpacing(du.X(gaps[i]));
    }
    levels->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(du.X(9));
    buttons->addStretch(1);
    buttons->addWidget(m_BtnOk);
    buttons->addWidget(m_BtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(16), du.Y(13), du.X(17), du.Y(13));
    layout->setSpacing(0);
    layout->addLayout(path);
    layout->addSpacing(du.Y(7));
    auto* box = new QHBoxLayout;
    box->setSpacing(0);
    box->addSpacing(du.X(1));
    box->addWidget(priority, 1);
    layout->addLayout(box);
    layout->addSpacing(du.Y(10));
    layout->addLayout(buttons);
}

CDlgSetOpton::~CDlgSetOpton() = default;

QWidget* CDlgSetOpton::GetDlgItem(int id) const {
    return FindControl(this, id);
}

QRadioButton* CDlgSetOpton::RadioOfLevel(int level) const {
    return qobject_cast<QRadioButton*>(m_LevelGroup->button(level));
}

void CDlgSetOpton::showEvent(QShowEvent* event) {
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

bool CDlgSetOpton::OnInitDialog() {
    m_strSavePath = g_ConfigSet.GetSavedPath();
    m_strOpenedSavePath = m_strSavePath;
    m_nLevel = g_ConfigSet.GetProcessLevel();
    m_SavePathEdit->setText(m_strSavePath);
    // No button for a level outside 0..3: an exclusive group lets all be cleared only this way.
    m_LevelGroup->setExclusive(false);
    for (QAbstractButton* b : m_LevelGroup->buttons())
        b->setChecked(false);
    m_LevelGroup->setExclusive(true);
    if (QRadioButton* b = RadioOfLevel(m_nLevel))
        b->setChecked(true);
    ApplyTexts();
    FillAssociationList(QString::fromLatin1(kAssociationPatterns),
                        g_ConfigSet.GetOldAssociationReg());
    return true;
}

void CDlgSetOpton::ApplyTexts() {
    for (const ControlText& t : kControlTexts) {
        QWidget* w = GetDlgItem(t.id);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(LangText(t.key));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(LangText(t.key));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(LangText(t.key));
    }
    setWindowTitle(LangText("@99"));
    FixTemplateSize(this, 299, 111);
}

void CDlgSetOpton::FillAssociationList(const QString& patterns, const QString& oldList) {
    m_AssocList->clear();
    if (patterns.isEmpty())
        return;
    QStringList pieces;
    SplitString(patterns, pieces, QStringLiteral(";"), false);
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        const qsizetype dot = piece.indexOf(u'.');
        const QString ext = dot < 0 ? piece : piece.mid(dot);
        auto* item = new QListWidgetItem(piece, m_AssocList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(oldList.contains(ext) ? Qt::Checked : Qt::Unchecked);
    }
}

void CDlgSetOpton::OnCheckAll() {
    for (int i = 0; i < m_AssocList->count(); ++i)
        m_AssocList->item(i)->setCheckState(Qt::Checked);
}

void CDlgSetOpton::OnClearAll() {
    for (int i = 0; i < m_AssocList->count(); ++i)
        m_AssocList->item(i)->setCheckState(Qt::Unchecked);
}

void CDlgSetOpton::OnSelect() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, LangText("@109"), m_SavePathEdit->text());
    if (folder.isEmpty())
        return;
    m_strSavePath = QDir::cleanPath(folder);
    m_SavePathEdit->setText(m_strSavePath);
}

bool CDlgSetOpton::OnSavePathKillFocus() {
    if (m_bInKillFocus)
        return false;
    m_bInKillFocus = true;
    const QString text = m_SavePathEdit->text();
    // A relative folder would depend on where the program was started: refused like one that
    // cannot be created.
    Failure failure;
    const QString folder =
        QDir::isAbsolutePath(text) ? CreateFolderPath(text, &failure) : QString();
    ShowFailure(failure);
    // Taken also when the settings cannot be saved now; a name they cannot hold is refused.
    if (!folder.isEmpty())
        g_ConfigSet.SetSavedPath(folder);
    const bool stored = !folder.isEmpty() && g_ConfigSet.GetSavedPath() == folder;
    if (!stored) {
        platform::ShowMessageBox(LangText("@12"), g_strWindowTitle, platform::MB_OK,
                                 platform::MB_ICONWARNING);
        m_SavePathEdit->selectAll();
        m_SavePathEdit->setFocus(Qt::OtherFocusReason);
    }
    m_bInKillFocus = false;
    return stored;
}

bool CDlgSetOpton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_SavePathEdit && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window coming up (our own message box, a menu) is no leaving of the edit;
        // OK checks the folder itself, and Cancel leaves without storing.
        QWidget* next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !m_bInKillFocus && next != m_BtnOk && next != m_BtnCancel) {
            // After the focus change has been handled, not inside another control's click.
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    OnSavePathKillFocus();
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgSetOpton::OnOkButton() {
    m_strSavePath = m_SavePathEdit->text();
    // The folder is checked and created here as well: an unusable text is never stored.
    if (m_strSavePath != g_ConfigSet.GetSavedPath() && !OnSavePathKillFocus())
        return;
    if (m_nLevel >= 0 && m_nLevel <= 3 && m_nLevel != g_ConfigSet.GetProcessLevel())
        g_ConfigSet.SetProcessLevel(m_nLevel);
    accept();
}

void CDlgSetOpton::reject() {
    if (m_bInitDone && g_ConfigSet.GetSavedPath() != m_strOpenedSavePath)
        g_ConfigSet.SetSavedPath(m_strOpenedSavePath);
    QDialog::reject();
}
