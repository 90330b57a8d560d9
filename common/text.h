// White space and trimming, in one place. The one notion of white space is Unicode's as
// Python's str.isspace() has it (Unicode White_Space and the four information separators
// U+001C..U+001F): the reader trims cells and names by it and the name matcher splits
// words at it. Parsers of typed values (numbers, options, rates, labels) accept a
// narrower set at their edges, named where they call `trim`; every set is ASCII-only or
// a subset of the one notion. Text is decoded under utf8.h's policy: an invalid byte is
// never white space, so trimming never removes or splits one.
#pragma once

#include <string_view>

namespace quorvel::text {

// The one notion of white space.
bool is_space(char32_t cp);

// The C locale's white space: space, tab, line feed, vertical tab, form feed, return.
constexpr bool is_ascii_space(char32_t cp) {
    return cp == ' ' || (cp >= '\t' && cp <= '\r');
}

// The text without the leading and trailing characters for which `space` holds.
std::string_view trim(std::string_view text, bool (*space)(char32_t) = is_space);

}  // namespace quorvel::text
