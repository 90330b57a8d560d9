// What tests share: a folder of their own and the real engine run as a child process.
// Header only, so that none of it ends up in the engine itself.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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
    for (const auto& [name, value] : changes) {
        std::erase_if(entries, [&name](const std::string& entry) {
            return entry.size() > name.size() && entry.starts_with(name) &&
                   entry[name.size()] == '=';
        });
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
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
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = detail::child_environment(env);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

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

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, detail::read_all(out.get()),
            detail::read_all(err.get())};
}

}  // namespace quorvel::test
