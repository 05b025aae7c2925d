#pragma once

#include <QString>

class QTranslator;

// The process-wide translator of the program's own texts. It exists before main runs, lives
// until exit and is reloaded when the user picks another language.
QTranslator& GlobalTranslator();

// The interface language for a stored "lang" value and the system locale's name: the stored
// value when set; otherwise the locale (lower case, de_at and de_ch read as de_de) when the
// program has a translation for it, else empty (English). storeIt tells whether the detected
// language should be stored as "lang".
QString ChooseLanguage(const QString& stored, const QString& systemLocaleName, bool* storeIt);

// Loads and installs the translations for language ("" and "default" load none): the program's
// own file from programFolder "lang/" (falling back to Qt's translations for the system locale)
// into the global translator, and Qt's texts from "lang/qt/" into qtTranslator, installed only
// when found. Returns true when the program's own file was loaded.
bool LoadTranslations(const QString& language, const QString& programFolder, QTranslator& qtTranslator);

// After the user picked another language: the global translator takes the language's file from
// programFolder "lang/" (else Qt's translations for the system locale) and is installed again,
// so every window gets the language-change event and translates its texts.
void ReloadTranslation(const QString& language, const QString& programFolder);
