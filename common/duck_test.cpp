/*
 * Checks the quoting helpers, norm() and the connection classes against a real in-memory DuckDB.
 * Each database test declares the Database before its Connection, so that the connection is
 * destroyed first.
 */
#include "duck.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Quoting, IdentifiersAndLiteralsDoubleTheirQuotes) {
    // Each form doubles only its own quote: a"b changes as an identifier but stays as it is inside
    // a literal.
    struct Case {
        const char* in;
        const char* ident;
        const char* literal;
    } cases[] = {
        {"Amount", "\"Amount\"", "'Amount'"},
        {"a\"b", "\"a\"\"b\"", "'a\"b'"},
        {"O'Brien", "\"O'Brien\"", "'O''Brien'"},
        {"", "\"\"", "''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(q(c.in), c.ident);
        EXPECT_EQ(lit(c.in), c.literal);
    }
}

TEST(Quoting, QuotedTextSurvivesARoundTripThroughDuckDB) {
    Database db;
    Connection con(db);
    // Holds both kinds of quote, a semicolon and a comment mark. It serves as table name, column
    // name and value at once, so a quote left undoubled would break a statement or change the
    // value read back.
    const std::string hostile = "x'); DROP TABLE t; --\"";
    con.exec("CREATE TABLE " + q(hostile) + " (" + q(hostile) + " VARCHAR)");
    con.exec("INSERT INTO " + q(hostile) + " VALUES (" + lit(hostile) + ")");
    EXPECT_EQ(con.scalar("SELECT " + q(hostile) + " FROM " + q(hostile)), hostile);
}

TEST(Norm, KeepsOnlyLowerCaseLettersAndDigits) {
    EXPECT_EQ(norm("Order ID"), "orderid");
    EXPECT_EQ(norm("order-id"), "orderid");
    // The "ä" vanishes rather than becoming "a".
    EXPECT_EQ(norm("Zahlungsempfänger"), "zahlungsempfnger");
}

TEST(Connection, ErrorsCarryDuckDBsKind) {
    Database db;
    Connection con(db);
    try {
        con.exec("SELECT * FROM missing_table");
        // FAIL() returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL();
    } catch (const DuckError& e) {
        EXPECT_FALSE(e.interrupted());
        EXPECT_NE(e.first_line().find("missing_table"), std::string::npos);
    }
}

TEST(Connection, ASiblingSeesTheDatabasesTablesButNotTemporaryOnes) {
    Database db;
    Connection con(db);
    con.exec("CREATE TABLE shared AS SELECT 1 AS x");
    // DuckDB keeps temporary tables per connection, which is why the query on `own` must throw
    // below.
    con.exec("CREATE TEMP TABLE own AS SELECT 2 AS x");
    Connection other = con.sibling();
    EXPECT_EQ(other.scalar("SELECT x FROM shared"), "1");
    EXPECT_THROW(other.query("SELECT x FROM own"), DuckError);
    // A connection moved elsewhere can still open siblings.
    Connection moved = std::move(other);
    EXPECT_EQ(moved.sibling().scalar("SELECT count(*) FROM shared"), "1");
}

TEST(Prepared, BindsTextAsAValueNeverAsSql) {
    Database db;
    Connection con(db);
    auto stmt = con.prepare("SELECT ? || '!'");
    // The quote and semicolon would end a literal if the text were pasted into the SQL. Bound,
    // they come back whole with "!" added.
    stmt.bind(1, std::string_view("1'; SELECT 2"));
    auto result = stmt.execute();
    EXPECT_EQ(result.text(0, 0), "1'; SELECT 2!");
}

}  // namespace
}  // namespace quorvel
