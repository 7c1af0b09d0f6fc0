#include "engine/TaskRecipes.h"

#include "app/TextHelpers.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ProfileList.h"
#include "platform/FileNames.h"

#include <QFileInfo>

QString OutputPathFor(const QString& folder, const QString& inputPath, const QString& profile,
                      bool unique) {
    return OutputPathWithType(folder, inputPath, GetProfileTargetType(profile), unique);
}

QString OutputPathWithType(const QString& folder, const QString& inputPath,
                           const QString& targetType, bool unique) {
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    // A source name that is not UTF-8 gives an output name that is.
    path += platform::ReadableFileName(SplitPath(inputPath).name) + u'.' + targetType;
    return unique ? MakeUniqueFileName(path) : path;
}

QString RetypedOutputPath(const QString& path, const QString& targetType) {
    const SplitPathParts parts = SplitPath(path);
    return parts.drive + parts.folder + parts.name + u'.' + targetType;
}

bool ChooseRowOutput(const TaskRecord& task, const GlobalRowSettings& global, RowOutput* out,
                     QString* why) {
    *out = {};
    out->global = task.bUseGlobal != 0 || task.szOutputPath.isEmpty();
    if (out->global) {
        const QString folder = MakeFolderPath(global.destFolder, why);
        if (folder.isEmpty()) {
            out->path = global.destFolder;
            return false;
        }
        out->path = OutputPathWithType(folder, task.szInputPath, global.targetType);
        out->options = global.options;
        out->profile = global.profile;
        out->summary = global.summary;
        return true;
    }
    const QString folder = QFileInfo(task.szOutputPath).absolutePath();
    if (!QFileInfo::exists(folder) && MakeFolderPath(folder, why).isEmpty()) {
        out->path = folder;
        return false;
    }
    out->path = MakeUniqueFileName(LeftTrimmed(task.szOutputPath));
    out->options = GetParamFromTree(task.pParamTree);
    return true;
}

void TakeGlobalSettings(TaskRecord& task, const QString& outputPath) {
    task.szProfileName = g_GlobalOutput.szProfileName;
    if (!outputPath.isEmpty())
        task.szOutputPath = outputPath;
    task.szParamSummary = g_GlobalOutput.szParamSummary;
}

SourceFields ReadSourceFields(const QString& path) {
    const SplitPathParts parts = SplitPath(path);
    const qint64 size = platform::FileSizeOf(path);
    return {platform::ReadableFileName(parts.name),
            platform::ReadableFileName(parts.drive + parts.folder),
            QStringLiteral("%1KB").arg(size > 0 ? size / 1024 : 0)};
}

void SetSourceFields(TaskRecord& task, const SourceFields& fields) {
    task.szInputTitle = fields.inputTitle;
    task.szInputFolder = fields.inputFolder;
    task.szFileSize = fields.fileSize;
}

namespace {

int FindWhole(const QStringList& names, const QString& name, Qt::CaseSensitivity cs) {
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, cs) == 0)
            return i;
    }
    return -1;
}

// The first item, from first on and round to the items before it, that starts with name.
int FindPrefix(const QStringList& names, const QString& name, int first) {
    const int count = int(names.size());
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        if (names.at(i).startsWith(name, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace

int FindProfileIndex(const QStringList& names, const QString& name, ProfileMatch rule) {
    if (rule == ProfileMatch::WholeThenPrefix) {
        const int whole = FindWhole(names, name, Qt::CaseInsensitive);
        return whole >= 0 || name.isEmpty() ? whole : FindPrefix(names, name, 0);
    }
    // The exact name first: a prefix search alone would take "MPEG-2 Video HQ" for
    // "MPEG-2 Video" when that item comes later.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        if (const int whole = FindWhole(names, name, cs); whole >= 0)
            return whole;
    }
    return names.isEmpty() ? -1 : FindPrefix(names, name, 1 % int(names.size()));
}
