// Sniffing delimited text: its encoding, delimiter and header row, from its first lines.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "arrow_ipc.h"
#include "command_limits.h"
#include "errors.h"
#include "i18n.h"
#include "reader.h"
#include "session.h"
#include "similarity.h"
#include "utf8.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

constexpr size_t SNIFF_BYTES = 262144;

constexpr size_t SNIFF_LINES = 200;

constexpr size_t UTF16_PROBE_BYTES = 4096;

constexpr std::array<char, 4> CANDIDATES = {',', ';', '\t', '|'};

bool is_candidate(char32_t cp) {
    return std::find(CANDIDATES.begin(), CANDIDATES.end(), cp) != CANDIDATES.end();
}

struct DecodedPrefix {
    std::string text;
    Encoding encoding;
};

DecodedPrefix decode_prefix(std::string_view bytes, bool cut_off) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    Utf8Validator check;
    if (check.feed(bytes) == Utf8Validator::State::ok && (check.pending() == 0 || cut_off)) {
        size_t keep = bytes.size();
        if (check.pending() > 0) {
            while (keep > 0 && (static_cast<unsigned char>(bytes[keep - 1]) & 0xC0) == 0x80) --keep;
            if (keep > 0) --keep;
        }
        return {std::string(bytes.substr(0, keep)), Encoding::utf8};
    }
    DecodedPrefix out{"", Encoding::cp1252};
    append_cp1252(out.text, bytes);
    return out;
}

std::vector<std::string> split_lines(std::string_view text, size_t limit) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < limit) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// One line read as one CSV record: a field that begins with a double quote runs to the
// matching quote, a doubled quote inside standing for one.
std::vector<std::string> parse_record(std::string_view line, char delimiter) {
    enum class State { start, plain, quoted, quote_in_quoted } state = State::start;
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        switch (state) {
            case State::start:
                if (c == '"')
                    state = State::quoted;
                else if (c == delimiter)
                    fields.push_back(std::exchange(field, {}));
                else
                    field += c, state = State::plain;
                break;
            case State::plain:
                if (c == delimiter)
                    fields.push_back(std::exchange(field, {})), state = State::start;
                else
                    field += c;
                break;
            case State::quoted:
                if (c == '"')
                    state = State::quote_in_quoted;
                else
                    field += c;
                break;
            case State::quote_in_quoted:
                if (c == '"')
                    field += c, state = State::quoted;
                else if (c == delimiter)
                    fields.push_back(std::exchange(field, {})), state = State::start;
                else
                    field += c, state = State::plain;
                break;
        }
    }
    fields.push_back(std::move(field));
    return fields;
}

// The smallest position from `from` on where a condition holds, for searches whose
// starting points only move forward: each search resumes where the last one stopped,
// so a scan over the whole text stays linear.
class ForwardSearch {
  public:
    template <typename Holds>
    size_t find(uint64_t key, size_t from, size_t size, Holds holds) {
        auto it = cache_.find(key);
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

    for (int shape = 0; shape < 4; ++shape) {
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
            modes[c] = {mode.first, static_cast<int64_t>(mode.second) -
                                        static_cast<int64_t>(seen - mode.second)};
        }
        std::vector<std::pair<char, std::pair<size_t, int64_t>>> now;
        for (int bar = 100; bar >= 90 && now.empty(); --bar) {
            for (size_t c = 0; c < CANDIDATES.size(); ++c) {
                auto [count, weight] = modes[c];
                if (count > 0 && weight > 0 &&
                    static_cast<size_t>(weight) * 100 >= static_cast<size_t>(bar) * seen)
                    now.emplace_back(CANDIDATES[c], modes[c]);
            }
        }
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

char sniff_delimiter(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    if (auto found = delimiter_beside_quotes(code_points(joined))) return *found;
    std::vector<std::string_view> non_empty;
    for (const auto& line : lines)
        if (!line.empty()) non_empty.push_back(line);
    if (auto found = delimiter_by_consistency(non_empty)) return *found;
    char best = CANDIDATES.front();
    size_t best_count = 0;
    for (char c : CANDIDATES) {
        size_t count = std::count(joined.begin(), joined.end(), c);
        if (count > best_count) best = c, best_count = count;
    }
    return best;
}

}  // namespace

Sniffed sniff_csv(const fs::path& path) {
    const std::string name = file_name(path);
    const std::string bytes = read_prefix(path, SNIFF_BYTES);
    std::string_view probe = std::string_view(bytes).substr(0, UTF16_PROBE_BYTES);
    const size_t zeros = static_cast<size_t>(std::count(probe.begin(), probe.end(), '\0'));
    // UTF-16 text puts a zero byte beside every Latin letter; a stray NUL in plain text is
    // something else, and calling it UTF-16 would send the person after the wrong fix.
    if (zeros > 0 && zeros * 4 < probe.size() && !bytes.starts_with("\xFF\xFE") &&
        !bytes.starts_with("\xFE\xFF")) {
        const size_t at = probe.find('\0');
        const auto line = 1 + std::count(probe.begin(), probe.begin() + at, '\n');
        // clang-format off
        throw LoadError(i18n::tr("{name} has a zero byte (NUL) on line {line}, which text files do not hold; it may be damaged or not a CSV file. Remove it or export the file again and try again.",
            {{"name", name}, {"line", i18n::num(static_cast<int64_t>(line))}}));
        // clang-format on
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || zeros > 0) {
        // clang-format off
        throw LoadError(i18n::tr("{name} is saved as UTF-16 (Excel calls it \"Unicode Text\"). Save it as \"CSV UTF-8\" and try again.",
            {{"name", name}}));
        // clang-format on
    }
    const bool filled = bytes.size() == SNIFF_BYTES;
    std::error_code ec;
    const bool longer = filled && fs::file_size(path, ec) > SNIFF_BYTES;
    DecodedPrefix decoded = decode_prefix(bytes, longer);

    Sniffed out;
    out.encoding = decoded.encoding;
    std::vector<std::string> lines = split_lines(decoded.text, SNIFF_LINES);
    if (filled && !lines.empty()) lines.pop_back();
    out.delimiter = sniff_delimiter(lines);

    std::vector<std::vector<std::string>> records;
    records.reserve(lines.size());
    for (const auto& line : lines) records.push_back(parse_record(line, out.delimiter));
    out.header_index = detect_header(records);
    if (out.header_index < records.size()) out.header = records[out.header_index];
    if (static_cast<int64_t>(out.header.size()) > MAX_COLUMNS) {
        too_many_columns(name, static_cast<int64_t>(out.header.size()));
    }
    return out;
}

}  // namespace quorvel::load
