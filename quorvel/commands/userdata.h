// Deleting everything the system keeps on this computer, and nothing else.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::userdata {

// Where the system keeps things, as the environment names them.
struct Places {
    std::filesystem::path home;
    std::optional<std::filesystem::path> shared_library;  // QUORVEL_RECIPES_DIR
    std::vector<std::filesystem::path> cache_folders;
    bool cache_named_by_user = false;  // QUORVEL_CACHE_DIR: the folder itself always stays
    std::filesystem::path settings_file;

    static Places from_env();
};

// One thing to remove: a folder whose listed members go (deepest first), or one file.
struct Member {
    std::string rel;  // relative to the item's folder, "/"-separated
    dev_t dev = 0;
    ino_t ino = 0;
    bool folder = false;
    int64_t bytes = 0;
};

struct Item {
    std::string store;             // "cache", "spill", "recipes", "settings"
    std::filesystem::path path;    // what the user is shown
    std::filesystem::path folder;  // the folder the members are in
    dev_t dev = 0;                 // the folder's identity when it was listed
    ino_t ino = 0;
    int64_t files = 0;
    int64_t bytes = 0;
    std::vector<Member> members;
    // Remove the folder itself once all its members are gone (its marker first).
    bool remove_folder = false;
    std::string folder_marker;
};

struct Kept {
    std::string path;
    std::string reason;
};

struct Problem {
    std::string store;  // empty when no store applies
    std::string path;
    std::string error;
};

struct Report {
    std::vector<Item> items;  // planned, or after removal what was removed
    std::vector<Kept> kept;
    std::vector<Problem> problems;
    std::vector<std::string> notes;
    bool dry_run = true;
    bool confirmed = true;

    nlohmann::ordered_json to_dict() const;
};

// "Cleaned file copies" for "cache", and so on; "Quorvel data" for anything else.
std::string store_label(std::string_view store);

// What deleting would remove, found without changing anything.
Report plan(const Places& places);
// Removes what plan() finds and reports what happened.
Report delete_all(const Places& places);
// Removes what an earlier plan() listed; whatever changed since is left alone and reported.
Report remove_planned(Report planned, const Places& places);

struct Options {
    bool yes = false;
    bool dry_run = false;
    bool json = false;
};

// The command: prints the report and returns the exit code (0, 2 not confirmed, 3 a
// failure). The texts are English in every language.
int run_command(const Options& options, const Places& places, std::ostream& out, std::ostream& err);

}  // namespace quorvel::userdata
