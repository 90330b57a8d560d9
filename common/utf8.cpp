/*
 * Decodes, repairs, counts and cuts UTF-8 held in memory, and validates it when it comes in
 * blocks. Decoding checks a whole sequence before moving past it, while the validator carries its
 * place in a sequence from one call to the next.
 */
#include "utf8.h"

namespace quorvel::utf8 {

char32_t decode_next(std::string_view text, size_t& i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const size_t extra = byte < 0x80           ? 0
                         : (byte >> 5) == 0x06 ? 1
                         : (byte >> 4) == 0x0E ? 2
                         : (byte >> 3) == 0x1E ? 3
                                               : 4;
    bool valid = extra < 4 && i + extra < text.size();
    // The mask keeps the lead byte's payload: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (size_t k = 1; valid && k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        valid = (next >> 6) == 2;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // `valid` is tested first because an `extra` of 4 would index past the end of `least`.
    if (valid && (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
        valid = false;
    }
    if (!valid) {
        ++i;
        return INVALID;
    }
    i += extra + 1;
    return c;
}

std::string sanitize(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) append(out, next_code_point(text, i));
    return out;
}

size_t count_chars(std::string_view text) {
    size_t n = 0;
    for (char c : text) n += !is_continuation(static_cast<unsigned char>(c));
    return n;
}

std::string_view cut_chars(std::string_view text, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation(static_cast<unsigned char>(text[i]))) {
            // Stops where character n+1 starts, so the continuation bytes of character n are kept.
            if (chars == n) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

// Returns ok even in the middle of a character; after the last block the caller must also see that
// pending() is 0.
Validator::State Validator::feed(std::string_view bytes) {
    for (unsigned char b : bytes) {
        if (pending_ == 0) {
            if (b < 0x80) continue;
            if (b >= 0xC2 && b <= 0xDF)
                start(1, 0x80, 0xBF);
            else if (b == 0xE0)
                start(2, 0xA0, 0xBF);
            else if (b == 0xED)
                start(2, 0x80, 0x9F);
            else if (b >= 0xE1 && b <= 0xEF)
                start(2, 0x80, 0xBF);
            else if (b == 0xF0)
                start(3, 0x90, 0xBF);
            else if (b >= 0xF1 && b <= 0xF3)
                start(3, 0x80, 0xBF);
            else if (b == 0xF4)
                start(3, 0x80, 0x8F);
            else
                return State::invalid;
        } else {
            // Only the second byte has a narrowed range, which rules out overlong forms,
            // surrogates and values past U+10FFFF; later bytes take 80..BF.
            if (b < low_ || b > high_) return State::invalid;
            --pending_;
            low_ = 0x80;
            high_ = 0xBF;
        }
    }
    return State::ok;
}

}  // namespace quorvel::utf8
