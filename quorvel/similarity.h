// String similarity as RapidFuzz defines it: `ratio` is the normalised indel
// similarity (0..100), `wratio` the weighted ratio used for column-name suggestions.
#pragma once

#include <string_view>

namespace quorvel::similarity {

// Both texts are UTF-8 and compared by code point. A result below `score_cutoff` is 0.
double ratio(std::string_view a, std::string_view b, double score_cutoff = 0);
double wratio(std::string_view a, std::string_view b, double score_cutoff = 0);

}  // namespace quorvel::similarity
