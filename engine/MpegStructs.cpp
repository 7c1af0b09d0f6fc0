#include "engine/MpegStructs.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "platform/PrivateProfile.h"
#include "platform/TextFile.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

QHash<QString, QString> g_ParamIdMap;

float ParseParamFloat(const QString& text) {
    // Only the plain notation; "inf", "nan" and hex floats are no numbers here.
    const QByteArray s = text.toLatin1();
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    const qsizetype start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    bool any = i > digitsFrom;
    if (i < s.size() && s[i] == '.') {
        const qsizetype f = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        any = any || i > f;
    }
    if (!any)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        qsizetype e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        if (e < s.size() && s[e] >= '0' && s[e] <= '9') {
            while (e < s.size() && s[e] >= '0' && s[e] <= '9')
                ++e;
            i = e;
        }
    }
    QByteArray number = s.mid(start, i - start);
    if (number.startsWith('+'))
        number.remove(0, 1);
    double v = 0;
    const auto r = std::from_chars(number.constData(), number.constData() + number.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v) ||
        std::fabs(v) > std::numeric_limits<float>::max())
        return 0;
    return float(v);
}

QString DataFileProblem(const QString& path) {
    if (!QFileInfo::exists(path))
        return SubstituteText(LangText(QStringLiteral("@303")), {path});
    QByteArray bytes;
    QString why;
    if (!platform::TextFile::ReadBytes(path, bytes, nullptr, &why))
        return SubstituteText(LangText(QStringLiteral("@304")), {path, why});
    return {};
}

namespace {
// The first cell whose switch would not stand before its value as a word of its own (see
// CheckSwitchName), as a sentence naming the file and the cell's section. Only the enabled cells
// right below the root that hold a value reach the option string.
QString SwitchProblem(const platform::PrivateProfileFile& file, const QString& path, int count) {
    for (int i = 0; i < count; ++i) {
        const QString section = QStringLiteral("node%1").arg(i);
        auto str = [&](const char* key) {
            return file.GetString(section, QLatin1String(key), QString());
        };
        const int kind = file.GetInt(section, QStringLiteral("nValueType"), PARAM_NONE);
        if (str("Enable") != QLatin1String("TRUE") || str("strFatherName") != QLatin1String("TOP") ||
            (kind != PARAM_CHOICE && kind != PARAM_NUMBER && kind != PARAM_TEXT))
            continue;
        const QString name = str("strCelltName");
        const char* key = nullptr;
        switch (CheckSwitchName(name)) {
        case SwitchNameFault::None:
            continue;
        case SwitchNameFault::Empty:
            key = "@520";
            break;
        case SwitchNameFault::SplitsWords:
            key = "@521";
            break;
        case SwitchNameFault::TakesNoValue:
            key = "@522";
            break;
        }
        return SubstituteText(LangText(QLatin1String(key)),
                              {path, u'[' + section + u']', name.trimmed()});
    }
    return {};
}
} // namespace

QString ParamSetFileProblem(const QString& path) {
    return ParamSetFileProblem(platform::PrivateProfileFile(path), path);
}

QString ParamSetFileProblem(const platform::PrivateProfileFile& file, const QString& path) {
    if (QString problem = DataFileProblem(path); !problem.isEmpty())
        return problem;
    const QString allset = QStringLiteral("allset");
    const int count = file.GetInt(allset, QStringLiteral("numbersofnodes"), 0);
    if (count <= 0)
        return SubstituteText(LangText(QStringLiteral("@306")), {path});
    for (int i = 0; i < std::min(count, CMpegStructs::kMaxNodes); ++i) {
        const QString section = QStringLiteral("node%1").arg(i);
        if (!file.HasSection(section))
            return SubstituteText(LangText(QStringLiteral("@307")), {path, u'[' + section + u']'});
    }
    if (QString problem = SwitchProblem(file, path, std::min(count, CMpegStructs::kMaxNodes));
        !problem.isEmpty())
        return problem;
    if (file.GetString(allset, QStringLiteral("TargetType"), QString()).trimmed().isEmpty())
        return SubstituteText(LangText(QStringLiteral("@308")), {path});
    return {};
}

CMpegStructs::~CMpegStructs() {
    FreeParamTree(m_pRoot);
}

const ParamTree& CMpegStructs::AddChild(const ParamTree& parent, const ParamTree& child) {
    parent->pChildren.push_back(child);
    return parent;
}

ParamTree CMpegStructs::ReadCell(const platform::PrivateProfileFile& file, int index) {
    const QString section = QStringLiteral("node%1").arg(index);
    auto str = [&](const QString& key) { return file.GetString(section, key, QString()); };
    auto num = [&](const QString& key, int def) { return file.GetInt(section, key, def); };
    auto c = std::make_shared<_param_CELL>();
    c->strCelltName = str(QStringLiteral("strCelltName"));
    c->strShowName = str(QStringLiteral("strShowName"));
    c->strFatherName = str(QStringLiteral("strFatherName"));
    c->strLocal = str(QStringLiteral("strLocal"));
    c->AlowEdit = num(QStringLiteral("AlowEdit"), 0) != 0;
    c->UsedType = num(QStringLiteral("UsedType"), 0);
    c->Enable = str(QStringLiteral("Enable")) == QLatin1String("TRUE");
    c->nValueType = num(QStringLiteral("nValueType"), -1);
    if (c->nValueType == PARAM_CHOICE) {
        c->nStrArraySize = std::min(num(QStringLiteral("nStrArraySize"), -1), kMaxChoices);
        for (int i = 0; i < c->nStrArraySize; ++i)
            c->sValues.push_back(str(QStringLiteral("sValues[%1]").arg(i)));
    } else if (c->nValueType == PARAM_TEXT) {
        c->SValue = str(QStringLiteral("SValue"));
        c->nStrArraySize = 0;
    }
    c->fValue = ParseParamFloat(str(QStringLiteral("fValue")));
    c->fMAx = ParseParamFloat(str(QStringLiteral("fMAx")));
    c->fMin = ParseParamFloat(str(QStringLiteral("fMin")));
    c->fStep = ParseParamFloat(str(QStringLiteral("fStep")));
    c->Help = str(QStringLiteral("Help"));
    c->nLevel = num(QStringLiteral("nLevel"), -1);
    c->sDefault = num(QStringLiteral("sDefault"), -1);
    c->nUserMode = num(QStringLiteral("nUserMode"), 0);
    return c;
}

bool CMpegStructs::Load(const QString& path) {
    g_ParamIdMap.clear();
    m_Units.clear();
    m_Units.insert(QStringLiteral("ab"), QStringLiteral("Kb/s"));
    m_Units.insert(QStringLiteral("ar"), QStringLiteral("Hz"));
    m_Units.insert(QStringLiteral("vb"), QStringLiteral("Kb/s"));
    m_Units.insert(QStringLiteral("r"), QStringLiteral("fps"));
    FreeParamTree(m_pRoot);

    m_pRoot = std::make_shared<_param_CELL>();
    m_pRoot->strCelltName = QStringLiteral("TOP");
    m_pRoot->Enable = true;
    m_pRoot->nValueType = PARAM_ROOT;

    // The file is parsed once; each key is then a hash look-up.
    const platform::PrivateProfileFile file(path);
    m_strLoadError = ParamSetFileProblem(file, path);
    const int count = std::min(
        file.GetInt(QStringLiteral("allset"), QStringLiteral("numbersofnodes"), 0), kMaxNodes);
    // Fathers by name: a name held by one cell of the tree is that cell; a name held by several
    // is searched depth-first (FindParamCell), so the first in that order wins.
    QHash<QString, ParamTree> byName{{m_pRoot->strCelltName, m_pRoot}};
    QSet<QString> shared;
    for (int i = 0; i < count; ++i) {
        ParamTree c;
        if (file.HasSection(QStringLiteral("node%1").arg(i))) {
            c = ReadCell(file, i);
        } else { // a section the file lacks reads as all defaults
            c = std::make_shared<_param_CELL>();
            c->nValueType = PARAM_NONE;
            c->nLevel = -1;
            c->sDefault = -1;
        }
        QString name = c->strCelltName;
        qsizetype lead = 0;
        while (lead < name.size() && name.at(lead).isSpace())
            ++lead;
        c->strSwitch = QLatin1Char('-') + name.mid(lead);
        c->strUnit = m_Units.value(c->strCelltName);
        c->nNodeId = i + 1;
        g_ParamIdMap.insert(c->strCelltName, QString::number(c->nNodeId));
        const ParamTree father = shared.contains(c->strFatherName)
                                     ? FindParamCell(m_pRoot, c->strFatherName)
                                     : byName.value(c->strFatherName);
        if (!father)
            continue; // no such cell (yet): the cell belongs to no tree
        AddChild(father, c);
        if (shared.contains(c->strCelltName))
            continue;
        if (byName.remove(c->strCelltName))
            shared.insert(c->strCelltName);
        else
            byName.insert(c->strCelltName, c);
    }
    return true;
}
