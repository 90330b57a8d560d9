// String similarity as RapidFuzz defines it: `ratio` is the normalised indel
// similarity (0..100), `wratio` the weighted ratio used for column-name suggestions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::similarity {

// Both texts are UTF-8 and compared by code point. A result below `score_cutoff` is 0.
double ratio(std::string_view a, std::string_view b, double score_cutoff = 0);
double wratio(std::string_view a, std::string_view b, double score_cutoff = 0);

// The scorers WRatio is built from, on the texts as given (no preprocessing).
double partial_ratio(std::string_view a, std::string_view b, double score_cutoff = 0);
double token_sort_ratio(std::string_view a, std::string_view b, double score_cutoff = 0);
double token_set_ratio(std::string_view a, std::string_view b, double score_cutoff = 0);
double partial_token_ratio(std::string_view a, std::string_view b, double score_cutoff = 0);

// Code points of a UTF-8 text. A byte that does not start a valid sequence stands for
// itself as U+DC80 + byte, so two different invalid texts never compare equal.
std::u32string decode(std::string_view text);

// Length of the longest common subsequence, bit-parallel over 64-bit words.
size_t lcs_length(std::u32string_view a, std::u32string_view b);

// The normalised indel similarity ×100 of two texts of these lengths sharing a common
// subsequence of length `lcs`, computed as RapidFuzz does (two empty texts score 100).
double indel_score(size_t lcs, size_t len_a, size_t len_b);

}  // namespace quorvel::similarity
