// The results window on folders the real engine wrote from the example pair and from
// small fixtures: what the pile buttons count, which rows the tables show, what the
// compare panel lines up, what an export writes, and what a damaged folder shows.
#include "resultswindow.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "comparepanel.h"
#include "ducktablemodel.h"
#include "gridview.h"
#include "mainwindow.h"
#include "results_support.h"

using namespace results_test;

namespace {

// Groups digits with the locale the tables use, so that expected texts match the window's labels
// for counts of any size.
QString number(qint64 n) {
    return DuckTableModel::displayLocale().toString(n);
}

// Every row of a model in its full form, header first, as the CSV reader gives a file.
QList<QStringList> modelRows(const DuckTableModel* model) {
    // The header goes in as the first row, so a comparison with a file also checks the names and
    // order of the columns.
    QList<QStringList> rows = {model->columnNames()};
    for (int r = 0; r < model->rowCount(); ++r) {
        // Cells are read through the tooltip role, not the display role, because the result is
        // compared with the text of a CSV file.
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells.append(model->data(model->index(r, c), Qt::ToolTipRole).toString());
        rows.append(cells);
    }
    return rows;
}

// Gives -1 for a key the window has no pile for. Tests that put the result straight into
// piles()[...] therefore need a key that is known to exist.
int pileIndex(const ResultsWindow& window, const QString& key) {
    for (int i = 0; i < window.piles().size(); ++i)
        if (window.piles()[i].key == key) return i;
    return -1;
}

// Switches piles through the tab widget, as the window's tabs stand in the same order as piles().
// An index of -1 leaves the tab widget where it was.
void showPile(ResultsWindow& window, const QString& key) {
    window.findChild<QTabWidget*>("piles")->setCurrentIndex(pileIndex(window, key));
}

// Shows the pile before asking for its model, because a pile is not opened until it is shown. The
// result is null for a pile without a table, such as one saved as an Excel file. The model belongs
// to the window's view and must not outlive the window.
const DuckTableModel* pileModel(ResultsWindow& window, const QString& key) {
    showPile(window, key);
    GridView* view = window.piles().value(pileIndex(window, key)).view;
    return view ? view->model() : nullptr;
}

// Searches the whole tree below the parent, not just its direct children. Since a list comes back,
// comparing it with a list of one text also proves that there is exactly one such label.
QStringList texts(const QWidget* parent, const QString& objectName) {
    QStringList out;
    for (const QLabel* label : parent->findChildren<QLabel*>(objectName)) out.append(label->text());
    return out;
}

// The compare panel's grid, row by row: field, then the value cells, with "*" after a
// marked value.
QList<QStringList> compareGrid(const ComparePanel* panel) {
    // The panel has no grid to ask, so the rows are rebuilt from two flat lists of labels. This
    // relies on both lists coming back in reading order and on each field having the same number
    // of values.
    QList<QStringList> rows;
    const QList<QLabel*> fields = panel->findChildren<QLabel*>("compareField");
    const QList<QLabel*> values = panel->findChildren<QLabel*>("compareValue");
    // A pair has two values per field and a one-sided row has one: 7 fields with 14 values give 2.
    // Row 1 then takes values 2 and 3. An empty panel must not reach the division.
    const int perLine = fields.isEmpty() ? 0 : int(values.size() / fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        QStringList row = {fields[i]->text()};
        for (int v = 0; v < perLine; ++v) {
            // A label on which "diff" was never set counts as unmarked, as an unset property
            // converts to false. A marked but empty cell comes out as a lone "*".
            const QLabel* value = values[i * perLine + v];
            row.append(value->text() + (value->property("diff").toBool() ? "*" : ""));
        }
        rows.append(row);
    }
    return rows;
}

// Copies the files directly inside the folder, not its subfolders. QFile::copy does not overwrite,
// so the target must not already hold a file of the same name. A failed check leaves this helper,
// while the calling test carries on and is reported as failed.
void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QVERIFY(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
}

}  // namespace

// Runs the engine once for each shared results folder in initTestCase, then opens windows on those
// folders in the tests. The shared folders must stay as the engine wrote them, so a test that
// changes or removes a file first makes a copy under a name of its own. Slots ending in _data
// supply the rows for the slot of the same name.
class ResultsWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void pileButtonsCountTheSummary_data();
    void pileButtonsCountTheSummary();
    void rowsShownAreThePileFile_data();
    void rowsShownAreThePileFile();
    void excelPilesSaySo();
    void headerAndPanels();
    void firstPileShown_data();
    void firstPileShown();
    void comparePairs();
    void reasonsInAnotherLanguageMark();
    void compareOneSided();
    void stepThroughEveryRow();
    void selectionBarAndCopyIds();
    void exportNeutralisesFormulas();
    void exportOfManyRows();
    void exportIsAllOrNothing();
    void noReportDisablesSharing();
    void timestampCanBeHidden_data();
    void timestampCanBeHidden();
    void damagedFolders_data();
    void damagedFolders();
    void handEditedDocuments();
    void pileFileDeletedBehindTheWindow();
    void summaryCannotPointOutsideTheFolder();
    void folderNameWithPatternCharacters();
    void mainWindowOpensResults();

  private:
    // Builds a path inside the temporary folder; it creates nothing.
    QString folder(const QString& name) const { return tmp_.filePath(name); }
    // Runs the engine and fails the test, with the engine's own error text, unless the exit code
    // is 0.
    void engineRun(const QString& name, const QStringList& args);

    // Holds everything the tests write: the data home, settings, cache, results and exports. It is
    // declared before the connection, so it is destroyed after it, and the files are removed once
    // the connection is gone.
    QTemporaryDir tmp_;
    // One connection, opened in initTestCase and passed to each ResultsWindow that a test builds
    // itself.
    duck::Connection db_;
};

// A crash or a timeout gives -1 and fails the same check as a bad exit code; after a timeout the
// error text is empty. Leaving here does not leave initTestCase, but Qt Test runs no test function
// once initTestCase has failed.
void ResultsWindowTest::engineRun(const QString& name, const QStringList& args) {
    QString err;
    const int code = runEngine(args, tmp_.filePath("home"), &err);
    QVERIFY2(code == 0, qPrintable(name + ": " + err));
}

void ResultsWindowTest::initTestCase() {
    QVERIFY(tmp_.isValid());
    // The main window reads settings and starts engines; none of it may touch the
    // person's own folders.
    qputenv("QUORVEL_HOME", tmp_.filePath("home").toUtf8());
    // These must be set before the first engine run, because runEngine hands each engine a copy of
    // this process's environment.
    qputenv("XDG_CONFIG_HOME", tmp_.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", tmp_.filePath("cache").toUtf8());
    qputenv("QUORVEL_CACHE_DIR", tmp_.filePath("cache/quorvel").toUtf8());
    // Test mode keeps settings under $HOME/.qttest, which every test program would share
    // while ctest runs them side by side: this one gets a home of its own.
    qputenv("HOME", tmp_.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    db_ = duck::open(2);
    QVERIFY(db_.isOpen());
    // The same run in three formats: the CSV folder can then serve as the reference for what the
    // window reads from the Parquet one.
    for (const QString format : {"csv", "parquet", "xlsx"})
        engineRun(format, demoArgs(folder("demo-" + format), {"--format", format}));
    // One set of options for three runs: CSV as the reference, Parquet for the window, and Parquet
    // in German. The name matching is what adds the similar_names pile.
    const QStringList names = {"run",
                               fixture("names_left.csv"),
                               fixture("names_right.csv"),
                               "--key",
                               "id=ref",
                               "--compare",
                               "amount=total",
                               "--compare-date",
                               "booked=date",
                               "--fuzzy",
                               "name=payee:80"};
    engineRun("names-csv", names + QStringList{"--out", folder("names-csv")});
    engineRun("names-parquet",
              names + QStringList{"--format", "parquet", "--out", folder("names-parquet")});
    // runEngine sets QUORVEL_LANG to "en", so the German run has to ask for its language on the
    // command line.
    engineRun("names-de", names + QStringList{"--format", "parquet", "--lang", "de", "--out",
                                              folder("names-de")});
    // The notes in these files begin with characters a spreadsheet may take for a formula. The CSV
    // folder shows how the engine writes them, and the Parquet folder is what the window exports
    // from.
    const QStringList risky = {"run", fixture("risky_left.csv"), fixture("risky_right.csv"),
                               "--key", "id=id"};
    engineRun("risky-csv", risky + QStringList{"--out", folder("risky-csv")});
    engineRun("risky-parquet",
              risky + QStringList{"--format", "parquet", "--out", folder("risky-parquet")});
    // The right file against itself: every row matches, and there is no amount to bridge.
    engineRun("all-matched", {"run", fixture("risky_left.csv"), fixture("risky_left.csv"), "--key",
                              "id=id", "--format", "parquet", "--out", folder("all-matched")});
}

// The lists give the piles in the order in which the window must hold them, not just which ones
// there are.
void ResultsWindowTest::pileButtonsCountTheSummary_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("piles");
    // These four are expected even where a pile has no rows, as in "all-matched". A fifth,
    // similar_names, is expected from the run with name matching.
    const QStringList four = {"different", "left_only", "right_only", "matched"};
    QTest::newRow("csv") << "demo-csv" << four;
    QTest::newRow("parquet") << "demo-parquet" << four;
    QTest::newRow("xlsx") << "demo-xlsx" << four;
    QTest::newRow("name matching")
        << "names-parquet"
        << QStringList{"different", "similar_names", "left_only", "right_only", "matched"};
    QTest::newRow("without a bridge") << "all-matched" << four;
}

// Takes the expected counts from summary.json itself, not from the window, and looks for each in
// three places: the number on the button, the button's accessible name and the tab's text.
void ResultsWindowTest::pileButtonsCountTheSummary() {
    QFETCH(QString, name);
    QFETCH(QStringList, piles);
    ResultsWindow window(db_, folder(name));
    QVERIFY2(window.ok(), qPrintable(window.error()));
    const QJsonObject summary =
        readJson(folder(name) + "/summary.json").value("summary").toObject();
    QStringList keys;
    for (const ResultsWindow::Pile& pile : window.piles()) {
        keys.append(pile.key);
        // A key missing from the summary reads as 0, so the window must show 0 for it too.
        const qint64 expected = summary.value(pile.key).toInteger();
        const QLabel* num = pile.button->findChild<QLabel*>("statNum");
        QCOMPARE(num->text(), number(expected));
        QCOMPARE(num->property("zero").toBool(), expected == 0);
        QCOMPARE(pile.button->accessibleName(), pile.label + ": " + number(expected));
        // Looking the tab up by the pile's index also checks that tabs and piles() keep the same
        // order, which showPile depends on.
        const int index = pileIndex(window, pile.key);
        QCOMPARE(window.findChild<QTabWidget*>("piles")->tabText(index),
                 pile.label + " (" + number(expected) + ")");
    }
    // The loop proves nothing about a pile that is absent, and would pass with no piles at all.
    // This comparison catches a missing, extra or misplaced one.
    QCOMPARE(keys, piles);
}

void ResultsWindowTest::rowsShownAreThePileFile_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("oracle");  // the same run written as CSV
    QTest::newRow("parquet piles") << "demo-parquet"
                                   << "demo-csv";
    // Shown and reference are the same files here, so this row sets the window's reading of CSV
    // against that of Python's csv module.
    QTest::newRow("csv piles") << "demo-csv"
                               << "demo-csv";
    QTest::newRow("name matching, parquet") << "names-parquet"
                                            << "names-csv";
}

// Compares complete tables: the header, the order of the rows and the full text of each cell. With
// Parquet piles the reference comes from a separate CSV run with the same options, so values must
// also come out in the same written form.
void ResultsWindowTest::rowsShownAreThePileFile() {
    QFETCH(QString, shown);
    QFETCH(QString, oracle);
    ResultsWindow window(db_, folder(shown));
    QVERIFY2(window.ok(), qPrintable(window.error()));
    for (const ResultsWindow::Pile& pile : window.piles()) {
        // Piles without rows are skipped, since a model is required below.
        if (pile.count == 0) continue;
        const DuckTableModel* model = pileModel(window, pile.key);
        QVERIFY2(model, qPrintable(pile.key));
        // A wrong number of rows is reported here as two numbers, before the cell by cell
        // comparison.
        QCOMPARE(model->rowCount(), int(pile.count));
        QCOMPARE(modelRows(model), csvRows(folder(oracle) + "/" + pile.key + ".csv"));
    }
}

// An Excel pile has no table view; a label takes its place and says where the rows are. The label
// must be plain text, or a "<" in a name could be read as markup.
void ResultsWindowTest::excelPilesSaySo() {
    ResultsWindow window(db_, folder("demo-xlsx"));
    QVERIFY(window.ok());
    for (const ResultsWindow::Pile& pile : window.piles()) {
        QVERIFY(!pile.view);
        QVERIFY(pile.empty);
        QCOMPARE(pile.empty->textFormat(), Qt::PlainText);
    }
    const auto text = [&](const QString& key) {
        return window.piles()[pileIndex(window, key)].empty->text();
    };
    // The pile with 1 row checks the singular wording ("This row", "see it"), the one with 10 rows
    // the plural ("These 10 rows", "see them").
    QCOMPARE(text("different"),
             "This row was saved as an Excel file, which Quorvel can't show here. Open "
             "different.xlsx from the results folder, or run again from Quorvel to see it in the "
             "app.");
    QCOMPARE(text("matched"),
             "These 10 rows were saved as an Excel file, which Quorvel can't show here. Open "
             "matched.xlsx from the results folder, or run again from Quorvel to see them in the "
             "app.");
}

// Opens three windows: the demo run as it is, a copy with a recipe name and no warnings, and the
// same copy with a bare review file. Each part that must appear in one of them is checked to be
// absent in another.
void ResultsWindowTest::headerAndPanels() {
    ResultsWindow window(db_, folder("demo-parquet"));
    QVERIFY(window.ok());
    QCOMPARE(texts(&window, "title"), QStringList{"Marketplace vs Bank"});
    QCOMPARE(
        texts(&window, "subtitle"),
        QStringList{"matched on Order ID ↔ Referenz  ·  Marketplace: 12 rows  ·  Bank: 13 rows"});
    // An ad-hoc review has nothing to run again.
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        QVERIFY(!button->property("primary").toBool());
    QVERIFY(window.findChild<QFrame*>("equation"));
    QVERIFY(!window.findChild<QFrame*>("ledger"));
    QVERIFY(window.findChild<QFrame*>("review"));
    const QFrame* warnings = window.findChild<QFrame*>("panel");
    QVERIFY(warnings);
    // The panel's own labels carry object names and the warning lines do not, so an empty name
    // picks out the warnings. Both are counted, but only the text of the first is compared.
    QStringList lines;
    for (const QLabel* label : warnings->findChildren<QLabel*>())
        if (label->objectName().isEmpty()) lines.append(label->text());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], "• Bank: 1 row(s) have an empty key.");

    // A named recipe is the title and can be run again.
    const QString named = folder("named");
    copyFolder(folder("demo-parquet"), named);
    QJsonObject document = readJson(named + "/summary.json");
    // QJsonObject has value semantics: a changed object has no effect on its parent until it is
    // inserted back, first the recipe into the document, then the document into the file.
    QJsonObject recipe = document.value("recipe").toObject();
    recipe.insert("name", "November payouts");
    document.insert("recipe", recipe);
    document.insert("warnings", QJsonArray());
    writeFile(named + "/summary.json", QJsonDocument(document).toJson());
    ResultsWindow again(db_, named);
    QCOMPARE(texts(&again, "title"), QStringList{"November payouts"});
    QVERIFY(!again.findChild<QFrame*>("panel"));
    // The spy has to be connected before the click, as it records only later signals.
    QSignalSpy rerun(&again, &ResultsWindow::rerunRequested);
    for (QPushButton* button : again.findChildren<QPushButton*>())
        if (button->property("primary").toBool()) button->click();
    // The loop above clicks whatever is marked primary, so a count of 1 also shows that one button
    // alone asks for a new run.
    QCOMPARE(rerun.count(), 1);
    QCOMPARE(rerun.first().first().toString(), "November payouts");

    // Results from before reviews existed show the ledger and no review panel.
    writeFile(named + "/review.json", "{\"version\": 0}");
    // summary.json has not changed since the window before, so the ledger appears because of the
    // review file alone.
    ResultsWindow older(db_, named);
    QVERIFY(older.findChild<QFrame*>("ledger"));
    QVERIFY(!older.findChild<QFrame*>("equation"));
    QVERIFY(!older.findChild<QFrame*>("review"));
}

void ResultsWindowTest::firstPileShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first");
    QTest::newRow("rows that differ come first") << "demo-parquet"
                                                 << "different";
    QTest::newRow("nothing to look at") << "all-matched"
                                        << "matched";
}

// The first pile is the one that needs attention, and "matched" when nothing does. A pile with a
// table keeps its source until it is opened, so an empty source tells an opened pile from one
// still waiting. Opening them all at once would break the last check.
void ResultsWindowTest::firstPileShown() {
    QFETCH(QString, name);
    QFETCH(QString, first);
    ResultsWindow window(db_, folder(name));
    QCOMPARE(window.currentPile(), pileIndex(window, first));
    for (const ResultsWindow::Pile& pile : window.piles())
        QCOMPARE(pile.button->isChecked(), pile.key == first);
    // Only the pile shown has been opened.
    for (const ResultsWindow::Pile& pile : window.piles())
        if (pile.view) QCOMPARE(pile.source.isEmpty(), pile.key == first);
}

// Follows one differing pair through the panel and the table, then reuses the same panel for a
// matched pair and a name pair. Nothing from the pile before may remain in it.
void ResultsWindowTest::comparePairs() {
    ResultsWindow window(db_, folder("names-parquet"));
    QVERIFY(window.ok());
    showPile(window, "different");
    // Rows are counted from 0 in the pile, so this is its first row, whose ID happens to be 2.
    window.showCompare(pileIndex(window, "different"), 0);
    ComparePanel* panel = window.comparePanel();
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->findChild<QLabel*>("compareTitle")->text(), "2");
    QCOMPARE(panel->findChild<QLabel*>("compareReason")->text(),
             "amount differs; booked differs by 5 days");
    QCOMPARE(texts(panel, "compareHead"), (QStringList{"", "Left", "Right"}));
    const QList<QStringList> grid = compareGrid(panel);
    QCOMPARE(grid.value(0), (QStringList{"ID", "2", "2"}));
    QCOMPARE(grid.value(1), (QStringList{"amount ↔ total", "20.00*", "25.00*"}));
    // The difference is left minus right: 20.00 - 25.00 = -5.00. It stands in the first value
    // cell; the second is empty but marked as well, hence the lone "*".
    QCOMPARE(grid.value(2), (QStringList{"Difference (amount)", "-5.00*", "*"}));
    QCOMPARE(grid.value(3), (QStringList{"booked ↔ date", "2026-01-06*", "2026-01-11*"}));
    // The days are signed too: 6 January minus 11 January is -5, while the reason above gives the
    // distance as 5 days.
    QCOMPARE(grid.value(4), (QStringList{"Days apart (booked)", "-5*", "*"}));
    // A column that was not compared has a line of its own with the other side left blank. Name
    // and payee therefore take two lines, although they hold the same text.
    QCOMPARE(grid.value(5), (QStringList{"name", "Beta Ltd", ""}));
    QCOMPARE(grid.value(6), (QStringList{"payee", "", "Beta Ltd"}));
    QCOMPARE(grid.last(), (QStringList{"Row in file", "2", "2"}));

    // The table tints the same cells.
    const DuckTableModel* model = pileModel(window, "different");
    // In the pile's table each column name starts with the label of its side, so the panel's
    // "total" is "Right: total" here.
    const int total = int(model->columnNames().indexOf("Right: total"));
    const int name = int(model->columnNames().indexOf("Left: name"));
    // For a marked cell the role gives the key of the pile, and for other cells nothing valid.
    QCOMPARE(model->data(model->index(0, total), DuckTableModel::MarkedPileRole).toString(),
             "different");
    QVERIFY(!model->data(model->index(0, name), DuckTableModel::MarkedPileRole).isValid());

    // A matched pair has no reason and nothing marked.
    showPile(window, "matched");
    window.showCompare(pileIndex(window, "matched"), 0);
    QVERIFY(panel->findChild<QLabel*>("compareReason")->isHidden());
    // The first entry of each row is the field's name, which never carries a mark, so the check
    // starts after it.
    for (const QStringList& row : compareGrid(panel))
        for (const QString& cell : row.mid(1)) QVERIFY2(!cell.endsWith('*'), qPrintable(cell));

    // A name pair gives its reasons, here none, and its score.
    showPile(window, "similar_names");
    window.showCompare(pileIndex(window, "similar_names"), 0);
    // The IDs differ, 3 and X9, since this pair was found by its names and not by its key.
    QCOMPARE(compareGrid(panel).value(0), (QStringList{"ID", "3", "X9"}));
}

// The reasons are sentences in the language of the run; they still name the comparison.
void ResultsWindowTest::reasonsInAnotherLanguageMark() {
    ResultsWindow window(db_, folder("names-de"));
    showPile(window, "different");
    window.showCompare(pileIndex(window, "different"), 0);
    const QString reason = window.comparePanel()->findChild<QLabel*>("compareReason")->text();
    // Proves that the run really was in German; with English reasons the checks below would show
    // nothing new.
    QVERIFY2(!reason.contains("differs"), qPrintable(reason));
    const QList<QStringList> grid = compareGrid(window.comparePanel());
    QCOMPARE(grid.value(1), (QStringList{"amount ↔ total", "20.00*", "25.00*"}));
    QCOMPARE(grid.value(3), (QStringList{"booked ↔ date", "2026-01-06*", "2026-01-11*"}));
    QCOMPARE(grid.value(5), (QStringList{"name", "Beta Ltd", ""}));
}

// A row found on one side has one value column, and its key goes by the column's own name, "ref",
// rather than "ID". No "Difference" or "Days apart" line appears, as there is nothing to compare
// with.
void ResultsWindowTest::compareOneSided() {
    ResultsWindow window(db_, folder("names-parquet"));
    showPile(window, "right_only");
    window.showCompare(pileIndex(window, "right_only"), 0);
    ComparePanel* panel = window.comparePanel();
    QCOMPARE(panel->findChild<QLabel*>("compareTitle")->text(), "7");
    QCOMPARE(panel->findChild<QLabel*>("compareReason")->text(),
             "Only in Right: no row in Left has this ID.");
    QCOMPARE(texts(panel, "compareHead"), (QStringList{"", "Right"}));
    QCOMPARE(compareGrid(panel), (QList<QStringList>{{"ref", "7"},
                                                     {"payee", "Zeta Kft"},
                                                     {"total", "70.00"},
                                                     {"date", "2026-01-10"},
                                                     {"Row in file", "4"}}));
    // Closing hides the panel; the next row shows it again; a pile switch hides it.
    panel->findChildren<QPushButton*>("iconButton").last()->click();
    QVERIFY(panel->isHidden());
    window.step(0);
    window.showCompare(pileIndex(window, "right_only"), 0);
    QVERIFY(!panel->isHidden());
    // Without this the panel would go on showing a row of a pile that is no longer on screen.
    showPile(window, "left_only");
    QVERIFY(panel->isHidden());
}

// Walks through the matched pile with the panel's own buttons and compares each title with the CSV
// of the same run, going beyond both ends on purpose.
void ResultsWindowTest::stepThroughEveryRow() {
    ResultsWindow window(db_, folder("demo-parquet"));
    window.show();
    const DuckTableModel* model = pileModel(window, "matched");
    QVERIFY(model);
    const QList<QStringList> file = csvRows(folder("demo-csv") + "/matched.csv");
    // The position comes from the CSV header and must equal the window's ID column, so file and
    // table have to agree on the order of columns.
    const int id = int(file.first().indexOf("Marketplace: Order ID"));
    QCOMPARE(window.idColumn(window.currentPile()), id);
    QLabel* title = window.comparePanel()->findChild<QLabel*>("compareTitle");
    QPushButton* next = nullptr;
    QPushButton* previous = nullptr;
    // The buttons are told apart by accessible name. Both must be found before the loop clicks
    // them.
    for (QPushButton* button : window.comparePanel()->findChildren<QPushButton*>()) {
        if (button->accessibleName() == "Next row") next = button;
        if (button->accessibleName() == "Previous row") previous = button;
    }
    QVERIFY(next && previous);
    window.step(1);  // nothing chosen yet: the first row
    // Row 0 of the file is the header, so line r of the file is row r - 1 of the table. With 10
    // rows the loop clicks 10 times, and the tenth click has nowhere to go.
    for (int r = 1; r < file.size(); ++r) {
        QCOMPARE(title->text(), file[r][id]);
        QCOMPARE(window.selectedRows(), QList<int>{r - 1});
        next->click();
    }
    QCOMPARE(title->text(), file.last()[id]);  // past the last row it stays there
    // Ten rows and a header make 11 clicks, two more than the 9 that lead from the last row to the
    // first, so the first row must hold as well.
    for (int r = 0; r < file.size(); ++r) previous->click();
    QCOMPARE(title->text(), file[1][id]);
}

// Selects through the table's selection model, as a person would with the mouse, and follows the
// bar from hidden to shown and back.
void ResultsWindowTest::selectionBarAndCopyIds() {
    ResultsWindow window(db_, folder("demo-parquet"));
    window.show();
    const DuckTableModel* model = pileModel(window, "matched");
    // pileModel has just made "matched" the current pile, so this is the table its model belongs
    // to.
    QTableView* table = window.piles()[window.currentPile()].view->table();
    const QFrame* bar = window.findChild<QFrame*>("selectionBar");
    QItemSelectionModel* selection = table->selectionModel();
    // Select without Clear adds to what is already chosen, and Rows widens one cell to its whole
    // row.
    const auto rowsSelect = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    selection->select(model->index(1, 0), rowsSelect);
    // One chosen row is not enough for the bar; it appears with the second.
    QVERIFY(bar->isHidden());
    selection->select(model->index(3, 0), rowsSelect);
    QVERIFY(!bar->isHidden());
    QCOMPARE(window.findChild<QLabel*>("selectionCount")->text(), "2 selected");
    // Overlapping ranges count each row once.
    selection->select(QItemSelection(model->index(2, 0), model->index(4, 0)), rowsSelect);
    // Rows 1 and 3 plus the range 2 to 4 name five rows, but row 3 occurs twice, which leaves
    // four.
    QCOMPARE(window.selectedRows(), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(window.findChild<QLabel*>("selectionCount")->text(), "4 selected");
    window.copyIds();
    // Table rows 1 to 4, counted from 0. The IDs are in table order, one per line, with no line
    // break after the last.
    QCOMPARE(QApplication::clipboard()->text(), "ORD-1002\nORD-1003\nORD-1004\nORD-1005");
    for (QPushButton* button : bar->findChildren<QPushButton*>())
        if (button->accessibleName() == "Clear the selection") button->click();
    QVERIFY(window.selectedRows().isEmpty());
    QVERIFY(bar->isHidden());
}

// The engine's own CSV of the same run neutralises with the formula rule in SQL; the
// window's export of the Parquet piles, in C++, must write the same cells.
void ResultsWindowTest::exportNeutralisesFormulas() {
    // The pile must be shown before writing, as writeSelection is given row numbers but no pile.
    ResultsWindow window(db_, folder("risky-parquet"));
    window.show();
    const DuckTableModel* model = pileModel(window, "left_only");
    QVERIFY(model);
    QList<int> all;
    for (int r = 0; r < model->rowCount(); ++r) all.append(r);
    const QString out = folder("selection.csv");
    QVERIFY(window.writeSelection(out, all));
    // Checked on the raw bytes, because csvRows decodes with utf-8-sig and drops the byte order
    // mark unseen.
    QVERIFY(readFile(out).startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> exported = csvRows(out);
    QCOMPARE(exported, csvRows(folder("risky-csv") + "/left_only.csv"));
    QStringList notes;
    // Column 2 is the note; the first exported row is the header and is left out.
    for (const QStringList& row : exported.mid(1)) notes.append(row.value(2));
    // Spells the rule out, so that the test does not rest on two programs agreeing. An apostrophe
    // goes before a leading =, +, @, tab or minus, but "-12.50" and "-.5" are plain numbers and
    // stay as they are. "-1e5" and a lone "-" do get one. Commas, quotes and line breaks inside a
    // cell survive unchanged.
    QCOMPARE(notes,
             (QStringList{"'=SUM(A1)", "'+cmd|calc", "'@import", "'\tTabbed", "'-x", "-12.50",
                          "a,b", "say \"hi\"", "-.5", "'-1e5", "'-", "line\nbreak"}));
}

// Enough rows to pass the write buffer many times over and to show the progress.
void ResultsWindowTest::exportOfManyRows() {
    QByteArray left = "id,note,amount\n";
    for (int i = 0; i < 30000; ++i) {
        // Every seventh note starts like a formula and every fifth has quotes and a comma, so
        // multiples of 35 have both. Row 0, for instance, reads =A0 "quoted", comma once parsed.
        QByteArray note = (i % 7 == 0 ? "=A" : "note ") + QByteArray::number(i);
        if (i % 5 == 0) note = "\"" + note + " \"\"quoted\"\", comma\"";
        left += QByteArray::number(i) + "," + note + "," + QByteArray::number(i % 1000) + ".50\n";
    }
    writeFile(folder("many_left.csv"), left);
    // The right file has a header and no rows, so all 30000 left rows end up in left_only.
    writeFile(folder("many_right.csv"), "id,note,amount\n");
    const QStringList args = {"run", folder("many_left.csv"), folder("many_right.csv"), "--key",
                              "id=id"};
    engineRun("many-parquet",
              args + QStringList{"--format", "parquet", "--out", folder("many-pq")});
    engineRun("many-csv", args + QStringList{"--out", folder("many-csv")});
    ResultsWindow window(db_, folder("many-pq"));
    window.show();
    const DuckTableModel* model = pileModel(window, "left_only");
    QCOMPARE(model->rowCount(), 30000);
    QList<int> rows;
    for (int r = 0; r < model->rowCount(); ++r) rows.append(r);
    const QString out = folder("many.csv");
    QVERIFY(window.writeSelection(out, rows));
    // Makes sure the export is larger than three buffers, so that cells fall across the points
    // where the buffer is written out. If the buffer grew past a third of the file, this would
    // fail and ask for more rows.
    QVERIFY(QFileInfo(out).size() > 3 * ResultsWindow::BufferBytes);
    QCOMPARE(csvRows(out), csvRows(folder("many-csv") + "/left_only.csv"));
}

// A failed export must report failure and leave no partial file behind.
void ResultsWindowTest::exportIsAllOrNothing() {
    ResultsWindow window(db_, folder("demo-parquet"));
    // Called for its effect, not its result: it makes "matched" the pile that the row numbers
    // below refer to.
    pileModel(window, "matched");
    const QString locked = folder("locked");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root may write to a folder whatever its permissions say, so this part is run for ordinary
    // users only.
    if (::geteuid() != 0) {
        QVERIFY(!window.writeSelection(locked + "/selection.csv", {0, 1}));
        QVERIFY(!QFile::exists(locked + "/selection.csv"));
    }
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // An earlier export stays as it was when the new one cannot be written.
    const QString earlier = folder("earlier.csv");
    writeFile(earlier, "kept");
    // The path treats a regular file as a folder, which fails for root as well, so this check runs
    // for everyone.
    QVERIFY(!window.writeSelection(earlier + "/no/such/folder.csv", {0}));
    QCOMPARE(readFile(earlier), QByteArray("kept"));
}

void ResultsWindowTest::noReportDisablesSharing() {
    const QString without = folder("no-report");
    copyFolder(folder("demo-csv"), without);
    // Taken from the copy, since demo-csv is opened again below and has to keep its report.
    QVERIFY(QFile::remove(without + "/report.html"));
    ResultsWindow window(db_, without);
    QVERIFY(window.ok());
    const QPushButton* share = window.findChild<QPushButton*>("shareReport");
    QVERIFY(!share->isEnabled());
    QCOMPARE(share->toolTip(), "This review has no report (it was made by an older version).");
    ResultsWindow with(db_, folder("demo-csv"));
    QVERIFY(with.findChild<QPushButton*>("shareReport")->isEnabled());
    // "Copy file" gives a file manager the file and a text field its path.
    const QString report = QFileInfo(folder("demo-csv") + "/report.html").absoluteFilePath();
    // The action is found by its visible text, so a change of wording in the menu must be made
    // here too.
    for (QAction* action : with.findChild<QMenu*>("shareMenu")->actions())
        if (action->text() == "Copy file") action->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    // The clipboard carries two forms of the same report, a file URL and a path written the
    // platform's way; each must be right by itself.
    QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(report)});
    QCOMPARE(copied->text(), QDir::toNativeSeparators(report));
}

// The value "1" alone hides the time; the rows include an empty value and a word, to show that
// merely setting the variable is not enough.
void ResultsWindowTest::timestampCanBeHidden_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("shown");
    QTest::newRow("1 hides") << QByteArray("1") << false;
    QTest::newRow("0 shows") << QByteArray("0") << true;
    QTest::newRow("empty shows") << QByteArray("") << true;
    QTest::newRow("a word shows") << QByteArray("yes") << true;
}

void ResultsWindowTest::timestampCanBeHidden() {
    QFETCH(QByteArray, value);
    QFETCH(bool, shown);
    // The window must read the variable while it is being built, as it is gone right afterwards.
    // It is removed before the first check, because a failing check leaves the function and would
    // pass the setting on to later tests.
    qputenv("QUORVEL_HIDE_TIMESTAMPS", value);
    ResultsWindow window(db_, folder("demo-csv"));
    qunsetenv("QUORVEL_HIDE_TIMESTAMPS");
    // Guards against a loop that finds no timestamp and so checks nothing. The label has no name
    // of its own and is recognised by the "/  " at its start.
    bool found = false;
    for (const QLabel* label : window.findChildren<QLabel*>("muted"))
        if (label->text().startsWith("/  ")) {
            found = true;
            QCOMPARE(!label->isHidden(), shown);
        }
    QVERIFY(found);
}

// The kind says what damagedFolders puts where summary.json belongs, and %1 in the message stands
// for the folder's path. A folder or a pipe of that name counts as no summary at all.
void ResultsWindowTest::damagedFolders_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("no summary") << "missing"
                                << "No results summary in %1";
    QTest::newRow("a folder in its place") << "folder"
                                           << "No results summary in %1";
    QTest::newRow("a pipe in its place") << "pipe"
                                         << "No results summary in %1";
    QTest::newRow("too large") << "large"
                               << "The results summary in %1 is too large to be one of Quorvel's.";
    QTest::newRow("not JSON") << "garbage"
                              << "The results summary in %1 is damaged or incomplete.";
    QTest::newRow("a list") << "list"
                            << "The results summary in %1 is damaged or incomplete.";
    QTest::newRow("no counts") << "nomatched"
                               << "The results summary in %1 is damaged or incomplete.";
}

void ResultsWindowTest::damagedFolders() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    // One folder per kind, so that no row finds what another has written. For "missing" it stays
    // empty.
    const QString dir = folder("damaged-" + kind);
    QDir().mkpath(dir);
    const QString summary = dir + "/summary.json";
    if (kind == "folder") QDir().mkpath(summary);
    // Opening a pipe for reading normally waits for a writer, and there is none. A window that
    // opened it without looking at its type would hang here instead of failing.
    if (kind == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(summary).constData(), 0600), 0);
    // Valid JSON with a matched count, padded to just over 2 MiB, so its size is the one thing
    // wrong with it.
    if (kind == "large")
        writeFile(summary, "{\"summary\": {\"matched\": 1}, \"pad\": \"" +
                               QByteArray(2 * 1024 * 1024, 'x') + "\"}");
    // Cut off before its two closing braces, as a half-written file would be.
    if (kind == "garbage") writeFile(summary, "{\"summary\": {\"matched\": 1");
    if (kind == "list") writeFile(summary, "[1, 2]");
    // Sound JSON with a summary object, but without the matched count that the window insists on.
    if (kind == "nomatched") writeFile(summary, "{\"summary\": {\"left_rows\": 3}}");
    ResultsWindow window(db_, dir);
    QVERIFY(!window.ok());
    QCOMPARE(window.error(), error.arg(QDir::toNativeSeparators(dir)));
    // The window shows the same message that error() returns, once.
    QCOMPARE(texts(&window, "error"), QStringList{window.error()});
}

// Wrong types and missing keys read as empty or 0; long texts are cut; markup stays text.
void ResultsWindowTest::handEditedDocuments() {
    const QString dir = folder("hand-edited");
    const QString long3000 = QString(3000, u'L');
    // One usable number among values of the wrong type: a word for a count, a number for a label,
    // a text for the bridge. The left label is of the right type but holds markup.
    QJsonObject summary{{"matched", 2},     {"different", "many"},   {"left_label", "<b>Shop</b>"},
                        {"right_label", 7}, {"left_rows", long3000}, {"bridge", "none"}};
    QJsonObject document{{"recipe", QJsonObject{{"name", long3000}, {"keys", "id"}}},
                         {"summary", summary},
                         {"warnings", QJsonArray{"<i>careful</i>", 3, QJsonObject()}},
                         {"files", QJsonArray{"matched.csv"}}};
    QDir().mkpath(dir);
    writeFile(dir + "/summary.json", QJsonDocument(document).toJson());
    // The review is mishandled in the same way: a verdict that is too long, findings that are not
    // objects or have a number for a pile, and a text and a list in other places.
    writeFile(dir + "/review.json",
              QJsonDocument(QJsonObject{{"version", 1},
                                        {"verdict", QString(5000, u'V')},
                                        {"findings", QJsonArray{1, QJsonObject{{"pile", 5}}}},
                                        {"notes", "none"},
                                        {"remainder", QJsonArray()}})
                  .toJson());
    ResultsWindow window(db_, dir);
    QVERIFY2(window.ok(), qPrintable(window.error()));
    const QString title = texts(&window, "title").value(0);
    // The name is cut to 200 characters and the verdict to 2000, each followed by one ellipsis
    // character.
    QCOMPARE(title, QString(200, u'L') + QChar(0x2026));
    QCOMPARE(texts(&window, "verdict"), QStringList{QString(2000, u'V') + QChar(0x2026)});
    QCOMPARE(window.piles()[pileIndex(window, "left_only")].label, "Only in <b>Shop</b>");
    // The label in the summary is the number 7, not a text, so the window falls back to "Right".
    QCOMPARE(window.piles()[pileIndex(window, "right_only")].label, "Only in Right");
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->text().contains('<'))
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
    // "matched" has rows but no file; the others have none.
    QCOMPARE(window.piles()[pileIndex(window, "matched")].empty->text(),
             "The file with these 2 rows is missing from the results folder (matched).");
}

// The file is there when the window is built and gone when the pile is first shown. "different"
// comes up first in this folder, so "matched" has not been opened before the file is removed.
void ResultsWindowTest::pileFileDeletedBehindTheWindow() {
    const QString dir = folder("deleted");
    copyFolder(folder("demo-parquet"), dir);
    ResultsWindow window(db_, dir);
    QVERIFY(window.ok());
    QVERIFY(QFile::remove(dir + "/matched.parquet"));
    showPile(window, "matched");
    const GridView* view = window.piles()[pileIndex(window, "matched")].view;
    const QLabel* banner = view->findChild<QLabel*>("banner");
    QVERIFY(!banner->isHidden());
    QVERIFY(banner->text().startsWith("<b>Couldn't show this data:</b>"));
    // The table stays with no rows and a banner above it, unlike a file already missing when the
    // window is built, which leaves no table at all.
    QCOMPARE(view->model()->rowCount(), 0);
    // Stepping and comparing in a pile without rows must do nothing, so the panel stays hidden.
    window.step(1);
    window.showCompare(window.currentPile(), 0);
    QVERIFY(window.comparePanel()->isHidden());
}

void ResultsWindowTest::summaryCannotPointOutsideTheFolder() {
    const QString dir = folder("pointing/out");
    copyFolder(folder("demo-parquet"), dir);
    // The file is moved to exactly where the changed summary will point. A window that followed
    // "../" would find it and show its rows, so the message below cannot come from a file that
    // does not exist.
    QVERIFY(QFile::rename(dir + "/matched.parquet", folder("pointing/matched.parquet")));
    QJsonObject document = readJson(dir + "/summary.json");
    QJsonObject files = document.value("files").toObject();
    files.insert("matched", "../matched.parquet");
    document.insert("files", files);
    writeFile(dir + "/summary.json", QJsonDocument(document).toJson());
    ResultsWindow window(db_, dir);
    const ResultsWindow::Pile& matched = window.piles()[pileIndex(window, "matched")];
    // The pile is treated as if its file were missing: no table, and the count from the summary in
    // the message.
    QVERIFY(!matched.view);
    QCOMPARE(matched.empty->text(),
             "The file with these 10 rows is missing from the results folder (matched).");
}

void ResultsWindowTest::folderNameWithPatternCharacters() {
    // Brackets, star and question mark are wildcards in file patterns. If the path were taken for
    // a pattern, it could match nothing or other files, so both the error and the row count are
    // checked.
    const QString dir = folder("results [1] *?");
    copyFolder(folder("demo-parquet"), dir);
    ResultsWindow window(db_, dir);
    const DuckTableModel* model = pileModel(window, "matched");
    QVERIFY(model);
    QCOMPARE(model->lastError(), QString());
    QCOMPARE(model->rowCount(), 10);
}

// The main window shows one results window at a time as its Reviews page; a folder it
// cannot show leaves the page as it was and says why.
void ResultsWindowTest::mainWindowOpensResults() {
    MainWindow window;
    auto* reviews = window.findChild<ResultsWindow*>();
    QVERIFY(!reviews);
    window.openResults(folder("demo-parquet"));
    QPointer<ResultsWindow> first = window.findChild<ResultsWindow*>();
    QVERIFY(first);
    // The main window is never shown in this test, so isVisible() would be false for all its
    // children; isVisibleTo asks whether the page would show along with it.
    QVERIFY(first->isVisibleTo(&window));
    window.openResults(folder("names-parquet"));
    // The pointer turns null when the old window is destroyed. The wait allows for that happening
    // later, in the event loop.
    QTRY_VERIFY(!first);
    QCOMPARE(window.findChildren<ResultsWindow*>().size(), 1);
    QPointer<ResultsWindow> second = window.findChild<ResultsWindow*>();
    QCOMPARE(second->folder(), folder("names-parquet"));

    QString title, text;
    QTimer poll;
    // The message box is modal and holds openResults until it is closed, so the timer must already
    // be running before the call. It reads the box and closes it from inside the box's own event
    // loop, and both texts are set by the time the call returns.
    connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->close();
        }
    });
    poll.start(20);
    // damagedFolders, declared earlier and so run earlier, has created this folder without a
    // summary.
    window.openResults(folder("damaged-missing"));
    QCOMPARE(title, "Couldn't open results");
    QCOMPARE(text, "No results summary in " + QDir::toNativeSeparators(folder("damaged-missing")));
    // The results shown before are still there, and no second window was left behind by the failed
    // attempt.
    QVERIFY(second);
    QCOMPARE(window.findChildren<ResultsWindow*>().size(), 1);

    // Back goes to the list of reviews.
    for (QPushButton* link : second->findChildren<QPushButton*>("link")) link->click();
    // Going back hides the results window but does not destroy it, as the pointer is still used
    // here.
    QVERIFY(!second->isVisibleTo(&window));
}

// Supplies main() with a QApplication, which widgets need, and runs the slots in the order they
// are declared. The .moc file is included because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(ResultsWindowTest)
#include "resultswindow_test.moc"
