#include "ui/dialogs/DlgSetOpton.h"
#include "ui/dialogs/DialogUnits.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/OutputNaming.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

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

CDlgSetOpton::CDlgSetOpton(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Option Page"));
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    const DialogUnits du = UnitsOf(f);

    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        w->setObjectName(QString::number(id));
        w->setGeometry(du.Rect(x, y, cx, cy));
        return w;
    };
    auto radio = [&](int id, const char* text, int x, int y, int cx, int cy) {
        auto* b = new QRadioButton(QString::fromLatin1(text), this);
        place(b, id, x, y, cx, cy);
        return b;
    };
    auto button = [&](int id, const char* text, int x, int y, int cx, int cy) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        place(b, id, x, y, cx, cy);
        return b;
    };

    // Group boxes first so that the controls inside them are drawn over them.
    auto* priority =
        new QGroupBox(QStringLiteral("System Priority of The Converting Actions "), this);
    place(priority, IDC_PRIORITY_GROUP, 17, 34, 265, 40);
    auto* assocGroup = new QGroupBox(QStringLiteral("Reg Association"), this);
    place(assocGroup, IDC_ASSOC_GROUP, 7, 17, 12, 20);
    assocGroup->hide();

    m_LevelGroup = new QButtonGroup(this);
    m_LevelGroup->setExclusive(true);
    radio(IDC_NORMAL, "NORMAL", 133, 48, 40, 10);
    radio(IDC_HIGH, "High", 85, 48, 32, 10);
    radio(IDC_REAL_TIME, "Real Time", 26, 48, 52, 10);
    radio(IDC_IDLE, "IDLE", 193, 48, 32, 10);
    for (int level = 0; level < 4; ++level) {
        auto* b = findChild<QRadioButton*>(QString::number(kLevelIds[level]));
        m_LevelGroup->addButton(b, level);
        connect(b, &QRadioButton::clicked, this, [this, level] { m_nLevel = level; });
    }

    m_SavePathEdit = new QLineEdit(this);
    place(m_SavePathEdit, IDC_SAVE_PATH, 96, 13, 136, 14);
    m_SavePathEdit->installEventFilter(this);

    QPushButton* select = button(IDC_SELECT, "Select", 238, 13, 44, 14);
    m_BtnOk = button(IDC_OK, "OK", 185, 84, 44, 14);
    m_BtnCancel = button(IDCANCEL, "Cancel", 238, 84, 44, 14);
    auto* label = new QLabel(QStringLiteral("Save Default Path:"), this);
    place(label, IDC_PATH_LABEL, 16, 16, 73, 8);

    m_AssocList = new QListWidget(this);
    place(m_AssocList, IDC_ASSOC_LIST, 7, 19, 6, 12);
    m_AssocList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_AssocList->hide();
    QPushButton* checkAll = button(IDC_CHECK_ALL, "Select All", 13, 18, 6, 15);
    checkAll->hide();
    QPushButton* clearAll = button(IDC_CLEAR_ALL, "Clear All", 7, 7, 6, 15);
    clearAll->hide();

    setFixedSize(du.Rect(0, 0, 299, 111).size());

    connect(select, &QPushButton::clicked, this, &CDlgSetOpton::OnSelect);
    connect(m_BtnOk, &QPushButton::clicked, this, &CDlgSetOpton::OnOkButton);
    connect(m_BtnCancel, &QPushButton::clicked, this, &CDlgSetOpton::reject);
    connect(checkAll, &QPushButton::clicked, this, &CDlgSetOpton::OnCheckAll);
    connect(clearAll, &QPushButton::clicked, this, &CDlgSetOpton::OnClearAll);
}

CDlgSetOpton::~CDlgSetOpton() = default;

QWidget* CDlgSetOpton::GetDlgItem(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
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
    // The priority buttons inside their box, as far from its right edge as from its left.
    const QRect box = GetDlgItem(IDC_PRIORITY_GROUP)->geometry();
    QList<QWidget*> row;
    int first = box.right();
    for (QAbstractButton* b : m_LevelGroup->buttons()) {
        row << b;
        first = std::min(first, b->x());
    }
    FitRow(row, box.right() + 1 - (first - box.x()));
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
    const QString folder = QDir::isAbsolutePath(text) ? CreateFolderPath(text) : QString();
    const bool stored = !folder.isEmpty() && g_ConfigSet.SetSavedPath(folder);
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
