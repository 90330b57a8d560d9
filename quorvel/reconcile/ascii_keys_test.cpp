/*
 * Checks the single-pass ASCII key functions in two ways. A table of hand-written keys calls the
 * C++ functions directly, while a fixture with its own DuckDB connection runs their SQL forms next
 * to the macros they stand in for. The SQL tests fill one table with random text and count the
 * rows where the two disagree, so a passing comparison is a count of zero. The last test covers
 * literal arguments, NULL and repeated registration.
 */
#include "ascii_keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine.h"

namespace quorvel::ascii_keys {
namespace {

// GoogleTest builds a new fixture for each test, so table t starts out empty every time. The
// constructor installs the macros and the fast functions first because the queries name both.
struct AsciiKeysSql : ::testing::Test {
    AsciiKeysSql() : con(db) {
        con.exec(engine::macros());
        register_functions(con);
        con.exec("CREATE TABLE t (x VARCHAR)");
    }
    // Adds one row per element; nullopt becomes SQL NULL, so the NULL path is compared too.
    void put(const std::vector<std::optional<std::string>>& texts) {
        Appender app(con, "t");
        for (const auto& text : texts) {
            if (text)
                app.append(*text);
            else
                app.append_null();
            app.end_row();
        }
    }
    // Rows where the fast form, falling back to the macro, differs from the macro.
    std::string differing(const std::string& fast_sql, const std::string& macro) {
        // IS DISTINCT FROM treats two NULLs as equal and NULL against a value as different, where
        // <> would give NULL and drop the row from the count.
        return *con.scalar("SELECT count(*) FROM t WHERE " + fast_sql + " IS DISTINCT FROM " +
                           macro + "(x)");
    }
    // Must stay above con, which is constructed from it and has to be destroyed first.
    Database db;
    Connection con;
};

TEST(AsciiKeys, ReadsKeysAsTheMacrosDo) {
    struct Case {
        // nullopt and "" are different expectations: for "--" alnum has no answer, while the
        // signature is an empty string.
        std::string text;
        std::optional<std::string> alnum, sig, nozero, exact, sig_nozero;
    };
    // In "00-A007-0-B00" alnum joins 007 and 0 into the run 0070, which becomes 70, whereas the
    // signature keeps them apart as 7 and 0.
    const std::vector<Case> cases = {
        {"ORD-000123", "ORD000123", "ORD 000123", "ORD123", "ORD-000123", "ORD 123"},
        {"ord 000123", "ORD000123", "ORD 000123", "ORD123", "ord 000123", "ORD 123"},
        {"ORD000123", "ORD000123", "ORD 000123", "ORD123", "ORD000123", "ORD 123"},
        {"A1B2", "A1B2", "A 1 B 2", "A1B2", "A1B2", "A 1 B 2"},
        {"1a1a", "1A1A", "1 A 1 A", "1A1A", "1a1a", "1 A 1 A"},
        {"  inv--12//7  ", "INV127", "INV 12 7", "INV127", "inv--12//7", "INV 12 7"},
        {"\tx\n", "X", "X", "X", "x", "X"},
        {"00-A007-0-B00", "00A0070B00", "00 A 007 0 B 00", "0A70B0", "00-A007-0-B00",
         "0 A 7 0 B 0"},
        {" \r\f\v", std::nullopt, "", std::nullopt, "\v", ""},
        {"--", std::nullopt, "", std::nullopt, "--", ""},
        {"", std::nullopt, "", std::nullopt, std::nullopt, ""},
        {"Zoë-1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alnum(c.text), c.alnum) << c.text;
        EXPECT_EQ(sig_alnum(c.text), c.sig) << c.text;
        EXPECT_EQ(alnum_nozero(c.text), c.nozero) << c.text;
        EXPECT_EQ(trimmed(c.text), c.exact) << c.text;
        EXPECT_EQ(sig_nozero(c.text), c.sig_nozero) << c.text;
    }
}

TEST_F(AsciiKeysSql, EqualsTheMacrosOnRandomText) {
    // The fixed seed yields the same texts on every run, so a failure can be reproduced.
    std::mt19937 random(20261218);
    std::vector<std::optional<std::string>> texts = {std::nullopt, std::string("\0a1", 3)};
    // Mostly the characters keys are made of, with every other ASCII byte and some
    // letters, marks and digits from beyond ASCII mixed in.
    const std::vector<std::string> alphabet = {"A", "b",  "Z", "7",       "0", "-", " ", "/", "_",
                                               ".", "\t", "é", "e\u0301", "٣", "²", "Ⅻ", "ß"};
    for (int n = 0; n < 4000; ++n) {
        std::string text;
        // Counts pieces, from 0 to 13, so empty strings occur and a text can be longer in bytes.
        const int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i) {
            if (random() % 3 == 0)
                text += static_cast<char>(random() % 128);
            else
                text += alphabet[random() % alphabet.size()];
        }
        texts.emplace_back(text);
    }
    put(texts);
    EXPECT_EQ(differing(alnum_sql("x"), "rm_alnum"), "0");
    EXPECT_EQ(differing(sig_alnum_sql("x"), "rm_sig_alnum"), "0");
    // The digits rule needs no fallback: it answers for every text.
    EXPECT_EQ(*con.scalar("SELECT count(*) FROM t WHERE rm_digits_fast(x) IS DISTINCT FROM " +
                          engine::key_expr("x", "digits")),
              "0");
    // The fast forms answer for ASCII text only, and there exactly as the macros do.
    EXPECT_EQ(*con.scalar("SELECT count(*) FROM t WHERE rm_sig_alnum_ascii(x) IS DISTINCT FROM "
                          "CASE WHEN regexp_matches(x, '^[\\x00-\\x7F]*$') THEN rm_sig_alnum(x) "
                          "END"),
              "0");
    EXPECT_EQ(*con.scalar("SELECT count(*) FROM t WHERE rm_sig_nozero_ascii(x) IS DISTINCT FROM "
                          "CASE WHEN regexp_matches(x, '^[\\x00-\\x7F]*$') THEN rm_sig_nozero(x) "
                          "END"),
              "0");
    // Rows where the fast form gives NULL are skipped here, since the coalesce falls back to the
    // macro for them.
    EXPECT_EQ(*con.scalar("SELECT count(*) FROM t WHERE rm_alnum_ascii(x) IS NOT NULL AND "
                          "rm_alnum_ascii(x) IS DISTINCT FROM rm_alnum(x)"),
              "0");
    for (const char* rule : {"exact", "alnum_nozero"}) {
        SCOPED_TRACE(rule);
        const std::string fast =
            std::string(rule) == "exact" ? "rm_trim_ascii(x)" : "rm_alnum_nozero_ascii(x)";
        const std::string macro = engine::key_expr("x", rule);
        EXPECT_EQ(*con.scalar("SELECT count(*) FROM t WHERE " + fast + " IS NOT NULL AND " + fast +
                              " IS DISTINCT FROM " + macro),
                  "0");
        // count(expr) ignores NULLs, so this fails if the fast form never answered, a case in
        // which the check above would pass without comparing anything.
        EXPECT_NE(*con.scalar("SELECT count(" + fast + ") FROM t"), "0");
    }
}

TEST_F(AsciiKeysSql, ConstantArgumentsAndRegisteringTwice) {
    // The fixture's constructor has already registered them, so this is the second call.
    register_functions(con);
    // 5000 rows are more than one DuckDB vector of 2048, so the count runs over several chunks.
    EXPECT_EQ(*con.scalar("SELECT count(*) FILTER (WHERE " + alnum_sql("'ab-12'") +
                          " = 'AB12') FROM range(5000)"),
              "5000");
    EXPECT_EQ(*con.scalar("SELECT " + sig_alnum_sql("'ab-12'")), "AB 12");
    EXPECT_FALSE(con.scalar("SELECT " + alnum_sql("NULL")).has_value());
}

}  // namespace
}  // namespace quorvel::ascii_keys
