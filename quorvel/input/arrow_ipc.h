// A small Arrow IPC stream codec for tables of nullable text columns: the read worker
// writes one, the engine reads it back into a DuckDB table. The reader trusts nothing
// it is given: every length, offset and flatbuffer is checked before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "duck.h"

namespace quorvel::arrow_ipc {

namespace detail {
// The codec's own access to the buffers of batches.
struct Access;
}  // namespace detail

// The stream is cut short, damaged, or not a stream of text columns.
class StreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a stream's bytes go.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual void write(const void* data, size_t size) = 0;
    virtual void flush() {}
};

// Where a stream's bytes come from.
class Source {
  public:
    virtual ~Source() = default;
    // Up to `size` bytes; 0 only at the end of the stream.
    virtual size_t read_some(void* data, size_t size) = 0;
};

// Buffered writes to a descriptor that the caller owns.
class FdSink : public Sink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    ~FdSink() override;
    void write(const void* data, size_t size) override;
    void flush() override;

  private:
    int fd_;
    std::string buffer_;
};

// Buffered reads from a descriptor that the caller owns.
class FdSource : public Source {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    size_t read_some(void* data, size_t size) override;
    // One line without its line feed; nullopt when the stream ends before any byte.
    // A line longer than `max_bytes` is a StreamError.
    std::optional<std::string> read_line(size_t max_bytes);

  private:
    bool fill();
    int fd_;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    size_t begin_ = 0, end_ = 0;
};

class StringSink : public Sink {
  public:
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

class StringSource : public Source {
  public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t read_some(void* data, size_t size) override;

  private:
    std::string bytes_;
    size_t pos_ = 0;
};

// A record batch being built, column by column; every column must end with the same
// number of rows before it is written.
class TextBatch {
  public:
    explicit TextBatch(size_t columns);
    void append(size_t column, std::string_view value);
    void append_null(size_t column);
    size_t rows() const;
    size_t columns() const { return columns_.size(); }
    void clear();

  private:
    friend class StreamWriter;
    friend struct detail::Access;
    struct Column {
        std::vector<uint8_t> validity;
        std::vector<int32_t> offsets{0};
        // The text in pieces, written one after the other: a batch built from many
        // chunks never moves the text it already holds.
        std::vector<std::string> data{1};
        size_t bytes = 0;
        int64_t nulls = 0;
        size_t rows = 0;
    };
    void set_valid(Column& column, bool valid);
    std::vector<Column> columns_;
};

class StreamWriter {
  public:
    // Writes the schema: one nullable text column per name.
    StreamWriter(Sink& sink, const std::vector<std::string>& columns);
    void write(const TextBatch& batch);
    // The end-of-stream marker, then a flush.
    void finish();

  private:
    friend struct detail::Access;
    // What a record batch's metadata says of one of its columns.
    struct ColumnShape {
        int64_t nulls = 0;
        size_t text_bytes = 0;
    };
    // The message's prefix and metadata; the columns' bodies follow, in order.
    void batch_metadata(int64_t rows, const std::vector<ColumnShape>& columns);
    // One column's three buffers, the text in pieces; validity is empty without nulls.
    void column_body(std::string_view validity, std::string_view offsets,
                     const std::vector<std::string_view>& text);
    void message_metadata(const uint8_t* meta, size_t meta_size);
    // Each buffer of the body is one or more pieces, padded as a whole.
    void buffer(const std::vector<std::string_view>& pieces);
    Sink& sink_;
    size_t columns_;
};

// One decoded record batch; its cells are views into the batch's own body.
class Batch {
  public:
    int64_t rows() const { return rows_; }
    bool is_null(size_t column, int64_t row) const;
    std::string_view value(size_t column, int64_t row) const;

  private:
    friend class StreamReader;
    friend struct detail::Access;
    struct Column {
        const uint8_t* validity = nullptr;  // nullptr: no nulls
        const uint8_t* offsets = nullptr;
        const char* data = nullptr;
    };
    // A body's storage, 8-byte aligned. A large one is mapped from the system and given
    // back whole when the batch goes: from the allocator's heap, the bodies of a long
    // stream stayed with the process (a few hundred megabytes at four million rows)
    // long after their rows were copied.
    class Body {
      public:
        Body() = default;
        explicit Body(size_t bytes);
        ~Body();
        Body(Body&& other) noexcept;
        Body& operator=(Body&& other) noexcept;
        uint64_t* get() const { return words_; }

      private:
        uint64_t* words_ = nullptr;
        size_t mapped_ = 0;  // 0: from new[]
    };
    Body body_;
    std::vector<Column> columns_;
    int64_t rows_ = 0;
};

class StreamReader {
  public:
    // Reads and checks the schema.
    explicit StreamReader(Source& source);
    const std::vector<std::string>& columns() const { return columns_; }
    // The next batch, or nullopt after the end-of-stream marker.
    std::optional<Batch> next();

  private:
    bool read_exact(void* data, size_t size, bool eof_ok);
    std::vector<uint8_t> read_metadata(bool& end_of_stream);
    Source& source_;
    std::vector<std::string> columns_;
    bool done_ = false;
};

// Streams the result of `sql_query` (text columns only) as one Arrow stream, in
// batches of at most `batch_rows` rows, fewer only when a column's text would outgrow
// 32-bit offsets. Chunks are fetched while the ones before them are copied into the
// batch on several threads. Returns the number of rows written.
int64_t write_query(Connection& con, const std::string& sql_query, Sink& sink, size_t batch_rows);

// Streams every row of table `table` of `db` exactly as write_query would stream
// "SELECT * FROM table". A table of a few columns that fits one batch has each column
// fetched on a connection of its own, side by side.
int64_t write_table(Database& db, Connection& con, const std::string& table, Sink& sink,
                    size_t batch_rows);

// Streams the rows of a streamed `result` (text columns only) under `names`, in
// batches as write_query cuts them. When fetching fails part-way, the stream still
// ends after the batches written so far and the failure travels on: the reader learns
// from elsewhere that the rows are not all there.
int64_t write_result(Result& result, const std::vector<std::string>& names, Sink& sink,
                     size_t batch_rows);

namespace detail {
// write_query and write_table with batches cut once a column holds `flush_bytes` of
// text; the public ones cut at half the 32-bit offset range.
int64_t write_query(Connection& con, const std::string& sql_query, Sink& sink, size_t batch_rows,
                    size_t flush_bytes);
int64_t write_table(Database& db, Connection& con, const std::string& table, Sink& sink,
                    size_t batch_rows, size_t flush_bytes);
}  // namespace detail

// Creates (or replaces) table `name` with one text column per stream column, holding
// every row of the stream in stream order. DuckDB scans the batches as slices on
// its own threads while the next batch is read; rows keep their order as long as
// the connection preserves insertion order (its default). Returns the number of rows
// read. A damaged stream is a StreamError; a failure creates no table.
int64_t read_into_table(Connection& con, const std::string& name, StreamReader& reader);

}  // namespace quorvel::arrow_ipc
