#pragma once
// The small icon the desktop shows for a file of a given name, judged by its name alone (the
// file need not exist); stands in for the system's icon lists.
#include <QIcon>
#include <QString>

// folder: a folder's icon; open: the open-folder variant.
QIcon GetFileIcon(const QString& name, bool folder, bool open);
