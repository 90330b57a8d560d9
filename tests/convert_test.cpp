/*
 * Runs the engine's convert command through a shell on small and very wide CSV files and checks
 * its exit code and the JSON reply on standard output. After a success the Parquet copy is read
 * back with SQL, so the file is tested as well as the reply. After a failure, what stood at the
 * output path must be untouched. The tests work inside one temporary folder, which also holds the
 * engine's data home and is removed after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "duck.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Standard output and exit code of one run; a code of -1 means the command did not exit normally.
struct Ran {
    int code;
    std::string out;
};

class Convert : public ::testing::Test {
  protected:
    // The process id keeps test programs running at the same time apart. Tests within one process
    // reuse the same name, so they rely on TearDown to clear the folder in between.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("convert_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The shell splits `args`, so file names in it must come quoted from path(). Standard error is
    // dropped to leave only the reply in `out`, and the empty standard input means the engine
    // cannot wait for a terminal.
    Ran convert(const std::string& args) {
        std::string command = "QUORVEL_HOME='" + (dir_ / "home").string() + "' '" +
                              QUORVEL_ENGINE_PATH + "' convert " + args + " 2>/dev/null </dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        // The pipe has been read to its end before this wait. Waiting first could hang, with the
        // engine blocked on a full pipe.
        int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }
    // Quotes a name in the test folder for the shell; the name must not contain a single quote
    // itself. The shell joins adjacent pieces, so "--work-dir=" can stand directly before the
    // result.
    std::string path(const std::string& name) {
        std::string quoted = "'";
        quoted += (dir_ / name).string();
        quoted += '\'';
        return quoted;
    }
    fs::path dir_;
};

// Files as wide as Quorvel reads load and convert, dense or mostly empty: neither the
// worker's database nor the Parquet writer may run out of a limit sized for narrow files.
TEST_F(Convert, FilesOfTwoThousandColumnsConvert) {
    struct Case {
        const char* name;
        int rows;
        bool dense;
    } cases[] = {{"dense.csv", 1000, true}, {"sparse.csv", 150, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The enclosing block closes the stream, so the whole file is on disk before the
            // engine opens it.
            std::ofstream out(dir_ / c.name);
            for (int col = 0; col < 2000; ++col) out << (col ? "," : "") << "column name " << col;
            out << '\n';
            for (int row = 0; row < c.rows; ++row) {
                for (int col = 0; col < 2000; ++col) {
                    if (col) out << ',';
                    // The comma is written even when the value is not, so sparse rows still have
                    // 2000 fields, five of them filled (columns 0, 400, 800, 1200 and 1600). Row
                    // 3, column 400 gives 1200 % 97 = 36.
                    if (c.dense || col % 400 == 0) out << row * col % 97;
                }
                out << '\n';
            }
        }
        Ran ran = convert(path(c.name) + " " + path("wide.parquet"));
        // A reply names all 2000 columns, so only its start is shown on failure.
        ASSERT_EQ(ran.code, 0) << ran.out.substr(0, 300);
        auto reply = nlohmann::json::parse(ran.out);
        EXPECT_EQ(reply["rows"], c.rows);
        EXPECT_EQ(reply["columns"].size(), 2000u);
        Database db;
        Connection con(db);
        // Both cases write wide.parquet; a first copy left in place would show here as 1000 rows
        // instead of 150.
        EXPECT_EQ(con.scalar("SELECT count(*) FROM read_parquet(" +
                             lit((dir_ / "wide.parquet").string()) + ")"),
                  std::to_string(c.rows));
    }
}

TEST_F(Convert, WritesAnAllTextCopyAndRepliesInOneLine) {
    std::ofstream(dir_ / "in.csv") << "Payouts\n\nRef,Name,Amount\nA1,Zürich,10\nA2,,20\n";
    Ran ran =
        convert(path("in.csv") + " " + path("out.parquet") + " --work-dir=" + path("missing"));
    ASSERT_EQ(ran.code, 0) << ran.out;
    // Compared as text rather than parsed, so the order of the keys and the single closing newline
    // are tested too.
    EXPECT_EQ(ran.out,
              "{\"rows\":2,\"header_line\":3,\"columns\":[\"Ref\",\"Name\",\"Amount\"],"
              "\"delimiter\":\",\","
              "\"file\":\"" +
                  (dir_ / "in.csv").string() + "\",\"notes\":[]}\n");
    Database db;
    Connection con(db);
    auto copy = lit((dir_ / "out.parquet").string());
    // DESCRIBE gives one row per column. Amount holds only digits and must still be stored as
    // text.
    EXPECT_EQ(con.scalar("SELECT string_agg(column_type, ',') FROM (DESCRIBE SELECT * FROM " +
                         copy + ")"),
              "VARCHAR,VARCHAR,VARCHAR");
    // The empty Name of A2 must arrive as NULL, not as an empty string.
    EXPECT_EQ(con.scalar("SELECT count(*) FROM " + copy + " WHERE Name IS NULL"), "1");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".convert-"));
}

TEST_F(Convert, ReplacesAnExistingCopyAndEscapesNonAsciiInTheReply) {
    std::ofstream(dir_ / "in.csv") << "Größe,Ort\n1,Zürich\n";
    // Not a Parquet file, so the query below can succeed only if it was replaced.
    std::ofstream(dir_ / "out.parquet") << "previous";
    fs::create_directories(dir_ / "work");
    Ran ran = convert(path("in.csv") + " " + path("out.parquet") + " --work-dir=" + path("work"));
    ASSERT_EQ(ran.code, 0) << ran.out;
    EXPECT_THAT(ran.out, ::testing::HasSubstr(R"("columns":["Gr\u00f6\u00dfe","Ort"])"));
    Database db;
    Connection con(db);
    // The reply escapes the umlauts, but the column name and value in the file must keep the real
    // characters.
    EXPECT_EQ(con.scalar("SELECT \"Größe\" || Ort FROM " + lit((dir_ / "out.parquet").string())),
              "1Zürich");
    EXPECT_TRUE(fs::is_empty(dir_ / "work"));
}

TEST_F(Convert, FailuresReplyWithASentenceAndLeaveOutAlone) {
    std::ofstream(dir_ / "in.csv") << "a,b\n1,2\n";
    std::ofstream(dir_ / "empty.csv");
    std::ofstream(dir_ / "old.parquet") << "previous";
    struct Case {
        std::string args;
        int code;
        const char* error_has;
    } cases[] = {
        {path("empty.csv") + " " + path("old.parquet"), 2, "empty.csv is empty."},
        {path("none.csv") + " " + path("old.parquet"), 2, "File not found"},
        {path("in.csv") + " " + path("no/such/out.parquet"), 3, "couldn't write"},
        // The copy is written, but cannot be moved over a folder: its work folder still goes.
        {path("in.csv") + " " + path("taken"), 3, "couldn't write"},
    };
    // A folder with something in it stands where the copy should go; the inner folder later shows
    // that the engine did not clear the way by deleting it.
    fs::create_directories(dir_ / "taken" / "inside");
    for (const auto& c : cases) {
        Ran ran = convert(c.args);
        EXPECT_EQ(ran.code, c.code) << c.args;
        auto reply = nlohmann::json::parse(ran.out);
        ASSERT_TRUE(reply["error"].is_string()) << ran.out;
        EXPECT_THAT(reply["error"].get<std::string>(), ::testing::HasSubstr(c.error_has));
    }
    std::ifstream old(dir_ / "old.parquet");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "previous");
    // A missing parent folder of the output is an error and must not be created.
    EXPECT_FALSE(fs::exists(dir_ / "no"));
    EXPECT_TRUE(fs::exists(dir_ / "taken" / "inside"));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".convert-"));
}

}  // namespace
}  // namespace quorvel
