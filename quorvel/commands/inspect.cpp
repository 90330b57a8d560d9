/*
 * Reads one file into a table and prints what the load found out about it, followed by the first
 * rows. The handler starts the read before it opens the engine's connection, imports the result as
 * table t and hands the filled TableInfo to print. The heading, notes and column list come from
 * that TableInfo, while the sample rows are queried from the table it names, so the table has to
 * be loaded on the same connection first. Read failures become one error line and the refused exit
 * code.
 */
#include "inspect.h"

#include <filesystem>
#include <iostream>
#include <string>

#include "command.h"
#include "errors.h"
#include "i18n.h"
#include "isolate.h"

namespace quorvel::inspect {

namespace {

constexpr size_t CELL_CHARS = 24;

// The first `count` characters (not bytes) of UTF-8 text.
std::string first_chars(const std::string& text, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes in UTF-8 have the form 10xxxxxx, so a byte with other top bits begins
        // a character.
        bool starts_char = (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80;
        // Cuts only when one more character begins after `count` of them, so a text of exactly
        // `count` characters comes back whole and a multi-byte character is never split.
        if (starts_char && chars++ == count) return text.substr(0, i);
    }
    return text;
}

std::string shown_delimiter(char delimiter) {
    std::string shown = "'";
    // A raw tab between the quotes would look like blank space, so it is spelled as backslash and
    // t.
    shown += delimiter == '\t' ? std::string("\\t") : std::string(1, delimiter);
    return shown + "'";
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

void print_first_rows(Connection& con, const load::TableInfo& info, int64_t rows,
                      std::ostream& out) {
    Result result = con.query("SELECT * FROM " + q(info.name) + " LIMIT " + std::to_string(rows));
    for (idx_t row = 0; row < result.row_count(); ++row) {
        std::vector<std::string> cells;
        for (idx_t col = 0; col < result.column_count(); ++col) {
            // NULL and the empty string both print as an empty cell.
            cells.push_back(first_chars(result.text(col, row).value_or(""), CELL_CHARS));
        }
        out << "  " << joined(cells, " | ") << '\n';
    }
}

int cmd_inspect(command::Context& ctx) {
    const std::string& file = ctx.arg("FILE");
    load::TableInfo info;
    try {
        // The worker reads while the engine opens its database.
        isolate::PendingReads read({{file, "t"}});
        // One file was asked for, so the first entry is its table.
        info = read.import(ctx.connect(0)).front();
    } catch (const FileSystemError& error) {
        command::print_error(
            i18n::tr("couldn't read {file}: {detail}", {{"file", file}, {"detail", error.what()}}));
        return code(Exit::refused);
    } catch (const std::filesystem::filesystem_error& error) {
        // The code's message is used instead of what(), which can carry the path that the line
        // already names.
        command::print_error(i18n::tr("couldn't read {file}: {detail}",
                                      {{"file", file}, {"detail", error.code().message()}}));
        return code(Exit::refused);
    }
    // This must be the connection that import filled, because print queries table t on it.
    print(ctx.connect(0), info, ctx.integer("--rows"), std::cout);
    return code(Exit::ok);
}

const command::Registration registration{{
    .name = "inspect",
    .help = "Show how a file is read: its rows, header, delimiter, columns and first rows",
    .positionals = {{.name = "FILE", .help = "The file to look at"}},
    .options = {{.name = "--rows",
                 .metavar = "N",
                 .help = "How many rows to show (default: 5)",
                 .default_value = "5",
                 .check = command::check_integer}},
    .reads_files = true,
    .handler = cmd_inspect,
}};

}  // namespace

void print(Connection& con, const load::TableInfo& info, int64_t rows, std::ostream& out) {
    std::string name = info.path.filename().string();
    const i18n::Values args = {
        {"name", name}, {"rows", i18n::num(info.rows)}, {"line", std::to_string(info.header_line)}};
    out << (info.rows == 1 ? i18n::tr("{name}: 1 row, header on line {line}", args)
                           : i18n::tr("{name}: {rows} rows, header on line {line}", args));
    if (info.delimiter) {
        out << i18n::tr(", delimiter {delim}", {{"delim", shown_delimiter(*info.delimiter)}});
    }
    out << '\n';
    // The header takes one of Excel's rows, so the limit itself is already one too many: 1,048,576
    // rows less the 1,048,575 that fit leaves 1 lost.
    if (info.rows >= load::EXCEL_MAX_ROWS) {
        // clang-format off
        out << "  ! " << i18n::tr("More rows than Excel can hold ({max}). Excel warns about this, but if you save it anyway, {n} of them are gone.",
                                  {{"max", i18n::num(load::EXCEL_MAX_ROWS)},
                                   {"n", i18n::num(info.rows - (load::EXCEL_MAX_ROWS - 1))}})
            << '\n';
        // clang-format on
    }
    for (const auto& note : info.notes) out << "  ! " << note << '\n';
    out << i18n::tr("Columns: {columns}", {{"columns", joined(info.columns, ", ")}}) << '\n';
    print_first_rows(con, info, rows, out);
}

}  // namespace quorvel::inspect
