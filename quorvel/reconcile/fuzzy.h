// Pairing the rows that key pairing left over by the similarity of their names and,
// optionally, amounts that agree within a tolerance. A name pair is a guess for a
// person to check, never a match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "duck.h"

namespace quorvel::fuzzy {

struct NamePair {
    int64_t left_row;
    int64_t right_row;
    double score;  // from the threshold to 100
};

// How a search was done.
struct SearchStats {
    bool indexed = false;
    int64_t comparisons = 0;         // exhaustive: planned block cells; index: names scored
    int64_t skipped_lookups = 0;     // index lookups dropped for the candidate budget
    int64_t names_left_without = 0;  // left names whose every lookup was dropped
};

// The matcher over parallel arrays (rows ascending). Amounts are in ten-thousandths.
// `tolerance` and `tolerance_pct` are exact decimals; with `use_amount` each left row
// only meets right rows whose amount is within its tolerance.
std::vector<NamePair> match_arrays(const std::vector<int64_t>& lrow,
                                   const std::vector<std::string>& lname,
                                   const std::vector<int64_t>& lamt,
                                   const std::vector<int64_t>& rrow,
                                   const std::vector<std::string>& rname,
                                   const std::vector<int64_t>& ramt, double threshold,
                                   const Decimal& tolerance, const Decimal& tolerance_pct,
                                   bool use_amount, SearchStats* stats = nullptr);

struct Leftover {
    int64_t row;
    std::string name;
    std::optional<int64_t> amount;  // ten-thousandths
};

// The same over triples; with `use_amount`, rows without an amount are left out.
std::vector<NamePair> match_names(const std::vector<Leftover>& lrows,
                                  const std::vector<Leftover>& rrows, double threshold,
                                  const Decimal& tolerance, const Decimal& tolerance_pct,
                                  bool use_amount);

// Lower case, every non-alphanumeric character a space, words sorted and single-spaced.
std::string normalize_name(std::string_view name);

// Runs of digits with leading zeros removed ("0" for a run of zeros), in order.
std::vector<std::string> digit_runs(std::string_view name);

// What name matching needs of a recipe: the name pair's threshold and whether amounts
// must agree, and the first amount comparison's tolerances when there is one.
struct AmountTolerance {
    Decimal tolerance;
    Decimal tolerance_pct;
};
struct Rule {
    double threshold = 90;
    bool require_amount = true;
    std::optional<AmountTolerance> amount;
};

// One prepared side: its table (with __row, __f and, with an amount comparison, __a0)
// and its label.
struct Side {
    std::string prepared;
    std::string label;
};

// Name pairs among the rows of the two prepared tables that `__pairs` does not hold yet,
// with the digit rule applied; warnings (sentences) are appended to `warnings`.
std::vector<NamePair> fuzzy_pairs(Connection& con, const Rule& rule, const Side& left,
                                  const Side& right, std::vector<std::string>& warnings);

// The digit rule and the search's own warning, on rows already read: what fuzzy_pairs
// does after its queries.
std::vector<NamePair> pair_leftovers(const std::vector<Leftover>& lrows,
                                     const std::vector<Leftover>& rrows, const Rule& rule,
                                     const std::string& left_label,
                                     std::vector<std::string>& warnings);

namespace detail {
// What the exhaustive search scores with: the fastest kernels this processor has (vector
// code on x86), or the portable ones every processor runs. Both give the same scores.
enum class Kernels { fastest, portable };
void use_kernels(Kernels kernels);
}  // namespace detail

}  // namespace quorvel::fuzzy
