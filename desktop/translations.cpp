/*
 * Chooses the interface language and installs the catalogs for it. The setting comes from the
 * environment or from QSettings, is matched against the catalogs found in the resources, and falls
 * back to English. installTranslations() reads it when called, so a setting stored later has no
 * effect on catalogs already installed.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include "resources.h"

namespace engine {

// The resource folder is scanned on the first call only. English has no need of a catalog and
// heads the list.
QStringList availableLanguages() {
    static const QStringList languages = [] {
        theme::loadResources();
        QStringList found{QStringLiteral("en")};
        const QString prefix = QStringLiteral("quorvel_"), suffix = QStringLiteral(".qm");
        for (const QString& name :
             QDir(QStringLiteral(":/i18n")).entryList(QDir::Files, QDir::NoSort)) {
            if (name.startsWith(prefix) && name.endsWith(suffix) &&
                name.size() > prefix.size() + suffix.size())
                found << name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        }
        return found;
    }();
    return languages;
}

// A non-empty environment variable overrides the stored choice, even one just saved by
// setLanguageSetting().
QString languageSetting() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_LANG");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QString stored = QSettings().value(QStringLiteral("language")).toString();
    return stored.isEmpty() ? QStringLiteral("auto") : stored;
}

void setLanguageSetting(const QString& code) {
    QSettings().setValue(QStringLiteral("language"), code);
}

QString pickLanguage(const QString& setting, const QStringList& systemLanguages,
                     const QStringList& available) {
    if (setting != QLatin1String("auto"))
        return available.contains(setting) ? setting : QStringLiteral("en");
    for (const QString& tag : systemLanguages) {
        // Only the primary subtag counts: "de-AT" is looked up as "de". The first system language
        // with a catalog wins.
        const QString language = tag.section(QLatin1Char('-'), 0, 0).toLower();
        if (available.contains(language)) return language;
    }
    return QStringLiteral("en");
}

QString uiLanguage() {
    QStringList tags;
    for (const QString& tag : QLocale::system().uiLanguages())
        tags << QString(tag).replace(QLatin1Char('_'), QLatin1Char('-'));
    return pickLanguage(languageSetting(), tags, availableLanguages());
}

QString languageDisplayName(const QString& code) {
    const QLocale locale(code);
    // A code QLocale does not know gives the C locale, and the code itself is then shown.
    QString name = locale.language() == QLocale::C ? QString() : locale.nativeLanguageName();
    if (name.isEmpty()) return code;
    name[0] = name[0].toUpper();
    return name;
}

void installTranslations(QCoreApplication& app) {
    const QString code = uiLanguage();
    if (code == QLatin1String("en")) return;
    auto* own = new QTranslator(&app);
    if (own->load(QStringLiteral(":/i18n/quorvel_%1.qm").arg(code)))
        QCoreApplication::installTranslator(own);
    else
        delete own;
    // Qt's standard buttons and dialogs: Debian keeps the catalogs in Qt's translations
    // folder; a relocated package carries them beside the program instead.
    auto* qt = new QTranslator(&app);
    // The name includes a territory, such as "de_DE"; load() drops trailing parts until a file
    // matches, so qtbase_de.qm is found too.
    const QString catalog = QStringLiteral("qtbase_") + QLocale(code).name();
    if (qt->load(catalog, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        qt->load(catalog, QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

}  // namespace engine
