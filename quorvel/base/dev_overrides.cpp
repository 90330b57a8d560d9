/*
 * Reads a bounded number from an environment variable when QUORVEL_DEV_OVERRIDES is defined;
 * without it both functions give constant answers.
 */
#include "dev_overrides.h"

#include <cmath>
#include <cstdlib>

namespace quorvel::dev_overrides {

bool enabled() {
#ifdef QUORVEL_DEV_OVERRIDES
    return true;
#else
    return false;
#endif
}

std::optional<double> read([[maybe_unused]] const char* name, [[maybe_unused]] double bound) {
#ifdef QUORVEL_DEV_OVERRIDES
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // With bound 100, "5x" is refused because parsing stops at the x, and "101" because it is too
    // large.
    if (end == text || *end != '\0' || !std::isfinite(value) || value < 0 || value > bound)
        return std::nullopt;
    return value;
#else
    return std::nullopt;
#endif
}

}  // namespace quorvel::dev_overrides
