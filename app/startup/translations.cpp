/*
 * Picks the interface language and keeps the matching translators installed in the application.
 * The chosen language goes to the loading function at startup; a later change goes through the
 * reload, which reuses the same global translator. Both build file paths by plain concatenation,
 * so programFolder must end with a separator.
 */
#include "app/startup/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Created before main and destroyed after everything created later.
QTranslator globalTranslator;

const char* const kTranslatedLanguages[] = {"ru_ru", "de_de", "it_it", "fr_fr", "el_gr",
                                            "pt_br", "sv_se", "es_es", "sl_si", "pl_pl",
                                            "fi_fi", "nl_nl", "ko_kr", "fa_ir", "hu_hu"};

}  // namespace

QTranslator& GlobalTranslator() {
    return globalTranslator;
}

QString ChooseLanguage(const QString& stored, const QString& systemLocaleName, bool* storeIt) {
    if (storeIt)
        *storeIt = false;
    // A stored value is returned unchecked, even if it is not in the table of known languages.
    if (!stored.isEmpty())
        return stored;
    QString language = systemLocaleName.toLower();
    if (language == QLatin1String("de_at") || language == QLatin1String("de_ch"))
        language = QStringLiteral("de_de");
    // "de_AT" becomes "de_at", then "de_de", which is found and marked for storing. "en_US" is not
    // found and gives an empty string with storeIt left false.
    for (const char* known : kTranslatedLanguages) {
        if (language == QLatin1String(known)) {
            if (storeIt)
                *storeIt = true;
            return language;
        }
    }
    return QString();
}

bool LoadTranslations(const QString& language, const QString& programFolder, QTranslator& qtTranslator) {
    if (language.isEmpty() || language == QLatin1String("default"))
        return false;
    QTranslator& global = GlobalTranslator();
    const bool loaded = global.load(language, programFolder + QStringLiteral("lang"));
    if (!loaded)
        global.load(QStringLiteral("qt_") + QLocale::system().name(),
                    QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    QCoreApplication::installTranslator(&global);
    if (qtTranslator.load(QStringLiteral("qt_") + language, programFolder + QStringLiteral("lang/qt/")))
        QCoreApplication::installTranslator(&qtTranslator);
    // False here also covers the case where the fallback file did load.
    return loaded;
}

void ReloadTranslation(const QString& language, const QString& programFolder) {
    QTranslator& global = GlobalTranslator();
    // Taken out before loading, so that the install below does not list the same translator twice.
    QCoreApplication::removeTranslator(&global);
    // A failed load leaves the translator empty: English texts.
    if (!global.load(language, programFolder + QStringLiteral("lang")))
        global.load(QStringLiteral("qt_") + QLocale::system().name(),
                    QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    QCoreApplication::installTranslator(&global);
}
