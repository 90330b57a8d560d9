// The desktop's DuckDB layer: its settings, its results as text, and its quoting.
#include "duckdb_layer.h"

#include <QTemporaryDir>
#include <QtTest>

// Qt Test calls the private slots one by one, and a slot ending in _data supplies the rows for the
// test of the same name. Tests that need a database open their own connection, so none depends on
// tables or settings left by another.
class DuckdbLayerTest : public QObject {
    Q_OBJECT

  private slots:
    void memoryLimit_data();
    void memoryLimit();
    void threads_data();
    void threads();
    void openAppliesSafeSettings();
    void queryGivesTextAndNulls();
    void failuresAreResults();
    void scalar_data();
    void scalar();
    void quoting_data();
    void quoting();
    void quotedTextRoundTrips();
    void referenceOutlivesConnection();
};

void DuckdbLayerTest::memoryLimit_data() {
    QTest::addColumn<qint64>("physicalMb");
    QTest::addColumn<QString>("setting");
    // A size of 0 means that the machine's memory isn't known, and a fixed limit is used.
    QTest::newRow("unknown size") << qint64(0) << "2048MB";
    // 60 percent of 512 would be 307, so the floor decides here.
    QTest::newRow("small machine, floor") << qint64(512) << "512MB";
    // 3001 x 60 / 100 is 1800.6, and integer division drops the rest.
    QTest::newRow("60 percent, integer arithmetic") << qint64(3001) << "1800MB";
    // 60 percent of 65536 would be 39321, far above the ceiling.
    QTest::newRow("large machine, ceiling") << qint64(65536) << "4096MB";
}

void DuckdbLayerTest::memoryLimit() {
    QFETCH(qint64, physicalMb);
    QFETCH(QString, setting);
    QCOMPARE(duck::memoryLimitSetting(physicalMb), setting);
}

void DuckdbLayerTest::threads_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("threads");
    // A positive request is taken as it is, whatever the number of processors.
    QTest::newRow("given") << 3 << 16 << 3;
    // Half of 3 in integers is 1. Automatic use has to leave at least one thread.
    QTest::newRow("automatic, few processors") << 0 << 3 << 1;
    QTest::newRow("automatic, half of them") << 0 << 16 << 8;
    QTest::newRow("negative counts as automatic") << -2 << 4 << 2;
}

void DuckdbLayerTest::threads() {
    QFETCH(int, requested);
    QFETCH(int, processors);
    QFETCH(int, threads);
    QCOMPARE(duck::threadSetting(requested, processors), threads);
}

void DuckdbLayerTest::openAppliesSafeSettings() {
    // Declared before the connection so that it is destroyed after it: the folder must exist as
    // long as DuckDB may spill into it.
    QTemporaryDir spill;
    duck::Connection conn = duck::open(2, spill.path());
    QVERIFY(conn.isOpen());
    const duck::QueryResult settings = duck::query(
        conn,
        "SELECT current_setting('autoinstall_known_extensions')::VARCHAR, "
        "current_setting('autoload_known_extensions')::VARCHAR, current_setting('threads'), "
        "current_setting('temp_directory')");
    QVERIFY2(settings.ok, qPrintable(settings.error));
    const duck::Row& row = settings.rows.first();
    // Results arrive as text, so the switches are compared as "false" and the thread count as "2".
    QCOMPARE(row[0].value(), "false");
    QCOMPARE(row[1].value(), "false");
    QCOMPARE(row[2].value(), "2");
    QCOMPARE(row[3].value(), spill.path());
    duck::close(conn);
    // Closing goes through the variable itself, which stays usable and reports that it is no
    // longer open.
    QVERIFY(!conn.isOpen());
}

void DuckdbLayerTest::queryGivesTextAndNulls() {
    duck::Connection conn = duck::open(1);
    const duck::QueryResult result = duck::query(
        conn,
        "SELECT 12.50::DECIMAL(10,2) AS \"Amount\", NULL::VARCHAR AS empty, 'Zürich' AS city "
        "UNION ALL SELECT -3, '', '€'");
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.columns, QStringList({"Amount", "empty", "city"}));
    QCOMPARE(result.rows.size(), 2);
    // The text keeps the scale of the column, so it is "12.50" and not "12.5". In the second row
    // -3 takes on the type DECIMAL(10,2) through the UNION and becomes "-3.00".
    QCOMPARE(result.rows[0][0].value(), "12.50");
    // NULL is an optional without a value, while the empty string in the second row is a value of
    // length 0. Code that shows cells relies on this difference.
    QVERIFY(!result.rows[0][1].has_value());
    QCOMPARE(result.rows[0][2].value(), "Zürich");
    QCOMPARE(result.rows[1][0].value(), "-3.00");
    QCOMPARE(result.rows[1][1].value(), "");
    QCOMPARE(result.rows[1][2].value(), "€");
}

// Errors come back as values with DuckDB's own message, not as exceptions. The CREATE TABLE after
// two failed statements shows that the connection still works.
void DuckdbLayerTest::failuresAreResults() {
    duck::Connection conn = duck::open(1);
    duck::QueryResult bad = duck::query(conn, "SELECT * FROM no_such_table");
    QVERIFY(!bad.ok);
    QVERIFY(bad.error.contains("no_such_table"));

    QString error;
    QVERIFY(!duck::exec(conn, "SELEC 1", &error));
    QVERIFY(error.contains("syntax error"));
    QVERIFY(duck::exec(conn, "CREATE TABLE t AS SELECT 1 AS x", &error));

    // A connection that was never opened gives an ordinary failed result, so callers need no check
    // of their own before a query.
    duck::Connection closed;
    duck::QueryResult none = duck::query(closed, "SELECT 1");
    QVERIFY(!none.ok);
    QCOMPARE(none.error, "Database not open");
}

void DuckdbLayerTest::scalar_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("count") << "SELECT count(*) FROM range(1234)" << true << qint64(1234);
    // 5000000000 is above 4294967296, so it would be cut off anywhere a 32-bit number was used on
    // the way.
    QTest::newRow("beyond 32 bits") << "SELECT 5000000000::BIGINT" << true << qint64(5000000000);
    QTest::newRow("negative") << "SELECT -7" << true << qint64(-7);
    // From here on no integer can be given: ok is false and the value stays 0. Callers must look
    // at ok, since 0 is also a valid answer.
    QTest::newRow("null") << "SELECT NULL::INTEGER" << false << qint64(0);
    QTest::newRow("no row") << "SELECT 1 WHERE false" << false << qint64(0);
    // A fraction is refused and not rounded to 2 or 3.
    QTest::newRow("not an integer") << "SELECT 2.5" << false << qint64(0);
    QTest::newRow("text") << "SELECT 'abc'" << false << qint64(0);
    QTest::newRow("failed query") << "SELECT * FROM nowhere" << false << qint64(0);
}

void DuckdbLayerTest::scalar() {
    QFETCH(QString, sql);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    duck::Connection conn = duck::open(1);
    const duck::Scalar result = duck::scalar(conn, sql);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.value, value);
}

void DuckdbLayerTest::quoting_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ident");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "amount"
                           << "\"amount\""
                           << "'amount'";
    // Each form doubles its own delimiter and leaves the other quote alone, so one text gives two
    // different results.
    QTest::newRow("double quote") << "a\"b"
                                  << "\"a\"\"b\""
                                  << "'a\"b'";
    QTest::newRow("single quote") << "O'Brien"
                                  << "\"O'Brien\""
                                  << "'O''Brien'";
    // The text is the three characters a, backslash and single quote. In the literal the quote is
    // doubled and the backslash stays single, because a standard SQL string gives it no special
    // meaning.
    QTest::newRow("backslash stays") << "a\\'"
                                     << "\"a\\'\""
                                     << "'a\\'''";
    QTest::newRow("empty") << ""
                           << "\"\""
                           << "''";
}

void DuckdbLayerTest::quoting() {
    QFETCH(QString, text);
    QFETCH(QString, ident);
    QFETCH(QString, literal);
    QCOMPARE(duck::quoteIdent(text), ident);
    QCOMPARE(duck::quoteLiteral(text), literal);
}

// What DuckDB reads back from the quoted forms is the text itself, never SQL.
void DuckdbLayerTest::quotedTextRoundTrips() {
    duck::Connection conn = duck::open(1);
    // Each text serves as both value and column name, so one query tests both kinds of quoting.
    // The first would end its literal early if its single quote were not doubled.
    const QStringList texts = {"x'); DROP TABLE t; --", "\"quoted\"", "a\\b", "Größe €", "100%_"};
    for (const QString& text : texts) {
        const duck::QueryResult result = duck::query(
            conn, "SELECT " + duck::quoteLiteral(text) + " AS " + duck::quoteIdent(text));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.columns.first(), text);
        QCOMPARE(result.rows.first().first().value(), text);
    }
}

void DuckdbLayerTest::referenceOutlivesConnection() {
    duck::Connection conn = duck::open(1);
    const duck::ConnectionRef ref(conn);
    QVERIFY(ref.lock().isOpen());
    // The reference was taken from conn, yet it follows the open database and not the variable: it
    // still works after the move.
    duck::Connection moved = std::move(conn);
    QVERIFY(duck::query(ref.lock(), "SELECT 1").ok);
    duck::close(moved);
    // Closing the moved connection also ends what the reference can reach. lock then gives a
    // connection that isn't open, and a query on it fails with the usual message.
    QVERIFY(!ref.lock().isOpen());
    QCOMPARE(duck::query(ref.lock(), "SELECT 1").error, "Database not open");
}

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(DuckdbLayerTest)
#include "duckdb_layer_test.moc"
