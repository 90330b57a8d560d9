/*
 * Drives whole command lines through the parser inside the test process and checks exit codes,
 * captured streams and what a handler received. A probe command registered at start-up either
 * throws the failure its one word asks for or copies its Context into a global. run() clears that
 * global and swaps the stream buffers first, so a test reads the result of its latest run only.
 * The fixture supplies a private data home and a neutral language. The remaining tests feed tables
 * of inputs straight to the helpers for memory sizes, column names and control characters, and one
 * starts the real engine to compare a terminal with a pipe.
 */
#include "cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "command.h"
#include "command_limits.h"
#include "duck.h"
#include "errors.h"
#include "i18n.h"
#include "test_support.h"

namespace {

using namespace quorvel;

// What the probe command saw the last time it ran.
struct Seen {
    std::string what;
    std::optional<std::string> rows, left_label, format, lang;
    std::vector<std::string> keys;
    bool no_bom = false, json = false;
    std::optional<double> memory_mb, minutes;
};
// Empty after a run means that probe did not reach its end: the line was refused, help was
// printed, or probe threw. run() resets it, so a value never carries over from an earlier command
// line.
std::optional<Seen> seen;

// A command for the tests only: records what it was given, or fails as WHAT asks.
int probe(command::Context& ctx) {
    const std::string& what = ctx.arg("WHAT");
    if (what == "time-half") throw LimitStop(LimitStop::Kind::time, 0.5, "too slow");
    if (what == "time-two") throw LimitStop(LimitStop::Kind::time, 2.0, "too slow");
    // Has more decimals than the error object prints, to show the rounding.
    if (what == "time-odd") throw LimitStop(LimitStop::Kind::time, 0.123456, "too slow");
    if (what == "memory") throw LimitStop(LimitStop::Kind::memory, 4096, "too big: é");
    if (what == "load") throw LoadError("this file is empty");
    if (what == "library") throw LibraryError("the recipe folder is a file");
    if (what == "usage") throw UsageError("bad value");
    // The second line of this message must be missing from the error line, which stops at the
    // first line break.
    if (what == "duck")
        throw DuckError("Binder Error: no such column\nLINE 1: ...", DUCKDB_ERROR_BINDER);
    if (what == "other") throw std::out_of_range("index 7\nmore text");
    // An int has no what() and no std::exception base, so it reaches only a catch-all; the error
    // line then names it "unknown" with empty text.
    if (what == "opaque") throw 42;
    // The language has to be read while the command runs, because it is back to the default once
    // the run returns.
    seen = Seen{what,
                ctx.get("--rows"),
                ctx.get("--left-label"),
                ctx.get("--format"),
                i18n::lang(),
                ctx.all("--key"),
                ctx.flag("--no-bom"),
                ctx.json(),
                ctx.max_memory_mb(),
                ctx.max_minutes()};
    return 0;
}

// Registered during static initialisation, before any test runs. --rows and --format have defaults
// and --left-label has none, so that both outcomes of Context::get can be seen. reads_files and
// json make the parser add the limit options and --json, which are not declared here.
const command::Registration probe_registration{{
    .name = "probe",
    .help = "Test command",
    .positionals = {{.name = "WHAT", .help = "what to do"}},
    .options = {{.name = "--rows",
                 .metavar = "N",
                 .help = "rows",
                 .default_value = "5",
                 .check = command::check_integer},
                {.name = "--left-label", .metavar = "LABEL", .help = "label"},
                {.name = "--key", .metavar = "L=R", .help = "key", .repeatable = true},
                {.name = "--format",
                 .help = "format",
                 .default_value = "csv",
                 .choices = {"csv", "xlsx", "parquet"}},
                {.name = "--no-bom", .help = "no mark", .flag = true}},
    .reads_files = true,
    .json = true,
    .handler = probe,
}};

struct Outcome {
    int code;
    std::string out, err;
};

// Runs the command line in this process, with its streams captured.
Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    auto* old_out = std::cout.rdbuf(out.rdbuf());
    auto* old_err = std::cerr.rdbuf(err.rdbuf());
    seen.reset();
    int code = cli::detail::run(args);
    // The old buffers go back before out and err are destroyed at the end of the function;
    // otherwise std::cout and std::cerr would keep pointing at dead buffers.
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {code, out.str(), err.str()};
}

class CliTest : public ::testing::Test {
  protected:
    // The data home does not exist before the engine makes it, inside a folder that goes
    // with the test; the variables come back as they were, so that no later test of the
    // same program writes into a home that is gone.
    test::TempDir dir_{"quorvel-cli-test"};
    // The order of these members matters. home_ is built from dir_, and home_env_ from home_;
    // destruction runs backwards, so the variables are restored before the folder is removed.
    std::filesystem::path home_ = dir_.path() / "home";
    test::ScopedEnv home_env_{"QUORVEL_HOME", home_.string()};
    test::ScopedEnv lang_env_{"QUORVEL_LANG", std::nullopt};
};

// A row that expects text on stderr also expects the usage in front of it, and a row with code 0
// also expects that probe ran.
struct ParseCase {
    std::vector<std::string> args;
    int code;
    std::string err_has;  // empty: nothing on stderr
};

TEST_F(CliTest, ParserAcceptsAndRefuses) {
    const std::string memory_refusal =
        "argument --max-memory-mb: must be a whole number of megabytes, at most 16,777,216 (0 "
        "switches the limit off)";
    const std::string minutes_refusal =
        "argument --max-minutes: must be a number of minutes, at most 525,600 (0 switches the "
        "limit off)";
    // A separate word that starts with a dash is not taken as a value: "--left-label -foo" lacks
    // its argument, while "--left-label=-foo" is fine. For the same reason "--max-memory-mb -1"
    // fails with "expected one argument", and only "--max-memory-mb=-1" gets as far as the range
    // check. The memory bound is inclusive, so 16777216 passes and 16777217 does not. "5e3" passes
    // because it is the whole number 5000, but hexadecimal, a unit, an empty value and a leading
    // space are refused.
    const std::vector<ParseCase> cases = {
        {{"probe", "x"}, 0, ""},
        {{"probe", "x", "--left-label=-foo"}, 0, ""},
        {{"probe", "x", "--left-label", "-foo"}, 2, "--left-label LABEL: expected one argument"},
        {{"probe", "x", "--rows"}, 2, "expected one argument"},
        {{"probe", "x", "--bogus"}, 2, "unrecognized arguments: --bogus"},
        {{"probe", "x", "-q"}, 2, "unrecognized arguments: -q"},
        {{"probe", "x", "y"}, 2, "unrecognized arguments: y"},
        {{"probe"}, 2, "the following arguments are required: WHAT"},
        {{}, 2, "the following arguments are required: COMMAND"},
        {{"nosuch"}, 2, "argument COMMAND: invalid choice: 'nosuch'"},
        {{"--bogus", "probe", "x"}, 2, "unrecognized arguments: --bogus"},
        {{"probe", "x", "--format", "tsv"}, 2, "argument --format: invalid choice: 'tsv'"},
        {{"probe", "x", "--rows", "x1"}, 2, "argument --rows: must be a whole number"},
        {{"probe", "x", "--no-bom=yes"}, 2, "argument --no-bom: ignored explicit argument 'yes'"},
        {{"probe", "x", "--lang", "es"}, 2, "argument --lang: invalid choice: 'es'"},
        {{"probe", "x", "--max-memory-mb", "1.5"}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb=-1"}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb", "-1"}, 2, "expected one argument"},
        {{"probe", "x", "--max-memory-mb", "inf"}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb", "nan"}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb", "16777217"}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb", "4096MB"}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb", "0x10"}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb", "5e3"}, 0, ""},
        {{"probe", "x", "--max-memory-mb="}, 2, memory_refusal},
        {{"probe", "x", "--max-memory-mb", "16777216"}, 0, ""},
        {{"probe", "x", "--max-memory-mb", "0"}, 0, ""},
        {{"probe", "x", "--max-minutes", "0.5"}, 0, ""},
        {{"probe", "x", "--max-minutes", "0"}, 0, ""},
        {{"probe", "x", "--max-minutes", "525601"}, 2, minutes_refusal},
        {{"probe", "x", "--max-minutes=-0.5"}, 2, minutes_refusal},
        {{"probe", "x", "--max-minutes", "infinity"}, 2, minutes_refusal},
        {{"probe", "x", "--max-minutes", " 1"}, 2, minutes_refusal},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // Names the command line in the failure message, since all rows share the same checks.
        SCOPED_TRACE(joined);
        Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.code, c.code);
        if (c.err_has.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_NE(outcome.err.find(c.err_has), std::string::npos) << outcome.err;
            // A refused command line prints the usage first and the error after it.
            EXPECT_TRUE(outcome.err.starts_with("usage: quorvel")) << outcome.err;
        }
        // No refused line may reach the handler. The equality holds for this table because its
        // accepted rows pass "x", a word for which probe throws nothing.
        EXPECT_EQ(seen.has_value(), c.code == 0);
    }
}

// The bound is formatted for the language as well: 16,777,216 gets dots in German. --lang stands
// after the command name here and still governs the parser's own refusal.
TEST_F(CliTest, LimitRefusalShowsItsBoundInTheChosenLanguage) {
    Outcome outcome = run({"probe", "x", "--lang", "de", "--max-memory-mb", "1.5"});
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("höchstens 16.777.216"), std::string::npos) << outcome.err;
}

TEST_F(CliTest, ValuesReachTheCommand) {
    // Mixes options before and after the positional word, and both ways of writing a value, to
    // show that their order does not disturb WHAT.
    Outcome outcome =
        run({"probe", "--key", "a=b", "--rows=7", "x", "--key=-c", "--no-bom", "--json",
             "--left-label", "Zahlungsempfänger", "--max-minutes", "0.5", "--max-memory-mb=0"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->what, "x");
    EXPECT_EQ(seen->rows, "7");
    EXPECT_EQ(seen->left_label, "Zahlungsempfänger");
    // --key is repeatable, so both values stay, in the order given. "-c" can only be passed in the
    // "=" form.
    EXPECT_EQ(seen->keys, (std::vector<std::string>{"a=b", "-c"}));
    EXPECT_TRUE(seen->no_bom);
    EXPECT_TRUE(seen->json);
    EXPECT_EQ(seen->minutes, 0.5);
    // A given 0 must arrive as 0.0 and not as nullopt: 0 switches the limit off, while nullopt
    // leaves the default in force.
    EXPECT_EQ(seen->memory_mb, 0.0);
}

TEST_F(CliTest, DefaultsApplyWhenOptionsAreMissing) {
    // The word "--" ends the options, so "-x" becomes the value of WHAT instead of an unknown
    // option.
    ASSERT_EQ(run({"probe", "--", "-x"}).code, 0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->what, "-x");
    EXPECT_EQ(seen->rows, "5");
    EXPECT_EQ(seen->format, "csv");
    // An option without a declared default reads as nullopt, unlike --rows and --format above.
    EXPECT_EQ(seen->left_label, std::nullopt);
    EXPECT_TRUE(seen->keys.empty());
    EXPECT_FALSE(seen->no_bom);
    EXPECT_FALSE(seen->json);
    EXPECT_EQ(seen->memory_mb, std::nullopt);
    EXPECT_EQ(seen->minutes, std::nullopt);
}

TEST_F(CliTest, HelpPrintsUsageAndExitsZero) {
    // Help wins over a missing WHAT in the fourth row and over a complete, valid command line in
    // the last. In both cases the handler must not run.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"-h"},
                                               {"--lang", "de", "--help"},
                                               {"probe", "--help"},
                                               {"probe", "x", "--rows", "3", "-h"}}) {
        Outcome outcome = run(args);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_TRUE(outcome.out.starts_with("usage: quorvel")) << outcome.out;
        EXPECT_EQ(outcome.err, "");
        EXPECT_FALSE(seen);
    }
    Outcome main_help = run({"--help"});
    EXPECT_NE(main_help.out.find("Reconcile two big files: what matches, what doesn't, why."),
              std::string::npos);
    EXPECT_NE(main_help.out.find("  probe"), std::string::npos);
    Outcome probe_help = run({"probe", "--help"});
    // Probe declares neither of these options; they come from reads_files and json in its
    // registration.
    EXPECT_NE(probe_help.out.find("[--max-memory-mb MB]"), std::string::npos) << probe_help.out;
    EXPECT_NE(probe_help.out.find("[--json]"), std::string::npos);
}

TEST_F(CliTest, LaterLangWins) {
    struct Case {
        std::vector<std::string> args;
        std::string lang;
    };
    // Covers both spellings on either side of the command name. In the third row the leading "fr"
    // loses to the "de" after the command, and in the fourth the second of two leading values
    // wins.
    for (const auto& c : std::vector<Case>{{{"--lang", "de", "probe", "x"}, "de"},
                                           {{"probe", "x", "--lang=fr"}, "fr"},
                                           {{"--lang", "fr", "probe", "x", "--lang", "de"}, "de"},
                                           {{"--lang=de", "--lang=fr", "probe", "x"}, "fr"},
                                           {{"probe", "x"}, "en"}}) {
        ASSERT_EQ(run(c.args).code, 0);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->lang, c.lang);
    }
    // The language of the command ends with the command.
    EXPECT_EQ(i18n::lang(), "en");
}

TEST_F(CliTest, ErrorLinesUseTheChosenLanguage) {
    // Only the prefix is translated here; the message is printed as it was thrown. The French
    // prefix has a no-break space (U+00A0) before its colon, so a plain space would not compare
    // equal.
    EXPECT_EQ(run({"--lang", "de", "probe", "load"}).err, "Fehler: this file is empty\n");
    EXPECT_EQ(run({"probe", "load", "--lang", "de"}).err, "Fehler: this file is empty\n");
    EXPECT_EQ(run({"probe", "load", "--lang", "fr"}).err, "Erreur\u00a0: this file is empty\n");
    // The locale form "de_DE.UTF-8" selects "de", and an explicit --lang still beats it, as the
    // last check shows. The fixture's lang_env_ puts the variable back after the test.
    setenv("QUORVEL_LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(run({"probe", "load"}).err, "Fehler: this file is empty\n");
    EXPECT_EQ(run({"probe", "load", "--lang", "en"}).err, "error: this file is empty\n");
}

TEST_F(CliTest, FailuresBecomeErrorLinesAndExitCodes) {
    struct Case {
        std::string what;
        int code;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"load", 2, "error: this file is empty\n"},
        {"library", 2, "error: the recipe folder is a file\n"},
        {"usage", 2, "error: bad value\n"},
        {"duck", 3, "error: the database engine failed: Binder Error: no such column\n"},
        {"other", 3,
         "error: unexpected failure (out_of_range: index 7). Set QUORVEL_DEBUG=1 to see the "
         "details.\n"},
        {"opaque", 3,
         "error: unexpected failure (unknown: ). Set QUORVEL_DEBUG=1 to see the details.\n"},
    };
    // With the variable set, the chain of causes would come before the error line and the exact
    // comparison of stderr would fail.
    unsetenv("QUORVEL_DEBUG");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // --json is given on purpose: these failures print no error object, so stdout has to stay
        // empty even then.
        Outcome outcome = run({"probe", c.what, "--json"});
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(CliTest, DebugPrintsTheFailureBeforeTheErrorLine) {
    setenv("QUORVEL_DEBUG", "1", 1);
    Outcome outcome = run({"probe", "other"});
    unsetenv("QUORVEL_DEBUG");
    EXPECT_EQ(outcome.code, 3);
    // The trace keeps the full type name and both lines of the message, which the error line
    // shortens.
    auto trace = outcome.err.find("std::out_of_range: index 7\nmore text");
    auto line = outcome.err.find("error: unexpected failure");
    EXPECT_NE(trace, std::string::npos) << outcome.err;
    EXPECT_LT(trace, line);
}

TEST_F(CliTest, LimitStopPrintsTheErrorObjectOnlyForJson) {
    struct Case {
        std::string what;
        int code;
        std::string object;
    };
    const std::vector<Case> cases = {
        {"time-half", 6, R"({"error":{"kind":"time_limit","limit":0.5,"message":"too slow"}})"},
        {"time-two", 6, R"({"error":{"kind":"time_limit","limit":2,"message":"too slow"}})"},
        {"time-odd", 6, R"({"error":{"kind":"time_limit","limit":0.1235,"message":"too slow"}})"},
        {"memory", 5,
         "{\"error\":{\"kind\":\"memory_limit\",\"limit\":4096,\"message\":\"too big: é\"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome with_json = run({"probe", c.what, "--json"});
        EXPECT_EQ(with_json.code, c.code);
        EXPECT_EQ(with_json.out, c.object + "\n");
        // Without --json the same stop leaves stdout empty, and the message appears only on
        // stderr.
        Outcome plain = run({"probe", c.what});
        EXPECT_EQ(plain.code, c.code);
        EXPECT_EQ(plain.out, "");
        // One prefix serves all the rows, because the messages start with "too slow" or "too big".
        EXPECT_TRUE(plain.err.starts_with("error: too ")) << plain.err;
    }
}

TEST_F(CliTest, ConnectIsRefusedInTheLeadingLanguage) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string english =
        "Error: the QuickBooks and Xero connectors aren't part of this version of Quorvel.\n";
    // The refusal comes before ordinary parsing: --help after "connect" does not print help, and
    // extra words such as "quickbooks" cause no complaint. With two leading --lang words the last
    // one chooses the language.
    for (const auto& c : std::vector<Case>{
             {{"connect"}, english},
             {{"connect", "quickbooks", "--help"}, english},
             {{"--lang", "de", "connect"},
              "Fehler: Die Anbindungen an QuickBooks und Xero sind nicht Teil dieser Version von "
              "Quorvel.\n"},
             {{"--lang=en", "--lang", "fr", "connect", "xero"},
              "Erreur\u00a0: Les connecteurs QuickBooks et Xero ne font pas partie de cette "
              "version de Quorvel.\n"}}) {
        Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.code, 2);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(LeadingLang, PeelsOnlyLeadingLangWords) {
    using Peeled = std::pair<std::optional<std::string>, size_t>;
    // The count is in words, not options: "--lang" and "de" make two and "--lang=fr" one, so the
    // command is found at index 3.
    EXPECT_EQ(cli::detail::leading_lang({"--lang", "de", "--lang=fr", "connect"}),
              (Peeled{"fr", 3}));
    // Peeling stops at the first word that is not --lang, so the one after the command is left to
    // the parser.
    EXPECT_EQ(cli::detail::leading_lang({"connect", "--lang", "de"}), (Peeled{std::nullopt, 0}));
    // "--help" is not swallowed as the value of --lang. Nothing is peeled, and the count stays 0.
    EXPECT_EQ(cli::detail::leading_lang({"--lang", "--help"}), (Peeled{std::nullopt, 0}));
}

TEST(ParseMemory, AcceptsOnlyPositiveSizesInKnownUnits) {
    struct Case {
        std::string text;
        std::optional<std::string> result;
    };
    // An accepted size keeps its number and the case of its unit as typed; only spaces are
    // dropped, so "1500 mb" gives "1500mb". A decimal point needs a digit on both sides. Zero is
    // refused here, unlike with --max-memory-mb, where it switches the limit off.
    for (const auto& c : std::vector<Case>{{"1500 mb", "1500mb"},
                                           {"4GB", "4GB"},
                                           {" 2.5 GiB ", "2.5GiB"},
                                           {"512MiB", "512MiB"},
                                           {"0.5gb", "0.5gb"},
                                           {"0GB", std::nullopt},
                                           {"0.0MB", std::nullopt},
                                           {"4 TB", std::nullopt},
                                           {"4G", std::nullopt},
                                           {"4", std::nullopt},
                                           {"GB", std::nullopt},
                                           {".5GB", std::nullopt},
                                           {"5.GB", std::nullopt},
                                           {"-1GB", std::nullopt},
                                           {"1GB'; SELECT 1; --", std::nullopt},
                                           {"1 GB GB", std::nullopt},
                                           {"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        if (c.result) {
            EXPECT_EQ(limits::parse_memory(c.text), *c.result);
        } else {
            // Caught by hand because the message is checked too: it must quote the refused text as
            // it was typed.
            try {
                limits::parse_memory(c.text);
                // Reached only when a bad size gets through; it records the failure without
                // throwing, so the catch below does not see it.
                ADD_FAILURE() << "accepted";
            } catch (const UsageError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Memory limit must look like 4GB or 1500MB, not '" + c.text + "'");
            }
        }
    }
}

TEST(DefaultMemoryLimit, SixTimesTheInputWithinBounds) {
    // The MB in the expected texts counts 1,048,576 bytes, which is why 300 * mib of input gives
    // exactly 6 * 300 = 1800MB.
    constexpr uint64_t mib = 1048576, gib = 1024 * mib;
    struct Case {
        uint64_t input;
        std::optional<uint64_t> physical;
        std::optional<std::string> limit;
    };
    // Six times the input is kept between 1536MB and 3072MB: 0 bytes gives the lower bound, and 1
    // GiB would give 6144 but stops at the upper. On small machines 60% of the memory caps it:
    // 2048 * 0.6 = 1228.8 becomes 1228, and 4096 * 0.6 = 2457.6 becomes 2457. With 1 GiB that
    // share would be 614, so 1024MB applies instead. When the physical memory is unknown there is
    // no limit at all.
    for (const auto& c : std::vector<Case>{{0, 16 * gib, "1536MB"},
                                           {300 * mib, 16 * gib, "1800MB"},
                                           {300 * mib + 1, 16 * gib, "1800MB"},
                                           {gib, 16 * gib, "3072MB"},
                                           {0, 2 * gib, "1228MB"},
                                           {gib, 4 * gib, "2457MB"},
                                           {0, gib, "1024MB"},
                                           {0, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(limits::default_memory_limit(c.input, c.physical), c.limit);
    }
}

TEST(ColumnSpecs, EscapesPairsAndSuffixes) {
    struct Case {
        std::string value;
        std::string left, right, suffix;
    };
    // In the first row the protected '=' is skipped and the split falls on the second one. In
    // "a\\=b" the two backslashes stand for one, which leaves the '=' unprotected. "C:\dir" keeps
    // its backslash, since 'd' needs no protection. The last colon in "c\:d:" is a real separator
    // with nothing after it: it is removed, and the suffix is empty.
    for (const auto& c : std::vector<Case>{
             {R"(Ref\=No=Reference)", "Ref=No", "Reference", ""},
             {R"(Total\:EUR=Gross:0.05)", "Total:EUR", "Gross", "0.05"},
             {"a:b=c", "a:b", "c", ""},
             {"Amount:1%", "Amount", "Amount", "1%"},
             {" Order Date = Buchungsdatum :3d", "Order Date", "Buchungsdatum", "3d"},
             {R"(C:\dir=x)", R"(C:\dir)", "x", ""},
             {R"(a\\=b)", R"(a\)", "b", ""},
             {R"(a\b=c\:d:)", R"(a\b)", "c:d", ""},
             {"Amount", "Amount", "Amount", ""},
         }) {
        SCOPED_TRACE(c.value);
        // The suffix must be split off first, while the backslashes are still there; once pair()
        // has unescaped the names, a protected colon would look like a separator.
        auto [pair_text, suffix] = cli::split_option(c.value);
        EXPECT_EQ(suffix, c.suffix);
        EXPECT_EQ(cli::pair(pair_text), (std::pair<std::string, std::string>{c.left, c.right}));
    }
}

TEST(ColumnSpecs, EscapeIsTheInverseOfUnescape) {
    for (std::string name : {"plain", "Ref=No", "Total:EUR", R"(back\slash)", R"(\:=)"}) {
        EXPECT_EQ(cli::unescape(cli::escape(name)), name);
        // An escaped name has no unprotected '=', so pair() finds nothing to split and returns the
        // whole name for the left side.
        EXPECT_EQ(cli::pair(cli::escape(name)).first, name);
    }
    EXPECT_EQ(cli::escape(R"(a:b=c\d)"), R"(a\:b\=c\\d)");
    // Counting from 0, the '=' signs stand at 2, 4 and 6. The one at 2 follows a backslash and is
    // skipped, so the first match is 4 and the last is 6.
    EXPECT_EQ(cli::find_unescaped(R"(a\=b=c=d)", '='), 4u);
    EXPECT_EQ(cli::find_unescaped(R"(a\=b=c=d)", '=', true), 6u);
    EXPECT_EQ(cli::find_unescaped(R"(a\=b)", '='), std::string::npos);
}

TEST(TerminalGuard, EscapesControlCharacters) {
    struct Case {
        std::string text, shown;
    };
    // The length 5 keeps the NUL byte, where a plain literal would end the string. U+0085 takes
    // the two bytes c2 85 but is shown by its code point as \x85. U+00A0 is the first character
    // after the C1 range and stays. A lone lead byte at the end passes through unchanged.
    for (const auto& c : std::vector<Case>{{"a\x1b[31mb", "a\\x1b[31mb"},
                                           {"tab\there\nnext", "tab\there\nnext"},
                                           {std::string("nul\0x", 5), "nul\\x00x"},
                                           {"\r\x7f", "\\x0d\\x7f"},
                                           {"\xc2\x85\xc2\x9b", "\\x85\\x9b"},
                                           {"\xc2\xa0 é ü", "\xc2\xa0 é ü"},
                                           {"end\xc2", "end\xc2"}}) {
        EXPECT_EQ(cli::detail::terminal_safe(c.text), c.shown);
    }
}

// Runs the real engine with its output on a pseudo-terminal or a pipe.
std::string engine_output(const std::vector<std::string>& args, bool terminal) {
    if (terminal) return test::run_engine_on_terminal(args).out;
    // The refusal used below is written to stderr, so both streams are joined before searching.
    test::EngineRun run = test::run_engine(args);
    return run.out + run.err;
}

TEST(TerminalGuard, TerminalSeesEscapesAndPipesGetBytes) {
    // An invalid --lang value is repeated in the refusal, which is an easy way to get control
    // characters into the engine's output.
    const std::vector<std::string> args{"--lang", "x\x1b]0;title\x07y"};
    std::string on_terminal = engine_output(args, true);
    EXPECT_NE(on_terminal.find("x\\x1b]0;title\\x07y"), std::string::npos) << on_terminal;
    // Finding the escaped text is not enough; no raw escape byte may remain anywhere in the
    // output.
    EXPECT_EQ(on_terminal.find('\x1b'), std::string::npos);
    std::string on_pipe = engine_output(args, false);
    EXPECT_NE(on_pipe.find("x\x1b]0;title\x07y"), std::string::npos) << on_pipe;
}

}  // namespace
