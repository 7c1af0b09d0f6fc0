// The window's command table, one row per command, and the dispatcher that runs it. The menus
// take their texts, language keys and check marks from the same rows.
#include "app/KesraSoftwareApp.h"
#include "platform/gui/Looks.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

std::span<const CommandEntry> CKesraSoftwareDlg::GetMessageMap() {
    using D = CKesraSoftwareDlg;
    using namespace platform;
    // A look: its id goes to OnApplicationLook; the looks without a menu item have no text.
    auto look = [](int id, const char* text,
                   CommandEntry::UpdateHandler update = &D::OnUpdateApplicationLook) {
        return CommandEntry{.id = id,
                            .idHandler = &D::OnApplicationLook,
                            .update = update,
                            .text = text,
                            .checkable = true};
    };
    // A Set Language item; the ones without a key keep their text in every language.
    auto language = [](int id, const char* key, const char* text) {
        return CommandEntry{.id = id,
                            .idHandler = &D::OnLanguage,
                            .update = &D::OnUpdateLanguage,
                            .key = key,
                            .text = text,
                            .checkable = true};
    };
    static const CommandEntry map[] = {
        // Tasks
        {.id = IDC_ADD_FILE, .handler = &D::OnAddFileButton},
        {.id = ID_ADD_FILE, .handler = &D::OnAddFile, .key = "@120", .text = "&Add File"},
        {.id = ID_OPEN_FOLDER, .handler = &D::OnOpenFolder, .key = "@172", .text = "Add &Folder"},
        {.id = ID_READD_CONVERTED,
         .handler = &D::OnReAddConverted,
         .update = &D::OnUpdateSelectedCompleted,
         .key = "@154"},
        {.id = ID_DELETE,
         .handler = &D::OnDelete,
         .update = &D::OnUpdateRemove,
         .key = "@126",
         .text = "&Delete"},
        {.id = ID_SELECT_ALL,
         .handler = &D::OnSelectAll,
         .update = &D::OnUpdateSelectAll,
         .key = "@125",
         .text = "Select &All"},
        {.id = IDC_UP, .handler = &D::OnMoveUp},
        {.id = IDC_DOWN, .handler = &D::OnMoveDown},
        {.id = ID_FILE_NEW, .key = "@121"},
        // Exit belongs to the application object.
        {.id = CKesraSoftwareApp::ID_APP_EXIT, .key = "@123", .text = "E&xit"},
        // Profile and destination
        {.id = IDC_DETAIL, .handler = &D::OnDetail},
        {.id = IDC_OPEN_DIR, .handler = &D::OnOpenDir},
        {.id = IDC_EXPLORE, .handler = &D::OnExplore},
        // Conversion run
        {.id = IDC_CONVERT_ALL, .handler = &D::OnConvertAll},
        {.id = IDC_CONVERT_SELECTED, .handler = &D::OnConvertSelected},
        {.id = IDC_STOP_CONVERT, .handler = &D::OnStopConvert},
        // Preview
        {.id = IDC_PLAY, .handler = &D::OnPlay},
        {.id = ID_PLAY,
         .handler = &D::OnPlay,
         .update = &D::OnUpdateNeedsSelection,
         .key = "@127",
         .text = "&Play"},
        {.id = IDC_PAUSE, .handler = &D::OnPause},
        {.id = IDC_STOP, .handler = &D::OnPreviewStop},
        {.id = IDC_SET_START, .handler = &D::OnSetStart},
        {.id = IDC_SET_STOP, .handler = &D::OnSetStop},
        {.id = ID_PLAY_CONVERTED,
         .handler = &D::OnPlayConverted,
         .update = &D::OnUpdateSelectedCompleted,
         .key = "@153",
         .text = "Play &Converted File"},
        {.id = ID_OPEN_CONVERTED_FOLDER,
         .handler = &D::OnOpenConvertedFolder,
         .update = &D::OnUpdateSelectedCompleted,
         .key = "@162",
         .text = "&Open Converted Files Folder"},
        // Dialogs
        {.id = ID_PROPERTY,
         .handler = &D::OnProperty,
         .update = &D::OnUpdateNeedsSelection,
         .key = "@131",
         .text = "&Property"},
        {.id = ID_TASK_INFO, .handler = &D::OnTaskInfo, .update = &D::OnUpdateNeedsSelection},
        {.id = ID_TASK_INFO_MENU,
         .handler = &D::OnTaskInfo,
         .update = &D::OnUpdateNeedsSelection,
         .key = "@128",
         .text = "&Task Info"},
        {.id = ID_OPTIONS, .handler = &D::OnOptions, .key = "@129"},
        {.id = ID_SAVE_TASK,
         .handler = &D::OnSaveTask,
         .update = &D::OnUpdateSaveTask,
         .key = "@122"},
        // Help
        {.id = ID_ABOUT, .handler = &D::OnAbout, .key = "@141", .text = "&About"},
        {.id = ID_FEEDBACK, .handler = &D::OnFeedback, .key = "@140", .text = "&Feedback"},
        {.id = ID_HELP, .handler = &D::OnHelpContents},
        {.id = ID_HELP_CONTENTS, .handler = &D::OnHelpContents, .key = "@137", .text = "&Contents"},
        // View: the preview panel, the looks, the languages
        {.id = ID_VIEW_PREVIEW,
         .handler = &D::OnViewPreview,
         .update = &D::OnUpdateViewPreview,
         .key = "@167",
         .text = "View &Preview",
         .checkable = true},
        look(kLookOffice2000, "Office &2000"),
        look(kLookOfficeXP, "Office &XP"),
        look(kLookOffice2003, "Office 200&3"),
        look(kLookWindowsXP, nullptr),
        look(kLookVS2005, nullptr, nullptr),
        look(kLookBlue, "&Blue Style"),
        look(kLookBlack, "B&lack Style"),
        look(kLookSilver, "&Silver Style"),
        look(kLookAqua, "&Aqua Style"),
        look(kLookVS2008, nullptr, nullptr),
        language(ID_LANG_ENGLISH, "@133", "&English"),
        language(ID_LANG_CHINESE, "@134", "&Chinese(Simplified)"),
        language(ID_LANG_BIG5, nullptr, "Chinese(&Traditional)"),
        language(ID_LANG_JAPANESE, "@135", "&Japanese"),
        language(ID_LANG_GERMAN, nullptr, "&German"),
        language(ID_LANG_FRENCH, nullptr, "&French"),
        language(ID_LANG_SPANISH, nullptr, "&Spanish"),
    };
    return map;
}

const CommandEntry* FindCommand(int id) {
    for (const CommandEntry& e : CKesraSoftwareDlg::GetMessageMap()) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

bool CKesraSoftwareDlg::OnCmdMsg(int id) {
    const CommandEntry* e = FindCommand(id);
    if (e && e->handler) {
        (this->*e->handler)();
        return true;
    }
    if (e && e->idHandler) {
        (this->*e->idHandler)(id);
        return true;
    }
    return theApp.OnCommand(id);
}

bool CKesraSoftwareDlg::OnUpdateCmdUI(int id, CommandUi& cmdUI) {
    cmdUI.m_nID = id;
    const CommandEntry* e = FindCommand(id);
    if (!e || !e->update)
        return false;
    (this->*e->update)(cmdUI);
    return true;
}
