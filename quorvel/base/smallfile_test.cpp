/*
 * Runs both readers on real files, pipes, folders and links in a temporary folder that each test
 * gets afresh and that is removed afterwards. The tests put entries there, then compare the bytes
 * returned or, through refusal, the exact text of the LoadError.
 */
#include "smallfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "errors.h"

namespace quorvel::smallfile {
namespace {

namespace fs = std::filesystem;

class SmallFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "smallfile-test-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so pattern must be a writable string.
        dir = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path put(const std::string& name, size_t bytes, char fill = 'a') {
        // The stream is a temporary, closed at the end of the statement, so the bytes are written
        // before the path is returned. An existing file of that name is replaced.
        std::ofstream(dir / name) << std::string(bytes, fill);
        return dir / name;
    }
    // Catches LoadError alone: another exception leaves the helper and fails the test.
    std::string refusal(const fs::path& path, size_t cap, std::string_view what = {}) {
        try {
            read_small_text(path, cap, what);
        } catch (const LoadError& e) {
            return e.what();
        }
        return "(read)";
    }
    fs::path dir;
};

TEST_F(SmallFile, ReadsUpToTheCapAndRefusesMore) {
    EXPECT_EQ(read_small_text(put("r.json", 0), 10), "");
    EXPECT_EQ(read_small_text(put("r.json", 10), 10), std::string(10, 'a'));
    EXPECT_EQ(refusal(put("r.json", 11), 10),
              "r.json is larger than 0 KB, so Quorvel did not read it. A recipe is a few KB.");
    EXPECT_EQ(
        refusal(put("big.json", MAX_RECIPE_BYTES + 1), MAX_RECIPE_BYTES),
        "big.json is larger than 1,024 KB, so Quorvel did not read it. A recipe is a few KB.");
}

TEST_F(SmallFile, KeepsTheBytesAsTheyAre) {
    // A byte order mark, a two-byte character and a CRLF line end, none of which may be changed.
    std::ofstream(dir / "u.json") << "\xEF\xBB\xBF{\"name\": \"Zahlungsempf\xC3\xA4nger\"}\r\n";
    EXPECT_EQ(read_small_text(dir / "u.json", 100),
              "\xEF\xBB\xBF{\"name\": \"Zahlungsempf\xC3\xA4nger\"}\r\n");
}

TEST_F(SmallFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
    // Nothing opens this pipe for writing, so a blocking open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.json");
    EXPECT_EQ(refusal(dir / "pipe.json", 100),
              "pipe.json is not a regular file, so Quorvel did not read it.");
    EXPECT_EQ(refusal(dir / "folder.json", 100),
              "folder.json is not a regular file, so Quorvel did not read it.");
    EXPECT_EQ(refusal("/dev/zero", 100), "zero is not a regular file, so Quorvel did not read it.");
}

TEST_F(SmallFile, NamesTheFileByWhatAndCutsItTo80Characters) {
    // The 80th character takes two bytes, so a cut after 80 bytes would split it; the expected
    // name keeps 81 bytes.
    const std::string long_name = std::string(79, 'n') + "\xC3\xA4" + "tail.json";
    const fs::path path = put(long_name, 5);
    EXPECT_EQ(refusal(path, 1),
              std::string(79, 'n') + "\xC3\xA4" +
                  " is larger than 0 KB, so Quorvel did not read it. A recipe is a few KB.");
    EXPECT_EQ(refusal(path, 1, "my recipe"),
              "my recipe is larger than 0 KB, so Quorvel did not read it. A recipe is a few KB.");
}

TEST_F(SmallFile, AMissingFileIsAFileSystemError) {
    EXPECT_THROW(read_small_text(dir / "missing.json", 100), FileSystemError);
}

TEST_F(SmallFile, HeadReadsOnlyRegularFilesThatAreNotLinks) {
    // More bytes than the 256 asked for below, so the head has to stop early.
    put("marker", 300, 'm');
    fs::create_symlink(dir / "marker", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    EXPECT_EQ(read_head_at(folder.get(), "marker", 256), std::string(256, 'm'));
    // The target is a readable regular file, so the nullopt comes from the link itself.
    EXPECT_EQ(read_head_at(folder.get(), "link", 256), std::nullopt);
    EXPECT_EQ(read_head_at(folder.get(), "pipe", 256), std::nullopt);
    EXPECT_EQ(read_head_at(folder.get(), "missing", 256), std::nullopt);
}

}  // namespace
}  // namespace quorvel::smallfile
