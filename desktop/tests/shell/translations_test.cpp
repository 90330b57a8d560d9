/*
 * Checks the choice of interface language and the catalogs behind it. The first half calls the
 * engine functions directly: which catalogs are built in, how a setting and the system's languages
 * lead to one code, and whether installing a language changes the texts. The second half works on
 * the .ts files in the source tree, first checking each catalog by itself and then comparing it
 * with a fresh scan of the sources. The language variable and the stored setting are shared by the
 * whole process, so the tests that set them clear them again.
 */
#include "translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QXmlStreamReader>

#include "shell_test_support.h"

namespace {

// (context, source) of every message in a catalog, with whether it is translated.
QHash<QString, bool> catalogMessages(const QString& path) {
    // The key is "context|source", so the same word in two contexts counts as two messages; a
    // repeated key keeps the last value. A file that can't be opened gives an empty hash, which
    // callers have to tell from a catalog without messages.
    QHash<QString, bool> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return messages;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("name")) context = xml.readElementText();
        if (xml.name() == QLatin1String("source")) source = xml.readElementText();
        if (xml.name() == QLatin1String("translation")) {
            // The attribute must be read before readElementText(), which moves the reader past the
            // element. A finished translation has no type, and plural forms sit in child elements,
            // hence IncludeChildElements.
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            messages.insert(
                context + QLatin1Char('|') + source,
                finished && !xml.readElementText(QXmlStreamReader::IncludeChildElements).isEmpty());
        }
    }
    return messages;
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

  private slots:
    void initTestCase() { usePrivateFolders(home_); }

    void catalogsAreCompiledIn() {
        QCOMPARE(engine::availableLanguages(), (QStringList{"en", "de", "fr"}));
    }

    void languageIsPicked_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Swiss German, then American English")
            << "auto" << QStringList{"de-CH", "en-US"} << "de";
        QTest::newRow("English before German") << "auto" << QStringList{"en-GB", "de-DE"} << "en";
        QTest::newRow("no catalog for Spanish") << "auto" << QStringList{"es-ES", "es"} << "en";
        QTest::newRow("upper-case tag") << "auto" << QStringList{"FR-CA"} << "fr";
        QTest::newRow("no system languages") << "auto" << QStringList{} << "en";
        QTest::newRow("chosen language") << "fr" << QStringList{"de-DE"} << "fr";
        // An explicit choice without a catalog goes straight to English; the system's German is
        // considered only for "auto".
        QTest::newRow("choice that is not available") << "xx" << QStringList{"de-DE"} << "en";
    }
    void languageIsPicked() {
        QFETCH(QString, setting);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        QCOMPARE(engine::pickLanguage(setting, system, engine::availableLanguages()), expected);
    }

    void variableWinsOverTheStoredChoice() {
        engine::setLanguageSetting(QStringLiteral("de"));
        qputenv("QUORVEL_LANG", "fr");
        QCOMPARE(engine::languageSetting(), QStringLiteral("fr"));
        QCOMPARE(engine::uiLanguage(), QStringLiteral("fr"));
        // An empty variable counts as not set, so the stored "de" shows through again. With the
        // setting removed as well, the answer is "auto".
        qputenv("QUORVEL_LANG", "");
        QCOMPARE(engine::languageSetting(), QStringLiteral("de"));
        qunsetenv("QUORVEL_LANG");
        QSettings().remove(QStringLiteral("language"));
        QCOMPARE(engine::languageSetting(), QStringLiteral("auto"));
    }

    void languagesAreNamedInTheirOwnWords_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("de") << "de"
                            << "Deutsch";
        QTest::newRow("fr") << "fr"
                            << "Français";
        QTest::newRow("en") << "en"
                            << "American English";
        QTest::newRow("unknown") << "xx"
                                 << "xx";
    }
    void languagesAreNamedInTheirOwnWords() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(engine::languageDisplayName(code), name);
    }

    void chosenLanguageIsInstalled() {
        qputenv("QUORVEL_LANG", "de");
        engine::installTranslations(*qApp);
        // The variable matters only while installTranslations() runs. The translators stay
        // installed in the application, so the checks below still see German.
        qunsetenv("QUORVEL_LANG");
        QCOMPARE(QCoreApplication::translate("MainWindow", "Reviews"), QStringLiteral("Abgleiche"));
        // Qt's own catalog came along: its standard buttons speak German too.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }

    // Every text of the sources has a finished translation in each catalog, and the
    // translation keeps the placeholders of its source.
    void catalogsAreCompleteAndKeepPlaceholders_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("de") << "de";
        QTest::newRow("fr") << "fr";
    }
    void catalogsAreCompleteAndKeepPlaceholders() {
        QFETCH(QString, code);
        QFile file(
            QStringLiteral(QUORVEL_SOURCE_DIR "/desktop/translations/quorvel_%1.ts").arg(code));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        const QRegularExpression placeholder(QStringLiteral("%(\\d+|n)"));
        // Sorting allows a translation to reorder its placeholders: "%2 of %1" and "%1 of %2" both
        // give %1, %2. Removing duplicates allows for plurals, where each form may repeat the %n
        // that the source has once.
        const auto placeholders = [&](const QString& text) {
            QStringList found;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                found << it.next().captured(0);
            found.sort();
            found.removeDuplicates();
            return found;
        };
        QString source;
        int messages = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("source")) source = xml.readElementText();
            if (xml.name() != QLatin1String("translation")) continue;
            ++messages;
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            QVERIFY2(type != QLatin1String("unfinished") && type != QLatin1String("vanished") &&
                         type != QLatin1String("obsolete") && !translation.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("not translated: ") + source));
            QVERIFY2(placeholders(translation) == placeholders(source),
                     qPrintable(QStringLiteral("placeholders differ: ") + source));
        }
        // The loop also ends on malformed XML, since atEnd() is true after an error, and a catalog
        // without messages would pass it unchecked. These two checks rule out both.
        QVERIFY(!xml.hasError());
        QVERIFY(messages > 0);
    }
    // Every text the sources mark for translation is in each catalog, translated: a text
    // added without running the catalog update fails here.
    void everyTextOfTheSourcesIsInTheCatalogs() {
        QTemporaryDir dir;
        const QString scanned = dir.filePath(QStringLiteral("scanned_de.ts"));
        QProcess lupdate;
        // The scan writes to a new file, so it holds just what the sources mark now, with nothing
        // carried over from the catalogs. It covers the whole desktop folder, tests included: a
        // text marked only in a test must be in the catalogs too.
        lupdate.start(
            QStringLiteral(QUORVEL_LUPDATE),
            {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
             QStringLiteral("-extensions"), QStringLiteral("cpp,h"),
             QStringLiteral(QUORVEL_SOURCE_DIR "/desktop"), QStringLiteral("-ts"), scanned});
        QVERIFY(lupdate.waitForFinished(60000));
        QCOMPARE(lupdate.exitCode(), 0);
        const QList<QString> texts = catalogMessages(scanned).keys();
        QVERIFY(!texts.isEmpty());
        for (const QString& code : {QStringLiteral("de"), QStringLiteral("fr")}) {
            const QHash<QString, bool> catalog = catalogMessages(
                QStringLiteral(QUORVEL_SOURCE_DIR "/desktop/translations/quorvel_%1.ts").arg(code));
            // value() gives false for an absent key as well as for an untranslated message, so one
            // check catches both.
            for (const QString& text : texts)
                QVERIFY2(catalog.value(text), qPrintable(code + QStringLiteral(" lacks ") + text));
        }
    }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
