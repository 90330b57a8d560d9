/*
 * Finds the data home from the environment: a non-empty QUORVEL_HOME wins, then .quorvel under
 * HOME, then .quorvel under the working directory.
 */
#include "session.h"

#include <cstdlib>

namespace quorvel::session {

std::filesystem::path home_path() {
    const char* env = std::getenv("QUORVEL_HOME");
    if (env && *env) return env;
    const char* user_home = std::getenv("HOME");
    return std::filesystem::path(user_home ? user_home : ".") / ".quorvel";
}

std::filesystem::path home() {
    auto path = home_path();
    std::error_code ec;
    // Filesystem errors go into ec instead of being thrown, and the path is returned either way.
    std::filesystem::create_directories(path / "recipes", ec);
    std::filesystem::create_directories(path / "tmp", ec);
    return path;
}

Scope::Scope(const std::filesystem::path& tmp) : tmp_(tmp) {}
Scope::~Scope() = default;

}  // namespace quorvel::session
