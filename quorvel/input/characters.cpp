// The characters of a file being read: strict UTF-8, Windows-1252, white space,
// printable and word characters, as the sniffer and the column names see them.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "arrow_ipc.h"
#include "command_limits.h"
#include "errors.h"
#include "i18n.h"
#include "reader.h"
#include "session.h"
#include "similarity.h"
#include "utf8.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

// Windows-1252 for 0x80..0x9F; the five undefined bytes become U+FFFD.
constexpr std::array<char32_t, 32> CP1252_HIGH = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

struct Range {
    char32_t first, last;
};

template <size_t N>
bool in_ranges(char32_t cp, const Range (&ranges)[N]) {
    const Range* it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                                       [](char32_t c, const Range& r) { return c < r.first; });
    return it != std::begin(ranges) && cp <= (it - 1)->last;
}

// Characters that are not printable: controls, format characters, separators other than
// the plain space, surrogates, private use, and the unassigned code points a column name
// could plausibly hold (the noncharacters and the planes without any characters).
constexpr Range NOT_PRINTABLE[] = {
    {0x00, 0x1F},       {0x7F, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},
    {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},
    {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF}, {0x3FFFE, 0x3FFFF},
    {0x40000, 0xDFFFF}, {0xE0000, 0xE00FF}, {0xE01F0, 0x10FFFF}};

// Letters, digits and the underscore, as a regular expression's \w sees them. Outside
// ASCII every character counts as a letter except the common punctuation, symbol and
// space blocks: close enough for telling delimiters from text.
constexpr Range NOT_WORD[] = {
    {0x80, 0xA9},     {0xAB, 0xB1},     {0xB4, 0xB4},     {0xB6, 0xB8},     {0xBB, 0xBB},
    {0xBF, 0xBF},     {0xD7, 0xD7},     {0xF7, 0xF7},     {0x2000, 0x206F}, {0x20A0, 0x20CF},
    {0x2190, 0x23FF}, {0x2500, 0x27BF}, {0x3000, 0x3003}, {0x3008, 0x3020}, {0xFE30, 0xFE4F},
    {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFFFD, 0xFFFD}};

}  // namespace

void append_cp1252(std::string& out, std::string_view bytes) {
    for (unsigned char b : bytes) {
        if (b < 0x80)
            out += static_cast<char>(b);
        else if (b < 0xA0)
            utf8::append(out, CP1252_HIGH[b - 0x80]);
        else
            utf8::append(out, b);
    }
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += utf8::next_code_point(text, i);
    return out;
}

bool is_printable(char32_t cp) {
    return !in_ranges(cp, NOT_PRINTABLE);
}

bool is_blank_cell(std::string_view text) {
    return text::trim(text).empty();
}

bool is_word(char32_t cp) {
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
               cp == '_';
    return !in_ranges(cp, NOT_WORD);
}

// Only white space, currency signs, brackets, signs, separators, percent and digits, with
// at least one digit. Two linear passes: a single pattern with a digit in its middle would
// backtrack quadratically on a long cell.
bool looks_numeric(std::string_view cell) {
    bool digit = false;
    for (size_t i = 0; i < cell.size();) {
        char32_t cp = utf8::next_code_point(cell, i);
        if (cp >= '0' && cp <= '9')
            digit = true;
        else if (!text::is_space(cp) &&
                 std::u32string_view(U"$£€¥()+-.,%").find(cp) == std::u32string_view::npos)
            return false;
    }
    return digit;
}

}  // namespace quorvel::load
