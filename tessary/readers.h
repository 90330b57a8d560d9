// The readers behind read_grid, one per kind of content. Each hands its rows, raw, to a
// sink; read_grid cleans them, drops the empty ones and holds the caps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::detail {

using RowSink = std::function<void(int64_t number, std::vector<std::string>&& cells)>;

// Real Excel 97 (BIFF) workbooks: the sheet with the most non-empty cells.
void read_xls(const std::filesystem::path& path, const RowSink& sink);
// Every "tr" of an HTML document, its "td" and "th" as cells.
void read_html_table(std::string_view utf8, const RowSink& sink);
// Delimited text with a sniffed delimiter.
void read_delimited(std::string_view utf8, const RowSink& sink);
// PDF statements: ruled tables, else the lines of the page split at wide gaps.
void read_pdf(const std::filesystem::path& path, const RowSink& sink);

}  // namespace tessary::detail
