/*
 * Drives the main window's pages and the run-all dialog as a user would, with a real engine, and
 * checks the result in the widgets, the settings and the files on disk. Widgets are found by
 * object name and judged by their visible English text. Pages may fill some time after they are
 * opened, so such checks go through waitFor(); modal boxes block their caller, so they are
 * answered by a timer set beforehand. Recipes, input folders and settings carry over from one test
 * to the next, which makes the order of the tests part of their setup.
 */
#include <QAbstractButton>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>

#include "engine_limits.h"
#include "engine_stores.h"
#include "mainwindow.h"
#include "recipespage.h"
#include "resultswindow.h"
#include "runalldialog.h"
#include "settingspage.h"
#include "stores_support.h"
#include "translations.h"
#include "welcomepage.h"

using namespace stores_test;

namespace {

// isVisibleTo() asks whether the label would show if root did, so this also works for windows that
// a test never shows. Labels hidden within root are left out.
QStringList texts(QWidget* root, const char* objectName) {
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>(QLatin1String(objectName)))
        if (label->isVisibleTo(root)) found << label->text();
    return found;
}

// Only a panel with a status counts as a recipe's card. findChildren() follows the order of the
// child lists, and the run-all test relies on this when it pairs cards with the engine's recipes
// by index.
QList<QFrame*> cards(RunAllDialog& dialog) {
    QList<QFrame*> found;
    for (QFrame* frame : dialog.findChildren<QFrame*>(QStringLiteral("panel")))
        if (!frame->property("status").toString().isEmpty()) found << frame;
    return found;
}

// Writes a results folder as the engine would, with its summary dated `daysAgo`.
void writeReview(const QString& name, int daysAgo, const QByteArray& summary) {
    const QString folder = WelcomePage::resultsHome() + QLatin1Char('/') + name;
    writeFile(folder + "/summary.json", summary);
    // The date is set last, because writing the file would renew it. setFileTime() needs an open
    // file, and ReadWrite opens it without emptying it as WriteOnly would.
    QFile file(folder + "/summary.json");
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-daysAgo),
                             QFileDevice::FileModificationTime));
}

QByteArray summaryOf(const QString& recipe, int matched, int different) {
    return QJsonDocument(QJsonObject{{"summary", QJsonObject{{"matched", matched},
                                                             {"different", different},
                                                             {"left_label", "Shop"},
                                                             {"right_label", "Bank"}}},
                                     {"recipe", QJsonObject{{"name", recipe}}}})
        .toJson();
}

// Answers the next modal box or dialog of type T from inside its own event loop.
template <class T, class Action>
void whenShown(Action action) {
    // Call this before the step that opens the box, since that step returns only when the box is
    // closed. The timer looks every 50 ms for a visible top-level widget of type T, runs the
    // action once and stops. Whatever the action captures by reference must still exist then, and
    // the action has to close the box or the caller stays blocked.
    QTimer::singleShot(50, [action] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) {
                action(found);
                return;
            }
        whenShown<T>(action);
    });
}

}  // namespace

// The tests build on each other. The first expects no recipes and saves "Stripe vs Bank"; the
// batch test runs that recipe and lays out the batch folder; the "Open review" test uses both
// again. Deleting all data comes last because it removes the recipes.
class PagesTest : public QObject {
    Q_OBJECT
    QString work_;

  private slots:
    void initTestCase() {
        work_ = testRoot() + "/work";
        // The checks compare English texts, so the language is fixed here whatever the system
        // uses.
        engine::setInterfaceLanguage(QStringLiteral("en"));
    }

    // Another instance or a terminal saving a recipe must show without a restart.
    void recipeSavedFromTheCommandLineAppears() {
        MainWindow window;
        window.show();
        window.showPage(MainWindow::RecipesPage);
        QVERIFY2(
            waitFor([&] {
                return texts(&window, "empty")
                    .contains(
                        "No recipes yet. Give a review a name under “Save as a recipe” when you "
                        "set it up.");
            }),
            qPrintable(texts(&window, "empty").join('|')));
        // The recipe is saved behind the window's back and no change notice is sent from here, so
        // the page has to notice it by itself.
        QCOMPARE(saveRecipe(work_ + "/first", "Stripe vs Bank"), 0);
        QPushButton* card = nullptr;
        QVERIFY(waitFor([&] {
            for (QPushButton* row : window.findChildren<QPushButton*>("row"))
                if (row->isVisibleTo(&window) && row->accessibleName() == "Stripe vs Bank")
                    card = row;
            return card != nullptr;
        }));
        QCOMPARE(card->accessibleDescription(), QStringLiteral("Order ↔ Ref · Amount ↔ Paid"));
        QVERIFY(window.findChild<QPushButton*>("runAll"));
    }

    void withoutAnEngineTheRecipesPageSaysSo() {
        useEngine(QStringLiteral("/nonexistent/quorvel-engine"));
        engine::notifyStoresChanged();
        MainWindow window;
        window.show();
        window.showPage(MainWindow::RecipesPage);
        QVERIFY(waitFor([&] {
            return texts(&window, "empty") ==
                   QStringList{
                       "Saved recipes couldn't be loaded (the Quorvel engine wasn't found)."};
        }));
        useEngine(realEngine());
        // Later tests need the real engine, so this makes sure that it answers again after the
        // switch back.
        QVERIFY(engine::run({"recipes", "--json"}, nullptr, QString(), 60000).ok);
    }

    void recipePairsListKeysThenCompares() {
        const QJsonObject recipe{
            {"keys", QJsonArray{QJsonObject{{"left", "Id"}, {"right", "Ref"}},
                                QJsonObject{{"left", "Shop"}, {"right", "Store"}}}},
            {"compare", QJsonArray{QJsonObject{{"left", "Gross"}, {"right", "Amount"}}}}};
        QCOMPARE(RecipesPage::columnPairs(recipe),
                 (QStringList{"Id ↔ Ref", "Shop ↔ Store", "Gross ↔ Amount"}));
    }

    // An ok recipe, one without a folder, a damaged recipe file and one whose folder
    // lacks a file: four cards and a summary line that agree with the engine's summary.
    void runAllShowsACardPerRecipeAndTheSummary() {
        QCOMPARE(saveRecipe(work_ + "/skip", "Skipped One"), 0);
        QCOMPARE(saveRecipe(work_ + "/miss", "Missing File"), 0);
        writeFile(engine::dataHome() + "/recipes/damaged.json", "{\"name\": \"Damaged\", ");
        // Each recipe looks for a subfolder named after it in lower case with hyphens: "Missing
        // File" reads missing-file, which gets no right.csv here. "Skipped One" gets no folder at
        // all, and "Stripe vs Bank" was saved by the first test.
        const QString input = work_ + "/batch";
        writeFile(input + "/stripe-vs-bank/left.csv", LEFT_CSV);
        writeFile(input + "/stripe-vs-bank/right.csv", RIGHT_CSV);
        writeFile(input + "/missing-file/left.csv", LEFT_CSV);

        RunAllDialog dialog;
        QVERIFY(!dialog.findChild<QPushButton*>("runAllGo")->isEnabled());
        dialog.setFolder(input);
        QVERIFY(dialog.findChild<QPushButton*>("runAllGo")->isEnabled());
        dialog.runAll();

        const QJsonObject summary =
            QJsonDocument::fromJson(readAll(dialog.resultsFolder() + "/run-all-summary.json"))
                .object()
                .value("run_all")
                .toObject();
        const QJsonObject counts = summary.value("counts").toObject();
        QCOMPARE(texts(&dialog, "runAllSummary"),
                 QStringList{QStringLiteral("%1 done, %2 failed, %3 skipped.")
                                 .arg(counts.value("ok").toInt())
                                 .arg(counts.value("failed").toInt())
                                 .arg(counts.value("skipped").toInt())});
        QCOMPARE(counts.value("total").toInt(), 4);
        const QList<QFrame*> shown = cards(dialog);
        // The loop below indexes shown up to 3, so the count has to be settled first; a failed
        // QCOMPARE leaves the test.
        QCOMPARE(shown.size(), 4);
        const QJsonArray recipes = summary.value("recipes").toArray();
        QString okOut;
        for (int i = 0; i < 4; ++i) {
            const QJsonObject recipe = recipes.at(i).toObject();
            QCOMPARE(shown[i]->property("status").toString(), recipe.value("status").toString());
            const QString title = shown[i]->findChild<QLabel*>("cardTitle")->text();
            QVERIFY2(title.startsWith(recipe.value("name").toString() + " · "), qPrintable(title));
            // The engine's summary puts the reason in different places: a skipped recipe has it in
            // "message", a failed one in "error.message". An ok recipe has a results folder in
            // "out" instead.
            if (recipe.value("status") == "ok")
                okOut = recipe.value("out").toString();
            else
                QCOMPARE(shown[i]->findChild<QLabel*>("cardDetail")->text(),
                         recipe.value("status") == "skipped"
                             ? recipe.value("message").toString()
                             : recipe.value("error").toObject().value("message").toString());
        }
        QVERIFY(!okOut.isEmpty());
        QList<QPushButton*> open = dialog.findChildren<QPushButton*>("runAllOpenReview");
        // Only the ok recipe has a review to open, so four cards give one button. Clicking it
        // accepts the dialog and leaves the folder in reviewToOpen() for the caller.
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first()->accessibleName(),
                 QStringLiteral("Open the review of Stripe vs Bank"));
        open.first()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.reviewToOpen(), okOut);

        // A second batch starts from a clean dialog and gets a folder of its own.
        const QString first = dialog.resultsFolder();
        // The missing folder is reported by the run, not by setFolder(). The cards and the summary
        // line of the first batch must be gone by then, or they would look like results of the
        // second.
        dialog.setFolder(testRoot() + "/nowhere");
        dialog.runAll();
        QCOMPARE(cards(dialog).size(), 0);
        QVERIFY(texts(&dialog, "runAllSummary").isEmpty());
        QCOMPARE(texts(&dialog, "error").size(), 1);
        QVERIFY(texts(&dialog, "error").first().contains("is not a folder"));
        QVERIFY(dialog.resultsFolder() != first);
    }

    void resultsFoldersOfOneSecondAreNumbered() {
        const QString base = RunAllDialog::runAllResultsFolder();
        // The first call only names a folder. Creating it here makes the name taken, so a second
        // call within the same second has to add " (2)".
        QVERIFY(QDir().mkpath(base));
        const QString second = RunAllDialog::runAllResultsFolder();
        // The clock may have moved on to the next second between the two calls.
        QVERIFY2(second == base + " (2)" || !QFileInfo::exists(second), qPrintable(second));
    }

    // "Open review" on a card of the batch opens exactly that recipe's results.
    void openReviewFromTheRecipesPageOpensThatFolder() {
        MainWindow window;
        window.show();
        window.showPage(MainWindow::RecipesPage);
        QPushButton* runAll = nullptr;
        QVERIFY2(waitFor([&] { return (runAll = window.findChild<QPushButton*>("runAll")); }),
                 qPrintable(texts(&window, "empty").join('|')));
        QString expected;
        // The handler is set before the click below, which returns only after the dialog has
        // closed; by then expected is filled.
        whenShown<RunAllDialog>([&](RunAllDialog* dialog) {
            dialog->setFolder(work_ + "/batch");
            dialog->runAll();
            const auto buttons = dialog->findChildren<QPushButton*>("runAllOpenReview");
            // Without a button the dialog is rejected, so the test fails on the empty folder name
            // instead of hanging in the dialog.
            if (buttons.isEmpty()) return dialog->reject();
            buttons.first()->click();
            expected = dialog->reviewToOpen();
        });
        runAll->click();
        QVERIFY(!expected.isEmpty());
        const QList<ResultsWindow*> shown = window.findChildren<ResultsWindow*>();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->folder(), expected);
        QVERIFY(shown.first()->isVisibleTo(&window));
    }

    // Reviews of today and of last month under two headings, newest first; folders that
    // are not reviews are left out without a word.
    void reviewsAreGroupedByDay() {
        writeReview("today", 0, summaryOf("Stripe vs Bank", 5, 1));
        // For the recipe name "ad-hoc" the card is titled by the labels of the two sides, which is
        // why "Shop vs Bank" is expected below.
        writeReview("last-month", 30, summaryOf("ad-hoc", 7, 0));
        writeFile(WelcomePage::resultsHome() + "/holiday-photos/img.txt", "x");
        writeReview("broken", 0, "{not json");
        writeReview("no-counts", 0, "{\"summary\": {}}");
        MainWindow window;
        window.showReviewsList();
        QWidget* page = nullptr;
        // Several pages can have a "hero" label, so the Reviews page is found by the text of its
        // own.
        for (QLabel* hero : window.findChildren<QLabel*>("hero"))
            if (hero->text() == "Reviews") page = hero->parentWidget();
        QVERIFY(page);
        QStringList titles;
        for (QPushButton* card : page->findChildren<QPushButton*>("row"))
            titles << card->accessibleName();
        QCOMPARE(titles, (QStringList{"Stripe vs Bank", "Shop vs Bank"}));
        QStringList groups = texts(page, "muted");
        QCOMPARE(groups, (QStringList{"Today", "Earlier"}));
    }

    void settingsStoreLimitsAndShowTheirRanges() {
        // Both values are stored before the window exists, so the page has to load them. The box
        // shows half a minute as 1, but loading alone must not write that back: the setting stays
        // 0.5.
        QSettings().setValue("limitsMinutes", 0.5);
        QSettings().setValue("limitsMemoryMb", 8192);
        MainWindow window;
        window.showPage(MainWindow::SettingsPage);
        auto* memory = window.findChild<QSpinBox*>("limitMemory");
        auto* minutes = window.findChild<QSpinBox*>("limitMinutes");
        QCOMPARE(minutes->value(), 1);
        QCOMPARE(memory->value(), 8192);
        QCOMPARE(QSettings().value("limitsMinutes").toDouble(), 0.5);
        memory->setValue(100);  // out of range: the box keeps to its floor
        QCOMPARE(memory->value(), 4096);
        minutes->setValue(99999);
        QCOMPARE(minutes->value(), 10080);
        // What gets stored is the value after the box has limited it, so 99999 reads back as 10080
        // and 100 as 4096.
        QCOMPARE(engine::currentLimits().minutes, 10080.0);
        QCOMPARE(engine::currentLimits().memoryMb, 4096);
        window.findChild<QPushButton*>("limitsReset")->click();
        QVERIFY(!engine::limitsStored());
        QCOMPARE(minutes->value(), 60);
        // The default memory limit may lie below the box's floor: a default of 2048 would be shown
        // as 4096, one of 6000 as 6000.
        QCOMPARE(memory->value(), int(std::max<qint64>(4096, engine::defaultLimits().memoryMb)));
    }

    void sharedLibraryChoiceIsShownAndCanBeStopped() {
        // A stored value that is no usable folder counts as no choice, so the page shows the
        // normal text and offers nothing to stop.
        QSettings().setValue("sharedLibrary", "no/longer/valid");
        MainWindow window;
        window.showPage(MainWindow::SettingsPage);
        auto* path = window.findChild<QLabel*>("sharedLibraryPath");
        auto* stop = window.findChild<QPushButton*>("clearSharedLibrary");
        QCOMPARE(path->text(), QStringLiteral("No folder: recipes are kept on this computer."));
        QVERIFY(!stop->isVisibleTo(&window));
        const QString library = testRoot() + "/team";
        QVERIFY(QDir().mkpath(library));
        QVERIFY(engine::setSharedLibrary(library, nullptr));
        QCOMPARE(path->text(), QStringLiteral("Recipes are kept in %1").arg(library));
        QVERIFY(stop->isVisibleTo(&window));
        QVERIFY(QDir(library).removeRecursively());
        // Removing the folder on disk doesn't pass through the engine functions, so the page is
        // told to look again. It then reports the folder as unreachable and doesn't fall back to
        // "No folder", since the choice is still stored.
        engine::notifyStoresChanged();
        QVERIFY(path->text().contains("can't be reached now"));
        stop->click();
        QVERIFY(!QSettings().contains("sharedLibrary"));
        QCOMPARE(path->text(), QStringLiteral("No folder: recipes are kept on this computer."));
    }

    // The language chosen here is the one the next start hands to the engine.
    void languageChoiceReachesTheNextEngineRun() {
        engine::setLanguageSetting("en");
        MainWindow window;
        window.showPage(MainWindow::SettingsPage);
        QRadioButton* german = nullptr;
        for (QRadioButton* choice : window.findChildren<QRadioButton*>("languageChoice"))
            if (choice->property("language") == "de") german = choice;
        QVERIFY(german);
        auto* restart = window.findChild<QPushButton*>("restartNow");
        QVERIFY(!restart->isVisibleTo(&window));
        german->click();
        QVERIFY(restart->isVisibleTo(&window));
        QCOMPARE(engine::languageSetting(), QStringLiteral("de"));
        engine::setInterfaceLanguage(engine::uiLanguage());  // as the next start does
        const QString dump = testRoot() + "/dump-lang.txt";
        // The script that takes the engine's place writes to the file named in this variable. The
        // result of the run is ignored; only the language found in the dump counts.
        qputenv("QUORVEL_DUMP", dump.toUtf8());
        useEngine(QStringLiteral(QUORVEL_SOURCE_DIR "/desktop/tests/stores_pages/dump_engine.sh"));
        engine::run({"run", "a", "b"}, nullptr, QString(), 60000);
        useEngine(realEngine());
        QVERIFY(readAll(dump).contains("QUORVEL_LANG=de\n"));
        // Now German is in use: choosing English asks for a restart, German again does not.
        const auto choose = [&](const char* code) {
            for (QRadioButton* choice : window.findChildren<QRadioButton*>("languageChoice"))
                if (choice->property("language") == code) choice->click();
        };
        choose("en");
        QVERIFY(restart->isVisibleTo(&window));
        choose("de");
        QVERIFY(!restart->isVisibleTo(&window));
        // The remaining test compares English texts again, so both the stored choice and the
        // language in use are put back.
        engine::setLanguageSetting("auto");
        engine::setInterfaceLanguage("en");
    }

    void deleteAllFromSettingsReportsWhatWent() {
        QCOMPARE(saveRecipe(work_ + "/again", "Again"), 0);
        MainWindow window;
        window.showPage(MainWindow::SettingsPage);
        QString title, text;
        whenShown<QMessageBox>([&](QMessageBox* confirm) {
            // The second handler is set before the click that leads to the result box, so its
            // timer is already waiting when that box opens. It only copies the texts and closes
            // the box; the checks run after the outer click has returned.
            whenShown<QMessageBox>([&](QMessageBox* result) {
                title = result->windowTitle();
                text = result->text();
                result->accept();
            });
            confirm->findChild<QPushButton*>("confirmDeleteAll")->click();
        });
        window.findChild<QPushButton*>("deleteAllData")->click();
        QVERIFY2(title.startsWith("Quorvel data deleted"), qPrintable(title + "\n" + text));
        QVERIFY(text.contains("Your own files and the results folders were not touched."));
        QVERIFY(!QFileInfo::exists(engine::dataHome() + "/recipes/again.json"));
    }
};

int main(int argc, char** argv) {
    return stores_test::runTests<PagesTest>(argc, argv);
}

#include "pages_test.moc"
