// The engine's data home and the run scope that keeps spill folders tidy.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::session {

// Ownership markers: a folder holding one (as a regular file, never a link) is the
// system's, so a user's own folder that happens to have one of our names is never emptied.
inline constexpr const char* STORE_MARKER = ".quorvel-store";
inline constexpr std::string_view STORE_MARKER_TEXT =
    "Quorvel created this folder and owns what is in it; `quorvel delete-all-data` may remove "
    "it.\n";
inline constexpr const char* CACHE_MARKER = ".quorvel-cache";
inline constexpr std::string_view CACHE_MARKER_WORDS = "Quorvel cache folder";
inline constexpr const char* OWN_MARKER = ".quorvel-own";

// The data home, made ready (with <home>/recipes and <home>/tmp).
std::filesystem::path home();
// The same path without creating anything.
std::filesystem::path home_path();

// A fresh private folder named `prefix` plus random characters inside `parent`, holding
// the ".quorvel-own" marker. Raises FileSystemError when it cannot be made.
std::filesystem::path make_folder(std::string_view prefix, const std::filesystem::path& parent);

// DuckDB's spill files ("duckdb_temp_...") and the engine's temporary copies
// ("quorvel-" and 8 characters, with an optional short extension).
bool is_spill_name(std::string_view name);

// Whether a run other than this process is alive in `tmp`; the markers of runs that
// are gone are removed on the way.
bool other_run_alive(const std::filesystem::path& tmp);

// Removes what dead runs left at the top level of `tmp`, unless another run is alive.
// Never fails: what cannot be removed stays for a later sweep.
void sweep(const std::filesystem::path& tmp);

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
    std::string marker_;  // empty when the run could not mark itself
};

}  // namespace quorvel::session
