// UTF-8, in one place for the readers, the name matcher, the results and the tests.
//
// The policy on invalid input: text is strict UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence). A byte that does not start a valid
// character is one invalid unit of its own: it is never merged with the bytes after it,
// so decoding always moves forward by at least one byte and never fails. What becomes of
// an invalid byte is the caller's choice: `next_code_point` reads it as U+FFFD (what the
// reader shows and writes), `decode_next` reports it as INVALID (the name matcher keeps
// each invalid byte distinct). Counting and cutting work on the bytes that start a
// character, so they never split a sequence and count an invalid byte as one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::utf8 {

constexpr char32_t REPLACEMENT = 0xFFFD;
// What decode_next returns for a byte that starts no valid character.
constexpr char32_t INVALID = 0xFFFFFFFF;

inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The character at text[i], moving i past it; INVALID, moving i by one byte, for a byte
// that starts no valid character. `i` must be inside the text.
char32_t decode_next(std::string_view text, size_t& i);

// The same with an invalid byte read as U+FFFD.
inline char32_t next_code_point(std::string_view text, size_t& i) {
    const char32_t cp = decode_next(text, i);
    return cp == INVALID ? REPLACEMENT : cp;
}

// Valid UTF-8 of the text: every invalid byte becomes U+FFFD.
std::string sanitize(std::string_view text);

// Whether the byte continues a character rather than starting one.
inline bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The characters of the text: the bytes that are not continuation bytes.
size_t count_chars(std::string_view text);

// The first `n` characters of the text, never cut inside a sequence.
std::string_view cut_chars(std::string_view text, size_t n);

// Strict UTF-8 fed in blocks, so that a character may straddle two of them: the one
// check of whole files.
class Validator {
  public:
    enum class State { ok, invalid };

    State feed(std::string_view bytes);
    // Bytes of a character begun but not finished.
    int pending() const { return pending_; }

  private:
    void start(int continuation, unsigned char low, unsigned char high) {
        pending_ = continuation;
        low_ = low;
        high_ = high;
    }
    int pending_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
};

}  // namespace quorvel::utf8
