// Built without QUORVEL_DEV_OVERRIDES, as a released engine is: whatever the environment
// says, no limit moves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "dev_overrides.h"

namespace quorvel::dev_overrides {
namespace {

TEST(ReleaseBuild, IgnoresTheDevelopmentOverrides) {
    EXPECT_FALSE(enabled());
    for (const char* name : {"QUORVEL_MAX_MEMORY_MB", "QUORVEL_MAX_MINUTES",
                             "QUORVEL_MAX_MEMORY_FLOOR_MB", "QUORVEL_READ_DELAY_S"}) {
        setenv(name, "1", 1);
        EXPECT_EQ(read(name, 1000), std::nullopt) << name;
        unsetenv(name);
    }
}

}  // namespace
}  // namespace quorvel::dev_overrides
