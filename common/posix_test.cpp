/*
 * Runs the descriptor owner, the write loop, the folder listing, the random names and the process
 * check against real pipes, a temporary folder and a forked child. Ownership is judged by asking
 * the kernel whether a descriptor number is still open, not by the wrapper's own state. Each test
 * makes what it needs itself, so the tests can run in any order.
 */
#include "posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace quorvel::posix {
namespace {

bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Posix, AnFdClosesOnceWhenItGoesAndMovesWithoutClosing) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[1]);
    {
        Fd first(pipe_fds[0]);
        Fd second(std::move(first));
        // A moved-from Fd holds -1, so only the last owner closes the pipe end when the block is
        // left.
        EXPECT_FALSE(first);
        EXPECT_TRUE(is_open(pipe_fds[0]));
        Fd third;
        third = std::move(second);
        EXPECT_TRUE(is_open(pipe_fds[0]));
    }
    EXPECT_FALSE(is_open(pipe_fds[0]));
}

// More than a pipe holds at once, so the writes come back short and are continued.
TEST(Posix, WriteAllWritesEveryByteThroughShortWrites) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    Fd in(pipe_fds[0]), out(pipe_fds[1]);
    std::string text(1 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::string received;
    // The pipe must be drained while write_all runs: with nobody reading, a blocking write to the
    // full pipe would never return.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(in.get(), buffer, sizeof buffer)) > 0) received.append(buffer, n);
    });
    EXPECT_EQ(write_all(out.get(), text), 0);
    // Closing the last write end is what makes read() return 0; joining before it would wait
    // forever.
    out.reset();
    reader.join();
    EXPECT_EQ(received, text);
}

TEST(Posix, WriteAllReportsTheFailure) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[1]);
    Fd in(pipe_fds[0]);
    // The read end is open but not for writing, so the failure is EBADF rather than a broken pipe.
    EXPECT_EQ(write_all(in.get(), "x"), EBADF);
}

TEST(Posix, ListAtNamesEveryEntryAndFollowsNoLink) {
    std::string pattern = (std::filesystem::temp_directory_path() / "posix-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    Fd file(::open((folder + "/file").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(::symlink("sub", (folder + "/link").c_str()), 0);
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    std::set<std::string> names;
    for (const Entry& e : list_at(dir.get())) {
        names.insert(e.name);
        if (e.name == "link") {
            EXPECT_TRUE(S_ISLNK(e.st.st_mode));
        }
        if (e.name == "sub") {
            EXPECT_TRUE(S_ISDIR(e.st.st_mode));
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"file", "link", "sub"}));
    ::unlink((folder + "/link").c_str());
    ::unlink((folder + "/file").c_str());
    ::rmdir((folder + "/sub").c_str());
    ::rmdir(folder.c_str());
}

TEST(Posix, RandomCharsAreLettersAndDigitsAndDiffer) {
    std::string a, b;
    ASSERT_EQ(random_chars(16, a), 0);
    ASSERT_EQ(random_chars(16, b), 0);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    }));
    EXPECT_NE(a, b);
}

TEST(Posix, ProcessExistsForThisProcessAndNotForAReapedChild) {
    EXPECT_TRUE(process_exists(::getpid()));
    pid_t child = ::fork();
    // _exit skips the exit handlers and buffered output the child inherited from the test program.
    if (child == 0) ::_exit(0);
    int status;
    // An ended child keeps its process id until it is waited for, so the check has to follow
    // waitpid.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(process_exists(child));
}

}  // namespace
}  // namespace quorvel::posix
