// The start page and its pieces: recent reviews read from results folders, the capped
// file reader, recent files, drops and the recipe cards, with the real engine's recipes.
#include "welcomepage.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "cardbutton.h"
#include "engine_events.h"
#include "engine_stores.h"
#include "recentreview.h"
#include "reconciledialog.h"
#include "review_setup_support.h"

using namespace review_test;

namespace {

// The text arguments are pasted in as raw JSON, so a string must bring its own quotes. That lets a
// test pass null or 3 where a name is expected.
QByteArray summaryJson(const QByteArray& left, const QByteArray& right, const QByteArray& recipe,
                       qint64 different = 0) {
    return "{\"summary\": {\"matched\": 1200, \"different\": " + QByteArray::number(different) +
           ", \"left_only\": 0, \"right_only\": 0, \"left_label\": " + left +
           ", \"right_label\": " + right + "}, \"recipe\": {\"name\": " + recipe + "}}";
}

// Opened for reading and writing because write-only would empty the file, and setFileTime needs an
// open file. A failed check leaves this helper but not the test that called it.
void touch(const QString& path, const QDateTime& when) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Sends the enter event before the drop, as a real drag does. sendEvent delivers at once, so the
// data can live on the stack for both events.
void drop(QWidget& target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropped);
}

// Comparing the whole list checks number, order and titles of the reviews in one step.
QStringList titles(const QList<RecentReview>& reviews) {
    QStringList out;
    for (const RecentReview& entry : reviews) out << entry.title;
    return out;
}

// The names on the start page's recipe cards, top to bottom.
QStringList recipeCards(WelcomePage& page) {
    QStringList out;
    // Other rows on the page may share the name "row", so the tooltip picks out the recipe cards.
    // isHidden is used because the page is never shown and its children would not count as
    // visible.
    for (CardButton* card : page.findChildren<CardButton*>(QStringLiteral("row")))
        if (!card->isHidden() && card->toolTip().startsWith(QLatin1String("Review next period")))
            out << card->accessibleName();
    return out;
}

// Null means that there is no such card yet, which the polling checks below rely on.
CardButton* recipeCard(WelcomePage& page, const QString& name) {
    for (CardButton* card : page.findChildren<CardButton*>(QStringLiteral("row")))
        if (!card->isHidden() && card->accessibleName() == name) return card;
    return nullptr;
}

// Asks for the list until it is read: a change noticed while a read ran drops that read.
bool recipesRead() {
    // Each poll asks again and then looks: recipes() has no value until a read has finished, so
    // one request at the start would not be enough if that read is dropped.
    engine::prefetch();
    return engine::recipes().has_value();
}

// Uses the page's own translation of the text, so the check holds in another language as well.
bool showsLoading(WelcomePage& page) {
    for (QLabel* label : page.findChildren<QLabel*>())
        if (!label->isHidden() && label->text() == WelcomePage::tr("Loading…")) return true;
    return false;
}

}  // namespace

// Result folders are cleared before each test, but recipes, settings and environment variables
// last for the whole program. Tests that depend on those set them up or clear them on their own.
class WelcomePageTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QString results_;

    // Writes one results folder and returns its path. The time is set after the content, since
    // writing would move it to the present, and the list takes both its order and its day labels
    // from it.
    QString review(const QString& name, const QByteArray& summary, const QDateTime& when) {
        const QString dir = results_ + QLatin1Char('/') + name;
        writeFile(dir + QStringLiteral("/summary.json"), summary);
        touch(dir + QStringLiteral("/summary.json"), when);
        return dir;
    }

  private slots:
    void initTestCase() { usePrivateHome(home_); }
    // Runs before each test and also before each data row, so a row never sees the folders of the
    // one before.
    void init() {
        results_ = home_.filePath(QStringLiteral("results"));
        QDir(results_).removeRecursively();
        QDir().mkpath(results_);
    }
    void cleanupTestCase() { engine::releaseInstance(); }

    void resultsHomeFollowsTheEnvironment() {
        QCOMPARE(WelcomePage::resultsHome(), results_);
        // Without the variable the page falls back to a folder named quorvel. The variable is set
        // again afterwards for the tests that follow.
        qunsetenv("QUORVEL_RESULTS_DIR");
        QVERIFY(WelcomePage::resultsHome().endsWith(QStringLiteral("/quorvel")));
        qputenv("QUORVEL_RESULTS_DIR", results_.toUtf8());
    }

    void sevenReviewsTodayListTheSixNewest() {
        const QDateTime now = QDateTime::currentDateTime();
        // Seven reviews one minute apart run from 00:05 to 00:11 today. R6 is the newest and gives
        // "Today 00:11", and R0 falls outside the limit of six. The same time is passed to the
        // loader, so both sides agree on what today is.
        const QDateTime morning(now.date(), QTime(0, 5));
        for (int i = 0; i < 7; ++i)
            review(QStringLiteral("r%1").arg(i),
                   summaryJson("\"a\"", "\"b\"", QByteArray("\"R") + QByteArray::number(i) + "\""),
                   morning.addSecs(60 * i));
        const QList<RecentReview> reviews = loadRecentReviews(6, now);
        QCOMPARE(titles(reviews), QStringList({"R6", "R5", "R4", "R3", "R2", "R1"}));
        for (const RecentReview& entry : reviews) QCOMPARE(entry.group, QStringLiteral("Today"));
        QCOMPARE(reviews.first().when, QStringLiteral("Today 00:11"));
    }

    // Counted back from a fixed 10 June 2026: one day is "Yesterday", six days are still counted,
    // and from the seventh the label is a date.
    void whenAndGroupFollowTheDays_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("when");
        QTest::newRow("yesterday") << 1 << "Yesterday"
                                   << "Yesterday";
        QTest::newRow("six days") << 6 << "Earlier"
                                  << "6 days ago";
        QTest::newRow("a week") << 7 << "Earlier"
                                << "";
    }
    void whenAndGroupFollowTheDays() {
        QFETCH(int, daysAgo);
        QFETCH(QString, group);
        QFETCH(QString, when);
        const QDateTime now(QDate(2026, 6, 10), QTime(9, 0));
        const QDateTime then = now.addDays(-daysAgo);
        review(QStringLiteral("r"), summaryJson("\"a\"", "\"b\"", "\"x\""), then);
        const QList<RecentReview> reviews = loadRecentReviews(6, now);
        QCOMPARE(reviews.size(), 1);
        QCOMPARE(reviews[0].group, group);
        // Works out the date for the last row, 3 Jun 2026. The locale is fixed so that the month
        // name does not follow the machine's language.
        if (when.isEmpty())
            when = QLocale(QLocale::English, QLocale::UnitedStates)
                       .toString(then.date(), QStringLiteral("d MMM yyyy"));
        QCOMPARE(reviews[0].when, when);
    }

    // A recipe name is the title unless it is "ad-hoc", missing or empty; then the two labels are
    // joined with "vs". Labels that are not text fall back to "Left" and "Right". Labels are cut
    // after 200 characters and marked with an ellipsis.
    void titlesAndLabelsFromTheSummary_data() {
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QString>("title");
        QTest::newRow("recipe name") << summaryJson("\"bank\"", "\"ledger\"", "\"May\"") << "May";
        QTest::newRow("ad-hoc") << summaryJson("\"bank\"", "\"ledger\"", "\"ad-hoc\"")
                                << "bank vs ledger";
        QTest::newRow("no name") << summaryJson("\"bank\"", "\"ledger\"", "null")
                                 << "bank vs ledger";
        QTest::newRow("labels not text") << summaryJson("3", "null", "\"\"") << "Left vs Right";
        const QByteArray long201 = QByteArray(201, 'a');
        QTest::newRow("201 characters") << summaryJson("\"" + long201 + "\"", "\"b\"", "\"\"")
                                        << QString(200, 'a') + QStringLiteral("… vs b");
        // U+1F600 as a surrogate pair whose first half would be the 200th character.
        const QByteArray split = QByteArray(199, 'a') + "\\ud83d\\ude00b";
        // The label has 199 letters, then the two halves of one character at places 200 and 201. A
        // plain cut at 200 would keep half a character, so the result stops at 199.
        QTest::newRow("surrogate at the cut") << summaryJson("\"" + split + "\"", "\"b\"", "\"\"")
                                              << QString(199, 'a') + QStringLiteral("… vs b");
    }
    void titlesAndLabelsFromTheSummary() {
        QFETCH(QByteArray, summary);
        QFETCH(QString, title);
        review(QStringLiteral("r"), summary, QDateTime::currentDateTime());
        const QList<RecentReview> reviews = loadRecentReviews(6);
        QCOMPARE(titles(reviews), QStringList({title}));
    }

    void foldersThatAreNoReviewAreLeftOut_data() {
        QTest::addColumn<QByteArray>("summary");
        QTest::newRow("not JSON") << QByteArray("{not json");
        QTest::newRow("no summary") << QByteArray("{\"matched\": 3}");
        QTest::newRow("no matched") << QByteArray("{\"summary\": {\"different\": 3}}");
        QTest::newRow("a list") << QByteArray("[1, 2]");
    }
    // Each row is tested next to an empty folder and a hidden folder. The hidden one holds a valid
    // summary, so it can be left out only because of its name.
    void foldersThatAreNoReviewAreLeftOut() {
        QFETCH(QByteArray, summary);
        review(QStringLiteral("bad"), summary, QDateTime::currentDateTime());
        QDir().mkpath(results_ + QStringLiteral("/empty"));
        review(QStringLiteral(".hidden"), summaryJson("\"a\"", "\"b\"", "\"x\""),
               QDateTime::currentDateTime());
        QVERIFY(loadRecentReviews(6).isEmpty());
    }

    void theCountsLineAndVerdict() {
        // Similar names come last in the line although the JSON has them third, and the thousands
        // separator is added. The verdict is read from a second file, review.json, in the same
        // folder.
        const QString dir = review(QStringLiteral("r"),
                                   "{\"summary\": {\"matched\": 1234, \"different\": 2, "
                                   "\"similar_names\": 3, \"left_only\": 4, \"right_only\": 5, "
                                   "\"left_label\": \"Shop\", \"right_label\": \"Bank\"}}",
                                   QDateTime::currentDateTime());
        writeFile(dir + QStringLiteral("/review.json"), "{\"verdict\": \"Two rows need a look.\"}");
        const QList<RecentReview> reviews = loadRecentReviews(6);
        QCOMPARE(reviews.size(), 1);
        QCOMPARE(reviews[0].counts, QStringLiteral("1,234 matched · 2 different · 4 only in Shop · "
                                                   "5 only in Bank · 3 paired by similar name"));
        QCOMPARE(reviews[0].verdict, QStringLiteral("Two rows need a look."));
    }

    // With nothing open the card shows just the matched count. As soon as rows are open, matched
    // disappears and only piles above zero are shown, so the left-only pile is missing from the
    // second card. The parent widget owns both cards and deletes them.
    void aCardWithNothingOpenShowsOneCheck() {
        RecentReview entry;
        entry.title = QStringLiteral("All fine");
        entry.matched = 1200;
        QWidget parent;
        QPushButton* card = makeReviewCard(entry, &parent);
        const QList<QLabel*> counts = card->findChildren<QLabel*>(QStringLiteral("pileCount"));
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts[0]->text(), QStringLiteral("1,200"));
        QCOMPARE(counts[0]->property("pile").toString(), QStringLiteral("matched"));
        entry.different = 2;
        entry.rightOnly = 1;
        QPushButton* other = makeReviewCard(entry, &parent);
        QStringList piles;
        for (QLabel* label : other->findChildren<QLabel*>(QStringLiteral("pileCount")))
            piles << label->property("pile").toString();
        QCOMPARE(piles, QStringList({"different", "right_only"}));
    }

    // The limit is 2 MiB, 2 * 1024 * 1024 = 2097152 bytes, and still counts as allowed. One byte
    // more gives nothing at all, not a shortened text that would be broken JSON. Opening a pipe
    // without a writer normally blocks, so a reader that did not check the file type would hang
    // here.
    void readCappedFileReadsSmallRegularFilesOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("exactly 2 MiB") << "size 2097152" << qint64(2097152);
        QTest::newRow("one byte more") << "size 2097153" << qint64(0);
        QTest::newRow("empty") << "size 0" << qint64(0);
        QTest::newRow("a folder") << "folder" << qint64(0);
        QTest::newRow("a pipe nobody writes") << "fifo" << qint64(0);
        QTest::newRow("missing") << "missing" << qint64(0);
    }
    void readCappedFileReadsSmallRegularFilesOnly() {
        QFETCH(QString, kind);
        QFETCH(qint64, expected);
        const QString path = home_.filePath(QStringLiteral("capped"));
        // Every row uses the same path, and the one before may have left a file, a pipe or a
        // folder. The first call removes the first two, the second a folder.
        QFile::remove(path);
        QDir(path).removeRecursively();
        // The number after "size " is the length in bytes, so a new size needs only a new data
        // row.
        if (kind.startsWith(QLatin1String("size ")))
            writeFile(path, QByteArray(kind.mid(5).toLongLong(), 'x'));
        else if (kind == QLatin1String("folder"))
            QDir().mkpath(path);
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(qint64(readCappedFile(path).size()), expected);
    }

    void recentFilesMoveToTheFrontOnce() {
        QSettings().remove(QStringLiteral("recentFiles"));
        QStringList paths;
        for (int i = 0; i < 9; ++i)
            paths << writeFile(home_.filePath(QStringLiteral("files/f%1.csv").arg(i)), "a\n1\n");
        // Adding f0 to f8 to a list of eight pushes out f0. Adding f3 again moves it to the front
        // without a second entry, so the length stays at eight.
        for (const QString& path : paths) WelcomePage::addRecentFile(path);
        WelcomePage::addRecentFile(paths[3]);
        const QStringList recent = WelcomePage::existingRecentFiles();
        QCOMPARE(recent.size(), 8);
        QCOMPARE(recent.first(), paths[3]);
        QCOMPARE(recent.count(paths[3]), 1);
        QVERIFY(!recent.contains(paths[0]));
        // A deleted file is left out when the list is read, but its entry stays in the settings,
        // as the stored count of eight shows.
        QFile::remove(paths[8]);
        QVERIFY(!WelcomePage::existingRecentFiles().contains(paths[8]));
        QCOMPARE(QSettings().value(QStringLiteral("recentFiles")).toStringList().size(), 8);
    }

    void dropsPassOnLocalFilesOnly() {
        WelcomePage page;
        QSignalSpy dropped(&page, &WelcomePage::filesDropped);
        // One local and one web address are dropped together and the local path alone is passed
        // on. The second drop has nothing local, so the count must stay at one: no signal with an
        // empty list.
        drop(page, {QUrl(QStringLiteral("https://example.com/a.csv")),
                    QUrl::fromLocalFile(QStringLiteral("/data/bank.csv"))});
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped[0][0].toStringList(), QStringList({"/data/bank.csv"}));
        drop(page, {QUrl(QStringLiteral("https://example.com/a.csv"))});
        QCOMPARE(dropped.count(), 1);
    }

    // Nine saved recipes give five cards in the engine's order; a click asks for that one.
    void nineRecipesGiveFiveCards() {
        const QString recipes = home_.filePath(QStringLiteral("data/recipes"));
        // Lets the engine write one real recipe, so the eight copies below have its current format
        // and differ from it just in their name.
        QCOMPARE(runEngine({"run", example("payouts.csv"), example("bank.csv"), "--out",
                            home_.filePath(QStringLiteral("out")), "--key=Order ID=Referenz",
                            "--compare=Net Payout=Betrag", "--save=Base"}),
                 0);
        QFile base(recipes + QStringLiteral("/base.json"));
        QVERIFY(base.open(QIODevice::ReadOnly));
        QJsonObject recipe = QJsonDocument::fromJson(base.readAll()).object();
        for (int i = 1; i <= 8; ++i) {
            recipe.insert(QStringLiteral("name"), QStringLiteral("Recipe %1").arg(i));
            writeFile(recipes + QStringLiteral("/recipe-%1.json").arg(i),
                      QJsonDocument(recipe).toJson());
        }
        // The files changed outside this program's view, so the known list must be dropped and
        // read again. Waiting for it before the page is built means the cards are there from the
        // start.
        engine::notifyStoresChanged();
        QTRY_VERIFY(recipesRead());
        WelcomePage page;
        QCOMPARE(recipeCards(page),
                 QStringList({"Base", "Recipe 1", "Recipe 2", "Recipe 3", "Recipe 4"}));
        CardButton* first = recipeCard(page, QStringLiteral("Base"));
        QVERIFY(first);
        QCOMPARE(first->accessibleDescription(),
                 QStringLiteral("Order ID ↔ Referenz · Net Payout ↔ Betrag"));
        QSignalSpy asked(&page, &WelcomePage::reconcileRequested);
        first->click();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked[0][0].toString(), QStringLiteral("Base"));
    }

    // A change to the stores re-reads the list once, in the background: the cards shown stay
    // until the new list replaces them, and the page never drops back to "Loading…".
    void aChangeKeepsTheCardsUntilTheNewListArrives() {
        const QString recipes = home_.filePath(QStringLiteral("data/recipes"));
        // The test before this one leaves nine recipes behind. With them the new card might not be
        // among the five shown.
        QDir(recipes).removeRecursively();
        QCOMPARE(runEngine({"run", example("payouts.csv"), example("bank.csv"), "--out",
                            home_.filePath(QStringLiteral("out")), "--key=Order ID=Referenz",
                            "--save=Kept"}),
                 0);
        engine::notifyStoresChanged();
        QTRY_VERIFY(recipesRead());
        WelcomePage page;
        QVERIFY(recipeCard(page, QStringLiteral("Kept")));
        ReconcileDialog form;
        QComboBox* saved = nullptr;
        for (QComboBox* box : form.findChildren<QComboBox*>())
            if (box->accessibleName() == ReconcileDialog::tr("Saved recipe")) saved = box;
        QVERIFY(saved);
        // Remembers the count before the change. The recipe is expected after position 0, as the
        // list begins with an entry that is no saved recipe.
        const int offered = saved->count();
        QVERIFY(saved->findText(QStringLiteral("Kept")) > 0);

        QCOMPARE(runEngine({"run", example("payouts.csv"), example("bank.csv"), "--out",
                            home_.filePath(QStringLiteral("out2")), "--key=Order ID=Referenz",
                            "--save=Added"}),
                 0);
        engine::notifyStoresChanged();
        // These checks come straight after the notification, before a polling macro lets events
        // through. The engine's list is already gone, yet the page and the form must still show
        // the old one.
        QVERIFY(!engine::recipes());
        QVERIFY(recipeCard(page, QStringLiteral("Kept")));
        QVERIFY(!showsLoading(page));
        QCOMPARE(saved->count(), offered);
        QTRY_VERIFY(recipeCard(page, QStringLiteral("Added")));
        QVERIFY(recipeCard(page, QStringLiteral("Kept")));
        QVERIFY(!showsLoading(page));
        // Exactly one more entry: the new list replaces the old one instead of being added to it.
        QTRY_COMPARE(saved->count(), offered + 1);
        // Removes the recipes and announces it, so a later page or form does not start with them.
        QDir(recipes).removeRecursively();
        engine::notifyStoresChanged();
    }

    void theEmbeddedFormSaysReviewAndReportsItsRun() {
        WelcomePage page;
        ReconcileDialog* form = page.reviewForm();
        QVERIFY(form);
        QSignalSpy ready(&page, &WelcomePage::reviewReady);
        form->setFiles(example("payouts.csv"), example("bank.csv"));
        // Emits the form's signal by hand, which tests the link from form to page without an
        // engine run. The page must pass on both file paths as the second and third argument.
        emit form->accepted();
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][1].toString(), example("payouts.csv"));
        QCOMPARE(ready[0][2].toString(), example("bank.csv"));
        page.resetReviewForm(QString());
        // The old pointer is compared but not used, as the page has replaced that form. The new
        // one must start without files.
        QVERIFY(page.reviewForm() != form);
        QVERIFY(page.reviewForm()->firstPath().isEmpty());
    }
};

QTEST_MAIN(WelcomePageTest)
#include "welcomepage_test.moc"
