/*
 * Checks the choice of language, translation, number formatting and report headers against the
 * real German and French catalogs. The messages used here are registered at namespace scope, so
 * they are in place before the first lookup merges the registry. Tests pick a language through
 * LangEnv, which changes the environment, or LangOverride, which takes precedence over it. Both
 * restore the earlier state when their scope ends, so a test does not pass its language on to the
 * next.
 */
#include "i18n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "decimal.h"

namespace quorvel::i18n {
namespace {

// Messages only these tests use, registered like any module's table.
const MessageTable test_messages{
    {"{n} rows in {file}", "{n} Zeilen in {file}", "{n} lignes dans {file}"},
    {"Nothing to do", "Nichts zu tun", "Rien à faire"},
};

// Sets QUORVEL_LANG (or removes it) for one test and puts the old value back.
class LangEnv {
  public:
    explicit LangEnv(const char* value) {
        // The old value is copied into a string, because a later setenv or unsetenv may invalidate
        // the pointer from getenv.
        if (const char* old = std::getenv("QUORVEL_LANG")) old_ = old;
        if (value)
            setenv("QUORVEL_LANG", value, 1);
        else
            unsetenv("QUORVEL_LANG");
    }
    // A variable that was not set before is removed again instead of being left empty.
    ~LangEnv() {
        if (old_)
            setenv("QUORVEL_LANG", old_->c_str(), 1);
        else
            unsetenv("QUORVEL_LANG");
    }

  private:
    std::optional<std::string> old_;
};

// Meant for texts that parse as a number: the optional is dereferenced directly.
Decimal dec(const char* text) {
    return *Decimal::parse(text);
}

// The French group separator, a single character that takes two bytes in UTF-8.
const std::string nbsp = "\u00a0";

TEST(Languages, SupportedIsEnglishThenOneCodePerCatalog) {
    EXPECT_EQ(supported(), (std::vector<std::string>{"en", "de", "fr"}));
    // English is represented by the absence of a catalog, so nullptr is the expected answer and
    // not a failed lookup.
    EXPECT_EQ(catalog("en"), nullptr);
    ASSERT_NE(catalog("de"), nullptr);
    ASSERT_NE(catalog("fr"), nullptr);
    EXPECT_EQ(catalog("de")->name, "Deutsch");
    EXPECT_EQ(catalog("fr")->name, "Français");
    // Comparing pointers shows that both spellings reach the same catalog object, not just an
    // equal copy.
    EXPECT_EQ(catalog("fr_CA.UTF-8"), catalog("fr"));
}

TEST(Languages, NormalizeAcceptsTheUsualFormsOfACode) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"de", "de"},          {"de_DE.UTF-8", "de"},
        {"de-AT", "de"},       {"de_CH.UTF-8", "de"},
        {" DE ", "de"},        {"de@euro", "de"},
        {"fr_CA", "fr"},       {"fr-FR", "fr"},
        {"fr_CA.UTF-8", "fr"}, {"FR", "fr"},
        {"en_GB", "en"},       {"es", "en"},
        {"pt_BR", "en"},       {"", "en"},
        {"   ", "en"},         {"C", "en"},
        {"POSIX", "en"},       {"deu", "en"},
        {"-de", "en"},         {"d", "en"},
    };
    // The cases cover each separator, upper case and surrounding spaces. "deu" and "d" show that
    // the whole code must match and not just its beginning, while "-de" is empty once it is cut at
    // the separator.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.in + "'");
        EXPECT_EQ(normalize(c.in), c.out);
    }
}

TEST(Languages, EnvironmentChoosesAndAnOverrideWins) {
    {
        LangEnv env("de_CH.UTF-8");
        EXPECT_EQ(lang(), "de");
        EXPECT_EQ(tr("Nothing to do"), "Nichts zu tun");
        // Declared after env, so it is destroyed first; while both exist, the override hides the
        // German environment.
        LangOverride cli(std::string("fr"));
        EXPECT_EQ(lang(), "fr");
        EXPECT_EQ(tr("Nothing to do"), "Rien à faire");
    }
    {
        LangEnv env("pt_BR");
        EXPECT_EQ(lang(), "en");
        EXPECT_EQ(tr("Nothing to do"), "Nothing to do");
    }
    {
        // A null value removes the variable, which tests the path where getenv finds nothing.
        LangEnv env(nullptr);
        EXPECT_EQ(lang(), "en");
    }
}

TEST(Languages, OverrideScopesNestAndRestoreAlsoOnExceptions) {
    LangEnv env("de");
    {
        LangOverride none(std::nullopt);
        EXPECT_EQ(lang(), "de");
    }
    {
        LangOverride outer(std::string("fr_CA"));
        EXPECT_EQ(lang(), "fr");
        {
            // A missing code keeps the choice already made.
            LangOverride none(std::nullopt);
            EXPECT_EQ(lang(), "fr");
            // An unsupported code is still an override: "es" becomes "en" and hides both the
            // French outer scope and the German environment.
            LangOverride unsupported(std::string("es"));
            EXPECT_EQ(lang(), "en");
        }
        // The two inner scopes ended in reverse order, and each put back "fr", the value it had
        // saved.
        EXPECT_EQ(lang(), "fr");
        try {
            LangOverride inner(std::string("en"));
            EXPECT_EQ(lang(), "en");
            // Unwinding destroys the inner override before the handler is entered, so French is
            // active again from there on.
            throw std::runtime_error("fails inside the scope");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(lang(), "fr");
    }
    EXPECT_EQ(lang(), "de");
}

TEST(Translate, SubstitutesPlaceholdersInTheActiveLanguage) {
    // Removing the variable makes the first check English whatever the machine running the test
    // has set.
    LangEnv env(nullptr);
    const Values values{{"n", "3"}, {"file", "bank.csv"}};
    EXPECT_EQ(tr("{n} rows in {file}", values), "3 rows in bank.csv");
    {
        LangOverride de(std::string("de"));
        EXPECT_EQ(tr("{n} rows in {file}", values), "3 Zeilen in bank.csv");
    }
    {
        LangOverride fr(std::string("fr"));
        EXPECT_EQ(tr("{n} rows in {file}", values), "3 lignes dans bank.csv");
    }
}

TEST(Translate, EdgeCasesOfSubstitution) {
    LangOverride de(std::string("de"));
    // Without values the text comes back unchanged, braces included.
    EXPECT_EQ(tr("{n} rows in {file}"), "{n} Zeilen in {file}");
    EXPECT_EQ(tr("{n} rows in {file}", {}), "{n} Zeilen in {file}");
    // A value that looks like a placeholder is not substituted again.
    EXPECT_EQ(tr("{n} rows in {file}", {{"n", "{file}"}, {"file", "x"}}), "{file} Zeilen in x");
    // A message without an entry is English, and still gets its values.
    const std::string unknown = "{a} and {b} and {a}, {unset} {";
    // Both uses of "{a}" are replaced. "{unset}" has no value and the last brace is never closed,
    // so these are copied as they stand.
    EXPECT_EQ(tr(unknown, {{"a", "1"}, {"b", "2"}}), "1 and 2 and 1, {unset} {");
}

TEST(Numbers, FormatsForEachLanguage) {
    struct Case {
        // A function and not a finished text: the number has to be formatted inside the loop,
        // under the language active there. A string made with the table would keep the language of
        // that moment.
        std::string (*format)();
        const char* en;
        const char* de;
        // An owning string, because the French texts are joined with nbsp at run time.
        std::string fr;
    } cases[] = {
        {[] { return num(1234567.5, 2); }, "1,234,567.50", "1.234.567,50",
         "1" + nbsp + "234" + nbsp + "567,50"},
        {[] { return num(dec("1234567.5"), 2); }, "1,234,567.50", "1.234.567,50",
         "1" + nbsp + "234" + nbsp + "567,50"},
        {[] { return num(std::string_view("1234567.5"), 2); }, "1,234,567.50", "1.234.567,50",
         "1" + nbsp + "234" + nbsp + "567,50"},
        {[] { return num(1234); }, "1,234", "1.234", "1" + nbsp + "234"},
        {[] { return num(-1234567); }, "-1,234,567", "-1.234.567",
         "-1" + nbsp + "234" + nbsp + "567"},
        {[] { return num(999); }, "999", "999", "999"},
        {[] { return num(0, 2); }, "0.00", "0,00", "0,00"},
        {[] { return num(12, 2); }, "12.00", "12,00", "12,00"},
        {[] { return num(dec("-1234.5")); }, "-1,235", "-1.235", "-1" + nbsp + "235"},
    };
    for (const std::string code : {"en", "de", "fr"}) {
        // The scope lasts for one round of the loop, so each language is undone before the next
        // one is set.
        LangOverride scope(code);
        for (const auto& c : cases) {
            SCOPED_TRACE(code + ": " + c.en);
            EXPECT_EQ(c.format(), code == "en" ? std::string(c.en) : code == "de" ? c.de : c.fr);
        }
    }
}

TEST(Numbers, RoundsEachKindOfValueByItsOwnRule) {
    // Must come before the table, whose texts are formatted while it is being built.
    LangOverride en(std::string("en"));
    // The value of 38 nines needs more places than it has, so ".00" is appended to its text
    // without scaling the number. The doubles 0.125 and 2.5 are exact ties in binary and go to the
    // even digit, giving 0.12 and 2, whereas an exact decimal 0.5 goes away from zero to 1.
    struct Case {
        std::string got;
        std::string want;
    } cases[] = {
        // Exact decimals: ties away from zero, and zero has no sign.
        {num(dec("2.675"), 2), "2.68"},
        {num(dec("-2.675"), 2), "-2.68"},
        {num(dec("-0.004"), 2), "0.00"},
        {num(dec("-0.005"), 2), "-0.01"},
        {num(dec("0.5")), "1"},
        {num(dec("1234.5000"), 2), "1,234.50"},
        {num(dec("12"), 3), "12.000"},
        {num(dec("99999999999999999999999999999999999999"), 2),
         "99,999,999,999,999,999,999,999,999,999,999,999,999.00"},
        // Text is read as an exact decimal first, so 2.675 is not the double below it.
        {num(std::string_view("2.675"), 2), "2.68"},
        {num(std::string_view(" -0.004 "), 2), "0.00"},
        {num(std::string_view("1.5e3")), "1,500"},
        {num(std::string_view("n/a"), 2), "n/a"},
        {num(std::string_view("1" + std::string(50, '0')), 2), "1" + std::string(50, '0')},
        // Doubles: rounded as the binary value lies.
        {num(2.675, 2), "2.67"},
        {num(0.125, 2), "0.12"},
        {num(1.005, 2), "1.00"},
        {num(2.5), "2"},
        {num(-0.004, 2), "0.00"},
        {num(-0.0), "0"},
        {num(1e21), "1,000,000,000,000,000,000,000"},
        // Integers, exactly, over the whole range.
        {num(INT64_MIN), "-9,223,372,036,854,775,808"},
        {num(UINT64_MAX), "18,446,744,073,709,551,615"},
        {num(int64_t{-5}, 1), "-5.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // The check on decimals runs before any formatting, so a negative count throws even for a
    // plain value such as 1.0.
    EXPECT_THROW(num(1.0, -1), std::invalid_argument);
}

TEST(ReportHeaders, TranslateOnlyOutsideEnglish) {
    // "Days apart (Date (booked))" has parentheses inside the label; it matches because only the
    // opening and the last character are tested. "Difference (a" lacks the closing one, and "My
    // Difference (a)" does not begin with the prefix.
    struct Case {
        const char* column;
        const char* de;
        const char* fr;
    } cases[] = {
        {"What differs", "Abweichung", "Différence"},
        {"Matched by", "Zugeordnet über", "Appariement par"},
        {"Match score", "Ähnlichkeit", "Ressemblance"},
        {"Left row", "Zeile links", "Ligne de gauche"},
        {"Right row", "Zeile rechts", "Ligne de droite"},
        {"Row", "Zeile", "Ligne"},
        {"Key", "Schlüssel", "Clé"},
        {"Rows combined", "Zusammengefasste Zeilen", "Lignes additionnées"},
        {"Difference (Net Payout)", "Differenz (Net Payout)", "Différence (Net Payout)"},
        {"Days apart (Date (booked))", "Abstand in Tagen (Date (booked))",
         "Jours d'écart (Date (booked))"},
        {"Difference ()", "Differenz ()", "Différence ()"},
        // Only a whole header matches a pattern.
        {"Difference", "Difference", "Difference"},
        {"Difference (a", "Difference (a", "Difference (a"},
        {"My Difference (a)", "My Difference (a)", "My Difference (a)"},
        {"Net Payout", "Net Payout", "Net Payout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        {
            // Without a catalog the column is returned before any header table or pattern is
            // consulted.
            LangOverride en(std::string("en"));
            EXPECT_EQ(display_header(c.column), c.column);
        }
        {
            LangOverride de(std::string("de"));
            EXPECT_EQ(display_header(c.column), c.de);
        }
        {
            LangOverride fr(std::string("fr"));
            EXPECT_EQ(display_header(c.column), c.fr);
        }
    }
}

TEST(ReportHeaders, CallerHeadersComeFirstAndMethodsTranslate) {
    // "Key" is also a header in the German catalog, so the second entry shows that the caller's
    // text is preferred.
    const std::map<std::string, std::string> extra{{"Payouts amount", "Betrag (Payouts)"},
                                                   {"Key", "Schlüssel (eigen)"}};
    {
        LangOverride en(std::string("en"));
        // In English even the caller's own headers are passed over, and the column name stays.
        EXPECT_EQ(display_header("Payouts amount", extra), "Payouts amount");
        EXPECT_EQ(display_method("key"), "key");
    }
    LangOverride de(std::string("de"));
    EXPECT_EQ(display_header("Payouts amount", extra), "Betrag (Payouts)");
    EXPECT_EQ(display_header("Key", extra), "Schlüssel (eigen)");
    EXPECT_EQ(display_method("key"), "Schlüssel");
    EXPECT_EQ(display_method("name"), "Name");
    // A value the catalog does not list comes back unchanged.
    EXPECT_EQ(display_method("other"), "other");
    // Nests inside the German scope, which is still open; this one ends first and restores German
    // before that scope ends in turn.
    LangOverride fr(std::string("fr"));
    EXPECT_EQ(display_method("key"), "clé");
    EXPECT_EQ(display_method("name"), "nom");
}

}  // namespace
}  // namespace quorvel::i18n
