/*
 * Checks the batch at three levels: the helpers that pick input files, judge names and word the
 * result lines; the batch loop with a stub in place of the real reconciliation; and the whole
 * command run through the engine. The stubbed tests share the Batch fixture, which points the
 * recipe folder at a temporary one before recipes are saved, then runs the loop and gathers its
 * events. Entries come in the order of the recipe file paths, so a test that picks an entry by
 * index depends on how its recipe names sort.
 */
#include "runall.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "duck.h"
#include "errors.h"
#include "i18n.h"
#include "run.h"
#include "test_support.h"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using Json = runall::Json;

// Makes the parent folders first, so a test can name a nested path directly. The stream is a
// temporary, so the text is flushed and the file closed before the next statement reads it. An
// existing file is overwritten.
void touch(const fs::path& file, const std::string& text = "id\n1\n") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Gives back an empty string when nothing is thrown, so comparing with a non-empty sentence also
// proves that the action threw. Something thrown that is not a std::exception passes through and
// fails the test.
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(FindInputs, OneFileForEachSideWhateverItsCase) {
    struct Case {
        std::vector<std::string> files;
        // An empty message marks a case that must succeed; only then are left and right compared.
        std::string left;  // expected file names, or empty when refused
        std::string right;
        std::string message;
    };
    // In the third case right.doc does not compete with right.pdf because .doc is not in READABLE,
    // and leftover.csv does not count because the whole stem has to be "left". With both sides
    // missing, the left one is reported. The two-file message lists names in a fixed order, which
    // a directory listing alone does not promise.
    const Case cases[] = {
        {{"left.csv", "right.xlsx"}, "left.csv", "right.xlsx", ""},
        {{"Left.CSV", "RIGHT.Xlsx", "notes.txt"}, "Left.CSV", "RIGHT.Xlsx", ""},
        {{"left.parquet", "right.pdf", "right.doc", "leftover.csv"},
         "left.parquet",
         "right.pdf",
         ""},
        {{"left.csv", "left.xlsx", "right.csv"},
         "",
         "",
         "box holds more than one left file: left.csv, left.xlsx."},
        {{"left.csv", "right.docx"},
         "",
         "",
         "box has no right file (it should be named right.csv, right.xlsx, ...)."},
        {{}, "", "", "box has no left file (it should be named left.csv, left.xlsx, ...)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new folder for each case, so files of an earlier case can't turn up as a second left
        // or right file.
        test::TempDir dir("quorvel-runall-find");
        fs::path folder = dir.path() / "box";
        // Needed for the case without files, where touch never runs and so would not create the
        // folder.
        fs::create_directories(folder);
        for (const auto& name : c.files) touch(folder / name);
        if (c.message.empty()) {
            auto inputs = runall::detail::find_inputs(folder);
            EXPECT_EQ(inputs.left.filename(), c.left);
            EXPECT_EQ(inputs.right.filename(), c.right);
        } else {
            EXPECT_EQ(message_of([&] { runall::detail::find_inputs(folder); }), c.message);
        }
    }
    // A folder named like an input is not one.
    test::TempDir dir("quorvel-runall-find-dir");
    fs::path folder = dir.path() / "box";
    touch(folder / "left.csv");
    // Name and extension both fit, so only a check for the kind of directory entry can refuse it.
    fs::create_directories(folder / "right.csv");
    EXPECT_NE(message_of([&] { runall::detail::find_inputs(folder); }).find("no right file"),
              std::string::npos);
}

// The accepted form is one or more runs of a-z and 0-9 joined by single hyphens: "a-1-b" passes,
// while an empty stem, a hyphen at either end, a doubled hyphen, a capital, an underscore or a
// non-ASCII letter is refused.
TEST(Slug, OnlyNamesTheSystemGivesRecipeFiles) {
    for (const char* yes : {"marketplace-vs-bank", "a", "2024", "a-1-b"}) {
        EXPECT_TRUE(runall::detail::is_slug(yes)) << yes;
    }
    for (const char* no : {"", "My Recipe", "Bank", "-a", "a-", "a--b", "a_b", "caf\xc3\xa9"}) {
        EXPECT_FALSE(runall::detail::is_slug(no)) << no;
    }
}

// A batch over a recipe folder and an input folder of its own.
class Batch : public ::testing::Test {
  protected:
    // Has to happen before the first save(), which writes its recipe file into this folder. The
    // variable belongs to the whole process, hence the unset in TearDown, so that later tests
    // don't inherit a path that belonged to this one.
    void SetUp() override {
        setenv("QUORVEL_RECIPES_DIR", (root_ / "recipes").c_str(), 1);
        fs::create_directories(root_ / "recipes");
    }
    void TearDown() override { unsetenv("QUORVEL_RECIPES_DIR"); }

    // The input folder takes its name from the stem of the path that save_recipe returns, not from
    // the recipe's name, so "Marketplace vs Bank" gets in/marketplace-vs-bank. Without with_inputs
    // there is no folder, which the batch reports as skipped.
    void save(const std::string& name, bool with_inputs) {
        recipe::Recipe r;
        r.name = name;
        r.keys.push_back({.left = "id", .right = "id"});
        r.validate();
        fs::path file = recipe::save_recipe(r);
        if (with_inputs) {
            touch(input() / file.stem() / "left.csv");
            touch(input() / file.stem() / "right.csv");
        }
    }

    // Events are appended to events_ and not cleared here, so a test that runs the batch more than
    // once has to clear them itself if it looks at them.
    int run(const runall::detail::ReconcileOne& reconcile_one) {
        runall::Args args{.input = input(), .out = out(), .format = "csv", .no_bom = false};
        return runall::detail::run_all(args, reconcile_one,
                                       [&](const Json& e) { events_.push_back(e); });
    }

    // A missing or cut-off file makes the parse throw, which fails the test. Callers keep the
    // result in a variable of its own before taking references into it; a reference into the
    // returned temporary would dangle.
    Json summary_file() const {
        std::ifstream in(out() / runall::SUMMARY_FILE);
        return Json::parse(in);
    }

    fs::path input() const { return root_ / "in"; }
    fs::path out() const { return root_ / "out"; }

    // Declared before root_, which is initialised from it; swapping the two would read dir_ before
    // it exists.
    test::TempDir dir_{"quorvel-runall-batch"};
    fs::path root_ = dir_.path();
    std::vector<Json> events_;
};

// Stands in for what a reconciliation returns. The labels are there to show that they are not
// copied into the recipe's entry, and the bridge is optional because the gap is worked out from
// its two totals.
Json counts_summary(bool bridge) {
    Json s = Json::parse(R"({"left_rows": 5, "right_rows": 4, "matched": 2, "different": 1,
        "similar_names": 0, "left_only": 2, "right_only": 1, "left_label": "Left",
        "right_label": "Right"})");
    if (bridge) {
        s["bridge"] = Json::parse(R"({"left_total": "100.0050", "right_total": "90.0000"})");
    }
    return s;
}

TEST_F(Batch, EveryRecipeGetsAnEntryAndTheEventsMatchTheSummaryFile) {
    save("Marketplace vs Bank", true);
    save("Skipped one", false);
    save("Zz no right", false);
    // Gives this recipe a folder with only a left file, so it fails on its inputs and is not
    // skipped.
    touch(input() / "zz-no-right" / "left.csv");
    touch(root_ / "recipes" / "damaged.json", "{\"name\": ");
    // The JSON is well formed and there is no input folder, yet a failure is expected: the name is
    // judged before the folder is looked for.
    touch(root_ / "recipes" / "My Recipe.json", "{}");
    // With a folder present, the damaged recipe can't pass as one that merely lacks inputs.
    touch(input() / "damaged" / "left.csv");
    std::vector<std::string> reconciled;
    int code =
        run([&](const recipe::Recipe& r, const runall::detail::Inputs& in, const fs::path& out) {
            reconciled.push_back(r.name);
            EXPECT_EQ(in.left.filename(), "left.csv");
            EXPECT_EQ(out, this->out() / "marketplace-vs-bank");
            return counts_summary(true);
        });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(reconciled, (std::vector<std::string>{"Marketplace vs Bank"}));

    Json file = summary_file();
    const Json& all = file["run_all"];
    EXPECT_EQ(all["input"], fs::absolute(input()).string());
    // Failed are the badly named file, the damaged one and the one without a right file; 1 + 3 + 1
    // gives the total of 5.
    EXPECT_EQ(all["counts"], Json::parse(R"({"total": 5, "ok": 1, "failed": 3, "skipped": 1})"));
    const Json& recipes = all["recipes"];
    ASSERT_EQ(recipes.size(), 5u);
    // Sorted by path: "My Recipe.json" sorts before the lower-case names.
    EXPECT_EQ(recipes[0]["slug"], "My Recipe");
    EXPECT_EQ(recipes[0]["error"]["kind"], "recipe");
    EXPECT_EQ(recipes[0]["error"]["message"],
              "My Recipe.json is not a name Quorvel gives a recipe file.");
    EXPECT_EQ(recipes[1]["name"], "damaged");
    EXPECT_EQ(recipes[1]["error"]["kind"], "recipe");
    // Comparing the dumped text also pins the order of the keys, which ordered_json keeps. The gap
    // is 100.0050 - 90.0000 = 10.0050, written with two decimals as 10.00, so rounding halves
    // upwards to 10.01 would fail here.
    EXPECT_EQ(recipes[2].dump(),
              Json({{"name", "Marketplace vs Bank"},
                    {"slug", "marketplace-vs-bank"},
                    {"status", "ok"},
                    {"out", (fs::absolute(out()) / "marketplace-vs-bank").string()},
                    {"left_rows", 5},
                    {"right_rows", 4},
                    {"matched", 2},
                    {"different", 1},
                    {"similar_names", 0},
                    {"left_only", 2},
                    {"right_only", 1},
                    {"gap", "10.00"}})
                  .dump());
    EXPECT_EQ(recipes[3].dump(),
              Json({{"name", "Skipped one"},
                    {"slug", "skipped-one"},
                    {"status", "skipped"},
                    {"reason", "no_inputs"},
                    {"message", "No folder named skipped-one in the input folder."}})
                  .dump());
    EXPECT_EQ(recipes[4]["error"],
              Json({{"kind", "load"},
                    {"message",
                     "zz-no-right has no right file (it should be named right.csv, "
                     "right.xlsx, ...)."}}));

    // One event for each of the five recipes plus the closing summary. This is an ASSERT because
    // the indexing below would run past the end of a shorter list.
    ASSERT_EQ(events_.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(events_[i]["event"], "recipe");
        // Positions in events count from 1, unlike the array index.
        EXPECT_EQ(events_[i]["index"], i + 1);
        EXPECT_EQ(events_[i]["total"], 5);
        EXPECT_EQ(events_[i]["recipe"], recipes[i]);
    }
    EXPECT_EQ(events_[5]["event"], "summary");
    EXPECT_EQ(events_[5]["run_all"], all);
    // The temporary file used while writing the summary must not be left beside the finished one.
    EXPECT_FALSE(fs::exists(out() / ".run-all-summary.json.tmp"));
}

TEST_F(Batch, NothingFailedIsExitZeroAndNoBridgeIsANullGap) {
    save("Only", true);
    save("Not here", false);
    // The generic lambda takes the recipe, inputs and output folder without naming them, as only
    // the returned summary matters.
    EXPECT_EQ(run([](auto&&...) { return counts_summary(false); }), 0);
    const Json file = summary_file();
    const Json& recipes = file["run_all"]["recipes"];
    // not-here.json sorts before only.json, so the recipe that ran is at index 1. Its gap key is
    // still present, with a null value, when the summary has no bridge.
    EXPECT_TRUE(recipes[1]["gap"].is_null());
    EXPECT_EQ(recipes[0]["status"], "skipped");
}

// The files sort as a, b, c, c2, d, since '.' comes before '2'. The stop in b ends the work but
// not the listing: c and d are recorded as failed without the stub being called, while c2 is still
// reported as skipped for want of a folder.
TEST_F(Batch, TheTimeLimitMarksLaterRecipesAsNotRun) {
    for (const char* name : {"a", "b", "c", "d"}) save(name, true);
    save("c2", false);
    std::vector<std::string> reconciled;
    int code = run([&](const recipe::Recipe& r, auto&&...) -> Json {
        reconciled.push_back(r.name);
        if (r.name == "b") throw LimitStop(LimitStop::Kind::time, 1, "took too long");
        return counts_summary(true);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(reconciled, (std::vector<std::string>{"a", "b"}));
    const Json file = summary_file();
    const Json& recipes = file["run_all"]["recipes"];
    EXPECT_EQ(recipes[1]["error"], Json({{"kind", "time_limit"}, {"message", "took too long"}}));
    const Json not_run = {{"kind", "time_limit"},
                          {"message", "not run: the time limit of the whole command was reached"}};
    EXPECT_EQ(recipes[2]["error"], not_run);
    EXPECT_EQ(recipes[3]["status"], "skipped");  // c2 has no folder
    EXPECT_EQ(recipes[4]["error"], not_run);
}

// Recipe r throws a different failure in each round and s must still end as ok. Each round writes
// the summary file anew, so it is read again after every run.
TEST_F(Batch, EachKindOfFailureIsConfinedToItsRecipe) {
    struct Case {
        std::function<void()> fail;
        const char* kind;
        // Null where the expected sentence contains the output path, which is known only at run
        // time; it is then put together from out_dir below.
        const char* message;
    };
    const std::string out_dir = (fs::absolute(out()) / "r").string();
    const Case cases[] = {
        {[] { throw LimitStop(LimitStop::Kind::memory, 100, "needed more memory"); },
         "memory_limit", "needed more memory"},
        {[] { throw LoadError("Column 'Net' is not in the file."); }, "load",
         "Column 'Net' is not in the file."},
        {[] { throw FileSystemError("Permission denied"); }, "load",
         "couldn't read the files: Permission denied"},
        {[] { throw run::WriteFailure("No space left on device"); }, "write", nullptr},
        {[] { throw DuckError("Conversion Error: bad\nLINE 1", DUCKDB_ERROR_CONVERSION); },
         "engine", "the database engine failed: Conversion Error: bad"},
        {[] { throw DuckError("", DUCKDB_ERROR_OUT_OF_MEMORY); }, "engine",
         "the database engine failed: DuckError"},
        {[] { throw std::out_of_range("index 7\nmore"); }, "unexpected",
         "unexpected failure (out_of_range: index 7)"},
    };
    save("r", true);
    save("s", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        events_.clear();
        int code = run([&](const recipe::Recipe& r, auto&&...) -> Json {
            if (r.name == "r") c.fail();
            return counts_summary(false);
        });
        EXPECT_EQ(code, 1);
        const Json file = summary_file();
        const Json& recipes = file["run_all"]["recipes"];
        EXPECT_EQ(recipes[0]["error"]["kind"], c.kind);
        std::string expected =
            c.message ? c.message
                      : "couldn't write results to " + out_dir + ": No space left on device";
        EXPECT_EQ(recipes[0]["error"]["message"], expected);
        EXPECT_EQ(recipes[1]["status"], "ok");
    }
}

// A plain file sits where the input folder belongs. This error leaves run_all as an exception
// instead of becoming an entry, and it has to come before the results folder is created.
TEST_F(Batch, RefusesAnInputThatIsNotAFolder) {
    touch(root_ / "in");
    EXPECT_EQ(message_of([&] { run([](auto&&...) { return Json(); }); }),
              (root_ / "in").string() + " is not a folder.");
    EXPECT_FALSE(fs::exists(out()));
}

TEST(Describe, OneLinePerEntryAndATotalsLine) {
    Json ok = Json::parse(R"({"name": "Shop vs Bank", "status": "ok", "matched": 1200,
        "different": 3, "similar_names": 0, "left_only": 2, "right_only": 1, "gap": "-1234.50"})");
    // A copy, so that ok keeps its zero and its gap. A positive similar_names adds a phrase to the
    // line and a null gap removes one; in ok the zero count is not mentioned.
    Json similar = ok;
    similar["similar_names"] = 4;
    similar["gap"] = nullptr;
    Json skipped = Json::parse(R"({"name": "b", "status": "skipped",
        "message": "No folder named b in the input folder."})");
    Json failed = Json::parse(R"({"name": "c", "status": "failed",
        "error": {"kind": "load", "message": "c has no left file."}})");
    struct Case {
        // A reference, so the Json values above must outlive the table.
        const Json& entry;
        const char* lang;
        const char* line;
    };
    const Case cases[] = {
        {ok, "en",
         "[1/3] Shop vs Bank: done - 1,200 matched, 3 different, 2 only in the left file, 1 only "
         "in the right file, gap -1,234.50"},
        {ok, "de",
         "[1/3] Shop vs Bank: erledigt - 1.200 abgeglichen, 3 abweichend, 2 nur in der linken "
         "Datei, 1 nur in der rechten Datei, Differenz -1.234,50"},
        {similar, "en",
         "[1/3] Shop vs Bank: done - 1,200 matched, 3 different, 2 only in the left file, 1 only "
         "in the right file, 4 paired by similar name (check each)"},
        {skipped, "en", "[1/3] b: skipped - No folder named b in the input folder."},
        {failed, "en", "[1/3] c: failed - c has no left file."},
    };
    for (const Case& c : cases) {
        // Lives for one iteration, so the language of one case does not carry over to the next.
        // German swaps the separators: 1,200 becomes 1.200 and -1,234.50 becomes -1.234,50.
        i18n::LangOverride in_language(std::string(c.lang));
        EXPECT_EQ(runall::describe(c.entry, 1, 3), c.line);
    }
    // The total is 1000 + 2 + 1 and does not appear in the line, which states only the three parts
    // and the folder.
    Json counts = {{"total", 1003}, {"ok", 1000}, {"failed", 2}, {"skipped", 1}};
    EXPECT_EQ(runall::totals_line(counts, "/tmp/out"),
              "1,000 done, 2 failed, 1 skipped. Results and run-all-summary.json are in /tmp/out");
}

}  // namespace

namespace {

// The real engine over a folder: an ok recipe, a skipped one, a damaged one and one
// without its right file.
struct Ran {
    int code;
    std::string out;
};

// Fixing the language keeps texts independent of the machine's settings, and the separate home
// keeps the saved recipes inside the test's own folder.
Ran engine(const fs::path& home, const std::vector<std::string>& args) {
    test::EngineRun run =
        test::run_engine(args, {{"QUORVEL_HOME", home.string()}, {"QUORVEL_LANG", "en"}});
    return {run.code, run.out};
}

TEST(RunAllEngine, FourRecipesFourEntriesAndTheSameContentEverywhere) {
    test::TempDir dir("quorvel-runall-engine");
    const fs::path root = dir.path();
    const fs::path home = root / "home";
    // The two sides differ in delimiter, decimal mark and key spelling. A-1 pairs with "a 1" at
    // equal amounts, A-2 pairs with "a 2" at 20.00 against 19.50, and A-3 and "b 9" have no
    // partner, so each of the four counts is 1.
    const std::string left = "Order ID,Net\nA-1,10.00\nA-2,20.00\nA-3,5.00\n";
    const std::string right = "Ref;Betrag\na 1;10,00\na 2;19,50\nb 9;1,00\n";
    touch(root / "l.csv", left);
    touch(root / "r.csv", right);
    // Builds the arguments of a single run whose --save stores the recipe under the given name.
    // The three runs share one output folder, which the batch does not use.
    const auto make = [&root](const std::string& name) {
        return std::vector<std::string>{"run",
                                        (root / "l.csv").string(),
                                        (root / "r.csv").string(),
                                        "--key",
                                        "Order ID=Ref",
                                        "--compare",
                                        "Net=Betrag",
                                        "--decimal-right",
                                        "comma",
                                        "--out",
                                        (root / "first").string(),
                                        "--save",
                                        name};
    };
    ASSERT_EQ(engine(home, make("Shop vs Bank")).code, 0);
    ASSERT_EQ(engine(home, make("No inputs")).code, 0);
    ASSERT_EQ(engine(home, make("No right")).code, 0);
    // Written straight into the recipe folder, since a recipe with broken JSON can't come from
    // --save.
    touch(home / "recipes" / "damaged.json", "{\"name\": \"x\", \"keys\": [{]}");
    // Capitals in the stem and extension check that the match ignores case here too.
    touch(root / "in" / "shop-vs-bank" / "Left.CSV", left);
    touch(root / "in" / "shop-vs-bank" / "RIGHT.csv", right);
    touch(root / "in" / "no-right" / "left.csv", left);
    touch(root / "in" / "damaged" / "left.csv", left);

    Ran ran = engine(
        home, {"run-all", (root / "in").string(), "--out", (root / "out").string(), "--json"});
    EXPECT_EQ(ran.code, 1);
    // Progress events come between the recipe events; these keep their order and content.
    std::vector<Json> events, progress;
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);) {
        // Every output line has to be one complete JSON value; stray text makes the parse throw
        // and fails the test.
        Json event = Json::parse(line);
        (event["event"] == "progress" ? progress : events).push_back(event);
    }
    ASSERT_EQ(events.size(), 5u) << ran.out;
    EXPECT_FALSE(progress.empty());
    std::ifstream file(root / "out" / runall::SUMMARY_FILE);
    // Copies the inner object, because the parsed document it belongs to is gone at the end of the
    // statement.
    const Json summary = Json::parse(file)["run_all"];
    EXPECT_EQ(events[4]["run_all"], summary);
    EXPECT_EQ(summary["counts"],
              Json::parse(R"({"total": 4, "ok": 1, "failed": 2, "skipped": 1})"));
    const Json& recipes = summary["recipes"];
    std::vector<std::string> statuses;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i]["recipe"], recipes[i]);
        statuses.push_back(recipes[i]["slug"].get<std::string>() + ":" +
                           recipes[i]["status"].get<std::string>());
    }
    // The order is that of the recipe file names, not the order in which they were saved.
    EXPECT_EQ(statuses, (std::vector<std::string>{"damaged:failed", "no-inputs:skipped",
                                                  "no-right:failed", "shop-vs-bank:ok"}));
    EXPECT_EQ(recipes[0]["error"]["kind"], "recipe");
    EXPECT_EQ(recipes[2]["error"]["kind"], "load");
    const Json& ok = recipes[3];
    EXPECT_EQ(ok["matched"], 1);
    EXPECT_EQ(ok["different"], 1);
    EXPECT_EQ(ok["left_only"], 1);
    EXPECT_EQ(ok["right_only"], 1);
    EXPECT_EQ(ok["gap"], "4.50");  // 35.00 - 30.50
    EXPECT_TRUE(fs::exists(root / "out" / "shop-vs-bank" / "matched.csv"));
    fs::remove_all(root);
}

}  // namespace
