// The desktop's languages: English in the source, German and French from the catalogs
// compiled into the program, Qt's own texts from Qt's catalogs.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace engine {

// "en" and then the code of every catalog in the resources, in the listing's order.
QStringList availableLanguages();
// QUORVEL_LANG when set and not empty, else the stored `language`, else "auto".
QString languageSetting();
void setLanguageSetting(const QString& code);
// The language in use: the setting when it is available, the first available one of the
// system's interface languages for "auto", else "en".
QString uiLanguage();
// The rule of uiLanguage() on given inputs: `systemLanguages` are tags like "de-CH".
QString pickLanguage(const QString& setting, const QStringList& systemLanguages,
                     const QStringList& available);
// The language's own name with a capital first letter ("Deutsch"), or the code.
QString languageDisplayName(const QString& code);
// Once at start, before any window: the program's catalog and Qt's own for the language.
void installTranslations(QCoreApplication& app);

}  // namespace engine
