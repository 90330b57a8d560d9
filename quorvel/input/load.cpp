#include "utf8.h"
#include "load.h"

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
#include "errors.h"
#include "i18n.h"
#include "isolate.h"
#include "session.h"
#include "similarity.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

constexpr size_t SNIFF_BYTES = 262144;
constexpr size_t SNIFF_LINES = 200;
constexpr size_t UTF16_PROBE_BYTES = 4096;
constexpr size_t CHUNK = 1048576;
constexpr size_t PREVIEW_CHARS = 80;
constexpr size_t PREVIEW_REMEMBERED = 3;
constexpr char32_t REPLACEMENT = 0xFFFD;

std::string file_name(const fs::path& path) {
    return path.filename().string();
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string lower_extension(const fs::path& path) {
    return lower_ascii(path.extension().string());
}

// ---------------------------------------------------------------------------------------
// Characters

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), fed in blocks
// so that a character may straddle two of them.
class Utf8Validator {
  public:
    enum class State { ok, invalid };

    State feed(std::string_view bytes) {
        for (unsigned char b : bytes) {
            if (pending_ == 0) {
                if (b < 0x80) continue;
                if (b >= 0xC2 && b <= 0xDF)
                    start(1, 0x80, 0xBF);
                else if (b == 0xE0)
                    start(2, 0xA0, 0xBF);
                else if (b == 0xED)
                    start(2, 0x80, 0x9F);
                else if (b >= 0xE1 && b <= 0xEF)
                    start(2, 0x80, 0xBF);
                else if (b == 0xF0)
                    start(3, 0x90, 0xBF);
                else if (b >= 0xF1 && b <= 0xF3)
                    start(3, 0x80, 0xBF);
                else if (b == 0xF4)
                    start(3, 0x80, 0x8F);
                else
                    return State::invalid;
            } else {
                if (b < low_ || b > high_) return State::invalid;
                --pending_;
                low_ = 0x80;
                high_ = 0xBF;
            }
        }
        return State::ok;
    }
    // Bytes of a character begun but not finished.
    int pending() const { return pending_; }

  private:
    void start(int continuation, unsigned char low, unsigned char high) {
        pending_ = continuation;
        low_ = low;
        high_ = high;
    }
    int pending_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
};

// Windows-1252 for 0x80..0x9F; the five undefined bytes become U+FFFD.
constexpr std::array<char32_t, 32> CP1252_HIGH = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void append_cp1252(std::string& out, std::string_view bytes) {
    for (unsigned char b : bytes) {
        if (b < 0x80)
            out += static_cast<char>(b);
        else if (b < 0xA0)
            utf8::append(out, CP1252_HIGH[b - 0x80]);
        else
            utf8::append(out, b);
    }
}

// The next code point of UTF-8 text; a byte that does not start a valid character is
// read as U+FFFD on its own.
char32_t next_code_point(std::string_view text, size_t& i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length > 1 && i + length <= text.size()) {
        Utf8Validator check;
        if (check.feed(text.substr(i, length)) == Utf8Validator::State::ok &&
            check.pending() == 0) {
            char32_t cp = b & (0x7F >> length);
            for (int k = 1; k < length; ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
            i += length;
            return cp;
        }
    }
    ++i;
    return REPLACEMENT;
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += next_code_point(text, i);
    return out;
}

// Valid UTF-8 of the text: undecodable bytes become U+FFFD.
std::string sanitize_utf8(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) utf8::append(out, next_code_point(text, i));
    return out;
}

struct Range {
    char32_t first, last;
};

template <size_t N>
bool in_ranges(char32_t cp, const Range (&ranges)[N]) {
    const Range* it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                                       [](char32_t c, const Range& r) { return c < r.first; });
    return it != std::begin(ranges) && cp <= (it - 1)->last;
}

// White space as Unicode defines it (the characters that trimming removes).
constexpr Range WHITE_SPACE[] = {
    {0x09, 0x0D},     {0x1C, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};

bool is_space(char32_t cp) {
    return in_ranges(cp, WHITE_SPACE);
}

// Characters that are not printable: controls, format characters, separators other than
// the plain space, surrogates, private use, and the unassigned code points a column name
// could plausibly hold (the noncharacters and the planes without any characters).
constexpr Range NOT_PRINTABLE[] = {
    {0x00, 0x1F},       {0x7F, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},
    {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},
    {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF}, {0x3FFFE, 0x3FFFF},
    {0x40000, 0xDFFFF}, {0xE0000, 0xE00FF}, {0xE01F0, 0x10FFFF}};

bool is_printable(char32_t cp) {
    return !in_ranges(cp, NOT_PRINTABLE);
}

std::string_view trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        size_t i = begin;
        if (!is_space(next_code_point(text, i))) break;
        begin = i;
    }
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        size_t i = start;
        if (!is_space(next_code_point(text, i)) || i != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_blank_cell(std::string_view text) {
    return trim(text).empty();
}

// Letters, digits and the underscore, as a regular expression's \w sees them. Outside
// ASCII every character counts as a letter except the common punctuation, symbol and
// space blocks: close enough for telling delimiters from text.
constexpr Range NOT_WORD[] = {
    {0x80, 0xA9},     {0xAB, 0xB1},     {0xB4, 0xB4},     {0xB6, 0xB8},     {0xBB, 0xBB},
    {0xBF, 0xBF},     {0xD7, 0xD7},     {0xF7, 0xF7},     {0x2000, 0x206F}, {0x20A0, 0x20CF},
    {0x2190, 0x23FF}, {0x2500, 0x27BF}, {0x3000, 0x3003}, {0x3008, 0x3020}, {0xFE30, 0xFE4F},
    {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFFFD, 0xFFFD}};

bool is_word(char32_t cp) {
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
               cp == '_';
    return !in_ranges(cp, NOT_WORD);
}

// Only white space, currency signs, brackets, signs, separators, percent and digits, with
// at least one digit. Two linear passes: a single pattern with a digit in its middle would
// backtrack quadratically on a long cell.
bool looks_numeric(std::string_view cell) {
    bool digit = false;
    for (size_t i = 0; i < cell.size();) {
        char32_t cp = next_code_point(cell, i);
        if (cp >= '0' && cp <= '9')
            digit = true;
        else if (!is_space(cp) &&
                 std::u32string_view(U"$£€¥()+-.,%").find(cp) == std::u32string_view::npos)
            return false;
    }
    return digit;
}

[[noreturn]] void too_many_columns(const std::string& name, int64_t n) {
    throw LoadError(
        i18n::tr("{name} has {n} columns; Quorvel reads at most {max}. Is it the right file?",
                 {{"name", name}, {"n", i18n::num(n)}, {"max", i18n::num(MAX_COLUMNS)}}));
}

// ---------------------------------------------------------------------------------------
// Files

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int close() { return ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

[[noreturn]] void raise_os(const std::string& what, const fs::path& path) {
    throw FileSystemError(what + " " + path.string() + ": " + std::strerror(errno));
}

std::ifstream open_input(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) raise_os("cannot open", path);
    return in;
}

// Reads the whole file block by block, handing each block to `consume`.
template <typename Consume>
void for_each_block(const fs::path& path, Consume consume) {
    std::ifstream in = open_input(path);
    std::string block(CHUNK, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        auto got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        if (!consume(std::string_view(block.data(), got))) return;
    }
    if (in.bad()) raise_os("cannot read", path);
}

std::string read_prefix(const fs::path& path, size_t limit) {
    std::ifstream in = open_input(path);
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    if (in.bad()) raise_os("cannot read", path);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool file_is_utf8(const fs::path& path) {
    Utf8Validator check;
    bool valid = true;
    for_each_block(path, [&](std::string_view block) {
        valid = check.feed(block) == Utf8Validator::State::ok;
        return valid;
    });
    return valid && check.pending() == 0;
}

bool has_wildcard(const std::string& path) {
    return path.find_first_of("*?[]") != std::string::npos;
}

// Where temporary copies go: the data home's tmp folder, where a killed run's leftovers
// are swept. DuckDB would read a path with wildcard characters as a pattern, so a home
// whose path has them falls back to the system's temporary folder.
fs::path work_folder() {
    fs::path tmp = session::home() / "tmp";
    std::error_code ec;
    fs::create_directories(tmp, ec);
    if (has_wildcard(tmp.string())) return fs::temp_directory_path();
    return tmp;
}

// A file or folder that exists only while DuckDB reads it.
class Temporary {
  public:
    Temporary() = default;
    explicit Temporary(fs::path path) : path_(std::move(path)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    Temporary(Temporary&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Temporary& operator=(Temporary&& other) noexcept {
        if (this != &other) {
            discard();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    ~Temporary() { discard(); }
    const fs::path& path() const { return path_; }

  private:
    void discard() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path path_;
};

// Eight random letters and digits: temporary names "quorvel-" plus these (and an
// extension) are what the sweep of the tmp folder recognises as the engine's leftovers.
std::string random_chars() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t r = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw FileSystemError(std::string("getrandom: ") + std::strerror(errno));
        got += static_cast<size_t>(r);
    }
    std::string out;
    for (unsigned char b : bytes) out += alphabet[b % (sizeof alphabet - 1)];
    return out;
}

constexpr int CREATE_ATTEMPTS = 100;

// A private file "quorvel-XXXXXXXX<extension>" in the work folder, open for writing.
std::pair<Temporary, int> make_private_file(const std::string& extension) {
    const fs::path folder = work_folder();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        fs::path path = folder / ("quorvel-" + random_chars() + extension);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {Temporary(path), fd};
        if (errno != EEXIST) raise_os("cannot create", path);
    }
    raise_os("cannot create a file in", folder);
}

// A private folder "quorvel-XXXXXXXX" in the work folder, marked as the engine's own.
Temporary make_private_folder() {
    const fs::path parent = work_folder();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        fs::path path = parent / ("quorvel-" + random_chars());
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            raise_os("cannot create", path);
        }
        Temporary folder(path);
        FileDescriptor marker(::open((path / session::OWN_MARKER).c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (marker.get() < 0) raise_os("cannot create", path / session::OWN_MARKER);
        return folder;
    }
    raise_os("cannot create a folder in", parent);
}

void write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raise_os("cannot write", path);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// The whole file as UTF-8, decoded from Windows-1252 block by block. A leading UTF-8
// byte-order mark is dropped: a file that begins with one is mostly UTF-8 and the mark
// would otherwise end up in the first column's name.
Temporary utf8_copy(const fs::path& path) {
    std::string extension = lower_extension(path);
    auto [copy, raw_fd] = make_private_file(extension.empty() ? ".csv" : extension);
    FileDescriptor fd(raw_fd);
    bool first = true;
    std::string out;
    for_each_block(path, [&](std::string_view block) {
        if (first && block.substr(0, 3) == "\xEF\xBB\xBF") block.remove_prefix(3);
        first = false;
        out.clear();
        append_cp1252(out, block);
        write_all(fd.get(), out, copy.path());
        return true;
    });
    if (fd.close() != 0) raise_os("cannot write", copy.path());
    return std::move(copy);
}

// The path DuckDB is given: the file itself, or, when its path holds a character that
// DuckDB expands as a wildcard, a link to it (a copy when linking fails) in a fresh
// private folder.
class LiteralPath {
  public:
    explicit LiteralPath(const fs::path& path) : path_(path) {
        if (!has_wildcard(path.string())) return;
        folder_ = make_private_folder();
        path_ = folder_.path() / ("input" + lower_extension(path));
        std::error_code ec;
        fs::create_hard_link(path, path_, ec);
        if (ec) {
            fs::copy_file(path, path_, ec);
            if (ec) throw FileSystemError("cannot copy " + path.string() + ": " + ec.message());
        }
    }
    std::string sql() const { return lit(path_.string()); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    Temporary folder_;
};

// ---------------------------------------------------------------------------------------
// Delimited text: sniffing

enum class Encoding { utf8, cp1252 };

constexpr std::array<char, 4> CANDIDATES = {',', ';', '\t', '|'};

bool is_candidate(char32_t cp) {
    return std::find(CANDIDATES.begin(), CANDIDATES.end(), cp) != CANDIDATES.end();
}

struct Sniffed {
    Encoding encoding = Encoding::utf8;
    char delimiter = ',';
    size_t header_index = 0;
    std::vector<std::string> header;
};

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

Sniffed sniff_csv(const fs::path& path) {
    const std::string name = file_name(path);
    const std::string bytes = read_prefix(path, SNIFF_BYTES);
    std::string_view probe = std::string_view(bytes).substr(0, UTF16_PROBE_BYTES);
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
        probe.find('\0') != std::string_view::npos) {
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

// ---------------------------------------------------------------------------------------
// Delimited text: the read error in words

// What the ordinary re-read keeps of one record: how many fields, whether any field past
// the header's width holds text, and the first characters of the record.
struct RecordSummary {
    size_t fields = 0;
    bool extra_text = false;
    std::string preview;
};

constexpr size_t PREVIEW_BYTES = PREVIEW_CHARS * 5;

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

  private:
    enum class State { start, plain, quoted, quote_in_quoted };

    static bool is_break(char c) { return c == '\n' || c == '\r'; }

    void step(char c) {
        const char previous = std::exchange(previous_, c);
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
        if (b >= 0x80 || !is_space(b)) field_text_ = true;
        if (record_.preview.size() < PREVIEW_BYTES) record_.preview += c;
    }
    void close_field() {
        ++record_.fields;
        if (width_known_ && record_.fields > width_ && field_text_) record_.extra_text = true;
    }
    void end_record() {
        if (records_ < skip_) {
            ++records_;
        } else if (!width_known_) {
            width_ = record_.fields;
            width_known_ = true;
        } else if (record_.fields > width_ && record_.extra_text) {
            ++counted;
            if (remembered.size() < PREVIEW_REMEMBERED)
                remembered.emplace_back(line_, record_.preview);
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
    std::string clean = sanitize_utf8(text), out;
    size_t chars = 0;
    for (size_t i = 0; i < clean.size() && chars < limit; ++chars)
        utf8::append(out, next_code_point(clean, i));
    return out;
}

std::string csv_error(const fs::path& path, Encoding encoding, const Sniffed& sniffed,
                      const DuckError& refusal) {
    const std::string name = file_name(path);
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
        if (scanner.counted > 0) {
            std::string lines;
            for (const auto& [line, text] : scanner.remembered) {
                if (!lines.empty()) lines += "; ";
                lines +=
                    i18n::tr("line {line}: {text}",
                             {{"line", i18n::num(line)}, {"text", cut_chars(text, PREVIEW_CHARS)}});
            }
            std::string delim =
                sniffed.delimiter == '\t' ? "'\\t'" : "'" + std::string(1, sniffed.delimiter) + "'";
            // clang-format off
            return i18n::tr("Couldn't read {name}: {n} row(s) have more fields than the header, often a name with an unquoted {delim} in it ({lines}). Fix those rows and try again.",
                {{"name", name},
                 {"n", i18n::num(scanner.counted)},
                 {"delim", delim},
                 {"lines", lines}});
            // clang-format on
        }
    } catch (const std::exception&) {
        // The worded detail below is still true; the second reading only adds the lines.
    }
    return i18n::tr("Couldn't read {name}: {detail}",
                    {{"name", name}, {"detail", refusal.first_line()}});
}

// ---------------------------------------------------------------------------------------
// Delimited text: reading

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// DuckDB errors that must reach the caller as they are: running out of memory is the
// memory limit's business, and an interruption is the time limit's.
void pass_on_limits(const DuckError& error) {
    isolate::raise_if_expired(error);
    if (error.out_of_memory() || error.interrupted()) throw error;
}

void read_csv_into(Connection& con, const fs::path& path, const std::string& name,
                   const Sniffed& sniffed) {
    LiteralPath literal(path);
    const std::string base = "CREATE OR REPLACE TABLE " + q(name) + " AS SELECT * FROM read_csv(" +
                             literal.sql() + ", skip=" + std::to_string(sniffed.header_index) +
                             ", header=true, delim=" + lit(std::string(1, sniffed.delimiter)) +
                             ", quote='\"', escape='\"', all_varchar=true, strict_mode=false, "
                             "null_padding=true, ignore_errors=false";
    try {
        con.exec(base + ")");
    } catch (const DuckError& error) {
        pass_on_limits(error);
        if (!contains(error.what(), "parallel")) throw;
        con.exec(base + ", parallel=false)");
    }
}

void read_delimited(Connection& con, const fs::path& path, const std::string& name,
                    Sniffed& sniffed) {
    Encoding encoding = sniffed.encoding;
    for (int attempt = 0;; ++attempt) {
        try {
            if (encoding == Encoding::cp1252) {
                Temporary copy = utf8_copy(path);
                read_csv_into(con, copy.path(), name, sniffed);
            } else {
                read_csv_into(con, path, name, sniffed);
            }
            sniffed.encoding = encoding;
            return;
        } catch (const DuckError& error) {
            pass_on_limits(error);
            if (attempt == 0 && encoding == Encoding::utf8 && !file_is_utf8(path)) {
                encoding = Encoding::cp1252;
                continue;
            }
            throw LoadError(csv_error(path, encoding, sniffed, error));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Parquet

std::optional<int64_t> parquet_figure(Connection& con, const std::string& sql,
                                      const std::string& path) {
    Prepared statement = con.prepare(sql);
    statement.bind(1, path);
    Result result = statement.execute();
    if (result.row_count() == 0 || result.column_count() == 0) return std::nullopt;
    return result.int64(0, 0);
}

std::string big_num(__int128 n) {
    if (n <= INT64_MAX) return i18n::num(static_cast<int64_t>(n));
    return i18n::num(INT64_MAX);
}

// The deepest nesting of the schema (rows in file order, root first): a top-level column
// is level 1 and each group or field inside adds one, except the repeated group with
// children that every list and map wraps its elements in.
int64_t parquet_depth(const std::vector<std::pair<std::string, int64_t>>& schema) {
    if (schema.empty()) return 0;
    struct Open {
        int64_t level;
        int64_t remaining;
    };
    std::vector<Open> stack{{0, schema.front().second}};
    int64_t deepest = 0;
    for (size_t i = 1; i < schema.size(); ++i) {
        while (!stack.empty() && stack.back().remaining <= 0) stack.pop_back();
        if (stack.empty()) break;
        Open& parent = stack.back();
        --parent.remaining;
        const auto& [repetition, children] = schema[i];
        bool wrapper = repetition == "REPEATED" && children > 0;
        int64_t level = parent.level + (wrapper ? 0 : 1);
        deepest = std::max(deepest, level);
        if (children > 0) stack.push_back({level, children});
    }
    return deepest;
}

// Refuses, from the file's own metadata, a file too large or too deep to read.
void check_parquet(Connection& con, const fs::path& path) {
    const std::string name = file_name(path);
    LiteralPath literal(path);
    const std::string p = literal.path().string();
    int64_t footer_rows, group_rows, columns, values, elements;
    std::vector<std::pair<std::string, int64_t>> shape;
    try {
        footer_rows = parquet_figure(con, "SELECT max(num_rows) FROM parquet_file_metadata(?)", p)
                          .value_or(0);
        group_rows = parquet_figure(con,
                                    "SELECT sum(n) FROM (SELECT DISTINCT row_group_id, "
                                    "row_group_num_rows AS n FROM parquet_metadata(?))",
                                    p)
                         .value_or(0);
        columns = parquet_figure(con, "SELECT num_children FROM parquet_schema(?) LIMIT 1", p)
                      .value_or(0);
        values =
            parquet_figure(con, "SELECT sum(num_values) FROM parquet_metadata(?)", p).value_or(0);
        elements = parquet_figure(con, "SELECT count(*) FROM parquet_schema(?)", p).value_or(0);
        if (elements <= PARQUET_MAX_SCHEMA) {
            Prepared statement =
                con.prepare("SELECT repetition_type, num_children FROM parquet_schema(?)");
            statement.bind(1, p);
            Result result = statement.execute();
            for (idx_t r = 0; r < result.row_count(); ++r)
                shape.emplace_back(result.text(0, r).value_or(""), result.int64(1, r).value_or(0));
        }
    } catch (const DuckError& error) {
        pass_on_limits(error);
        return;  // the read itself words what is wrong with the file
    }
    if (elements > PARQUET_MAX_SCHEMA) {
        // clang-format off
        throw LoadError(i18n::tr("{name} describes {n} columns and fields in its schema; Quorvel reads at most {max}. Is it the right file?",
            {{"name", name}, {"n", i18n::num(elements)}, {"max", i18n::num(PARQUET_MAX_SCHEMA)}}));
        // clang-format on
    }
    if (int64_t depth = parquet_depth(shape); depth > PARQUET_MAX_DEPTH) {
        // clang-format off
        throw LoadError(i18n::tr("{name} nests its columns {n} levels deep (lists, structures, maps); Quorvel reads at most {max}. Is it the right file?",
            {{"name", name}, {"n", i18n::num(depth)}, {"max", i18n::num(PARQUET_MAX_DEPTH)}}));
        // clang-format on
    }
    // A footer that understates must not hide the rows its row groups declare.
    const int64_t rows = std::max(footer_rows, group_rows);
    if (rows > PARQUET_MAX_ROWS) {
        // clang-format off
        throw LoadError(i18n::tr("{name} says it holds {n} rows; Quorvel reads at most {max} rows from one file. Is it the right file?",
            {{"name", name}, {"n", i18n::num(rows)}, {"max", i18n::num(PARQUET_MAX_ROWS)}}));
        // clang-format on
    }
    if (columns > MAX_COLUMNS) too_many_columns(name, columns);
    const __int128 cells = static_cast<__int128>(rows) * columns;
    if (cells > PARQUET_MAX_CELLS) {
        // clang-format off
        throw LoadError(i18n::tr("{name} says it holds {rows} rows of {cols} columns ({n} cells); Quorvel reads at most {max} cells from one file. Is it the right file?",
            {{"name", name},
             {"rows", i18n::num(rows)},
             {"cols", i18n::num(columns)},
             {"n", big_num(cells)},
             {"max", i18n::num(PARQUET_MAX_CELLS)}}));
        // clang-format on
    }
    if (values > PARQUET_MAX_CELLS) {
        // clang-format off
        throw LoadError(i18n::tr("{name} says it holds {n} values in its columns, counting every element of lists and every field of structures; Quorvel reads at most {max} from one file. Is it the right file?",
            {{"name", name}, {"n", i18n::num(values)}, {"max", i18n::num(PARQUET_MAX_CELLS)}}));
        // clang-format on
    }
}

std::vector<std::string> describe(Connection& con, const std::string& name) {
    Result result = con.query("DESCRIBE " + q(name));
    std::vector<std::string> columns;
    for (idx_t r = 0; r < result.row_count(); ++r)
        columns.push_back(result.text(0, r).value_or(""));
    return columns;
}

void read_parquet_into(Connection& con, const fs::path& path, const std::string& name) {
    check_parquet(con, path);
    try {
        {
            LiteralPath literal(path);
            con.exec("CREATE OR REPLACE TABLE " + q(name) + " AS SELECT * FROM read_parquet(" +
                     literal.sql() + ")");
        }
        std::vector<std::string> columns = describe(con, name);
        if (static_cast<int64_t>(columns.size()) > MAX_COLUMNS)
            too_many_columns(file_name(path), static_cast<int64_t>(columns.size()));
        std::string casts;
        for (const auto& column : columns) {
            if (!casts.empty()) casts += ", ";
            casts += "CAST(" + q(column) + " AS VARCHAR) AS " + q(column);
        }
        con.exec("CREATE OR REPLACE TABLE " + q(name) + " AS SELECT " + casts + " FROM " + q(name));
    } catch (const DuckError& error) {
        pass_on_limits(error);
        throw LoadError(i18n::tr("Couldn't read {name} as Parquet: {detail}",
                                 {{"name", file_name(path)}, {"detail", error.first_line()}}));
    }
}

// ---------------------------------------------------------------------------------------
// Every kind of file

bool same_name(std::string_view a, std::string_view b) {
    return lower_ascii(std::string(a)) == lower_ascii(std::string(b));
}

bool name_taken(const std::vector<std::string>& names, std::string_view candidate) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return same_name(n, candidate); });
}

bool is_generated_name(std::string_view name) {
    if (!name.starts_with("column") || name.size() == 6) return false;
    return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives every column whose name is blank the name "column<N>" (N its 1-based position),
// or the first free "column<N>_<k>". DuckDB already names an empty header cell by its
// 0-based position; `header` (the sniffed header cells, when known) tells those apart
// from a column that really is called that.
void name_blank_columns(Connection& con, const std::string& table,
                        const std::vector<std::string>& header) {
    std::vector<std::string> names = describe(con, table);
    std::vector<bool> blank(names.size());
    std::vector<std::string> taken;
    for (size_t i = 0; i < names.size(); ++i) {
        blank[i] = is_blank_name(names[i]) ||
                   (i < header.size() && is_blank_name(header[i]) && is_generated_name(names[i]));
        if (!blank[i]) taken.push_back(names[i]);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!blank[i]) continue;
        const std::string base = "column" + std::to_string(i + 1);
        std::string fresh = base;
        for (int k = 2; name_taken(taken, fresh); ++k) fresh = base + "_" + std::to_string(k);
        taken.push_back(fresh);
        if (fresh == names[i]) continue;
        // Another blank column may still hold the new name as DuckDB's own; move it aside.
        for (size_t j = i + 1; j < names.size(); ++j) {
            if (!blank[j] || !same_name(names[j], fresh)) continue;
            std::string aside = "__blank_" + std::to_string(j);
            con.exec("ALTER TABLE " + q(table) + " RENAME COLUMN " + q(names[j]) + " TO " +
                     q(aside));
            names[j] = aside;
        }
        con.exec("ALTER TABLE " + q(table) + " RENAME COLUMN " + q(names[i]) + " TO " + q(fresh));
        names[i] = fresh;
    }
}

[[noreturn]] void no_reader_yet(const fs::path& path, const std::string& ext) {
    // clang-format off
    throw LoadError(i18n::tr("{name} can't be read yet: this copy of Quorvel has no reader for {ext} files. Save it as CSV and try again.",
        {{"name", file_name(path)}, {"ext", ext}}));
    // clang-format on
}

bool starts_with_pk(const fs::path& path) {
    return read_prefix(path, 2) == "PK";
}

TableInfo read_file(Connection& con, const fs::path& path, const std::string& name) {
    con.exec("SET preserve_insertion_order = true");
    TableInfo info;
    info.name = name;
    const std::string ext = lower_extension(path);
    std::vector<std::string> header;
    if (ext == ".csv" || ext == ".tsv" || ext == ".txt") {
        Sniffed sniffed = sniff_csv(path);
        read_delimited(con, path, name, sniffed);
        info.header_line = static_cast<int64_t>(sniffed.header_index) + 1;
        info.delimiter = sniffed.delimiter;
        header = std::move(sniffed.header);
    } else if (ext == ".parquet") {
        read_parquet_into(con, path, name);
        info.header_line = 1;
    } else if (ext == ".xlsx" || ext == ".xlsm" || (ext == ".xls" && starts_with_pk(path))) {
        no_reader_yet(path, ext);  // the workbook reader
    } else if (ext == ".xls" || ext == ".pdf") {
        no_reader_yet(path, ext);  // the legacy spreadsheet and PDF reader
    } else {
        // clang-format off
        throw LoadError(i18n::tr("Unsupported file type '{ext}'. Use CSV, TSV, Parquet, XLS, XLSX or PDF.", {{"ext", ext}}));
        // clang-format on
    }
    name_blank_columns(con, name, header);
    info.columns = describe(con, name);
    info.rows = std::stoll(con.scalar("SELECT count(*) FROM " + q(name)).value_or("0"));
    return info;
}

// Refuses what is not a regular file, or is empty; returns the file with links resolved.
fs::path check_input(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(real, ec)) {
        throw LoadError(i18n::tr("File not found: {path}", {{"path", path.string()}}));
    }
    if (fs::file_size(real, ec) == 0 && !ec) {
        throw LoadError(i18n::tr("{name} is empty.", {{"name", file_name(real)}}));
    }
    return real;
}

void drop_quietly(Connection& con, const std::string& name) {
    try {
        con.exec("DROP TABLE IF EXISTS " + q(name));
    } catch (const DuckError&) {
        // The failure that brought us here is the one to report.
    }
}

// "2.8 GiB", "512MB", "5GiB": a number, an optional space, K/M/G/T, an optional i, B.
std::optional<double> size_mb(std::string_view text) {
    size_t i = 0;
    bool digits = false, point = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
        if (text[i] == '.')
            point = true;
        else
            digits = true;
        ++i;
    }
    if (!digits) return std::nullopt;
    double number = std::stod(std::string(text.substr(0, i)));
    if (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return std::nullopt;
    static const std::map<char, double> factor = {
        {'K', 1.0 / 1024}, {'M', 1}, {'G', 1024}, {'T', 1048576}};
    auto unit = factor.find(text[i++]);
    if (unit == factor.end()) return std::nullopt;
    if (i < text.size() && text[i] == 'i') ++i;
    if (i + 1 != text.size() || text[i] != 'B') return std::nullopt;
    return std::floor(number * unit->second);
}

}  // namespace

std::string TableInfo::resolve(std::string_view col) const {
    for (const auto& c : columns)
        if (c == col) return c;
    const std::string wanted = norm(col);
    for (const auto& c : columns)
        if (norm(c) == wanted) return c;

    std::vector<std::pair<double, size_t>> scored;
    for (size_t i = 0; i < columns.size(); ++i) {
        double score = similarity::wratio(col, columns[i]);
        if (score >= 60) scored.emplace_back(score, i);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string text = i18n::tr("Column '{col}' not found in {file}.",
                                {{"col", std::string(col)}, {"file", file_name(path)}});
    if (!scored.empty()) {
        std::string options;
        for (size_t k = 0; k < scored.size() && k < 3; ++k) {
            if (k > 0) options += ", ";
            options += "'" + columns[scored[k].second] + "'";
        }
        text += " " + i18n::tr("Did you mean: {options}?", {{"options", options}});
    }
    std::string available;
    for (size_t i = 0; i < columns.size() && i < 30; ++i) {
        if (i > 0) available += ", ";
        available += columns[i];
    }
    text += " " + i18n::tr("Available: {columns}", {{"columns", available}});
    throw LoadError(text);
}

TableInfo load_table(Connection& con, const fs::path& path, const std::string& name) {
    const fs::path real = check_input(path);
    const isolate::Limits limits = isolate::active();
    const auto settings_list = worker_settings(con, limits.memory_mb);
    const std::map<std::string, std::string> settings(settings_list.begin(), settings_list.end());
    const std::string file = real.filename().string();
    auto refused = [&](int code) {
        return LoadError(i18n::tr("Couldn't read {name}: the reader stopped unexpectedly (exit code "
                                  "{code}). Quorvel did not open it.",
                                  {{"name", file}, {"code", std::to_string(code)}}));
    };
    try {
        auto read = isolate::worker_stream(real, settings, limits);
        const nlohmann::json& head = read->first_line();
        if (head.contains("error")) {
            const nlohmann::json& error = head["error"];
            const std::string kind = error.is_object() ? error.value("kind", "") : "";
            const std::string message = error.is_object() ? error.value("message", "") : "";
            if (kind == "load") throw LoadError(message);
            if (kind == "os") throw FileSystemError(message);
            if (kind == "duckdb") throw DuckError(message, DUCKDB_ERROR_INVALID_INPUT);
            throw std::runtime_error(message);
        }
        const nlohmann::json& ok = head["ok"];
        try {
            con.exec("SET preserve_insertion_order = true");
            arrow_ipc::StreamReader reader(read->stream());
            arrow_ipc::read_into_table(con, name, reader);
        } catch (...) {
            read->fail(std::current_exception());
        }
        read->finish();
        TableInfo info;
        info.name = name;
        info.path = real;
        info.columns = ok.value("columns", std::vector<std::string>{});
        info.header_line = ok.value("header_line", int64_t{1});
        info.rows = ok.value("rows", int64_t{-1});
        if (ok.contains("delimiter") && ok["delimiter"].is_string() &&
            ok["delimiter"].get<std::string>().size() == 1)
            info.delimiter = ok["delimiter"].get<std::string>()[0];
        info.notes = ok.value("notes", std::vector<std::string>{});
        // A table that arrived short is a reader that crashed, not a smaller file.
        if (con.scalar("SELECT count(*) FROM " + q(name)) != std::to_string(info.rows)) throw refused(0);
        return info;
    } catch (const isolate::WorkerRefused& e) {
        drop_quietly(con, name);
        throw LoadError(e.what());
    } catch (const arrow_ipc::StreamError&) {
        drop_quietly(con, name);
        throw refused(0);
    } catch (const nlohmann::json::exception&) {
        drop_quietly(con, name);
        throw refused(0);
    } catch (...) {
        drop_quietly(con, name);
        throw;
    }
}

TableInfo load_table_local(Connection& con, const fs::path& path, const std::string& name) {
    // DuckDB is always handed an absolute path, so that nothing in a relative name (a
    // leading "~", a scheme such as "s3:") changes what it opens.
    const fs::path real = check_input(path);
    TableInfo info = read_file(con, real, name);
    info.path = path;
    return info;
}

bool is_blank_name(std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        char32_t cp = next_code_point(name, i);
        if (is_printable(cp) && !is_space(cp)) return false;
    }
    return true;
}

size_t detect_header(const std::vector<std::vector<std::string>>& rows) {
    auto width = [](const std::vector<std::string>& row) {
        return static_cast<size_t>(std::count_if(
            row.begin(), row.end(), [](const std::string& c) { return !is_blank_cell(c); }));
    };
    std::vector<size_t> widths;
    widths.reserve(rows.size());
    for (const auto& row : rows) widths.push_back(width(row));

    std::vector<std::pair<size_t, size_t>> tally;  // (width, rows), in the order met
    for (size_t w : widths) {
        if (w < 2) continue;
        auto it =
            std::find_if(tally.begin(), tally.end(), [&](const auto& t) { return t.first == w; });
        if (it == tally.end())
            tally.emplace_back(w, 1);
        else
            ++it->second;
    }
    if (tally.empty()) return 0;
    const double mode = static_cast<double>(
        std::max_element(tally.begin(), tally.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
    const double wide = 0.6 * mode;

    std::optional<size_t> first_candidate;
    for (size_t r = 0; r < rows.size(); ++r) {
        const double w = static_cast<double>(widths[r]);
        if (w < std::max(2.0, wide)) continue;
        size_t numeric = 0;
        std::set<std::string> distinct;
        for (const auto& cell : rows[r]) {
            if (is_blank_cell(cell)) continue;
            if (looks_numeric(cell)) ++numeric;
            distinct.insert(norm(cell));
        }
        if (numeric * 2 >= widths[r]) continue;
        if (static_cast<double>(distinct.size()) < 0.8 * w) continue;
        if (!first_candidate) first_candidate = r;
        for (size_t next = r + 1; next < rows.size() && next <= r + 10; ++next)
            if (static_cast<double>(widths[next]) >= wide) return r;
    }
    return first_candidate.value_or(0);
}

std::vector<std::string> dedupe(const std::vector<std::string>& names) {
    std::vector<std::string> header;
    header.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::string name(trim(names[i]));
        header.push_back(is_blank_name(name) ? "column" + std::to_string(i + 1) : name);
    }
    // DuckDB compares column names without regard to ASCII case, so "Amount" and
    // "amount" are the same name here.
    std::set<std::string> in_header, given;
    for (const auto& name : header) in_header.insert(lower_ascii(name));
    std::map<std::string, int> next_suffix;
    std::vector<std::string> out;
    out.reserve(header.size());
    for (const auto& name : header) {
        const std::string key = lower_ascii(name);
        if (given.insert(key).second) {
            out.push_back(name);
            continue;
        }
        int& k = next_suffix.try_emplace(key, 2).first->second;
        std::string fresh = name + "_" + std::to_string(k);
        while (in_header.contains(lower_ascii(fresh)) || given.contains(lower_ascii(fresh)))
            fresh = name + "_" + std::to_string(++k);
        ++k;
        given.insert(lower_ascii(fresh));
        out.push_back(fresh);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> worker_settings(Connection& con,
                                                                 double memory_mb) {
    std::map<std::string, std::string> kept;
    for (const char* setting : {"memory_limit", "max_temp_directory_size"}) {
        try {
            Prepared statement = con.prepare("SELECT current_setting(?)");
            statement.bind(1, std::string_view(setting));
            std::optional<std::string> value = statement.execute().text(0, 0);
            if (value && size_mb(*value)) kept[setting] = *value;
        } catch (const DuckError&) {
            // A setting this DuckDB cannot report is left at the worker's default.
        }
    }
    auto spill = kept.find("max_temp_directory_size");
    if (spill == kept.end() || *size_mb(spill->second) > *size_mb(isolate::SPILL_WORKER))
        kept["max_temp_directory_size"] = isolate::SPILL_WORKER;
    if (memory_mb > 0) {
        constexpr double UNKNOWN_MB = 1073741824;
        auto memory = kept.find("memory_limit");
        double caller = memory == kept.end() ? UNKNOWN_MB : *size_mb(memory->second);
        double share = std::max(256.0, std::floor(memory_mb / 3));
        kept["memory_limit"] = std::to_string(static_cast<int64_t>(std::min(caller, share))) + "MB";
    }
    return {kept.begin(), kept.end()};
}

}  // namespace quorvel::load
