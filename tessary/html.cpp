// HTML saved under an .xls name, as web banking and marketplace back offices export it:
// every table row becomes a grid row. Parsed as a stream, so a large export is never
// held as a document tree.
#include <libxml/HTMLparser.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "models.h"
#include "readers.h"

namespace tessary::detail {

namespace {

struct Row {
    std::vector<std::string> cells;
    bool in_cell = false;
};

struct State {
    const RowSink* sink = nullptr;
    std::vector<Row> rows;  // open rows, innermost last (tables nest)
    int skipped = 0;        // depth inside script and style, whose text is no cell's
    int64_t number = 0;
    std::exception_ptr failure;
};

bool is(const xmlChar* name, const char* wanted) {
    return xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(wanted)) == 0;
}

void on_start(void* ctx, const xmlChar* name, const xmlChar**) {
    auto& s = *static_cast<State*>(ctx);
    if (is(name, "script") || is(name, "style")) {
        ++s.skipped;
    } else if (is(name, "tr")) {
        s.rows.emplace_back();
    } else if ((is(name, "td") || is(name, "th")) && !s.rows.empty()) {
        s.rows.back().cells.emplace_back();
        s.rows.back().in_cell = true;
    }
}

void on_end(void* ctx, const xmlChar* name) {
    auto& s = *static_cast<State*>(ctx);
    if (s.failure) return;
    if (is(name, "script") || is(name, "style")) {
        if (s.skipped > 0) --s.skipped;
    } else if (is(name, "tr") && !s.rows.empty()) {
        Row row = std::move(s.rows.back());
        s.rows.pop_back();
        try {
            (*s.sink)(++s.number, std::move(row.cells));
        } catch (...) {
            s.failure = std::current_exception();
        }
    } else if ((is(name, "td") || is(name, "th")) && !s.rows.empty()) {
        s.rows.back().in_cell = false;
    }
}

void on_text(void* ctx, const xmlChar* text, int length) {
    auto& s = *static_cast<State*>(ctx);
    if (s.skipped > 0 || s.rows.empty() || !s.rows.back().in_cell) return;
    s.rows.back().cells.back().append(reinterpret_cast<const char*>(text), length);
}

}  // namespace

void read_html_table(std::string_view utf8, const RowSink& sink) {
    State state;
    state.sink = &sink;
    htmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = on_start;
    handler.endElement = on_end;
    handler.characters = on_text;
    handler.cdataBlock = on_text;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> ctx(
        htmlCreatePushParserCtxt(&handler, &state, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8),
        htmlFreeParserCtxt);
    if (!ctx) throw IngestError(Failure::not_a_sheet);
    // The text is UTF-8 already; a meta charset in it must not switch the decoding, and
    // nothing is ever fetched.
    htmlCtxtUseOptions(ctx.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                      HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC |
                                      HTML_PARSE_NOBLANKS);
    constexpr size_t SLICE = 65536;
    for (size_t at = 0; at < utf8.size() && !state.failure; at += SLICE) {
        const size_t n = std::min(SLICE, utf8.size() - at);
        htmlParseChunk(ctx.get(), utf8.data() + at, static_cast<int>(n), 0);
    }
    if (!state.failure) htmlParseChunk(ctx.get(), nullptr, 0, 1);
    if (state.failure) std::rethrow_exception(state.failure);
    if (state.number == 0) throw IngestError(Failure::not_a_sheet);
}

}  // namespace tessary::detail
