#include "ui/widgets/PropertyGridFill.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/NumberText.h"
#include "engine/OptionString.h"
#include "ui/widgets/PropertyGrid.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// A stored number shown with its unit; kilo units in thousands, as the choices read.
QString NumberWithUnit(const _param_CELL& cell) {
    double v = LeadingNumber(cell.SValue);
    if (cell.strUnit.startsWith(u'k', Qt::CaseInsensitive))
        v /= 1000;
    // Whole numbers as "%d"; a stored fraction ("29.97" fps) is kept rather than cut.
    const QString number = v == std::trunc(v) && std::abs(v) < 2147483648.0
                               ? QString::number(qint64(v))
                               : QString::number(v, 'g', QLocale::FloatingPointShortest);
    return cell.strUnit.isEmpty() ? number : number + u' ' + cell.strUnit;
}

} // namespace

void LoadOptionDisplayNames() {
    static const struct {
        const char* name;
        const char* key;
    } kNames[] = {
        {"acodec", "@71"},  {"ab", "@72"},    {"ar", "@73"},        {"ac", "@74"},
        {"vb", "@78"},      {"s", "@79"},     {"vcodec", "@76"},    {"r", "@77"},
        {"aspect", "@80"},  {"title", "@64"}, {"author", "@66"},    {"copyright", "@65"},
        {"comment", "@68"}, {"album", "@67"}, {"timestamp", "@69"},
    };
    g_OptionDisplayNames.clear();
    for (const auto& n : kNames)
        g_OptionDisplayNames.insert(QString::fromLatin1(n.name), LangText(n.key));
    // "ss" and "t" have labels of their own (the start and the length of the output), not the
    // video codec's.
    g_OptionDisplayNames.insert(QStringLiteral("ss"), LangText("@250"));
    g_OptionDisplayNames.insert(QStringLiteral("t"), LangText("@251"));
}

QString ParamCellDisplayText(const ParamTree& cellPtr) {
    if (!cellPtr)
        return {};
    const _param_CELL& cell = *cellPtr;
    switch (cell.nValueType) {
    case PARAM_CHOICE: {
        if (cell.UsedType == PARAM_USE_SVALUE) {
            if (CellNameIs(cell, QLatin1StringView("s")) ||
                CellNameIs(cell, QLatin1StringView("aspect")))
                return cell.SValue;
            if (CellNameIs(cell, QLatin1StringView("vcodec")) ||
                CellNameIs(cell, QLatin1StringView("acodec"))) {
                QString text, value = cell.SValue;
                if (LookupOptionPair(cellPtr, text, value, 0) == 1)
                    return LeftTrimmed(text);
                // A codec typed into the list is stored as typed and shown so.
                return cell.SValue;
            }
            return NumberWithUnit(cell);
        }
        QString text;
        if (HasChosenEntry(cell) && ChoiceEntryText(ChosenEntry(cell), text))
            return text;
        return {};
    }
    case PARAM_NUMBER:
        if (std::trunc(cell.fValue) == 0)
            return {};
        if (IsTimeCell(cell))
            return HmsText(cell.fValue);
        return QString::number(qint64(std::trunc(double(cell.fValue))));
    case PARAM_TEXT:
        return cell.SValue;
    default:
        return {};
    }
}

bool AddParamProperty(const ParamTree& cellPtr, PropertyGridItem* group) {
    if (!cellPtr || !group)
        return false;
    const _param_CELL& cell = *cellPtr;
    bool ok = true;
    PropertyGridItem::Kind kind = PropertyGridItem::Text;
    if (cell.nValueType == PARAM_CHOICE)
        kind = PropertyGridItem::Choice;
    else if (cell.nValueType == PARAM_NUMBER)
        kind = IsTimeCell(cell) ? PropertyGridItem::Time : PropertyGridItem::Number;
    else if (IsTimeCell(cell))
        kind = PropertyGridItem::Time;

    auto* item = new PropertyGridItem(g_OptionDisplayNames.value(cell.strCelltName), kind,
                                       ParamCellDisplayText(cellPtr), cell.Help, cell.nNodeId);
    if (kind == PropertyGridItem::Choice) {
        for (const QString& entry : cell.sValues) {
            QString text;
            if (ChoiceEntryText(entry, text))
                item->AddOption(text);
            else
                ok = false; // a broken entry is not offered
        }
        item->AllowEdit(cell.AlowEdit && cell.nStrArraySize != 1);
    }
    group->AddSubItem(item);
    item->Enable(!(cell.nUserMode & PARAM_MODE_DISABLED));
    return ok;
}

bool FillPropertyGrid(PropertyGrid* grid, const ParamTree& root) {
    if (!grid || !root)
        return true;
    grid->RemoveAll();
    PropertyGridItem* groups[3] = {
        new PropertyGridItem(LangText("@75"), PropertyGridItem::Group),
        new PropertyGridItem(LangText("@70"), PropertyGridItem::Group),
        new PropertyGridItem(LangText("@63"), PropertyGridItem::Group),
    };
    for (PropertyGridItem* g : groups)
        grid->AddProperty(g);

    bool ok = true;
    for (const ParamTree& cell : root->pChildren) {
        if (!cell || CellNameIs(*cell, QLatin1StringView("ss")) ||
            !(cell->nUserMode & PARAM_MODE_SHOWN) || !cell->Enable)
            continue;
        QStringList pieces;
        SplitString(cell->strLocal, pieces, QStringLiteral(","), false);
        // SplitString keeps the last piece even when empty.
        pieces.removeAll(QString());
        if (pieces.size() < 2) {
            ok = false;
            continue;
        }
        const int group = LeadingInt(pieces[0]);
        if (group < 1 || group > 3)
            continue;
        if (!AddParamProperty(cell, groups[group - 1]))
            ok = false;
    }
    grid->expandAll();
    grid->FitNameColumn();
    grid->viewport()->update();
    return ok;
}

void RefreshPropertyFromCell(PropertyGridItem* item, const ParamTree& root) {
    if (!item || item->IsGroup() || !root)
        return;
    if (const ParamTree cell = FindParamCellById(root, item->GetData()))
        item->SetValue(ParamCellDisplayText(cell));
}

void InitParamGrid(PropertyGrid* grid) {
    if (!grid)
        return;
    grid->SetHeaderTexts(LangText("@169"), LangText("@170"));
    grid->EnableDescriptionArea(true);
    grid->MarkModifiedProperties(true);
    SetPropertyGridLocked(grid, 0);
}

void SetPropertyGridLocked(PropertyGrid* grid, int lock) {
    if (!grid)
        return;
    if (lock == 1) {
        grid->SetCustomColors(0xD8E9EC, 0x99A8AC, 0xD8E9EC, 0x99A8AC, 0xD8E9EC, 0x99A8AC, 0xFF9F9F);
        grid->repaint();
        grid->setEnabled(false);
    } else {
        grid->SetCustomColors(0xFFFFFF, 0xA5462E, 0xEDEDED, 0x000000, 0xEDEDED, 0x000080, 0xFF9F9F);
        grid->repaint();
        grid->setEnabled(true);
    }
}
