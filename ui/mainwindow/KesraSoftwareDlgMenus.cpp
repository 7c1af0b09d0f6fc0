// The menu bar (menu 128), the list's context menu (menu 105), their translation, the update
// handlers, the looks and the language commands.
#include "app/ConfigSet.h"
#include "app/KesraSoftwareApp.h"
#include "app/TextHelpers.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "platform/gui/Looks.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QAction>
#include <algorithm>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

namespace {

// Popups met so far by the menu translation; callers reset it before translating.
int g_nMenuLevel = 0;

const char* const kPopupKeys[] = {"@119", "@124", "@130", "@132", "@166", "@136"};

// One item of a menu: a command (id != 0; its row in the command table gives its text, language
// key and check mark), a separator (id 0, no children) or a popup (its text and children).
struct MenuDef {
    int id = 0;
    const char* text = nullptr;
    std::vector<MenuDef> children;
};

MenuDef Item(int id) {
    return {.id = id, .children = {}};
}

MenuDef Popup(const char* text, std::vector<MenuDef> children) {
    return {.text = text, .children = std::move(children)};
}

std::vector<MenuDef> MenuBarDef() {
    using D = CKesraSoftwareDlg;
    using namespace platform;
    const MenuDef sep;
    return {
        Popup("&File", {Item(D::ID_ADD_FILE), Item(D::ID_OPEN_FOLDER), sep,
                        Item(CKesraSoftwareApp::ID_APP_EXIT)}),
        Popup("&Edit", {Item(D::ID_SELECT_ALL), Item(D::ID_DELETE), sep, Item(D::ID_PLAY),
                        Item(D::ID_TASK_INFO_MENU)}),
        Popup("&View",
              {Item(D::ID_PROPERTY), sep,
               Popup("Set &Language",
                     {Item(D::ID_LANG_ENGLISH), Item(D::ID_LANG_CHINESE), Item(D::ID_LANG_BIG5),
                      Item(D::ID_LANG_JAPANESE), Item(D::ID_LANG_GERMAN), Item(D::ID_LANG_FRENCH),
                      Item(D::ID_LANG_SPANISH)}),
               sep,
               Popup("Application &Look",
                     {Item(kLookOffice2000), Item(kLookOfficeXP), Item(kLookOffice2003),
                      Item(kLookBlack), Item(kLookSilver), Item(kLookAqua), Item(kLookBlue)}),
               sep, Item(D::ID_VIEW_PREVIEW)}),
        Popup("&Help", {Item(D::ID_HELP_CONTENTS), Item(D::ID_FEEDBACK), sep, Item(D::ID_ABOUT)}),
    };
}

std::vector<MenuDef> ContextMenuDef() {
    using D = CKesraSoftwareDlg;
    const MenuDef sep;
    return {Item(D::ID_ADD_FILE),
            Item(D::ID_DELETE),
            sep,
            Item(D::ID_TASK_INFO_MENU),
            sep,
            Item(D::ID_PLAY),
            Item(D::ID_PLAY_CONVERTED),
            sep,
            Item(D::ID_OPEN_CONVERTED_FOLDER),
            sep,
            Item(D::ID_PROPERTY)};
}

// Language key of a command item; empty for items that keep their text.
QString CommandKey(int id) {
    const CommandEntry* e = FindCommand(id);
    return e && e->key ? QString::fromLatin1(e->key) : QString();
}

// The Set Language commands and the language each selects (CConfigSet::SetLanguage's index).
struct LanguageCommand {
    int id;
    int index;
};
constexpr LanguageCommand kLanguageCommands[] = {
    {CKesraSoftwareDlg::ID_LANG_ENGLISH, 0},  {CKesraSoftwareDlg::ID_LANG_CHINESE, 1},
    {CKesraSoftwareDlg::ID_LANG_JAPANESE, 2}, {CKesraSoftwareDlg::ID_LANG_BIG5, 3},
    {CKesraSoftwareDlg::ID_LANG_FRENCH, 4},   {CKesraSoftwareDlg::ID_LANG_GERMAN, 5},
    {CKesraSoftwareDlg::ID_LANG_SPANISH, 6},
};

int LanguageOfCommand(int id) {
    for (const LanguageCommand& c : kLanguageCommands) {
        if (c.id == id)
            return c.index;
    }
    return 0;
}

} // namespace

static void FillMenu(CKesraSoftwareDlg* dlg, QMenu* menu, const std::vector<MenuDef>& items) {
    for (const MenuDef& d : items) {
        if (!d.children.empty()) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(d.text));
            FillMenu(dlg, sub, d.children);
            QObject::connect(sub, &QMenu::aboutToShow, dlg,
                             [dlg, sub] { dlg->OnInitMenuPopup(sub); });
        } else if (d.id == 0) {
            menu->addSeparator();
        } else {
            const CommandEntry* e = FindCommand(d.id);
            QAction* a = menu->addAction(QString::fromUtf8(e ? e->text : nullptr));
            a->setData(d.id);
            a->setCheckable(e && e->checkable);
            const int id = d.id;
            QObject::connect(a, &QAction::triggered, dlg, [dlg, id] { dlg->OnCmdMsg(id); });
        }
    }
}

void CKesraSoftwareDlg::CreateMenuBar() {
    m_MenuBar = new QMenuBar(this);
    m_MenuBar->setObjectName(QStringLiteral("m_MenuBar"));
    m_MenuBar->setNativeMenuBar(false);
    for (const MenuDef& top : MenuBarDef()) {
        QMenu* menu = m_MenuBar->addMenu(QString::fromUtf8(top.text));
        FillMenu(this, menu, top.children);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnInitMenuPopup(menu); });
    }
    g_nMenuLevel = 0;
    TranslateMenuBar();
}

QAction* CKesraSoftwareDlg::FindMenuAction(int id) const {
    for (QAction* a : m_MenuBar->findChildren<QAction*>()) {
        if (!a->menu() && !a->isSeparator() && a->data().toInt() == id)
            return a;
    }
    return nullptr;
}

void CKesraSoftwareDlg::TranslateMenu(QMenu* menu) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            if (g_nMenuLevel < 6)
                a->setText(LangText(kPopupKeys[g_nMenuLevel]));
            ++g_nMenuLevel;
            TranslateMenu(sub);
            continue;
        }
        const QString key = CommandKey(a->data().toInt());
        if (!key.isEmpty())
            a->setText(LangText(key));
    }
}

void CKesraSoftwareDlg::TranslateMenuBar() {
    for (QAction* a : m_MenuBar->actions()) {
        if (QMenu* sub = a->menu()) {
            if (g_nMenuLevel < 6)
                a->setText(LangText(kPopupKeys[g_nMenuLevel]));
            ++g_nMenuLevel;
            TranslateMenu(sub);
        }
    }
}

void CKesraSoftwareDlg::ApplyLanguage() {
    struct Target {
        int id;
        bool tooltip;
        const char* key;
    };
    static const Target targets[] = {
        {IDC_ADD_FILE, false, "@21"},
        {ID_DELETE, false, "@22"},
        {ID_SAVE_TASK, false, "@23"},
        {ID_PROPERTY, false, "@24"},
        {ID_TASK_INFO, false, "@25"},
        {ID_OPTIONS, false, "@26"},
        {CKesraSoftwareApp::ID_APP_EXIT, false, "@27"},
        {IDC_PROFILE_LABEL, false, "@29"},
        {IDC_DEST_LABEL, false, "@30"},
        {IDC_DETAIL, false, "@32"},
        {IDC_OPEN_DIR, false, "@171"},
        {IDC_CONVERT_ALL, true, "@34"},
        {IDC_STOP_CONVERT, true, "@35"},
        {IDC_INPUT_LABEL, false, "@146"},
        {IDC_UP, false, "@148"},
        {IDC_DOWN, false, "@149"},
        {IDC_CONVERT_SELECTED, true, "@150"},
        {IDC_PLAY, true, "@159"},
        {IDC_PAUSE, true, "@160"},
        {IDC_STOP, true, "@161"},
        {IDC_SET_START, true, "@53"},
        {IDC_SET_STOP, true, "@54"},
    };
    for (const Target& t : targets) {
        QWidget* w = GetDlgItem(t.id);
        const QString text = LangText(t.key);
        if (t.tooltip)
            w->setToolTip(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(text);
    }
    // Names a screen reader reads for controls that show no text of their own (an image, a
    // number); the profile and destination rows are named by their labels.
    static const std::pair<int, const char*> names[] = {
        {IDC_CONVERT_ALL, "@601"}, {IDC_CONVERT_SELECTED, "@602"}, {IDC_STOP_CONVERT, "@603"},
        {IDC_PLAY, "@159"},        {IDC_PAUSE, "@160"},            {IDC_STOP, "@161"},
        {IDC_SET_START, "@604"},   {IDC_SET_STOP, "@605"},         {IDC_START_TIME, "@606"},
        {IDC_STOP_TIME, "@607"},   {IDC_SLIDER, "@608"},           {IDC_PROGRESS, "@609"},
        {IDC_TASK_LIST, "@610"},
    };
    for (const auto& [id, key] : names)
        GetDlgItem(id)->setAccessibleName(LangText(key));
    m_DestBrowse->setText(LangText("@611"));
    SetPaneText(0, LangText("@106"));
    ApplyColumnHeaders();
    ApplyLanguageGrid();
    UpdateStatusCounts();
    g_nMenuLevel = 0;
    TranslateMenuBar();
    m_MenuBar->setGeometry(m_MenuPlace->geometry());
    UpdateTitle();
}

void CKesraSoftwareDlg::ApplyColumnHeaders() {
    static const char* const keys[] = {"@13", "@14", "@16", "@17", "@18", "@19", "@20"};
    for (int c = 0; c < 7; ++c)
        m_TaskList->SetColumnHeading(c, LangText(keys[c]));
}

void CKesraSoftwareDlg::UpdateTitle() {
    g_strWindowTitle = g_strProductTitle;
    if (!g_strWindowTitle.isEmpty())
        setWindowTitle(g_strWindowTitle);
}

void CKesraSoftwareDlg::ChangeLanguage(int index) {
    QString why;
    if (!g_ConfigSet.SetLanguage(index, &why)) {
        // The texts stay as they are: the user hears why.
        platform::ShowMessageBox(SubstituteText(LangText(QStringLiteral("@505")), {why}),
                                 g_strWindowTitle, platform::MB_OK, platform::MB_ICONWARNING);
        return;
    }
    ApplyLanguage();
    update();
}

void CKesraSoftwareDlg::OnLanguage(int id) {
    ChangeLanguage(LanguageOfCommand(id));
}

void CKesraSoftwareDlg::OnApplicationLook(int id) {
    m_nAppLook = id;
    // An unknown id keeps the look in use and is saved back unchanged.
    platform::ApplyLook(id);
    update();
    platform::SaveLook(m_nAppLook);
}

// ---- Update handlers -----------------------------------------------------------------------

void CKesraSoftwareDlg::OnUpdateSelectAll(CommandUi& cmdUI) {
    cmdUI.Enable(m_TaskList->GetItemCount() > 1);
}

void CKesraSoftwareDlg::OnUpdateNeedsSelection(CommandUi& cmdUI) {
    cmdUI.Enable(m_TaskList->GetSelectedCount() > 0);
}

void CKesraSoftwareDlg::OnUpdateRemove(CommandUi& cmdUI) {
    cmdUI.Enable(m_TaskList->GetSelectedCount() > 0 && !IsConverting());
}

void CKesraSoftwareDlg::OnRunShownChanged() {
    const bool idle = !IsConverting();
    m_BtnDelete->setEnabled(idle);
    m_BtnUp->setEnabled(idle);
    m_BtnDown->setEnabled(idle);
    // The line that Remove was held back is over with the run.
    if (idle)
        m_StatusBar->clearMessage();
}

void CKesraSoftwareDlg::OnUpdateSaveTask(CommandUi& cmdUI) {
    cmdUI.Enable(m_TaskList->GetItemCount() > 0);
}

void CKesraSoftwareDlg::OnUpdateSelectedCompleted(CommandUi& cmdUI) {
    const QList<int> rows = m_TaskList->GetSelectedItems();
    cmdUI.Enable(!rows.isEmpty() && g_TaskMap.RunState(m_TaskList->GetItemTaskId(rows.last()))
                                             .status == TaskStatus::Completed);
}

void CKesraSoftwareDlg::OnUpdateViewPreview(CommandUi& cmdUI) {
    cmdUI.SetCheck(!g_ConfigSet.GetHidePreview());
}

void CKesraSoftwareDlg::OnUpdateApplicationLook(CommandUi& cmdUI) {
    cmdUI.SetCheck(m_nAppLook == cmdUI.m_nID);
}

void CKesraSoftwareDlg::OnUpdateLanguage(CommandUi& cmdUI) {
    cmdUI.SetCheck(g_ConfigSet.GetLanguageIndex() == LanguageOfCommand(cmdUI.m_nID));
}

void CKesraSoftwareDlg::OnInitMenuPopup(QMenu* popup) {
    for (QAction* a : popup->actions()) {
        if (a->isSeparator() || a->menu())
            continue;
        CommandUi ui;
        if (!OnUpdateCmdUI(a->data().toInt(), ui))
            continue; // no handler: the item keeps its state
        a->setEnabled(ui.m_bEnabled);
        if (ui.m_bCheckSet) {
            a->setCheckable(true);
            a->setChecked(ui.m_bChecked);
        }
    }
}

std::unique_ptr<QMenu> CKesraSoftwareDlg::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    FillMenu(this, menu.get(), ContextMenuDef());
    g_nMenuLevel = 0;
    TranslateMenu(menu.get());
    OnInitMenuPopup(menu.get());
    return menu;
}

void CKesraSoftwareDlg::OnContextMenu(const QPoint& globalPos) {
    const QRect listRect(m_TaskList->mapToGlobal(QPoint(0, 0)), m_TaskList->size());
    if (!listRect.contains(globalPos))
        return;
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    menu->exec(globalPos);
}

void CKesraSoftwareDlg::OnContextMenuKey() {
    // At the current row (else the last selected one), scrolled into view; at the list's top
    // when it has no rows, where Add File is still of use.
    int row = m_TaskList->currentRow();
    if (row < 0)
        row = m_TaskList->GetLastSelectedItem();
    QPoint at(0, 0);
    if (row >= 0) {
        const QModelIndex index = m_TaskList->model()->index(row, 0);
        m_TaskList->scrollTo(index);
        const QRect cell = m_TaskList->visualRect(index);
        at = QPoint(cell.left() + cell.height(), cell.bottom());
    }
    at.setX(std::clamp(at.x(), 0, std::max(0, m_TaskList->viewport()->width() - 1)));
    at.setY(std::clamp(at.y(), 0, std::max(0, m_TaskList->viewport()->height() - 1)));
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    menu->exec(m_TaskList->viewport()->mapToGlobal(at));
}

void CKesraSoftwareDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse)
        OnContextMenu(event->globalPos());
    else if (m_TaskList->hasFocus())
        OnContextMenuKey(); // the menu key, which gives no point of its own
}
