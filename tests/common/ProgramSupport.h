#pragma once
// Set-up shared by the tests of the main window and its dialogs (needs the app layer).
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"

namespace testsupport {

// A private user folder, then the program's start: its globals, its settings, the start-up
// language.
inline void StartProgram() {
    UseTemporaryUserFolder();
    InitAppGlobals();
    g_ConfigSet.Init();
    SelectStartupLanguage(g_ConfigSet);
}

// The same with the English texts whatever the settings say.
inline void StartProgramInEnglish() {
    StartProgram();
    g_ConfigSet.SetLanguage(0);
}

} // namespace testsupport
