#pragma once
// The task-list file ("*.tsk"): one line per task with its source, output and profile, for
// other programs to read. UTF-16LE with a byte-order mark; each line is the fields, each
// followed by the separator, with blanks after the separators, and a single line feed:
//   source "$" "  " output "$" " " profile "$" "  " field4 "$" " " field5 "$" LF
// No field is quoted, so a field holding the separator or a line break would make the file
// unreadable: such a list is refused whole rather than written wrong.
#include <QList>
#include <QString>

// Separator between the fields of a line.
inline constexpr char16_t g_strTaskSep[] = u"$";
// The file's extension, without the ".".
inline constexpr char kTaskFileExt[] = "tsk";

// A task's fields of the same names (szInputPath ...).
struct TaskListLine {
    QString inputPath;
    QString outputPath;
    QString profileName;
    QString taskField4;
    QString taskField5;
};

// One line, line feed included.
QString FormatTaskLine(const TaskListLine& line);

// False when a field holds the separator, a carriage return or a line feed.
bool IsTaskFieldSafe(const QString& field);

enum class TaskFileResult { Written, UnsafeField, WriteFailed };

// Writes the lines to path at once (through a temporary file, so an old file stays whole on
// any failure). With UnsafeField nothing is written and unsafe, when given, gets the first
// field that was refused.
TaskFileResult WriteTaskListFile(const QString& path, const QList<TaskListLine>& lines,
                                 QString* unsafe = nullptr);
