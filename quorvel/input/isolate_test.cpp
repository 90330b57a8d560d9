#include "isolate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "command_limits.h"
#include "errors.h"
#include "test_support.h"

extern char** environ;

namespace quorvel::isolate {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Ran {
    // The exit code, or the negated signal number when a signal ended the process: SIGKILL gives
    // -9.
    int code;
    std::string out;
};

// Runs the engine as a read worker, writes `input` to its stdin and keeps stdin open
// until it exits (unless `close_stdin`), so that the stdin watch does not end it early.
Ran run_worker(const std::string& input, bool close_stdin = false) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // File actions run in the order they were added, so the pipe ends are already copied to 0 and
    // 1 here. Closing the rest drops the worker's own copy of in[1], which would keep its stdin
    // open after the test closes the write end.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {const_cast<char*>(QUORVEL_ENGINE_PATH), const_cast<char*>("--read-worker"),
                    nullptr};
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, QUORVEL_ENGINE_PATH, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    if (close_stdin) close(in[1]);
    std::string text;
    char buffer[4096];
    while (ssize_t n = read(out[0], buffer, sizeof buffer)) {
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    // Waits only after the output was drained: a worker blocked on a full pipe would not exit, and
    // both sides would hang.
    waitpid(pid, &status, 0);
    if (!close_stdin) close(in[1]);
    close(out[0]);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), text};
}

// Members are built in the order written, so dir_ must stay ahead of home_, and home_ ahead of
// home_env_, which each use the one before.
class Isolate : public ::testing::Test {
  protected:
    void SetUp() override { limits::configure(0, 0); }
    void TearDown() override { set_worker_program(QUORVEL_ENGINE_PATH); }

    test::TempDir dir_{"isolate_test"};
    fs::path home_ = dir_.path();
    test::ScopedEnv home_env_{"QUORVEL_HOME", home_.string()};
    test::ScopedEnv floor_env_{"QUORVEL_MAX_MEMORY_FLOOR_MB", std::nullopt};
    test::ScopedEnv memory_env_{"QUORVEL_MAX_MEMORY_MB", std::nullopt};
    test::ScopedEnv minutes_env_{"QUORVEL_MAX_MINUTES", std::nullopt};
    // A stand-in worker: a shell script that ignores its request.
    fs::path fake_worker(const std::string& body) {
        fs::path script = home_ / ("worker" + std::to_string(++scripts_) + ".sh");
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before it can be started.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
        set_worker_program(script);
        return script;
    }
    std::vector<fs::path> read_folders() {
        std::vector<fs::path> found;
        if (!fs::exists(home_ / "tmp")) return found;
        for (const auto& entry : fs::directory_iterator(home_ / "tmp"))
            if (entry.path().filename().string().starts_with("read-"))
                found.push_back(entry.path());
        return found;
    }
    // Joins the JSON line as text: the path goes in unescaped, so it must hold no quote or
    // backslash, and extra must bring its own leading comma.
    std::string request_for(const fs::path& file, const std::string& extra = "") {
        return R"({"path": ")" + file.string() + R"(", "spill": ")" + home_.string() + "\"" +
               extra + "}\n";
    }
    int scripts_ = 0;
};

TEST_F(Isolate, WorkerRefusesRequestsItCannotUse) {
    const fs::path file = home_ / "missing.csv";
    struct Case {
        std::string input;
        bool close_stdin;
        int code;
    } cases[] = {
        {"", true, 7},
        {"not json\n", false, 2},
        {"[1, 2]\n", false, 2},
        {R"({"path": 1, "spill": "/tmp"})"
         "\n",
         false, 2},
        {request_for(file, R"(, "memory_mb": -1)"), false, 2},
        {request_for(file, R"(, "memory_mb": 16777217)"), false, 2},
        {request_for(file, R"(, "address_mb": 33554433)"), false, 2},
        {request_for(file, R"(, "time_s": 31536001)"), false, 2},
        {request_for(file, R"(, "time_s": "soon")"), false, 2},
        {request_for(file, R"(, "cores": -1)"), false, 2},
        {request_for(file, R"(, "cores": "two")"), false, 2},
        {request_for(file, R"(, "parent_pid": 1)"), false, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_worker(c.input, c.close_stdin).code, c.code) << c.input;
    }
}

TEST_F(Isolate, WorkerReportsAFileItCannotReadOnItsFirstLine) {
    // The failure travels in the line and the worker still exits with 0, so the exit code alone
    // does not reveal a failed read.
    Ran ran = run_worker(request_for(home_ / "missing.csv", R"(, "memory_mb": 0, "lang": "de")"));
    EXPECT_EQ(ran.code, 0);
    auto line = nlohmann::json::parse(ran.out.substr(0, ran.out.find('\n')));
    EXPECT_EQ(line["error"]["kind"], "load");
    EXPECT_THAT(line["error"]["message"].get<std::string>(), HasSubstr("missing.csv"));
}

// The line that announces a table keeps the protocol's order of keys.
TEST_F(Isolate, WorkerAnnouncesATableInTheProtocolsKeyOrder) {
    const fs::path file = home_ / "order.csv";
    std::ofstream(file) << "b,a\n1,2\n";
    Ran ran = run_worker(request_for(file, R"(, "memory_mb": 0)"));
    EXPECT_EQ(ran.code, 0);
    // Matches the raw text, since parsing into nlohmann::json would sort the keys and hide their
    // order; sorted, delimiter would follow columns and rows would come last.
    EXPECT_THAT(
        ran.out.substr(0, ran.out.find('\n')),
        ::testing::MatchesRegex(R"(\{"ok":\{"columns":\["b","a"\],"header_line":1,"rows":1,)"
                                R"("delimiter":",","notes":\[\]\}\})"));
}

// A memory stop that a database limit typed with --memory-limit caused names that
// option; the same stop under the command's limit names --max-memory-mb.
TEST_F(Isolate, ADatabaseMemoryStopNamesTheOptionThatSetTheLimit) {
    fake_worker(
        R"(echo '{"error": {"kind": "memory", "message": "Out of Memory Error"}}'; sleep 1)");
    // In the first case the worker gets the very limit that was typed, so the message names the
    // option. In the second it gets 2048MB although 8000MB was typed, so the command's limit of
    // 4096 is named.
    struct Case {
        const char* typed;
        const char* given;  // the worker's database limit: the typed one or the share
        const char* expect;
    } cases[] = {
        {"500MB", "500MB", "the database limit of 500MB set with --memory-limit"},
        {"8000MB", "2048MB", "the limit of 4,096 MB"},
    };
    for (const auto& c : cases) {
        limits::note_typed_database_limit(c.typed);
        try {
            worker_stream(home_ / "data.csv", {{"memory_limit", c.given}}, {4096, 0});
            ADD_FAILURE() << "no stop";
        } catch (const LimitStop& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expect)) << c.typed;
        }
    }
    // The noted limit outlives the calls above, so it is cleared before other tests build their
    // messages.
    limits::note_typed_database_limit(std::nullopt);
}

TEST_F(Isolate, WorkerWithoutAParentRequestEndsWhenStdinCloses) {
    // The request arrives, then the parent is gone: the worker must not linger.
    Ran ran = run_worker(request_for(home_ / "missing.csv"), true);
    // The worker races with the closing pipe: it may report the missing file first and exit with
    // 0, or notice the closed stdin first and exit with 7.
    EXPECT_THAT(ran.code, ::testing::AnyOf(0, 7));
}

// Exit code 75 is MEMORY_EXIT and becomes a memory stop, as does an error line of kind memory,
// even with an empty message. With a limit of 0 the text speaks of what the computer could give.
// The other endings, a line that is not JSON included, become WorkerRefused.
TEST_F(Isolate, ParentTurnsAWorkerThatDiesIntoTheRightFailure) {
    struct Case {
        const char* script;
        int64_t memory_mb;
        const char* expect;  // "refused", "memory"
        const char* detail;
    } cases[] = {
        {"exit 9", 0, "refused", "exit code 9"},
        {"exit 75", 4096, "memory", "4,096 MB"},
        {"exit 75", 0, "memory", "more memory than this computer could give it"},
        // A crash is a crash under any limit; only the memory watch's code is memory.
        {"kill -SEGV $$", 100000, "refused", "the reader crashed on it (the file may be damaged)"},
        {"kill -SEGV $$", 0, "refused", "the reader crashed on it"},
        {"kill -KILL $$", 4096, "refused", "stopped from outside (SIGKILL)"},
        {R"(echo '{"error": {"kind": "memory", "message": ""}}'; sleep 1)", 4096, "memory",
         "than the limit of 4,096 MB"},
        {R"(echo '{"error": {"kind": "memory", "message": "Out of Memory Error"}}'; sleep 1)", 0,
         "memory", "than this computer could give it"},
        {"echo 'this is not json'", 0, "refused", "data.csv"},
    };
    for (const auto& c : cases) {
        fake_worker(c.script);
        try {
            worker_stream(home_ / "data.csv", {}, {c.memory_mb, 0});
            ADD_FAILURE() << c.script << " was not reported";
        } catch (const WorkerRefused& e) {
            EXPECT_STREQ(c.expect, "refused") << c.script;
            EXPECT_THAT(e.what(), HasSubstr(c.detail)) << c.script;
        } catch (const LimitStop& e) {
            EXPECT_STREQ(c.expect, "memory") << c.script;
            EXPECT_EQ(e.kind, LimitStop::Kind::memory);
            EXPECT_EQ(e.exit_code(), 5);
            EXPECT_THAT(e.what(), HasSubstr(c.detail)) << c.script;
        }
        // worker_stream threw, so the test holds no read to destroy; the folder must already be
        // gone here.
        EXPECT_THAT(read_folders(), ::testing::IsEmpty()) << c.script;
    }
}

TEST_F(Isolate, AWorkerPastTheTimeLimitIsKilledAndReportedAsTheTimeLimit) {
    limits::configure(0, 0.005);  // 0.3 seconds
    // exec puts sleep in the shell's own process, so killing the worker's pid ends it. As a child
    // of the shell, sleep would live on and hold the output pipe open.
    fake_worker("exec sleep 30");
    auto started = std::chrono::steady_clock::now();
    try {
        worker_stream(home_ / "slow.csv", {}, limits::active());
        FAIL() << "the read was not stopped";
    } catch (const LimitStop& e) {
        EXPECT_EQ(e.kind, LimitStop::Kind::time);
        EXPECT_EQ(e.limit, 0.005);
        EXPECT_THAT(e.what(),
                    HasSubstr("Reading slow.csv took longer than the time limit of 0.005 minutes"));
    }
    // Well under the script's 30 seconds, so this holds only if the worker was killed, with slack
    // for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_THAT(read_folders(), ::testing::IsEmpty());
}

TEST_F(Isolate, WorkerThatAnnouncesATableButSendsNoStreamFailsTheRead) {
    fake_worker(R"(echo '{"ok": {"columns": ["a"], "rows": 1}}'; exit 0)");
    auto read = worker_stream(home_ / "data.csv", {}, {0, 0});
    EXPECT_EQ(read->first_line()["ok"]["rows"], 1);
    try {
        arrow_ipc::StreamReader reader(read->stream());
        FAIL();
    } catch (const arrow_ipc::StreamError&) {
        // The script exited with 0 and was not stopped, so fail has no better cause to report and
        // passes on the StreamError.
        EXPECT_THROW(read->fail(std::current_exception()), arrow_ipc::StreamError);
    }
}

// The engine itself, reading through its worker; `out` holds both its outputs.
Ran run_engine(const std::vector<std::string>& args, const test::Env& env) {
    test::EngineRun run = test::run_engine(args, env);
    return {run.code, run.out + run.err};
}

TEST_F(Isolate, EngineStopsAReadOverTheMemoryLimitWithExit5) {
    fs::path file = home_ / "wide.csv";
    {
        std::ofstream out(file);
        out << "id,text\n";
        for (int i = 0; i < 200000; ++i) out << i << ",some text that takes room " << i << "\n";
    }
    // The floor is lowered to 1 MB for this run; otherwise the 8 MB asked for would be raised to
    // 4,096 MB.
    Ran ran = run_engine({"inspect", file.string(), "--max-memory-mb", "8"},
                         {{"QUORVEL_HOME", home_.string()}, {"QUORVEL_MAX_MEMORY_FLOOR_MB", "1"}});
    EXPECT_EQ(ran.code, 5) << ran.out;
    EXPECT_THAT(ran.out, HasSubstr("wide.csv needs more memory than the limit of 8 MB"));
    EXPECT_THAT(read_folders(), ::testing::IsEmpty());
}

// The engine reads through its worker; a file name that is not UTF-8 reaches the worker
// byte for byte.
TEST_F(Isolate, EngineReadsThroughItsWorker) {
    // In the first file the comma is a decimal sign, so the semicolon must win, and the row with
    // an empty amount still counts. The second name holds the byte E9, which is not valid UTF-8
    // there; how it is printed is left open, so only the text from .csv on is expected.
    struct Case {
        std::string name, text, shown;
    } cases[] = {
        {"small.csv", "Ref;Amount\nA1;1,50\nA2;\n",
         "small.csv: 2 rows, header on line 1, delimiter ';'"},
        {"caf\xE9.csv", "a,b\n1,2\n", ".csv: 1 row, header on line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(home_ / c.name) << c.text;
        Ran ran =
            run_engine({"inspect", (home_ / c.name).string()}, {{"QUORVEL_HOME", home_.string()}});
        EXPECT_EQ(ran.code, 0) << ran.out;
        EXPECT_THAT(ran.out, HasSubstr(c.shown));
        EXPECT_THAT(read_folders(), ::testing::IsEmpty());
    }
}


// The worker's read of `file` into table "worker" of `con` against the reader's own in
// this process: the same refusal and no table, or the same table, row for row in the
// file's order.
void expect_read_as_in_process(Connection& con, const fs::path& file) {
    std::optional<load::TableInfo> local, worker;
    std::string local_error, worker_error;
    try {
        local = load::load_table_local(con, file, "local");
    } catch (const LoadError& e) {
        local_error = e.what();
    }
    try {
        worker = load_table(con, file, "worker");
    } catch (const LoadError& e) {
        worker_error = e.what();
    }
    EXPECT_EQ(worker_error, local_error);
    ASSERT_EQ(worker.has_value(), local.has_value());
    if (!local) {
        EXPECT_EQ(con.scalar("SELECT count(*) FROM duckdb_tables() WHERE table_name = 'worker'"),
                  "0");
        return;
    }
    EXPECT_EQ(worker->columns, local->columns);
    EXPECT_EQ(worker->rows, local->rows);
    EXPECT_EQ(worker->header_line, local->header_line);
    EXPECT_EQ(worker->delimiter, local->delimiter);
    EXPECT_EQ(worker->notes, local->notes);
    EXPECT_EQ(con.scalar("SELECT count(*) FROM (SELECT row_number() OVER () AS __n, * FROM "
                         "worker) __w FULL JOIN (SELECT row_number() OVER () AS __n, * FROM "
                         "local) __l ON __w.__n = __l.__n AND __w::VARCHAR IS NOT DISTINCT FROM "
                         "__l::VARCHAR WHERE __w.__n IS NULL OR __l.__n IS NULL"),
              "0");
    con.exec("DROP TABLE worker");
    con.exec("DROP TABLE local");
}

// A large delimited file goes out as DuckDB reads it, unless it needs repair; when DuckDB
// refuses a row far into it, the read starts over as the ordinary one. Either way the engine holds what the
// reader holds in its own process, or the same refusal and no table.
TEST_F(Isolate, AStreamedFileArrivesAsTheReaderReadsItInProcess) {
    // Past the megabyte below which a worker reads whole, and past one batch of rows.
    constexpr int ROWS = 300000, LATE = 290000;
    struct Case {
        std::string name, header, late_row;
        bool refused;
        std::string eol = "\n";
    } cases[] = {
        {"plain.csv", "id,,amount,\n", "", false},
        {"latin1.csv", "id,name,amount\n", "9,Caf\xE9,1.00\n", false},
        {"padded.csv", "id,name,amount\n", "9,Lee,6,,\n", false},
        {"repaired.csv", "id,name,amount\n", "9,\"ACME\" Ltd,6\n", false},
        {"long.csv", "id,name,amount\n", "9," + std::string(3 << 20, 'x') + ",6\n", true},
        // Past the sampled lines, where DuckDB, given the header's names, no longer looks.
        {"empty_line.csv", "id,name,amount\n", "\n", false},
        {"short_row.csv", "id,name,amount\n", "9\n", false},
        {"stray_quote.csv", "id,name,amount\n", "9,ab\"c,6\n", false},
        {"quoted.csv", "id,name,amount\n", "9,\"a,\n\"\"b\"\"\",6\n", false},
        {"crlf.csv", "id,name,amount\r\n", "9,x,6\r\n", false, "\r\n"},
        {"bom.csv", "\xEF\xBB\xBFid,name,amount\n", "9,x,6\n", false},
        {"above.csv", "exported 2024\n\nid,name,amount\n", "", false},
    };
    Database db;
    Connection con(db);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = home_ / c.name;
        {
            std::ofstream out(file, std::ios::binary);
            out << c.header;
            for (int i = 0; i < ROWS; ++i) {
                if (i == LATE && !c.late_row.empty()) out << c.late_row;
                out << i << ',' << (i % 7 ? "n" : "") << ',' << i % 100 << ".5"
                    << (c.header.ends_with(",\n") ? "," : "") << c.eol;
            }
        }
        expect_read_as_in_process(con, file);
    }
    // Parquet of typed columns, every one of them cast to text on the way.
    const fs::path parquet = home_ / "typed.parquet";
    con.exec("COPY (SELECT i, md5(i::VARCHAR) AS h, CASE WHEN i % 5 = 0 THEN NULL ELSE i * 1.5 "
             "END AS d, DATE '2024-01-01' + (i % 400)::INT AS day, [i, NULL] AS l, {'k': i} AS s "
             "FROM range(300000) r(i)) TO " +
             lit(parquet.string()) + " (FORMAT parquet)");
    expect_read_as_in_process(con, parquet);
    EXPECT_THAT(read_folders(), ::testing::IsEmpty());
}

// Two large files read side by side, each worker on its part of the cores (the larger
// file's the larger part), arrive as each is read in process, in the files' order.
TEST_F(Isolate, LargeFilesReadSideBySideArriveAsReadInProcess) {
    const fs::path small = home_ / "small.csv", large = home_ / "large.csv";
    for (const auto& [file, rows] : {std::pair{small, 150000}, std::pair{large, 450000}}) {
        std::ofstream out(file, std::ios::binary);
        out << "id,name,amount\n";
        for (int i = 0; i < rows; ++i) out << i << ",n" << i % 13 << ',' << i % 100 << ".5\n";
    }
    Database db;
    Connection con(db);
    const auto loaded = load_tables(con, {{small, "w_small"}, {large, "w_large"}});
    ASSERT_EQ(loaded.size(), 2u);
    for (const auto& [file, table, info] :
         {std::tuple{small, "w_small", loaded[0]}, std::tuple{large, "w_large", loaded[1]}}) {
        SCOPED_TRACE(file.filename().string());
        const load::TableInfo local = load::load_table_local(con, file, "local");
        EXPECT_EQ(info.columns, local.columns);
        EXPECT_EQ(info.rows, local.rows);
        // Numbered rows, so that a row out of the file's order counts as a difference.
        EXPECT_EQ(con.scalar("SELECT count(*) FROM (SELECT row_number() OVER () AS __n, * FROM " +
                             std::string(table) +
                             " EXCEPT ALL SELECT row_number() OVER () AS __n, * FROM local)"),
                  "0");
        con.exec("DROP TABLE local");
    }
    EXPECT_THAT(read_folders(), ::testing::IsEmpty());
}

// A stream whose rows are counted after it is only whole with a sound count that matches
// what arrived; anything else is a reader that stopped, and leaves no table.
TEST_F(Isolate, AStreamCountedAtItsEndNeedsItsCount) {
    const fs::path stream = home_ / "two_rows.arrow";
    {
        arrow_ipc::StringSink sink;
        arrow_ipc::StreamWriter writer(sink, {"a"});
        arrow_ipc::TextBatch batch(1);
        batch.append(0, "x");
        batch.append_null(0);
        writer.write(batch);
        writer.finish();
        std::ofstream(stream, std::ios::binary) << sink.bytes;
    }
    std::ofstream(home_ / "data.csv") << "a\nx\n\n";
    const std::string head =
        R"(echo '{"ok": {"columns": ["a"], "header_line": 1, "rows": null, "delimiter": ",", "notes": []}}'; cat ')" +
        stream.string() + "'; ";
    struct Case {
        std::string tail;
        bool loads;
    } cases[] = {
        {R"(echo '{"rows": 2}')", true},
        {"", false},
        {R"(echo '{"rows": 3}')", false},
        {R"(echo '{"rows": -1}')", false},
        {R"(echo '{"rows": 2, "again": true}')", false},
        {R"(echo 'not json')", false},
        // Starting over needs the ordinary read's first line.
        {R"(echo '{"again": true}')", false},
    };
    Database db;
    Connection con(db);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        fake_worker(head + c.tail + "; exit 0");
        try {
            load::TableInfo info = load_table(con, home_ / "data.csv", "t");
            EXPECT_TRUE(c.loads);
            EXPECT_EQ(info.rows, 2);
            EXPECT_EQ(con.scalar("SELECT count(*) FROM t WHERE a IS NULL"), "1");
            con.exec("DROP TABLE t");
        } catch (const LoadError& e) {
            EXPECT_FALSE(c.loads) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("the reader stopped unexpectedly"));
            EXPECT_EQ(con.scalar("SELECT count(*) FROM duckdb_tables() WHERE table_name = 't'"),
                      "0");
        }
    }
    EXPECT_THAT(read_folders(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorvel::isolate
