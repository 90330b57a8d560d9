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

#include "errors.h"
#include "i18n.h"
#include "reader.h"
#include "sniff.h"
#include "utf8.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

// A sample that reaches this size may stop mid-line or mid-character; sniff_csv and decode_prefix
// both allow for that.
constexpr size_t SNIFF_BYTES = 262144;

constexpr size_t SNIFF_LINES = 200;

constexpr size_t UTF16_PROBE_BYTES = 4096;

// The text is what later steps split and parse; the encoding records how the file's own bytes were
// taken.
struct DecodedPrefix {
    std::string text;
    Encoding encoding;
};

// UTF-16 without a byte-order mark: many zero bytes, nearly all on the same side of
// each pair, as the high bytes of Latin text. A few stray NUL bytes in UTF-8 are not that.
bool looks_like_utf16(std::string_view probe) {
    // Zeros are counted by even or odd offset, so the probe must start at the file's first byte
    // for the pairs to line up.
    size_t zeros = 0, even = 0;
    for (size_t i = 0; i < probe.size(); ++i) {
        if (probe[i] != '\0') continue;
        ++zeros;
        if (i % 2 == 0) ++even;
    }
    // Taking the larger side covers both byte orders.
    const size_t same_side = std::max(even, zeros - even);
    // In a full probe of 4096 bytes this asks for at least 512 zeros, 461 of those 512 on one
    // side. The first test keeps an empty probe from passing as 0 >= 0.
    return zeros > 0 && zeros * 8 >= probe.size() && same_side * 10 >= zeros * 9;
}

// Bytes that are not valid UTF-8 are read as cp1252. A character left unfinished at the end is
// forgiven only when cut_off says that the file goes on after the sample.
DecodedPrefix decode_prefix(std::string_view bytes, bool cut_off) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    utf8::Validator check;
    if (check.feed(bytes) == utf8::Validator::State::ok && (check.pending() == 0 || cut_off)) {
        size_t keep = bytes.size();
        // The unfinished character is removed: first its continuation bytes, then its lead byte. A
        // tail of E2 82 loses 82 in the loop and E2 after it.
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

// Blank lines are kept as empty strings, so indexes still match the lines, but a break at the very
// end adds no extra line.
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
        // CR LF is one break: in "a\r\nb" the break is at 1 and the next line starts at 3, with no
        // empty line between.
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
            // Only the character after a quote tells what it was: another quote makes it a literal
            // one, a delimiter ends the field, and other text continues it unquoted, so "ACME" Ltd
            // gives ACME Ltd, as CsvRepair writes it.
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
    // The last field has no delimiter after it. An empty line therefore gives one empty field,
    // never none.
    fields.push_back(std::move(field));
    return fields;
}

}  // namespace

Sniffed sniff_csv(const fs::path& path) {
    const std::string name = file_name(path);
    const std::string bytes = read_prefix(path, SNIFF_BYTES);
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
        looks_like_utf16(std::string_view(bytes).substr(0, UTF16_PROBE_BYTES))) {
        // clang-format off
        throw LoadError(i18n::tr("{name} is saved as UTF-16 (Excel calls it \"Unicode Text\"). Save it as \"CSV UTF-8\" and try again.",
            {{"name", name}}));
        // clang-format on
    }
    const bool filled = bytes.size() == SNIFF_BYTES;
    std::error_code ec;
    // If the size cannot be read, file_size returns its largest value, so the file counts as
    // longer.
    const bool longer = filled && fs::file_size(path, ec) > SNIFF_BYTES;
    // NUL bytes are dropped from the whole file when it is read (CsvRepair).
    std::string without_nul = bytes;
    // This must come after the UTF-16 test, which needs the zeros as evidence.
    std::erase(without_nul, '\0');
    if (without_nul.empty() && !filled)
        throw LoadError(i18n::tr("{name} is empty.", {{"name", name}}));
    DecodedPrefix decoded = decode_prefix(without_nul, longer);

    Sniffed out;
    out.encoding = decoded.encoding;
    std::vector<std::string> lines = split_lines(decoded.text, SNIFF_LINES);
    // The last line may be cut short, and its missing fields would distort the delimiter and the
    // evenness check.
    if (filled && !lines.empty()) lines.pop_back();
    out.delimiter = tessary::sniff_delimiter(lines);

    std::vector<std::vector<std::string>> records;
    records.reserve(lines.size());
    for (const auto& line : lines) records.push_back(parse_record(line, out.delimiter));
    out.header_index = detect_header(records);
    if (out.header_index < records.size()) out.header = records[out.header_index];
    // Without the first condition, a header with no rows below it would count as even, since
    // all_of is true for an empty range.
    out.even = out.header_index + 1 < records.size() &&
               std::all_of(records.begin() + static_cast<std::ptrdiff_t>(out.header_index) + 1,
                           records.end(),
                           [&](const auto& record) { return record.size() == out.header.size(); });
    if (static_cast<int64_t>(out.header.size()) > MAX_COLUMNS) {
        too_many_columns(name, static_cast<int64_t>(out.header.size()));
    }
    return out;
}

}  // namespace quorvel::load
