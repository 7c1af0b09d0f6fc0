#include "engine/PropertyEdit.h"

#include "app/TextHelpers.h"
#include "engine/NumberText.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "engine/TaskStore.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <climits>
#include <cmath>

namespace {

// Index of the first choice whose display text is text; -1 when none.
int ChoiceIndexByText(const _param_CELL& cell, const QString& text, Qt::CaseSensitivity cs) {
    const QString wanted = text.trimmed();
    for (int i = 0; i < int(cell.sValues.size()); ++i) {
        QString shown;
        if (ChoiceEntryText(cell.sValues[size_t(i)], shown) && shown.compare(wanted, cs) == 0)
            return i;
    }
    return -1;
}

void StoreText(_param_CELL& cell, const QString& text) {
    if (cell.UsedType != PARAM_USE_NEVER)
        cell.UsedType = PARAM_USE_SVALUE;
    cell.SValue = text;
}

// A choice from the list: the option string then takes the entry's own value, and the grid
// shows its text.
void SelectEntry(_param_CELL& cell, int index, const QString& text) {
    cell.sDefault = index;
    if (cell.UsedType != PARAM_USE_NEVER)
        cell.UsedType = PARAM_USE_CHOICE;
    cell.SValue = text;
}

// A number text for a choice cell: kilo units (Kb/s) take the number in thousands as shown,
// the rest the number itself; C locale. False when the text holds no usable number.
bool NumberChoiceText(const _param_CELL& cell, const QString& text, QString& stored) {
    bool ok = false;
    const double v = LeadingNumber(text, &ok);
    if (!ok)
        return false;
    const bool kilo = cell.strUnit.startsWith(u'k', Qt::CaseInsensitive);
    const double n = kilo ? std::round(v * 1000) : v;
    if (!(n >= INT_MIN && n <= INT_MAX))
        return false;
    if (n == std::trunc(n))
        stored = QString::number(qint64(n));
    else
        stored = QString::number(n, 'g', QLocale::FloatingPointShortest);
    return true;
}

enum class AspectProperty { Unchanged, Enable, Disable };

// What an edit asks of the grid's aspect property, done once the task lock is released.
struct AspectChange {
    AspectProperty property = AspectProperty::Unchanged;
    int nodeId = 0;
};

// "aspect": a listed text sets the owner's aspect mode and chooses that entry.
void ApplyAspectChoice(const ParamTree& cell, const QString& text, int& aspectMode) {
    QString shown = text, value;
    const int found = LookupOptionPair(cell, shown, value, 1);
    if (found < 0)
        return; // a broken entry: the cell keeps what it had
    if (found == 1) {
        aspectMode = LeadingInt(value);
        cell->AlowEdit = true;
        // So that GetAspectMode of this set agrees with the mode now in use.
        const int index = ChoiceIndexByText(*cell, text, Qt::CaseInsensitive);
        if (index >= 0)
            cell->sDefault = index;
    }
    StoreText(*cell, text);
}

// "vcodec", "acodec": a listed text stores its option value, a typed one is kept as typed.
void ApplyCodecChoice(const ParamTree& cell, const QString& text) {
    QString shown = text, value;
    const int found = LookupOptionPair(cell, shown, value, 1);
    if (found < 0)
        return;
    StoreText(*cell, found == 1 ? value : text);
}

// "s": a listed size (or "same to source", which has no switch of its own) is chosen as an
// entry, in any capitals; a typed size goes to the command line as typed. "same to source"
// disables the set's aspect cell, any other size enables it.
AspectChange ApplySizeChoice(const ParamTree& root, _param_CELL& cell, const QString& text) {
    const int index = ChoiceIndexByText(cell, text, Qt::CaseInsensitive);
    if (index >= 0)
        SelectEntry(cell, index, text);
    else
        StoreText(cell, text);
    // The aspect cell of this set, by name: the id map describes whichever file was loaded
    // last, not necessarily this set.
    for (const ParamTree& c : root->pChildren) {
        if (!c || !CellNameIs(*c, QLatin1StringView("aspect")))
            continue;
        const bool same = text == QLatin1String("same to source");
        if (same)
            c->nUserMode |= PARAM_MODE_DISABLED;
        else
            c->nUserMode &= ~PARAM_MODE_DISABLED;
        return {same ? AspectProperty::Disable : AspectProperty::Enable, c->nNodeId};
    }
    return {};
}

// Any other choice: a number text is stored as a number; a word only when it is listed ("Auto",
// "None"), standing for its entry's own value. An unlisted word would reach the encoder as "0".
void ApplyOtherChoice(_param_CELL& cell, const QString& text) {
    QString stored;
    if (NumberChoiceText(cell, text, stored)) {
        StoreText(cell, stored);
        return;
    }
    const int index = ChoiceIndexByText(cell, text, Qt::CaseInsensitive);
    if (index >= 0)
        SelectEntry(cell, index, text);
}

AspectChange ApplyChoice(const ParamTree& root, const ParamTree& cell, const QString& text,
                         int& aspectMode) {
    if (CellNameIs(*cell, QLatin1StringView("aspect")))
        ApplyAspectChoice(cell, text, aspectMode);
    else if (CellNameIs(*cell, QLatin1StringView("vcodec")) ||
             CellNameIs(*cell, QLatin1StringView("acodec")))
        ApplyCodecChoice(cell, text);
    else if (CellNameIs(*cell, QLatin1StringView("s")))
        return ApplySizeChoice(root, *cell, text);
    else
        ApplyOtherChoice(*cell, text);
    return {};
}

// Text cells take the text; "ss" and "t" only a valid time, kept as "hh:mm:ss".
void ApplyText(_param_CELL& cell, const QString& text) {
    if (text.isEmpty())
        return;
    if (!IsTimeCell(cell)) {
        cell.SValue = text;
        return;
    }
    double seconds = 0;
    if (ParseTimeText(text, seconds))
        cell.SValue = HmsText(float(seconds));
}

// Number cells take a number; "ss" and "t" also a time "hh:mm:ss".
void ApplyNumber(_param_CELL& cell, const QString& text) {
    double v = 0;
    bool ok = false;
    if (IsTimeCell(cell)) {
        ok = ParseTimeText(text, v);
    } else {
        v = LeadingNumber(text, &ok);
        ok = ok && std::abs(v) <= 3.0e38;
    }
    if (ok)
        cell.fValue = float(v);
}

} // namespace

bool ParseTimeText(const QString& text, double& seconds) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QStringList parts = t.split(u':');
    if (parts.size() != 1 && parts.size() != 3)
        return false;
    double total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        const bool last = i == parts.size() - 1;
        bool ok = false;
        double v = 0;
        if (last) {
            // Seconds: digits with an optional fraction, nothing else.
            for (QChar c : p)
                if (!(c.isDigit() || c == u'.'))
                    return false;
            v = LeadingNumber(p, &ok);
        } else {
            for (QChar c : p)
                if (!c.isDigit())
                    return false;
            v = LeadingInt(p, &ok);
        }
        if (!ok || v < 0)
            return false;
        total = total * 60 + v;
    }
    if (!std::isfinite(total) || total > double(INT_MAX))
        return false;
    seconds = total;
    return true;
}

QString VariantToString(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QString::number(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', 6);
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDate d =
            value.metaType().id() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        return d.isValid() ? QLocale::c().toString(d, QStringLiteral("dddd,MMMM,dd,yyyy"))
                           : QString();
    }
    default:
        return {};
    }
}

void ApplyPropertyChange(IGridProperty* property, TaskId id, IGridList* grid) {
    if (!property)
        return;
    const QString text = VariantToString(property->GetValue());
    const int nodeId = property->GetData();

    AspectChange aspect;
    // The worker reads these cells and aspect modes when it starts a row.
    g_TaskMap.EditParamSet(id, [&](const ParamTree& root, int& aspectMode) {
        const ParamTree cell = FindParamCellById(root, nodeId);
        if (!cell || nodeId == 0)
            return;
        switch (cell->nValueType) {
        case PARAM_CHOICE:
            // The aspect mode belongs to whoever owns the edited set.
            aspect = ApplyChoice(root, cell, text, aspectMode);
            break;
        case PARAM_TEXT:
            ApplyText(*cell, text);
            break;
        case PARAM_NUMBER:
            ApplyNumber(*cell, text);
            break;
        default:
            break;
        }
    });

    // Widgets are touched without the task lock.
    if (grid && aspect.property != AspectProperty::Unchanged)
        if (IGridProperty* p = grid->FindItemByData(aspect.nodeId))
            p->Enable(aspect.property == AspectProperty::Enable);
}
