#pragma once
// The main window and every dialog, each made and shown as the program shows it, for tests
// that look at all of them (captions, the accessible tree).
#include "app/Globals.h"
#include "engine/ProfileList.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/DlgFileProperty.h"
#include "ui/dialogs/DlgGlbDetailSet.h"
#include "ui/dialogs/DlgSetOpton.h"
#include "ui/dialogs/DlgTaskPage.h"
#include "ui/dialogs/UserErrorInfo.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QList>
#include <functional>
#include <memory>
#include <utility>

namespace testsupport {

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// A window of type T, shown: `before` runs before it shows (its init steps), `after` once it
// shows.
template <typename T>
WindowFactory Shown(std::function<void(T&)> before = {}, std::function<void(T&)> after = {}) {
    return [before, after] {
        auto w = std::make_unique<T>();
        if (before)
            before(*w);
        w->show();
        if (after)
            after(*w);
        return std::unique_ptr<QWidget>(std::move(w));
    };
}

// Every window of the program by name: the main window, then each dialog.
inline QList<std::pair<const char*, WindowFactory>> EveryWindow() {
    return {
        {"main window", Shown<CKesraSoftwareDlg>({}, [](auto& w) { w.OnInitDialog(); })},
        {"options", Shown<CDlgSetOpton>()},
        {"task info", Shown<CDlgTaskPage>([](auto& d) {
             d.m_pGlobalTree = g_pGlobalParamTree.load();
             d.OnInitDialog();
         })},
        {"task info during a run", Shown<CDlgTaskPage>([](auto& d) {
             d.m_pGlobalTree = g_pGlobalParamTree.load();
             d.m_bReadOnly = true;
             d.OnInitDialog();
         })},
        {"detail", Shown<CDlgGlbDetailSet>([](auto& d) {
             d.m_pParamTree = g_pGlobalParamTree.load();
             d.OnInitDialog();
         })},
        {"file property", Shown<CDlgFileProperty>()},
        {"error report", Shown<UserErrorInfo>([](auto& d) {
             d.m_strOutput = QStringLiteral("Unknown encoder 'libx999'\n");
         })},
        {"about", Shown<CAboutDlg>()},
    };
}

} // namespace testsupport
