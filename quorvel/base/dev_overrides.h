// Development builds let tests move the read limits through the environment; a released
// engine never reads these variables. Which one a build is, is fixed when it is compiled
// (the CMake option QUORVEL_DEV_OVERRIDES, off by default).
#pragma once

#include <optional>

namespace quorvel::dev_overrides {

// Whether this build reads the overrides at all.
bool enabled();

// The number in environment variable `name`, when this build reads overrides and the text
// is a whole finite number between 0 and `bound`; otherwise nullopt.
std::optional<double> read(const char* name, double bound);

}  // namespace quorvel::dev_overrides
