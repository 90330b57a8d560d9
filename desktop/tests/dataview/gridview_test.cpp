// GridView driven as a person would: typing into the search box, reading the count,
// clicking a column header, looking at the banner.
#include "gridview.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "ducktablemodel.h"

namespace {

// The expected counts are written in the view's own locale, so the tests hold whatever separators
// the machine uses.
QString number(qint64 n) {
    return DuckTableModel::displayLocale().toString(n);
}

}  // namespace

// Each test builds its own GridView on the shared connection and reaches the widgets inside it as
// child objects. Searches run after a delay, so tests wait for the model with QTRY_COMPARE before
// they read results.
class GridViewTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void searchWaitsForAPause();
    void searchIsTrimmedAndClears();
    void countText_data();
    void countText();
    void unreadableSourceShowsBanner_data();
    void unreadableSourceShowsBanner();
    void bannerKinds();
    void columnsSizedToNames();
    void headerClickSorts();
    void searchIconFollowsPalette();

  private:
    void makeTable(const QString& name, const QString& select);
    // Found by type alone, which relies on the view having a single line edit. The two labels are
    // told apart by object name, so renaming them in the view makes these helpers return null.
    QLineEdit* searchBox(GridView& view) { return view.findChild<QLineEdit*>(); }
    QLabel* count(GridView& view) { return view.findChild<QLabel*>("count"); }
    QLabel* banner(GridView& view) { return view.findChild<QLabel*>("banner"); }

    duck::Connection conn_;
};

// The tables that several tests read are created once here. The million rows are there for the
// count text with large numbers.
void GridViewTest::initTestCase() {
    conn_ = duck::open(2);
    QVERIFY(conn_.isOpen());
    makeTable("fruit",
              "SELECT * FROM (VALUES ('apple', 3), ('banana', 12), ('cherry', 7)) t(name, qty)");
    makeTable("one", "SELECT 'only' AS v");
    makeTable("million",
              "SELECT i AS n, 'k' || CAST(i % 100 AS VARCHAR) AS tag FROM range(1000000) r(i)");
}

// There is no OR REPLACE, so a table name can be used only once in this class; creating it again
// would fail.
void GridViewTest::makeTable(const QString& name, const QString& select) {
    QString error;
    QVERIFY2(duck::exec(conn_, "CREATE TABLE " + duck::quoteIdent(name) + " AS " + select, &error),
             qPrintable(error));
}

// A search starts once typing has paused for SearchDelayMs, and each key begins the wait again.
// The two waits add up to about one full delay since the first keys but only two thirds of it
// since the last, so nothing may have run yet.
void GridViewTest::searchWaitsForAPause() {
    GridView view(conn_);
    QVERIFY(view.setSource("fruit"));
    QSignalSpy changed(view.model(), &DuckTableModel::viewChanged);
    QTest::keyClicks(searchBox(view), "an");
    QTest::qWait(GridView::SearchDelayMs / 3);
    QTest::keyClicks(searchBox(view), "a");
    QTest::qWait(GridView::SearchDelayMs * 2 / 3);
    QCOMPARE(changed.count(), 0);  // the timer began again at the last key
    QTRY_COMPARE(changed.count(), 1);
    // Waits for longer than another full delay to see that no second search follows. All the keys
    // end in one search for "ana", which only "banana" contains.
    QTest::qWait(GridView::SearchDelayMs + 100);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(view.model()->searchText(), "ana");
    QCOMPARE(view.model()->rowCount(), 1);
    QCOMPARE(count(view)->text(), "1 of 3 rows");
}

// Spaces around the text are removed before the model gets it, and the upper case still finds
// "cherry". Clearing the box is a search like any other: it also arrives after the delay and
// brings back the short form of the count.
void GridViewTest::searchIsTrimmedAndClears() {
    GridView view(conn_);
    QVERIFY(view.setSource("fruit"));
    searchBox(view)->setText("  CHERRY ");  // as the screenshot mode does, without keys
    QTRY_COMPARE(view.model()->searchText(), "CHERRY");
    QCOMPARE(view.model()->rowCount(), 1);
    QCOMPARE(count(view)->text(), "1 of 3 rows");
    searchBox(view)->clear();
    QTRY_COMPARE(view.model()->searchText(), "");
    QCOMPARE(view.model()->rowCount(), 3);
    QCOMPARE(count(view)->text(), "3 rows");
}

// The word "row" follows the total, not the number found, hence "0 of 1 row". Without a search
// only the total is shown.
void GridViewTest::countText_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("text");
    QTest::newRow("one row") << "one"
                             << ""
                             << "1 row";
    QTest::newRow("nothing found in one row") << "one"
                                              << "zzz"
                                              << "0 of 1 row";
    QTest::newRow("found in one row") << "one"
                                      << "nl"
                                      << "1 of 1 row";
    QTest::newRow("large count") << "million"
                                 << "" << number(1000000) + " rows";
    // "k7" is contained in k7 and in k70 to k79. Those are 11 tags with 10,000 rows each, so
    // 110,000 rows are found.
    QTest::newRow("one percent of it")
        << "million"
        << "k7" << number(110000) + " of " + number(1000000) + " rows";
    QTest::newRow("one row of it") << "million"
                                   << "999999"
                                   << "1 of " + number(1000000) + " rows";
}

void GridViewTest::countText() {
    QFETCH(QString, table);
    QFETCH(QString, search);
    QFETCH(QString, text);
    GridView view(conn_);
    QVERIFY(view.setSource(table));
    // Without a search the count must be right as soon as setSource() returns, so there is nothing
    // to wait for.
    if (!search.isEmpty()) {
        searchBox(view)->setText(search);
        QTRY_COMPARE(view.model()->searchText(), search);
    }
    QCOMPARE(count(view)->text(), text);
}

// The label shows rich text, so markup in a file name must be escaped or it would be taken as
// formatting. The second source gives an SQL error of several lines.
void GridViewTest::unreadableSourceShowsBanner_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing file, its name escaped")
        << "read_parquet('/nonexistent/<b>x</b>.parquet')"
        << "&lt;b&gt;x&lt;/b&gt;.parquet";
    QTest::newRow("several lines, the first shown") << "(SELEC 1)"
                                                    << "syntax error";
}

void GridViewTest::unreadableSourceShowsBanner() {
    QFETCH(QString, source);
    QFETCH(QString, shown);
    GridView view(conn_);
    // A child widget counts as visible only when its window is shown, so the banner checks need
    // this.
    view.show();
    QString error;
    QVERIFY(!view.setSource(source, &error));
    QVERIFY(!error.isEmpty());
    QLabel* label = banner(view);
    QVERIFY(label->isVisible());
    // The "kind" property tells an error from a plain note, which has an empty kind.
    QCOMPARE(label->property("kind").toString(), "error");
    QVERIFY(label->text().startsWith("<b>Couldn't show this data:</b> "));
    QVERIFY2(label->text().contains(shown), qPrintable(label->text()));
    QVERIFY(!label->text().contains('\n'));
    QCOMPARE(view.model()->rowCount(), 0);

    // Shown again on a readable source, the error goes.
    QVERIFY(view.setSource("fruit"));
    // The view's own error is taken down by the next source that works. bannerKinds() shows that a
    // caller's note is not.
    QVERIFY(!label->isVisible());
}

void GridViewTest::bannerKinds() {
    GridView view(conn_);
    view.show();
    QLabel* label = banner(view);
    QVERIFY(!label->isVisible());
    view.showBanner("<b>1,048,577 rows.</b> Excel can only hold 1,048,576.", false);
    QVERIFY(label->isVisible());
    QCOMPARE(label->property("kind").toString(), "");
    QCOMPARE(label->textFormat(), Qt::RichText);
    // A note of the caller's stays while the view works.
    QVERIFY(view.setSource("fruit"));
    QVERIFY(label->isVisible());
    view.showBanner("Broken", true);
    QCOMPARE(label->property("kind").toString(), "error");
    // An empty text hides the banner.
    view.showBanner(QString(), false);
    QVERIFY(!label->isVisible());
}

// A column is as wide as its name plus 34 pixels, but at least 96 and at most 340. The three names
// fall below, between and above these limits.
void GridViewTest::columnsSizedToNames() {
    const QString longName = QString(80, u'w');
    makeTable("names", QStringLiteral("SELECT 1 AS ab, 2 AS amount_booked_on_the_ledger, 3 AS %1")
                           .arg(duck::quoteIdent(longName)));
    GridView view(conn_);
    QVERIFY(view.setSource("names"));
    QHeaderView* header = view.table()->horizontalHeader();
    QCOMPARE(header->sectionSize(0), 96);
    QCOMPARE(header->sectionSize(1),
             QFontMetrics(header->font()).horizontalAdvance("amount_booked_on_the_ledger") + 34);
    // Makes sure the middle name really lies between the limits in this machine's font; otherwise
    // the check above would be testing a limit instead.
    QVERIFY(header->sectionSize(1) > 96 && header->sectionSize(1) < 340);
    header->setStretchLastSection(false);  // the last section would fill the view instead
    QCOMPARE(header->sectionSize(2), 340);
}

// The window has to be exposed first, so that the header is laid out and the click lands on the
// right section.
void GridViewTest::headerClickSorts() {
    GridView view(conn_);
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.setSource("fruit"));
    QHeaderView* header = view.table()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(view.model()->sortColumn(), -1);

    // A point 10 pixels inside the second section, halfway down the header.
    const QPoint qty(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, qty);
    QCOMPARE(view.model()->sortColumn(), 1);
    // The test does not fix which order the first click gives, only that the second click gives
    // the other. By quantity, apple (3) is on top when ascending and banana (12) when descending.
    const Qt::SortOrder firstOrder = view.model()->sortOrder();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, qty);
    QVERIFY(view.model()->sortOrder() != firstOrder);
    const QString top = view.model()->data(view.model()->index(0, 0)).toString();
    QCOMPARE(top, view.model()->sortOrder() == Qt::AscendingOrder ? "apple" : "banana");

    // A new source starts unsorted, arrow and all.
    QVERIFY(view.setSource("one"));
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(view.model()->sortColumn(), -1);
}

// The maker is static and serves every view, so it is cleared at the end: it holds a reference to
// the local counter. The count shows when icons are made: at construction, after a palette change,
// and on showing again if the palette changed.
void GridViewTest::searchIconFollowsPalette() {
    int made = 0;
    GridView::setSearchIconMaker([&made] {
        ++made;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::gray);
        return QIcon(pixmap);
    });
    {
        GridView view(conn_);
        QCOMPARE(made, 1);
        QCOMPARE(searchBox(view)->actions().size(), 1);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int before = made;
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, Qt::black);
        QApplication::setPalette(palette);
        QTRY_VERIFY(made > before);
        // Changed while hidden, made again when shown.
        view.hide();
        before = made;
        view.show();
        QVERIFY(made > before);
        // Still one action after several icons, so a new icon takes the place of the old one and
        // is not added beside it.
        QCOMPARE(searchBox(view)->actions().size(), 1);
    }
    GridView::setSearchIconMaker({});
}

QTEST_MAIN(GridViewTest)
#include "gridview_test.moc"
