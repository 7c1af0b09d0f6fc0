/*
 * Keeps at most one Qt translator installed, chosen by language index. Apply first removes and
 * destroys the previous one, then loads qtbase_<locale> from Qt's translation folder. English, or
 * an index out of range, leaves none installed. The static unique_ptr owns the installed
 * translator until the next Apply replaces it.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>
#include <iterator>
#include <memory>

namespace {
// By language index, as the settings keys LANGENG ... LANSPANISH order them.
const char* const kLocales[] = {"", "zh_CN", "ja", "zh_TW", "fr", "de", "es"};

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
} // namespace

namespace QtTranslations {

QString LocaleName(int languageIndex) {
    if (languageIndex < 0 || languageIndex >= int(std::size(kLocales)))
        return {};
    return QString::fromLatin1(kLocales[languageIndex]);
}

bool Apply(int languageIndex) {
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString locale = LocaleName(languageIndex);
    if (locale.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_") + locale, folder)) {
        qWarning().noquote() << "Qt's own texts stay English: no qtbase_" + locale + ".qm in"
                             << folder << "(package qt6-translations-l10n)";
        return false;
    }
    // The translator is installed before ownership moves into the static, so it stays alive for as
    // long as QCoreApplication uses it.
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace QtTranslations
