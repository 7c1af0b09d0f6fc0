#include "platform/gui/Looks.h"

#include "platform/Folders.h"
#include "platform/PrivateProfile.h"
#include "platform/gui/LookStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace platform {
namespace {

// Colours of one look. The bar, hover and header colours are empty for the classic look,
// which keeps the style's own drawing.
struct LookDef {
    int id;
    const char* name;
    const char* style;
    const char* window; // dialog face
    const char* windowText;
    const char* button;
    const char* base; // lists and edits
    const char* altBase;
    const char* text;
    const char* highlight; // selected rows, menu items
    const char* highlightText;
    const char* barTop; // menu bar and status bar gradient
    const char* barBottom;
    const char* hover; // flat buttons and menu items under the mouse
    const char* hoverText;
    const char* hoverBorder;
    const char* headerTop; // list column headers
    const char* headerBottom;
    const char* line; // header and bar separators
};

// clang-format off
constexpr LookDef kLooks[] = {
    {kLookOffice2000, "Office 2000", "Windows",
     "#d4d0c8", "#000000", "#d4d0c8", "#ffffff", "#f4f3ef", "#000000", "#0a246a", "#ffffff",
     "", "", "", "", "", "", "", ""},
    {kLookOfficeXP, "Office XP", "Fusion",
     "#ece9e2", "#000000", "#f6f5f1", "#ffffff", "#f7f6f2", "#000000", "#b6bdd2", "#000000",
     "#f6f5f1", "#e3e0d7", "#c1d2ee", "#000000", "#0a246a",
     "#f9f8f5", "#ebe9e2", "#aca899"},
    {kLookOffice2003, "Office 2003", "Fusion",
     "#c3daf9", "#000000", "#ddecfe", "#ffffff", "#eef5fe", "#000000", "#316ac5", "#ffffff",
     "#e3efff", "#9ebef5", "#ffeec2", "#000000", "#000080",
     "#f9fcff", "#c3daf9", "#6f9dd9"},
    {kLookWindowsXP, "Windows XP", "Fusion",
     "#ece9d8", "#000000", "#f6f5ee", "#ffffff", "#f7f6ee", "#000000", "#316ac5", "#ffffff",
     "#f7f6ee", "#ece9d8", "#fdfcf7", "#000000", "#c3bfa6",
     "#ffffff", "#ebeadb", "#c5c2b2"},
    {kLookVS2005, "Visual Studio 2005", "Fusion",
     "#eeede5", "#000000", "#f7f6f1", "#ffffff", "#f8f7f3", "#000000", "#c1d2ee", "#000000",
     "#fcfcf9", "#e3e1d4", "#c1d2ee", "#000000", "#316ac5",
     "#fbfbf8", "#e9e7dc", "#b8b5a6"},
    {kLookBlue, "Blue", "Fusion",
     "#d3e5fa", "#15428b", "#e3eefc", "#ffffff", "#f0f6fe", "#000000", "#ffd866", "#000000",
     "#e3efff", "#bfdbff", "#ffe78f", "#000000", "#ffb94e",
     "#f5f9ff", "#c4ddff", "#9ebbdd"},
    {kLookBlack, "Black", "Fusion",
     "#2d2d30", "#eaeaea", "#3c3c40", "#1e1e1e", "#262628", "#eaeaea", "#f0a830", "#000000",
     "#4a4a4e", "#2d2d30", "#f0a830", "#000000", "#ffc35c",
     "#47474c", "#36363a", "#5a5a60"},
    {kLookSilver, "Silver", "Fusion",
     "#e1e4e9", "#1f2a3a", "#eef0f3", "#ffffff", "#f4f5f7", "#000000", "#5b6d89", "#ffffff",
     "#f4f5f7", "#cdd2da", "#d8dee8", "#000000", "#5b6d89",
     "#fafbfc", "#dde1e6", "#a8afbb"},
    {kLookAqua, "Aqua", "Fusion",
     "#cbe4ea", "#0b3d4a", "#e0f0f3", "#ffffff", "#eff8fa", "#000000", "#1e7f8c", "#ffffff",
     "#e6f4f7", "#b6dce4", "#9ed6df", "#000000", "#1e7f8c",
     "#f2fafc", "#c6e5eb", "#84bcc7"},
    {kLookVS2008, "Visual Studio 2008", "Fusion",
     "#dce2ec", "#000000", "#eef1f6", "#ffffff", "#f3f5f9", "#000000", "#1c6fc9", "#ffffff",
     "#f4f6fa", "#cdd5e4", "#c7ddf5", "#000000", "#1c6fc9",
     "#f8f9fc", "#dde3ee", "#9eaac0"},
};
// clang-format on

int g_currentLook = 0;

const LookDef* FindLook(int id) {
    for (const LookDef& d : kLooks)
        if (d.id == id)
            return &d;
    return nullptr;
}

QColor C(const char* name) {
    return QColor(QLatin1String(name));
}

QPalette MakePalette(const LookDef& d) {
    QPalette pal(C(d.button), C(d.window));
    pal.setColor(QPalette::WindowText, C(d.windowText));
    pal.setColor(QPalette::ButtonText, C(d.windowText));
    pal.setColor(QPalette::Base, C(d.base));
    pal.setColor(QPalette::AlternateBase, C(d.altBase));
    pal.setColor(QPalette::Text, C(d.text));
    pal.setColor(QPalette::BrightText, Qt::red);
    pal.setColor(QPalette::Highlight, C(d.highlight));
    pal.setColor(QPalette::HighlightedText, C(d.highlightText));
    pal.setColor(QPalette::ToolTipBase, C(d.button));
    pal.setColor(QPalette::ToolTipText, C(d.windowText));
    const bool dark = C(d.base).lightness() < 128;
    pal.setColor(QPalette::PlaceholderText,
                 dark ? QColor(0x9a, 0x9a, 0x9a) : QColor(0x70, 0x70, 0x70));
    pal.setColor(QPalette::Link, dark ? QColor(0x6c, 0xb4, 0xff) : QColor(0x00, 0x46, 0xad));
    pal.setColor(QPalette::LinkVisited, dark ? QColor(0xc0, 0x8c, 0xff) : QColor(0x55, 0x1a, 0x8b));
    const QColor disabled = dark ? QColor(0x80, 0x80, 0x80) : QColor(0x8d, 0x8d, 0x8d);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabled);
    pal.setColor(QPalette::Disabled, QPalette::Base, C(d.window));
    // A list keeps its selection colour when it loses the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, C(d.highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, C(d.highlightText));
    return pal;
}

// The bar, button and header colours; none for the classic look, which keeps the style's own
// drawing.
bool MakeColours(const LookDef& d, LookColours* out) {
    if (!*d.barTop)
        return false;
    *out = LookColours{C(d.barTop),    C(d.barBottom),    C(d.windowText), C(d.hover),
                       C(d.hoverText), C(d.hoverBorder),  C(d.highlight),  C(d.highlightText),
                       C(d.headerTop), C(d.headerBottom), C(d.line)};
    return true;
}

} // namespace

QList<int> LookIds() {
    QList<int> ids;
    for (const LookDef& d : kLooks)
        ids.append(d.id);
    return ids;
}

bool IsLookId(int commandId) {
    return FindLook(commandId) != nullptr;
}

QString LookName(int commandId) {
    const LookDef* d = FindLook(commandId);
    return d ? QString::fromLatin1(d->name) : QString();
}

bool ApplyLook(int commandId) {
    const LookDef* d = FindLook(commandId);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!d || !app)
        return false;
    QStyle* base = QStyleFactory::create(QLatin1String(d->style));
    if (!base)
        base = QStyleFactory::create(QStringLiteral("Fusion"));
    if (base) {
        LookColours colours;
        const bool dressed = MakeColours(*d, &colours);
        // The application takes the style over, the style its base.
        QApplication::setStyle(new LookStyle(base, dressed ? &colours : nullptr));
    }
    QApplication::setPalette(MakePalette(*d));
    g_currentLook = commandId;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        w->update();
    return true;
}

int CurrentLook() {
    return g_currentLook;
}

QString LookSettingsFile() {
    return Folders::UserPath(QStringLiteral("look.ini"));
}

int LoadSavedLook() {
    const QString value =
        GetPrivateProfileString(QStringLiteral("Settings"), QStringLiteral("ApplicationLook"),
                                QString(), LookSettingsFile());
    // Any number comes back as stored (an unknown id is kept and saved back unchanged); a
    // missing or broken value means the default look.
    bool ok = false;
    const int id = value.trimmed().toInt(&ok, 10);
    return ok ? id : int(kDefaultLook);
}

void SaveLook(int commandId) {
    WritePrivateProfileString(QStringLiteral("Settings"), QStringLiteral("ApplicationLook"),
                              QString::number(commandId), LookSettingsFile());
}

} // namespace platform
