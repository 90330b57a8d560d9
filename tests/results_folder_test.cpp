// Two engine runs into one results folder, one of them slowed or killed between the moves
// of its files: whatever happens, the folder holds the complete results of one run once
// the commands are over, never the files of two.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session.h"
#include "staging.h"
#include "test_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
namespace staging = exporter::staging;

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every row of a left file matches the right one; half of them differ in the other.
const char* const LEFT = "id,amount\nA,1.00\nB,2.00\nC,3.00\nD,4.00\n";
const char* const SAME = "id,amount\nA,1.00\nB,2.00\nC,3.00\nD,4.00\n";
const char* const HALF = "id,amount\nA,1.00\nB,2.50\nC,3.00\nD,4.50\n";

class ResultsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(root_ / "left.csv") << LEFT;
        std::ofstream(root_ / "same.csv") << SAME;
        std::ofstream(root_ / "half.csv") << HALF;
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            test::detail::wait_for(pid);
        }
    }

    // `run` of left.csv against `right` into the folder "out", in the background.
    pid_t start(const std::string& right, const test::Env& env = {}) {
        std::vector<std::string> words{QUORVEL_ENGINE_PATH,
                                       "run",
                                       (root_ / "left.csv").string(),
                                       (root_ / right).string(),
                                       "--key",
                                       "id",
                                       "--compare",
                                       "amount",
                                       "--out",
                                       out_.string()};
        test::Env all{{"QUORVEL_HOME", (root_ / "home").string()}};
        all.insert(all.end(), env.begin(), env.end());
        std::vector<std::string> environment = test::detail::child_environment(all);
        std::vector<char*> argv = test::detail::c_strings(words);
        std::vector<char*> envp = test::detail::c_strings(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(
            ::posix_spawn(&pid, QUORVEL_ENGINE_PATH, &actions, nullptr, argv.data(), envp.data()),
            0);
        posix_spawn_file_actions_destroy(&actions);
        started_.push_back(pid);
        return pid;
    }

    int finish(pid_t pid) {
        std::erase(started_, pid);
        return test::detail::wait_for(pid);
    }

    // The staging folder once it is complete and its first file has been moved in.
    fs::path wait_until_moving() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(out_, ec)) {
                const fs::path folder = entry.path();
                if (staging::is_staging(folder) && fs::exists(folder / staging::COMPLETE) &&
                    !fs::exists(folder / "matched.csv"))
                    return folder;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the slowed run never began to move its files";
        return {};
    }

    std::vector<fs::path> staging_folders() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(out_))
            if (entry.path().filename().string().starts_with(staging::PREFIX))
                found.push_back(entry.path());
        return found;
    }

    // The data rows of a pile file (CSV with a header line).
    int64_t rows_in(const std::string& file) {
        const std::string text = slurp(out_ / file);
        return static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')) - 1;
    }

    // The folder holds one run's results: every file its summary lists, each pile with the
    // rows the summary counts.
    void expect_one_runs_results(int64_t matched, int64_t different) {
        const Json doc = Json::parse(slurp(out_ / "summary.json"));
        EXPECT_EQ(doc["summary"]["matched"], matched);
        EXPECT_EQ(doc["summary"]["different"], different);
        for (const auto& [key, name] : doc["files"].items())
            EXPECT_TRUE(fs::exists(out_ / name.get<std::string>())) << name;
        EXPECT_EQ(rows_in("matched.csv"), matched);
        EXPECT_EQ(rows_in("different.csv"), different);
        const Json review = Json::parse(slurp(out_ / "review.json"));
        EXPECT_EQ(review["findings"].size(), different > 0 ? 1u : 0u);
        EXPECT_TRUE(staging_folders().empty());
    }

    test::TempDir dir_{"quorvel-results"};
    fs::path root_ = dir_.path();
    fs::path out_ = root_ / "out";
    std::vector<pid_t> started_;
};

const test::Env SLOW_MOVES{{"QUORVEL_EXPORT_MOVE_DELAY_S", "0.3"}};

TEST_F(ResultsFolder, ASecondRunWaitsForTheFirstToFinishItsMoves) {
    ASSERT_EQ(finish(start("same.csv")), 0);
    const pid_t slow = start("half.csv", SLOW_MOVES);
    wait_until_moving();
    const pid_t second = start("same.csv");
    EXPECT_EQ(finish(second), 0);
    EXPECT_EQ(finish(slow), 0);
    // The second run took the folder after the first had finished: its results, whole.
    expect_one_runs_results(4, 0);
}

TEST_F(ResultsFolder, TheNextRunSettlesWhatAKilledOneLeftBetweenItsMoves) {
    ASSERT_EQ(finish(start("same.csv")), 0);
    const pid_t killed = start("half.csv", SLOW_MOVES);
    wait_until_moving();
    ::kill(killed, SIGKILL);
    finish(killed);
    // Left as the kill found it: a new matched.csv beside the old summary.json.
    ASSERT_EQ(staging_folders().size(), 1u);
    EXPECT_EQ(rows_in("matched.csv"), 2);
    EXPECT_EQ(Json::parse(slurp(out_ / "summary.json"))["summary"]["matched"], 4);

    ASSERT_EQ(finish(start("same.csv")), 0);
    expect_one_runs_results(4, 0);
}

// In the folder alone: a complete staging folder is finished, an incomplete one removed.
TEST(Staging, UnfinishedFoldersAreFinishedWhenCompleteAndRemovedOtherwise) {
    test::TempDir dir("quorvel-staging");
    const fs::path out = dir.path();
    test::put(out / "summary.json", "old summary");
    test::put(out / "similar_names.csv", "old pile");
    const fs::path complete = out / ".quorvel-complete1", partial = out / ".quorvel-partial1";
    for (const fs::path& folder : {complete, partial}) {
        test::put(folder / session::OWN_MARKER, "");
        test::put(folder / "matched.csv", folder.filename().string());
    }
    test::put(complete / "summary.json", "new summary");
    // The first move was done before the stop.
    fs::rename(complete / "matched.csv", out / "matched.csv");
    staging::record_complete(complete, {"matched.csv", "summary.json"}, {"similar_names.csv"});

    staging::settle_unfinished(out);
    EXPECT_EQ(slurp(out / "matched.csv"), ".quorvel-complete1");
    EXPECT_EQ(slurp(out / "summary.json"), "new summary");
    EXPECT_FALSE(fs::exists(out / "similar_names.csv"));
    EXPECT_FALSE(fs::exists(complete));
    EXPECT_FALSE(fs::exists(partial));
}

}  // namespace
}  // namespace quorvel
