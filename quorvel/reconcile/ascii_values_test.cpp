/*
 * Checks the byte readers in two ways: against fixed texts with known results, and against the
 * full SQL readers on thousands of random texts. The first test calls the C++ functions directly.
 * The second goes through the registered SQL functions, so it also covers the chunk loop and its
 * NULL handling, and it counts rows where falling back from the fast form gives another result
 * than the full reader alone.
 */
#include "ascii_values.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "amount.h"
#include "dates.h"
#include "engine.h"

namespace quorvel::ascii_values {
namespace {

// The refused texts matter as much as the accepted ones, since a wrong value would win over the
// full reader while a nullopt only hands the text on. The amounts include both sides of the
// 14-digit limit, and the dates include the last day before the accepted range and the first day
// after it.
TEST(AsciiValues, ReadsPlainAmountsAndNumericDates) {
    struct AmountCase {
        std::string text;
        char mark;
        std::optional<int64_t> value;
    };
    const std::vector<AmountCase> amounts = {
        {"817.77", '.', 8177700},
        {"-0.5", '.', -5000},
        {"-0", '.', 0},
        {"007", '.', 70000},
        {"12,5", ',', 125000},
        {"12.5", ',', std::nullopt},
        {"1.23456", '.', std::nullopt},
        {"1.", '.', std::nullopt},
        {".5", '.', std::nullopt},
        {" 1.5", '.', std::nullopt},
        {"1,234.5", '.', 12345000},
        {"-1.234.567,89", ',', -12345678900},
        {"1.234", ',', 12340000},
        {"1,23", '.', std::nullopt},
        {"1234,567.8", '.', std::nullopt},
        {"1.2345,6", ',', std::nullopt},
        {"1,234,", '.', std::nullopt},
        {"1.234,5", '.', std::nullopt},
        {"999,999,999,999,99", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {"99999999999999.9999", '.', 999999999999999999},
        {"100000000000000", '.', std::nullopt},
    };
    for (const auto& c : amounts) EXPECT_EQ(plain_amount(c.text, c.mark), c.value) << c.text;
    struct DateCase {
        std::string text;
        bool dayfirst;
        std::optional<int32_t> days;
    };
    const std::vector<DateCase> dates = {
        {"1970-01-01", false, 0},
        {"2024-02-29", true, 19782},
        {"2024/2/29", false, 19782},
        {"29.02.2024", true, 19782},
        {"02/29/2024", false, 19782},
        {"29 2 2024", true, 19782},
        {"02/29/2024", true, std::nullopt},
        {"2023-02-29", false, std::nullopt},
        {"1899-12-31", false, std::nullopt},
        {"2200-01-01", false, std::nullopt},
        {"2024-01-05T10:00", false, std::nullopt},
        {"1.2.24", true, std::nullopt},
        {"2024 01 05", false, std::nullopt},
        {"123.1.2024", true, std::nullopt},
        {"12024-01-05", false, std::nullopt},
        {" 2024-01-05", false, std::nullopt},
    };
    for (const auto& c : dates) EXPECT_EQ(numeric_date(c.text, c.dayfirst), c.days) << c.text;
}

// Random texts near the fast forms: every one the fast form reads must read the same
// through the full reader, and the fast form falling back to the full reader must equal
// the full reader everywhere.
TEST(AsciiValues, EqualsTheFullReadersOnRandomText) {
    Database db;
    Connection con(db);
    con.exec(engine::macros());
    register_functions(con);
    con.exec("CREATE TABLE t (x VARCHAR)");
    // The fixed seed makes a failure repeatable with the same build.
    std::mt19937 random(18122026);
    const std::string pieces = "0123456789-.,, e";
    {
        // DuckDB's appender buffers rows, so its scope ends before the first query reads the
        // table.
        Appender app(con, "t");
        app.append_null().end_row();
        for (int n = 0; n < 6000; ++n) {
            std::string text;
            if (n % 3 == 0) {
                // Dates of both shapes: mostly well formed, some impossible or out of range.
                const std::string seps = "-/. ";
                // Years run from 1890 to 2209, months from 0 to 13 and days from 0 to 32, so each
                // part passes its valid range at both ends. The two separators are drawn apart and
                // often differ.
                const int y = 1890 + static_cast<int>(random() % 320);
                const int m = static_cast<int>(random() % 14), d = static_cast<int>(random() % 33);
                const char s1 = seps[random() % 4], s2 = seps[random() % 4];
                char buffer[32];
                if (random() % 2)
                    std::snprintf(buffer, sizeof buffer, "%04d%c%d%c%02d", y, s1, m, s2, d);
                else
                    std::snprintf(buffer, sizeof buffer, "%d%c%02d%c%04d", d, s1, m, s2, y);
                text = buffer;
                if (random() % 5 == 0)
                    text[random() % text.size()] = pieces[random() % pieces.size()];
            } else if (n % 3 == 1) {
                // Amounts with thousands groups, some groups of the wrong length.
                const std::string marks = ".,";
                text = std::to_string(random() % 1000);
                for (auto groups = random() % 6; groups > 0; --groups) {
                    text += marks[random() % 2];
                    // Numbers are not padded, so 7 makes a one-digit group, and about one draw in
                    // four may reach five digits.
                    text += std::to_string(random() % (random() % 4 ? 1000 : 100000));
                }
                if (random() % 2) text = "-" + text;
            } else {
                // Lengths up to 19 let digit runs pass the 14-digit limit of plain_amount.
                const int length = 1 + static_cast<int>(random() % 19);
                for (int i = 0; i < length; ++i) {
                    const auto r = random() % 10;
                    text += r < 7 ? static_cast<char>('0' + random() % 10)
                                  : pieces[random() % pieces.size()];
                }
            }
            app.append(text).end_row();
        }
    }
    // IS DISTINCT FROM treats two NULLs as equal and a NULL beside a value as different, where a
    // plain <> would give NULL and drop such a row from the count.
    auto differing = [&](const std::string& fast, const std::string& full) {
        return *con.scalar("SELECT count(*) FROM t WHERE coalesce(" + fast + "(x), " + full +
                           ") IS DISTINCT FROM " + full);
    };
    for (const char* style : {"dot", "comma"}) {
        EXPECT_EQ(differing(amount_function(style), amount::parse_expr(style, "x")), "0") << style;
    }
    // The fast date form knows nothing of serials, so it has to leave a text such as "45658" to
    // the full reader and agree with it under both serial settings.
    for (bool dayfirst : {false, true}) {
        for (bool serial : {false, true}) {
            EXPECT_EQ(differing(date_function(dayfirst), dates::date_expr("x", dayfirst, serial)),
                      "0");
        }
    }
    // The texts do reach both forms.
    EXPECT_NE(*con.scalar("SELECT count(rm_amount_dot_ascii(x)) FROM t"), "0");
    // In the comma style a point can only be a thousands mark, so a value read from a text with an
    // inner point shows that the grouping loop was reached.
    EXPECT_NE(*con.scalar("SELECT count(rm_amount_comma_ascii(x)) FROM t WHERE x LIKE '%_._%'"),
              "0");
    EXPECT_NE(*con.scalar("SELECT count(rm_date_dayfirst_ascii(x)) FROM t"), "0");
}

}  // namespace
}  // namespace quorvel::ascii_values
