/*
 * Loads rows that arrive one at a time into a DuckDB table of text columns while the header row is
 * still unknown. The first rows are held back until there are enough to find the header; then the
 * table is created under temporary column names, the held rows below the header are written, and
 * later rows go straight to the appender. Finishing comes after the last row: it writes what is
 * still buffered, cuts a header that runs too far right and gives the columns their real names.
 * finish_table wraps that step and turns an empty grid or an empty header row into a LoadError.
 */
#include "grid_builder.h"

#include <algorithm>

#include "errors.h"
#include "i18n.h"
#include "load.h"

namespace quorvel::load {

namespace {

// Stand in until finish, since the real names depend on how many columns are kept. Column 0 is
// `__grid_1`.
std::string temporary_name(size_t column) {
    return "__grid_" + std::to_string(column + 1);
}

}  // namespace

// Rows gathered into one DuckDB chunk of text vectors, appended whole when full.
struct GridBuilder::Append {
    Append(Connection& con, const std::string& table, size_t columns)
        : appender(con, table), columns(columns) {
        std::vector<duckdb_logical_type> types;
        for (size_t c = 0; c < columns; ++c)
            types.push_back(duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR));
        chunk = duckdb_create_data_chunk(types.data(), columns);
        // The handles belong to the caller and are no longer needed once the chunk has been
        // created.
        for (auto& t : types) duckdb_destroy_logical_type(&t);
        capacity = duckdb_vector_size();
        for (size_t c = 0; c < columns; ++c) {
            duckdb_vector v = duckdb_data_chunk_get_vector(chunk, c);
            // Without this call the validity mask may not exist, and row would have nowhere to
            // mark a NULL.
            duckdb_vector_ensure_validity_writable(v);
            vectors.push_back(v);
            validity.push_back(duckdb_vector_get_validity(v));
        }
    }
    // Rows still in the chunk are not written here; finish calls flush first, while discard lets
    // them go.
    ~Append() { duckdb_destroy_data_chunk(&chunk); }

    // Missing and empty cells both become NULL, and cells past the last column are ignored. With
    // three columns, the cells `1` and an empty one are stored as 1, NULL, NULL.
    void row(const std::vector<std::string>& cells) {
        for (size_t c = 0; c < columns; ++c) {
            if (c < cells.size() && !cells[c].empty())
                duckdb_vector_assign_string_element_len(vectors[c], size, cells[c].data(),
                                                        cells[c].size());
            else
                duckdb_validity_set_row_invalid(validity[c], size);
        }
        if (++size == capacity) flush();
    }

    void flush() {
        if (size == 0) return;
        duckdb_data_chunk_set_size(chunk, size);
        if (duckdb_append_data_chunk(appender.raw(), chunk) == DuckDBError)
            throw DuckError(duckdb_appender_error(appender.raw()), DUCKDB_ERROR_INVALID_INPUT);
        // A reset can replace the vectors' buffers, so the cached vectors and masks are fetched
        // again before the next row is written.
        duckdb_data_chunk_reset(chunk);
        for (size_t c = 0; c < columns; ++c) {
            vectors[c] = duckdb_data_chunk_get_vector(chunk, c);
            duckdb_vector_ensure_validity_writable(vectors[c]);
            validity[c] = duckdb_vector_get_validity(vectors[c]);
        }
        size = 0;
    }

    Appender appender;
    size_t columns;
    duckdb_data_chunk chunk = nullptr;
    idx_t capacity = 0, size = 0;
    std::vector<duckdb_vector> vectors;
    std::vector<uint64_t*> validity;
};

GridBuilder::GridBuilder(Connection& con, std::string table)
    : con_(con), table_(std::move(table)) {}

// Defined here because destroying append_ needs the complete Append type.
GridBuilder::~GridBuilder() = default;

void GridBuilder::add(int64_t number, std::vector<std::string>&& cells) {
    ++rows_seen_;
    if (decided_) return body_row(cells);
    // The row's number is kept with it so that the header's position can be reported later.
    held_.emplace_back(number, std::move(cells));
    if (held_.size() >= GRID_HEAD_ROWS) decide_header();
}

void GridBuilder::decide_header() {
    decided_ = true;
    if (held_.empty()) return;
    std::vector<std::vector<std::string>> rows;
    rows.reserve(held_.size());
    for (const auto& [number, cells] : held_) rows.push_back(cells);
    const size_t index = detect_header(rows);
    header_line_ = held_[index].first;
    header_ = std::move(held_[index].second);
    // header_ keeps its full width while the table is capped; finish compares the two to tell a
    // stray header cell from data that is really too wide.
    columns_ = std::min<size_t>(header_.size(), MAX_COLUMNS);
    if (columns_ > 0) {
        std::string columns;
        for (size_t c = 0; c < columns_; ++c)
            columns += (c ? ", " : "") + q(temporary_name(c)) + " VARCHAR";
        con_.exec("CREATE OR REPLACE TABLE " + q(table_) + " (" + columns + ")");
        // The appender opens the table by name, so the table has to exist by now. A header without
        // cells creates neither, and body_row then only measures widths.
        append_ = std::make_unique<Append>(con_, table_, columns_);
    }
    // Rows above the header are dropped.
    for (size_t r = index + 1; r < held_.size(); ++r) body_row(held_[r].second);
    held_.clear();
    held_.shrink_to_fit();
}

void GridBuilder::body_row(const std::vector<std::string>& cells) {
    // Measured before the row is written, because Append ignores the cells past its last column.
    widest_body_ = std::max(widest_body_, cells.size());
    if (append_) append_->row(cells);
}

GridBuilder::Finished GridBuilder::finish(const std::string& file_name) {
    // A grid shorter than GRID_HEAD_ROWS gets its header chosen only now.
    if (!decided_) decide_header();
    Finished out;
    out.header_line = header_line_;
    if (columns_ == 0) return out;
    append_->flush();
    // The appender is released before the statements below replace or alter its table.
    append_.reset();

    std::vector<std::string> header = header_;
    size_t keep = columns_;
    if (header.size() > static_cast<size_t>(MAX_COLUMNS)) {
        if (widest_body_ > static_cast<size_t>(MAX_COLUMNS))
            throw LoadError(i18n::tr(
                "{name} has {n} columns; Quorvel reads at most {max}. Is it the right file?",
                {{"name", file_name},
                 {"n", i18n::num(static_cast<int64_t>(header.size()))},
                 {"max", i18n::num(MAX_COLUMNS)}}));
        // A stray cell far to the right of the header has no data under it: cut there.
        keep = std::max<size_t>(1, widest_body_);
        while (keep > 1 && is_blank_name(header[keep - 1])) --keep;
        // Set only when the header was cut, which is how finish_table knows to add its note.
        out.kept_header = keep;
        std::string select;
        for (size_t c = 0; c < keep; ++c) select += (c ? ", " : "") + q(temporary_name(c));
        con_.exec("CREATE OR REPLACE TABLE " + q(table_) + " AS SELECT " + select + " FROM " +
                  q(table_));
    }
    header.resize(keep);
    // Names are made unique after the cut, so cells that were dropped can't affect those that
    // stay.
    const std::vector<std::string> names = dedupe(header);
    for (size_t c = 0; c < keep; ++c)
        con_.exec("ALTER TABLE " + q(table_) + " RENAME COLUMN " + q(temporary_name(c)) + " TO " +
                  q(names[c]));
    out.columns = keep;
    return out;
}

// Also works when no table was ever created.
void GridBuilder::discard() {
    append_.reset();
    try {
        con_.exec("DROP TABLE IF EXISTS " + q(table_));
    } catch (const DuckError&) {
        // The failure that brought us here is the one to report.
    }
}

GridTable finish_table(GridBuilder& builder, const std::string& file_name) {
    // Checked before finish, which reports zero columns for no rows as well and would lead to the
    // message about missing column names.
    if (builder.rows_seen() == 0)
        throw LoadError(i18n::tr("{name} is empty.", {{"name", file_name}}));
    const GridBuilder::Finished finished = builder.finish(file_name);
    if (finished.columns == 0) {
        builder.discard();
        throw LoadError(
            i18n::tr("Couldn't find column names in {name}: the row where they should be is empty.",
                     {{"name", file_name}}));
    }
    GridTable out;
    out.header_line = finished.header_line;
    if (finished.kept_header)
        out.notes.push_back(i18n::tr(
            "{file}: header cells past column {n} have no data under them and were left out.",
            {{"file", file_name}, {"n", i18n::num(static_cast<int64_t>(*finished.kept_header))}}));
    return out;
}

}  // namespace quorvel::load
