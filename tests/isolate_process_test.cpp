// The read worker's guarantees, shown with real engine processes: a killed engine takes
// its worker with it and the next command cleans up, concurrent commands keep each
// other's files, and the limits end a command with their exit codes and replies.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Generous bound for things that take moments; only a hang runs into it.
constexpr auto patience = std::chrono::seconds(10);

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether `pid` still runs: a zombie or a process that is gone does not.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

std::vector<pid_t> children_of(pid_t pid) {
    const std::string id = std::to_string(pid);
    std::ifstream in("/proc/" + id + "/task/" + id + "/children");
    std::vector<pid_t> found;
    for (pid_t child; in >> child;) found.push_back(child);
    return found;
}

// Polls `ready` until it holds; false when it never did within the patience.
bool eventually(const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return ready();
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct Ran {
    int code;
    std::string out;
    std::string err;
};

class EngineProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("isolate_process_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        home_ = dir_ / "home";
        tmp_ = home_ / "tmp";
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts the engine with `args` in a clean environment of its own data home; stdout
    // and stderr go to files that run() or finish() read back.
    pid_t start(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.starts_with("QUORVEL_")) continue;
            environment.push_back(entry);
        }
        environment.push_back("QUORVEL_HOME=" + home_.string());
        for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        std::vector<std::string> words{QUORVEL_ENGINE_PATH};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        const int run = ++runs_;
        const std::string out = (dir_ / ("out" + std::to_string(run))).string();
        const std::string err = (dir_ / ("err" + std::to_string(run))).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        int spawned =
            posix_spawn(&pid, QUORVEL_ENGINE_PATH, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        outputs_[pid] = run;
        started_.push_back(pid);
        return pid;
    }

    Ran finish(pid_t pid) {
        int code = exit_code_of(pid);
        std::erase(started_, pid);
        const std::string run = std::to_string(outputs_[pid]);
        return {code, slurp(dir_ / ("out" + run)), slurp(dir_ / ("err" + run))};
    }

    Ran run(const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {}) {
        return finish(start(args, env));
    }

    // The names at the top level of the data home's tmp folder.
    std::vector<std::string> tmp_names() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(tmp_, ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::vector<std::string> tmp_names_starting(const std::string& prefix) {
        std::vector<std::string> names;
        for (auto& name : tmp_names())
            if (name.starts_with(prefix)) names.push_back(name);
        return names;
    }

    fs::path small_csv() {
        fs::path file = dir_ / "small.csv";
        std::ofstream(file) << "Ref,Amount\nA1,1.50\nA2,2.00\n";
        return file;
    }

    fs::path dir_, home_, tmp_;
    std::vector<pid_t> started_;
    std::map<pid_t, int> outputs_;
    int runs_ = 0;
};

TEST_F(EngineProcess, KillingTheEngineEndsItsWorker) {
    // The worker waits before reading, so the engine is certainly killed mid-read.
    pid_t engine = start({"inspect", small_csv().string()}, {{"QUORVEL_READ_DELAY_S", "60"}});
    pid_t worker = 0;
    ASSERT_TRUE(eventually([&] {
        auto children = children_of(engine);
        if (!children.empty()) worker = children.front();
        return worker != 0;
    })) << "the engine started no worker";
    ASSERT_TRUE(running(worker));

    kill(engine, SIGKILL);
    EXPECT_EQ(finish(engine).code, -SIGKILL);
    EXPECT_TRUE(eventually([&] { return !running(worker); })) << "the worker outlived its engine";
}

TEST_F(EngineProcess, TheNextCommandSweepsWhatAKilledRunLeft) {
    // A user's own folder with a worker folder's name, but without the engine's marker.
    fs::create_directories(tmp_ / "read-reports");
    std::ofstream(tmp_ / "read-reports" / "march.txt") << "mine\n";

    // Windows-1252 text: the worker reads it through a UTF-8 copy in the tmp folder. The
    // file is large enough that the copy lives for a while.
    fs::path legacy = dir_ / "legacy.csv";
    {
        std::ofstream out(legacy, std::ios::binary);
        out << "Empf\xe4nger;Betrag\n";
        for (int i = 0; i < 200000; ++i) out << "M\xfcller " << i << ";" << i << ",50\n";
    }
    pid_t engine = start({"inspect", legacy.string()});
    pid_t worker = 0;
    ASSERT_TRUE(eventually([&] {
        auto children = children_of(engine);
        if (!children.empty()) worker = children.front();
        return worker != 0 || !running(engine);
    }));
    ASSERT_NE(worker, 0) << "the engine ended before it started a worker";
    // Held still the moment its copy exists, the worker can neither finish nor tidy up.
    ASSERT_TRUE(eventually([&] {
        if (tmp_names_starting("quorvel-").empty()) return !running(worker);
        kill(worker, SIGSTOP);
        return true;
    }));
    ASSERT_THAT(tmp_names_starting("quorvel-"), ::testing::SizeIs(1))
        << "the worker ended before its UTF-8 copy was seen";

    kill(engine, SIGKILL);
    finish(engine);
    EXPECT_TRUE(eventually([&] { return !running(worker); }))
        << "a stopped worker outlived its engine";

    const std::string copy = tmp_names_starting("quorvel-").front();
    EXPECT_THAT(copy, ::testing::MatchesRegex("quorvel-[a-z0-9]{8}\\.csv"));
    EXPECT_THAT(tmp_names_starting(".live-"),
                UnorderedElementsAre(".live-" + std::to_string(engine)));
    ASSERT_EQ(tmp_names_starting("read-").size(), 2u);

    Ran next = run({"inspect", small_csv().string()});
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_THAT(tmp_names_starting("quorvel-"), IsEmpty());
    EXPECT_THAT(tmp_names_starting(".live-"), IsEmpty());
    EXPECT_THAT(tmp_names_starting("read-"), UnorderedElementsAre("read-reports"));
    EXPECT_EQ(slurp(tmp_ / "read-reports" / "march.txt"), "mine\n");
}

TEST_F(EngineProcess, ACommandKeepsWhatItFindsWhileAnotherIsAlive) {
    const fs::path file = small_csv();
    pid_t second = start({"inspect", file.string()}, {{"QUORVEL_READ_DELAY_S", "0.5"}});
    // Once its worker runs, the second command has marked itself alive and swept.
    ASSERT_TRUE(eventually([&] { return !children_of(second).empty() || !running(second); }));
    ASSERT_TRUE(running(second));
    kill(second, SIGSTOP);

    // Leftovers of a dead run, which only the last command out may remove.
    fs::create_directories(tmp_ / "read-deadrun");
    std::ofstream(tmp_ / "read-deadrun" / ".quorvel-own");
    std::ofstream(tmp_ / "read-deadrun" / "stderr.txt") << "\n";
    std::ofstream(tmp_ / "quorvel-deadcopy.csv") << "a,b\n";

    auto before = tmp_names();
    std::sort(before.begin(), before.end());
    Ran first = run({"inspect", file.string()});
    EXPECT_EQ(first.code, 0) << first.err;
    auto after = tmp_names();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "a sweep ran while another command was alive";
    EXPECT_THAT(after, ::testing::IsSupersetOf({std::string("read-deadrun"),
                                                std::string("quorvel-deadcopy.csv"),
                                                ".live-" + std::to_string(second)}));

    kill(second, SIGCONT);
    Ran last = finish(second);
    EXPECT_EQ(last.code, 0) << last.err;
    EXPECT_THAT(tmp_names_starting("read-"), IsEmpty());
    EXPECT_THAT(tmp_names_starting("quorvel-"), IsEmpty());
    EXPECT_THAT(tmp_names_starting(".live-"), IsEmpty());
}

TEST_F(EngineProcess, LimitsEndTheCommandWithTheirCodeAndReply) {
    const std::string time_message =
        "Reading slow.csv took longer than the time limit of 0.05 minutes, so Quorvel stopped "
        "and kept nothing. Raise it with --max-minutes (0 switches it off) or, in the app, in "
        "Settings > Limits.";
    const std::string memory_message =
        "slow.csv needs more memory than the limit of 8 MB, so Quorvel stopped and kept "
        "nothing. Raise it with --max-memory-mb (0 switches it off) or, in the app, in "
        "Settings > Limits.";
    // Three seconds, so that a slow start (a sanitizer build, a busy machine) still reaches
    // the read before the limit does.
    const std::map<std::string, std::string> slow{{"QUORVEL_READ_DELAY_S", "60"}};
    const std::map<std::string, std::string> tiny_floor{{"QUORVEL_MAX_MEMORY_FLOOR_MB", "1"}};
    struct Case {
        std::string command;
        std::vector<std::string> limit;
        std::map<std::string, std::string> env;
        int code;
        std::string message;
        std::optional<nlohmann::json> reply;  // nullopt: nothing on stdout
    } cases[] = {
        {"inspect", {"--max-minutes", "0.05"}, slow, 6, time_message, std::nullopt},
        {"convert",
         {"--max-minutes=0.05"},
         slow,
         6,
         time_message,
         nlohmann::json{
             {"error", {{"kind", "time_limit"}, {"limit", 0.05}, {"message", time_message}}}}},
        {"convert",
         {"--max-memory-mb", "8"},
         tiny_floor,
         5,
         memory_message,
         nlohmann::json{
             {"error", {{"kind", "memory_limit"}, {"limit", 8}, {"message", memory_message}}}}},
    };
    const fs::path file = dir_ / "slow.csv";
    {
        std::ofstream out(file);
        out << "id,text\n";
        for (int i = 0; i < 20000; ++i) out << i << ",some text that takes room " << i << "\n";
    }
    const fs::path copy = dir_ / "copy.parquet";
    for (const auto& c : cases) {
        std::vector<std::string> args{c.command, file.string()};
        if (c.command == "convert") args.push_back(copy.string());
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        Ran ran = run(args, c.env);
        const std::string label = c.command + " " + c.limit.front();
        EXPECT_EQ(ran.code, c.code) << label << "\n" << ran.err;
        EXPECT_EQ(ran.err, "error: " + c.message + "\n") << label;
        if (c.reply) {
            EXPECT_EQ(nlohmann::json::parse(ran.out, nullptr, false), *c.reply) << label;
            EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << label;
        } else {
            EXPECT_EQ(ran.out, "") << label;
        }
        EXPECT_FALSE(fs::exists(copy)) << label;
        EXPECT_THAT(tmp_names_starting("read-"), IsEmpty()) << label;
        EXPECT_THAT(tmp_names_starting(".live-"), IsEmpty()) << label;
    }
}

// The two files of a run are read by two workers at once, whatever their kind and size,
// and the person still sees them loaded one after the other: the left file's progress,
// in its bytes, then the right one's.
TEST_F(EngineProcess, TheTwoFilesOfARunAreReadSideBySideAndReportedInOrder) {
    const fs::path csv = dir_ / "bank.csv";
    {
        std::ofstream out(csv);
        out << "Ref,Amount\n";
        for (int i = 0; i < 50000; ++i) out << "A" << i << "," << i << ".25\n";
    }
    // A Parquet file too: only small delimited files used to be read side by side.
    const fs::path parquet = dir_ / "payouts.parquet";
    ASSERT_EQ(run({"convert", csv.string(), parquet.string()}).code, 0);

    // The small file is read long before the large one is done with, so its progress
    // starts after its worker has gone.
    pid_t engine = start({"run", parquet.string(), small_csv().string(), "--key", "Ref",
                          "--compare", "Amount", "--out", (dir_ / "results").string(), "--json"},
                         {{"QUORVEL_READ_DELAY_S", "0.5"}});
    EXPECT_TRUE(eventually([&] { return children_of(engine).size() == 2 || !running(engine); }))
        << "the workers did not read at the same time";
    Ran ran = finish(engine);
    ASSERT_EQ(ran.code, 0) << ran.err;

    std::vector<std::string> files;
    std::istringstream lines(ran.out);
    nlohmann::json last;
    for (std::string line; std::getline(lines, line);) {
        last = nlohmann::json::parse(line);
        if (last.value("phase", "") != "loading") continue;
        const std::string file = last["file"];
        if (files.empty() || files.back() != file) files.push_back(file);
        EXPECT_EQ(last["total"], fs::file_size(dir_ / file)) << last;
        EXPECT_LE(last["done"], last["total"]) << last;
    }
    EXPECT_EQ(files, (std::vector<std::string>{"payouts.parquet", "small.csv"}));
    EXPECT_EQ(last["summary"]["left_rows"], 50000) << last;
    EXPECT_EQ(last["summary"]["right_rows"], 2) << last;
    EXPECT_THAT(tmp_names_starting("read-"), IsEmpty());
}

// Workers side by side share the memory limit; the one that needs more than its share is
// read again alone with the whole limit, and only a file that needs more than the whole
// limit stops the run, naming the first such file as reading one by one would. How much
// a worker needs near so small a limit depends on how fast the engine takes its batches,
// so the least limit is found on the run itself rather than on a lone `inspect`.
TEST_F(EngineProcess, TwoWorkersShareTheMemoryLimit) {
    const std::map<std::string, std::string> tiny_floor{{"QUORVEL_MAX_MEMORY_FLOOR_MB", "1"}};
    const fs::path big = dir_ / "big.csv";
    {
        std::ofstream out(big);
        out << "Ref,Amount,Text\n";
        for (int i = 0; i < 300000; ++i)
            out << "R" << i << "," << i << ".50,some longer text that takes room " << i << "\n";
    }
    int runs = 0;
    auto runs_in = [&](int64_t mb) {
        return run({"run", big.string(), small_csv().string(), "--key", "Ref", "--out",
                    (dir_ / ("probe" + std::to_string(++runs))).string(), "--max-memory-mb",
                    std::to_string(mb)},
                   tiny_floor)
                   .code == 0;
    };
    int64_t low = 8, high = 4096;
    ASSERT_FALSE(runs_in(low));
    ASSERT_TRUE(runs_in(high));
    while (high - low > high / 16) {
        const int64_t mid = (low + high) / 2;
        (runs_in(mid) ? high : low) = mid;
    }
    // Twice the least, since the need wanders with the load of the machine.
    const int64_t limit = high * 2;
    Ran shared =
        run({"run", big.string(), small_csv().string(), "--key", "Ref", "--out",
             (dir_ / "results").string(), "--max-memory-mb", std::to_string(limit), "--json"},
            tiny_floor);
    ASSERT_EQ(shared.code, 0) << "limit " << limit << " MB\n" << shared.err;
    EXPECT_THAT(shared.out, HasSubstr("\"left_rows\":300000"));

    const std::string message =
        "big.csv needs more memory than the limit of 8 MB, so Quorvel stopped and kept nothing. "
        "Raise it with --max-memory-mb (0 switches it off) or, in the app, in Settings > Limits.";
    Ran over = run({"run", big.string(), small_csv().string(), "--key", "Ref", "--out",
                    (dir_ / "results2").string(), "--max-memory-mb", "8"},
                   tiny_floor);
    EXPECT_EQ(over.code, 5) << over.err;
    EXPECT_EQ(over.err, "error: " + message + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "results2"));
    EXPECT_THAT(tmp_names_starting("read-"), IsEmpty());
}

// A file that cannot be used is reported as it would be one by one: the left file's
// failure when both fail, the right one's when only it does, and nothing is kept.
TEST_F(EngineProcess, ARunReportsTheFailureOfTheFirstFileThatFails) {
    const fs::path unicode = dir_ / "unicode.csv", wide = dir_ / "wide.csv";
    std::ofstream(unicode, std::ios::binary) << std::string("\xff\xfeR\0e\0f\0\n\0", 10);
    {
        std::ofstream out(wide);
        for (int i = 0; i < 2001; ++i) out << (i ? "," : "") << "c" << i;
        out << "\n";
    }
    const std::string too_wide =
        "wide.csv has 2,001 columns; Quorvel reads at most 2,000. Is it the right file?";
    struct Case {
        fs::path left, right;
        std::string message;
    } cases[] = {
        {unicode, wide,
         "unicode.csv is saved as UTF-16 (Excel calls it \"Unicode Text\"). Save it as \"CSV "
         "UTF-8\" and try again."},
        {wide, unicode, too_wide},
        {small_csv(), wide, too_wide},
    };
    for (const auto& c : cases) {
        Ran ran = run({"run", c.left.string(), c.right.string(), "--key", "Ref", "--out",
                       (dir_ / "results").string()});
        EXPECT_EQ(ran.code, 2) << ran.err;
        EXPECT_EQ(ran.err, "error: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(dir_ / "results"));
        EXPECT_THAT(tmp_names_starting("read-"), IsEmpty());
    }
}

}  // namespace
