/*
 * Splits delimited text into records after guessing its delimiter. read_delimited strips NUL
 * bytes, gives the opening lines to sniff_delimiter, then makes one pass over the text and hands
 * each finished record to the sink. The guess falls through three stages: delimiters beside quoted
 * fields, a steady count per line, then the plain total. The parser can work on bytes because the
 * four candidates are ASCII and never occur inside a multi-byte UTF-8 character.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models.h"
#include "readers.h"
#include "sniff.h"

namespace tessary {

namespace {

constexpr std::array<char, 4> CANDIDATES = {',', ';', '\t', '|'};
constexpr size_t SNIFF_CHARS = 16384;

bool is_candidate(char32_t cp) {
    return std::find(CANDIDATES.begin(), CANDIDATES.end(), cp) != CANDIDATES.end();
}

// The text here is valid UTF-8 already (decode_text made it).
std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length and the mask keeps its payload bits: for C3 A9
        // the length is 2, C3 & 1F is 3, and (3 << 6) | 29 gives E9.
        const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (text[i + k] & 0x3F);
        out += cp;
        i += length;
    }
    return out;
}

struct Range {
    char32_t first, last;
};

// Letters, digits and the underscore, as a regular expression's \w sees them; outside
// ASCII every character is a letter except the common punctuation, symbol and space blocks.
constexpr Range NOT_WORD[] = {
    {0x80, 0xA9},     {0xAB, 0xB1},     {0xB4, 0xB4},     {0xB6, 0xB8},     {0xBB, 0xBB},
    {0xBF, 0xBF},     {0xD7, 0xD7},     {0xF7, 0xF7},     {0x2000, 0x206F}, {0x20A0, 0x20CF},
    {0x2190, 0x23FF}, {0x2500, 0x27BF}, {0x3000, 0x3003}, {0x3008, 0x3020}, {0xFE30, 0xFE4F},
    {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFFFD, 0xFFFD}};

bool is_word(char32_t cp) {
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
               cp == '_';
    // Needs NOT_WORD sorted and free of overlaps: only the range before the first one starting
    // above cp can then hold it. For 0xAA that is 0x80 to 0xA9, which ends too early, so 0xAA is a
    // word character.
    const Range* it = std::upper_bound(std::begin(NOT_WORD), std::end(NOT_WORD), cp,
                                       [](char32_t c, const Range& r) { return c < r.first; });
    return !(it != std::begin(NOT_WORD) && cp <= (it - 1)->last);
}

// The smallest position from `from` on where a condition holds, for searches whose
// starting points only move forward: each search resumes where the last one stopped,
// so a scan over the whole text stays linear.
class ForwardSearch {
  public:
    // `key` must stand for everything `holds` depends on, as the cache sees only the key and would
    // return another condition's position.
    template <typename Holds>
    size_t find(uint64_t key, size_t from, size_t size, Holds holds) {
        auto it = cache_.find(key);
        // The last search met no match between its start and `found`, so a new start inside that
        // stretch has the same answer; `found` equal to size means there is none.
        if (it != cache_.end() && from >= it->second.from && from <= it->second.found)
            return it->second.found;
        size_t k = from;
        while (k < size && !holds(k)) ++k;
        cache_[key] = Entry{from, k};
        return k;
    }

  private:
    struct Entry {
        size_t from, found;
    };
    std::map<uint64_t, Entry> cache_;
};

bool is_quote(char32_t cp) {
    return cp == '"' || cp == '\'';
}
bool is_delimiter_like(char32_t cp) {
    return cp != '\n' && !is_quote(cp) && !is_word(cp);
}

// Stage one of the delimiter sniffer: delimiters beside quoted fields. The four shapes
// are tried in order and the first one that occurs anywhere decides; a quoted field may
// span lines and ends at the first closing quote that the shape allows.
std::optional<char> delimiter_beside_quotes(const std::u32string& t) {
    const size_t n = t.size();
    auto line_start = [&](size_t i) { return i == 0 || t[i - 1] == '\n'; };
    auto line_end = [&](size_t i) { return i == n || t[i] == '\n'; };
    // Where a quoted field opens after a delimiter at i and an optional space.
    auto quote_after = [&](size_t i) -> std::optional<size_t> {
        size_t j = i + 1;
        if (j < n && t[j] == ' ' && j + 1 < n && is_quote(t[j + 1])) return j + 1;
        if (j < n && is_quote(t[j])) return j;
        return std::nullopt;
    };
    // Where a quoted field opens at a line start at i (or after a line feed at i).
    auto quote_at_line_start = [&](size_t i) -> std::optional<size_t> {
        if (line_start(i) && i < n && is_quote(t[i])) return i;
        if (i < n && t[i] == '\n' && i + 1 < n && is_quote(t[i + 1])) return i + 1;
        return std::nullopt;
    };

    // Shape 0 is a quoted field with the same delimiter on both sides, 1 one that opens a line, 2
    // one that closes a line, 3 one that fills whole lines and so names no delimiter.
    for (int shape = 0; shape < 4; ++shape) {
        // Shapes 1 and 2 both use the bare quote as key but with different conditions, so the
        // cache must not outlive a shape.
        ForwardSearch search;
        std::vector<char32_t> delimiters;
        bool occurred = false;
        for (size_t i = 0; i < n;) {
            std::optional<size_t> open;
            char32_t delim = 0;
            if (shape == 0 || shape == 2) {
                if (!is_delimiter_like(t[i])) {
                    ++i;
                    continue;
                }
                delim = t[i];
                open = quote_after(i);
            } else {
                open = quote_at_line_start(i);
            }
            if (!open) {
                ++i;
                continue;
            }
            const char32_t quote = t[*open];
            size_t close = n;
            size_t end = 0;
            if (shape == 0) {
                close = search.find((uint64_t(quote) << 32) | delim, *open + 1, n, [&](size_t k) {
                    return t[k] == quote && k + 1 < n && t[k + 1] == delim;
                });
                // The closing delimiter is consumed with the field, so it cannot open the next
                // match: `,"a","b",` yields one comma, not two.
                end = close + 2;
            } else if (shape == 1) {
                close = search.find(quote, *open + 1, n, [&](size_t k) {
                    return t[k] == quote && k + 1 < n && is_delimiter_like(t[k + 1]);
                });
                if (close < n) {
                    delim = t[close + 1];
                    end = close + 2 + (close + 2 < n && t[close + 2] == ' ' ? 1 : 0);
                }
            } else {
                close = search.find(quote, *open + 1, n,
                                    [&](size_t k) { return t[k] == quote && line_end(k + 1); });
                end = close + 1;
            }
            if (close >= n) {
                ++i;
                continue;
            }
            // Set even if the delimiter is no candidate: the shape has then decided, and this
            // stage may end without an answer.
            occurred = true;
            if (shape != 3 && is_candidate(delim)) delimiters.push_back(delim);
            i = std::max(end, i + 1);
        }
        if (!occurred) continue;
        std::optional<char> best;
        size_t best_count = 0;
        for (char32_t d : delimiters) {
            size_t count = std::count(delimiters.begin(), delimiters.end(), d);
            if (count > best_count) best = static_cast<char>(d), best_count = count;
        }
        return best;
    }
    return std::nullopt;
}

// Stage two: the candidate that occurs equally often on (nearly) every line, judged
// after every ten lines.
std::optional<char> delimiter_by_consistency(const std::vector<std::string_view>& lines) {
    struct Frequency {
        std::vector<std::pair<size_t, size_t>> lines_per_count;  // in the order met
    };
    std::array<Frequency, CANDIDATES.size()> frequency;
    std::vector<std::pair<char, std::pair<size_t, int64_t>>> qualifying;  // (delim, mode)
    size_t seen = 0;
    for (size_t start = 0; start < lines.size(); start += 10) {
        size_t end = std::min(lines.size(), start + 10);
        for (size_t l = start; l < end; ++l) {
            for (size_t c = 0; c < CANDIDATES.size(); ++c) {
                size_t count = std::count(lines[l].begin(), lines[l].end(), CANDIDATES[c]);
                auto& per = frequency[c].lines_per_count;
                auto it = std::find_if(per.begin(), per.end(),
                                       [&](const auto& p) { return p.first == count; });
                if (it == per.end())
                    per.emplace_back(count, 1);
                else
                    ++it->second;
            }
        }
        seen = end;
        std::array<std::pair<size_t, int64_t>, CANDIDATES.size()> modes;
        for (size_t c = 0; c < CANDIDATES.size(); ++c) {
            const auto& per = frequency[c].lines_per_count;
            auto mode = *std::max_element(per.begin(), per.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            });
            // The weight is the lines that agree minus the lines that differ: with 19 of 20 lines
            // holding two commas it is 19 - 1 = 18.
            modes[c] = {mode.first, static_cast<int64_t>(mode.second) -
                                        static_cast<int64_t>(seen - mode.second)};
        }
        std::vector<std::pair<char, std::pair<size_t, int64_t>>> now;
        // The bar drops from 100 percent and stops at the first level reached, so a perfect
        // candidate shuts out weaker ones. A weight of 18 over 20 lines just passes at 90; 9 of 10
        // lines give 8 and fail.
        for (int bar = 100; bar >= 90 && now.empty(); --bar) {
            for (size_t c = 0; c < CANDIDATES.size(); ++c) {
                auto [count, weight] = modes[c];
                // A character that never occurs is perfectly consistent too, hence count > 0. The
                // weight is tested before the cast, which would turn a negative one into a huge
                // number.
                if (count > 0 && weight > 0 &&
                    static_cast<size_t>(weight) * 100 >= static_cast<size_t>(bar) * seen)
                    now.emplace_back(CANDIDATES[c], modes[c]);
            }
        }
        // A sole survivor settles it without reading further blocks. A tie is kept while the next
        // ten lines may break it, and a block where none qualifies leaves the earlier tie
        // standing.
        if (now.size() == 1) return now.front().first;
        if (!now.empty()) qualifying = std::move(now);
    }
    if (qualifying.empty()) return std::nullopt;
    for (char preferred : {',', '\t', ';'}) {
        for (const auto& q : qualifying)
            if (q.first == preferred) return preferred;
    }
    return std::max_element(qualifying.begin(), qualifying.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

}  // namespace

char sniff_delimiter(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    if (auto found = delimiter_beside_quotes(code_points(joined))) return *found;
    // A blank line holds zero of each candidate and would weigh against a steady count, so stage
    // two does not see it.
    std::vector<std::string_view> non_empty;
    for (const auto& line : lines)
        if (!line.empty()) non_empty.push_back(line);
    if (auto found = delimiter_by_consistency(non_empty)) return *found;
    // Last resort: the highest total, quoted text included. A tie keeps the earlier candidate, and
    // text with none of them gets the comma.
    char best = CANDIDATES.front();
    size_t best_count = 0;
    for (char c : CANDIDATES) {
        size_t count = std::count(joined.begin(), joined.end(), c);
        if (count > best_count) best = c, best_count = count;
    }
    return best;
}

namespace detail {

namespace {

std::vector<std::string> sniff_lines(std::string_view text) {
    // The first 16,384 characters, a cut-off last line dropped.
    size_t end = 0, characters = 0;
    while (end < text.size() && characters < SNIFF_CHARS) {
        const auto b = static_cast<unsigned char>(text[end]);
        end += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ++characters;
    }
    const bool cut = end < text.size();
    std::string_view head = text.substr(0, std::min(end, text.size()));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < head.size()) {
        size_t stop = head.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            lines.emplace_back(head.substr(start));
            break;
        }
        lines.emplace_back(head.substr(start, stop - start));
        start =
            stop + (head[stop] == '\r' && stop + 1 < head.size() && head[stop + 1] == '\n' ? 2 : 1);
    }
    // Applies even when the cut falls right after a line break. If the first line alone exceeds
    // the probe, no lines remain and sniff_delimiter returns the comma.
    if (cut && !lines.empty()) lines.pop_back();
    return lines;
}

}  // namespace

void read_delimited(std::string_view utf8, const RowSink& sink) {
    std::string text;
    text.reserve(utf8.size());
    for (char c : utf8)
        if (c != '\0') text += c;
    const char delimiter = sniff_delimiter(sniff_lines(text));

    // Records may span lines inside quotes; a record's number counts records, not lines.
    int64_t number = 0, line = 1, record_line = 1;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, after_quote = false, any = false;
    // Moves the fields out to the sink, then clears the moved-from containers for reuse.
    // record_line takes the current line, so `line` must be advanced before the call.
    auto end_record = [&] {
        fields.push_back(std::move(field));
        field.clear();
        sink(++number, std::move(fields));
        fields.clear();
        any = false;
        record_line = line;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"')
                    field += '"', ++i;
                else
                    quoted = false, after_quote = true;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == delimiter) {
            fields.push_back(std::move(field));
            field.clear();
            after_quote = false;
            // Marks the record as begun although the field is empty, so a text ending in `a,`
            // still yields a second, empty field.
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            // A blank line also ends a record: the sink gets one empty field and the number
            // advances.
            end_record();
            // A quote opens a quoted field only at its start; elsewhere it is plain text, so `a"b`
            // keeps its quote and `"a"b` becomes ab.
            after_quote = false;
        } else if (c == '"' && field.empty() && !after_quote) {
            quoted = true;
            any = true;
        } else {
            field += c;
            any = true;
        }
    }
    // The error carries the line where the open record began. Records completed before it have
    // already reached the sink.
    if (quoted)
        throw IngestError(Failure::csv_malformed, "unexpected end of data inside a quoted field",
                          record_line);
    // After a final line break nothing is pending, so no extra empty record follows.
    if (any || !field.empty()) end_record();
}

}  // namespace detail
}  // namespace tessary
