#pragma once
// Set-up shared by the tests of the main window and its dialogs (needs the app layer).
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"

namespace testsupport {

// A private user folder, the program's globals and settings, the English texts.
inline void StartProgramInEnglish() {
    UseTemporaryUserFolder();
    InitAppGlobals();
    g_ConfigSet.Init();
    SelectStartupLanguage(g_ConfigSet);
    g_ConfigSet.SetLanguage(0);
}

} // namespace testsupport
