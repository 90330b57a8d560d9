// What tests share: a folder of their own, an environment variable set for a scope, and
// the real engine run as a child process.
// Header only, so that none of it ends up in the engine itself.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "duck.h"
#include "i18n.h"

extern char** environ;

namespace quorvel::test {

// A fresh folder under the system's temporary folder, removed with all it holds when the
// test ends, also when the test took its permissions away.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "quorvel-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs one of the fixture writers kept with the sources (`script`, its path from the top
// of the sources) with Debian's python3 and `args`; its status as std::system gives it.
inline int run_fixture_script(std::string_view script, const std::string& args) {
    const std::string command = "/usr/bin/python3 " + std::string(QUORVEL_SOURCE_DIR) + "/" +
                                std::string(script) + " " + args;
    return std::system(command.c_str());
}

// An environment variable set (a value) or unset (nullopt) for as long as the scope
// lasts; the earlier value, or its absence, comes back when it ends.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

struct EngineRun {
    int code = -1;  // -1 when the engine did not exit by itself
    std::string out;
    std::string err;
};

// Variables to change for the child, applied in order: a value sets one, nullopt unsets it.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

namespace detail {

inline std::vector<std::string> child_environment(const Env& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) entries.emplace_back(*e);
    for (const auto& change : changes) {
        const std::string& name = change.first;
        const std::optional<std::string>& value = change.second;
        std::erase_if(entries, [&name](const std::string& entry) {
            return entry.size() > name.size() && entry.starts_with(name) &&
                   entry[name.size()] == '=';
        });
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

inline std::vector<char*> c_strings(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (auto& word : words) out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

inline int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string read_all(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

}  // namespace detail

// Runs the built engine with `args`, its input from /dev/null and its two outputs kept
// apart. Outputs go to unnamed files rather than pipes, so that a chatty stream can never
// block the child while the test waits for it. `cwd` empty: the test's own folder.
inline EngineRun run_engine(const std::vector<std::string>& args, const Env& env = {},
                            const std::filesystem::path& cwd = {}) {
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    File out(std::tmpfile(), std::fclose), err(std::tmpfile(), std::fclose);
    if (!out || !err) return {};

    std::vector<std::string> words{QUORVEL_ENGINE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = detail::c_strings(words);
    std::vector<std::string> environment = detail::child_environment(env);
    std::vector<char*> envp = detail::c_strings(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(out.get()), 1);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(err.get()), 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, QUORVEL_ENGINE_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};

    const int code = detail::wait_for(pid);
    return {code, detail::read_all(out.get()), detail::read_all(err.get())};
}

// The same with both outputs on one pseudo-terminal, as a person at a terminal sees them:
// `out` holds everything, `err` stays empty.
inline EngineRun run_engine_on_terminal(const std::vector<std::string>& args) {
    int terminal = -1, child_side = -1;
    if (::openpty(&terminal, &child_side, nullptr, nullptr, nullptr) != 0) return {};
    std::vector<std::string> words{QUORVEL_ENGINE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = detail::c_strings(words);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_side, 1);
    posix_spawn_file_actions_adddup2(&actions, child_side, 2);
    posix_spawn_file_actions_addclose(&actions, child_side);
    posix_spawn_file_actions_addclose(&actions, terminal);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, QUORVEL_ENGINE_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(child_side);
    EngineRun run;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        // A pseudo-terminal reports EIO once the child has closed its side.
        while ((n = ::read(terminal, buffer, sizeof buffer)) > 0) run.out.append(buffer, n);
        run.code = detail::wait_for(pid);
    }
    ::close(terminal);
    return run;
}

// Writes `text` to `path`, making its folders.
// A one-column text table of `cells` (nullopt for NULL), as every input table arrives.
inline void text_table(Connection& con, const std::string& table, const std::string& col,
                       const std::vector<std::optional<std::string>>& cells) {
    con.exec("CREATE OR REPLACE TABLE " + q(table) + " (" + q(col) + " VARCHAR)");
    if (cells.empty()) return;
    std::string sql = "INSERT INTO " + q(table) + " VALUES ";
    for (size_t i = 0; i < cells.size(); ++i) {
        sql += (i == 0 ? "(" : ", (") + (cells[i] ? lit(*cells[i]) : "NULL") + ")";
    }
    con.exec(sql);
}

inline void put(const std::filesystem::path& path, const std::string& text = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Whether anything, a dangling link included, stands at `path`.
inline bool present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Builds a module's warnings in every language, each with the values "Side_Y", "Col_X"
// and numbers filled in, and checks that each language translates every one of them and
// leaves no placeholder unfilled. Returns the texts by language for further checks.
inline std::vector<std::vector<std::string>> expect_translated_warnings(
    const std::function<std::vector<std::string>()>& make) {
    std::vector<std::vector<std::string>> by_language;
    std::vector<std::string> english;
    for (const char* code : {"en", "de", "fr"}) {
        i18n::LangOverride lang(code);
        const std::vector<std::string> texts = make();
        if (english.empty()) english = texts;
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = texts[i];
            if (std::string(code) != "en") {
                EXPECT_NE(text, english[i]) << code << " has no translation of: " << text;
            }
            EXPECT_EQ(text.find('{'), std::string::npos) << code << ": " << text;
            EXPECT_NE(text.find("Col_X"), std::string::npos) << code << ": " << text;
            EXPECT_NE(text.find("Side_Y"), std::string::npos) << code << ": " << text;
        }
        by_language.push_back(texts);
    }
    return by_language;
}

}  // namespace quorvel::test
