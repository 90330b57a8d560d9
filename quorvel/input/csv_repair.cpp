// Delimited text as DuckDB can read it whole. Two things in a file would otherwise be
// lost on the way in: a NUL byte ends a text wherever it crosses a C string boundary (a
// column name, a message), and DuckDB's lenient read cuts the text that follows a field's
// closing quote ("ACME" Ltd reads as ACME Lt). A NUL byte is dropped, as CSV readers
// do; a field with text after its closing quote is read as lenient CSV readers read it,
// the quoted part and the rest as one text ("ACME Ltd"), by quoting it whole in a copy.
#include <cstring>

#include "reader.h"

namespace quorvel::load {

CsvRepair::CsvRepair(char delimiter) : delimiter_(delimiter) {}

void CsvRepair::feed(std::string_view bytes, std::string* out) {
    if (!out) return scan(bytes);
    for (char c : bytes) step(c, out);
}

// Only what needs a repair is looked for, jumping from one quote to the next: files of any
// size are checked at little more than the cost of reading them.
void CsvRepair::scan(std::string_view bytes) {
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) nul_ = true;
    size_t i = 0;
    while (i < bytes.size() && !needed()) {
        if (state_ != State::quoted && state_ != State::field_start && state_ != State::unquoted) {
            step(bytes[i++], nullptr);
            continue;
        }
        const void* found = std::memchr(bytes.data() + i, '"', bytes.size() - i);
        if (!found) {
            if (state_ != State::quoted)
                state_ = ends_field(bytes.back()) ? State::field_start : State::unquoted;
            return;
        }
        const size_t quote = static_cast<const char*>(found) - bytes.data();
        if (state_ == State::quoted) {
            state_ = State::after_quote;
        } else {
            // A quote opens a field only where the field begins.
            const bool at_start =
                quote == i ? state_ == State::field_start : ends_field(bytes[quote - 1]);
            state_ = at_start ? State::quoted : State::unquoted;
        }
        i = quote + 1;
    }
}

void CsvRepair::finish(std::string* out) {
    if (!out) return;
    if (state_ == State::after_quote || state_ == State::after_quote_space)
        out->append("\"").append(spaces_);
    else if (state_ == State::quoted_tail)
        out->push_back('"');
    spaces_.clear();
}

bool CsvRepair::ends_field(char c) const {
    return c == delimiter_ || c == '\n' || c == '\r';
}

void CsvRepair::step(char c, std::string* out) {
    if (c == '\0') {
        nul_ = true;
        return;
    }
    const auto put = [&](std::string_view text) {
        if (out) out->append(text);
    };
    switch (state_) {
        case State::field_start:
        case State::unquoted:
            if (c == '"' && state_ == State::field_start)
                state_ = State::quoted;
            else
                state_ = ends_field(c) ? State::field_start : State::unquoted;
            put({&c, 1});
            return;
        case State::quoted:
            if (c == '"')
                state_ = State::after_quote;  // written once what follows is known
            else
                put({&c, 1});
            return;
        case State::after_quote:
        case State::after_quote_space:
            if (c == '"' && state_ == State::after_quote) {
                put("\"\"");
                state_ = State::quoted;
            } else if (ends_field(c)) {
                put("\"");
                put(spaces_);
                put({&c, 1});
                spaces_.clear();
                state_ = State::field_start;
            } else if (c == ' ' || c == '\t') {
                // Spaces before the delimiter are padding, which DuckDB drops anyway.
                spaces_ += c;
                state_ = State::after_quote_space;
            } else {
                // Text after the closing quote: the field goes on inside the quotes.
                repaired_ = true;
                put(spaces_);
                spaces_.clear();
                put(c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1));
                state_ = State::quoted_tail;
            }
            return;
        case State::quoted_tail:
            if (ends_field(c)) {
                put("\"");
                put({&c, 1});
                state_ = State::field_start;
            } else {
                put(c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1));
            }
            return;
    }
}

bool needs_repair(const fs::path& path, char delimiter) {
    CsvRepair scan(delimiter);
    for_each_block(path, [&](std::string_view block) {
        scan.feed(block, nullptr);
        return !scan.needed();
    });
    return scan.needed();
}

}  // namespace quorvel::load
