/*
 * Checks the data home, the private work folders and the sweeping of leftovers against real
 * folders, links and processes. Each test that touches the disk works inside its own `TempDir`,
 * and `ScopedEnv` points the engine at it where the environment decides the path. `Leftovers` lays
 * out what a killed run leaves beside things that belong to the user, so that a sweep can be
 * judged by both what goes and what stays. Liveness is tested with real process ids: a child
 * already reaped, the parent of the test, and a forked second run.
 */
#include "session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "errors.h"

namespace quorvel::session {
namespace {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "session-test-XXXXXX").string();
        // `mkdtemp` writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Gives the owner full access again first, since a folder without it could not be emptied.
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Creates the parent folders too, so a test can name a nested file directly.
void write(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Uses `lstat`, so for a link this gives the link's own mode, and keeps only the permission bits.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Looks at the entry itself and not its target, so a dangling link still counts as present.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A process id that certainly belonged to a process that has ended.
pid_t dead_pid() {
    // The wait matters: until it is reaped, an ended child still occupies its process id and would
    // pass for a live one.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Sets a variable for one test and puts back the old value, or unsets it if there was none. It
// keeps the `name` pointer, not a copy, so the string must outlive it; the tests pass literals.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Home, CreatesPrivateMarkedFoldersOnce) {
    TempDir dir;
    ScopedEnv env("QUORVEL_HOME", (dir.path() / "data").string());
    EXPECT_EQ(home_path(), dir.path() / "data");
    EXPECT_FALSE(present(dir.path() / "data"));  // home_path creates nothing

    const fs::path h = home();
    for (const fs::path& folder : {h, h / "recipes", h / "tmp"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(slurp(folder / STORE_MARKER), STORE_MARKER_TEXT);
        EXPECT_EQ(mode_of(folder / STORE_MARKER), 0600u);
    }
    // A second call finds everything in place and changes nothing.
    fs::remove(h / "recipes" / STORE_MARKER);
    // `home` writes a marker only into a folder that it has just created, so the one removed above
    // does not come back.
    home();
    EXPECT_FALSE(present(h / "recipes" / STORE_MARKER));
}

TEST(Home, AFolderOfTheUsersIsUsedButNeverClaimed) {
    TempDir dir;
    const fs::path mine = dir.path() / "mine";
    fs::create_directories(mine);
    fs::permissions(mine, fs::perms(0755));
    ScopedEnv env("QUORVEL_HOME", mine.string());

    home();
    EXPECT_FALSE(present(mine / STORE_MARKER));
    // 0755 has group and other bits set, so `make_owner_only` reduces it to 0755 & 0700 = 0700,
    // although the folder was not created by the engine.
    EXPECT_EQ(mode_of(mine), 0700u);  // it will hold copies of the user's data
    EXPECT_TRUE(present(mine / "tmp" / STORE_MARKER));
}

TEST(Home, DefaultsToDotQuorvelInTheHomeFolder) {
    ScopedEnv home_env("HOME", "/some/where");
    // An empty value counts as unset, so the path falls back to HOME.
    ScopedEnv env("QUORVEL_HOME", "");
    EXPECT_EQ(home_path(), fs::path("/some/where/.quorvel"));
}

TEST(MakeFolder, IsFreshPrivateAndMarked) {
    TempDir dir;
    const fs::path a = make_folder("read-", dir.path());
    const fs::path b = make_folder("read-", dir.path());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.filename().string().starts_with("read-"));
    EXPECT_GT(a.filename().string().size(), std::string("read-").size() + 6);
    EXPECT_EQ(mode_of(a), 0700u);
    EXPECT_EQ(mode_of(a / OWN_MARKER), 0600u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(a / OWN_MARKER)));
    EXPECT_EQ(fs::file_size(a / OWN_MARKER), 0u);
}

// `make_folder` creates a single level with `mkdir` and no parents, so a missing parent is an
// error and not something it repairs.
TEST(MakeFolder, FailsInAFolderThatIsNotThere) {
    TempDir dir;
    EXPECT_THROW(make_folder(".convert-", dir.path() / "missing"), FileSystemError);
}

// The near misses each break one rule. An extension may have 8 characters after the dot, so
// 12345678 passes and 123456789 does not. In "a1B2_c3.csv" the dot falls among the first eight
// characters; in "a1B2_c3de.csv" the ninth is an "e" where a dot is due. "duckdb_temp_.tmp" has
// nothing between prefix and suffix.
TEST(SpillName, RecognisesOnlyTheEnginesOwnNames) {
    struct Case {
        const char* name;
        bool spill;
    } cases[] = {
        {"duckdb_temp_storage_S32K-0.tmp", true},
        {"duckdb_temp_block-4611686018427388032.block", true},
        {"duckdb_temp_.tmp", false},
        {"duckdb_temp_x.txt", false},
        {"duckdb_temp_a b.tmp", false},
        {"quorvel-a1B2_c3d.csv", true},
        {"quorvel-a1B2_c3d", true},
        {"quorvel-a1B2_c3d.12345678", true},
        {"quorvel-a1B2_c3d.123456789", false},
        {"quorvel-a1B2_c3.csv", false},
        {"quorvel-a1B2_c3de.csv", false},
        {"quorvel-a1B2-c3d.csv", false},
        {"quorvel-a1B2_c3d.", false},
        {"quorvel-a1B2_c3d.c-v", false},
        {"report.csv", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_spill_name(c.name), c.spill) << c.name;
}

// What a killed run leaves behind, and things that are not the engine's.
struct Leftovers {
    // "read-reports" has a worker's prefix but no marker, so its name alone must not condemn it.
    // The worker folder is made first because the link below points at its marker.
    explicit Leftovers(const fs::path& tmp) : tmp(tmp) {
        fs::create_directories(tmp);
        worker = make_folder("read-", tmp);
        write(worker / "part.arrow");
        write(worker / "nested" / "deep.bin");
        convert = make_folder(".convert-", tmp);
        write(convert / "copy.parquet");
        write(tmp / "quorvel-abcd1234.csv");
        write(tmp / "duckdb_temp_storage-0.tmp");
        write(tmp / "read-reports" / "q1.pdf");
        write(tmp / "notes.txt");
        // A folder named like a worker's whose marker is only a link.
        fs::create_directories(tmp / "read-linked");
        // The target is a genuine marker file, so a check that followed the link would take this
        // folder for the engine's.
        fs::create_symlink(worker / OWN_MARKER, tmp / "read-linked" / OWN_MARKER);
    }
    std::vector<fs::path> engine_files() const {
        return {worker, convert, tmp / "quorvel-abcd1234.csv", tmp / "duckdb_temp_storage-0.tmp"};
    }
    std::vector<fs::path> users_files() const {
        return {tmp / "read-reports" / "q1.pdf", tmp / "notes.txt", tmp / "read-linked"};
    }
    fs::path tmp, worker, convert;
};

TEST(Sweep, RemovesADeadRunsLeftoversAndNothingElse) {
    TempDir dir;
    Leftovers left(dir.path() / "tmp");
    const std::string stale = ".live-" + std::to_string(dead_pid());
    // `other_run_alive` finds this process gone, deletes the marker and returns false, which lets
    // the sweep go ahead.
    write(left.tmp / stale, "");

    sweep(left.tmp);
    for (const auto& p : left.engine_files()) EXPECT_FALSE(present(p)) << p;
    for (const auto& p : left.users_files()) EXPECT_TRUE(present(p)) << p;
    EXPECT_FALSE(present(left.tmp / stale));
}

TEST(Sweep, NeverFollowsALink) {
    TempDir dir;
    const fs::path tmp = dir.path() / "tmp";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    const fs::path precious = make_folder("read-", outside);
    write(precious / "keep.csv");
    write(outside / "keep.txt");
    fs::create_directories(tmp);
    fs::create_symlink(outside / "keep.txt", tmp / "quorvel-abcd1234.csv");
    // The target has a valid marker and the link a worker's name, so only the entry's type
    // protects it: a link is neither a regular file nor a folder, and the sweep passes over it.
    fs::create_symlink(precious, tmp / "read-abcdef");

    sweep(tmp);
    EXPECT_TRUE(present(tmp / "quorvel-abcd1234.csv"));
    EXPECT_TRUE(present(tmp / "read-abcdef"));
    EXPECT_EQ(slurp(outside / "keep.txt"), "x");
    EXPECT_TRUE(present(precious / "keep.csv"));
}

TEST(Sweep, KeepsEverythingWhileAnotherRunIsAlive) {
    TempDir dir;
    Leftovers left(dir.path() / "tmp");
    // The parent of this test is a live process other than us.
    write(left.tmp / (".live-" + std::to_string(::getppid())), "");

    EXPECT_TRUE(other_run_alive(left.tmp));
    sweep(left.tmp);
    for (const auto& p : left.engine_files()) EXPECT_TRUE(present(p)) << p;
}

// Two runs at once: the first to end must not sweep what the second still uses; the
// second, ending last, removes both runs' leftovers.
TEST(Scope, TheLastRunOutCleansUp) {
    TempDir dir;
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directories(tmp);
    // `ready` carries one byte from the child to the parent, `finish` one byte back. They fix the
    // order of the two runs without any sleeping.
    int ready[2], finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);

    pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        {
            // The inner block ends this scope before `_exit`, which runs no destructors; without
            // it the second run would neither remove its marker nor sweep.
            Scope scope(tmp);
            // "second12" and "first123" have exactly 8 characters, as a spill name requires;
            // otherwise no sweep would touch these files.
            std::ofstream(tmp / "quorvel-second12.csv") << "x";
            char c = 1;
            // Sent only once the marker and the file exist, so the parent's checks cannot run too
            // early.
            [[maybe_unused]] auto w = ::write(ready[1], &c, 1);
            [[maybe_unused]] auto r = ::read(finish[0], &c, 1);
        }
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::string second_marker = ".live-" + std::to_string(second);
    EXPECT_TRUE(present(tmp / second_marker));

    const std::string own_marker = ".live-" + std::to_string(::getpid());
    {
        // Sweeps on the way in and on the way out, and both times finds the second run's marker
        // alive and leaves everything, its own file included.
        Scope first(tmp);
        EXPECT_TRUE(present(tmp / own_marker));
        std::ofstream(tmp / "quorvel-first123.csv") << "x";
    }
    EXPECT_FALSE(present(tmp / own_marker));
    EXPECT_TRUE(present(tmp / "quorvel-first123.csv"));
    EXPECT_TRUE(present(tmp / "quorvel-second12.csv"));

    // Lets the child leave its scope. The wait that follows returns only after its final sweep, so
    // the checks below see the finished state.
    ASSERT_EQ(::write(finish[1], &c, 1), 1);
    int status = 0;
    ::waitpid(second, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(present(tmp / "quorvel-first123.csv"));
    EXPECT_FALSE(present(tmp / "quorvel-second12.csv"));
    EXPECT_FALSE(present(tmp / second_marker));
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

TEST(Scope, RemovesItsMarkerWhenTheCommandFails) {
    TempDir dir;
    // "made" does not exist yet, so this also covers `Scope` creating the spill folder with its
    // parents.
    const fs::path tmp = dir.path() / "made" / "tmp";
    try {
        Scope scope(tmp);
        EXPECT_TRUE(present(tmp / (".live-" + std::to_string(::getpid()))));
        std::ofstream(tmp / "duckdb_temp_x.tmp") << "x";
        throw std::runtime_error("the command failed");
    } catch (const std::runtime_error&) {
    }
    // Unwinding runs the destructor before the handler is entered. It removes the marker first and
    // then sweeps, so neither the marker nor the spill file is left.
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A spill folder that is a link is not marked and not swept, and the command still runs.
TEST(Scope, RunsWithoutMarkerWhenTheFolderIsALink) {
    TempDir dir;
    const fs::path elsewhere = dir.path() / "elsewhere";
    write(elsewhere / "quorvel-abcd1234.csv");
    // `Scope` opens the folder with O_NOFOLLOW, which fails on a link. Its marker name then stays
    // empty, and that skips the sweep at both ends; the file in `elsewhere` has a spill name and
    // would show it if one ran.
    fs::create_symlink(elsewhere, dir.path() / "tmp");
    { Scope scope(dir.path() / "tmp"); }
    EXPECT_TRUE(present(elsewhere / "quorvel-abcd1234.csv"));
    EXPECT_FALSE(present(elsewhere / (".live-" + std::to_string(::getpid()))));
}

}  // namespace
}  // namespace quorvel::session
