/*
 * Tests the desktop code that runs the engine and reads its replies. Some tests feed hand-made
 * output to the parsers and compare the structures they return; others start a real process,
 * either the engine or a script that dumps its arguments and environment. They share one process,
 * so settings, environment variables and the recipe list carry over from one test to the next. A
 * test that changes the engine, the shared library or the limits therefore puts them back before
 * it ends. The recipe list is fetched in the background: prefetch starts it, and waitFor keeps the
 * event loop running until the answer shows.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "cache.h"
#include "engine_limits.h"
#include "engine_stores.h"
#include "stores_support.h"

using namespace stores_test;

namespace {

// The entries hold nothing but a name, so two arrays from here differ in length alone and a
// refusal can be put down to the count.
QByteArray recipeArray(int entries) {
    QJsonArray array;
    for (int i = 0; i < entries; ++i) array.append(QJsonObject{{"name", QString::number(i)}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Stands in for a finished engine process. ok follows from the exit code, so finished(1, ...)
// gives a run that is not ok yet has full output. The cancelled flag keeps its default and a test
// sets it afterwards.
engine::RunResult finished(int exitCode, const QByteArray& output, const QString& error = {}) {
    engine::RunResult run;
    run.ok = exitCode == 0;
    run.exitCode = exitCode;
    run.output = QString::fromUtf8(output);
    run.error = error;
    return run;
}

// Gives one event as compact JSON with a newline at its end, so events can be joined with + and
// still be one per line, as in the engine's output stream.
QByteArray recipeEvent(int index, int total, const QJsonObject& recipe) {
    return QJsonDocument(
               QJsonObject{
                   {"event", "recipe"}, {"index", index}, {"total", total}, {"recipe", recipe}})
               .toJson(QJsonDocument::Compact) +
           "\n";
}

// The gap is a string, as an amount in text form, while the counts are numbers. The slug serves as
// the name too, so tests can tell recipes apart by it.
QJsonObject okRecipe(const QString& slug) {
    return {{"name", slug},        {"slug", slug},    {"status", "ok"},
            {"out", "/r/" + slug}, {"matched", 3},    {"different", 1},
            {"left_only", 0},      {"right_only", 2}, {"gap", "-1.00"}};
}

// Turns the dump script's KEY=value lines into an object. Lines with the key arg are gathered in
// order under "args"; for another key that repeats, the last value wins. A dump that does not
// exist gives an object with an empty "args".
QJsonObject engineEnvironmentDump(const QString& dump) {
    QJsonObject values;
    QJsonArray args;
    for (const QByteArray& line : readAll(dump).split('\n')) {
        // The cut is at the first equals sign, since values may hold more: "arg=--max-minutes=2.5"
        // gives the key "arg" and the value "--max-minutes=2.5". Lines without one, such as the
        // empty piece after the last newline, are skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QString key = QString::fromUtf8(line.left(eq));
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "arg")
            args.append(value);
        else
            values.insert(key, value);
    }
    values.insert("args", args);
    return values;
}

}  // namespace

// QTest runs the private slots in the order they are declared and calls a slot once for each row
// of the slot with the same name plus _data. Moving a test can change the state it starts from.
class StoresTest : public QObject {
    Q_OBJECT

  private slots:
    // The rows with 5000 and 5001 entries sit on both sides of the limit. An empty array is a
    // valid answer, unlike empty output, which is refused.
    void listParserTakesArraysOfAtMost5000_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty array") << QByteArray("[]") << true;
        QTest::newRow("5000 recipes") << recipeArray(5000) << true;
        QTest::newRow("5001 recipes") << recipeArray(5001) << false;
        QTest::newRow("an object") << QByteArray("{\"name\":\"x\"}") << false;
        QTest::newRow("an error line") << QByteArray("error: no") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    // An accepted row may leave its made-up recipes in the store. Announcing a change drops them,
    // so later tests do not find a list they never fetched.
    void listParserTakesArraysOfAtMost5000() {
        QFETCH(QByteArray, output);
        QFETCH(bool, accepted);
        QCOMPARE(engine::acceptRecipeList(output), accepted);
        engine::notifyStoresChanged();
    }

    // Without an engine the pages must say so instead of loading forever, and must not
    // start the engine again on every refresh; a run that works lets them try again.
    void missingEngineMarksTheListUnavailable() {
        // The path reaches the code through QUORVEL_CLI. It names no program, so the start itself
        // fails, which is a different route from an engine that runs and reports an error.
        useEngine(QStringLiteral("/nonexistent/quorvel-engine"));
        QSignalSpy changed(engine::Events::instance(), &engine::Events::changed);
        engine::prefetch();
        QVERIFY(waitFor([&] { return engine::recipesUnavailable(); }));
        QVERIFY(!engine::recipes());
        // The count is taken once the failure is known. A second attempt would fail as well and
        // emit changed again, so an unchanged count after 300 ms shows that prefetch did not
        // retry.
        const int emitted = changed.count();
        engine::prefetch();
        QTest::qWait(300);
        QCOMPARE(changed.count(), emitted);
        QVERIFY(engine::recipesUnavailable());
        // A change in the stores says nothing about whether the engine can run, so the mark has to
        // outlast it.
        engine::notifyStoresChanged();
        QVERIFY(engine::recipesUnavailable());

        useEngine(realEngine());
        // The mark goes as soon as a run succeeds, before a new prefetch. Without that, prefetch
        // would go on refusing and the wait below would time out.
        QVERIFY(engine::run({"recipes", "--json"}, nullptr, QString(), 60000).ok);
        QVERIFY(!engine::recipesUnavailable());
        engine::prefetch();
        QVERIFY(waitFor([] { return engine::recipes().has_value(); }));
    }

    void engineErrorsMarkTheListUnavailable() {
        // A shared library that is a file makes the engine refuse to list (exit 2).
        const QString file = testRoot() + "/not-a-folder";
        // The path is complete, so setSharedLibrary stores it although it names a file. The
        // refusal then comes from the engine when it lists recipes, which is the case wanted here.
        writeFile(file, "x");
        QString message;
        QVERIFY(engine::setSharedLibrary(file, &message));
        engine::prefetch();
        QVERIFY(waitFor([] { return engine::recipesUnavailable(); }));
        // The bad library has to go first, because the run below would otherwise be given it again
        // and fail, and the mark would stay.
        engine::clearSharedLibrary();
        QVERIFY(engine::run({"recipes", "--json"}, nullptr, QString(), 60000).ok);
        QVERIFY(!engine::recipesUnavailable());
    }

    // A list read while the stores changed may be stale: it is dropped unread.
    void answerOfAnEarlierGenerationIsDropped() {
        // The first call clears any list left by earlier tests. The second comes while the request
        // is still out: no event loop runs between the calls, so the answer cannot be taken in
        // before it.
        engine::notifyStoresChanged();
        engine::prefetch();
        engine::notifyStoresChanged();
        // The wait runs the event loop long enough for the outdated answer to arrive. It must
        // leave neither a list nor the unavailable mark, and must not keep the next prefetch from
        // starting.
        QTest::qWait(1500);
        QVERIFY(!engine::recipes());
        QVERIFY(!engine::recipesUnavailable());
        engine::prefetch();
        QVERIFY(waitFor([] { return engine::recipes().has_value(); }));
    }

    // Each row pairs a recipe object with the four fields read from it. A key that is absent is
    // expected as an empty string, not as an error.
    void recipeOutcomesAreReadFromTheirKeys_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok with a gap") << okRecipe("a") << "ok"
                                       << "-1.00"
                                       << ""
                                       << "";
        // A null gap means that no amounts were compared. It has to read as an empty string, which
        // differs from a gap of zero.
        QJsonObject noAmounts = okRecipe("b");
        noAmounts.insert("gap", QJsonValue::Null);
        QTest::newRow("ok without amounts") << noAmounts << "ok"
                                            << ""
                                            << ""
                                            << "";
        QTest::newRow("skipped: its message at the top")
            << QJsonObject{{"slug", "s"}, {"status", "skipped"}, {"message", "No folder named s."}}
            << "skipped"
            << ""
            << ""
            << "No folder named s.";
        // Both places hold a message here, and the one inside the error object wins over "top".
        QTest::newRow("failed: its message in the error")
            << QJsonObject{{"slug", "f"},
                           {"status", "failed"},
                           {"message", "top"},
                           {"error", QJsonObject{{"kind", "load"}, {"message", "no right file"}}}}
            << "failed"
            << ""
            << "load"
            << "no right file";
        // A status the desktop does not know is shown as a failure, so it cannot pass for a
        // success.
        QTest::newRow("an unknown status counts as failed")
            << QJsonObject{{"status", "exploded"}} << "failed"
            << ""
            << ""
            << "";
        // 500 letters become the first 400 and an ellipsis, so the result is 401 characters long.
        QTest::newRow("a long message is cut to 400")
            << QJsonObject{{"status", "skipped"}, {"message", QString(500, 'm')}} << "skipped"
            << ""
            << "" << QString(400, 'm') + QChar(0x2026);
    }
    // QTEST compares a value with the column of that name in the current row, which is why the
    // expected columns are not fetched here.
    void recipeOutcomesAreReadFromTheirKeys() {
        QFETCH(QJsonObject, json);
        const engine::RunAllRecipe recipe = engine::readRunAllRecipe(json);
        QTEST(recipe.status, "status");
        QTEST(recipe.gap, "gap");
        QTEST(recipe.kind, "kind");
        QTEST(recipe.message, "message");
    }

    // The recipe has no name, so the label falls back to its slug. The callback runs before
    // runAllProgress returns, as the list of indices is checked straight after.
    void progressLinesCallBackAndLabelTheDialog() {
        QList<int> indices;
        const auto update = engine::runAllProgress(
            QString::fromUtf8(
                recipeEvent(2, 4, QJsonObject{{"slug", "no-name"}, {"status", "ok"}})),
            [&](const engine::RunAllRecipe&, int index, int) { indices << index; });
        QVERIFY(update);
        QCOMPARE(update->label, QStringLiteral("Recipe 2 of 4 finished: no-name"));
        QCOMPARE(update->done, 2);
        QCOMPARE(update->total, 4);
        QCOMPARE(indices, QList<int>{2});
        // Lines that are not recipe events give no update at all, whether they are valid JSON or
        // not.
        QVERIFY(!engine::runAllProgress(QStringLiteral("{\"event\":\"summary\"}"), {}));
        QVERIFY(!engine::runAllProgress(QStringLiteral("not json"), {}));
    }

    // The output breaks off inside a third event, as when the process is stopped while writing.
    // The broken line is ignored, and the total counts the 2 recipes that were read, not the 3 the
    // events announced. Cancelling is no error, so the error text stays empty.
    void aCancelledBatchKeepsWhatFinished() {
        engine::RunResult run = finished(-1, recipeEvent(1, 3, okRecipe("a")) +
                                                 recipeEvent(2, 3, okRecipe("b")) + "{\"event\":");
        run.cancelled = true;
        const engine::RunAllResult result = engine::readRunAllResult(run);
        QVERIFY(!result.complete);
        QVERIFY(result.cancelled);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.recipes.size(), 2);
        QCOMPARE(result.total, 2);
        QCOMPARE(result.ok, 2);
    }

    // The events always carry a and b, so the slugs show which source was used. An empty list in
    // the summary is believed only if its total is 0 too; with a total of 2 the recipes from the
    // events are kept.
    void summaryRecipesReplaceTheEventsUnlessEmpty_data() {
        QTest::addColumn<QJsonArray>("summaryRecipes");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("slugs");
        QTest::newRow("summary list wins")
            << QJsonArray{okRecipe("x"), okRecipe("y")} << 2 << QStringList{"x", "y"};
        QTest::newRow("empty list, total 2: the events stay")
            << QJsonArray{} << 2 << QStringList{"a", "b"};
        QTest::newRow("empty list, total 0: none") << QJsonArray{} << 0 << QStringList{};
    }
    void summaryRecipesReplaceTheEventsUnlessEmpty() {
        QFETCH(QJsonArray, summaryRecipes);
        QFETCH(int, total);
        const QJsonObject summary{
            {"event", "summary"},
            {"run_all",
             QJsonObject{
                 {"input", "/in"},
                 {"out", "/out"},
                 {"counts",
                  QJsonObject{{"total", total}, {"ok", total}, {"failed", 0}, {"skipped", 0}}},
                 {"recipes", summaryRecipes}}}};
        // Exit code 1 makes the run not ok, yet the summary arrived. The result therefore counts
        // as complete, has no error, and passes the exit code on.
        const engine::RunAllResult result = engine::readRunAllResult(
            finished(1, recipeEvent(1, 2, okRecipe("a")) + recipeEvent(2, 2, okRecipe("b")) +
                            QJsonDocument(summary).toJson(QJsonDocument::Compact)));
        QVERIFY(result.complete);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QStringLiteral("/out"));
        QStringList slugs;
        for (const engine::RunAllRecipe& recipe : result.recipes) slugs << recipe.slug;
        QTEST(slugs, "slugs");
    }

    // Without a summary the batch is incomplete and the engine's error text is used, with the
    // leading "error: " taken off. The recipe that finished before the stop is kept.
    void anEngineThatStopsEarlyGivesItsError() {
        const engine::RunAllResult result = engine::readRunAllResult(
            finished(2, recipeEvent(1, 2, okRecipe("a")), "error: /x is not a folder."));
        QVERIFY(!result.complete);
        QCOMPARE(result.error, QStringLiteral("/x is not a folder."));
        QCOMPARE(result.recipes.size(), 1);
    }

    // The expected lines are in display order: what was removed, the count of cleaned copies, the
    // fixed sentence on the person's own files, then what was kept, notes and failures.
    void deleteReplyIsSummarised_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::newRow("everything went")
            << 0
            << QByteArray(
                   R"({"removed":[{"what":"Saved recipes","store":"recipes","path":"/h/recipes"}],"problems":[],"kept":[],"notes":[]})")
            << QStringList{"Removed: Saved recipes (/h/recipes).",
                           "Cleaned copies of files deleted: 0.",
                           "Your own files and the results folders were not touched."};
        // An entry under removed may be a plain string as well as an object. The symbolic link's
        // reason is reworded for the person, the note " n " is trimmed, and the code EACCES does
        // not appear in the summary.
        QTest::newRow("exit 3: a removal failed")
            << 3
            << QByteArray(
                   R"({"removed":["a"],"problems":[{"what":"Saved recipes","path":"/h/r","error":"EACCES"}],"kept":[{"path":"/h/link","reason":"is a symbolic link; Quorvel does not create links"}],"notes":[" n "]})")
            << QStringList{"Removed: a.",
                           "Cleaned copies of files deleted: 0.",
                           "Your own files and the results folders were not touched.",
                           "Not deleted: /h/link is a link to another folder; delete it yourself "
                           "if you want it gone.",
                           "n",
                           "Not everything could be deleted: Saved recipes (/h/r)"};
        QTest::newRow("exit 2: the run failed")
            << 2 << QByteArray("error: not confirmed")
            << QStringList{"Cleaned copies of files deleted: 0.",
                           "Your own files and the results folders were not touched.",
                           "Not everything could be deleted: not confirmed"};
        // Plain text with exit code 0 is read as a list of removals: the blank line is dropped and
        // the other two are joined with a comma.
        QTest::newRow("a reply that is not JSON lists its lines")
            << 0 << QByteArray("Removed one\n\nRemoved two\n")
            << QStringList{"Removed: Removed one, Removed two.",
                           "Cleaned copies of files deleted: 0.",
                           "Your own files and the results folders were not touched."};
    }
    void deleteReplyIsSummarised() {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, reply);
        // Plain text with a failing exit code goes into the error field instead of the output. The
        // row with exit code 3 starts with a brace, so its JSON still goes through the output.
        const bool failedRun = !reply.startsWith('{') && exitCode != 0;
        const engine::DeleteAllResult result =
            engine::readDeleteAllReply(failedRun ? finished(exitCode, {}, QString::fromUtf8(reply))
                                                 : finished(exitCode, reply));
        QTEST(engine::deleteAllSummary(result).split('\n'), "expectedLines");
    }

    // Of 12 kept paths, own0 to own9 are listed and the last 2 are only counted, which keeps the
    // summary short enough to show.
    void twelveKeptPathsGiveTenLinesAndTheRest() {
        QJsonArray kept;
        for (int i = 0; i < 12; ++i)
            kept.append(
                QJsonObject{{"path", QStringLiteral("/h/own%1").arg(i)}, {"reason", "mine"}});
        const engine::DeleteAllResult result = engine::readDeleteAllReply(
            finished(0, QJsonDocument(QJsonObject{{"kept", kept}}).toJson()));
        QCOMPARE(result.problems.size(), 10);
        QCOMPARE(result.problems.first(), QStringLiteral("Not deleted: /h/own0 (mine)"));
        QCOMPARE(result.moreNotDeleted, 2);
        QVERIFY(engine::deleteAllSummary(result).contains("… and 2 more not deleted."));
    }

    // The engine decides what is the system's own; the desktop must remove exactly that,
    // keep a folder of the person's, and forget the shared library without touching it.
    void deleteAllRemovesWhatTheEngineListsAndNothingElse() {
        // The CSV files and results go into a folder beside the data home, so saving the recipe
        // adds just the engine's own files to the home.
        const QString work = testRoot() + "/delete";
        QCOMPARE(saveRecipe(work, "Stripe vs Bank"), 0);
        const QString home = engine::dataHome();
        // This folder lies inside the data home but was not made by the engine, so it must survive
        // and be reported as not deleted.
        const QString planted = home + "/my-notes";
        writeFile(planted + "/keep.txt", "mine");
        const QString library = testRoot() + "/team-library";
        writeFile(library + "/team.json", "{}");
        QVERIFY(engine::setSharedLibrary(library, nullptr));

        QByteArray plan;
        // The plan has to be read before the deletion, since afterwards there would be nothing
        // left to list.
        QCOMPARE(engineCommand({"delete-all-data", "--dry-run", "--json"}, &plan), 0);
        QStringList wouldRemove;
        for (const QJsonValue& item :
             QJsonDocument::fromJson(plan).object().value("would_remove").toArray())
            wouldRemove << item.toObject().value("path").toString();
        // Without this check an empty plan would let the loop further down pass without testing a
        // single path.
        QVERIFY(wouldRemove.contains(home + "/recipes"));

        // Stored limits are settings, not files in the engine's plan. They are set here to show
        // that the desktop clears its own settings as well.
        QSettings().setValue("limitsMinutes", 5.0);
        QSettings().setValue("limitsMemoryMb", 8192);
        const engine::DeleteAllResult result = engine::deleteAllData(nullptr);
        QVERIFY2(result.ok, qPrintable(engine::deleteAllSummary(result)));
        // Each planned path must be gone from the disk and also named in the list of removals
        // shown to the person.
        for (const QString& path : wouldRemove) {
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
            QVERIFY(std::any_of(result.removed.begin(), result.removed.end(),
                                [&](const QString& text) { return text.contains(path); }));
        }
        QCOMPARE(readAll(planted + "/keep.txt"), QByteArray("mine"));
        QVERIFY(QFileInfo::exists(library + "/team.json"));
        QVERIFY(engine::sharedLibraryFolder().isEmpty());
        QVERIFY(!engine::limitsStored());
        const QString summary = engine::deleteAllSummary(result);
        QVERIFY(summary.contains(QStringLiteral("Not deleted: %1").arg(planted)));
        // A folder kept on purpose is not a failed deletion, so the closing line about failures
        // must be absent.
        QVERIFY(!summary.contains("Not everything"));
    }

    // Deleting through the link would empty a folder that belongs to something else. The parquet
    // file in the target is there to show whether that happened.
    void aCacheFolderThatIsALinkIsLeftAlone() {
        const QString target = testRoot() + "/elsewhere";
        writeFile(target + "/0123456789abcdef0123456789abcdef.parquet", "PAR1");
        const QString link = testRoot() + "/cache-link";
        QVERIFY(QFile::link(target, link));
        const QByteArray previous = qgetenv("QUORVEL_CACHE_DIR");
        qputenv("QUORVEL_CACHE_DIR", link.toUtf8());
        const engine::DeleteAllResult result = engine::deleteDesktopCache();
        // The variable is restored before the checks, because a failing QVERIFY returns at once
        // and would leave later tests with the linked folder.
        qputenv("QUORVEL_CACHE_DIR", previous);
        QVERIFY(result.ok);
        QCOMPARE(result.problems,
                 QStringList{QStringLiteral("Not deleted: %1 is a link to another folder; delete "
                                            "it yourself if you want it gone.")
                                 .arg(link)});
        QVERIFY(QFileInfo::exists(target + "/0123456789abcdef0123456789abcdef.parquet"));
        // The target must not gain a marker file either: leaving the link alone means not writing
        // through it as well as not deleting.
        QVERIFY(!QFileInfo::exists(target + "/.quorvel-cache"));
    }

    // The rows judge the text of a path. The long one has 1001 characters with its slash, and an
    // empty message stands for an accepted path.
    void folderValidation_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Choose a folder.";
        QTest::newRow("too long") << "/" + QString(1000, 'a') << "The folder's path is too long.";
        QTest::newRow("a tab") << "/team\tlib"
                               << "The folder's name has characters a folder name can't have.";
        QTest::newRow("relative") << "team/lib"
                                  << "Choose the folder with the folder picker: its path must be "
                                     "complete.";
        QTest::newRow("complete") << "/srv/team/lib"
                                  << "";
    }
    // validateFolder and setSharedLibrary must agree: a path is stored exactly when no message
    // comes back, and a refused one leaves no folder set. Clearing at the end gives the next row
    // the same start.
    void folderValidation() {
        QFETCH(QString, folder);
        QTEST(engine::validateFolder(folder), "message");
        QString message;
        const bool stored = engine::setSharedLibrary(folder, &message);
        QCOMPARE(stored, message.isEmpty());
        QCOMPARE(engine::sharedLibraryFolder(), stored ? folder : QString());
        engine::clearSharedLibrary();
    }

    // What the Settings page stores must reach the next engine run, and a stored library
    // that went bad must not fall back to anything.
    void settingsReachTheEnginesEnvironment() {
        // The script learns from QUORVEL_DUMP where to write. It takes the engine's place, so the
        // test sees exactly what a child process is given.
        const QString dump = testRoot() + "/dump.txt";
        qputenv("QUORVEL_DUMP", dump.toUtf8());
        useEngine(QStringLiteral(QUORVEL_SOURCE_DIR "/desktop/tests/stores_pages/dump_engine.sh"));
        // A value from outside is set on purpose, to show that the stored library replaces it and
        // that a bad stored one does not let it through.
        qputenv("QUORVEL_RECIPES_DIR", "/from/the/environment");
        const auto runOnce = [&] {
            // The old dump is removed first, so a run that writes nothing cannot pass on the
            // values of the run before.
            QFile::remove(dump);
            engine::run({"run", "a.csv", "b.csv"}, nullptr, QString(), 60000);
            return engineEnvironmentDump(dump);
        };
        // The slash at the end is dropped before the path is handed over, as the expected value
        // below shows.
        QVERIFY(engine::setSharedLibrary("/srv/team/lib/", nullptr));
        QVERIFY(engine::saveLimits({8192, 2.5}, nullptr));
        QJsonObject seen = runOnce();
        QCOMPARE(seen.value("QUORVEL_RECIPES_DIR").toString(), QStringLiteral("/srv/team/lib"));
        QVERIFY(seen.value("args").toArray().contains(QJsonValue("--max-memory-mb=8192")));
        QVERIFY(seen.value("args").toArray().contains(QJsonValue("--max-minutes=2.5")));

        // This writes the setting directly because setSharedLibrary would refuse a relative path.
        // It stands for a stored value that went bad.
        QSettings().setValue("sharedLibrary", "relative/lib");
        // The child must get no library at all: neither the relative path nor the one from the
        // environment.
        QCOMPARE(runOnce().value("QUORVEL_RECIPES_DIR").toString(), QStringLiteral("<unset>"));

        // Library, limits, variable and engine are put back because they outlive this test in the
        // process.
        engine::clearSharedLibrary();
        engine::resetLimits();
        qunsetenv("QUORVEL_RECIPES_DIR");
        useEngine(realEngine());
    }
};

// A main of its own is needed because runTests must set the private folders and variables before
// the application object exists. The generated moc file is included below since the Q_OBJECT class
// is defined in this source file.
int main(int argc, char** argv) {
    return stores_test::runTests<StoresTest>(argc, argv);
}

#include "stores_test.moc"
