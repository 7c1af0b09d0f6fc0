#include "ui/mainwindow/TaskListFile.h"

#include "platform/TextFile.h"

QString FormatTaskLine(const TaskListLine& line) {
    const QString sep = QString::fromUtf16(g_strTaskSep);
    return line.inputPath + sep + QStringLiteral("  ") + line.outputPath + sep +
           QStringLiteral(" ") + line.profileName + sep + QStringLiteral("  ") + line.taskField4 +
           sep + QStringLiteral(" ") + line.taskField5 + sep + QStringLiteral("\n");
}

bool IsTaskFieldSafe(const QString& field) {
    return !field.contains(QString::fromUtf16(g_strTaskSep)) && !field.contains(u'\n') &&
           !field.contains(u'\r');
}

TaskFileResult WriteTaskListFile(const QString& path, const QList<TaskListLine>& lines,
                                 QString* unsafe) {
    QString text;
    for (const TaskListLine& line : lines) {
        for (const QString* field : {&line.inputPath, &line.outputPath, &line.profileName,
                                     &line.taskField4, &line.taskField5}) {
            if (!IsTaskFieldSafe(*field)) {
                if (unsafe)
                    *unsafe = *field;
                return TaskFileResult::UnsafeField;
            }
        }
        text += FormatTaskLine(line);
    }
    return platform::TextFile::Write(path, text, platform::TextFile::Encoding::Utf16LeBom)
               ? TaskFileResult::Written
               : TaskFileResult::WriteFailed;
}
