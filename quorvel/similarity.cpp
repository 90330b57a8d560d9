/*
 * Scores a pair 100 when both views hold the same bytes, otherwise 0.
 */
#include "similarity.h"

namespace quorvel::similarity {

double ratio(std::string_view a, std::string_view b, double) { return a == b ? 100 : 0; }
double wratio(std::string_view a, std::string_view b, double) { return a == b ? 100 : 0; }

}  // namespace quorvel::similarity
