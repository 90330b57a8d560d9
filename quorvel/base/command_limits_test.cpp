#include "command_limits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "duck.h"
#include "errors.h"
#include "test_support.h"

namespace quorvel::limits {
namespace {

using ::testing::HasSubstr;

// The clock is one per process: every test starts and ends without limits, and the
// development overrides of the limits are off.
class CommandLimits : public ::testing::Test {
  protected:
    // Explicit zeros switch both limits off; passing nullopt would bring in the defaults instead.
    void SetUp() override { configure(0, 0); }
    void TearDown() override { configure(0, 0); }

    // As members, these are set up before SetUp and undone after TearDown, so both configure calls
    // run without the overrides.
    test::ScopedEnv floor_env_{"QUORVEL_MAX_MEMORY_FLOOR_MB", std::nullopt};
    test::ScopedEnv memory_env_{"QUORVEL_MAX_MEMORY_MB", std::nullopt};
    test::ScopedEnv minutes_env_{"QUORVEL_MAX_MINUTES", std::nullopt};
};

TEST_F(CommandLimits, ConfigureRaisesSmallMemoryLimitsToTheFloorAndSaysSoOnce) {
    struct Case {
        double asked;
        double applied;
        // 2048 lies below the floor and is raised with a warning. 0 and -5 both mean no limit, so
        // neither is raised or warned about.
        bool warns;
    } cases[] = {{2048, 4096, true}, {0, 0, false}, {8192, 8192, false}, {-5, 0, false}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // Called twice with the same figure, so the expected single line also shows that the
        // repeat is not printed.
        configure(c.asked, 1);
        configure(c.asked, 1);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(active().memory_mb, c.applied) << c.asked;
        if (c.warns) {
            EXPECT_EQ(
                err,
                "warning: the memory limit of 2,048 MB is raised to 4,096 MB, the least the file "
                "reader can start in.\n");
        } else {
            EXPECT_EQ(err, "") << c.asked;
        }
    }
}

TEST_F(CommandLimits, TheClockCountsDownFromConfigure) {
    configure(0, 0);
    EXPECT_EQ(remaining_s(), std::nullopt);
    EXPECT_NO_THROW(check_time());
    configure(0, 10);
    ASSERT_TRUE(remaining_s());
    // Ten minutes are 600 seconds; the slack of 10 tolerates a slow machine.
    EXPECT_GT(*remaining_s(), 590);
    // 0.0001 minutes are 6 milliseconds, so the 20 millisecond sleep is sure to outlast them. It
    // is also the smallest value that four decimals can show in the message.
    configure(0, 0.0001);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(remaining_s(), 0.0);
    EXPECT_THROW(check_time(), LimitStop);
    EXPECT_THROW(check_deadline(), LimitStop);
    try {
        check_time();
    } catch (const LimitStop& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr("The run took longer than the time limit of 0.0001 minutes"));
    }
    configure(0, 0);
}

TEST_F(CommandLimits, AQueryRunningAtTheDeadlineIsReportedAsTheTimeLimit) {
    // 0.005 minutes are 0.3 seconds, far less than summing a trillion rows takes, so the query is
    // still running at the deadline.
    configure(0, 0.005);
    Database db;
    Connection con(db);
    // Has to follow configure, because without a time limit arm starts no thread.
    arm(con);
    try {
        con.exec("SELECT sum(i * i) FROM range(1000000000000) t(i)");
        FAIL() << "the query was not interrupted";
    } catch (const DuckError& e) {
        EXPECT_TRUE(e.interrupted());
        EXPECT_THROW(raise_if_expired(e), LimitStop);
    }
    // DuckDB forgets an interrupt that arrives between queries; the next one is caught too.
    EXPECT_THROW(con.exec("SELECT sum(i * i) FROM range(1000000000000) t(i)"), DuckError);
    configure(0, 0);
}

TEST_F(CommandLimits, AnInterruptionBeforeTheDeadlineStaysADatabaseError) {
    configure(0, 60);
    // Made by hand with the interrupt code while an hour is left, so only the clock and the flag
    // can tell it from a time stop.
    DuckError interrupted("Interrupted", DUCKDB_ERROR_INTERRUPT);
    EXPECT_NO_THROW(raise_if_expired(interrupted));
    configure(0, 0);
}

// The database keeps to two thirds of the engine's own limit on large inputs, and to
// the small inputs' 1.5 GB below that, within what the computer allows.
TEST(DefaultDatabaseLimit, TwoThirdsOfTheEnginesLimitAboveTheSmallFloor) {
    constexpr uint64_t mib = 1048576, gib = 1024 * mib;
    struct Case {
        uint64_t input;
        std::optional<uint64_t> physical;
        std::optional<std::string> limit;
    };
    // With 1 GiB of input, six times the size is capped at 3072, and two thirds of that are 2048.
    // On 4 GiB of memory the 60% share of 2457 takes over and gives 1638. With 2 GiB the whole is
    // only 1228, below the small floor, and is used in full.
    for (const auto& c : std::vector<Case>{{0, 16 * gib, "1536MB"},
                                           {300 * mib, 16 * gib, "1536MB"},
                                           {gib, 16 * gib, "2048MB"},
                                           {10 * gib, 64 * gib, "2048MB"},
                                           {0, 2 * gib, "1228MB"},
                                           {gib, 4 * gib, "1638MB"},
                                           {0, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(default_database_limit(c.input, c.physical), c.limit);
    }
}

// Small inputs get a few threads and large ones every core the process may use; an input
// of unknown size (a command that only imports a worker's stream) gets every core.
TEST(DatabaseThreads, OneForEveryFourMiBBetweenTwoAndTheCores) {
    constexpr uint64_t mib = 1048576;
    const int cores = usable_cores();
    const auto at_most_cores = [&](int n) { return std::min(n, cores); };
    const struct {
        uint64_t input;
        int threads;
    } cases[] = {{0, cores},
                 {1, at_most_cores(2)},
                 {8 * mib - 1, at_most_cores(2)},
                 {14 * mib, at_most_cores(3)},
                 {40 * mib, at_most_cores(10)},
                 {140 * mib, cores}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(database_threads(c.input), c.threads);
    }
}

}  // namespace
}  // namespace quorvel::limits
