/*
 * Checks planning, deletion and the command against a throwaway directory tree that the fixture
 * makes for each test. A test lays out marked or unmarked stores, files of the person's own and
 * links, runs plan, delete_all, remove_planned or run_command, and compares the outcome with the
 * disk, the report or the printed text. Files under `outside` lie beyond the configured places, so
 * a loss there means a link was followed. Reasons and errors are compared as text, so rewording
 * one in the implementation means changing it here too.
 */
#include "userdata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "session.h"
#include "test_support.h"

namespace quorvel::userdata {
namespace {

namespace fs = std::filesystem;

// These three are compared in full with the reasons in the report, so they must match the
// implementation letter for letter.
constexpr const char* link_reason =
    "is a symbolic link; Quorvel does not create links, so it is not followed and not removed";
constexpr const char* default_reason = "not a file Quorvel recognises as its own; left alone";
constexpr const char* lock_reason = "a running Quorvel holds this lock; close it first";

// Begins with the PNG signature and is no complete image: the start of the file is enough for an
// icon to be recognised.
const std::string png = "\x89PNG\r\n\x1a\nrest";
// Thirty-two hex digits, the stem of a cache copy's name. A name such as report.parquet lacks it
// and is kept.
const std::string key = "0123456789abcdef0123456789abcdef";

using test::present;
using test::put;

// Gives the text that makes a marker count. The std::string makes this compare characters; two
// char pointers would compare addresses. A name other than the store marker's gets the cache text.
std::string marker_text(const char* marker) {
    return marker == std::string(session::STORE_MARKER) ? std::string(session::STORE_MARKER_TEXT)
                                                        : "Quorvel cache folder: test\n";
}

// Returns the id of a process that has already ended, for files that name their owner by process
// id.
pid_t dead_pid() {
    pid_t pid = ::fork();
    // _exit skips the exit handlers and the stream buffers copied from the parent, so the child
    // prints no test output a second time.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    // The child has been waited for by now. Unreaped, it would stay a zombie, and its id would
    // still look like a live process.
    return pid;
}

// Every path below `root` with its inode, links not followed.
std::map<std::string, ino_t> snapshot(const fs::path& root) {
    // Comparing two of these maps shows entries added, removed or swapped for another file.
    // Contents are not recorded.
    std::map<std::string, ino_t> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        // lstat describes a link itself; stat would give the inode of its target.
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        out[it->path().string()] = st.st_ino;
    }
    return out;
}

// Owns the temporary tree and the Places that point into it. Nothing is in the stores until a test
// puts it there, so each test states its own starting point.
class DeleteAllData : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "userdata-test-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        places.home = root / "home";
        // The second folder is the parent of the first, so removing the inner one can leave the
        // outer one empty. Tests that use cache_folders[0] work in the inner one.
        places.cache_folders = {root / "cache" / "quorvel" / "quorvel", root / "cache" / "quorvel"};
        places.settings_file = root / "config" / "quorvel" / "quorvel.conf";
        outside = root / "outside";
        // Nothing creates these folders beforehand; the tests rely on put to make missing parents.
        put(outside / "secret.txt", "secret");
        put(outside / "folder" / "inner.csv", "inner");
    }
    // Runs after a failed assertion too. remove_all deletes links without following them.
    void TearDown() override { fs::remove_all(root); }

    // Makes a folder count as the system's own: the right name and the right words are both
    // needed.
    void mark(const fs::path& folder, const char* marker) {
        put(folder / marker, marker_text(marker));
    }

    // A data home and cache as the system leaves them, with the user's own things and
    // links to files outside mixed in.
    void populate() {
        const fs::path h = places.home;
        // With all three marked, leftovers such as .half.json.tmp go by their place. In an
        // unmarked home the same kind of file stays.
        for (const fs::path& f : {h, h / "recipes", h / "tmp"}) mark(f, session::STORE_MARKER);
        put(h / "recipes" / "marketplace-vs-bank.json", R"({"name": "M", "keys": []})");
        put(h / "recipes" / ".half.json.tmp", "{");
        // The name fits a recipe, so it is being a link that must save it.
        fs::create_symlink(outside / "secret.txt", h / "recipes" / "linked.json");
        put(h / "notes.txt");
        // make_folder leaves its own marker inside, which is what tells this folder from one the
        // person gave a similar name.
        const fs::path worker = session::make_folder("read-", h / "tmp");
        put(worker / "sub" / "part.arrow");
        put(h / "tmp" / "quorvel-abcd1234.csv");
        // Names a process that is gone, so no running worker stands behind it.
        put(h / "tmp" / (".live-" + std::to_string(dead_pid())), "");
        // Carries the read- prefix of a worker folder but is a link to a folder outside.
        fs::create_symlink(outside / "folder", h / "tmp" / "read-linked");

        const fs::path c = places.cache_folders[0];
        mark(c, session::CACHE_MARKER);
        // A finished copy, its description and an unfinished copy, which share one stem.
        put(c / (key + ".parquet"), "PAR1data");
        put(c / (key + ".parquet.json"), R"({"columns": ["a"]})");
        put(c / (key + ".parquet.part"), "PAR1");
        put(c / "report.xlsx");
        fs::create_symlink(outside / "secret.txt", c / "aaaaaaaaaaaaaaaa.parquet");
        // Made by the system and therefore marked, unlike .convert-mine below, which has the
        // prefix alone and must stay.
        const fs::path work = session::make_folder(".convert-", c);
        put(work / "copy.parquet");
        put(c / ".convert-mine" / "keep.txt");
        // Lies inside the cache folder but is reported under the store "spill".
        put(c / "spill" / "duckdb_temp_storage-0.tmp");
        // Two locks of the same form: one names an ended process, the other this test process,
        // which is alive and so counts as a running Quorvel.
        const std::string gone = std::to_string(dead_pid());
        put(c / "instances" / (gone + ".lock"), gone + "\nquorvel\nhost\n");
        put(c / "instances" / (std::to_string(::getpid()) + ".lock"),
            std::to_string(::getpid()) + "\nquorvel\nhost\n");
        // Two icon names of the same pattern with different contents: the first goes, the second
        // is kept, because the name alone does not decide.
        put(c / "ui" / "chevron-up-a1b2c3.png", png);
        put(c / "ui" / "chevron-down-a1b2c3.png", "not a png");
        put(places.settings_file, "\n[General]\nlanguage=de\n");
    }

    // Looks for the exact path. A path missing from the list gives a text no expected reason
    // equals, so the comparison fails and shows why.
    std::string reason_for(const Report& r, const fs::path& path) {
        for (const auto& k : r.kept) {
            if (k.path == path.string()) return k.reason;
        }
        return "(not kept)";
    }

    fs::path root, outside;
    Places places;
};

// Planning has to leave the tree as it was and assign each folder to the right store.
TEST_F(DeleteAllData, PlanningChangesNothing) {
    populate();
    // Taken after populate and before plan, so a difference can come from planning alone.
    const auto before = snapshot(root);
    Report r = plan(places);
    EXPECT_EQ(snapshot(root), before);
    std::map<std::string, std::string> stores;
    // Keyed by path. Asking for a path that was not planned gives an empty string, which fails the
    // checks below without a crash.
    for (const auto& item : r.items) stores[item.path.string()] = item.store;
    const fs::path c = places.cache_folders[0];
    EXPECT_EQ(stores[(places.home / "recipes").string()], "recipes");
    EXPECT_EQ(stores[(places.home / "tmp").string()], "spill");
    EXPECT_EQ(stores[c.string()], "cache");
    EXPECT_EQ(stores[(c / "spill").string()], "spill");
    EXPECT_EQ(stores[(c / "instances").string()], "cache");
    EXPECT_EQ(stores[places.settings_file.string()], "settings");
}

// The mixed tree is deleted in one run, then checked from both sides: what must be gone, and what
// must remain with its reason.
TEST_F(DeleteAllData, RemovesWhatIsTheSystemsAndKeepsTheRestWithReasons) {
    populate();
    const fs::path h = places.home, c = places.cache_folders[0];
    Report r = delete_all(places);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.problems.empty()) << r.problems.front().path << ": " << r.problems.front().error;

    for (const fs::path& gone :
         {h / "recipes" / "marketplace-vs-bank.json", h / "recipes" / ".half.json.tmp",
          h / "tmp" / "quorvel-abcd1234.csv", c / (key + ".parquet"), c / (key + ".parquet.json"),
          c / (key + ".parquet.part"), c / "spill", c / "ui" / "chevron-up-a1b2c3.png",
          places.settings_file}) {
        EXPECT_FALSE(present(gone)) << gone;
    }
    struct Case {
        fs::path path;
        std::string reason;
    } kept[] = {
        {h / "notes.txt", default_reason},
        {h / "recipes" / "linked.json", link_reason},
        {h / "tmp" / "read-linked", link_reason},
        {c / "report.xlsx", default_reason},
        {c / "aaaaaaaaaaaaaaaa.parquet", link_reason},
        {c / ".convert-mine", "not a folder Quorvel made (no marker); left alone"},
        {c / "instances" / (std::to_string(::getpid()) + ".lock"), lock_reason},
        {c / "ui" / "chevron-down-a1b2c3.png", default_reason},
    };
    for (const auto& k : kept) {
        // Being on disk is not enough: the report must also name the file and say why it stayed.
        EXPECT_TRUE(present(k.path)) << k.path;
        EXPECT_EQ(reason_for(r, k.path), k.reason) << k.path;
    }
    // The first letter of "secret". A missing file would give end-of-file here, so this checks
    // both presence and content.
    EXPECT_EQ(std::ifstream(outside / "secret.txt").rdbuf()->sgetc(), 's');
    EXPECT_TRUE(present(outside / "folder" / "inner.csv"));
    // Stores that still hold something of the user's stay, with their markers.
    EXPECT_TRUE(present(h / session::STORE_MARKER));
    EXPECT_TRUE(present(c / session::CACHE_MARKER));
}

// With nothing of the person's inside, the marked folders go as well as their contents.
TEST_F(DeleteAllData, EmptiedStoresAndCacheFoldersGoEntirely) {
    const fs::path h = places.home, c = places.cache_folders[0];
    for (const fs::path& f : {h, h / "recipes", h / "tmp"}) mark(f, session::STORE_MARKER);
    put(h / "tmp" / "duckdb_temp_x.tmp");
    mark(c, session::CACHE_MARKER);
    put(c / (key + ".parquet"), "PAR1");
    // An empty subfolder must not hold back the removal of the cache folder.
    fs::create_directories(c / "instances");
    Report r = delete_all(places);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_FALSE(present(h));
    // The outer cache folder carries no marker here and still goes once the inner one has left it
    // empty.
    EXPECT_FALSE(present(root / "cache" / "quorvel"));
    // The parent of the listed folders is not Quorvel's, so it stays even when empty.
    EXPECT_TRUE(present(root / "cache"));
}

TEST_F(DeleteAllData, AStoreMarkerCountsByItsWordsWhateverItsLineEnd) {
    // Drops the last character of the text, so that the cases can choose their own line end.
    const std::string words(
        session::STORE_MARKER_TEXT.substr(0, session::STORE_MARKER_TEXT.size() - 1));
    struct Case {
        std::string marker;
        bool marked;
    } cases[] = {
        {words, true},
        {words + "\r\n", true},
        {words.substr(0, 20), false},
        {"Quorvel cache folder\n", false},
    };
    for (const auto& c : cases) {
        // Clears the marker and notes of the previous case, so each case is judged by its own
        // marker.
        fs::remove_all(places.home);
        put(places.home / "tmp" / session::STORE_MARKER, c.marker);
        // Fits none of the names known as the system's, so it is listed only if the marker makes
        // the whole tmp folder count.
        put(places.home / "tmp" / "user-notes.txt");
        Report r = plan(places);
        // One file means user-notes.txt was counted. The store's own marker is not part of that
        // number.
        const bool listed =
            std::any_of(r.items.begin(), r.items.end(), [](const Item& i) { return i.files == 1; });
        EXPECT_EQ(listed, c.marked) << c.marker;
    }
}

// A file of the person's own that only has a marker's name marks nothing: it stays with
// the folder around it, and the dry run lists it as kept, as the deletion then leaves it.
TEST_F(DeleteAllData, AFileThatOnlyHasAMarkersNameStaysWithItsFolder) {
    const struct {
        fs::path folder;
        const char* marker;
    } cases[] = {
        {places.home, session::STORE_MARKER},
        {places.home / "recipes", session::STORE_MARKER},
        {places.home / "tmp", session::STORE_MARKER},
        {places.cache_folders[0], session::CACHE_MARKER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Both trees are cleared, so a file left by the previous case cannot add a second kept
        // entry or hold a folder open.
        fs::remove_all(places.home);
        fs::remove_all(root / "cache");
        const fs::path own = c.folder / c.marker;
        put(own, "my own notes, not a marker\n");
        // Asked of the plan first and of the deletion below, since both must give the same answer.
        EXPECT_EQ(reason_for(plan(places), own), default_reason);
        Report r = delete_all(places);
        EXPECT_TRUE(r.problems.empty());
        EXPECT_TRUE(present(own));
        EXPECT_EQ(reason_for(r, own), default_reason);
    }
}

// A run killed while it wrote results leaves a staging folder in the results folder that
// its journal names: listed and removed, and nothing else of that folder is touched.
TEST_F(DeleteAllData, StagingFoldersAKilledRunLeftInAResultsFolderGo) {
    const fs::path h = places.home, results = root / "results";
    for (const fs::path& f : {h, h / "recipes", h / "tmp"}) mark(f, session::STORE_MARKER);
    // The second round shows that the journal is honoured even where tmp has no marker.
    for (const bool marked_tmp : {true, false}) {
        SCOPED_TRACE(marked_tmp ? "marked tmp" : "unmarked tmp");
        // The first round may already have removed the marked folders. fs::remove then returns
        // false without throwing, and writing the journal below makes tmp again, unmarked.
        if (!marked_tmp) fs::remove(h / "tmp" / session::STORE_MARKER);
        put(results / "matched.csv", "the person's results");
        put(results / ".quorvel-mine" / "notes.txt");  // no marker: not the system's
        const fs::path staging = session::make_folder(".quorvel-", results);
        put(staging / "matched.csv", "partial rows");
        // The journal holds the path of the results folder, not of the staging folder, which has
        // to be found there by its prefix and marker.
        const fs::path journal = h / "tmp" / ".results-ab12cd";
        put(journal, results.string() + "\n");

        Report dry = plan(places);
        const auto listed = std::find_if(dry.items.begin(), dry.items.end(),
                                         [&](const Item& i) { return i.path == staging; });
        // ASSERT ends the test here; the lines below would otherwise dereference end().
        ASSERT_NE(listed, dry.items.end());
        EXPECT_EQ(listed->store, "spill");
        EXPECT_EQ(listed->files, 2);  // the partial pile and the marker

        Report r = delete_all(places);
        EXPECT_TRUE(r.problems.empty())
            << r.problems.front().path << ": " << r.problems.front().error;
        EXPECT_FALSE(present(staging));
        // The journal goes together with the folder it led to.
        EXPECT_FALSE(present(journal));
        EXPECT_EQ(std::ifstream(results / "matched.csv").rdbuf()->sgetc(), 't');
        EXPECT_TRUE(present(results / ".quorvel-mine" / "notes.txt"));
    }
}

// A lock on the results folder tells a run that is still writing from one that was killed.
TEST_F(DeleteAllData, AStagingFolderARunIsWritingStays) {
    const fs::path results = root / "results";
    mark(places.home / "tmp", session::STORE_MARKER);
    fs::create_directories(results);
    const fs::path staging = session::make_folder(".quorvel-", results);
    put(places.home / "tmp" / ".results-ab12cd", results.string() + "\n");
    // flock belongs to the open file description, so a lock held here also conflicts with a
    // separate open in this same process. No second process is needed.
    const int held = ::open(results.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Report r = delete_all(places);
    ::close(held);
    // The marker is checked because losing it would leave the folder unrecognisable to a later
    // deletion.
    EXPECT_TRUE(present(staging / session::OWN_MARKER));
    EXPECT_EQ(reason_for(r, staging), "a running Quorvel is writing these results; left alone");
}

// No folder is marked here, so each file has to prove by its name or contents that it is the
// system's.
TEST_F(DeleteAllData, AHomeOfTheUsersLosesOnlyRecognisableFiles) {
    const fs::path h = places.home;
    put(h / "recipes" / "monthly.json",
        R"({"name": "Monthly", "keys": [{"left": "a", "right": "b", "normalize": "alnum"}]})");
    // Looks like a recipe but does not load as one: the two labels are the same.
    put(h / "recipes" / "broken.json",
        R"({"name": "B", "keys": [{"left": "a", "right": "b", "normalize": "alnum"}],)"
        R"( "left_label": "Bank", "right_label": " bank "})");
    // Valid JSON in the recipes folder, but without the name and keys of a recipe.
    put(h / "recipes" / "budget.json", R"({"total": 5})");
    put(h / "recipes" / ".x.json.tmp", "not json");
    put(h / "tmp" / "quorvel-abcd1234.csv");
    // The read- prefix without a marker inside: the folder is the person's, and so is the file in
    // it.
    put(h / "tmp" / "read-reports" / "q1.pdf");
    Report r = delete_all(places);
    EXPECT_FALSE(present(h / "recipes" / "monthly.json"));
    EXPECT_FALSE(present(h / "tmp" / "quorvel-abcd1234.csv"));
    for (const fs::path& p :
         {h / "recipes" / "budget.json", h / "recipes" / "broken.json",
          h / "recipes" / ".x.json.tmp", h / "tmp" / "read-reports" / "q1.pdf"}) {
        EXPECT_TRUE(present(p)) << p;
        EXPECT_EQ(reason_for(r, p), default_reason);
    }
    // Emptied, but never the system's to remove.
    fs::remove(h / "recipes" / "budget.json");
    fs::remove(h / "recipes" / ".x.json.tmp");
    fs::remove(h / "recipes" / "broken.json");
    // The recipes folder is now empty but unmarked. A marked one would be removed at this point.
    delete_all(places);
    EXPECT_TRUE(present(h / "recipes"));
}

// The home itself is the link, so nothing behind it may even be planned.
TEST_F(DeleteAllData, ALinkedHomeIsNeitherFollowedNorRemoved) {
    put(outside / "home" / "recipes" / "x.json", R"({"name": "X", "keys": [1]})");
    // Behind the link, an emptied store that would go if it were reached.
    for (const fs::path& f : {outside / "home", outside / "home" / "tmp"})
        mark(f, session::STORE_MARKER);
    fs::create_symlink(outside / "home", places.home);
    Report r = delete_all(places);
    EXPECT_EQ(reason_for(r, places.home), link_reason);
    EXPECT_TRUE(present(outside / "home" / "recipes" / "x.json"));
    EXPECT_TRUE(present(outside / "home" / "tmp" / session::STORE_MARKER));
    // An empty list shows that the link stopped the search, not just the removal.
    EXPECT_TRUE(r.items.empty());
}

// Here the link is a folder on the way to the cache and the settings file, not the last part of
// the path.
TEST_F(DeleteAllData, SystemFoldersReachedThroughALinkAreKeptNotFollowed) {
    // cache_link is the outer cache folder and the parent of the inner one. config_link is the
    // folder that holds the settings file.
    const fs::path cache_link = root / "cache" / "quorvel",
                   config_link = root / "config" / "quorvel";
    put(outside / "c" / "quorvel" / session::CACHE_MARKER, marker_text(session::CACHE_MARKER));
    put(outside / "c" / "quorvel" / (key + ".parquet"), "PAR1data");
    // An empty folder is easily removed unnoticed, so it is checked separately at the end.
    fs::create_directories(outside / "c" / "quorvel" / "instances");
    put(outside / "conf" / "quorvel.conf", "[General]\n");
    fs::create_directories(root / "cache");
    fs::create_directories(root / "config");
    fs::create_symlink(outside / "c", cache_link);
    fs::create_symlink(outside / "conf", config_link);
    // The dry run comes first, on an untouched tree; the deletion must then report the same links
    // and find nothing to remove.
    for (bool dry_run : {true, false}) {
        Report r = dry_run ? plan(places) : delete_all(places);
        EXPECT_TRUE(r.items.empty()) << r.items.front().path;
        EXPECT_TRUE(r.problems.empty()) << r.problems.front().path;
        EXPECT_EQ(reason_for(r, cache_link), link_reason);
        EXPECT_EQ(reason_for(r, config_link), link_reason);
    }
    EXPECT_TRUE(present(outside / "c" / "quorvel" / (key + ".parquet")));
    EXPECT_TRUE(present(outside / "c" / "quorvel" / "instances"));
    EXPECT_TRUE(present(outside / "conf" / "quorvel.conf"));
}

// The shared library is set to the home's own marked recipes folder. Without that setting,
// team.json would be removed.
TEST_F(DeleteAllData, TheSharedLibraryIsNeverTouched) {
    mark(places.home, session::STORE_MARKER);
    mark(places.home / "recipes", session::STORE_MARKER);
    put(places.home / "recipes" / "team.json", R"({"name": "Team", "keys": [1]})");
    places.shared_library = places.home / "recipes";
    Report r = delete_all(places);
    EXPECT_TRUE(present(places.home / "recipes" / "team.json"));
    // Only the start is compared, as the reason goes on after these words.
    EXPECT_TRUE(reason_for(r, places.home / "recipes").starts_with("the shared recipe library"));
}

// In a folder the person chose, a copy needs more than a fitting name: its description has to lie
// beside it and list at least one column.
TEST_F(DeleteAllData, ACacheFolderTheUserNamedKeepsTheirFilesAndStays) {
    const fs::path c = root / "mine";
    places.cache_folders = {c};
    places.cache_named_by_user = true;
    put(c / "report.parquet", "PAR1");
    put(c / (key + ".parquet"), "PAR1data");
    put(c / (key + ".parquet.json"), R"({"columns": ["a"], "rows": 1})");
    const std::string lonely = "fedcba9876543210fedcba9876543210";
    // A fitting name with no description beside it.
    put(c / (lonely + ".parquet"), "PAR1");
    const std::string empty_columns = "00000000000000000000000000000000";
    // Has a description, but its column list is empty, which does not count as proof.
    put(c / (empty_columns + ".parquet"), "PAR1");
    put(c / (empty_columns + ".parquet.json"), R"({"columns": []})");
    Report r = delete_all(places);
    EXPECT_FALSE(present(c / (key + ".parquet")));
    EXPECT_FALSE(present(c / (key + ".parquet.json")));
    for (const std::string& name :
         {std::string("report.parquet"), lonely + ".parquet", empty_columns + ".parquet"}) {
        EXPECT_TRUE(present(c / name)) << name;
        EXPECT_TRUE(reason_for(r, c / name)
                        .starts_with("not a file Quorvel recognises as its own (a cache copy"))
            << name;
    }
    // Second part: a folder with nothing but the marker in it. The marker goes and the folder
    // stays, because the person named it.
    fs::remove_all(c);
    fs::create_directories(c);
    mark(c, session::CACHE_MARKER);
    delete_all(places);
    EXPECT_TRUE(present(c));
    EXPECT_FALSE(present(c / session::CACHE_MARKER));
}

TEST_F(DeleteAllData, ListsTheFirst500KeptFilesAndCountsTheRest) {
    // The / binds tighter than +=, and += appends without a separator, so this gives home/f0 to
    // home/f502: 503 files, three more than the list holds.
    for (int i = 0; i < 503; ++i) put(places.home / "f" += std::to_string(i));
    Report r = plan(places);
    EXPECT_EQ(r.kept.size(), 500u);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(
        r.notes[0],
        "3 more files that are not Quorvel's were left alone; only the first 500 are listed.");
}

// Between plan and remove_planned the tree is changed in four ways. Each must be noticed and
// reported, with the newcomer left in place.
TEST_F(DeleteAllData, WhatChangedSinceTheListingIsLeftAlone) {
    const fs::path tmp = places.home / "tmp";
    mark(places.home, session::STORE_MARKER);
    mark(tmp, session::STORE_MARKER);
    put(tmp / "duckdb_temp_a.tmp");
    put(tmp / "duckdb_temp_b.tmp");
    put(tmp / "sub" / "duckdb_temp_c.tmp");
    const fs::path c = places.cache_folders[0];
    mark(c, session::CACHE_MARKER);
    put(c / (key + ".parquet"), "PAR1");
    Report planned = plan(places);

    // Written beside the old file and then renamed over it. As both exist for a moment, their
    // inodes must differ; deleting and rewriting could reuse the same number.
    put(tmp / "newer", "new file, same name");
    fs::rename(tmp / "newer", tmp / "duckdb_temp_a.tmp");
    fs::remove(tmp / "duckdb_temp_b.tmp");
    fs::create_symlink(outside / "secret.txt", tmp / "duckdb_temp_b.tmp");
    // The listed file now lies elsewhere, and its old path leads through a link into `outside`.
    fs::rename(tmp / "sub", root / "moved");
    fs::create_symlink(outside / "folder", tmp / "sub");
    // The old folder is moved, not deleted, so its inode stays taken and the new folder under the
    // same path has a different identity.
    fs::rename(c, root / "old-cache");
    fs::create_directories(c);
    put(c / (key + ".parquet"), "PAR1");

    Report r = remove_planned(planned, places);
    std::map<std::string, std::string> errors;
    // Keyed by path, so a change that was not reported shows up below as an empty text.
    for (const auto& p : r.problems) errors[p.path] = p.error;
    EXPECT_EQ(errors[(tmp / "duckdb_temp_a.tmp").string()],
              "FileSystemError: was replaced since it was listed; left alone");
    EXPECT_EQ(errors[(tmp / "duckdb_temp_b.tmp").string()],
              "FileSystemError: is now a symbolic link; left alone");
    EXPECT_EQ(errors[(tmp / "sub" / "duckdb_temp_c.tmp").string()],
              "FileSystemError: a folder on the way is now a link; left alone");
    // Reported once for the folder: when its identity is wrong, its members are not tried one by
    // one.
    EXPECT_EQ(errors[c.string()],
              "FileSystemError: the folder was replaced since it was listed; nothing removed");
    EXPECT_TRUE(present(c / (key + ".parquet")));
    EXPECT_TRUE(present(outside / "folder" / "inner.csv"));
    EXPECT_TRUE(present(outside / "secret.txt"));
}

// One call of the command. first_line is the beginning only, since the path and counts are added
// in the test; last_err is the whole error output without its line end.
struct CommandCase {
    Options options;
    int exit_code;
    const char* first_line;
    const char* last_err;
};

// Without --yes the command lists and exits with 2, a dry run exits with 0 even alongside --yes,
// and --yes alone deletes.
TEST_F(DeleteAllData, CommandConfirmsBeforeDeletingAndExitsByOutcome) {
    const CommandCase cases[] = {
        {{false, false, false},
         2,
         "Would remove [spill] ",
         "error: not confirmed: nothing was deleted; run again with --yes (or --dry-run to only "
         "list)"},
        {{false, true, false}, 0, "Would remove [spill] ", ""},
        {{true, true, false}, 0, "Would remove [spill] ", ""},
        {{true, false, false}, 0, "Removed [spill] ", ""},
    };
    for (const auto& c : cases) {
        // Written anew for each case. Its three letters give the "3 bytes" in the expected line.
        put(places.home / "tmp" / "duckdb_temp_a.tmp", "abc");
        std::ostringstream out, err;
        EXPECT_EQ(run_command(c.options, places, out, err), c.exit_code);
        const std::string text = out.str();
        EXPECT_EQ(text.substr(0, text.find('\n')),
                  c.first_line + (places.home / "tmp").string() + "  (1 file(s), 3 bytes)");
        std::string e = err.str();
        // Takes off the final line end. The check matters because pop_back on an empty string is
        // undefined.
        if (!e.empty()) e.pop_back();
        EXPECT_EQ(e, c.last_err);
        // Gone only after a confirmed real run. With both flags set, !true || true is true, so the
        // file must still be there.
        EXPECT_EQ(present(places.home / "tmp" / "duckdb_temp_a.tmp"),
                  !c.options.yes || c.options.dry_run);
        EXPECT_EQ(text.find("Deleted, not securely erased") != std::string::npos,
                  c.options.yes && !c.options.dry_run);
    }
    // The last case deleted the file, so this confirmed run finds nothing, and that counts as
    // success.
    std::ostringstream out, err;
    EXPECT_EQ(run_command({true, false, false}, places, out, err), 0);
    EXPECT_TRUE(out.str().starts_with("Nothing to remove.\n"));
}

// The desktop app reads this reply. "would_remove" appears only when nothing was deleted, and
// "error" only when confirmation is missing.
TEST_F(DeleteAllData, JsonReplyKeepsItsKeyOrder) {
    put(places.home / "tmp" / "duckdb_temp_a.tmp", "abc");
    // Kept as the person's own, which brings a name with a non-ASCII letter into the reply.
    put(places.home / "Zahlungsempfänger.txt");
    struct Case {
        Options options;
        std::vector<std::string> keys;
    } cases[] = {
        {{false, false, true},
         {"removed", "problems", "would_remove", "dry_run", "kept", "notes", "error"}},
        {{false, true, true}, {"removed", "problems", "would_remove", "dry_run", "kept", "notes"}},
        {{true, false, true}, {"removed", "problems", "dry_run", "kept", "notes"}},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        run_command(c.options, places, out, err);
        // ordered_json keeps the keys as they were written; the plain json type would sort them
        // and hide a wrong order.
        auto reply = nlohmann::ordered_json::parse(out.str());
        std::vector<std::string> keys;
        for (auto it = reply.begin(); it != reply.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, c.keys);
        EXPECT_NE(out.str().find("Zahlungsempfänger"), std::string::npos);
    }
    std::ostringstream out, err;
    // The last case above deleted this file, so it is put back to give the reply one removed
    // entry.
    put(places.home / "tmp" / "duckdb_temp_a.tmp", "abc");
    run_command({true, false, true}, places, out, err);
    auto reply = nlohmann::ordered_json::parse(out.str());
    // Compares the entry as compact text, which fixes its key order as well as its values.
    EXPECT_EQ(reply["removed"][0].dump(),
              R"({"what":"Temporary spill files","store":"spill","path":")" +
                  (places.home / "tmp").string() + R"(","files":1,"bytes":3})");
    EXPECT_EQ(reply["dry_run"], false);
}

}  // namespace
}  // namespace quorvel::userdata
