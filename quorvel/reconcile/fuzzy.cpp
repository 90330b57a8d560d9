/*
 * Pairs leftover rows of two tables by how alike their names are, optionally requiring amounts to
 * agree within a tolerance. Rows are sorted so that each left row faces one contiguous slice of
 * right rows; names become lower-case, sorted words. Small or loose searches score the slices
 * eight left names at a time, while large ones with a threshold of 70 or more first gather
 * candidates through hashed name keys. Both searches leave at most three ranked candidates per
 * left row, and a greedy pass then turns these into one-to-one pairs. Worker threads share the
 * prepared data read-only and write to one result list per task, while the calling thread watches
 * the time limit.
 */
#include "fuzzy.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#endif

#include <locale.h>
#include <sched.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "amount.h"
#include "command_limits.h"
#include "errors.h"
#include "i18n.h"
#include "similarity.h"
#include "utf8.h"

namespace quorvel::fuzzy {

namespace {

// Limits how many candidates a left row brings to the assignment. A left row whose three
// candidates all go to better pairs stays unpaired, even if a fourth would have reached the
// threshold.
constexpr size_t TOP_PER_ROW = 3;
constexpr int64_t BLOCK_CELLS = 100'000;
constexpr int64_t BATCH_CELLS = 400'000;
constexpr double BLOCK_MIN_THRESHOLD = 70.0;
constexpr int64_t PARTNERS_PER_NAME = 1000;
constexpr int64_t CHUNK_PAIRS = 3'000'000;
constexpr int64_t PIECE_ROW_PAIRS = 4 * CHUNK_PAIRS;
// Equals TOP_PER_ROW for a reason: without amounts, the right rows that share a name tie on score
// and bucket, so none beyond the three lowest row numbers could stay in a left row's top three.
constexpr size_t EXPAND_PER_LEFT = 3;
constexpr int64_t AMOUNT_SCALE = 10'000;

// A bound of the search, which the environment may override for one machine or run.
int64_t bound(const char* variable, int64_t fallback) {
    // Parsed as a floating-point number, so "4e9" works and a fraction is cut off: "2.7" gives 2.
    // Text after the number is ignored. Unset, empty, non-numeric or infinite values give the
    // fallback.
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value)) return fallback;
    // Casting a double outside the int64 range is undefined, and INT64_MAX is about 9.22e18, so
    // values from 9.2e18 up are pinned before the cast below.
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// The environment is read whenever a Bounds is built, which match_arrays does once per search, so
// a changed variable takes effect at the next search. max_cells stops a search with an error,
// index_cells decides between the two searches, and candidates and keys limit the lookups in the
// name index.
struct Bounds {
    int64_t max_cells = bound("QUORVEL_FUZZY_MAX_CELLS", 4'000'000'000);
    int64_t index_cells = bound("QUORVEL_FUZZY_INDEX_CELLS", 300'000'000);
    int64_t candidates = bound("QUORVEL_FUZZY_CANDIDATES", 1'500'000'000);
    int64_t keys = bound("QUORVEL_FUZZY_KEYS", 48);
};

// Checks on i = 0 as well, so a loop with a single step still meets the time limit once. `every`
// must not be zero.
void check_deadline_every(size_t i, size_t every) {
    if (i % every == 0) limits::check_deadline();
}

// ---------------------------------------------------------------- names

locale_t utf8_locale() {
    // Built once on first use and kept for the life of the process, so classification does not
    // depend on the locale the program has set. If C.UTF-8 is not installed, the plain C locale
    // stands in.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }();
    return loc;
}

bool is_alnum(char32_t c) {
    if (c < 128) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c >= 0xDC80 && c <= 0xDDFF) return false;  // bytes that were not UTF-8
    return iswalnum_l(wint_t(c), utf8_locale());
}

char32_t lower(char32_t c) {
    if (c < 128) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return char32_t(towlower_l(wint_t(c), utf8_locale()));
}

// Makes word order, case and punctuation irrelevant: "Smith, John" and "JOHN SMITH" both become
// "john smith". Repeated words are kept, and a name without any letter or digit becomes empty.
// Since words are split at punctuation too, "O'Neil" becomes "neil o".
std::u32string normalize32(std::string_view name) {
    std::u32string text = similarity::decode(name);
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t c : text) {
        if (is_alnum(c)) {
            word += lower(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // The word was just moved from, which leaves its content unspecified; clearing it
            // gives the next word a defined start.
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    std::sort(words.begin(), words.end());
    std::u32string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += U' ';
        out += words[i];
    }
    return out;
}

// ---------------------------------------------------------------- amounts

// floor(tolerance × 10,000 + pct ÷ 100 × |amount|), exactly, for an amount already in
// ten-thousandths; saturates instead of overflowing.
class ToleranceUnits {
  public:
    // Signs are dropped, so a tolerance of -0.05 acts as 0.05. Numerators and powers of ten are
    // kept apart, so the sums below stay in integers and never pass through floating point.
    ToleranceUnits(const Decimal& tolerance, const Decimal& pct)
        : tol_(tolerance.units() < 0 ? -tolerance.units() : tolerance.units()),
          tol_scale_(pow10(tolerance.scale())),
          pct_(pct.units() < 0 ? -pct.units() : pct.units()),
          pct_scale_(pow10(pct.scale())) {}

    int64_t operator()(int64_t amount) const {
        using i128 = __int128;
        // Widened before negating, because the negative of INT64_MIN does not fit in int64.
        i128 magnitude = amount < 0 ? -i128(amount) : i128(amount);
        // tol × 10^4 / ts + pct × |a| / (100 × ps), over the denominator ts × 100 × ps.
        i128 a = 0, b = 0, numerator = 0, denominator = 0;
        // With a tolerance of 0.05 (5 over 100), 1 percent and an amount of 200.00 (2,000,000
        // units), a is 5 × 1,000,000 = 5,000,000 and b is 2,000,000 × 100 = 200,000,000. Over the
        // denominator 100 × 100 = 10,000 that makes 20,500 units, or 2.05. Any overflow on the way
        // returns the saturated value.
        if (__builtin_mul_overflow(tol_, i128(AMOUNT_SCALE) * 100, &a) ||
            __builtin_mul_overflow(a, pct_scale_, &a) ||
            __builtin_mul_overflow(pct_, magnitude, &b) ||
            __builtin_mul_overflow(b, tol_scale_, &b) || __builtin_add_overflow(a, b, &numerator) ||
            __builtin_mul_overflow(tol_scale_, i128(100) * pct_scale_, &denominator)) {
            return INT64_MAX / 4;
        }
        // Nothing here is negative, so the truncating division is the floor.
        i128 units = numerator / denominator;
        return units > INT64_MAX / 4 ? INT64_MAX / 4 : int64_t(units);
    }

    // The amount bucket: the amount ÷ max(tolerance, 0.01) × 10,000, towards zero.
    int64_t bucket(int64_t amount) const {
        using i128 = __int128;
        // width = tol × 10^4 / ts when that is at least 100 units, else 100.
        i128 width_num = tol_ * AMOUNT_SCALE, width_den = tol_scale_;
        // A tolerance of 0.05 gives a width of 50,000 / 100 = 500 units, so 12.34 (123,400 units)
        // falls in bucket 246. With a zero tolerance the width is 100 units and the bucket 1,234;
        // the minimum also prevents a division by zero. The percentage plays no part in the
        // bucket.
        if (width_num < 100 * width_den) width_num = 100, width_den = 1;
        return int64_t((i128(amount) * width_den) / width_num);
    }

  private:
    static __int128 pow10(int scale) {
        __int128 p = 1;
        // Ten to the 30th still fits in 128 bits. A larger scale is treated as 30, a negative one
        // as 0.
        for (int i = 0; i < std::clamp(scale, 0, 30); ++i) p *= 10;
        return p;
    }
    __int128 tol_, tol_scale_, pct_, pct_scale_;
};

// ---------------------------------------------------------------- scoring

// Eight left names are scored at once against one right name: the table holds, for each
// character id, the eight names' bit masks of that character side by side, so a pass of
// Hyyrö's bit-vector LCS needs one plain load per character and no gather.
constexpr size_t LANES = 8;

struct Alphabet {
    std::unordered_map<char32_t, uint32_t> ids;  // 0 is never used by a character
    uint32_t id(char32_t c) {
        // The new id is worked out before the insertion, so the first character gets 1, the second
        // 2, and so on. A known character keeps its id.
        auto [it, fresh] = ids.try_emplace(c, uint32_t(ids.size() + 1));
        return it->second;
    }
    // One more than the number of characters, since id 0 takes a row of the mask table too.
    size_t size() const { return ids.size() + 1; }
};

// Names as character ids, one after another.
struct IdTexts {
    std::vector<uint32_t> ids;
    // Holds one entry more than there are names, starting with 0, so the last name has an end and
    // an empty name gets length 0.
    std::vector<size_t> offset;  // name k is ids[offset[k], offset[k + 1])
    const uint32_t* data(size_t k) const { return ids.data() + offset[k]; }
    uint32_t length(size_t k) const { return uint32_t(offset[k + 1] - offset[k]); }
};

// Adds unseen characters to the alphabet as it goes. Both sides must be converted with the same
// alphabet before a GroupTable is sized from it, or an id could point past the table.
IdTexts to_ids(const std::vector<std::u32string>& names, Alphabet& alphabet) {
    IdTexts t;
    t.offset.push_back(0);
    for (const std::u32string& name : names) {
        for (char32_t c : name) t.ids.push_back(alphabet.id(c));
        t.offset.push_back(t.ids.size());
    }
    return t;
}

#if QUORVEL_X86_KERNELS
// The LCS of each of the eight patterns with one text; `low` masks each pattern's length.
__attribute__((target("avx512f,popcnt"))) void lcs8_avx512(const uint64_t* table,
                                                           const uint32_t* text, uint32_t len,
                                                           const uint64_t* low, uint32_t* lcs) {
    // Starts with all bits set; every matched character turns one bit of a lane to zero. The table
    // comes from a std::vector, which promises no 64-byte alignment, hence the unaligned loads,
    // while the aligned store below needs the alignas.
    __m512i v = _mm512_set1_epi64(-1);
    for (uint32_t p = 0; p < len; ++p) {
        __m512i m = _mm512_loadu_si512(table + size_t(text[p]) * LANES);
        __m512i u = _mm512_and_si512(v, m);
        v = _mm512_or_si512(_mm512_add_epi64(v, u), _mm512_sub_epi64(v, u));
    }
    alignas(64) uint64_t out[LANES];
    _mm512_store_si512(out, v);
    for (size_t k = 0; k < LANES; ++k) lcs[k] = uint32_t(__builtin_popcountll(~out[k] & low[k]));
}

__attribute__((target("avx2,popcnt"))) void lcs8_avx2(const uint64_t* table, const uint32_t* text,
                                                      uint32_t len, const uint64_t* low,
                                                      uint32_t* lcs) {
    // AVX2 registers hold four 64-bit lanes, so lanes 0 to 3 run in lo and lanes 4 to 7 in hi,
    // with the same steps as the other kernels.
    __m256i lo = _mm256_set1_epi64x(-1), hi = lo;
    for (uint32_t p = 0; p < len; ++p) {
        const uint64_t* m = table + size_t(text[p]) * LANES;
        __m256i m_lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));
        __m256i m_hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 4));
        __m256i u_lo = _mm256_and_si256(lo, m_lo), u_hi = _mm256_and_si256(hi, m_hi);
        lo = _mm256_or_si256(_mm256_add_epi64(lo, u_lo), _mm256_sub_epi64(lo, u_lo));
        hi = _mm256_or_si256(_mm256_add_epi64(hi, u_hi), _mm256_sub_epi64(hi, u_hi));
    }
    alignas(32) uint64_t out[LANES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 4), hi);
    for (size_t k = 0; k < LANES; ++k) lcs[k] = uint32_t(__builtin_popcountll(~out[k] & low[k]));
}
#endif

// The reference for what the vector kernels compute. The three must give equal counts, so a change
// to the step in one has to be made in the others and in the two-text kernel.
void lcs8_plain(const uint64_t* table, const uint32_t* text, uint32_t len, const uint64_t* low,
                uint32_t* lcs) {
    uint64_t v[LANES];
    std::fill(v, v + LANES, ~uint64_t{0});
    for (uint32_t p = 0; p < len; ++p) {
        const uint64_t* m = table + size_t(text[p]) * LANES;
        for (size_t k = 0; k < LANES; ++k) {
            uint64_t u = v[k] & m[k];
            // For the pattern "ab" and the text "ab", v starts as all ones. The "a" has mask 1: v
            // + u wraps to 0 and v - u ends in 10, so v ends in 10. The "b" has mask 2: the sum
            // wraps again and v ends in 00. Two zero bits under the length mask 11 mean an LCS of
            // 2. A character absent from the pattern has mask 0 and changes nothing.
            v[k] = (v[k] + u) | (v[k] - u);
        }
    }
    for (size_t k = 0; k < LANES; ++k) lcs[k] = uint32_t(std::popcount(~v[k] & low[k]));
}

#if QUORVEL_X86_KERNELS
// Two texts at once: two independent dependency chains keep the vector unit busy. The
// shorter text is padded with id 0, whose masks are empty and leave its vector unchanged.
__attribute__((target("avx512f,popcnt"))) void lcs8x2_avx512(const uint64_t* table,
                                                             const uint32_t* a, uint32_t len_a,
                                                             const uint32_t* b, uint32_t len_b,
                                                             const uint64_t* low, uint32_t* lcs) {
    __m512i va = _mm512_set1_epi64(-1), vb = va;
    uint32_t common = std::min(len_a, len_b);
    for (uint32_t p = 0; p < common; ++p) {
        __m512i ma = _mm512_loadu_si512(table + size_t(a[p]) * LANES);
        __m512i mb = _mm512_loadu_si512(table + size_t(b[p]) * LANES);
        __m512i ua = _mm512_and_si512(va, ma), ub = _mm512_and_si512(vb, mb);
        va = _mm512_or_si512(_mm512_add_epi64(va, ua), _mm512_sub_epi64(va, ua));
        vb = _mm512_or_si512(_mm512_add_epi64(vb, ub), _mm512_sub_epi64(vb, ub));
    }
    // At most one of the two remaining loops runs: it finishes the longer text alone once the
    // shorter one has ended.
    for (uint32_t p = common; p < len_a; ++p) {
        __m512i ma = _mm512_loadu_si512(table + size_t(a[p]) * LANES);
        __m512i ua = _mm512_and_si512(va, ma);
        va = _mm512_or_si512(_mm512_add_epi64(va, ua), _mm512_sub_epi64(va, ua));
    }
    for (uint32_t p = common; p < len_b; ++p) {
        __m512i mb = _mm512_loadu_si512(table + size_t(b[p]) * LANES);
        __m512i ub = _mm512_and_si512(vb, mb);
        vb = _mm512_or_si512(_mm512_add_epi64(vb, ub), _mm512_sub_epi64(vb, ub));
    }
    alignas(64) uint64_t out[2 * LANES];
    _mm512_store_si512(out, va);
    _mm512_store_si512(out + LANES, vb);
    // Writes sixteen counts, the eight for text a first and the eight for text b after them, so
    // lcs must have room for 2 * LANES entries. Both halves use the same length masks because the
    // patterns are the same.
    for (size_t k = 0; k < LANES; ++k) {
        lcs[k] = uint32_t(__builtin_popcountll(~out[k] & low[k]));
        lcs[LANES + k] = uint32_t(__builtin_popcountll(~out[LANES + k] & low[k]));
    }
}
#endif

using Lcs8 = void (*)(const uint64_t*, const uint32_t*, uint32_t, const uint64_t*, uint32_t*);
using Lcs8x2 = void (*)(const uint64_t*, const uint32_t*, uint32_t, const uint32_t*, uint32_t,
                        const uint64_t*, uint32_t*);

// Atomic, because the choice may be changed on one thread while another starts a search.
// exhaustive_search reads it before starting its workers, so a later change does not touch a
// search whose kernels are already picked.
std::atomic<detail::Kernels>& kernels_in_use() {
    static std::atomic<detail::Kernels> kernels{detail::Kernels::fastest};
    return kernels;
}

// The vector kernels where the processor has them; the portable one everywhere else
// gives the same counts.
Lcs8 pick_kernel() {
    if (kernels_in_use() == detail::Kernels::portable) return lcs8_plain;
#if QUORVEL_X86_KERNELS
    __builtin_cpu_init();
    // The vector kernels are compiled for instructions the processor may lack, and running them
    // there would end the process, so each is returned only after its own features have been
    // checked. The widest is tried first.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt")) return lcs8_avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return lcs8_avx2;
#endif
    return lcs8_plain;
}

// Two texts at a time only pay with the widest vectors; nullptr scores one at a time.
Lcs8x2 pick_pair_kernel() {
    if (kernels_in_use() == detail::Kernels::portable) return nullptr;
#if QUORVEL_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt")) return lcs8x2_avx512;
#endif
    return nullptr;
}

// One scored candidate of a left row.
struct Candidate {
    int64_t left_row;
    int64_t right_row;
    double score;
    int64_t bucket;
    int rank = 0;
};

// Score descending, then bucket, then right row ascending: the order within a left row.
bool better(const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.bucket != b.bucket) return a.bucket < b.bucket;
    return a.right_row < b.right_row;
}

// The three best candidates of one left row, kept as they arrive.
struct Top3 {
    Candidate best[TOP_PER_ROW];
    size_t count = 0;
    void offer(const Candidate& c) {
        // Once three are held, a newcomer must beat the third to get in. It then overwrites the
        // third and moves up by swaps, so best stays sorted after every call. The same right row
        // must not be offered twice, as it would take two places.
        if (count == TOP_PER_ROW && !better(c, best[TOP_PER_ROW - 1])) return;
        size_t i = count < TOP_PER_ROW ? count++ : TOP_PER_ROW - 1;
        best[i] = c;
        for (; i > 0 && better(best[i], best[i - 1]); --i) std::swap(best[i], best[i - 1]);
    }
    void emit(std::vector<Candidate>& out) const {
        for (size_t i = 0; i < count; ++i) {
            out.push_back(best[i]);
            out.back().rank = int(i);
        }
    }
};

// The masks of up to eight left names of at most 64 characters, cleared again after use.
class GroupTable {
  public:
    explicit GroupTable(size_t alphabet) : masks_(alphabet * LANES, 0) {}
    void set(size_t lane, const uint32_t* ids, uint32_t len) {
        for (uint32_t i = 0; i < len; ++i)
            masks_[size_t(ids[i]) * LANES + lane] |= uint64_t{1} << i;
    }
    void clear(const uint32_t* ids, uint32_t len) {
        for (uint32_t i = 0; i < len; ++i) {
            // Wipes the character for all eight lanes, not just for one name, so it must wait
            // until the whole group has been scored.
            std::fill_n(masks_.begin() + ptrdiff_t(size_t(ids[i]) * LANES), LANES, 0);
        }
    }
    const uint64_t* data() const { return masks_.data(); }

  private:
    std::vector<uint64_t> masks_;
};

// ---------------------------------------------------------------- thread pool

size_t core_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process is allowed to run on, which can be fewer than the machine
    // has. The fallback may report 0 when the number is unknown, hence the minimum of one.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return size_t(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs task(0) … task(n − 1) on one worker thread per core. The calling thread watches
// the time limit meanwhile; when it runs out, the workers are told to stop, the tasks
// not yet started are dropped and the limit's stop is raised. A task's failure is
// raised after all workers have ended (the earliest task's first).
void run_tasks(size_t n, const std::function<void(size_t, const std::atomic<bool>&)>& task) {
    if (n == 0) return;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    // One slot per task, each written by the single worker that runs that task, so no lock is
    // needed. They are read after the threads have been joined.
    std::vector<std::exception_ptr> failures(n);
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;
    size_t workers = std::min(core_count(), n);
    auto work = [&] {
        for (;;) {
            // Hands each index to exactly one worker. The stop flag is looked at before a task
            // starts; a running task has to poll the flag it is given.
            size_t i = next.fetch_add(1);
            if (i >= n || stop.load()) break;
            try {
                task(i, stop);
            } catch (...) {
                failures[i] = std::current_exception();
                stop.store(true);
            }
            std::lock_guard lock(mutex);
            ++done;
            finished.notify_one();
        }
    };
    // Declared after everything the workers refer to, so on any exit the threads are joined before
    // that state is destroyed.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (size_t w = 0; w < workers; ++w) threads.emplace_back(work);
    try {
        std::unique_lock lock(mutex);
        while (done < n && !stop.load()) {
            finished.wait_for(lock, std::chrono::milliseconds(50));
            // The lock is released during the check so that workers can report finished tasks
            // meanwhile. The 50 ms timeout makes the limit come up regularly even when no task
            // finishes.
            lock.unlock();
            limits::check_deadline();
            lock.lock();
        }
    } catch (...) {
        // Unwinding has already released the mutex here, so workers can still record their last
        // task and end. Clearing the vector joins them, and only then does the exception leave
        // with the locals they use.
        stop.store(true);
        threads.clear();
        throw;
    }
    threads.clear();
    // Scanned by task index, so when several tasks failed the lowest index is raised, whatever the
    // order in time.
    for (auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// ---------------------------------------------------------------- the search

std::string with_commas(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes wherever the number of digits still to come is a multiple of three: in
        // 1234567 before the digits at 1 and 4, giving 1,234,567.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// Everything both searches share: normalised names in sorted order and each left row's
// slice of right positions.
struct Problem {
    Problem(double threshold, bool use_amount, ToleranceUnits tolerance)
        : threshold(threshold), use_amount(use_amount), tolerance(tolerance) {}
    double threshold;
    bool use_amount;
    ToleranceUnits tolerance;
    Alphabet alphabet;
    std::vector<int64_t> lrow, lamt;  // by left position (sorted)
    std::vector<std::u32string> lname, rname;
    IdTexts lids, rids;
    std::vector<int64_t> rrow, ramt, rbucket;  // by right position (sorted)
    std::vector<size_t> lo, hi;                // each left position's slice of right positions
    int64_t comparisons = 0;
    size_t max_length = 0;  // of the right names
};

// Sorting by amount puts all right rows within a tolerance next to each other, which is what
// allows a slice to be two indexes. Equal amounts are ordered by row number, so the result does
// not depend on the input order as long as row numbers are distinct.
std::vector<size_t> sorted_order(const std::vector<int64_t>& row, const std::vector<int64_t>& amt,
                                 bool use_amount) {
    std::vector<size_t> order(row.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (use_amount) {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return amt[a] != amt[b] ? amt[a] < amt[b] : row[a] < row[b];
        });
    } else {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return row[a] < row[b]; });
    }
    return order;
}

Problem prepare(const std::vector<int64_t>& lrow, const std::vector<std::string>& lname,
                const std::vector<int64_t>& lamt, const std::vector<int64_t>& rrow,
                const std::vector<std::string>& rname, const std::vector<int64_t>& ramt,
                double threshold, const Decimal& tolerance, const Decimal& pct, bool use_amount) {
    Problem p(threshold, use_amount, ToleranceUnits(tolerance, pct));
    std::vector<size_t> lorder = sorted_order(lrow, lamt, use_amount);
    std::vector<size_t> rorder = sorted_order(rrow, ramt, use_amount);
    for (size_t k = 0; k < rorder.size(); ++k) {
        check_deadline_every(k, 20'000);
        size_t i = rorder[k];
        p.rrow.push_back(rrow[i]);
        p.ramt.push_back(use_amount ? ramt[i] : 0);
        // Without amounts every bucket is 0, so ties on score go straight to the lower right row.
        p.rbucket.push_back(use_amount ? p.tolerance.bucket(ramt[i]) : 0);
        p.rname.push_back(normalize32(rname[i]));
    }
    for (size_t k = 0; k < lorder.size(); ++k) {
        check_deadline_every(k, 20'000);
        size_t i = lorder[k];
        p.lrow.push_back(lrow[i]);
        p.lamt.push_back(use_amount ? lamt[i] : 0);
        p.lname.push_back(normalize32(lname[i]));
    }
    p.lids = to_ids(p.lname, p.alphabet);
    p.rids = to_ids(p.rname, p.alphabet);
    for (const std::u32string& name : p.rname) p.max_length = std::max(p.max_length, name.size());
    p.lo.resize(p.lrow.size(), 0);
    // The starting slice is the whole right side, which stays in force when amounts are not used.
    p.hi.resize(p.lrow.size(), p.rrow.size());
    if (use_amount) {
        for (size_t k = 0; k < p.lrow.size(); ++k) {
            check_deadline_every(k, 50'000);
            int64_t tol = p.tolerance(p.lamt[k]);
            // The tolerance follows from the left amount, and both ends count as inside: 100.00
            // with a tolerance of 0.05 spans 999,500 to 1,000,500 units. For amounts within half
            // the int64 range, the inner minimum stops the bounds at that half instead of
            // overflowing.
            int64_t from = p.lamt[k] - std::min(tol, p.lamt[k] - INT64_MIN / 2);
            int64_t to = p.lamt[k] + std::min(tol, INT64_MAX / 2 - p.lamt[k]);
            p.lo[k] = size_t(std::lower_bound(p.ramt.begin(), p.ramt.end(), from) - p.ramt.begin());
            p.hi[k] = size_t(std::upper_bound(p.ramt.begin(), p.ramt.end(), to) - p.ramt.begin());
        }
    }
    // Counts the pairs inside the slices exactly. match_arrays weighs this number when it chooses
    // between the two searches.
    for (size_t k = 0; k < p.lrow.size(); ++k) p.comparisons += int64_t(p.hi[k] - p.lo[k]);
    return p;
}

struct Block {
    size_t first, last;  // left positions [first, last)
    int64_t cells;
};

// The area of the rectangle over the union of the slices, so it includes pairs outside a row's own
// slice: two rows with slices [0, 10) and [5, 20) count 2 × 20 = 40, not 25. Rows with an empty
// slice do not widen the union, and if all are empty the result is 0.
int64_t block_cells(const Problem& p, size_t first, size_t last) {
    size_t lo = SIZE_MAX, hi = 0;
    for (size_t k = first; k < last; ++k) {
        if (p.lo[k] >= p.hi[k]) continue;
        lo = std::min(lo, p.lo[k]);
        hi = std::max(hi, p.hi[k]);
    }
    return lo < hi ? int64_t(last - first) * int64_t(hi - lo) : 0;
}

// Left rows cut into blocks that share one right slice, each near BLOCK_CELLS cells.
std::vector<Block> plan(const Problem& p) {
    std::vector<Block> blocks;
    // The size carries over from block to block, since neighbouring rows tend to have similar
    // slices. Against 300 right rows without amounts, 64 rows make 19,200 cells and the size
    // doubles to 128 (38,400) and 256 (76,800), where it stops for being above half of
    // BLOCK_CELLS.
    size_t n = p.lrow.size(), first = 0, size = 64;
    while (first < n) {
        check_deadline_every(blocks.size(), 512);
        size = std::min(size, n - first);
        int64_t cells = block_cells(p, first, first + size);
        // Halving ends at one row, so a single left row with a very long slice may form a block
        // above BLOCK_CELLS.
        while (cells > BLOCK_CELLS && size > 1) {
            size /= 2;
            cells = block_cells(p, first, first + size);
        }
        while (cells <= BLOCK_CELLS / 2 && first + size < n) {
            size_t doubled = std::min(2 * size, n - first);
            int64_t doubled_cells = block_cells(p, first, first + doubled);
            if (doubled_cells > BLOCK_CELLS) break;
            size = doubled;
            cells = doubled_cells;
        }
        blocks.push_back({first, first + size, cells});
        first += size;
    }
    return blocks;
}

// Messages stay one literal each, as the catalog check reads them.
// clang-format off
[[noreturn]] void too_many_comparisons(const Problem& p, int64_t cells, int64_t limit) {
    std::string text = i18n::tr("Name matching would need {cells} comparisons ({nl} unmatched rows against {nr}), more than the limit of {limit}.",
        {{"cells", i18n::num(cells)},
         {"nl", i18n::num(int64_t(p.lrow.size()))},
         {"nr", i18n::num(int64_t(p.rrow.size()))},
         {"limit", i18n::num(limit)}});
    // The name index is not used below this threshold however large the search is, so raising the
    // threshold is one more way out worth telling the user.
    if (p.threshold < BLOCK_MIN_THRESHOLD) {
        text += " " + i18n::tr("A threshold below {t} is too loose for the faster name index (names with almost nothing in common would still count as similar): raise it to {t} or more.",
                          {{"t", "70"}});
    }
    text += " ";
    text += p.use_amount
                ? i18n::tr("Too many rows share nearly the same amount. Use a tighter amount tolerance or a key column, or raise the limit with the QUORVEL_FUZZY_MAX_CELLS environment variable.")
                : i18n::tr("Without a tolerance on the amount, every name is compared with every other name. Drop --fuzzy-any-amount so that amounts narrow the search, add a key column, or raise the limit with the QUORVEL_FUZZY_MAX_CELLS environment variable.");
    throw LoadError(text);
}
// clang-format on

// Scores the left positions [first, first + count) (at most eight) against the union of
// their slices; each keeps only the right rows of its own slice, and its best three.

void score_group(const Problem& p, size_t first, size_t count, GroupTable& table, Lcs8 kernel,
                 Lcs8x2 pair_kernel, std::vector<Candidate>& out) {
    Top3 top[LANES];
    uint64_t low[LANES] = {};
    uint32_t m[LANES] = {};
    bool packed[LANES] = {};
    // If every slice is empty these values stay, and none of the loops over right rows runs; r + 1
    // then wraps to 0, which is not below hi = 0 either.
    size_t lo = SIZE_MAX, hi = 0;
    for (size_t lane = 0; lane < count; ++lane) {
        size_t k = first + lane;
        m[lane] = p.lids.length(k);
        if (p.lo[k] < p.hi[k]) lo = std::min(lo, p.lo[k]), hi = std::max(hi, p.hi[k]);
        packed[lane] = m[lane] <= 64;
        if (!packed[lane]) continue;
        // Shifting a 64-bit value by 64 is undefined, so the full-length name gets its mask
        // separately. A length of 3 gives binary 111, an empty name 0.
        low[lane] = m[lane] == 64 ? ~uint64_t{0} : (uint64_t{1} << m[lane]) - 1;
        table.set(lane, p.lids.data(k), m[lane]);
    }
    // The least LCS that can reach the threshold, by the sum of the two lengths.
    auto need = [&](size_t sum) {
        // The score is 200 × LCS ÷ sum of lengths, solved here for the LCS. At threshold 80 and a
        // sum of 25 the least is 2,000 / 200 = 10. The small subtraction keeps a rounding error in
        // the product from lifting the result to 11; offer still compares the true score with the
        // threshold.
        return size_t(std::ceil(std::max(0.0, p.threshold * double(sum) - 0.000001) / 200.0));
    };
    // A packed name has at most 64 characters and a right name at most max_length, so the largest
    // sum is max_length + 64 and the vector covers it. Longer left names can go past the end,
    // where offer calls need directly.
    std::vector<uint32_t> least(p.max_length + 65);
    for (size_t sum = 0; sum < least.size(); ++sum) least[sum] = uint32_t(need(sum));
    auto offer = [&](size_t lane, size_t r, size_t lcs) {
        size_t k = first + lane;
        uint32_t n = p.rids.length(r);
        size_t sum = m[lane] + n;
        if (sum < least.size() ? lcs < least[sum] : lcs < need(sum)) return;
        // The group is scored against the union of its slices, so a right row may belong to a
        // neighbour's slice but not to this left row's.
        if (r < p.lo[k] || r >= p.hi[k]) return;
        double score = similarity::indel_score(lcs, m[lane], n);
        if (score >= p.threshold) top[lane].offer({p.lrow[k], p.rrow[r], score, p.rbucket[r]});
    };
    // By right length, each lane's least LCS; lanes without a packed name never pass.
    std::vector<uint32_t> least_by_n((p.max_length + 1) * LANES, UINT32_MAX);
    for (size_t n = 0; n <= p.max_length; ++n) {
        for (size_t lane = 0; lane < count; ++lane) {
            if (packed[lane]) least_by_n[n * LANES + lane] = uint32_t(need(m[lane] + n));
        }
    }
    auto offer_passing = [&](size_t r, const uint32_t* lane_lcs) {
        const uint32_t* bar = &least_by_n[p.rids.length(r) * LANES];
        unsigned pass = 0;
        // Gathers the eight outcomes in one number without branching, since nearly all pairs can
        // be expected to fail. A result of binary 101 makes the loop below visit lanes 0 and 2, as
        // each round removes the lowest set bit.
        for (size_t lane = 0; lane < LANES; ++lane)
            pass |= unsigned(lane_lcs[lane] >= bar[lane]) << lane;
        while (pass) {
            size_t lane = size_t(std::countr_zero(pass));
            pass &= pass - 1;
            offer(lane, r, lane_lcs[lane]);
        }
    };
    uint32_t lcs[2 * LANES];
    size_t r = lo;
    if (pair_kernel) {
        // Takes right rows two by two. With an odd number the last one is left to the loop below,
        // which also does all the work when there is no pair kernel.
        for (; r + 1 < hi; r += 2) {
            pair_kernel(table.data(), p.rids.data(r), p.rids.length(r), p.rids.data(r + 1),
                        p.rids.length(r + 1), low, lcs);
            offer_passing(r, lcs);
            offer_passing(r + 1, lcs + LANES);
        }
    }
    for (; r < hi; ++r) {
        kernel(table.data(), p.rids.data(r), p.rids.length(r), low, lcs);
        offer_passing(r, lcs);
    }
    // Names longer than one word of bits take the general path.
    for (size_t lane = 0; lane < count; ++lane) {
        size_t k = first + lane;
        if (packed[lane]) {
            // Every kernel pass is over by now, so it does no harm that clearing one name also
            // wipes its characters for the other lanes. The long names in this loop are compared
            // without the table.
            table.clear(p.lids.data(k), m[lane]);
            continue;
        }
        for (size_t r = p.lo[k]; r < p.hi[k]; ++r) {
            offer(lane, r, similarity::lcs_length(p.lname[k], p.rname[r]));
        }
    }
    for (size_t lane = 0; lane < count; ++lane) top[lane].emit(out);
}

std::vector<Candidate> exhaustive_search(const Problem& p, const Bounds& bounds,
                                         SearchStats& stats) {
    std::vector<Block> blocks = plan(p);
    int64_t cells = 0;
    for (const Block& b : blocks) cells += b.cells;
    stats.comparisons = cells;
    // Checked before any scoring starts, on the planned cells. That number can exceed
    // p.comparisons, because blocks count whole rectangles.
    if (cells > bounds.max_cells) too_many_comparisons(p, cells, bounds.max_cells);

    std::vector<std::pair<size_t, size_t>> tasks;  // block ranges
    for (size_t b = 0; b < blocks.size();) {
        size_t start = b;
        // Blocks are joined until a task has at least BATCH_CELLS cells, so that tiny or empty
        // blocks do not each cost a task of their own. The last block added may carry the sum past
        // that mark.
        int64_t task_cells = 0;
        while (b < blocks.size() && task_cells < BATCH_CELLS) task_cells += blocks[b++].cells;
        tasks.emplace_back(start, b);
    }
    // Each task writes to its own list, and the lists are joined in task order below, so the
    // outcome does not depend on which thread finished first.
    std::vector<std::vector<Candidate>> found(tasks.size());
    Lcs8 kernel = pick_kernel();
    Lcs8x2 pair_kernel = pick_pair_kernel();
    run_tasks(tasks.size(), [&](size_t t, const std::atomic<bool>& stop) {
        // One table per task, because scoring changes it; the blocks of the task reuse it in turn.
        GroupTable table(p.alphabet.size());
        for (size_t b = tasks[t].first; b < tasks[t].second && !stop.load(); ++b) {
            for (size_t first = blocks[b].first; first < blocks[b].last; first += LANES) {
                size_t count = std::min(LANES, blocks[b].last - first);
                score_group(p, first, count, table, kernel, pair_kernel, found[t]);
            }
        }
    });
    std::vector<Candidate> all;
    for (auto& f : found) all.insert(all.end(), f.begin(), f.end());
    return all;
}

// ---------------------------------------------------------------- the name index

uint64_t mix(uint64_t h, uint64_t x) {
    h ^= x + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 33);
}

// The kind goes in first, so the same four letters give different keys as a word and as a word's
// start. Should two different texts still share a hash, the names merely become candidates of each
// other and the scoring decides.
uint64_t hash_text(uint64_t kind, std::u32string_view text) {
    uint64_t h = mix(0xCBF29CE484222325ULL, kind);
    for (char32_t c : text) h = mix(h, c);
    return mix(h, text.size());
}

// Words, their deletions and whole names share one key space; starts and ends are marked.
enum KeyKind : uint64_t { word_key = 1, start_key = 2, end_key = 3, pair_key = 4 };

void word_keys(std::u32string_view word, std::vector<uint64_t>& keys) {
    keys.push_back(hash_text(word_key, word));
    // A typo, a missing or an extra letter leaves at least one of these in common.
    if (word.size() >= 4) {
        std::u32string shorter;
        // "smith" yields itself plus mith, sith, smth, smih and smit. "smyth" without its "y" is
        // smth as well, so the two meet although their full words differ. Shorter words are left
        // out because dropping a letter from three leaves too little to be selective.
        for (size_t i = 0; i < word.size(); ++i) {
            shorter.assign(word.substr(0, i));
            shorter.append(word.substr(i + 1));
            keys.push_back(hash_text(word_key, shorter));
        }
    }
    // Helps words that differ in more than one letter, provided the first or last four agree:
    // "schmidt" gives the start "schm" and the end "midt".
    if (word.size() >= 6) {
        keys.push_back(hash_text(start_key, word.substr(0, 4)));
        keys.push_back(hash_text(end_key, word.substr(word.size() - 4)));
    }
}

std::vector<uint64_t> name_keys(const std::u32string& name) {
    // These are views into the name, which must outlive them; what is returned are hashes that no
    // longer refer to it.
    std::vector<std::u32string_view> words;
    std::u32string_view text(name);
    for (size_t i = 0; i < text.size();) {
        size_t space = text.find(U' ', i);
        if (space == std::u32string_view::npos) space = text.size();
        if (space > i) words.push_back(text.substr(i, space - i));
        i = space + 1;
    }
    std::vector<uint64_t> keys;
    for (auto word : words) word_keys(word, keys);
    keys.push_back(hash_text(word_key, text));
    // Pairs are rarer than either word, so names made only of common words still get a
    // selective key, and one mistyped word leaves the pair of the others.
    for (size_t d = 1; d <= 3; ++d) {
        for (size_t i = 0; i + d < words.size(); ++i) {
            uint64_t h = mix(hash_text(pair_key, words[i]), hash_text(pair_key, words[i + d]));
            keys.push_back(h);
        }
    }
    // A one-word name yields its word key twice, and repeated words do likewise. Removing
    // duplicates keeps a name from entering a posting list twice, and keeping the first-seen order
    // gives later ties a fixed order.
    std::vector<uint64_t> unique;
    for (uint64_t k : keys) {
        if (std::find(unique.begin(), unique.end(), k) == unique.end()) unique.push_back(k);
    }
    return unique;
}

// 26 letters, 10 digits, one bucket for other ASCII characters and four shared by everything else:
// indexes 0 to 40. It must match what letter_bucket returns.
constexpr size_t BUCKETS = 41;

size_t letter_bucket(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    if (c < 128) return 36;
    // Different characters may land in one bucket. That can only raise the count two names seem to
    // share, so the letter filter may let a poor pair through but does not reject a good one.
    return 37 + c % 4;
}

struct Distinct {
    std::vector<std::u32string> names;
    std::vector<std::vector<size_t>> positions;  // sorted positions of each name's rows
};

// Equal normalised names become one entry, so a name that occurs on many rows is compared once.
// Each list of positions is in row-number order, which indexed_search relies on when it takes just
// the first few.
Distinct distinct_names(const std::vector<std::u32string>& by_position,
                        const std::vector<int64_t>& rows) {
    Distinct d;
    // First appearance in row order.
    std::vector<size_t> order(by_position.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a] < rows[b]; });
    std::unordered_map<std::u32string, size_t> seen;
    for (size_t k : order) {
        auto [it, fresh] = seen.try_emplace(by_position[k], d.names.size());
        if (fresh) {
            d.names.push_back(by_position[k]);
            d.positions.emplace_back();
        }
        d.positions[it->second].push_back(k);
    }
    return d;
}

// One left name looking through one posting list. partners is the length of that list, so a right
// name reached through two keys counts twice.
struct Lookup {
    uint32_t left_name;
    uint32_t key;  // index into the posting lists
    int64_t partners;
};

std::vector<Candidate> indexed_search(const Problem& p, const Bounds& bounds, SearchStats& stats) {
    stats.indexed = true;
    // Works on distinct names and ignores amounts until the end. Keys link names that have
    // something in common, the best keys of each left name are looked up, the partners found are
    // filtered and scored, and each surviving name pair is spread over its rows before the amounts
    // are checked.
    Distinct left = distinct_names(p.lname, p.lrow);
    Distinct right = distinct_names(p.rname, p.rrow);

    // Posting lists of the right side, then each left name's keys that the right has.
    std::unordered_map<uint64_t, uint32_t> key_index;
    std::vector<std::vector<uint32_t>> postings;
    for (size_t n = 0; n < right.names.size(); ++n) {
        check_deadline_every(n, 20'000);
        for (uint64_t k : name_keys(right.names[n])) {
            auto [it, fresh] = key_index.try_emplace(k, uint32_t(postings.size()));
            if (fresh) postings.emplace_back();
            postings[it->second].push_back(uint32_t(n));
        }
    }
    std::vector<std::vector<uint32_t>> left_keys(left.names.size());
    std::vector<int64_t> left_count(postings.size(), 0);
    for (size_t n = 0; n < left.names.size(); ++n) {
        check_deadline_every(n, 20'000);
        for (uint64_t k : name_keys(left.names[n])) {
            auto it = key_index.find(k);
            // A key that no right name has cannot lead to a partner, so it is dropped here and
            // uses up none of the left name's key allowance.
            if (it == key_index.end()) continue;
            left_keys[n].push_back(it->second);
            ++left_count[it->second];
        }
    }
    std::vector<Lookup> lookups;
    for (size_t n = 0; n < left.names.size(); ++n) {
        check_deadline_every(n, 20'000);
        std::vector<uint32_t>& keys = left_keys[n];
        // The number of name pairs a key would produce over the whole search. A key in 2 left and
        // 3 right names weighs 6, a common word in 500 and 4,000 weighs 2,000,000, so selective
        // keys are looked up first.
        auto weight = [&](uint32_t k) { return left_count[k] * int64_t(postings[k].size()); };
        std::stable_sort(keys.begin(), keys.end(),
                         [&](uint32_t a, uint32_t b) { return weight(a) < weight(b); });
        int64_t partners = 0;
        for (size_t i = 0; i < keys.size() && int64_t(i) < bounds.keys; ++i) {
            // Tested before a key is added, so the last one may overshoot: with lists of 10, 400,
            // 700 and 5,000 names the first three are taken (1,110 partners) and the fourth is
            // not.
            if (partners >= PARTNERS_PER_NAME) break;
            int64_t count = int64_t(postings[keys[i]].size());
            lookups.push_back({uint32_t(n), keys[i], count});
            partners += count;
        }
    }

    // Over the budget, the lookups with the most partners go first (the later of equals).
    int64_t total = 0;
    for (const Lookup& l : lookups) total += l.partners;
    if (total > bounds.candidates) {
        std::vector<size_t> order(lookups.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return lookups[a].partners != lookups[b].partners
                       ? lookups[a].partners > lookups[b].partners
                       : a > b;
        });
        std::vector<bool> dropped(lookups.size(), false);
        // Stops as soon as the rest fits the budget. The counter feeds a warning, because matches
        // can be missed from here on.
        for (size_t i = 0; i < order.size() && total > bounds.candidates; ++i) {
            dropped[order[i]] = true;
            total -= lookups[order[i]].partners;
            ++stats.skipped_lookups;
        }
        // Copied in the old order, so the lookups of one left name stay side by side, which the
        // task split and the scoring loop both need.
        std::vector<Lookup> kept;
        std::vector<int> had(left.names.size(), 0), kept_any(left.names.size(), 0);
        for (size_t i = 0; i < lookups.size(); ++i) {
            had[lookups[i].left_name] = 1;
            if (!dropped[i]) {
                kept_any[lookups[i].left_name] = 1;
                kept.push_back(lookups[i]);
            }
        }
        // Counts the names that had lookups and lost them all to the budget. Names that shared no
        // key with the right side in the first place are not included.
        for (size_t n = 0; n < had.size(); ++n) stats.names_left_without += had[n] && !kept_any[n];
        lookups = std::move(kept);
    }

    // Tasks of about CHUNK_PAIRS lookups, never splitting a left name.
    std::vector<std::pair<size_t, size_t>> tasks;
    for (size_t i = 0; i < lookups.size();) {
        size_t start = i;
        int64_t pairs = 0;
        // A left name split over two tasks could score the same right name in both and then offer
        // one right row twice to its Top3. Looking at i - 1 is valid: it happens once pairs has
        // reached CHUNK_PAIRS, so at least one lookup has been passed.
        while (i < lookups.size() &&
               (pairs < CHUNK_PAIRS || lookups[i].left_name == lookups[i - 1].left_name)) {
            pairs += lookups[i++].partners;
        }
        tasks.emplace_back(start, i);
    }

    std::vector<std::array<uint8_t, BUCKETS>> right_letters(right.names.size());
    for (size_t n = 0; n < right.names.size(); ++n) {
        right_letters[n].fill(0);
        for (char32_t c : right.names[n]) {
            uint8_t& count = right_letters[n][letter_bucket(c)];
            // Stops at 255 instead of wrapping to 0, which would make a long name look as if it
            // lacked the letter.
            if (count < 255) ++count;
        }
    }

    std::vector<std::vector<Candidate>> found(tasks.size());
    std::atomic<int64_t> scored{0};
    run_tasks(tasks.size(), [&](size_t t, const std::atomic<bool>& stop) {
        std::vector<uint32_t> partners;
        int64_t piece_pairs = 0;
        for (size_t i = tasks[t].first; i < tasks[t].second && !stop.load();) {
            uint32_t name = lookups[i].left_name;
            partners.clear();
            const std::u32string& lname = left.names[name];
            size_t m = lname.size();
            for (; i < tasks[t].second && lookups[i].left_name == name; ++i) {
                for (uint32_t r : postings[lookups[i].key]) {
                    size_t n = right.names[r].size();
                    // An LCS is at most as long as the shorter name, so some lengths rule a pair
                    // out. At threshold 80 a name of 5 against one of 10 reaches at most 1,000
                    // where 1,200 is needed, while 5 against 7 has 1,000 against 960 and stays.
                    if (200.0 * double(std::min(m, n)) >= p.threshold * double(m + n) - 0.000001) {
                        partners.push_back(r);
                    }
                }
            }
            // The same right name can come in through several keys; it must be scored, and its
            // rows added, just once.
            std::sort(partners.begin(), partners.end());
            partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
            std::array<uint8_t, BUCKETS> letters{};
            for (char32_t c : lname) {
                uint8_t& count = letters[letter_bucket(c)];
                if (count < 255) ++count;
            }
            const std::vector<size_t>& lpos = left.positions[name];
            for (uint32_t r : partners) {
                size_t n = right.names[r].size();
                // Up to 255 characters the byte counters are exact. Beyond that they may have
                // stopped early and understate the overlap, so longer names skip this filter.
                if (m <= 255 && n <= 255) {
                    int64_t common = 0;
                    for (size_t b = 0; b < BUCKETS; ++b) {
                        common += std::min(letters[b], right_letters[r][b]);
                    }
                    // Letters in common, regardless of order, are an upper bound for the LCS.
                    // "anna" and "nina" share one a and two n: at threshold 80, 600 is below 640,
                    // so the costlier comparison is saved.
                    if (200.0 * double(common) < p.threshold * double(m + n) - 0.000001) continue;
                }
                double score =
                    similarity::indel_score(similarity::lcs_length(lname, right.names[r]), m, n);
                scored.fetch_add(1);
                if (score < p.threshold) continue;
                // The name pair stands for its row pairs.
                const std::vector<size_t>& rpos = right.positions[r];
                // With amounts all rows must be kept, because the tolerance is applied later and
                // might reject the first three. Without them the first three, being the lowest row
                // numbers, are enough.
                size_t per_left =
                    p.use_amount ? rpos.size() : std::min(rpos.size(), EXPAND_PER_LEFT);
                piece_pairs += int64_t(lpos.size()) * int64_t(per_left);
                // Tested before the rows are added, so a few names repeated on a great many rows
                // end in an error rather than in filling the memory. run_tasks carries the
                // exception over to the calling thread.
                if (piece_pairs > bounds.max_cells) {
                    throw LoadError(
                        "Name matching found " + with_commas(piece_pairs) +
                        " row pairs among rows that share the same few names, more than the "
                        "limit of " +
                        with_commas(bounds.max_cells) +
                        ". Use a tighter amount tolerance or a key column, or raise the limit "
                        "with the QUORVEL_FUZZY_MAX_CELLS environment variable.");
                }
                for (size_t lk : lpos) {
                    for (size_t j = 0; j < per_left; ++j) {
                        size_t rk = rpos[j];
                        found[t].push_back({p.lrow[lk], p.rrow[rk], score, p.rbucket[rk]});
                    }
                }
            }
            // The count runs on across left names and starts afresh once it has reached
            // 12,000,000, so the limit above applies to one such stretch and not to the whole
            // task.
            if (piece_pairs >= PIECE_ROW_PAIRS) piece_pairs = 0;
        }
    });
    // Counts the distinct name pairs that got a full comparison, not row pairs; pairs dropped by
    // the length or letter filter are not in it.
    stats.comparisons = scored.load();

    // Top three per left row; with amounts, only right rows within the row's tolerance.
    std::vector<Candidate> all;
    for (auto& f : found) all.insert(all.end(), f.begin(), f.end());
    found.clear();
    // Candidates carry row numbers, so amounts and positions are found again by row number. This
    // needs row numbers to be unique on each side.
    std::unordered_map<int64_t, int64_t> amount_of;
    if (p.use_amount) {
        for (size_t k = 0; k < p.rrow.size(); ++k) amount_of[p.rrow[k]] = p.ramt[k];
    }
    std::unordered_map<int64_t, size_t> left_pos;
    for (size_t k = 0; k < p.lrow.size(); ++k) left_pos[p.lrow[k]] = k;
    std::unordered_map<int64_t, Top3> tops;
    for (size_t i = 0; i < all.size(); ++i) {
        check_deadline_every(i, 200'000);
        const Candidate& c = all[i];
        if (p.use_amount) {
            int64_t la = p.lamt[left_pos[c.left_row]];
            int64_t diff = amount_of[c.right_row] - la;
            // The index knows nothing of amounts, so the tolerance of the left amount is applied
            // here, with a difference equal to it still accepted. It must come before offer, or
            // rows outside the tolerance would push valid ones out of the top three.
            if ((diff < 0 ? -diff : diff) > p.tolerance(la)) continue;
        }
        tops[c.left_row].offer(c);
    }
    std::vector<Candidate> kept;
    // The order in which the map yields its rows is unspecified. This has no effect on the pairs,
    // as assign sorts by score, left row and rank.
    for (auto& [row, top] : tops) top.emit(kept);
    return kept;
}

// ---------------------------------------------------------------- assignment

std::vector<NamePair> assign(std::vector<Candidate> candidates) {
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.left_row != b.left_row) return a.left_row < b.left_row;
        return a.rank < b.rank;
    });
    std::unordered_map<int64_t, bool> left_taken, right_taken;
    std::vector<NamePair> pairs;
    for (size_t i = 0; i < candidates.size(); ++i) {
        check_deadline_every(i, 200'000);
        const Candidate& c = candidates[i];
        if (left_taken.count(c.left_row) || right_taken.count(c.right_row)) continue;
        left_taken[c.left_row] = true;
        right_taken[c.right_row] = true;
        pairs.push_back({c.left_row, c.right_row, c.score});
    }
    return pairs;
}

}  // namespace

// The same form the search compares, encoded as UTF-8.
std::string normalize_name(std::string_view name) {
    std::string out;
    for (char32_t c : normalize32(name)) utf8::append(out, c);
    return out;
}

// Collects the runs of ASCII digits in the order they appear, without leading zeros: "Branch 007,
// no. 12" gives "7" and "12", and "000" gives "0". Runs stay text, so their length is not limited
// by any integer type.
std::vector<std::string> digit_runs(std::string_view name) {
    std::vector<std::string> runs;
    for (size_t i = 0; i < name.size();) {
        if (name[i] < '0' || name[i] > '9') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
        std::string_view run = name.substr(start, i - start);
        size_t first = run.find_first_not_of('0');
        runs.emplace_back(first == std::string_view::npos ? "0" : run.substr(first));
    }
    return runs;
}

// The three left vectors run in parallel, as do the three right ones. Amounts are in
// ten-thousandths and are not read when use_amount is false; row numbers must be unique on each
// side.
std::vector<NamePair> match_arrays(
    const std::vector<int64_t>& lrow, const std::vector<std::string>& lname,
    const std::vector<int64_t>& lamt, const std::vector<int64_t>& rrow,
    const std::vector<std::string>& rname, const std::vector<int64_t>& ramt, double threshold,
    const Decimal& tolerance, const Decimal& tolerance_pct, bool use_amount, SearchStats* stats) {
    SearchStats local;
    SearchStats& out = stats ? *stats : local;
    // Reset before the early return, so a caller who reuses the object does not see numbers from
    // an earlier search.
    out = SearchStats{};
    if (lrow.empty() || rrow.empty()) return {};
    Bounds bounds;
    Problem p = prepare(lrow, lname, lamt, rrow, rname, ramt, threshold, tolerance, tolerance_pct,
                        use_amount);
    // 20,000 left rows against 20,000 right rows without amounts make 400,000,000 comparisons,
    // above the default of 300,000,000, so the index is used if the threshold allows. The
    // exhaustive search scores every pair in the slices; the index can miss names that share no
    // looked-up key, which is why it is kept for large searches.
    bool indexed = p.comparisons > bounds.index_cells && threshold >= BLOCK_MIN_THRESHOLD;
    std::vector<Candidate> candidates =
        indexed ? indexed_search(p, bounds, out) : exhaustive_search(p, bounds, out);
    return assign(std::move(candidates));
}

std::vector<NamePair> match_names(const std::vector<Leftover>& lrows,
                                  const std::vector<Leftover>& rrows, double threshold,
                                  const Decimal& tolerance, const Decimal& tolerance_pct,
                                  bool use_amount) {
    std::vector<int64_t> lrow, lamt, rrow, ramt;
    std::vector<std::string> lname, rname;
    auto split = [&](const std::vector<Leftover>& rows, std::vector<int64_t>& row,
                     std::vector<std::string>& name, std::vector<int64_t>& amt) {
        for (const Leftover& r : rows) {
            // A row without an amount cannot be tested against a tolerance. The 0 filled in below
            // therefore reaches the search only when amounts are ignored.
            if (use_amount && !r.amount) continue;
            row.push_back(r.row);
            name.push_back(r.name);
            amt.push_back(r.amount.value_or(0));
        }
    };
    split(lrows, lrow, lname, lamt);
    split(rrows, rrow, rname, ramt);
    return match_arrays(lrow, lname, lamt, rrow, rname, ramt, threshold, tolerance, tolerance_pct,
                        use_amount);
}

std::vector<NamePair> pair_leftovers(const std::vector<Leftover>& lrows,
                                     const std::vector<Leftover>& rrows, const Rule& rule,
                                     const std::string& left_label,
                                     std::vector<std::string>& warnings) {
    // An amount rule alone is not enough: unless the rule also requires the amount, names are
    // matched whatever the amounts are, and rows without one take part.
    bool use_amount = rule.require_amount && rule.amount.has_value();
    Decimal tolerance = rule.amount ? rule.amount->tolerance : Decimal();
    Decimal pct = rule.amount ? rule.amount->tolerance_pct : Decimal();
    std::vector<int64_t> lrow, lamt, rrow, ramt;
    std::vector<std::string> lname, rname;
    // Points into the callers' vectors, which stay unchanged during the call, so no names are
    // copied. The original spelling is needed for the digit check and for the warnings.
    std::unordered_map<int64_t, const std::string*> left_names, right_names;
    for (const Leftover& r : lrows) {
        if (use_amount && !r.amount) continue;
        lrow.push_back(r.row);
        lname.push_back(r.name);
        lamt.push_back(r.amount.value_or(0));
        left_names[r.row] = &r.name;
    }
    for (const Leftover& r : rrows) {
        if (use_amount && !r.amount) continue;
        rrow.push_back(r.row);
        rname.push_back(r.name);
        ramt.push_back(r.amount.value_or(0));
        right_names[r.row] = &r.name;
    }
    SearchStats stats;
    std::vector<NamePair> pairs = match_arrays(lrow, lname, lamt, rrow, rname, ramt, rule.threshold,
                                               tolerance, pct, use_amount, &stats);

    // A different number usually means a different customer, invoice or branch; the rows
    // of such a pair stay unpaired rather than being offered their next candidate.
    std::vector<NamePair> kept;
    int64_t dropped = 0;
    const std::string *first_a = nullptr, *first_b = nullptr;
    for (const NamePair& pair : pairs) {
        const std::string& a = *left_names[pair.left_row];
        const std::string& b = *right_names[pair.right_row];
        // Compares the numbers in the order they stand in the original names, so "Shop 07" and
        // "Shop 7" agree while "Shop 1" and "Shop 2" do not. A name with a number does not agree
        // with one that has none.
        if (digit_runs(a) == digit_runs(b)) {
            kept.push_back(pair);
        } else if (dropped++ == 0) {
            // Pairs arrive by descending score, so the example shown is the most similar of those
            // turned down. Both pointers are set whenever dropped is above zero.
            first_a = &a;
            first_b = &b;
        }
    }
    // clang-format off
    if (dropped) {
        warnings.push_back(i18n::tr("Name matching did not pair {n} name(s) that are similar but differ in a number (for example '{a}' and '{b}'): a different number usually means a different customer, invoice or branch.",
            {{"n", i18n::num(dropped)}, {"a", *first_a}, {"b", *first_b}}));
    }
    if (stats.skipped_lookups) {
        warnings.push_back(i18n::tr("Name matching compared only names that share a word or letter group, and {skipped} very common ones were skipped to keep it fast: similar names made only of such common parts ({names} distinct names in {label} have no comparison left) may be missed.",
            {{"skipped", i18n::num(stats.skipped_lookups)},
             {"names", i18n::num(stats.names_left_without)},
             {"label", left_label}}));
    }
    // clang-format on
    return kept;
}

namespace {

// Fetches the rows that have no entry in __pairs yet and a name that is not blank, so that table
// must already hold the pairs found before. pair_column goes into the SQL as it stands and must be
// a column name of that table.
std::vector<Leftover> read_leftovers(Connection& con, const Side& side, const char* pair_column,
                                     bool has_amount) {
    // Amounts are rounded to ten-thousandths, the unit AMOUNT_SCALE and ToleranceUnits work in:
    // 12.34 arrives as 123400. A missing amount also arrives as 0, so the separate flag tells it
    // from a real zero.
    std::string amounts = has_amount ? "coalesce(CAST(round(" + amount::widened_sql("p.__a0") +
                                           " * 10000) AS BIGINT), 0) AS a, "
                                           "p.__a0 IS NOT NULL AS has"
                                     : "0::BIGINT AS a, FALSE AS has";
    Result result =
        con.query("SELECT p.__row AS r, p.__f AS n, " + amounts + " FROM " + q(side.prepared) +
                  " p ANTI JOIN __pairs x ON p.__row = x." + pair_column +
                  " WHERE p.__f IS NOT NULL AND trim(p.__f) <> '' ORDER BY p.__row");
    std::vector<Leftover> rows;
    idx_t count = result.row_count();
    rows.reserve(count);
    for (idx_t i = 0; i < count; ++i) {
        check_deadline_every(i, 50'000);
        Leftover row{result.int64(0, i).value_or(0), result.text(1, i).value_or(""), std::nullopt};
        // The amount stays empty unless the flag is true; pair_leftovers relies on this to leave
        // such rows out when amounts are required.
        if (result.text(3, i).value_or("false") == "true") row.amount = result.int64(2, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// Returns the pairs without adding them to __pairs; recording them is up to the caller.
std::vector<NamePair> fuzzy_pairs(Connection& con, const Rule& rule, const Side& left,
                                  const Side& right, std::vector<std::string>& warnings) {
    bool has_amount = rule.amount.has_value();
    std::vector<Leftover> lrows = read_leftovers(con, left, "lrow", has_amount);
    std::vector<Leftover> rrows = read_leftovers(con, right, "rrow", has_amount);
    return pair_leftovers(lrows, rrows, rule, left.label, warnings);
}

namespace detail {
// Takes effect for searches that pick their kernels afterwards. The indexed search does not use
// these kernels, so it is not affected.
void use_kernels(Kernels kernels) {
    kernels_in_use() = kernels;
}
}  // namespace detail

}  // namespace quorvel::fuzzy
