// The engine's data home and the run scope that keeps spill folders tidy.
#pragma once

#include <filesystem>

namespace quorvel::session {

// The data home, made ready (with <home>/recipes and <home>/tmp).
std::filesystem::path home();
// The same path without creating anything.
std::filesystem::path home_path();

// Around every command that reads files: marks this run alive in `tmp` and sweeps
// what killed runs left behind, before and after.
class Scope {
public:
    explicit Scope(const std::filesystem::path& tmp);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::filesystem::path tmp_;
};

}  // namespace quorvel::session
