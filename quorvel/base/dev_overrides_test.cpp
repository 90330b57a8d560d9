#include "dev_overrides.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace quorvel::dev_overrides {
namespace {

// This build's overrides, as the build was configured; a build without them is checked
// by a program of its own (release/dev_overrides_off_test.cpp).
TEST(DevOverrides, ReadWhatTheBuildAllows) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {{"5", 5},    {"0.5", 0.5}, {"100", 100}, {"101", {}},
                                     {"-1", {}},  {"abc", {}},  {"5x", {}},   {"inf", {}},
                                     {"nan", {}}, {"", {}}};
    for (const Case& c : cases) {
        setenv("QUORVEL_TEST_OVERRIDE", c.text, 1);
        EXPECT_EQ(read("QUORVEL_TEST_OVERRIDE", 100), enabled() ? c.value : std::nullopt) << c.text;
    }
    unsetenv("QUORVEL_TEST_OVERRIDE");
    EXPECT_EQ(read("QUORVEL_TEST_OVERRIDE", 100), std::nullopt);
#ifdef QUORVEL_DEV_OVERRIDES
    EXPECT_TRUE(enabled());
#else
    EXPECT_FALSE(enabled());
#endif
}

}  // namespace
}  // namespace quorvel::dev_overrides
