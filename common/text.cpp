/*
 * Classifies white space by binary search in a table of ranges and trims text from both ends, one
 * decoded character at a time.
 */
#include "text.h"

#include <algorithm>
#include <iterator>

#include "utf8.h"

namespace quorvel::text {

namespace {

struct Range {
    char32_t first, last;
};

// Must stay sorted and free of overlaps, or the search in is_space picks the wrong range.
constexpr Range WHITE_SPACE[] = {
    {0x09, 0x0D},     {0x1C, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};

}  // namespace

bool is_space(char32_t cp) {
    const Range* it = std::upper_bound(std::begin(WHITE_SPACE), std::end(WHITE_SPACE), cp,
                                       [](char32_t c, const Range& r) { return c < r.first; });
    // The range before the first that starts past cp is the only candidate: U+2005 lands on
    // 2000..200A.
    return it != std::begin(WHITE_SPACE) && cp <= (it - 1)->last;
}

std::string_view trim(std::string_view text, bool (*space)(char32_t)) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        size_t i = begin;
        if (!space(utf8::next_code_point(text, i))) break;
        begin = i;
    }
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && utf8::is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        size_t i = start;
        // Stray continuation bytes decode short of `end`, which stops the trim.
        if (!space(utf8::next_code_point(text, i)) || i != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace quorvel::text
