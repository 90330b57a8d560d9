/*
 * Finds what Quorvel has left on a machine, removes it when told to, and reports what went, what
 * stayed and why. Planner walks the home, cache and settings places and fills a Report without
 * changing anything: items to remove, their members pinned by device and inode, and kept paths
 * with reasons. Remover works through those items and compares each member with its listed
 * identity before unlinking it, so a plan must come first. Folders left with nothing but a marker
 * are then cleared, and removed members are looked up once more. run_command chooses between
 * planning and deleting, prints the report and returns an exit code.
 */
#include "userdata.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <utility>

#include "posix.h"
#include "recipe.h"
#include "session.h"
#include "smallfile.h"
#include "staging.h"

namespace quorvel::userdata {

namespace {

namespace fs = std::filesystem;
using smallfile::Fd;

// O_NOFOLLOW makes the open fail when the last path component is a link, and O_DIRECTORY when it
// is not a folder. Links earlier in the path are still followed, which is why parents are checked
// or opened separately.
constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Levels are counted from 1 at the top folder. Neither add_tree nor walk opens a folder it meets
// at level 8, which also bounds their recursion.
constexpr int max_depth = 8;
constexpr size_t max_kept = 500;
// Bytes read from the start of a marker; the expected words must fit inside them for the prefix
// test to match.
constexpr size_t marker_head = 256;
// A larger sidecar makes is_cache_copy answer no, so in a folder without a marker the copy beside
// it is kept.
constexpr size_t max_sidecar_bytes = 16 * 1048576;

constexpr const char* link_reason =
    "is a symbolic link; Quorvel does not create links, so it is not followed and not removed";
constexpr const char* default_reason = "not a file Quorvel recognises as its own; left alone";
constexpr const char* cache_reason =
    "not a file Quorvel recognises as its own (a cache copy is <hash>.parquet with its "
    ".parquet.json beside it); left alone";
constexpr const char* writing_reason = "a running Quorvel is writing these results; left alone";
// A journal names one folder.
constexpr size_t max_journal_bytes = 8192;
constexpr const char* unmarked_convert_reason = "not a folder Quorvel made (no marker); left alone";
constexpr const char* lock_reason = "a running Quorvel holds this lock; close it first";
constexpr const char* shared_reason =
    "the shared recipe library (QUORVEL_RECIPES_DIR): shared with your team, so this command "
    "never removes it or anything in it, whether or not Quorvel created the folder";
constexpr const char* not_confirmed =
    "not confirmed: nothing was deleted; run again with --yes (or --dry-run to only list)";

using Identity = std::pair<dev_t, ino_t>;

// An inode number is unique only within its device, so both are needed to tell whether two paths
// reach the same folder.
Identity identity(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// One folder entry with the stat data taken when it was listed. That data later becomes the
// identity a member must still have at removal.
struct Node {
    std::string name;
    struct stat st;
    bool is_link() const { return S_ISLNK(st.st_mode); }
    bool is_dir() const { return S_ISDIR(st.st_mode); }
    bool is_file() const { return S_ISREG(st.st_mode); }
};

// The entries of an open folder, sorted by name, links not followed.
std::vector<Node> entries(int dirfd) {
    std::vector<Node> out;
    for (auto& e : posix::list_at(dirfd)) out.push_back(Node{std::move(e.name), e.st});
    // Sorting makes the plan and the report come out in the same order whatever order the file
    // system lists names in.
    std::sort(out.begin(), out.end(), [](const Node& a, const Node& b) { return a.name < b.name; });
    return out;
}

// Looks at the name alone; walk pairs it with marker_ok, because a person's own file can carry the
// same name.
bool is_marker_name(std::string_view name) {
    return name == session::STORE_MARKER || name == session::CACHE_MARKER ||
           name == session::OWN_MARKER;
}

// The marker's words without the line end, so a marker saved with another line ending
// (or none) still counts.
constexpr std::string_view store_marker_words =
    session::STORE_MARKER_TEXT.substr(0, session::STORE_MARKER_TEXT.find('\n'));

// A marker counts only as a regular file (never a link) that begins with its words.
bool marker_ok(int dirfd, const char* marker, std::string_view words) {
    auto head = smallfile::read_head_at(dirfd, marker, marker_head);
    return head && head->starts_with(words);
}

// The same for any of the markers by its name; ".quorvel-own" has no words.
bool marker_ok(int dirfd, const std::string& marker) {
    if (marker == session::STORE_MARKER)
        return marker_ok(dirfd, session::STORE_MARKER, store_marker_words);
    if (marker == session::CACHE_MARKER)
        return marker_ok(dirfd, session::CACHE_MARKER, session::CACHE_MARKER_WORDS);
    // Every text starts with an empty prefix, so this marker needs no particular content. A name
    // that is none of the three markers gives false.
    return marker == session::OWN_MARKER && marker_ok(dirfd, session::OWN_MARKER, "");
}

// Also true for an empty view; is_cache_key checks the length first, so an empty key does not get
// through.
bool is_lower_hex(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Accepts 16 or 32 lower-case hex digits. A name such as "report" or a key with upper-case letters
// fails, which leaves the person's own parquet files alone.
bool is_cache_key(std::string_view key) {
    return (key.size() == 32 || key.size() == 16) && is_lower_hex(key);
}

bool process_exists(long long pid) {
    // Answering "exists" is the cautious result, since the caller then keeps the lock. A recorded
    // 3000000000 is above INT_MAX and would not survive the cast to pid_t.
    if (pid <= 0 || pid > INT_MAX) return true;  // not a process we can ask about: keep
    return posix::process_exists(static_cast<pid_t>(pid));
}

// Digits only: a sign, a space or an empty text gives no value. The limit of ten digits keeps the
// sum at 9999999999 or less, far from overflowing a long long, though it may exceed INT_MAX, which
// process_exists handles.
std::optional<long long> parse_pid(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "4321.lock" passes; "my.lock" and "12345678901.lock" do not, the second because eleven digits
// are more than parse_pid takes.
bool is_lock_name(std::string_view name) {
    if (!name.ends_with(".lock")) return false;
    return parse_pid(name.substr(0, name.size() - 5)).has_value();
}

// Matches names like "chevron-up-a0B1c2.png": a fixed prefix, six hex digits in either case, then
// ".png". The length test on the remaining ten characters comes first, so the six-character range
// below is within bounds.
bool is_icon_name(std::string_view name) {
    std::string_view rest;
    if (name.starts_with("chevron-up-")) {
        rest = name.substr(11);
    } else if (name.starts_with("chevron-down-")) {
        rest = name.substr(13);
    } else {
        return false;
    }
    if (rest.size() != 10 || !rest.ends_with(".png")) return false;
    // isxdigit is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the cast.
    return std::all_of(rest.begin(), rest.begin() + 6,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The whole file when it is a regular file of at most `cap` bytes.
std::optional<std::string> read_capped_at(int dirfd, const std::string& name, size_t cap) {
    // Asking for one byte more than the cap tells a file that fits from one that is too long: with
    // a cap of 8192, a result of 8193 bytes is refused instead of being used cut short.
    auto text = smallfile::read_head_at(dirfd, name, cap + 1);
    if (!text || text->size() > cap) return std::nullopt;
    return text;
}

// A file of an unmarked recipe folder goes only when it really is a recipe.
bool loads_as_recipe(int dirfd, const std::string& name) {
    auto text = read_capped_at(dirfd, name, smallfile::MAX_RECIPE_BYTES);
    if (!text) return false;
    // With exceptions turned off, bad JSON comes back as a discarded value. Valid JSON that is not
    // a recipe is caught below, where from_dict may throw.
    auto doc = recipe::Json::parse(*text, nullptr, false);
    if (doc.is_discarded()) return false;
    try {
        recipe::Recipe::from_dict(doc);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Decides for a folder without a marker, so the name is not enough: the stem must be a cache key,
// the file must begin with the Parquet magic, and the sidecar must be a JSON object with a
// non-empty "columns" array. The argument must end in ".parquet", whose eight characters are cut
// off to get the key.
bool is_cache_copy(int dirfd, const std::string& parquet) {
    if (!is_cache_key(parquet.substr(0, parquet.size() - 8))) return false;
    auto head = smallfile::read_head_at(dirfd, parquet, 4);
    if (!head || *head != "PAR1") return false;
    auto sidecar = read_capped_at(dirfd, parquet + ".json", max_sidecar_bytes);
    if (!sidecar) return false;
    auto doc = nlohmann::json::parse(*sidecar, nullptr, false);
    if (!doc.is_object()) return false;
    auto columns = doc.find("columns");
    return columns != doc.end() && columns->is_array() && !columns->empty();
}

std::string errno_text(int err) {
    return std::string("FileSystemError: ") + std::strerror(err);
}

// Finds what would go, without changing anything.
class Planner {
  public:
    explicit Planner(const Places& places) : places_(places) {}

    // The order matters. The shared library is identified first so that later steps can avoid it,
    // and the walks for leftovers come last because they list whatever is neither planned nor
    // already kept.
    Report run() {
        if (places_.shared_library) shared_library();
        home_stores();
        for (const auto& folder : places_.cache_folders) cache(folder);
        settings();
        kept_walks();
        if (more_ > 0) {
            report_.notes.push_back(std::to_string(more_) +
                                    " more files that are not Quorvel's were left alone; only "
                                    "the first 500 are listed.");
        }
        // Moves the report out, so a Planner is good for a single run.
        return std::move(report_);
    }

  private:
    void keep(const fs::path& path, const std::string& reason) {
        // The first reason given for a path wins, and repeats are neither listed nor counted. The
        // path is recorded before the limit is checked, so with 503 different paths 500 are listed
        // and more_ ends at 3.
        if (!kept_paths_.insert(path.string()).second) return;
        if (report_.kept.size() >= max_kept) {
            ++more_;
            return;
        }
        report_.kept.push_back({path.string(), reason});
    }

    void keep_node(const fs::path& path, const Node& node) {
        keep(path, node.is_link() ? link_reason : default_reason);
    }

    // The returned reference points into report_.items and is valid only until the next item is
    // added or this one is dropped. Finish one item, with settle_last where it may be empty,
    // before starting another. The device and inode stored here are what Remover::remove compares
    // with the folder it opens.
    Item& new_item(const std::string& store, const fs::path& folder, const struct stat& st) {
        Item item;
        item.store = store;
        item.path = folder;
        item.folder = folder;
        item.dev = st.st_dev;
        item.ino = st.st_ino;
        report_.items.push_back(std::move(item));
        return report_.items.back();
    }

    // `rel` is relative to the item's folder, with "/" between levels. Only regular files count
    // towards the totals; a folder becomes a member with 0 bytes. The full path goes into
    // planned_, which stops walk from listing it as kept.
    void add_member(Item& item, const std::string& rel, const struct stat& st) {
        Member m{rel, st.st_dev, st.st_ino, S_ISDIR(st.st_mode), 0};
        if (S_ISREG(st.st_mode)) {
            m.bytes = st.st_size;
            item.files += 1;
            item.bytes += st.st_size;
        }
        planned_.insert((item.folder / rel).string());
        item.members.push_back(std::move(m));
    }

    // Drops an item that found nothing to remove.
    void settle_last() {
        if (!report_.items.empty() && report_.items.back().members.empty())
            report_.items.pop_back();
    }

    // Opens a folder without following a link; a link or a non-folder is kept.
    std::optional<std::pair<Fd, struct stat>> open_store(const fs::path& path) {
        struct stat st {};
        // A path that cannot be looked up is passed over without an entry, since most machines
        // will not have each of these places.
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            keep(path, link_reason);
            return std::nullopt;
        }
        if (!S_ISDIR(st.st_mode)) {
            keep(path, default_reason);
            return std::nullopt;
        }
        Fd fd(::open(path.c_str(), dir_flags));
        // The second stat reads the folder that was actually opened, so the identity returned
        // belongs to the descriptor even if the path changed after the lstat.
        if (!fd || ::fstat(fd.get(), &st) != 0) {
            keep(path, default_reason);
            return std::nullopt;
        }
        // The shared library may be reached under another name, for example as <home>/recipes.
        // Comparing identities catches that where comparing paths would not; its kept entry has
        // already been made.
        if (shared_ && identity(st) == *shared_) return std::nullopt;
        return std::make_pair(std::move(fd), st);
    }

    // The kept entry is made even if the folder cannot be found. stat follows links here, so the
    // identity is that of the real folder behind a linked library path, the one that must stay
    // untouched.
    void shared_library() {
        keep(*places_.shared_library, shared_reason);
        struct stat st {};
        if (::stat(places_.shared_library->c_str(), &st) == 0) {
            shared_ = identity(st);
            skip_.insert(*shared_);
        }
    }

    void home_stores() {
        auto home = open_store(places_.home);
        if (!home) return;
        walk_roots_.push_back(places_.home);
        // Keeps later walks and trees from entering home again, and makes cache() return at once
        // if a cache folder is the same folder as home.
        skip_.insert(identity(home->second));
        if (auto recipes = open_store(places_.home / "recipes")) {
            recipe_store(recipes->first.get(), places_.home / "recipes", recipes->second);
        }
        if (auto tmp = open_store(places_.home / "tmp")) {
            // Staging folders are planned before the journals that lead to them. Items are removed
            // in plan order, so if the removal is cut short in between, the journals are still
            // there to find the rest.
            unfinished_results(tmp->first.get());
            spill_store(tmp->first.get(), places_.home / "tmp", tmp->second);
        }
    }

    // A run killed while it wrote results leaves a staging folder, with partial copies of
    // the person's rows, in the results folder its journal names.
    void unfinished_results(int tmp_fd) {
        for (const Node& n : entries(tmp_fd)) {
            if (!n.is_file() || !n.name.starts_with(exporter::staging::JOURNAL_PREFIX)) continue;
            const auto text = read_capped_at(tmp_fd, n.name, max_journal_bytes);
            if (!text) continue;
            // The first line of the journal is the folder's path; without a line end the whole
            // text is taken. A relative path is refused because it would depend on the directory
            // the command was started in.
            const fs::path folder = text->substr(0, text->find('\n'));
            if (!folder.is_absolute()) continue;
            // Links are followed for the results folder itself, unlike the staging folder inside
            // it, which is opened with dir_flags.
            Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fd) continue;
            for (const Node& entry : entries(fd.get())) {
                const fs::path staging = folder / entry.name;
                if (!entry.is_dir() || entry.is_link() || !exporter::staging::is_staging(staging))
                    continue;
                // Two journals can name the same results folder, in which case the second one
                // finds its staging folders already planned.
                if (planned_.count(staging.string())) continue;
                // The folder is locked while a run writes into it: its staging is in use.
                if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
                    keep(staging, writing_reason);
                    continue;
                }
                ::flock(fd.get(), LOCK_UN);
                Fd sub(::openat(fd.get(), entry.name.c_str(), dir_flags));
                if (!sub) continue;
                Item& item = new_item("spill", staging, entry.st);
                add_tree(item, sub.get(), "", staging, 1, {});
                item.remove_folder = true;
                // add_tree records what is inside the staging folder, not the folder itself, so
                // its own path is added here for the check above and for walk.
                planned_.insert(staging.string());
                settle_last();
            }
        }
    }

    void recipe_store(int dirfd, const fs::path& path, const struct stat& st) {
        // The marker decides how much proof each file needs: in a marked folder the name is
        // enough, in an unmarked one the content must fit as well.
        const bool marked = marker_ok(dirfd, session::STORE_MARKER, store_marker_words);
        Item& item = new_item("recipes", path, st);
        for (const Node& n : entries(dirfd)) {
            // The marker is left out of the members because remove_vacant later demands it before
            // it takes the folder away.
            if (!n.is_file() || n.name == session::STORE_MARKER) continue;
            const bool recipe = n.name.ends_with(".json") && !n.name.starts_with(".");
            // Leftovers of an unfinished save, such as ".sales.json.tmp", are rarely complete
            // JSON, so they cannot be tested by loading them. In an unmarked folder an empty one
            // or one that begins with "{" is accepted.
            const bool staging = n.name.starts_with(".") && n.name.ends_with(".json.tmp");
            bool goes = false;
            if (recipe) {
                goes = marked || loads_as_recipe(dirfd, n.name);
            } else if (staging) {
                auto head = smallfile::read_head_at(dirfd, n.name, 1);
                goes = marked || n.st.st_size == 0 || (head && *head == "{");
            }
            if (goes) add_member(item, n.name, n.st);
        }
        settle_last();
    }

    void spill_store(int dirfd, const fs::path& path, const struct stat& st) {
        const bool marked = marker_ok(dirfd, session::STORE_MARKER, store_marker_words);
        Item& item = new_item("spill", path, st);
        // With the marker the whole tree goes; without it, only top-level files whose names are
        // recognised as spill files or journals.
        if (marked) {
            // Top-level markers stay until the folder itself goes.
            add_tree(item, dirfd, "", path, 1, {session::STORE_MARKER});
        } else {
            for (const Node& n : entries(dirfd)) {
                if (n.is_file() && (session::is_spill_name(n.name) ||
                                    n.name.starts_with(exporter::staging::JOURNAL_PREFIX)))
                    add_member(item, n.name, n.st);
            }
        }
        settle_last();
    }

    // Everything below `dirfd` becomes a member of `item`; links and special files stay.
    void add_tree(Item& item, int dirfd, const std::string& prefix, const fs::path& path, int depth,
                  const std::set<std::string>& skip_top) {
        for (const Node& n : entries(dirfd)) {
            // Applies to the top level alone: the recursive call passes an empty set, so a file
            // with a marker's name further down is removed like any other.
            if (depth == 1 && skip_top.count(n.name) && n.is_file()) continue;
            const std::string rel = prefix.empty() ? n.name : prefix + "/" + n.name;
            if (n.is_link()) {
                keep(path / n.name, link_reason);
            } else if (n.is_dir()) {
                // Identities in skip_ belong to folders handled elsewhere or not to be touched,
                // such as the shared library, even when one of them lies inside this tree.
                if (skip_.count(identity(n.st))) continue;
                if (depth < max_depth) {
                    Fd sub(::openat(dirfd, n.name.c_str(), dir_flags));
                    if (sub) add_tree(item, sub.get(), rel, path / n.name, depth + 1, {});
                }
                // The folder follows its own contents in the list. It is added even when it was
                // not opened or still holds a link; removing it then fails as not empty, which
                // Remover reports as skipped, not as a problem.
                add_member(item, rel, n.st);
            } else if (n.is_file()) {
                add_member(item, rel, n.st);
            }
        }
    }

    // A folder the system names inside another of its folders ("quorvel/quorvel", the
    // settings' "quorvel") is never reached through a link: the link would point the
    // removal at whatever it names.
    bool parent_is_link(const fs::path& folder) {
        struct stat st {};
        const fs::path parent = folder.parent_path();
        // When the parent cannot be looked up the answer is false, and the caller's own attempt to
        // open the folder deals with it.
        if (::lstat(parent.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
        keep(parent, link_reason);
        return true;
    }

    void cache(const fs::path& folder) {
        // Needed only for paths the system chose. In a folder named by the user, a linked parent
        // is the user's own arrangement and is followed.
        if (!places_.cache_named_by_user && folder.parent_path().filename() == "quorvel" &&
            parent_is_link(folder)) {
            return;
        }
        auto opened = open_store(folder);
        if (!opened) return;
        auto& [fd, st] = *opened;
        // Inserting doubles as a duplicate check: a second path to the same folder stops here. The
        // entry also keeps the walk of "quorvel" from descending into "quorvel/quorvel", which has
        // its own walk.
        if (!skip_.insert(identity(st)).second) return;
        walk_roots_.push_back(folder);
        const bool marked = marker_ok(fd.get(), session::CACHE_MARKER, session::CACHE_MARKER_WORDS);
        const auto nodes = entries(fd.get());

        Item& copies = new_item("cache", folder, st);
        for (const Node& n : nodes) {
            if (!n.is_file() || !n.name.ends_with(".parquet")) continue;
            // A marked folder is known to be Quorvel's, so each parquet file goes by name and its
            // sidecar is picked up in the next loop. Without the marker the pair must pass
            // is_cache_copy, and both halves are added together.
            if (marked) {
                add_member(copies, n.name, n.st);
            } else if (is_cache_copy(fd.get(), n.name)) {
                struct stat side {};
                ::fstatat(fd.get(), (n.name + ".json").c_str(), &side, AT_SYMLINK_NOFOLLOW);
                add_member(copies, n.name, n.st);
                add_member(copies, n.name + ".json", side);
            }
        }
        // Second pass, once the copies are planned. In an unmarked folder a pair accepted above is
        // found in planned_, while a lone "x.parquet.json" or a foreign "sales.parquet" is kept
        // with the cache reason.
        for (const Node& n : nodes) {
            if (!n.is_file()) continue;
            const std::string full = (folder / n.name).string();
            if (n.name.ends_with(".parquet.json") || n.name.ends_with(".parquet")) {
                if (marked && n.name.ends_with(".parquet.json")) {
                    add_member(copies, n.name, n.st);
                } else if (!planned_.count(full)) {
                    keep(folder / n.name, cache_reason);
                }
            } else if (marked && n.name.ends_with(".parquet.part") &&
                       is_cache_key(n.name.substr(0, n.name.size() - 13))) {
                add_member(copies, n.name, n.st);
            }
        }
        settle_last();

        // Subfolders wait until `copies` is settled, since each may add an item of its own and so
        // invalidate that reference.
        for (const Node& n : nodes) {
            if (!n.is_dir()) continue;
            Fd sub(::openat(fd.get(), n.name.c_str(), dir_flags));
            if (!sub) continue;
            const fs::path path = folder / n.name;
            if (n.name == "spill") {
                cache_spill(sub.get(), path, n.st, marked);
            } else if (n.name.starts_with(".convert-")) {
                convert_folder(sub.get(), path, n.st);
            } else if (n.name == "instances") {
                instances(sub.get(), path, n.st);
            } else if (n.name == "ui") {
                icons(sub.get(), path, n.st);
            }
        }
    }

    void cache_spill(int dirfd, const fs::path& path, const struct stat& st, bool cache_marked) {
        const bool marked = marker_ok(dirfd, session::CACHE_MARKER, session::CACHE_MARKER_WORDS);
        const auto nodes = entries(dirfd);
        // An earlier version's spill folder had no marker and held only DuckDB's files.
        const bool old_spill =
            cache_marked && !nodes.empty() && std::all_of(nodes.begin(), nodes.end(), [](auto& n) {
                return n.is_file() && n.name.starts_with("duckdb_temp");
            });
        if (!marked && !old_spill) return;
        Item& item = new_item("spill", path, st);
        item.remove_folder = true;
        // The marker is not a member, so the folder still holds it after the members are gone.
        // Naming it here lets remove_vacant delete it together with the folder.
        item.folder_marker = session::CACHE_MARKER;
        add_tree(item, dirfd, "", path, 1, {session::CACHE_MARKER});
        settle_last();
    }

    void convert_folder(int dirfd, const fs::path& path, const struct stat& st) {
        struct stat marker {};
        // Looks at the entry itself without following a link, so a link with the marker's name
        // does not make the folder Quorvel's.
        if (::fstatat(dirfd, session::OWN_MARKER, &marker, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(marker.st_mode)) {
            keep(path, unmarked_convert_reason);
            return;
        }
        Item& item = new_item("spill", path, st);
        item.remove_folder = true;
        for (const Node& n : entries(dirfd)) {
            // The marker is a regular file too and goes with the rest, so no folder_marker is set.
            // Subfolders are not planned, and one of them is enough to make the folder stay.
            if (n.is_file()) add_member(item, n.name, n.st);
        }
        settle_last();
    }

    // Plans the locks of processes that have ended. The process number comes from the first line
    // of the file, not from its name, and a lock whose number cannot be read is kept as if it were
    // held. One kept lock also keeps the folder, which is then not empty.
    void instances(int dirfd, const fs::path& path, const struct stat& st) {
        Item& item = new_item("cache", path, st);
        item.remove_folder = true;
        for (const Node& n : entries(dirfd)) {
            if (!n.is_file() || !is_lock_name(n.name)) continue;
            auto head = smallfile::read_head_at(dirfd, n.name, 64);
            std::string first = head ? head->substr(0, head->find('\n')) : "";
            // A file saved with "\r\n" line ends would otherwise leave "4321\r", which parse_pid
            // refuses.
            if (!first.empty() && first.back() == '\r') first.pop_back();
            auto pid = parse_pid(first);
            if (pid && !process_exists(*pid)) {
                add_member(item, n.name, n.st);
            } else {
                keep(path / n.name, lock_reason);
            }
        }
        settle_last();
    }

    void icons(int dirfd, const fs::path& path, const struct stat& st) {
        // The signature that begins every PNG file. An icon must match it as well as the name
        // pattern, so a text file renamed to look like an icon stays.
        static constexpr std::string_view png = "\x89PNG\r\n\x1a\n";
        Item& item = new_item("cache", path, st);
        item.remove_folder = true;
        for (const Node& n : entries(dirfd)) {
            if (!n.is_file() || !is_icon_name(n.name)) continue;
            auto head = smallfile::read_head_at(dirfd, n.name, png.size());
            if (head && *head == png) add_member(item, n.name, n.st);
        }
        settle_last();
    }

    // The settings file goes only if it is a regular file, reached without a link at the file or
    // its parent folder, and looks like an INI file. A file that does not exist is passed over
    // without an entry.
    void settings() {
        const fs::path& file = places_.settings_file;
        if (file.empty()) return;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) return;
        if (S_ISLNK(st.st_mode)) return keep(file, link_reason);
        if (parent_is_link(file)) return;
        Fd dir(::open(file.parent_path().c_str(), dir_flags));
        struct stat dir_st {};
        if (!S_ISREG(st.st_mode) || !dir || ::fstat(dir.get(), &dir_st) != 0) {
            return keep(file, default_reason);
        }
        const std::string name = file.filename().string();
        auto head = smallfile::read_head_at(dir.get(), name, 65536);
        bool ini = false;
        if (head) {
            size_t first = head->find_first_not_of(" \t\r\n\f\v");
            // An empty file counts as settings; otherwise the first character that is not white
            // space must be "[", the start of a section. A file holding nothing but blanks is
            // kept.
            ini = head->empty() || (first != std::string::npos && (*head)[first] == '[');
        }
        if (!ini) return keep(file, default_reason);
        Item& item = new_item("settings", file.parent_path(), dir_st);
        // The item's folder is the parent, because members are removed relative to an open folder,
        // while `path` names the file so that the report shows it and not the whole folder.
        item.path = file;
        add_member(item, name, st);
    }

    // Whatever is left under the system's places is listed, so the user sees what stays.
    void kept_walks() {
        for (const auto& root : walk_roots_) {
            Fd fd(::open(root.c_str(), dir_flags));
            if (fd) walk(fd.get(), root, 1);
        }
    }

    // Lists what no earlier step planned or kept. Genuine markers are passed over without an
    // entry, and folders are entered but not listed themselves, so an empty folder leaves no trace
    // in the report.
    void walk(int dirfd, const fs::path& path, int depth) {
        for (const Node& n : entries(dirfd)) {
            const fs::path child = path / n.name;
            if (planned_.count(child.string()) || kept_paths_.count(child.string())) continue;
            // A file of the person's own that only has a marker's name is theirs to keep.
            if (n.is_file() && is_marker_name(n.name) && marker_ok(dirfd, n.name)) continue;
            if (n.is_dir() && !n.is_link()) {
                // A cache folder nested in another has a walk of its own, and the shared library
                // was reported as a whole, so neither is entered from here.
                if (skip_.count(identity(n.st))) continue;
                if (depth >= max_depth) continue;
                Fd sub(::openat(dirfd, n.name.c_str(), dir_flags));
                if (sub) walk(sub.get(), child, depth + 1);
                continue;
            }
            keep_node(child, n);
        }
    }

    const Places& places_;
    Report report_;
    // Device and inode of the shared library, with links resolved; empty when none is set or it
    // cannot be found.
    std::optional<Identity> shared_;
    std::set<Identity> skip_;  // folders handled on their own (or never touched)
    // Full paths of everything set to go. Together with kept_paths_ it tells walk what has been
    // dealt with, so both must be built from the same path spelling.
    std::set<std::string> planned_;
    std::set<std::string> kept_paths_;
    std::vector<fs::path> walk_roots_;
    size_t more_ = 0;
};

// --- removal -----------------------------------------------------------------------

// The folder that holds `folder`: followed when it is a link only with `follow`.
Fd open_parent(const fs::path& folder, bool follow) {
    const int flags = follow ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : dir_flags;
    return Fd(::open(folder.parent_path().c_str(), flags));
}

struct Split {
    std::vector<std::string> parents;
    std::string leaf;
};

// "a/b/c" gives the parents "a" and "b" and the leaf "c"; "x.json" gives no parents. remove_member
// opens the parents one at a time.
Split split_rel(const std::string& rel) {
    Split s;
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
        s.parents.push_back(rel.substr(start, slash - start));
    }
    s.leaf = rel.substr(start);
    return s;
}

// `gone` means someone else removed it first, which counts as success but is not reported as
// removed. `skipped` is a folder that still holds something: no problem is recorded, yet the
// item's folder stays. `failed` has a problem recorded with it.
enum class Outcome { removed, gone, skipped, failed };

// Carries out a plan and adds problems to the report it was given, which must outlive it. A
// failure is recorded and the work goes on with the next member or item.
class Remover {
  public:
    explicit Remover(Report& report) : report_(report) {}

    // Removes the members of one item; returns the item as it was actually removed.
    std::optional<Item> remove(const Item& item) {
        Fd dir(::open(item.folder.c_str(), dir_flags));
        struct stat st {};
        if (!dir) {
            // errno is saved at once because the lstat below may change it. A folder that no
            // longer exists needs no removal and is not a problem.
            int err = errno;
            if (err == ENOENT) return std::nullopt;
            struct stat lst {};
            const bool link = ::lstat(item.folder.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
            fail(item, item.folder,
                 link ? std::string("FileSystemError: ") + link_reason : errno_text(err));
            return std::nullopt;
        }
        // The path may now lead to a different folder than the one listed, and then none of its
        // contents were part of the plan.
        if (::fstat(dir.get(), &st) != 0 || st.st_dev != item.dev || st.st_ino != item.ino) {
            fail(item, item.folder,
                 "FileSystemError: the folder was replaced since it was listed; nothing removed");
            return std::nullopt;
        }
        std::vector<const Member*> order;
        for (const auto& m : item.members) order.push_back(&m);
        // Sorts by depth, deepest first, so that a folder is empty by its turn: "a/b/c" has two
        // slashes and goes before "a/b", which goes before "a". Members at equal depth keep their
        // planned order.
        std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) {
            return std::count(a->rel.begin(), a->rel.end(), '/') >
                   std::count(b->rel.begin(), b->rel.end(), '/');
        });
        // The copy starts with no members and zero totals and counts what really goes, so the
        // report does not claim files that failed or had already vanished.
        Item done = item;
        done.members.clear();
        done.files = done.bytes = 0;
        bool all = true;
        for (const Member* m : order) {
            Outcome o = remove_member(item, dir.get(), *m);
            if (o == Outcome::removed) {
                done.members.push_back(*m);
                if (!m->folder) {
                    done.files += 1;
                    done.bytes += m->bytes;
                }
            }
            if (o == Outcome::skipped || o == Outcome::failed) all = false;
        }
        // One skipped or failed member means the folder cannot be finished, so its marker is left
        // in place too and the folder can still be recognised next time.
        if (all && item.remove_folder)
            remove_vacant(item.folder, item.folder_marker, false, false, &item);
        if (done.members.empty()) return std::nullopt;
        return done;
    }

    // Removes `folder` when it is empty or holds only `marker`; with `need_marker`, only
    // when the marker is there (a folder the system did not mark is not its to remove).
    // Unless `follow_parent` (the parent is a folder the user named), the parent is one of
    // the system's folders and is not reached through a link either.
    void remove_vacant(const fs::path& folder, const std::string& marker, bool need_marker,
                       bool follow_parent, const Item* item = nullptr) {
        Fd parent = open_parent(folder, follow_parent);
        const std::string name = folder.filename().string();
        Fd dir(parent ? ::openat(parent.get(), name.c_str(), dir_flags) : -1);
        struct stat st {};
        if (!dir || ::fstat(dir.get(), &st) != 0) return;
        const auto nodes = entries(dir.get());
        // Name and type are not enough: the marker's content is checked again, so a person's file
        // with that name keeps the folder from being taken for vacant.
        const bool only_marker = nodes.size() == 1 && !marker.empty() && nodes[0].name == marker &&
                                 nodes[0].is_file() && marker_ok(dir.get(), marker);
        if (!(only_marker || (nodes.empty() && !need_marker))) return;
        // The marker has to go first, as rmdir refuses a folder that is not empty.
        if (only_marker && ::unlinkat(dir.get(), marker.c_str(), 0) != 0) return;
        struct stat now {};
        // The folder is removed by name, so the name must still lead to the folder whose contents
        // were just examined.
        if (::fstatat(parent.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            identity(now) != identity(st)) {
            return;
        }
        // Someone else may have removed the folder or put a new file in it meanwhile. Neither is
        // an error; in the second case rmdir leaves the folder and its file alone.
        if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            errno != ENOTEMPTY && errno != EEXIST) {
            Problem p{item ? item->store : "", folder.string(), errno_text(errno)};
            report_.problems.push_back(std::move(p));
        }
    }

    // A member only goes when it is still what was listed, reached without any link.
    Outcome remove_member(const Item& item, int root, const Member& m) {
        const fs::path shown = item.folder / m.rel;
        Split s = split_rel(m.rel);
        Fd holder;
        int at = root;
        // Opens one level at a time, each relative to the one before and without following links.
        // Opening the joined path in one call would follow a link put in place of a middle folder.
        for (const auto& part : s.parents) {
            Fd next(::openat(at, part.c_str(), dir_flags));
            if (!next) {
                if (errno == ENOENT) return Outcome::gone;
                if (errno == ELOOP || errno == ENOTDIR) {
                    fail(item, shown,
                         "FileSystemError: a folder on the way is now a link; left alone");
                } else {
                    fail(item, shown, errno_text(errno));
                }
                return Outcome::failed;
            }
            // `holder` owns the descriptor that `at` refers to and must stay alive until the
            // unlink. `root` belongs to the caller and is never handed to it.
            holder = std::move(next);
            at = holder.get();
        }
        struct stat st {};
        if (::fstatat(at, s.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return Outcome::gone;
            fail(item, shown, errno_text(errno));
            return Outcome::failed;
        }
        if (S_ISLNK(st.st_mode)) {
            fail(item, shown, "FileSystemError: is now a symbolic link; left alone");
            return Outcome::failed;
        }
        // Type and identity must both match the plan, so a new file saved under the same name
        // since the listing is left alone and reported.
        const bool kind_ok = m.folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
        if (!kind_ok || st.st_dev != m.dev || st.st_ino != m.ino) {
            fail(item, shown, "FileSystemError: was replaced since it was listed; left alone");
            return Outcome::failed;
        }
        if (::unlinkat(at, s.leaf.c_str(), m.folder ? AT_REMOVEDIR : 0) != 0) {
            if (errno == ENOENT) return Outcome::gone;
            // A folder that still holds something kept (a link, a file too deep) stays.
            if (m.folder && (errno == ENOTEMPTY || errno == EEXIST)) return Outcome::skipped;
            fail(item, shown, errno_text(errno));
            return Outcome::failed;
        }
        return Outcome::removed;
    }

    // Takes an item as returned by remove, holding just the members that were removed. A new file
    // under an old name has another inode and is not reported. One hit per item is enough, so the
    // rest are not looked at.
    void check_gone(const Item& item) {
        for (const auto& m : item.members) {
            struct stat st {};
            const fs::path path = item.folder / m.rel;
            if (::lstat(path.c_str(), &st) == 0 && st.st_dev == m.dev && st.st_ino == m.ino) {
                fail(item, path, "FileSystemError: still present after removal");
                return;
            }
        }
    }

  private:
    void fail(const Item& item, const fs::path& path, std::string error) {
        report_.problems.push_back({item.store, path.string(), std::move(error)});
    }

    Report& report_;
};

// Folders the system made are removed once they hold nothing but their marker. A folder
// inside <home> or inside "quorvel" is reached only when none of the system's folders on
// the way is a link (the plan never looked behind one).
void remove_empty_stores(const Places& places, Remover& remover) {
    std::optional<Identity> shared;
    struct stat st {};
    if (places.shared_library && ::stat(places.shared_library->c_str(), &st) == 0) {
        shared = identity(st);
    }
    // Removing a vacant folder must not take the shared library, even an empty one with a marker
    // in it. A path that cannot be looked up passes here and is dropped when remove_vacant fails
    // to open it.
    const auto not_shared = [&](const fs::path& p) {
        struct stat s {};
        return !shared || ::lstat(p.c_str(), &s) != 0 || identity(s) != *shared;
    };
    // Home comes last because it can only be vacant once "recipes" and "tmp" are gone. Its parent
    // is the one that may be reached through a link.
    for (const fs::path& folder : {places.home / "recipes", places.home / "tmp", places.home}) {
        if (not_shared(folder)) {
            remover.remove_vacant(folder, session::STORE_MARKER, true, folder == places.home);
        }
    }
    for (const fs::path& folder : places.cache_folders) {
        const bool nested =
            !places.cache_named_by_user && folder.parent_path().filename() == "quorvel";
        Fd parent = open_parent(folder, !nested);
        Fd fd(parent ? ::openat(parent.get(), folder.filename().c_str(), dir_flags) : -1);
        if (!fd) continue;
        const bool marked = marker_ok(fd.get(), session::CACHE_MARKER, session::CACHE_MARKER_WORDS);
        // A folder the user named and Quorvel never marked is left entirely alone, its "spill",
        // "instances" and "ui" folders included.
        if (!marked && places.cache_named_by_user) continue;
        // These go when empty or holding just the marker, which also covers folders whose plan
        // item was dropped for having no members.
        for (const char* sub : {"spill", "instances", "ui"}) {
            remover.remove_vacant(folder / sub, session::CACHE_MARKER, false, false);
        }
        if (places.cache_named_by_user) {
            // The user named this folder: it stays, and only stops being the system's.
            const auto nodes = entries(fd.get());
            if (nodes.size() == 1 && nodes[0].name == session::CACHE_MARKER && nodes[0].is_file()) {
                ::unlinkat(fd.get(), session::CACHE_MARKER, 0);
            }
            continue;
        }
        remover.remove_vacant(folder, session::CACHE_MARKER, false, !nested);
        // For "quorvel/quorvel" the outer folder may have become vacant now that the inner one is
        // gone. If it still holds anything besides its marker, remove_vacant leaves it.
        if (folder.parent_path().filename() == "quorvel") {
            remover.remove_vacant(folder.parent_path(), session::CACHE_MARKER, false, true);
        }
    }
}

nlohmann::ordered_json item_json(const Item& item) {
    nlohmann::ordered_json j;
    j["what"] = store_label(item.store);
    j["store"] = item.store;
    j["path"] = item.path.string();
    j["files"] = item.files;
    j["bytes"] = item.bytes;
    return j;
}

std::string env_or(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value && *value ? std::string(value) : fallback.string();
}

}  // namespace

std::string store_label(std::string_view store) {
    // The transparent comparator std::less<> lets find() take a string_view without building a
    // string for each lookup.
    static const std::map<std::string, std::string, std::less<>> labels = {
        {"cache", "Cleaned file copies"},
        {"spill", "Temporary spill files"},
        {"recipes", "Saved recipes"},
        {"settings", "Desktop settings"},
    };
    auto it = labels.find(store);
    return it == labels.end() ? "Quorvel data" : it->second;
}

Places Places::from_env() {
    Places places;
    const char* user_home_env = std::getenv("HOME");
    const fs::path user_home = user_home_env ? user_home_env : ".";
    places.home = session::home_path();
    if (const char* shared = std::getenv("QUORVEL_RECIPES_DIR")) {
        std::string text = shared;
        const size_t first = text.find_first_not_of(" \t\r\n");
        // A value made of blanks alone counts as not set, so no shared library is recorded for it.
        if (first != std::string::npos) {
            text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
            // The shell does not expand a quoted "~", so it is done here: with HOME=/home/u,
            // "~/team" becomes "/home/u/team". Forms such as "~other/x" are left as they are.
            if (text == "~" || text.starts_with("~/")) text = user_home.string() + text.substr(1);
            places.shared_library = fs::path(text);
        }
    }
    const char* cache_dir = std::getenv("QUORVEL_CACHE_DIR");
    if (cache_dir && *cache_dir) {
        places.cache_folders = {fs::path(cache_dir)};
        places.cache_named_by_user = true;
    } else {
        const fs::path base = env_or("XDG_CACHE_HOME", user_home / ".cache");
        // The inner folder is listed first, so it is planned, removed and checked for vacancy
        // before the outer one that contains it.
        places.cache_folders = {base / "quorvel" / "quorvel", base / "quorvel"};
    }
    places.settings_file =
        fs::path(env_or("XDG_CONFIG_HOME", user_home / ".config")) / "quorvel" / "quorvel.conf";
    return places;
}

// "removed" is present in every report and stays empty for a dry run, where the items appear under
// "would_remove" instead. "error" is added only when the command was not confirmed.
nlohmann::ordered_json Report::to_dict() const {
    nlohmann::ordered_json j;
    j["removed"] = nlohmann::ordered_json::array();
    if (!dry_run) {
        for (const auto& item : items) j["removed"].push_back(item_json(item));
    }
    j["problems"] = nlohmann::ordered_json::array();
    for (const auto& p : problems) {
        nlohmann::ordered_json e;
        e["what"] = store_label(p.store);
        e["store"] = p.store;
        e["path"] = p.path;
        e["error"] = p.error;
        j["problems"].push_back(std::move(e));
    }
    if (dry_run) {
        j["would_remove"] = nlohmann::ordered_json::array();
        for (const auto& item : items) j["would_remove"].push_back(item_json(item));
    }
    j["dry_run"] = dry_run;
    j["kept"] = nlohmann::ordered_json::array();
    for (const auto& k : kept) {
        nlohmann::ordered_json e;
        e["path"] = k.path;
        e["reason"] = k.reason;
        j["kept"].push_back(std::move(e));
    }
    j["notes"] = notes;
    if (!confirmed) j["error"] = not_confirmed;
    return j;
}

// The Planner holds a reference to `places`, which is fine here because it does not outlive the
// call.
Report plan(const Places& places) {
    return Planner(places).run();
}

Report delete_all(const Places& places) {
    return remove_planned(plan(places), places);
}

// Takes a finished plan, so a caller can show it before acting on it. The new report starts with
// the plan's kept paths, notes and problems, and its items are those that lost at least one
// member.
Report remove_planned(Report planned, const Places& places) {
    Report report;
    report.kept = std::move(planned.kept);
    report.notes = std::move(planned.notes);
    report.problems = std::move(planned.problems);
    report.dry_run = false;
    Remover remover(report);
    for (const Item& item : planned.items) {
        if (auto done = remover.remove(item)) report.items.push_back(std::move(*done));
    }
    // Comes after all items, since a store folder becomes vacant only when the last item in it has
    // been removed.
    remove_empty_stores(places, remover);
    for (const Item& item : report.items) remover.check_gone(item);
    return report;
}

int run_command(const Options& options, const Places& places, std::ostream& out,
                std::ostream& err) {
    const bool confirmed = options.yes || options.dry_run;
    // A dry run wins over --yes: with both given, the command lists and deletes nothing. With
    // neither, it still lists, but ends with the refusal below.
    const bool deleting = options.yes && !options.dry_run;
    Report report = deleting ? delete_all(places) : plan(places);
    report.confirmed = confirmed;
    if (options.json) {
        // File names on Linux can hold any bytes, and dump() throws on invalid UTF-8 by default;
        // `replace` writes a substitute character so that one odd name does not cost the whole
        // report.
        out << report.to_dict().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
    } else {
        const char* verb = report.dry_run ? "Would remove" : "Removed";
        for (const auto& item : report.items) {
            out << verb << " [" << item.store << "] " << item.path.string() << "  (" << item.files
                << " file(s), " << item.bytes << " bytes)\n";
        }
        if (report.items.empty()) out << "Nothing to remove.\n";
        for (const auto& k : report.kept) out << "Kept " << k.path << ": " << k.reason << "\n";
        for (const auto& note : report.notes) out << "Note: " << note << "\n";
        for (const auto& p : report.problems) {
            err << "error: could not remove " << p.path << ": " << p.error << "\n";
        }
        if (!confirmed) {
            err << "error: " << not_confirmed << "\n";
        } else if (deleting) {
            out << "Deleted, not securely erased: the files were unlinked, so a disk-recovery "
                   "tool may still find them.\n";
        }
    }
    // The refusal is decided before problems are looked at, so a run without --yes or --dry-run
    // does not return success even when there was nothing to remove.
    if (!confirmed) return code(Exit::refused);
    return code(report.problems.empty() ? Exit::ok : Exit::failed);
}

}  // namespace quorvel::userdata
