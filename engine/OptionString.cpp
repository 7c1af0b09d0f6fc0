#include "engine/OptionString.h"

#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MpegStructs.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

namespace {

QChar AsciiLower(QChar c) {
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

// Only A-Z fold; every other character, blanks included, must be equal.
bool SameNoCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a.at(i)) != AsciiLower(b.at(i)))
            return false;
    return true;
}

QStringList Pieces(const QString& entry) {
    QStringList p;
    SplitString(entry, p, QStringLiteral("|"), true);
    return p;
}

// Leading whole number: blanks, optional sign, digits; 0 when none, held within int.
int LeadingInt(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    bool neg = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
        neg = s.at(i++) == u'-';
    long long v = 0;
    for (; i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9'; ++i)
        v = std::min<long long>(v * 10 + (s.at(i).unicode() - u'0'),
                                std::numeric_limits<int>::max() + 1LL);
    v = neg ? -v : v;
    return int(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An entry whose display text is the given text, as (value, text); false when none.
bool EntryByText(const _param_CELL& c, const QString& text, QString& value, QString& shown) {
    for (const QString& e : c.sValues) {
        const QStringList p = Pieces(e);
        if (p.size() >= 2 && SameNoCase(p[1], text)) {
            value = p[0];
            shown = p[1];
            return true;
        }
    }
    return false;
}

bool HasValue(const _param_CELL& c, const QString& value) {
    for (const QString& e : c.sValues)
        if (Pieces(e).first() == value)
            return true;
    return false;
}

bool IsKiloUnit(const QString& unit) {
    return unit.startsWith(u'k') || unit.startsWith(u'K');
}

const QString kAuto = QStringLiteral("Auto");

} // namespace

QString ChoiceOptionValue(const _param_CELL& c) {
    // A value is one word whatever the parameter-set file holds: a blank in an edited entry
    // must never start another output file.
    auto oneWord = [](const QString& v) { return v.isEmpty() ? v : QuoteOptionValue(v); };
    if (c.UsedType != PARAM_USE_SVALUE) {
        const QString entry = ChosenEntry(c);
        return entry.isEmpty() ? QString() : oneWord(Pieces(entry).first());
    }
    if (c.SValue.isEmpty())
        return {};
    const QString v = Pieces(c.SValue).first();
    if (v.isEmpty() || HasValue(c, v))
        return oneWord(v);
    // The grid stores a chosen word ("same to source") as typed, or as its leading number 0;
    // neither is a value the encoder can take, and its entry stands for no switch.
    QString value, shown;
    if (EntryByText(c, v, value, shown))
        return oneWord(value);
    if (v == QLatin1String("0"))
        return {};
    // Typed text stays one word: a blank in it must never start another output file.
    return QuoteOptionValue(v);
}

QString GetParamFromTree(const ParamTree& root, Failure* failure) {
    if (failure)
        *failure = {};
    if (!root)
        return {};
    try {
        QString out;
        auto add = [&out](const QString& sw, const QString& value) {
            out += QLatin1Char(' ') + sw + QLatin1Char(' ') + value;
        };
        for (const ParamTree& c : root->pChildren) {
            if (!c || !c->Enable)
                continue;
            switch (c->nValueType) {
            case PARAM_CHOICE: {
                // The aspect mode reaches the command line through the size rewrite.
                if (SameNoCase(c->strCelltName, QStringLiteral("aspect")) ||
                    c->UsedType == PARAM_USE_NEVER)
                    break;
                const QString v = ChoiceOptionValue(*c);
                if (!v.isEmpty())
                    add(c->strSwitch, v);
                break;
            }
            case PARAM_NUMBER: {
                const double v = c->fValue;
                if (std::isfinite(v) && v > 0) {
                    // "%.0f" has no decimal separator, so the locale cannot creep in.
                    char buf[400];
                    std::snprintf(buf, sizeof buf, "%.0f", v);
                    add(c->strSwitch, QString::fromLatin1(buf));
                }
                break;
            }
            case PARAM_TEXT:
                // blanks alone are no value (the switch would take the next option as its own)
                if (!c->SValue.trimmed().isEmpty())
                    add(c->strSwitch, QuoteOptionValue(c->SValue));
                break;
            default:
                break;
            }
        }
        return out;
    } catch (const std::exception&) {
        HandOnFailure(
            {QStringLiteral("Function:GetParamFromTree(CMpegStructs m_SetParamCells) ERROR!")},
            failure);
        return {};
    }
}

QString GetParamFromFile(const QString& path) {
    try {
        CMpegStructs set;
        set.Load(path);
        return GetParamFromTree(set.GetRootCell());
    } catch (const std::exception&) {
        platform::ShowMessageBox(QStringLiteral("Read Configure file:%1  Error").arg(path),
                                 QString(), platform::MB_OK);
        return {};
    }
}

int LookupOptionPair(const ParamTree& cell, QString& text, QString& value, int direction) {
    if (!cell)
        return 0;
    for (const QString& e : cell->sValues) {
        const QStringList p = Pieces(e);
        if (direction == 1) {
            if (p.size() < 2)
                return -1;
            if (SameNoCase(p[1], text)) {
                value = p[0];
                return 1;
            }
        } else if (SameNoCase(p[0], value)) {
            if (p.size() < 2)
                return -1;
            text = p[1];
            return 1;
        }
    }
    return 0;
}

QString GetShowParamFromTree(const ParamTree& root) {
    if (!root)
        return {};
    static const char* const kNames[] = {"vcodec", "s",  "vb", "r", "aspect",
                                         "acodec", "ab", "ar", "ac"};
    QStringList shown;
    bool ok = true;
    try {
        for (const char* name : kNames) {
            const QString n = QLatin1String(name);
            const ParamTree c = FindParamCell(root, n);
            if (!c || c->nValueType != PARAM_CHOICE) {
                ok = false;
                break;
            }
            QString t;
            if (c->UsedType == PARAM_USE_SVALUE) {
                QString value, byText;
                if (n == QLatin1String("vcodec") || n == QLatin1String("acodec")) {
                    value = c->SValue;
                    const int r = LookupOptionPair(c, t, value, 0);
                    if (r < 0) {
                        ok = false;
                        break;
                    }
                    if (r == 0) // a codec typed into the list: show it as typed
                        t = c->SValue;
                } else if (EntryByText(*c, c->SValue, value, byText)) {
                    t = byText;
                } else if (c->SValue == QLatin1String("0") && !HasValue(*c, c->SValue)) {
                    t.clear(); // a word choice stored as 0: no switch, so "Auto"
                } else if (IsKiloUnit(c->strUnit)) {
                    // Kept in units of 1 (128 Kb/s is 128000); shown as the grid shows it.
                    t = QStringLiteral("%1 %2").arg(LeadingInt(c->SValue) / 1000).arg(c->strUnit);
                } else {
                    t = c->SValue + QLatin1Char(' ') + c->strUnit;
                }
            } else {
                const QString entry = ChosenEntry(*c);
                if (!entry.isEmpty()) {
                    const QStringList p = Pieces(entry);
                    if (p.size() < 2) {
                        ok = false;
                        break;
                    }
                    t = p[1];
                }
            }
            t = RightTrimmed(t);
            shown << (t.isEmpty() ? kAuto : t);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        platform::ShowMessageBox(QStringLiteral("GetShowParamFromTree Error!"), g_strWindowTitle,
                                 platform::MB_OK);
        return {};
    }
    return QStringLiteral("Video:%1,size:%2,BitRate:%3,FrameRate:%4,Audio:%5,BitRate:%6,"
                          "Sample Rate:%7,Channels:%8")
        .arg(shown[0], shown[1], shown[2], shown[3], shown[5], shown[6], shown[7], shown[8]);
}

int GetAspectMode(const ParamTree& root) {
    const ParamTree c = FindParamCell(root, QStringLiteral("aspect"));
    if (!c)
        return -1;
    if (c->UsedType == PARAM_USE_SVALUE && !c->SValue.isEmpty()) {
        // The grid keeps the chosen text of this cell in SValue.
        QString value, shown;
        if (EntryByText(*c, c->SValue, value, shown))
            return LeadingInt(value);
        return LeadingInt(Pieces(c->SValue).first());
    }
    if (!HasChosenEntry(*c))
        return -1;
    return LeadingInt(Pieces(ChosenEntry(*c)).first());
}

QString QuoteOptionValue(const QString& value) {
    bool plain = !value.isEmpty() && !value.startsWith(QLatin1Char('-'));
    for (const QChar ch : value)
        if (ch.isSpace() || ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            plain = false;
    if (plain)
        return value;
    QString out = QStringLiteral("\"");
    for (const QChar ch : value) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out + QLatin1Char('"');
}

QStringList SplitOptionWords(const QString& options) {
    QStringList words;
    qsizetype start = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QChar ch = options.at(i);
        if (quoted) {
            if (ch == QLatin1Char('\\'))
                ++i;
            else if (ch == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (ch.isSpace()) {
            if (start >= 0)
                words << options.mid(start, i - start);
            start = -1;
            continue;
        }
        if (start < 0)
            start = i;
        quoted = ch == QLatin1Char('"');
    }
    if (start >= 0)
        words << options.mid(start);
    return words;
}

QString OptionWordValue(const QString& word) {
    QString value;
    bool quoted = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar ch = word.at(i);
        if (quoted && ch == QLatin1Char('\\') && i + 1 < word.size())
            value += word.at(++i);
        else if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else
            value += ch;
    }
    return value;
}

QStringList OptionArguments(const QString& options) {
    QStringList args;
    for (const QString& word : SplitOptionWords(options))
        args << OptionWordValue(word);
    return args;
}
