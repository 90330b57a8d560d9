// delete-all-data as a person or the desktop runs it: the real engine, in a temporary
// home with its own cache and configuration folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "session.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// An exit_code of -1 means that the pipes could not be made or the engine was ended by a signal;
// 127 comes from the child when execve fails.
struct EngineRun {
    int exit_code = -1;
    std::string out, err;
};

// Takes over `fd` and closes it. Reading ends only when no process holds the write end any more,
// which is why run_engine closes its own write ends before calling this.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fd);
    return text;
}

// Starts the engine without a shell, so arguments need no quoting. `env` is the whole environment
// of the child; nothing is inherited from the test process.
EngineRun run_engine(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Descriptors 1 and 2 now refer to the pipes, so the four originals are no longer needed
        // in the engine.
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        // execve expects the program's name first and a null pointer last in argv. The pointers
        // borrow from `args` and `env`, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(QUORVEL_ENGINE_PATH)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(QUORVEL_ENGINE_PATH, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    EngineRun run;
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    // Both pipes have ended by now; waiting before reading could block on an engine whose output
    // fills a pipe.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

using quorvel::test::present;
using quorvel::test::put;

// Builds a home, cache and configuration folder that mix the engine's own files with things it
// must keep: a foreign note, a symbolic link and the lock of a running process. The tests then run
// the real command on them and compare its report with what is left on disk.
class DeleteAllDataCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "delete-all-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so it needs a string it may write to.
        root = ::mkdtemp(pattern.data());
        home = root / "data";
        cache = root / "cache" / "quorvel" / "quorvel";
        // Home, cache and configuration all point below `root`, because the command really deletes
        // and must not reach the folders of whoever runs the tests.
        env = {"HOME=" + root.string(), "QUORVEL_HOME=" + home.string(),
               "XDG_CACHE_HOME=" + (root / "cache").string(),
               "XDG_CONFIG_HOME=" + (root / "config").string(), "PATH=/usr/bin:/bin"};

        for (const fs::path& f : {home, home / "recipes", home / "tmp"}) {
            put(f / quorvel::session::STORE_MARKER,
                std::string(quorvel::session::STORE_MARKER_TEXT));
        }
        // Exactly 31 bytes, the size the listing test expects; change both together.
        put(home / "recipes" / "monthly.json", R"({"name": "Monthly", "keys": []})");
        put(home / "tmp" / "duckdb_temp_storage-0.tmp", "spill");
        put(home / "my-notes.txt");
        put(root / "outside" / "secret.csv", "secret");
        // The link sits among the recipes but leads out of the home, so following it would put the
        // outside file at risk.
        fs::create_symlink(root / "outside" / "secret.csv", home / "recipes" / "shared.json");
        put(cache / quorvel::session::CACHE_MARKER, "Quorvel cache folder: test\n");
        put(cache / "0123456789abcdef0123456789abcdef.parquet", "PAR1");
        // This test process plays a desktop application that is still running.
        live_lock = cache / "instances" / (std::to_string(::getpid()) + ".lock");
        put(live_lock, std::to_string(::getpid()) + "\nquorvel\nhost\n");
        put(root / "config" / "quorvel" / "quorvel.conf", "[General]\n");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, home, cache, live_lock;
    std::vector<std::string> env;
};

TEST_F(DeleteAllDataCommand, WithoutConfirmationListsAndDeletesNothing) {
    EngineRun run = run_engine({"delete-all-data"}, env);
    EXPECT_EQ(run.exit_code, 2);
    // One file and 31 bytes is monthly.json alone: neither the folder's marker nor the link is
    // counted.
    EXPECT_NE(run.out.find("Would remove [recipes] " + (home / "recipes").string() +
                           "  (1 file(s), 31 bytes)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err,
              "error: not confirmed: nothing was deleted; run again with --yes (or --dry-run to "
              "only list)\n");
    EXPECT_TRUE(present(home / "recipes" / "monthly.json"));

    // Asking only for the list is a success with no error text, whereas leaving out the
    // confirmation above ends with code 2.
    run = run_engine({"delete-all-data", "--dry-run"}, env);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(present(home / "tmp" / "duckdb_temp_storage-0.tmp"));
}

TEST_F(DeleteAllDataCommand, WithYesRemovesOnlyWhatIsTheSystems) {
    EngineRun run = run_engine({"delete-all-data", "--yes", "--json"}, env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    auto reply = nlohmann::json::parse(run.out);
    EXPECT_EQ(reply["dry_run"], false);
    EXPECT_FALSE(reply.contains("would_remove"));
    // Keyed by path, so the order of the reply does not matter. A path the reply lacks yields an
    // empty reason and fails its comparison.
    std::map<std::string, std::string> kept;
    for (const auto& k : reply["kept"]) kept[k["path"]] = k["reason"];
    EXPECT_EQ(kept[live_lock.string()], "a running Quorvel holds this lock; close it first");
    EXPECT_EQ(kept[(home / "recipes" / "shared.json").string()],
              "is a symbolic link; Quorvel does not create links, so it is not followed and not "
              "removed");
    EXPECT_EQ(kept[(home / "my-notes.txt").string()],
              "not a file Quorvel recognises as its own; left alone");

    EXPECT_FALSE(present(home / "recipes" / "monthly.json"));
    // The tmp folder goes as a whole, while recipes has to stay because the link in it is kept.
    EXPECT_FALSE(present(home / "tmp"));
    EXPECT_FALSE(present(cache / "0123456789abcdef0123456789abcdef.parquet"));
    EXPECT_FALSE(present(root / "config" / "quorvel" / "quorvel.conf"));
    EXPECT_TRUE(present(live_lock));
    EXPECT_TRUE(present(home / "my-notes.txt"));
    EXPECT_TRUE(present(home / "recipes" / "shared.json"));
    // Six bytes is the length of "secret": the link's target is still there and was not emptied.
    EXPECT_EQ(fs::file_size(root / "outside" / "secret.csv"), 6u);

    // The kept items are still in place, yet a second run succeeds: keeping them is no failure,
    // and they do not count as something to remove. The notice about erasure is printed even
    // though this run deletes nothing.
    run = run_engine({"delete-all-data", "--yes"}, env);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("Nothing to remove.\n"), std::string::npos);
    EXPECT_NE(run.out.find("Deleted, not securely erased: the files were unlinked, so a "
                           "disk-recovery tool may still find them.\n"),
              std::string::npos);
}

}  // namespace
