/*
 * Turns a file into cleaned grid rows, streamed to a callback or gathered into a Grid.
 * for_each_row checks the size, picks a reader by extension and gives it a sink; the reader pushes
 * raw rows into that sink, which cleans them, drops blank ones, enforces the row cap and passes
 * the rest on. Since rows flow before reading is complete, a failure can come after some have been
 * consumed.
 */
#include "ingest.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "mapping.h"
#include "readers.h"
#include "values.h"

namespace tessary {

namespace fs = std::filesystem;

namespace {

constexpr size_t CONTENT_PROBE = 512;
constexpr size_t MARKUP_PROBE_CHARS = 4096;

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Returns at most `limit` bytes; a longer file is cut there without an error.
std::string read_bytes(const fs::path& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IngestError(Failure::unreadable, std::strerror(errno));
    std::string bytes;
    char block[1 << 16];
    while (bytes.size() < limit) {
        in.read(block, static_cast<std::streamsize>(std::min(sizeof block, limit - bytes.size())));
        if (in.gcount() <= 0) break;
        bytes.append(block, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw IngestError(Failure::unreadable, std::strerror(errno));
    return bytes;
}

// "<" and optional spaces before "table" or "html", in any case, within the first 4096
// characters: an HTML export.
bool looks_like_markup(const std::string& text) {
    size_t end = 0, characters = 0;
    while (end < text.size() && characters < MARKUP_PROBE_CHARS) {
        const auto b = static_cast<unsigned char>(text[end]);
        end += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ++characters;
    }
    const std::string head = lower_ascii(text.substr(0, std::min(end, text.size())));
    // Each `<` is tried in turn, so a doctype or comment before the tag does not matter. k may
    // equal the head's length, where compare sees an empty string and simply fails to match.
    for (size_t at = head.find('<'); at != std::string::npos; at = head.find('<', at + 1)) {
        size_t k = at + 1;
        while (k < head.size() &&
               (head[k] == ' ' || head[k] == '\t' || head[k] == '\r' || head[k] == '\n'))
            ++k;
        if (head.compare(k, 5, "table") == 0 || head.compare(k, 4, "html") == 0) return true;
    }
    return false;
}

// Content decides, not the name: an .xls may be a real workbook, HTML or plain text.
void read_xls_any(const fs::path& path, const Caps& caps, const detail::RowSink& sink) {
    // A short probe is enough for the signatures, and both binary kinds leave here before the file
    // is read and decoded as text.
    const std::string head = read_bytes(path, CONTENT_PROBE);
    if (head.starts_with("PK")) throw IngestError(Failure::unsupported, "a zip workbook");
    if (head.starts_with("\xD0\xCF\x11\xE0")) return detail::read_xls(path, sink);
    const std::string text = decode_text(read_bytes(path, static_cast<size_t>(caps.max_bytes)));
    if (looks_like_markup(text))
        detail::read_html_table(text, sink);
    else
        detail::read_delimited(text, sink);
}

}  // namespace

void for_each_row(const fs::path& path, const Caps& caps,
                  const std::function<void(GridRow&&)>& consume) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) throw IngestError(Failure::unreadable, ec.message());
    if (static_cast<int64_t>(size) > caps.max_bytes) throw IngestError(Failure::too_big);

    int64_t kept = 0;
    // `number` comes from the reader and is passed on unchanged, so dropped blank rows leave gaps
    // in the numbering.
    const detail::RowSink sink = [&](int64_t number, std::vector<std::string>&& cells) {
        for (std::string& cell : cells) cell = clean_cell(cell);
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (cells.empty()) return;
        // Only rows that survive cleaning count: with max_rows 2, the third such row throws before
        // it is consumed.
        if (++kept > caps.max_rows) throw IngestError(Failure::too_big);
        consume(GridRow{number, std::move(cells)});
    };
    const std::string ext = lower_ascii(path.extension().string());
    if (ext == ".xls")
        read_xls_any(path, caps, sink);
    else if (ext == ".pdf")
        detail::read_pdf(path, sink);
    else
        throw IngestError(Failure::unsupported, ext);
    // Also reached when the reader delivered rows but all were blank.
    if (kept == 0) throw IngestError(Failure::empty);
}

Grid read_grid(const fs::path& path, const Caps& caps) {
    Grid grid;
    for_each_row(path, caps, [&](GridRow&& row) { grid.push_back(std::move(row)); });
    return grid;
}

}  // namespace tessary
