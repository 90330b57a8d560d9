/*
 * Scores how alike two UTF-8 texts are, from 0 to 100. Each public scorer decodes both texts to
 * code points, lets the internal helpers compare those, and applies the cutoff to the final score
 * only. The helpers rest on lcs_length: indel_score turns its result into a score, and token32
 * also derives a distance from it directly. The token scorers first split the texts into sorted
 * words, so word order has no effect on them.
 */
#include "similarity.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "text.h"
#include "utf8.h"

namespace quorvel::similarity {

namespace {

// Weight of the token scores in wratio: a perfect token match counts 95, below an exact match at
// 100.
constexpr double UNBASE_SCALE = 0.95;

double with_cutoff(double score, double score_cutoff) {
    return score >= score_cutoff ? score : 0;
}

using Words = std::vector<std::u32string>;

// Sorting removes the effect of word order and meets the precondition of decompose. Repeated words
// are kept, and a text of spaces alone gives an empty list.
Words sorted_words(std::u32string_view text) {
    Words words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text::is_space(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !text::is_space(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    std::sort(words.begin(), words.end());
    return words;
}

std::u32string join(const Words& words) {
    std::u32string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += U' ';
        out += words[i];
    }
    return out;
}

// Sorted, duplicate-free words split into those both texts have and those only one has.
struct Decomposition {
    Words common, only_a, only_b;
};

// Both lists must be sorted, since std::unique drops only adjacent repeats and the set algorithms
// need ordered ranges. They are taken by value, so the callers' lists keep their repeats. {a, a,
// b} and {b, c} give common {b}, only_a {a}, only_b {c}.
Decomposition decompose(Words a, Words b) {
    a.erase(std::unique(a.begin(), a.end()), a.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    Decomposition d;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d.common));
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d.only_a));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(d.only_b));
    return d;
}

double ratio32(std::u32string_view a, std::u32string_view b) {
    return indel_score(lcs_length(a, b), a.size(), b.size());
}

// The best ratio of `shorter` against every window of `longer` as long as `shorter`,
// and against the prefixes and suffixes of `longer` that are shorter than that.
double best_window(std::u32string_view shorter, std::u32string_view longer) {
    // Needs 1 <= n <= m, which partial32 ensures; otherwise m - n below would wrap around. For n =
    // 4 and m = 8 the prefixes have lengths 1 to 3, the full windows start at 0 to 4 and the
    // suffixes at 5 to 7.
    size_t n = shorter.size(), m = longer.size();
    double best = 0;
    for (size_t k = 1; k < n && best < 100; ++k)
        best = std::max(best, ratio32(shorter, longer.substr(0, k)));
    for (size_t i = 0; i + n <= m && best < 100; ++i)
        best = std::max(best, ratio32(shorter, longer.substr(i, n)));
    for (size_t i = m - n + 1; i < m && best < 100; ++i)
        best = std::max(best, ratio32(shorter, longer.substr(i)));
    return best;
}

double partial32(std::u32string_view a, std::u32string_view b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty() ? 100 : 0;
    if (a.size() > b.size()) std::swap(a, b);
    double best = best_window(a, b);
    // With equal lengths either text can be the window, and the two can differ.
    if (best < 100 && a.size() == b.size()) best = std::max(best, best_window(b, a));
    return best;
}

// token_sort_ratio and token_set_ratio at once, as WRatio uses them.
double token32(std::u32string_view a, std::u32string_view b, bool with_sort, bool with_set) {
    Words wa = sorted_words(a), wb = sorted_words(b);
    double result = 0;
    if (with_sort) result = ratio32(join(wa), join(wb));
    if (!with_set) return result;
    Decomposition d = decompose(wa, wb);
    if (!d.common.empty() && (d.only_a.empty() || d.only_b.empty())) return 100;
    std::u32string ab = join(d.only_a), ba = join(d.only_b);
    size_t sect = join(d.common).size();
    size_t sep = sect ? 1 : 0;
    size_t sect_ab = sect + sep + ab.size(), sect_ba = sect + sep + ba.size();
    // "common only_a" against "common only_b": the common prefix adds nothing to the
    // distance, so only the two differences need comparing.
    size_t dist = ab.size() + ba.size() - 2 * lcs_length(ab, ba);
    size_t total = sect_ab + sect_ba;
    // For "net sum" and "net due" the rests "sum" and "due" have lcs 1, so dist is 4 of 14
    // characters: 71.43.
    result = std::max(result, total ? 100.0 - 100.0 * double(dist) / double(total) : 100.0);
    // Without a common word the divisors below would be the lengths of the rests alone, which can
    // be zero.
    if (sect == 0) return result;
    // The common words against themselves plus one rest: only the separator and the rest differ.
    // "net" against "net sum" is 4 of 10, so 60.
    double score_ab = 100.0 - 100.0 * double(sep + ab.size()) / double(sect + sect_ab);
    double score_ba = 100.0 - 100.0 * double(sep + ba.size()) / double(sect + sect_ba);
    return std::max({result, score_ab, score_ba});
}

double partial_token32(std::u32string_view a, std::u32string_view b) {
    Words wa = sorted_words(a), wb = sorted_words(b);
    Decomposition d = decompose(wa, wb);
    // A word both texts share is a perfect partial match of the word sets.
    if (!d.common.empty()) return 100;
    double result = partial32(join(wa), join(wb));
    // With no common word, only_a and only_b are the words less their repeats. Equal sizes mean
    // nothing was repeated and a second comparison would see the same strings; "a a b" has 3 words
    // against 2 and needs it.
    if (wa.size() == d.only_a.size() && wb.size() == d.only_b.size()) return result;
    return std::max(result, partial32(join(d.only_a), join(d.only_b)));
}

// Pattern masks of one text: for each code point, the bit set of its positions.
class Pattern {
  public:
    // Position i of the text is bit i % 64 of word i / 64, so position 70 is bit 6 of word 1.
    explicit Pattern(std::u32string_view text) : words_((text.size() + 63) / 64) {
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            uint64_t* masks;
            if (c < 128) {
                if (ascii_.empty()) ascii_.assign(128 * words_, 0);
                masks = &ascii_[c * words_];
            } else {
                // The map holds offsets, not pointers, because the resize may move other_masks_.
                // With two words per mask the third new character gets offset 4.
                auto [it, fresh] = other_.try_emplace(c, words_ ? other_.size() * words_ : 0);
                if (fresh) other_masks_.resize(other_masks_.size() + words_, 0);
                masks = &other_masks_[it->second];
            }
            masks[i / 64] |= uint64_t{1} << (i % 64);
        }
    }
    size_t words() const { return words_; }
    const uint64_t* masks(char32_t c) const {
        if (c < 128) return ascii_.empty() ? nullptr : &ascii_[c * words_];
        auto it = other_.find(c);
        return it == other_.end() ? nullptr : &other_masks_[it->second];
    }

  private:
    size_t words_;
    std::vector<uint64_t> ascii_;
    std::unordered_map<char32_t, size_t> other_;
    std::vector<uint64_t> other_masks_;
};

}  // namespace

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // decode_next moves i on, which is why the byte is read first and the loop has no step.
        const char32_t c = utf8::decode_next(text, i);
        // Each invalid byte stays distinct from every character and every other byte.
        out += c == utf8::INVALID ? char32_t(0xDC80 + byte) : c;
    }
    return out;
}

size_t lcs_length(std::u32string_view a, std::u32string_view b) {
    // The length is the same either way round, and the shorter text needs fewer words per mask.
    if (a.size() > b.size()) std::swap(a, b);
    if (a.empty()) return 0;
    Pattern pattern(a);
    size_t words = pattern.words();
    // Hyyrö's bit-vector LCS: a zero bit in V marks a position of `a` that is matched.
    std::vector<uint64_t> v(words, ~uint64_t{0});
    for (char32_t c : b) {
        const uint64_t* masks = pattern.masks(c);
        if (!masks) continue;
        bool carry = false;
        for (size_t w = 0; w < words; ++w) {
            // For a = b = "ab", V starts as all ones; 'a' makes it ...1110 and 'b' ...1100, two
            // zero bits, so the length is 2. The addition carries from word to word, as if V were
            // one long number.
            uint64_t u = v[w] & masks[w];
            uint64_t sum;
            bool c1 = __builtin_add_overflow(v[w], u, &sum);
            bool c2 = __builtin_add_overflow(sum, uint64_t{carry}, &sum);
            carry = c1 || c2;
            v[w] = sum | (v[w] - u);
        }
    }
    size_t lcs = 0;
    for (size_t w = 0; w < words; ++w) {
        uint64_t matched = ~v[w];
        // The last word may be partly used: 70 characters take 64 bits and then 6. A full word
        // skips the mask because shifting a 64-bit value by 64 is undefined.
        size_t bits = std::min<size_t>(64, a.size() - w * 64);
        if (bits < 64) matched &= (uint64_t{1} << bits) - 1;
        lcs += std::popcount(matched);
    }
    return lcs;
}

double indel_score(size_t lcs, size_t len_a, size_t len_b) {
    size_t total = len_a + len_b;
    if (total == 0) return 100;
    // The share of characters outside the common subsequence: "abcd" and "abxd" have lcs 3, so 2
    // of 8 and a score of 75. An lcs above both lengths would make the subtraction wrap.
    double distance = double(total - 2 * lcs) / double(total);
    return (1.0 - distance) * 100;
}

double ratio(std::string_view a, std::string_view b, double score_cutoff) {
    return with_cutoff(ratio32(decode(a), decode(b)), score_cutoff);
}

double partial_ratio(std::string_view a, std::string_view b, double score_cutoff) {
    return with_cutoff(partial32(decode(a), decode(b)), score_cutoff);
}

double token_sort_ratio(std::string_view a, std::string_view b, double score_cutoff) {
    return with_cutoff(token32(decode(a), decode(b), true, false), score_cutoff);
}

double token_set_ratio(std::string_view a, std::string_view b, double score_cutoff) {
    std::u32string x = decode(a), y = decode(b);
    // token32 gives two texts without words 100; here a side without words makes the score 0.
    if (sorted_words(x).empty() || sorted_words(y).empty()) return 0;
    return with_cutoff(token32(x, y, false, true), score_cutoff);
}

double partial_token_ratio(std::string_view a, std::string_view b, double score_cutoff) {
    return with_cutoff(partial_token32(decode(a), decode(b)), score_cutoff);
}

double wratio(std::string_view a, std::string_view b, double score_cutoff) {
    std::u32string x = decode(a), y = decode(b);
    // Unlike in ratio, two empty texts score 0. This also keeps a zero length out of the division
    // below.
    if (x.empty() || y.empty()) return 0;
    double len_ratio = x.size() > y.size() ? double(x.size()) / double(y.size())
                                           : double(y.size()) / double(x.size());
    double best = ratio32(x, y);
    // Lengths 10 and 14 give 1.4 and end here; 10 and 15 give 1.5 and go on to the partial scores.
    if (len_ratio < 1.5) {
        best = std::max(best, token32(x, y, true, true) * UNBASE_SCALE);
        return with_cutoff(best, score_cutoff);
    }
    double partial_scale = len_ratio < 8.0 ? 0.9 : 0.6;
    best = std::max(best, partial32(x, y) * partial_scale);
    best = std::max(best, partial_token32(x, y) * UNBASE_SCALE * partial_scale);
    return with_cutoff(best, score_cutoff);
}

}  // namespace quorvel::similarity
