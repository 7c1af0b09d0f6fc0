#include "engine/ParamCell.h"

#include "app/TextHelpers.h"
#include "engine/ProfileList.h"
#include "platform/EncoderSwitches.h"

#include <QStringList>

#include <algorithm>
#include <utility>

_param_CELL::~_param_CELL() {
    // Cells only this tree still holds are emptied one by one from a work list; a chain of
    // thousands of levels would otherwise unwind through as many destructor frames.
    std::vector<ParamTree> work = std::move(pChildren);
    while (!work.empty()) {
        ParamTree c = std::move(work.back());
        work.pop_back();
        if (c && c.use_count() == 1) {
            for (auto& g : c->pChildren)
                work.push_back(std::move(g));
            c->pChildren.clear();
        }
    }
}

bool CellNameIs(const _param_CELL& cell, QLatin1StringView name) {
    return cell.strCelltName.compare(name, Qt::CaseInsensitive) == 0;
}

bool IsTimeCell(const _param_CELL& cell) {
    return CellNameIs(cell, QLatin1StringView("ss")) || CellNameIs(cell, QLatin1StringView("t"));
}

SwitchNameFault CheckSwitchName(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty())
        return SwitchNameFault::Empty;
    // The option string splits at white space and joins what stands between quotes.
    if (n.startsWith(u'-') || n.contains(u'"') ||
        std::any_of(n.cbegin(), n.cend(), [](QChar c) { return c.isSpace(); }))
        return SwitchNameFault::SplitsWords;
    if (platform::SwitchTakesNoValue(n.toStdString()))
        return SwitchNameFault::TakesNoValue;
    return SwitchNameFault::None;
}

bool ChoiceEntryText(const QString& entry, QString& text) {
    QStringList pieces;
    SplitString(entry, pieces, QStringLiteral("|"), true); // pieces lose trailing white space
    if (pieces.size() < 2)
        return false;
    text = LeftTrimmed(pieces[1]);
    return true;
}

bool HasChosenEntry(const _param_CELL& cell) {
    return cell.sDefault >= 0 && size_t(cell.sDefault) < cell.sValues.size();
}

QString ChosenEntry(const _param_CELL& cell) {
    return HasChosenEntry(cell) ? cell.sValues[size_t(cell.sDefault)] : QString();
}

ParamTree FindParamCell(const ParamTree& cell, const QString& name) {
    // Depth first, each child's whole subtree before the next child.
    std::vector<const ParamTree*> stack;
    if (cell)
        stack.push_back(&cell);
    while (!stack.empty()) {
        const ParamTree& c = *stack.back();
        stack.pop_back();
        if (c->strCelltName == name)
            return c;
        for (auto it = c->pChildren.rbegin(); it != c->pChildren.rend(); ++it)
            if (*it)
                stack.push_back(&*it);
    }
    return nullptr;
}

ParamTree FindParamCellById(const ParamTree& root, int nodeId) {
    const ParamTree set = root ? root : g_pGlobalParamTree.load();
    if (!set)
        return nullptr;
    for (const auto& c : set->pChildren)
        if (c && c->nNodeId == nodeId)
            return c;
    return nullptr;
}

namespace {
void CopyFields(const _param_CELL& from, _param_CELL& to) {
    to.strCelltName = from.strCelltName;
    to.strShowName = from.strShowName;
    to.strFatherName = from.strFatherName;
    to.strLocal = from.strLocal;
    to.AlowEdit = from.AlowEdit;
    to.nUserMode = from.nUserMode;
    to.strSwitch = from.strSwitch;
    to.nValueType = from.nValueType;
    to.nLevel = from.nLevel;
    to.Enable = from.Enable;
    to.UsedType = from.UsedType;
    to.Help = from.Help;
    to.fValue = from.fValue;
    to.fMAx = from.fMAx;
    to.fMin = from.fMin;
    to.fStep = from.fStep;
    to.strUnit = from.strUnit;
    to.nStrArraySize = from.nStrArraySize;
    to.sDefault = from.sDefault;
    to.sValues = from.sValues;
    to.SValue = from.SValue;
    to.nNodeId = from.nNodeId;
}
} // namespace

ParamTree CopyParamTree(const ParamTree& root) {
    if (!root)
        return nullptr;
    ParamTree copy = std::make_shared<_param_CELL>();
    std::vector<std::pair<const _param_CELL*, _param_CELL*>> work{{root.get(), copy.get()}};
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        CopyFields(*from, *to);
        to->pChildren.reserve(from->pChildren.size());
        for (const auto& c : from->pChildren) {
            if (!c) {
                to->pChildren.push_back(nullptr);
                continue;
            }
            to->pChildren.push_back(std::make_shared<_param_CELL>());
            work.emplace_back(c.get(), to->pChildren.back().get());
        }
    }
    return copy;
}

void FreeParamTree(ParamTree& root) {
    root.reset();
}
