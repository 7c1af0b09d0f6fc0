#include "ui/mainwindow/TaskListPart.h"

#include "app/ConfigSet.h"
#include "engine/OutputNaming.h"
#include "engine/ProfileList.h"
#include "engine/TaskRecipes.h"
#include "engine/TaskStore.h"
#include "platform/FileNames.h"
#include "ui/images/FileIcon.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QDir>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QTableWidgetItem>
#include <optional>
#include <utility>

namespace {

constexpr int kBlack = 0x000000;
constexpr int kOwnSettings = 0x000080; // dark red, red in the low byte

// Swaps row `from` with its neighbour `to` (one place up or down), carrying the row's texts,
// icon, id and colours; the neighbour keeps its own through the list's row shifting.
void MoveRow(CListCtrlEx* list, int from, int to) {
    const int columns = list->columnCount();
    QStringList texts;
    for (int c = 0; c < columns; ++c)
        texts << list->GetItemText(from, c);
    const QTableWidgetItem* first = list->item(from, 0);
    const QIcon icon = first ? first->icon() : QIcon();
    const int text = list->GetItemTextColor(from);
    const int bk = list->GetItemBkColor(from);
    list->DeleteItem(from);
    const int row = list->InsertItem(to, texts.value(0), icon);
    for (int c = 1; c < columns; ++c)
        list->SetItemText(row, c, texts.at(c));
    if (text != CListCtrlEx::kKeepColor || bk != CListCtrlEx::kKeepColor)
        list->SetItemColor(row, text, bk);
    list->SetItemSelected(row, true);
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::NoUpdate);
}

// "path: why", the path as the user can read it.
QString LeftOutLine(const QString& path, const QString& why) {
    return platform::ReadableFileName(path) + QStringLiteral(": ") + why;
}

// The text of why a path was left out, where the user is told; null where not.
const char* LeftOutKey(TaskListPart::LeftOut why, bool named) {
    using W = TaskListPart::LeftOut;
    switch (why) {
    case W::NotPlainFile:
        return "@441";
    case W::NameNotFound:
        return "@442";
    case W::Missing:
        return named ? "@615" : nullptr;
    case W::Folder:
        return named ? "@617" : nullptr;
    case W::NoExtension:
        return named ? "@616" : nullptr;
    case W::None:
        break;
    }
    return nullptr;
}

} // namespace

void TaskListPart::CreateColumns(const QFontMetrics& metrics) {
    const int avg = std::max(1, metrics.averageCharWidth());
    struct Col {
        const char* key;
        Qt::Alignment align;
        int chars;
    };
    const Col cols[] = {
        {"@13", Qt::AlignLeft, 14},    {"@14", Qt::AlignRight, 10}, {"@16", Qt::AlignLeft, 20},
        {"@17", Qt::AlignHCenter, 10}, {"@18", Qt::AlignLeft, 18},  {"@19", Qt::AlignLeft, 15},
        {"@20", Qt::AlignLeft, 100},
    };
    int c = 0;
    for (const Col& col : cols)
        m_Host.list->InsertColumn(c++, LangText(col.key), col.align, col.chars * avg);
    m_Host.list->InsertColumn(COL_ID, QString(), Qt::AlignLeft, 0);
}

bool TaskListPart::AddFile(const QString& pathIn, LeftOut* why) {
    LeftOut ignored;
    if (!why)
        why = &ignored;
    *why = LeftOut::None;
    // A name with blanks at its ends is taken as it is when such a file exists. A name that a
    // dialog or a link decoded with replacement characters is looked up in its folder.
    QString path = platform::FindFileShownAs(pathIn);
    platform::FileKind kind = platform::KindOfFile(path);
    if (kind == platform::FileKind::Missing) {
        path = platform::FindFileShownAs(pathIn.trimmed());
        kind = platform::KindOfFile(path);
    }
    if (kind == platform::FileKind::Missing) {
        *why = path.contains(QChar::ReplacementCharacter) ? LeftOut::NameNotFound
                                                          : LeftOut::Missing;
        return false;
    }
    // A folder is no video. A pipe, a device or a socket would hold up its probe and the run.
    if (kind == platform::FileKind::Other)
        *why = LeftOut::NotPlainFile;
    else if (kind == platform::FileKind::Folder)
        *why = LeftOut::Folder;
    if (kind != platform::FileKind::Regular)
        return false;
    // Only text operations: the name may hold bytes that are not UTF-8.
    path = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);

    // Duplicate test through the path index; an entry whose task has gone or changed its
    // source no longer counts.
    if (auto it = m_PathIndex.constFind(path); it != m_PathIndex.cend()) {
        bool known = false;
        g_TaskMap.Read(it.value(), [&](const TaskRecord& t) { known = t.szInputPath == path; });
        if (known)
            return false;
    }
    const QString ext = GetFileExtension(path).toLower();
    if (ext.isEmpty()) {
        *why = LeftOut::NoExtension;
        return false;
    }

    auto task = std::make_shared<TaskRecord>();
    task->szInputPath = path;
    task->szInputExt = ext;
    task->nAspectMode = g_GlobalOutput.nAspectMode;
    TakeGlobalSettings(*task, OutputPathFor(g_GlobalOutput.szDestFolder, path,
                                            g_GlobalOutput.szProfileName));

    const RowChange outer = std::exchange(m_Changing, RowChange::Adding);
    const TaskId id = g_TaskMap.AddForProbe(task);
    m_PathIndex.insert(path, id);
    ShowRow(id, false);
    m_Host.rowAdded();
    m_Changing = outer;
    m_Host.countsChanged();
    return true;
}

void TaskListPart::ShowRow(TaskId id, bool bUpdate) {
    // The probe threads and the worker write records under the task lock: the row is filled
    // from a copy, without it.
    CListCtrlEx* list = m_Host.list;
    std::optional<TaskRecord> task = g_TaskMap.Snapshot(id);
    if (!task)
        return;
    if (const int row = bUpdate ? list->FindTaskRow(id) : -1; row >= 0) {
        list->SetItemText(row, COL_NAME,
                                task->szInputTitle + QLatin1Char('.') + task->szInputExt);
        list->SetItemText(row, COL_FOLDER, task->szInputFolder);
        list->SetItemText(row, COL_OUTPUT, task->szOutputPath);
        list->SetItemText(row, COL_PROFILE, task->szProfileName);
        list->SetItemText(row, COL_SUMMARY, task->szParamSummary);
        list->SetItemColor(row, task->bUseGlobal ? kBlack : kOwnSettings,
                                 CListCtrlEx::kKeepColor);
        return;
    }
    // Insert at the end (also an update whose row has gone): the first showing fills the
    // task's source fields.
    const SourceFields fields = ReadSourceFields(task->szInputPath);
    const bool found = g_TaskMap.Change(id, [&](TaskRecord& t) {
        SetSourceFields(t, fields);
        t.szOutputFolder = g_GlobalOutput.szDestFolder;
        // A task that comes back keeps its own settings; only a new one starts on global ones.
        if (!bUpdate)
            t.bUseGlobal = 1;
        task = t;
    });
    if (!found)
        return;
    const QString shown = task->szInputTitle + QLatin1Char('.') + task->szInputExt;
    const int row = list->InsertItem(list->GetItemCount(), shown, GetFileIcon(shown, false, false));
    list->SetItemText(row, COL_SIZE, task->szFileSize);
    list->SetItemText(row, COL_FOLDER, task->szInputFolder);
    list->SetItemText(row, COL_OUTPUT, task->szOutputPath);
    list->SetItemText(row, COL_PROFILE, task->szProfileName);
    list->SetItemText(row, COL_SUMMARY, task->szParamSummary);
    list->SetItemTaskId(row, id);
    if (m_bBatchSelect) {
        if (m_nBatchFirst < 0)
            m_nBatchFirst = row;
        m_nBatchLast = row;
    } else {
        list->SetItemSelected(row, true);
    }
    list->SetItemColor(row, task->bUseGlobal ? kBlack : kOwnSettings,
                             CListCtrlEx::kKeepColor);
}

QStringList TaskListPart::AddFiles(const QStringList& paths, bool named) {
    const RowChange outer = std::exchange(m_Changing, RowChange::Adding);
    // One selection range for the whole action: a range per row would make every later row
    // insertion walk all of them.
    m_bBatchSelect = true;
    m_nBatchFirst = m_nBatchLast = -1;
    QStringList leftOut;
    for (const QString& p : paths) {
        LeftOut why = LeftOut::None;
        AddFile(p, &why);
        if (const char* key = LeftOutKey(why, named))
            leftOut << LeftOutLine(p, LangText(key));
    }
    m_bBatchSelect = false;
    if (m_nBatchFirst >= 0) {
        QAbstractItemModel* model = m_Host.list->model();
        m_Host.list->selectionModel()->select(
            QItemSelection(model->index(m_nBatchFirst, 0),
                           model->index(m_nBatchLast, model->columnCount() - 1)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_Changing = outer;
    m_Host.countsChanged();
    return leftOut;
}

void TaskListPart::MoveSelected(int step) {
    CListCtrlEx* list = m_Host.list;
    const int count = list->GetItemCount();
    if (count <= 1)
        return;
    const RowChange outer = std::exchange(m_Changing, RowChange::Moving);
    // The row nearest the end it moves to goes first, so a selected block moves as a block.
    const bool up = step < 0;
    for (int n = up ? 1 : count - 2; up ? n < count : n >= 0; n += up ? 1 : -1) {
        if (list->IsItemSelected(n) && !list->IsItemSelected(n + step))
            MoveRow(list, n, n + step);
    }
    m_Changing = outer;
}

TaskListPart::Removed TaskListPart::RemoveSelected() {
    CListCtrlEx* list = m_Host.list;
    const QList<int> rows = list->GetSelectedItems();
    Removed removed;
    if (rows.isEmpty())
        return removed;
    const RowChange outer = std::exchange(m_Changing, RowChange::Deleting);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (const TaskId id = list->GetItemTaskId(*it)) {
            removed.tasks << id;
            RemoveTask(id);
        }
        list->DeleteItem(*it);
        ++removed.rows;
    }
    m_Changing = outer;
    return removed;
}

void TaskListPart::RemoveTask(TaskId id) {
    if (const std::optional<TaskRecord> task = g_TaskMap.Remove(id))
        m_PathIndex.remove(task->szInputPath);
}

void TaskListPart::RemoveAllTasks() {
    g_TaskMap.Clear();
    m_PathIndex.clear();
}

void TaskListPart::SourceChanged(TaskId id, const QString& oldSource, const QString& newSource) {
    if (m_PathIndex.value(oldSource) == id)
        m_PathIndex.remove(oldSource);
    m_PathIndex.insert(newSource, id);
}
