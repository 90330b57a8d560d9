#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text.h"

namespace quorvel {
namespace {

// Every way a sequence can be invalid, beside valid ones at each length's edges. The
// decoder and the block validator must agree on each: they are the two readings of one
// policy.
struct Sequence {
    std::string bytes;
    std::u32string decoded;  // INVALID for each byte read on its own
};

const std::vector<Sequence>& sequences() {
    constexpr char32_t X = utf8::INVALID;
    static const std::vector<Sequence> cases = {
        {"a", U"a"},
        {"\xC2\x80", U"\u0080"},
        {"\xDF\xBF", U"\u07FF"},
        {"\xE0\xA0\x80", U"\u0800"},
        {"\xEF\xBF\xBD", U"\uFFFD"},
        {"\xF0\x90\x80\x80", U"\U00010000"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"\xC0\xAF", {X, X}},                // overlong "/"
        {"\xE0\x80\xAF", {X, X, X}},         // overlong, three bytes
        {"\xED\xA0\x80", {X, X, X}},         // a surrogate
        {"\xF4\x90\x80\x80", {X, X, X, X}},  // past U+10FFFF
        {"\xE2\x82", {X, X}},                // cut short at the end
        {"\xE2\x82"
         "A",
         {X, X, U'A'}},  // cut short before a character
        {"\x80", {X}},   // a continuation byte alone
        {"\xFF", {X}},
    };
    return cases;
}

TEST(Utf8, DecoderAndValidatorAgreeOnEveryKindOfSequence) {
    for (const auto& c : sequences()) {
        std::u32string decoded;
        for (size_t i = 0; i < c.bytes.size();) decoded += utf8::decode_next(c.bytes, i);
        EXPECT_EQ(decoded, c.decoded) << c.bytes;
        const bool valid = decoded.find(utf8::INVALID) == std::u32string::npos;
        utf8::Validator whole;
        EXPECT_EQ(whole.feed(c.bytes) == utf8::Validator::State::ok && whole.pending() == 0, valid)
            << c.bytes;
        // Fed one byte at a time, a character straddles the blocks.
        utf8::Validator split;
        bool ok = true;
        for (char b : c.bytes)
            ok = ok && split.feed(std::string_view(&b, 1)) == utf8::Validator::State::ok;
        EXPECT_EQ(ok && split.pending() == 0, valid) << c.bytes;
    }
}

TEST(Utf8, SanitizeReplacesEachInvalidByteAndKeepsTheRest) {
    EXPECT_EQ(utf8::sanitize("a\xC0\xAF"
                             "b\xC3\xA9"),
              "a\uFFFD\uFFFD"
              "b\u00E9");
}

TEST(Utf8, CountingAndCuttingNeverSplitACharacter) {
    const std::string text = "\u00E9t\u00E9 \U0001F600!";
    EXPECT_EQ(utf8::count_chars(text), 6u);
    EXPECT_EQ(utf8::cut_chars(text, 1), "\u00E9");
    EXPECT_EQ(utf8::cut_chars(text, 5), "\u00E9t\u00E9 \U0001F600");
    EXPECT_EQ(utf8::cut_chars(text, 6), text);
    EXPECT_EQ(utf8::cut_chars(text, 60), text);
}

bool is_plain_space(char32_t c) {
    return c == ' ';
}

TEST(Text, TrimRemovesOnlyTheChosenWhiteSpaceAndNeverAnInvalidByte) {
    struct Case {
        std::string text;
        bool (*space)(char32_t);
        std::string trimmed;
    };
    const Case cases[] = {
        {" \t a b \r\n", text::is_space, "a b"},
        {"\u3000\u00A0a\u2009\u0085", text::is_space, "a"},
        {"\x1F"
         "a\x1C",
         text::is_space, "a"},                               // the information separators count
        {"\u200Ba\u200B", text::is_space, "\u200Ba\u200B"},  // zero width is no space
        {" \xA0"
         "a\xC2",
         text::is_space,
         "\xA0"
         "a\xC2"},  // invalid bytes stay
        {"\u00A0 a\v", text::is_ascii_space, "\u00A0 a"},
        {"\f a \v", text::is_ascii_space, "a"},
        {"\t a\t", is_plain_space, "\t a\t"},
        {"   ", text::is_space, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trim(c.text, c.space), c.trimmed) << c.text;
}

}  // namespace
}  // namespace quorvel
