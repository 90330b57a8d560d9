// The read error of delimited text in words: the record that broke the file's shape,
// found by reading the file again.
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

constexpr size_t PREVIEW_CHARS = 80;

constexpr size_t PREVIEW_REMEMBERED = 3;

// What the ordinary re-read keeps of one record: how many fields, whether any field past
// the header's width holds text, and the first characters of the record.
struct RecordSummary {
    size_t fields = 0;
    bool extra_text = false;
    size_t bytes = 0;
    int64_t first_line = 1;
    std::string preview;
};

constexpr size_t PREVIEW_BYTES = PREVIEW_CHARS * 5;

// DuckDB's reader refuses a record longer than this (its max_line_size).
constexpr size_t MAX_LINE_BYTES = 2097152;

// A streaming CSV reader (double quotes, doubled inside) that keeps only what the read
// error needs, so a file of any size or one huge line costs little memory.
class RecordScanner {
  public:
    RecordScanner(char delimiter, size_t skip) : delimiter_(delimiter), skip_(skip) {}

    void feed(std::string_view bytes) {
        for (char c : bytes) step(c);
    }
    void finish() {
        if (state_ != State::start)
            close_field();
        else if (in_record_)
            open_field(), close_field();
        if (in_record_) end_record();
    }

    int64_t counted = 0;
    std::vector<std::pair<int64_t, std::string>> remembered;  // (line, text)
    size_t width = 0, widest = 0;
    std::optional<int64_t> long_line;  // where the first record too long to read starts

  private:
    enum class State { start, plain, quoted, quote_in_quoted };

    static bool is_break(char c) { return c == '\n' || c == '\r'; }

    void step(char c) {
        if (c == '\0') return;  // dropped when the file is read, so never in a sentence
        const char previous = std::exchange(previous_, c);
        if (record_.bytes++ == 0) record_.first_line = line_;
        if (c == '\n' && previous == '\r' && state_ != State::quoted) return;
        switch (state_) {
            case State::start:
                if (c == '"')
                    open_field(), state_ = State::quoted;
                else if (c == delimiter_)
                    open_field(), close_field();
                else if (is_break(c))
                    end_line();
                else
                    open_field(), add(c), state_ = State::plain;
                break;
            case State::plain:
                if (c == delimiter_)
                    close_field(), state_ = State::start;
                else if (is_break(c))
                    close_field(), state_ = State::start, end_record(), ++line_;
                else
                    add(c);
                break;
            case State::quoted:
                if (c == '"') {
                    state_ = State::quote_in_quoted;
                } else {
                    if (c == '\r' || (c == '\n' && previous != '\r')) ++line_;
                    add(c);
                }
                break;
            case State::quote_in_quoted:
                if (c == '"')
                    add(c), state_ = State::quoted;
                else if (c == delimiter_)
                    close_field(), state_ = State::start;
                else if (is_break(c))
                    close_field(), state_ = State::start, end_record(), ++line_;
                else
                    add(c), state_ = State::plain;
                break;
        }
    }

    // A line break between fields: after a delimiter one more (empty) field ends here.
    void end_line() {
        if (in_record_) open_field(), close_field();
        end_record();
        ++line_;
    }
    void open_field() {
        in_record_ = true;
        field_text_ = false;
        if (record_.fields > 0 && record_.preview.size() < PREVIEW_BYTES)
            record_.preview += delimiter_;
    }
    void add(char c) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || !text::is_space(b)) field_text_ = true;
        if (record_.preview.size() < PREVIEW_BYTES) record_.preview += c;
    }
    void close_field() {
        ++record_.fields;
        if (width_known_ && record_.fields > width_ && field_text_) record_.extra_text = true;
    }
    void end_record() {
        if (record_.bytes > MAX_LINE_BYTES && !long_line) long_line = record_.first_line;
        if (records_ < skip_) {
            ++records_;
        } else if (!width_known_) {
            width_ = width = record_.fields;
            width_known_ = true;
        } else {
            widest = std::max(widest, record_.fields);
            if (record_.fields > width_ && record_.extra_text) {
                ++counted;
                if (remembered.size() < PREVIEW_REMEMBERED)
                    remembered.emplace_back(line_, record_.preview);
            }
        }
        record_ = RecordSummary{};
        in_record_ = false;
    }

    char delimiter_;
    size_t skip_;
    State state_ = State::start;
    char previous_ = 0;
    bool in_record_ = false;
    bool field_text_ = false;
    size_t records_ = 0;
    size_t width_ = 0;
    bool width_known_ = false;
    int64_t line_ = 1;
    RecordSummary record_;
};

std::string cut_chars(const std::string& text, size_t limit) {
    // A quoted field may hold line breaks; an error line stays one line.
    std::string out(utf8::cut_chars(utf8::sanitize(text), limit));
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

}  // namespace

CsvScan scan_csv(const fs::path& path, Encoding encoding, const Sniffed& sniffed) {
    CsvScan out;
    try {
        RecordScanner scanner(sniffed.delimiter, sniffed.header_index);
        bool first = true;
        std::string decoded;
        for_each_block(path, [&](std::string_view block) {
            if (first && block.substr(0, 3) == "\xEF\xBB\xBF") block.remove_prefix(3);
            first = false;
            if (encoding == Encoding::cp1252) {
                decoded.clear();
                append_cp1252(decoded, block);
                scanner.feed(decoded);
            } else {
                scanner.feed(block);
            }
            return true;
        });
        scanner.finish();
        out.scanned = true;
        out.counted = scanner.counted;
        out.width = scanner.width;
        out.widest = scanner.widest;
        out.long_line = scanner.long_line;
        for (const auto& [line, text] : scanner.remembered)
            out.remembered.emplace_back(line, cut_chars(text, PREVIEW_CHARS));
    } catch (const std::exception&) {
        // Without the second reading the refusal is still worded, only without lines.
    }
    return out;
}

std::string csv_error(const fs::path& path, const Sniffed& sniffed, const CsvScan& scan,
                      const DuckError& refusal) {
    const std::string name = file_name(path);
    const std::string delim = sniffed.delimiter == '\t'
                                  ? std::string("'\\t'")
                                  : std::string{'\'', sniffed.delimiter, '\''};
    if (scan.counted > 0) {
        std::string lines;
        for (const auto& [line, text] : scan.remembered) {
            if (!lines.empty()) lines += "; ";
            lines += i18n::tr("line {line}: {text}", {{"line", i18n::num(line)}, {"text", text}});
        }
        // clang-format off
        return i18n::tr("Couldn't read {name}: {n} row(s) have more fields than the header, often a name with an unquoted {delim} in it ({lines}). Fix those rows and try again.",
            {{"name", name},
             {"n", i18n::num(scan.counted)},
             {"delim", delim},
             {"lines", lines}});
        // clang-format on
    }
    if (scan.long_line) {
        // clang-format off
        return i18n::tr("Couldn't read {name}: the row that starts on line {line} is longer than {max} MB, more than Quorvel reads in one row. Is it the right file?",
            {{"name", name}, {"line", i18n::num(*scan.long_line)}, {"max", i18n::num(static_cast<int64_t>(MAX_LINE_BYTES >> 20))}});
        // clang-format on
    }
    const std::string detail = refusal.first_line();
    if (detail.find("Error when sniffing file") != std::string::npos) {
        // clang-format off
        return i18n::tr("Couldn't read {name}: its lines do not split into the same columns at {delim}, so Quorvel could not tell where its fields begin and end. Check that it is a CSV file and try again.",
            {{"name", name}, {"delim", delim}});
        // clang-format on
    }
    return i18n::tr("Couldn't read {name}: {detail}",
                    {{"name", name}, {"detail", duck_detail(refusal, path)}});
}

std::string duck_detail(const DuckError& error, const fs::path& path) {
    std::string text = error.first_line();
    // DuckDB names the copy or the link it was handed, which is none of the person's
    // business; its error-class prefix says nothing to them either.
    for (const char* prefix : {"Invalid Input Error: ", "Conversion Error: ", "IO Error: ",
                               "Invalid Error: ", "Parser Error: ", "Binder Error: "}) {
        if (text.starts_with(prefix)) text.erase(0, std::strlen(prefix));
    }
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
        size_t end = text.find('"', at + 1);
        if (end == std::string::npos) break;
        const std::string quoted = text.substr(at + 1, end - at - 1);
        if (quoted.find('/') == std::string::npos) {
            at = end;
            continue;
        }
        const std::string shown = file_name(path);
        text.replace(at + 1, quoted.size(), shown);
        at += shown.size() + 1;
    }
    return text;
}

}  // namespace quorvel::load
