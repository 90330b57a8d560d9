// Spreadsheets and PDF statements through the built engine: what a person sees on the
// command line, in their language, with the exit code the scripts around it rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Has the fixture scripts write a set of workbooks and PDFs once for the suite, then runs the
// built engine's inspect command on them as a child process and checks exit code, standard output
// and standard error. The folder of written files is shared between the tests through a static
// pointer, while each test gets a home folder of its own, since the fixture object is built anew
// for each one. Good files must give code 0 and a summary on standard output. Refused or stopped
// files must give their own code, a message on standard error and an empty standard output.
class Spreadsheets : public ::testing::Test {
  protected:
    // ASSERT_EQ returns at the first script that fails, so a later script does not run after it.
    static void SetUpTestSuite() {
        folder_ = new test::TempDir("spreadsheets");
        for (const char* script :
             {"quorvel/input/testdata/make_workbooks.py", "tessary/testdata/make_pdfs.py"})
            ASSERT_EQ(test::run_fixture_script(script, folder_->path().string()), 0);
    }
    // The folder hangs on a raw pointer, so only this delete runs the TempDir destructor that
    // removes the files from disk.
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // The language is set for each run, so the expected texts do not depend on the locale of
    // whoever starts the tests. The home path is a subfolder that nothing here creates beforehand.
    test::EngineRun inspect(const std::string& name, const char* lang = "en") {
        return test::run_engine(
            {"inspect", (folder_->path() / name).string()},
            {{"QUORVEL_LANG", lang}, {"QUORVEL_HOME", (home_.path() / "home").string()}});
    }
    static inline test::TempDir* folder_ = nullptr;
    test::TempDir home_{"spreadsheets-home"};
};

TEST_F(Spreadsheets, EveryKindLoadsThroughTheReadWorker) {
    // Each text is matched as a prefix, so the entry for ruled.pdf checks only the name and leaves
    // the row count open.
    const struct {
        const char* file;
        const char* first_line;
    } cases[] = {
        {"ordinary.xlsx", "ordinary.xlsx: 2 rows, header on line 3"},
        {"hidden_more.xlsx", "hidden_more.xlsx: 1 row, header on line 1"},
        {"ruled.pdf", "ruled.pdf: "},
        {"spaced.pdf", "spaced.pdf: 2 rows, header on line 2"},
    };
    for (const auto& c : cases) {
        const test::EngineRun run = inspect(c.file);
        EXPECT_EQ(run.code, 0) << c.file << "\n" << run.err;
        EXPECT_THAT(run.out, StartsWith(c.first_line)) << c.file;
    }
    // This workbook lies in the source tree rather than the generated folder, so inspect(), which
    // joins names to that folder, cannot reach it.
    const fs::path libreoffice =
        fs::path(QUORVEL_SOURCE_DIR) / "quorvel/input/testdata/libreoffice.xlsx";
    const test::EngineRun run = test::run_engine(
        {"inspect", libreoffice.string()}, {{"QUORVEL_HOME", (home_.path() / "home").string()}});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("2024-03-01T00:00:00 | 12 | yes | first"));
}

TEST_F(Spreadsheets, BadFilesGetOneSentenceAndExitTwoInEnglishAndGerman) {
    // Only the deep.xlsx texts run to the closing newline. The others stop early and leave the
    // rest of the message unchecked.
    const struct {
        const char* file;
        const char* english;
        const char* german;
    } cases[] = {
        {"deep.xlsx",
         "error: deep.xlsx is not a normal Excel file: the part xl/worksheets/sheet1.xml is nested "
         "more than 100 levels deep. Quorvel did not open it.\n",
         "Fehler: deep.xlsx ist keine normale Excel-Datei: Der Teil xl/worksheets/sheet1.xml ist "
         "mehr als 100 Ebenen tief verschachtelt. Quorvel hat die Datei nicht geöffnet.\n"},
        {"truncated.xlsx", "error: Couldn't open the Excel file truncated.xlsx: ",
         "Fehler: Die Excel-Datei truncated.xlsx konnte nicht geöffnet werden: "},
        {"only_scans.pdf", "error: only_scans.pdf is a scan with no text to read.",
         "Fehler: only_scans.pdf ist ein Scan ohne lesbaren Text."},
        {"damaged.pdf", "error: damaged.pdf: Couldn't open the PDF: ",
         "Fehler: damaged.pdf: Das PDF konnte nicht geöffnet werden: "},
    };
    for (const auto& c : cases) {
        for (const auto& [lang, text] : {std::pair{"en", c.english}, std::pair{"de", c.german}}) {
            const test::EngineRun run = inspect(c.file, lang);
            EXPECT_EQ(run.code, 2) << c.file << " " << lang;
            EXPECT_THAT(run.err, StartsWith(text)) << lang;
            // Exactly one newline rules out a second line of output as well as a message that
            // lacks its line end.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

// The read worker's limits hold for workbooks and PDFs as for any file: a long workbook and
// a long statement, each stopped by a small memory limit (exit 5) and a short time limit
// (exit 6), with the sentence that names the file and nothing kept. The time limit is a
// few hundredths of a second, well short of either read on a fast computer, so that it
// also holds the watch to the deadline itself rather than to its next poll. The benchmark
// shows the same on files large enough that each stop falls in the middle of the read.
TEST_F(Spreadsheets, LongWorkbooksAndStatementsStopAtTheReadWorkersLimits) {
    test::TempDir long_files("spreadsheets-long");
    const std::string folder = long_files.path().string();
    ASSERT_EQ(
        test::run_fixture_script("quorvel/input/testdata/make_workbooks.py", folder + " --long"),
        0);
    ASSERT_EQ(test::run_fixture_script("tessary/testdata/make_statement.py",
                                       folder + "/statement.pdf 400 >/dev/null"),
              0);
    const std::string home = (home_.path() / "home").string();
    const struct {
        const char* file;
        std::vector<std::string> limit;
        int code;
        const char* message;
    } cases[] = {
        {"long.xlsx",
         {"--max-memory-mb", "48"},
         5,
         "error: long.xlsx needs more memory than the limit of 48 MB, so Quorvel stopped"},
        {"long.xlsx",
         {"--max-minutes", "0.001"},
         6,
         "error: Reading long.xlsx took longer than the time limit of 0.001 minutes"},
        {"statement.pdf",
         {"--max-memory-mb", "32"},
         5,
         "error: statement.pdf needs more memory than the limit of 32 MB, so Quorvel stopped"},
        {"statement.pdf",
         {"--max-minutes", "0.001"},
         6,
         "error: Reading statement.pdf took longer than the time limit of 0.001 minutes"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"inspect", folder + "/" + c.file};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        const test::EngineRun run =
            test::run_engine(args, {{"QUORVEL_HOME", home}, {"QUORVEL_MAX_MEMORY_FLOOR_MB", "1"}});
        EXPECT_EQ(run.code, c.code) << c.file << " " << c.limit[0] << "\n" << run.err;
        EXPECT_THAT(run.err, StartsWith(c.message)) << c.file;
        EXPECT_EQ(run.out, "") << c.file;
    }
    // Without limits both read in full.
    for (const char* file : {"long.xlsx", "statement.pdf"}) {
        const test::EngineRun run =
            test::run_engine({"inspect", folder + "/" + file}, {{"QUORVEL_HOME", home}});
        EXPECT_EQ(run.code, 0) << file << "\n" << run.err;
    }
    for (const auto& entry : fs::directory_iterator(home + "/tmp"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("read-"))
            << "a stopped read left its folder";
}

}  // namespace
}  // namespace quorvel
