// Turns the rows of a spreadsheet or PDF into a DuckDB table of text: the header is found
// among the first rows, and every later row goes straight into the table, so that no more
// than those first rows are ever held as separate strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duck.h"

namespace quorvel::load {

constexpr size_t GRID_HEAD_ROWS = 2000;

class GridBuilder {
  public:
    // Builds table `table` of `con`; the table exists once the header is decided.
    GridBuilder(Connection& con, std::string table);
    ~GridBuilder();
    GridBuilder(GridBuilder&&) = delete;
    GridBuilder(const GridBuilder&) = delete;

    // One row with its number; its trailing blank cells already dropped.
    void add(int64_t number, std::vector<std::string>&& cells);
    int64_t rows_seen() const { return rows_seen_; }

    struct Finished {
        int64_t header_line = 0;
        size_t columns = 0;                 // 0: the header row is empty, no table is left
        std::optional<size_t> kept_header;  // header cells kept when a stray tail was cut
    };
    // Decides the header when fewer rows came than it waits for, completes the table and
    // names its columns. A header wider than MAX_COLUMNS with body rows as wide is refused
    // with the "has {n} columns" sentence for `file_name`.
    Finished finish(const std::string& file_name);
    // Removes the table, for a sheet that was not chosen or a read that failed.
    void discard();

  private:
    struct Append;
    void decide_header();
    void body_row(const std::vector<std::string>& cells);

    Connection& con_;
    std::string table_;
    int64_t rows_seen_ = 0;
    bool decided_ = false;
    std::vector<std::pair<int64_t, std::vector<std::string>>> held_;
    std::vector<std::string> header_;
    int64_t header_line_ = 0;
    size_t columns_ = 0;
    size_t widest_body_ = 0;
    std::unique_ptr<Append> append_;
};

// What a grid-shaped read leaves besides its table.
struct GridTable {
    int64_t header_line = 1;
    std::vector<std::string> notes;
};

// Finishes the builder's table for the file `file_name`: a builder that saw no rows, or a
// header row without names, is refused; a cut header adds its note.
GridTable finish_table(GridBuilder& builder, const std::string& file_name);

}  // namespace quorvel::load
