// DuckTableModel over small tables that show one behaviour each, and over a generated
// file of 1,000,000 rows whose every value follows from its row number.
#include "ducktablemodel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads one column of the view from top to bottom, so a test can compare order and content at
// once. An invalid value becomes "<null>", which keeps a NULL apart from an empty string. With
// another role, "<null>" means that the model gives the cell nothing for that role.
QStringList column(const DuckTableModel& model, int c, int role = Qt::DisplayRole) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariant value = model.data(model.index(r, c), role);
        out.append(value.isValid() ? value.toString() : QStringLiteral("<null>"));
    }
    return out;
}

// The display text of one cell. An invalid value turns into an empty string here, so a test that
// must tell NULL from empty text checks isValid() on the value itself or uses column().
QString cell(const DuckTableModel& model, int r, int c) {
    return model.data(model.index(r, c)).toString();
}

// The name is compared as a string value, not as an identifier, so it must have the exact spelling
// under which the table was created. A name that DuckDB lists twice would count 2 and give false.
bool tableExists(const duck::Connection& conn, const QString& name) {
    return duck::scalar(conn, "SELECT count(*) FROM duckdb_tables() WHERE table_name = " +
                                  duck::quoteLiteral(name))
               .value == 1;
}

// The generated file: row i has id i, a name that scatters the rows, an amount between
// -10,000.00 and 9,999.99 that also scatters them, and one of 100 tags.
constexpr qint64 BigRows = 1000000;

// How a small table is handed to the model (see sourceOf).
const QStringList Kinds = {"table", "parquet", "pattern"};
// The amount is counted in cents and scaled by 0.01, so it keeps two decimals as text. Row 1 has
// id 1, name-007919, amount -8952.71 (104729 - 1000000 = -895271 cents) and tag k1. All four
// columns are text, so sorting by value has to rest on what the text looks like. The row count in
// range() has to agree with BigRows.
const char* const BigSelect =
    "SELECT CAST(i AS VARCHAR) AS id, "
    "'name-' || lpad(CAST((i * 7919) % 1000000 AS VARCHAR), 6, '0') AS name, "
    "CAST(CAST((i * 104729) % 2000000 - 1000000 AS DECIMAL(12,0)) * 0.01 AS VARCHAR) AS amount, "
    "'k' || CAST(i % 100 AS VARCHAR) AS tag FROM range(1000000) r(i)";

}  // namespace

// The tests share one connection and one directory, filled by initTestCase(). A test typically
// creates its table with makeTable(), builds a model of its own on conn_, gives it SQL for a
// source and compares what data() returns. Tables stay in the database after a test, so the names
// are shared by the whole class.
class DuckTableModelTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();

    void sortsTextNumbersByValue_data();
    void sortsTextNumbersByValue();
    void sortsTypedColumnsWithNullsLast_data() { addKindRows(); }
    void sortsTypedColumnsWithNullsLast();
    void searchIsLiteral_data();
    void searchIsLiteral();
    void searchCoversEveryColumnAndType();
    void formatNumber_data();
    void formatNumber();
    void numbersAreFormattedAndAligned();
    void numericLookingNeedsNinetyPercent_data();
    void numericLookingNeedsNinetyPercent();
    void marksListedFields();
    void headerLabelsAndRowNumbers();
    void sourceWithRowNumberColumnName_data() { addKindRows(); }
    void sourceWithRowNumberColumnName();
    void failedSourceChangesNothing();
    void failedViewLeavesItsError();
    void modelsKeepTheirOwnTables();
    void modelOutlivingItsConnection();
    void pageCacheKeepsRecentPages();

    void bigFileOpensAndPages();
    void bigFileSorts_data();
    void bigFileSorts();
    void bigFileSearch();

  private:
    void makeTable(const QString& name, const QString& select);
    // The table itself, or a Parquet copy of it: a single Parquet file is read by row
    // position, any other source through a copy, and both must show the same.
    QString sourceOf(const QString& name, const QString& kind);
    // Declares the "kind" column, while addKindRows() also adds the rows. Tests that combine the
    // kind with other data call the first and write their own rows.
    void addKinds();
    void addKindRows();
    QString bigSource() const;

    // Declared before conn_ and therefore destroyed after it: the connection is released before
    // the directory and the Parquet files in it are deleted.
    QTemporaryDir dir_;
    duck::Connection conn_;
};

// Qt Test runs this once before the other slots, and a failure here keeps them from running. The
// big file is written only once because the tests that use it just read it.
void DuckTableModelTest::initTestCase() {
    QVERIFY(dir_.isValid());
    conn_ = duck::open(4, dir_.path());
    QVERIFY(conn_.isOpen());
    QString error;
    // Both markers are filled by one call to arg(), in a single pass, so the percent signs inside
    // BigSelect are not searched for further markers.
    QVERIFY2(duck::exec(conn_,
                        QStringLiteral("COPY (%1) TO %2 (FORMAT parquet)")
                            .arg(BigSelect, duck::quoteLiteral(dir_.filePath("big.parquet"))),
                        &error),
             qPrintable(error));
}

// OR REPLACE lets a data-driven test build the same table again for each of its rows. A failed
// QVERIFY2 returns from this helper only: the failure is recorded, but the calling test carries
// on.
void DuckTableModelTest::makeTable(const QString& name, const QString& select) {
    QString error;
    QVERIFY2(
        duck::exec(conn_, "CREATE OR REPLACE TABLE " + duck::quoteIdent(name) + " AS " + select,
                   &error),
        qPrintable(error));
}

// Returns text that can stand after FROM. For the table "people" that is the quoted name,
// read_parquet on people.parquet, or read_parquet on people*parquet. The table must exist before
// the call, since both Parquet kinds are copied from it here.
QString DuckTableModelTest::sourceOf(const QString& name, const QString& kind) {
    if (kind == "table") return duck::quoteIdent(name);
    const QString path = dir_.filePath(name + ".parquet");
    duck::exec(conn_, "COPY " + duck::quoteIdent(name) + " TO " + duck::quoteLiteral(path) +
                          " (FORMAT parquet)");
    // A pattern may name several files, whose row positions repeat.
    return "read_parquet(" +
           duck::quoteLiteral(kind == "pattern" ? dir_.filePath(name + "*parquet") : path) + ")";
}

// The kind is the first column, so each row that follows must stream its kind before its other
// values.
void DuckTableModelTest::addKinds() {
    QTest::addColumn<QString>("kind");
}

void DuckTableModelTest::addKindRows() {
    addKinds();
    for (const QString& kind : Kinds) QTest::newRow(qPrintable(kind)) << kind;
}

// Names the one file exactly, without a pattern, so the big tests take the path that reads by row
// position.
QString DuckTableModelTest::bigSource() const {
    return "read_parquet(" + duck::quoteLiteral(dir_.filePath("big.parquet")) + ")";
}

// As text, "1,200" would come before "30", because '1' sorts before '3'. The expected lists have
// 30 first in ascending order, which only a comparison by value gives. Reversing the order swaps
// the two numbers but leaves the word and then the NULL at the end.
void DuckTableModelTest::sortsTextNumbersByValue_data() {
    addKinds();
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    for (const QString& kind : Kinds) {
        QTest::addRow("%s, ascending", qPrintable(kind))
            << kind << int(Qt::AscendingOrder) << QStringList{"30", "1,200", "abc", "<null>"};
        QTest::addRow("%s, descending", qPrintable(kind))
            << kind << int(Qt::DescendingOrder) << QStringList{"1,200", "30", "abc", "<null>"};
    }
}

// The rows go in as abc, 1,200, NULL, 30, an order that matches neither expected list, so a sort
// that did nothing would be noticed.
void DuckTableModelTest::sortsTextNumbersByValue() {
    QFETCH(QString, kind);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    makeTable("mixed", "SELECT * FROM (VALUES ('abc'), ('1,200'), (NULL), ('30')) t(v)");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(sourceOf("mixed", kind)));
    // Attached after setSource(), so only the signal from the sort is counted.
    QSignalSpy changed(&model, &DuckTableModel::viewChanged);
    model.sort(0, Qt::SortOrder(order));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.sortColumn(), 0);
    QCOMPARE(column(model, 0), expected);
}

// The letters in column 1 identify the rows, which keeps number formatting out of the comparison.
// Descending by n gives 10, 5, -2, NULL, hence t, e, m, n; ascending turns the three numbers round
// and leaves n last.
void DuckTableModelTest::sortsTypedColumnsWithNullsLast() {
    makeTable("typed",
              "SELECT * FROM (VALUES (5, 'e'), (NULL, 'n'), (-2, 'm'), (10, 't')) t(n, s)");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("typed")));
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(column(model, 1), QStringList({"t", "e", "m", "n"}));
    model.sort(0, Qt::AscendingOrder);
    QCOMPARE(column(model, 1), QStringList({"m", "e", "t", "n"}));
    // Back to the source's own order.
    model.sort(-1);
    QCOMPARE(column(model, 1), QStringList({"e", "n", "m", "t"}));
}

// Each search contains something that SQL, LIKE or a regular expression could read specially, and
// the table in the test holds rows that would show it. If the underscore were a wildcard, "a_b"
// would also find "axb"; if the percent sign were one, "%" would find all nine rows.
void DuckTableModelTest::searchIsLiteral_data() {
    addKinds();
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");
    const QList<std::tuple<const char*, QString, QStringList>> cases = {
        {"single quote", "o'b", {"O'Brien"}},
        {"double quote", "\"q\"", {"say \"q\""}},
        {"percent is no wildcard", "%", {"100%"}},
        {"underscore is no wildcard", "a_b", {"a_b"}},
        {"backslash", "\\n", {"back\\slash\\n"}},
        {"statement text", "'); drop table people; --", {"x'); DROP TABLE people; --"}},
        {"regular expression characters", ".*", {"dots.*"}},
        {"upper case finds lower", "AXB", {"axb"}},
        {"NUL is dropped", QString("ax") + QChar(u'\0') + "b", {"axb"}},
    };
    // Nine searches for each of three kinds make 27 rows, because matching must not depend on how
    // the source is read.
    for (const QString& kind : Kinds)
        for (const auto& [name, search, found] : cases)
            QTest::addRow("%s, %s", qPrintable(kind), name) << kind << search << found;
}

void DuckTableModelTest::searchIsLiteral() {
    QFETCH(QString, kind);
    QFETCH(QString, search);
    QFETCH(QStringList, found);
    makeTable("people",
              "SELECT * FROM (VALUES ('O''Brien'), ('say \"q\"'), ('100%'), ('a_b'), ('axb'), "
              "('back\\slash\\n'), ('x''); DROP TABLE people; --'), ('dots.*'), ('plain')) t(v)");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(sourceOf("people", kind)));
    model.setSearch(search);
    // A search that broke the SQL would also leave no rows, so the error is checked first and
    // gives the clearer message.
    QVERIFY2(model.lastError().isEmpty(), qPrintable(model.lastError()));
    QCOMPARE(column(model, 0), found);
    // sourceRows() counts the source without the search, so it stays at nine however few rows are
    // found.
    QCOMPARE(model.sourceRows(), 9);
    // Had the search for the statement text been run as SQL, this table would be gone.
    QVERIFY(tableExists(conn_, "people"));
}

// The first column serves as the row's name in the expected lists. "30" is found inside the
// integer 300, "2024-03" inside a date written as text, and "gam" inside "Gamma" whatever the
// case. The NULL date in the third row must not keep that row from matching in its other columns.
void DuckTableModelTest::searchCoversEveryColumnAndType() {
    makeTable("wide",
              "SELECT * FROM (VALUES (1, 'alpha', DATE '2024-03-05'), (20, 'beta', DATE "
              "'2023-01-01'), (300, 'Gamma', NULL)) t(n, s, d)");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("wide")));
    QSignalSpy changed(&model, &DuckTableModel::viewChanged);
    const QList<QPair<QString, QStringList>> cases = {{"30", {"300"}},
                                                      {"2024-03", {"1"}},
                                                      {"gam", {"300"}},
                                                      {"zzz", {}},
                                                      {"", {"1", "20", "300"}}};
    for (const auto& [search, ids] : cases) {
        model.setSearch(search);
        QCOMPARE(column(model, 0), ids);
    }
    // One signal for each of the five searches, including "zzz", which leaves the view empty.
    QCOMPARE(changed.count(), cases.size());
    // The same text again builds nothing.
    model.setSearch("");
    QCOMPARE(changed.count(), cases.size());
}

// Each row names its locale, so the results do not depend on the machine. Zeros at the end are
// dropped only as far as the second decimal: 1234567.500 becomes 1,234,567.50, while 7.0 has one
// decimal and gets no second. Text outside the plain form of digits with an optional minus and
// decimals must come back as it was.
void DuckTableModelTest::formatNumber_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("groups, two decimals kept") << "en_US"
                                               << "1234567.500"
                                               << "1,234,567.50";
    QTest::newRow("minus zero") << "en_US"
                                << "-0.000"
                                << "-0.00";
    QTest::newRow("whole") << "en_US"
                           << "12"
                           << "12";
    QTest::newRow("three digits, no separator") << "en_US"
                                                << "999"
                                                << "999";
    QTest::newRow("negative thousands") << "en_US"
                                        << "-1234"
                                        << "-1,234";
    QTest::newRow("significant decimals kept") << "en_US"
                                               << "1234.5678"
                                               << "1,234.5678";
    QTest::newRow("trailing zeros down to two") << "en_US"
                                                << "0.12000"
                                                << "0.12";
    QTest::newRow("one decimal stays one") << "en_US"
                                           << "7.0"
                                           << "7.0";
    QTest::newRow("exponent unchanged") << "en_US"
                                        << "1.5e+20"
                                        << "1.5e+20";
    QTest::newRow("text unchanged") << "en_US"
                                    << "n/a"
                                    << "n/a";
    QTest::newRow("plus sign unchanged") << "en_US"
                                         << "+5"
                                         << "+5";
    // Both separators change with the locale: the point groups the thousands and the comma marks
    // the decimals.
    QTest::newRow("German separators") << "de_DE"
                                       << "1234567.500"
                                       << "1.234.567,50";
}

// formatNumber() is static and takes the locale as an argument, so no model or table is needed.
void DuckTableModelTest::formatNumber() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(DuckTableModel::formatNumber(text, QLocale(locale)), shown);
}

// One row holds a case in each column: a decimal, an integer, text that looks like a number,
// ordinary text, and a NULL in a numeric column.
void DuckTableModelTest::numbersAreFormattedAndAligned() {
    makeTable("money",
              "SELECT 1234567.500::DECIMAL(18,3) AS exact, 2500000::BIGINT AS whole, "
              "'1,234.50' AS looks, 'Acme 1234' AS name, NULL::DECIMAL(18,3) AS missing");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("money")));
    const QLocale locale = DuckTableModel::displayLocale();
    const auto at = [&](int c, int role) { return model.data(model.index(0, c), role); };

    // The expected text is made with the locale the model uses, since its separators may differ
    // from one machine to another. The fixed examples are in formatNumber_data().
    QCOMPARE(at(0, Qt::DisplayRole).toString(),
             DuckTableModel::formatNumber("1234567.500", locale));
    // The tooltip keeps the value as it is stored, with its third decimal and without grouping.
    QCOMPARE(at(0, Qt::ToolTipRole).toString(), "1234567.500");
    QCOMPARE(at(1, Qt::DisplayRole).toString(), DuckTableModel::formatNumber("2500000", locale));
    // Text that looks like a number is aligned as one but shown as the file has it.
    QCOMPARE(at(2, Qt::DisplayRole).toString(), "1,234.50");
    QCOMPARE(at(3, Qt::DisplayRole).toString(), "Acme 1234");
    // A NULL has no display value at all, rather than an empty text.
    QVERIFY(!at(4, Qt::DisplayRole).isValid());

    const int right = Qt::AlignRight | Qt::AlignVCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    // The last column is aligned right although its only value is NULL, because there the column
    // type decides. "Acme 1234" contains digits but is not a number, so it stays on the left.
    const QList<int> alignments = {right, right, right, left, right};
    for (int c = 0; c < alignments.size(); ++c) {
        QCOMPARE(at(c, Qt::TextAlignmentRole).toInt(), alignments[c]);
        // A font is supplied for the columns aligned as numbers and for no others.
        QCOMPARE(at(c, Qt::FontRole).isValid(), alignments[c] == right);
    }
    // The table has one row, so row 1 lies past its end and must give an invalid value.
    QVERIFY(!model.data(model.index(1, 0)).isValid());
}

// The limit is inclusive: 180 of 200 is exactly 90 percent, while 179 is 89.5. Blanks are left out
// of the total, so 9 numbers and 1 word among 190 blanks also make 90 percent. With blanks only
// there is nothing to judge and the column counts as text. In the last row only 40 percent of the
// 500 values are numbers, but the first 200 all are.
void DuckTableModelTest::numericLookingNeedsNinetyPercent_data() {
    QTest::addColumn<int>("numbers");
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("blanks");
    QTest::addColumn<bool>("numeric");
    QTest::newRow("179 of 200") << 179 << 21 << 0 << false;
    QTest::newRow("180 of 200") << 180 << 20 << 0 << true;
    QTest::newRow("blanks and nulls do not count") << 9 << 1 << 190 << true;
    QTest::newRow("nothing but blanks") << 0 << 0 << 200 << false;
    QTest::newRow("only the first 200 rows are sampled") << 200 << 300 << 0 << true;
}

// Numbers fill the first rows, then words, then blanks, and ORDER BY keeps them so, which matters
// because only the start is sampled. DuckDB lists count from 1, hence the + 1 after each
// remainder. In the case of 180 of 200 there is no slack: each of the eight forms fills 22 or 23
// rows, so missing a single one would bring the share below 90 percent.
void DuckTableModelTest::numericLookingNeedsNinetyPercent() {
    QFETCH(int, numbers);
    QFETCH(int, words);
    QFETCH(int, blanks);
    QFETCH(bool, numeric);
    // Every way of writing an amount the pattern accepts, in turn; blanks alternate
    // between empty, spaces and null.
    makeTable("sampled",
              QStringLiteral(
                  "SELECT CASE WHEN i < %1 THEN ['1,234.50', ' $12 ', '(45.00)', '-3', '12 %', "
                  "'€ 9', '1.234,00 €', '5-'][i % 8 + 1] WHEN i < %2 THEN 'word' ELSE ['', '  ', "
                  "NULL][i % 3 + 1] END AS v FROM range(%3) r(i) ORDER BY i")
                  .arg(numbers)
                  .arg(numbers + words)
                  .arg(numbers + words + blanks));
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("sampled")));
    QCOMPARE(model.isNumericColumn(0), numeric);
}

// The third column lists the fields that differ in its row, and the other two are marked when one
// of their names is in that list.
void DuckTableModelTest::marksListedFields() {
    makeTable("diffs",
              "SELECT * FROM (VALUES (1, 'a', 'amount; date'), (2, 'b', 'booked'), (3, 'c', ''), "
              "(4, 'd', NULL), (5, 'e', ' amount ;date')) t(amount, date, reason)");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("diffs")));
    QSignalSpy changed(&model, &DuckTableModel::dataChanged);
    // Column 2 is the one that holds the lists. Column 0 answers to "amount" and column 1 to
    // either "date" or "booked", so row 0 marks both columns and row 1 marks only the second. An
    // empty or NULL list marks nothing.
    model.setDiffMarking(2, {{0, {"amount"}}, {1, {"date", "booked"}}}, "different");
    QCOMPARE(changed.count(), 1);
    const QStringList none = {"<null>", "<null>", "<null>", "<null>", "<null>"};
    QCOMPARE(column(model, 0, DuckTableModel::MarkedPileRole),
             QStringList({"different", "<null>", "<null>", "<null>", "<null>"}));
    // Parts are split at "; " and trimmed, so " amount ;date" names neither field.
    QCOMPARE(column(model, 1, DuckTableModel::MarkedPileRole),
             QStringList({"different", "different", "<null>", "<null>", "<null>"}));
    // The column with the lists is not marked itself.
    QCOMPARE(column(model, 2, DuckTableModel::MarkedPileRole), none);

    // The tint function is static and so applies to every model; it is taken away again at the end
    // of the test. It turns the pile name into a colour, and an invalid colour stands for no tint.
    DuckTableModel::setPileTint(
        [](const QString& pile) { return pile == "different" ? QColor("#fbebd0") : QColor(); });
    QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor("#fbebd0"));
    QVERIFY(!model.data(model.index(1, 0), Qt::BackgroundRole).isValid());
    // A list column of -1 turns marking off. The tint function is still set at this point, so the
    // background goes because the mark has gone.
    model.setDiffMarking(-1, {}, QString());
    QVERIFY(!model.data(model.index(0, 0), Qt::BackgroundRole).isValid());
    QCOMPARE(column(model, 0, DuckTableModel::MarkedPileRole), none);
    DuckTableModel::setPileTint({});
}

// Labels are looked up by column name, and a column without one keeps its own name. Setting them
// announces the header change once. Rows are numbered from 1 in the vertical header, although the
// model's indexes start at 0.
void DuckTableModelTest::headerLabelsAndRowNumbers() {
    makeTable("labelled", "SELECT 1 AS amount_left, 2 AS amount_right UNION ALL SELECT 3, 4");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("labelled")));
    QSignalSpy changed(&model, &DuckTableModel::headerDataChanged);
    model.setHeaderLabels({{"amount_left", "Amount (bank)"}});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), "Amount (bank)");
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "amount_right");
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), "1");
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), "2");
}

// The view numbers its rows in a column of its own, and a Parquet file is read with a
// column of row positions; a source may already use either name.
void DuckTableModelTest::sourceWithRowNumberColumnName() {
    QFETCH(QString, kind);
    // DuckDB compares column names without regard to case, so "__I" takes the name __i that the
    // view uses for its numbers, and "File_Row_Number" takes that of the Parquet position column.
    // "__i_1" occupies an obvious second choice as well.
    makeTable("clash",
              "SELECT * FROM (VALUES ('x', 'y', 'z', 'w'), ('x2', 'y2', 'a', 'w2')) "
              "t(\"__I\", __i_1, v, \"File_Row_Number\")");
    DuckTableModel model(conn_);
    QString error;
    QVERIFY2(model.setSource(sourceOf("clash", kind), &error), qPrintable(error));
    // The source's four names come back in their own spelling, and the view's numbering column is
    // not among them.
    QCOMPARE(model.columnNames(), QStringList({"__I", "__i_1", "v", "File_Row_Number"}));
    QCOMPARE(cell(model, 0, 3), "w");
    QCOMPARE(cell(model, 0, 0), "x");
    QCOMPARE(cell(model, 0, 1), "y");
    QCOMPARE(cell(model, 0, 2), "z");
    // 'a' sorts before 'z', so the second row moves to the top. Reading the clashing columns
    // afterwards shows that the whole row moved and that they still hold the source's values.
    model.sort(2, Qt::AscendingOrder);
    QCOMPARE(model.sortColumn(), 2);
    QCOMPARE(cell(model, 0, 0), "x2");
    QCOMPARE(cell(model, 0, 3), "w2");
}

// A source that cannot be opened is turned down before the model gives up the old one. The message
// reaches the caller through the out parameter only: no reset is sent, the old row can still be
// read and lastError() stays empty. failedViewLeavesItsError() covers the later kind of failure,
// where the old view is lost.
void DuckTableModelTest::failedSourceChangesNothing() {
    makeTable("kept", "SELECT 'still here' AS v");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("kept")));
    QSignalSpy reset(&model, &DuckTableModel::modelReset);
    QString error;
    QVERIFY(!model.setSource(
        "read_parquet(" + duck::quoteLiteral(dir_.filePath("missing.parquet")) + ")", &error));
    QVERIFY(error.contains("missing.parquet"));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(cell(model, 0, 0), "still here");
    QVERIFY(model.lastError().isEmpty());
}

// A source whose first rows read well but whose last one does not: only building the
// view finds out.
void DuckTableModelTest::failedViewLeavesItsError() {
    // Rows 0 to 298 hold digits and row 299 holds 'x', so the cast to INTEGER in the second source
    // fails on the very last row.
    makeTable(
        "late",
        "SELECT CASE WHEN i < 299 THEN CAST(i AS VARCHAR) ELSE 'x' END AS v FROM range(300) r(i)");
    makeTable("fine", "SELECT 1 AS n");
    DuckTableModel model(conn_);
    QVERIFY(model.setSource("fine"));
    // Kept from the first view, because the name is needed to look for its table after the
    // failure.
    const QString table = model.tableName();
    QVERIFY(tableExists(conn_, table));
    QSignalSpy changed(&model, &DuckTableModel::viewChanged);
    QString error;
    QVERIFY(!model.setSource("(SELECT CAST(v AS INTEGER) AS n FROM late)", &error));
    QVERIFY2(error.contains("Conversion Error"), qPrintable(error));
    // Unlike a source that fails to open, this failure stays in the model: the error is kept,
    // viewChanged is sent once, and the model has the new source's column but no rows.
    QCOMPARE(model.lastError(), error);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 1);
    // The previous view's table is dropped too, so a failed build leaves no old table behind.
    QVERIFY(!tableExists(conn_, table));
}

// Two models on one connection and one source must use different table names, or the second would
// overwrite the first. The nested scopes end the inner model first, so the test can see that its
// destructor drops its own table and leaves the other model's. The source table survives both.
void DuckTableModelTest::modelsKeepTheirOwnTables() {
    makeTable("shared", "SELECT 1 AS v");
    QString first, second;
    {
        DuckTableModel a(conn_);
        QVERIFY(a.setSource(duck::quoteIdent("shared")));
        first = a.tableName();
        {
            DuckTableModel b(conn_);
            QVERIFY(b.setSource(duck::quoteIdent("shared")));
            second = b.tableName();
            QVERIFY(first != second);
            QVERIFY(tableExists(conn_, first));
            QVERIFY(tableExists(conn_, second));
        }
        QVERIFY(tableExists(conn_, first));
        QVERIFY(!tableExists(conn_, second));
        QCOMPARE(cell(a, 0, 0), "1");
    }
    QVERIFY(!tableExists(conn_, first));
    QVERIFY(tableExists(conn_, "shared"));
}

// Both objects are on the heap so that the test can choose the order in which they go. No cell is
// read before the connection is released, so data() is asked for a value it has yet to fetch and
// must return an invalid one. Destroying the model afterwards has to work without the connection
// too.
void DuckTableModelTest::modelOutlivingItsConnection() {
    auto conn = std::make_unique<duck::Connection>(duck::open(1));
    duck::exec(*conn, "CREATE TABLE t AS SELECT 1 AS v");
    auto model = std::make_unique<DuckTableModel>(*conn);
    QVERIFY(model->setSource("t"));
    conn.reset();
    QVERIFY(!model->data(model->index(0, 0)).isValid());
    model.reset();
}

// Pages are read from the numbered table; changing it behind the model shows which
// pages the model still holds and which it reads again.
void DuckTableModelTest::pageCacheKeepsRecentPages() {
    // More pages than the model may hold, so that reading on has to push some out.
    const int pages = DuckTableModel::MaxPages + 8;
    makeTable("paged", QStringLiteral("SELECT CAST(i AS VARCHAR) AS v FROM range(%1) r(i)")
                           .arg(pages * DuckTableModel::PageRows));
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(duck::quoteIdent("paged")));
    // Reads the first row of a page, which loads that page if it is not held. Each value is its
    // row number as text, so page 1 starts with the value of PageRows.
    const auto first = [&](int page) { return cell(model, page * DuckTableModel::PageRows, 0); };
    // Row numbers in __i start at 0 and follow the view's order, so this changes the same row that
    // first() reads. The model is not told, so a page it already holds goes on showing the old
    // value.
    const auto change = [&](int page) {
        QVERIFY(duck::exec(conn_, QStringLiteral("UPDATE %1 SET v = 'changed' WHERE __i = %2")
                                      .arg(duck::quoteIdent(model.tableName()))
                                      .arg(page * DuckTableModel::PageRows)));
    };

    QCOMPARE(first(0), "0");
    QCOMPARE(first(1), QString::number(DuckTableModel::PageRows));
    change(0);
    change(1);
    QCOMPARE(first(0), "0");  // held
    // With pages 0 and 1 already loaded, reading up to MaxPages - 1 fills the cache exactly.
    for (int page = 2; page < DuckTableModel::MaxPages; ++page) first(page);
    QCOMPARE(model.cachedPages(), DuckTableModel::MaxPages);
    first(0);  // page 0 used again, so page 1 is now the oldest
    first(DuckTableModel::MaxPages);
    QCOMPARE(model.cachedPages(), DuckTableModel::MaxPages);
    // Page 0 still has its old text although the table says 'changed', so it was held throughout.
    // Page 1 was pushed out by the new page and is therefore read again, now with the change.
    QCOMPARE(first(0), "0");
    QCOMPARE(first(1), "changed");

    // A rebuild reads everything afresh.
    model.sort(0, Qt::AscendingOrder);
    // Rows may stand elsewhere after a rebuild, so no old page can be kept. New ones are loaded
    // only when a cell is asked for.
    QCOMPARE(model.cachedPages(), 0);
}

// Opening must give the full row count without reading every page.
void DuckTableModelTest::bigFileOpensAndPages() {
    DuckTableModel model(conn_);
    QString error;
    QVERIFY2(model.setSource(bigSource(), &error), qPrintable(error));
    QCOMPARE(model.rowCount(), BigRows);
    QCOMPARE(model.sourceRows(), BigRows);
    QCOMPARE(model.columnNames(), QStringList({"id", "name", "amount", "tag"}));
    QCOMPARE(model.columnTypes(), QStringList({"VARCHAR", "VARCHAR", "VARCHAR", "VARCHAR"}));
    // Ids and amounts are text columns that count as numeric because of their contents, while
    // "name-" in front of the digits keeps the names from doing so.
    QVERIFY(model.isNumericColumn(0));
    QVERIFY(!model.isNumericColumn(1));
    QVERIFY(model.isNumericColumn(2));
    // Rows anywhere, in any order, hold the values their number gives.
    for (qint64 r :
         {qint64(999999), qint64(0), qint64(511), qint64(512), qint64(500000), qint64(123457)}) {
        QCOMPARE(cell(model, int(r), 0), QString::number(r));
        // The number is padded with zeros to six digits as lpad does in the file: row 512 gives
        // 512 * 7919 = 4054528, whose remainder is 54528, so the name is name-054528.
        QCOMPARE(cell(model, int(r), 1),
                 QStringLiteral("name-%1").arg((r * 7919) % 1000000, 6, 10, QChar('0')));
        QCOMPARE(cell(model, int(r), 3), QStringLiteral("k%1").arg(r % 100));
    }
    // The row just past the end is invalid, and asking for it loads no page.
    QVERIFY(!model.data(model.index(int(BigRows), 0)).isValid());
    // Six rows were read but only five pages loaded, because rows 0 and 511 lie on the same one.
    // Row 512 is already on the next.
    QCOMPARE(model.cachedPages(), 5);
}

// The amounts are expected without grouping, because numbers stored as text are shown as the file
// has them.
void DuckTableModelTest::bigFileSorts_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // 104729 and 2,000,000 share no factor, so the amounts are all different, between
    // -10,000.00 (row 0) and 9,999.98; the names are a permutation of name-000000 …
    // name-999999 (7919 and 1,000,000 share none either).
    QTest::newRow("amount ascending") << 2 << int(Qt::AscendingOrder) << "-10000.00"
                                      << "9999.98";
    QTest::newRow("amount descending") << 2 << int(Qt::DescendingOrder) << "9999.98"
                                       << "-10000.00";
    QTest::newRow("name ascending") << 1 << int(Qt::AscendingOrder) << "name-000000"
                                    << "name-999999";
    QTest::newRow("name descending") << 1 << int(Qt::DescendingOrder) << "name-999999"
                                     << "name-000000";
}

void DuckTableModelTest::bigFileSorts() {
    // This local variable hides the helper column(), so the test reads its values through cell().
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QString, first);
    QFETCH(QString, last);
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(bigSource()));
    model.sort(column, Qt::SortOrder(order));
    QCOMPARE(model.sortColumn(), column);
    QCOMPARE(model.rowCount(), BigRows);
    QCOMPARE(cell(model, 0, column), first);
    QCOMPARE(cell(model, int(BigRows) - 1, column), last);
    // Whole pages at both ends and in the middle are in order, each row whole.
    const bool ascending = order == Qt::AscendingOrder;
    // 499712 is the page start used for the middle; the last start leaves exactly one page before
    // the end.
    for (int start : {0, 499712, int(BigRows) - DuckTableModel::PageRows}) {
        for (int r = start + 1; r < start + DuckTableModel::PageRows; ++r) {
            const QString before = cell(model, r - 1, column), here = cell(model, r, column);
            // The comparisons are strict because no amount or name occurs twice. Amounts have to
            // be compared as numbers, while names can be compared as text since their digits are
            // padded to one length.
            const bool inOrder = column == 2 ? (ascending ? before.toDouble() < here.toDouble()
                                                          : before.toDouble() > here.toDouble())
                                             : (ascending ? before < here : before > here);
            QVERIFY2(inOrder, qPrintable(before + " then " + here));
            // The tag follows from the id, so a wrong tag would mean that values from different
            // rows had been put together.
            const qint64 id = cell(model, r, 0).toLongLong();
            QCOMPARE(cell(model, r, 3), QStringLiteral("k%1").arg(id % 100));
        }
    }
}

// Search and sort are applied one after the other and must hold together: sorting keeps the
// search, and clearing the search keeps the sort.
void DuckTableModelTest::bigFileSearch() {
    DuckTableModel model(conn_);
    QVERIFY(model.setSource(bigSource()));
    model.setSearch("K42");  // one tag in a hundred
    // Only the tag column contains a letter k, so "K42" finds exactly the 10,000 rows whose id
    // ends in 42.
    QCOMPARE(model.viewRows(), BigRows / 100);
    QCOMPARE(model.sourceRows(), BigRows);
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.rowCount(), BigRows / 100);
    QCOMPARE(cell(model, 0, 0), "999942");
    // By value the smallest id found is 42. Sorted as text, "100042" would be the last in
    // descending order.
    QCOMPARE(cell(model, model.rowCount() - 1, 0), "42");
    // Steps of 997 look at 11 rows spread over the 10,000, which saves reading every page.
    for (int r = 0; r < model.rowCount(); r += 997) QCOMPARE(cell(model, r, 3), "k42");
    model.setSearch("");
    QCOMPARE(model.viewRows(), BigRows);
    QCOMPARE(cell(model, 0, 0), "999999");
}

QTEST_MAIN(DuckTableModelTest)
#include "ducktablemodel_test.moc"
