#pragma once
// Program-wide globals owned by the application object, and the supported-file lists.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>

class CConfigSet;

// One wide task id per task, never reused during a run of the program.
using TaskId = quint64;

extern QString g_strProductTitle;
// Caption of the main window and of the program's message boxes.
extern QString g_strWindowTitle;
// File paths from the command line; the main dialog adds each as a task when it opens.
extern QStringList g_CommandLineFiles;
// Encoder switch to display text, filled by the property grid.
extern QMap<QString, QString> g_OptionDisplayNames;
extern QString g_strRegistryKeyName;
// ";"-separated patterns of the files the program opens ("*.avi;*.3gp;...").
extern QString g_strSupportedExts;

// One entry of the open-file filter: the description as shown and its ";"-separated patterns.
struct OpenFilterEntry {
    const char* pszDescription;
    const char* pszPatterns;
};
extern const std::array<OpenFilterEntry, 17> g_pszOpenFilter;

// The open-file filter as Qt name filters, "Description (patterns)", in table order. Qt's file
// dialogs match patterns with case on Linux, so each pattern is offered in lower and upper case
// ("*.avi *.AVI"), and "*.*" becomes "*" (files without a dot are files too). Use the dialog
// option HideNameFilterDetails to show the descriptions as written.
QStringList OpenFilterNameFilters();
// The same joined with ";;", for QFileDialog's filter argument.
QString OpenFilterString();

// True when the file name's extension (after its last ".") is one of the supported patterns,
// ignoring case.
bool IsSupportedExtension(const QString& path);

// Sets the product title, the registry key name and the supported patterns.
void InitAppGlobals();

// Forces English (language index 0) while the settings flag INIMODE is false, i.e. until the
// first orderly close of the program; and English too when the language file cannot be read.
void SelectStartupLanguage(CConfigSet& config);
