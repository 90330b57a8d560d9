/*
 * These tests run detection end to end on generated tables and check the pieces it is built from.
 * A generator makes a left and a right table from one fixed random sequence; the fixture loads
 * them as text columns into an in-process database, runs detection and returns its JSON, whose
 * choices, questions and figures are then compared. Tests that need another difference edit the
 * generated rows before loading them. The fingerprint, the crew of connections, the labels and the
 * recipe are tested directly, the last from a detection result.
 */
#include "detect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "detect_internal.h"

namespace quorvel::detect {
namespace {

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// A file as the tests write it: each row holds one cell per column in column order, and a cell
// without a value is loaded as NULL, which is not the same as an empty string.
struct Table {
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

// "ord 12": a prefix and a number.
std::string numbered(const char* prefix, int64_t n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// ---- A generator of realistic pairs ----------------------------------------------------
//
// A marketplace's payouts on the left and the bank's bookings on the right, with the
// ways the two usually differ switched on one by one.
struct Pair {
    bool decimal_comma = false;  // the bank writes 1.234,50
    bool fee = false;            // the bank books every payout 0.30 less
    int lag_days = 0;            // the bank books this many days later
    bool split = false;          // the bank books every payout in two parts
    bool second_id = false;      // both files carry an invoice number that pairs other rows
    bool same_rows_id = false;   // both files carry a transaction number of the same rows
    bool gross = false;          // the payouts also show the gross amount before the fee
    bool valuta = false;         // the bank also gives a value date, one day after booking
    int other_amount = 0;        // the payouts carry a second amount equal to the net on
                                 // this percentage of rows
    int rows = 300;
};

std::string amount_text(int64_t cents, bool comma) {
    // The sign is taken off first and put back at the end, so that division and remainder work on
    // a positive number and amounts below one unit keep their sign: -50 gives "-0.50", and -123450
    // with a comma gives "-1.234,50".
    const bool negative = cents < 0;
    const int64_t whole = (negative ? -cents : cents) / 100,
                  part = (negative ? -cents : cents) % 100;
    std::string digits = std::to_string(whole);
    if (comma) {
        // Working from the right leaves the positions still to come unchanged: "1234567" gets a
        // dot at 4, then at 1, and becomes "1.234.567".
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(static_cast<size_t>(i), 1, '.');
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "%c%02lld", comma ? ',' : '.', static_cast<long long>(part));
    return (negative ? "-" : "") + digits + tail;
}

// Day n of 2026 written as ISO or as dd.mm.yyyy.
std::string day_text(int n, bool german) {
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // Day 0 is 1 January, so 31 gives 1 February. The remainder keeps the month loop inside its
    // table, but a day past the year's end would wrap back to January. The tests stay clear of
    // that: the latest day drawn is 299 and the longest lag is 10.
    n %= 365;
    while (n >= month_days[month]) n -= month_days[month++];
    char text[16];
    if (german)
        std::snprintf(text, sizeof text, "%02d.%02d.2026", n + 1, month + 1);
    else
        std::snprintf(text, sizeof text, "2026-%02d-%02d", month + 1, n + 1);
    return text;
}

std::pair<Table, Table> generate(const Pair& p) {
    // The fixed seed gives the same tables on every run, so a failing case can be repeated.
    std::mt19937 rng(2026);
    const char* names[] = {"Anna Weber", "Ben Roy", "Chloé Martin", "David Smith", "Emma Rossi"};
    Table left{{"Order ID", "Paid on", "Net payout", "Customer", "Status"}, {}};
    Table right{{"Buchungstag", "Referenz", "Betrag", "Auftraggeber"}, {}};
    if (p.gross) left.columns.push_back("Gross");
    if (p.valuta) right.columns.push_back("Valuta");
    if (p.other_amount) left.columns.push_back("Settled");
    if (p.second_id) {
        left.columns.push_back("Invoice");
        right.columns.push_back("Rechnung");
    }
    if (p.same_rows_id) {
        left.columns.push_back("Txn");
        right.columns.push_back("Transaktion");
    }
    // The order in which the bank's rows get their invoice numbers. It is drawn even when
    // second_id is off, so switching that on changes no day, amount or name.
    std::vector<int> shuffled(p.rows);
    for (int i = 0; i < p.rows; ++i) shuffled[i] = i + 1;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (int n = 1; n <= p.rows; ++n) {
        const int day = static_cast<int>(rng() % 300);
        const int64_t net = 500 + static_cast<int64_t>(rng() % 200000);
        // A rate plus a fixed part, so gross and net differ by neither a constant amount nor a
        // constant ratio: a net of 100.00 gives a gross of 103.30, one of 10.00 gives 10.60. This
        // fee only feeds the Gross column; the `fee` switch takes a flat 0.30 off the booking
        // instead.
        const int64_t fee = net * 3 / 100 + 30;
        const std::string name = names[rng() % 5];
        char order[16];
        std::snprintf(order, sizeof order, "ORD-%06d", n);
        // The cells follow the column order set above, and the optional ones must be pushed in the
        // order their column names were, or values would land under another column's name.
        Row l{order, day_text(day, false), amount_text(net, false), name, "paid"};
        if (p.gross) l.push_back(amount_text(net + fee, false));
        if (p.second_id) l.push_back(numbered("INV-", 7000 + n));
        if (p.same_rows_id) l.push_back(std::to_string(900000 + n * 7));
        if (p.other_amount) {
            // An amount that is not a copy lies at least 1.00 above the net, so it cannot agree by
            // chance with its own row. The extra draw for it shifts the random sequence for the
            // rows that follow.
            const bool same = static_cast<int>(rng() % 100) < p.other_amount;
            l.push_back(
                amount_text(same ? net : net + 100 + static_cast<int64_t>(rng() % 5000), false));
        }
        left.rows.push_back(l);

        const int64_t booked = p.fee ? net - 30 : net;
        const int parts = p.split ? 2 : 1;
        for (int part = 0; part < parts; ++part) {
            // The second part is what the first leaves, so an odd number of cents loses nothing:
            // 1001 is booked as 500 and 501.
            const int64_t share = parts == 1  ? booked
                                  : part == 0 ? booked / 2
                                              : booked - booked / 2;
            Row r{day_text(day + p.lag_days, true), numbered("ord ", n),
                  amount_text(share, p.decimal_comma), name};
            if (p.valuta) r.push_back(day_text(day + p.lag_days + 1, true));
            // Every invoice number occurs once per bank part and once on the left, but mostly on
            // another order. The column overlaps as fully as the order number does, while the rows
            // it pairs disagree on amount and date.
            if (p.second_id) r.push_back(numbered("INV-", 7000 + shuffled[n - 1]));
            // The same number as on the left with a letter before it, 900007 against "T900007" for
            // the first order, so this ID pairs the same rows as the order number.
            if (p.same_rows_id) r.push_back(numbered("T", 900000 + n * 7));
            right.rows.push_back(r);
        }
    }
    // After this a bank row's position says nothing about its order, so a test that rewrites a row
    // has to read the number from the row's own reference.
    std::shuffle(right.rows.begin(), right.rows.end(), rng);
    return {left, right};
}

// ---- The fixture -----------------------------------------------------------------------

class Detect : public ::testing::Test {
  protected:
    Detect() : con(db) {}

    // Every column is VARCHAR, so detection gets the text exactly as the test wrote it. Replacing
    // the table lets one test run detection several times under the same names.
    load::TableInfo load(const std::string& name, const Table& t) {
        std::string cols;
        for (const auto& c : t.columns) cols += (cols.empty() ? "" : ", ") + q(c) + " VARCHAR";
        con.exec("CREATE OR REPLACE TABLE " + q(name) + " (" + cols + ")");
        Appender app(con, name);
        for (const Row& row : t.rows) {
            for (const Cell& cell : row) cell ? app.append(*cell) : app.append_null();
            app.end_row();
        }
        // The appender buffers rows, so they are pushed out before any statement reads the table.
        app.flush();
        load::TableInfo info;
        info.name = name;
        info.columns = t.columns;
        info.rows = static_cast<int64_t>(t.rows.size());
        return info;
    }

    // The two loads may be evaluated in either order, which is harmless because each writes a
    // table of its own.
    Json run(const Table& left, const Table& right) {
        return detect(con, load("left_raw", left), load("right_raw", right));
    }

    // Declared before the connection, which is built from it; members are destroyed in reverse
    // order, so the connection also goes first.
    Database db;
    Connection con;
};

std::vector<std::string> question_fields(const Json& d) {
    std::vector<std::string> out;
    for (const Json& q : d.at("questions")) out.push_back(q.at("field").get<std::string>());
    return out;
}

// A missing choice becomes "-", so that one string comparison covers both whether a pair was
// chosen and which one.
std::string pair_of(const Json& choice) {
    if (choice.is_null()) return "-";
    return choice.at("left").get<std::string>() + "=" + choice.at("right").get<std::string>();
}

// ---- Realistic pairs -------------------------------------------------------------------

TEST_F(Detect, RealisticPairsGiveTheKeyAmountDateSumsAndQuestions) {
    struct Case {
        const char* what;
        Pair pair;
        const char* key;
        const char* amount;
        const char* date;
        int tolerance;
        int lag;
        bool sum_right;
        std::vector<std::string> questions;
    };
    // The first case is the plain pair and each later one turns on a single switch, so a failure
    // points at that difference. In the fee case no two amounts are equal, yet the pair must still
    // be chosen; in the second-ID case a key is chosen and questioned at the same time.
    const Case cases[] = {
        {"different headers, keys written differently",
         {},
         "Order ID=Referenz",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         0,
         0,
         false,
         {}},
        {"decimal commas on one side",
         {.decimal_comma = true},
         "Order ID=Referenz",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         0,
         0,
         false,
         {}},
        {"a fee on every row",
         {.fee = true},
         "Order ID=Referenz",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         0,
         0,
         false,
         {}},
        {"a 2-day booking lag",
         {.lag_days = 2},
         "Order ID=Referenz",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         2,
         2,
         false,
         {}},
        {"split payments",
         {.split = true},
         "Order ID=Referenz",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         0,
         0,
         true,
         {}},
        {"a second ID that pairs other rows",
         {.second_id = true},
         "Order ID=Referenz",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         0,
         0,
         false,
         {"key"}},
        {"a second ID of the same rows, with more digits",
         {.same_rows_id = true},
         "Txn=Transaktion",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         0,
         0,
         false,
         {}},
        {"gross and net amounts",
         {.gross = true},
         "Order ID=Referenz",
         "Net payout=Betrag",
         "Paid on=Buchungstag",
         0,
         0,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [left, right] = generate(c.pair);
        const Json d = run(left, right);
        EXPECT_EQ(pair_of(d.at("key")), c.key);
        EXPECT_EQ(pair_of(d.at("amount")), c.amount);
        EXPECT_EQ(pair_of(d.at("date")), c.date);
        if (!d.at("date").is_null()) {
            EXPECT_EQ(d["date"]["tolerance_days"], c.tolerance);
            EXPECT_EQ(d["date"]["lag_days"], c.lag);
        }
        EXPECT_EQ(d.at("sum_left"), false);
        EXPECT_EQ(d.at("sum_right"), c.sum_right);
        EXPECT_EQ(question_fields(d), c.questions);
        // Any open question must cost the confidence, even where every choice was made.
        EXPECT_EQ(d.at("confident"), c.questions.empty());
    }
}

TEST_F(Detect, TheRuleThatPairsMoreWinsAndTheStricterTakesANearTie) {
    auto [left, right] = generate({});
    Json d = run(left, right);
    // "ORD-000012" and "ord 12" are one key only once leading zeros are dropped.
    EXPECT_EQ(d["key"]["normalize"], "alnum_nozero");
    EXPECT_EQ(d["key"]["paired"], 1.0);
    // Both written with the zeros: alnum pairs them as well, and is stricter.
    for (Row& row : right.rows) {
        // "ord 12" gives "12" from position 4, and is written back as "ord-000012". The lower-case
        // prefix stays, so the exact rule still cannot pair it with "ORD-000012".
        const int n = std::stoi(row[1]->substr(4));
        char text[16];
        std::snprintf(text, sizeof text, "ord-%06d", n);
        row[1] = text;
    }
    d = run(left, right);
    // The two looser rules, alnum_nozero and digits, would pair every row here too; the earlier
    // place of alnum in NORMS decides.
    EXPECT_EQ(d["key"]["normalize"], "alnum");
}

TEST_F(Detect, AFixedFeeOrRateIsAPatternThatStillChoosesTheAmount) {
    for (const char* kind : {"fee", "rate"}) {
        SCOPED_TRACE(kind);
        auto [left, right] = generate({});
        for (Row& row : right.rows) {
            const double value = std::stod(*row[2]);
            // Rounding rather than truncating matters, because a decimal amount times 100 can fall
            // just below the whole number of cents as a double.
            const int64_t cents = std::llround(value * 100);
            row[2] = amount_text(std::string(kind) == "fee" ? cents + 250 : cents * 2, false);
        }
        const Json d = run(left, right);
        // An assertion that ends the test, since the fields read below do not exist on a null
        // choice.
        ASSERT_FALSE(d["amount"].is_null());
        // No row has equal amounts: 10.00 on the left stands against 12.50 under the fee and 20.00
        // under the rate. What carries the choice is the difference or the ratio being the same on
        // every row.
        EXPECT_EQ(d["amount"]["agree"], 0.0);
        EXPECT_EQ(
            d["amount"][std::string(kind) == "fee" ? "constant_difference" : "constant_ratio"],
            1.0);
        EXPECT_TRUE(d["confident"]);
    }
}

TEST_F(Detect, ACloseSecondAmountIsAQuestionUnlessItHoldsTheSameValues) {
    struct Case {
        int other_amount;
        bool question;
    };
    // A copy of the net amount agrees everywhere but is the same choice; a column that
    // agrees on three rows in four is a real alternative.
    for (const Case& c : {Case{100, false}, Case{75, true}, Case{20, false}}) {
        SCOPED_TRACE(c.other_amount);
        auto [left, right] = generate({.other_amount = c.other_amount});
        const Json d = run(left, right);
        EXPECT_EQ(pair_of(d["amount"]), "Net payout=Betrag");
        // At 20 percent the second column matches too few rows to compete with one that matches
        // them all, so nothing is asked.
        EXPECT_EQ(question_fields(d),
                  c.question ? std::vector<std::string>{"amount"} : std::vector<std::string>{});
        if (c.question) {
            // The size is asserted first because the next line reads the second option, the rival
            // to the chosen pair.
            ASSERT_EQ(d["questions"][0]["options"].size(), 2u);
            EXPECT_EQ(pair_of(d["questions"][0]["options"][1]), "Settled=Betrag");
        }
    }
}

TEST_F(Detect, AmountsThatRarelyAgreeAreAQuestionNotAChoice) {
    auto [left, right] = generate({});
    std::mt19937 rng(7);
    for (Row& row : right.rows)
        if (rng() % 2) row[2] = amount_text(100 + static_cast<int64_t>(rng() % 90000), false);
    // About half of the bank's amounts were replaced by random ones, so the right pair agrees on
    // roughly 0.5 of the rows, below AMOUNT_AGREE (0.6). It must then lead the question's options
    // without being chosen, and no summing may be decided.
    const Json d = run(left, right);
    EXPECT_TRUE(d["amount"].is_null());
    EXPECT_EQ(question_fields(d), std::vector<std::string>{"amount"});
    EXPECT_EQ(pair_of(d["questions"][0]["options"][0]), "Net payout=Betrag");
    EXPECT_FALSE(d["confident"]);
    EXPECT_EQ(d["sum_right"], false);
}

TEST_F(Detect, DatesTooFarApartAreNoChoiceAndNoQuestion) {
    // Ten days lies past DATE_MAX_DAYS (7), while every row still has the same lag.
    auto [left, right] = generate({.lag_days = 10});
    const Json d = run(left, right);
    EXPECT_TRUE(d["date"].is_null());
    ASSERT_FALSE(d["candidates"]["date"].empty());
    // The candidate reports the lag it measured but no tolerance, and a date left out this way
    // does not lower the confidence.
    EXPECT_TRUE(d["candidates"]["date"][0]["tolerance_days"].is_null());
    EXPECT_EQ(d["candidates"]["date"][0]["lag_days"], 10);
    EXPECT_TRUE(d["confident"]);
}

TEST_F(Detect, TheIdenticalDatePairIsPreferredToOneADayApart) {
    // Without a lag, Buchungstag equals the payout's day and Valuta is one day later. Both pairs
    // fit within a few days on every row, so only the preference for the smaller distance
    // separates them.
    auto [left, right] = generate({.valuta = true});
    const Json d = run(left, right);
    EXPECT_EQ(pair_of(d["date"]), "Paid on=Buchungstag");
    EXPECT_EQ(d["date"]["tolerance_days"], 0);
}

TEST_F(Detect, ValuesOnlyTheFullReadersReadCountAsMuchAsPlainOnes) {
    // Every other bank row is written so that no fast reader answers: a key with a
    // non-breaking space, an amount with its currency, a date with the month's name.
    auto [left, right] = generate({});
    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    // Taking every second row leaves half the values to the fast readers, so each column has to
    // combine both readings. For example "07.03.2026" becomes "07 March 2026", and "12.50" becomes
    // "12.50 EUR".
    for (size_t i = 0; i < right.rows.size(); i += 2) {
        Row& row = right.rows[i];
        const std::string date = *row[0];  // dd.mm.yyyy
        row[0] = date.substr(0, 2) + " " + months[std::stoi(date.substr(3, 2)) - 1] + " " +
                 date.substr(6);
        row[1] = "ord\u00a0" + row[1]->substr(4);
        row[2] = *row[2] + " EUR";
    }
    const Json d = run(left, right);
    EXPECT_EQ(pair_of(d["key"]), "Order ID=Referenz");
    EXPECT_EQ(d["key"]["paired"], 1.0);
    EXPECT_EQ(pair_of(d["amount"]), "Net payout=Betrag");
    EXPECT_EQ(d["amount"]["agree"], 1.0);
    EXPECT_EQ(pair_of(d["date"]), "Paid on=Buchungstag");
    EXPECT_EQ(d["date"]["within"], 1.0);
    // A share of 1.0 could also come from the plainly written half alone. The checked counts show
    // that the date and the amount were read on all 300 paired rows.
    EXPECT_EQ(d["date"]["checked"], d["paired_rows_checked"]);
    EXPECT_EQ(d["candidates"]["amount"][0]["checked"], d["paired_rows_checked"]);
    EXPECT_EQ(d["paired_rows_checked"], 300);
    EXPECT_TRUE(d["confident"]);
}

TEST_F(Detect, ColumnNamesNeverDecide) {
    // Plain numbered names, and names that detection itself uses for working columns.
    const std::vector<std::string> names[] = {
        {"c1", "c2", "c3", "c4", "c5", "c6", "c7"},
        {"__r", "__rr", "__k", "__lr", "x", "v", "w"},
    };
    // These cover a plain pair, one that needs summing and one with a lag and a rival amount, so
    // every kind of choice is repeated under the new names.
    for (const Pair& p : {Pair{}, Pair{.split = true}, Pair{.lag_days = 2, .gross = true}}) {
        for (const auto& scheme : names) {
            SCOPED_TRACE(scheme[0]);
            auto [left, right] = generate(p);
            const Json named = run(left, right);
            // Both files get the same names by position, so equal names mislead: the first name
            // covers Order ID on the left and Buchungstag on the right. The originals are kept to
            // translate the expected answers.
            const Table original_left = left, original_right = right;
            for (Table* t : {&left, &right})
                for (size_t i = 0; i < t->columns.size(); ++i) t->columns[i] = scheme.at(i);
            const Json renamed = run(left, right);
            // Turns a column chosen under its original name into the new name at the same
            // position: Referenz is second on the right, so "c2" is expected. An unknown name
            // gives "?", which no scheme contains, so the comparison fails.
            auto position = [&](const Table& t, const Json& name) {
                for (size_t i = 0; i < t.columns.size(); ++i)
                    if (t.columns[i] == name) return scheme.at(i);
                return std::string("?");
            };
            for (const char* field : {"key", "amount", "date"}) {
                SCOPED_TRACE(field);
                // Both runs must agree on whether there is a choice at all before the pairs are
                // compared, since a null has no left or right.
                ASSERT_EQ(named[field].is_null(), renamed[field].is_null());
                if (named[field].is_null()) continue;
                EXPECT_EQ(position(original_left, named[field]["left"]), renamed[field]["left"]);
                EXPECT_EQ(position(original_right, named[field]["right"]), renamed[field]["right"]);
            }
            EXPECT_EQ(named["sum_right"], renamed["sum_right"]);
            EXPECT_EQ(named["confident"], renamed["confident"]);
        }
    }
}

// ---- Bad input -------------------------------------------------------------------------

TEST_F(Detect, InputWithoutAUsableKeyAsksInsteadOfGuessing) {
    auto [left, right] = generate({.rows = 50});
    // Builds a table whose first column is the one under test. The second cycles through "x0",
    // "x1" and "x2", so in the 50-row cases both files share values there too, but the column is
    // far from unique and must not become the key.
    auto column = [](const std::string& name, int rows, const std::function<Cell(int)>& cell) {
        Table t{{name, "Other"}, {}};
        for (int i = 0; i < rows; ++i) t.rows.push_back({cell(i), numbered("x", i % 3)});
        return t;
    };
    struct Case {
        const char* what;
        Table left;
        Table right;
    };
    // The left files put their number after the Zs and the right ones before them, counting from
    // 1000. The values therefore differ under every rule, even when only digits count: 0 to 49
    // against 1000 to 1049.
    const std::string long_value(10000, 'Z');
    // Some cases do share values, but too few of them: the one-row files have a single match, and
    // "1" and "2" meet "ord 1" and "ord 2" by their digits, both far below KEY_MIN_HITS (20).
    const Case cases[] = {
        {"no column in common", column("A", 50, [](int i) { return numbered("a", i); }),
         column("B", 50, [](int i) { return numbered("b", i + 1000); })},
        {"one-row files", column("Id", 1, [](int) { return std::string("7"); }),
         column("Id", 1, [](int) { return std::string("7"); })},
        {"every column empty", column("Id", 50, [](int) { return Cell{}; }),
         column("Id", 50, [](int) { return std::string("  "); })},
        {"values of 10,000 characters",
         column("Id", 50, [&](int i) { return long_value + std::to_string(i); }),
         column("Id", 50, [&](int i) { return std::to_string(i + 1000) + long_value; })},
        {"keys that are all the same", column("Id", 50, [](int) { return std::string("K-1"); }),
         column("Id", 50, [](int) { return std::string("K-1"); })},
        {"a file of one column against a real one", Table{{"Only"}, {{"1"}, {"2"}}}, right},
        {"files without rows", Table{left.columns, {}}, Table{right.columns, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json d = run(c.left, c.right);
        EXPECT_TRUE(d["key"].is_null());
        EXPECT_EQ(question_fields(d), std::vector<std::string>{"key"});
        EXPECT_FALSE(d["confident"]);
        EXPECT_FALSE(d.contains("paired_rows_checked"));
        // An empty list of options passes as well; where near misses are offered, each must be
        // marked as not usable.
        for (const Json& option : d["questions"][0]["options"]) EXPECT_FALSE(option["eligible"]);
    }
}

TEST_F(Detect, TheSameFilesGiveTheSameAnswer) {
    // More rows than SAMPLE_ROWS (20000), so the sampling itself has to be repeatable.
    auto [left, right] = generate({.rows = 30000});
    // The second run meets the working tables that the first left in the database, and must not be
    // influenced by them.
    Json first = run(left, right), second = run(left, right);
    // The running time is the one figure that may differ between the runs. The comparison below
    // covers everything else, including the order of the keys, since the JSON type keeps it.
    first.erase("seconds");
    second.erase("seconds");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["rows"]["left"], 30000);
    // The sample holds SAMPLE_ROWS of the left rows.
    EXPECT_EQ(first["paired_rows_checked"], SAMPLE_ROWS);
}

// ---- Fingerprints ----------------------------------------------------------------------

TEST(Fingerprint, NoKeyRuleMovesARawValueToAnotherBucket) {
    // Each raw text and what one of the rules makes of it.
    const std::pair<const char*, const char*> cases[] = {
        {"ORD-000123", "ORD123"},  // alnum_nozero
        {"ord 123", "ORD123"},     // alnum
        {"  inv-42 ", "inv-42"},   // exact
        {"A-0-07", "007"},         // digits
        {"Müller", "MÜLLER"},      // letters beyond ASCII
        {"abc-def", "ABCDEF"},     // no digit at all
        {"00", "0"},               // only zeros
        // Beyond ASCII, the digits still decide, however the rule rewrites the letters.
        {"Gebühr 0042", "GEBÜHR42"},       // alnum_nozero
        {"Cafe\u0301 12", "CAF\u00c912"},  // alnum, composed by normalising
        {"Bestellüng-00012", "00012"},     // digits
    };
    for (const auto& [raw, normalised] : cases) {
        SCOPED_TRACE(raw);
        const auto ascii = fingerprint(raw, true);
        // Only "Müller" ends up here: it has letters beyond ASCII and no digit, so the raw cell
        // cannot be judged, but the same text taken as a normalised value still gets a
        // fingerprint.
        if (!ascii) {
            EXPECT_NE(fingerprint(raw, false), std::nullopt);
            continue;
        }
        // "ORD-000123" and "ORD123" both reduce to the digits 1, 2, 3. "00" and "0" keep no
        // character at all, so both give the fingerprint of nothing.
        EXPECT_EQ(*ascii, fingerprint(normalised, false));
    }
    EXPECT_EQ(fingerprint("Müller", true), std::nullopt);
    EXPECT_NE(fingerprint("ORD-1", false), fingerprint("ORD-2", false));
}

// ---- Statements side by side ----------------------------------------------------------

TEST(Crew, RunsEveryTaskOnConnectionsThatSeeTheDatabasesTables) {
    Database db;
    Connection con(db);
    con.exec("CREATE TABLE done (i INTEGER)");
    // Ten tasks on three connections, so at least one connection has to serve several.
    Crew crew(con, 3);
    std::vector<Crew::Task> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back(
            [i](Connection& c) { c.exec("INSERT INTO done VALUES (" + std::to_string(i) + ")"); });
    // A plain bool is enough, because `meanwhile` runs on the calling thread.
    bool meanwhile = false;
    crew.run(tasks, [&] { meanwhile = true; });
    EXPECT_TRUE(meanwhile);
    // Read through a connection outside the crew, so the rows must be visible to the whole
    // database. Ten distinct numbers mean that no task was skipped.
    EXPECT_EQ(con.scalar("SELECT count(DISTINCT i) FROM done"), "10");
}

TEST(Crew, AFailureStopsTheTasksNotYetBegunAndIsThrownOnceAllEnded) {
    Database db;
    Connection con(db);
    // With a single connection the tasks run strictly in order, so the second could only start
    // after the first had failed. With more, it might already be running by then.
    Crew crew(con, 1);
    bool later = false;
    EXPECT_THROW(crew.run({[](Connection& c) { c.exec("SELECT * FROM missing"); },
                           [&](Connection&) { later = true; }}),
                 DuckError);
    EXPECT_FALSE(later);
    // A failure on the calling thread still waits for the task that runs.
    std::atomic<bool> started{false}, ended{false};
    // The calling thread waits for the task to start before it throws. Thrown earlier, the failure
    // could be noted before the worker took the task, which would then never run. The flag is
    // atomic because two threads use it at once.
    EXPECT_THROW(crew.run({[&](Connection& c) {
                              started = true;
                              c.exec("SELECT count(*) FROM range(3000000)");
                              ended = true;
                          }},
                          [&] {
                              while (!started) std::this_thread::yield();
                              throw std::runtime_error("meanwhile");
                          }),
                 std::runtime_error);
    // Already true when the exception arrives, which shows that the run waited for the task to end
    // before it threw.
    EXPECT_TRUE(ended);
}

// ---- Labels and the recipe -------------------------------------------------------------

TEST(Labels, ComeFromTheFileNames) {
    struct Case {
        const char* left;
        const char* right;
        const char* left_label;
        const char* right_label;
    };
    // Only the last extension goes, and dots, hyphens and underscores become spaces. The first
    // letter is upper-cased, also beyond ASCII, and a long name is cut to 24 characters. When one
    // side has nothing left, as "___.csv", or both read the same ignoring case, both labels fall
    // back, not just one.
    const Case cases[] = {
        {"payout-2024_11.csv", "Bank.Export.csv", "Payout 2024 11", "Bank Export"},
        {"in/bank_export.csv", "b.csv", "Bank export", "B"},
        {"a/export.csv", "b/export.csv", "Left", "Right"},
        {"a/Export.csv", "b/EXPORT.xlsx", "Left", "Right"},
        {"___.csv", "bank.csv", "Left", "Right"},
        {"a_very_long_name_of_a_monthly_export.csv", "élan.csv", "A very long name of a mo",
         "Élan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        const auto [l, r] = labels(c.left, c.right);
        EXPECT_EQ(l, c.left_label);
        EXPECT_EQ(r, c.right_label);
    }
}

TEST_F(Detect, ToRecipeCarriesTheChoicesAndNothingWithoutAKey) {
    // A lag of one day and split bookings together, so the recipe has to carry a date tolerance of
    // 1 and the summing of the right side.
    auto [left, right] = generate({.lag_days = 1, .split = true});
    const Json d = run(left, right);
    const auto r = to_recipe(d, "Monthly", "Shop", "Bank");
    ASSERT_TRUE(r);
    const Json dict = recipe_dict(r);
    EXPECT_EQ(dict["name"], "Monthly");
    EXPECT_EQ(dict["keys"][0],
              (Json{{"left", "Order ID"}, {"right", "Referenz"}, {"normalize", "alnum_nozero"}}));
    ASSERT_EQ(dict["compare"].size(), 2u);
    EXPECT_EQ(dict["compare"][0]["type"], "amount");
    EXPECT_EQ(dict["compare"][0]["tolerance"], 0.01);
    EXPECT_EQ(dict["compare"][1]["type"], "date");
    EXPECT_EQ(dict["compare"][1]["tolerance_days"], 1);
    EXPECT_EQ(dict["sum_right"], true);
    EXPECT_EQ(dict["left_label"], "Shop");

    // The same detection with only its key removed: the amount and date choices that remain must
    // not be enough for a recipe.
    Json none = d;
    none["key"] = nullptr;
    EXPECT_FALSE(to_recipe(none, "Monthly", "Shop", "Bank"));
    EXPECT_TRUE(recipe_dict(std::nullopt).is_null());
    // "Bank" and " bank " count as the same label once outer spaces and case are ignored, and the
    // recipe's refusal reaches the caller as an exception, not as an empty result.
    EXPECT_THROW(to_recipe(d, "Monthly", "Bank", " bank "), recipe::RecipeError);
}

}  // namespace
}  // namespace quorvel::detect
