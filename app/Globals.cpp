#include "app/Globals.h"

#include "app/ConfigSet.h"

QString g_strProductTitle;
QString g_strWindowTitle;
QStringList g_CommandLineFiles;
QMap<QString, QString> g_OptionDisplayNames;
QString g_strRegistryKeyName;
QString g_strSupportedExts;

namespace {
constexpr char kSupportedExts[] =
    "*.avi;*.3gp;*.gif;*.dv;*.dif;*.qt;*.swf;*.mjpg;*.mjpeg;*.nut;*.h264;*.h261;*.m4v;*.yuv;"
    "*.rm;*.ra;*.ram;*.rmvb;*.3g2;*.mp4;*.asf;*.vob;*.mov;*.mpg;*.mpeg;*.mpa;*.dat;*.wmv;*.flv;"
    "*.mkv";

const QStringList& SupportedSuffixes() {
    static const QStringList suffixes = [] {
        QStringList out;
        for (const QString& p : QString::fromLatin1(kSupportedExts).split(u';'))
            out << p.mid(2); // after "*."
        return out;
    }();
    return suffixes;
}
} // namespace

const std::array<OpenFilterEntry, 17> g_pszOpenFilter = {{
    {"Supported Files", kSupportedExts},
    {"AVI Files(*.avi)", "*.avi"},
    {" 3GPP Files(*.3gp)", "*.3gp"},
    {" 3GPP2 Files(*.3g2)", "*.3g2"},
    {"Animated GIF Files(*.gif)", "*.gif"},
    {"Dv Video Files(*.dv,*.dif)", "*.dv;*.dif"},
    {"QuickTime Files(*.mov,*.qt)", "*.mov;*.qt"},
    {"Macromedia Flash Files(*.swf)", "*.swf"},
    {"Mjpeg Video Files(*.mjpg,*.mjpeg)", "*.mjpg;*.mjpeg"},
    {"MPEG-4 Files(*.mp4)", "*.mp4"},
    {"Raw h264 Video Files(*.h261,*.h264)", "*.h261;*.h264"},
    {"Raw MPEG4 Video Files(*.m4v)", "*.m4v"},
    {"Raw Video Files(*.yuv)", "*.yuv"},
    {"Real Media Files(*.rm,*.ra,*.ram,*.rmvb)", "*.rm;*.ra;*.ram;*.rmvb"},
    {"Windows Media Files(*.asf)", "*.asf"},
    {"MPEG Files(*.mpg,*.mpeg,*.mpa,*.dat,*.vob)", "*.mpg;*.mpeg;*.mpa;*.dat;*.vob"},
    {"All files(*.*)", "*.*"},
}};

QStringList OpenFilterNameFilters() {
    QStringList filters;
    for (const OpenFilterEntry& e : g_pszOpenFilter) {
        QStringList patterns;
        for (const QString& p : QString::fromLatin1(e.pszPatterns).split(u';')) {
            if (p == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            patterns << p;
            if (p.toUpper() != p)
                patterns << p.toUpper();
        }
        filters << QString::fromLatin1(e.pszDescription) + QStringLiteral(" (") +
                       patterns.join(u' ') + u')';
    }
    return filters;
}

QString OpenFilterString() {
    return OpenFilterNameFilters().join(QStringLiteral(";;"));
}

bool IsSupportedExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return SupportedSuffixes().contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

void InitAppGlobals() {
    g_strProductTitle = QStringLiteral("Kesra DOD ADOV Adedorova");
    g_strRegistryKeyName = QStringLiteral("kesra-dod-adov-adedorova");
    g_strSupportedExts = QString::fromLatin1(kSupportedExts);
}

void SelectStartupLanguage(CConfigSet& config) {
    if (!config.m_bIniMode)
        config.SetLanguage(0);
    config.CheckLanguageFile();
}
