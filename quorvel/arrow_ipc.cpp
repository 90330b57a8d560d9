/*
 * Carries tables of text columns between DuckDB and the Arrow IPC stream format. write_query()
 * gathers result chunks in a TextBatch and passes each full batch to StreamWriter, while
 * read_into_table() takes batches from StreamReader and appends them to a table. A stream is a
 * schema message, any number of record batches and an end marker; the writer's constructor sends
 * the schema, and finish() must be the last call. StreamReader checks lengths, offsets and UTF-8
 * before handing out a batch, which is why the Batch accessors check nothing themselves. Stream
 * problems are thrown as StreamError, database ones as DuckError.
 */
#include "arrow_ipc.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "arrow_format_generated.h"

namespace quorvel::arrow_ipc {

namespace fb = quorvel::arrow_fb;

namespace {

// Stands before the length of each message, including the zero length that ends the stream.
constexpr uint32_t CONTINUATION = 0xFFFFFFFFu;
// Metadata and every body buffer are padded to this multiple, and the reader rejects metadata or
// body lengths that are not.
constexpr size_t ALIGN = 8;
// A schema of a few thousand column names is well under a megabyte; anything near
// this is damage, not data.
constexpr uint32_t MAX_METADATA_BYTES = 64u << 20;
constexpr size_t MAX_COLUMNS = 100000;
// Offsets are 32-bit; a body may still hold many columns of that size.
constexpr int64_t MAX_BODY_BYTES = int64_t{1} << 40;
// The body is read in steps, so a damaged length costs memory only for bytes that
// actually arrive.
constexpr size_t READ_STEP = size_t{16} << 20;
// The last offset of a column equals its total text bytes, so the text may not outgrow a signed
// 32-bit number.
constexpr size_t TEXT_LIMIT = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// Rounds up to the next multiple of eight: 0 stays 0, 5 becomes 8, 8 stays 8.
size_t padded(size_t n) {
    return (n + ALIGN - 1) / ALIGN * ALIGN;
}

// Shifts put the low byte first whatever the byte order of the machine; get_u32() is the inverse.
void put_u32(Sink& sink, uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    sink.write(bytes, 4);
}

uint32_t get_u32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// Copied with memcpy because a buffer's place in the body is not checked for alignment, so a
// direct int32_t read could be misaligned.
int32_t offset_at(const uint8_t* offsets, int64_t i) {
    int32_t value;
    std::memcpy(&value, offsets + 4 * i, 4);
    return value;
}

// Each stream column holds valid UTF-8 once its whole text is valid and every offset
// falls on the start of a character.
bool valid_utf8(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // The lead byte gives the length. C0 and C1 could only start overlong forms, F5 and above
        // would pass U+10FFFF, and 80 to BF never start a character, so these all fall through to
        // false.
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, cp = c & 0x07;
        else
            return false;
        // A character cut off at the end: E2 followed by a single last byte leaves two bytes where
        // three are needed.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // Rejects longer forms than needed, surrogates and values past the Unicode range. E0 80 80
        // decodes to 0, below 0x800; ED A0 80 decodes to D800, a surrogate. Two-byte forms need no
        // test, since the smallest lead, C2, already yields 0x80.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// Owns one VARCHAR type handle. Copying is disabled because two owners would destroy the same
// handle twice.
struct LogicalType {
    LogicalType() : type(duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR)) {}
    ~LogicalType() { duckdb_destroy_logical_type(&type); }
    LogicalType(const LogicalType&) = delete;
    LogicalType& operator=(const LogicalType&) = delete;
    duckdb_logical_type type;
};

// Owns a chunk, whether fetched or created. The handle may be null, which is what a fetch returns
// at the end of a result.
struct DataChunk {
    explicit DataChunk(duckdb_data_chunk chunk) : chunk(chunk) {}
    ~DataChunk() {
        if (chunk) duckdb_destroy_data_chunk(&chunk);
    }
    DataChunk(const DataChunk&) = delete;
    DataChunk& operator=(const DataChunk&) = delete;
    duckdb_data_chunk chunk;
};

// Runs the query in streaming mode, so that rows are produced as chunks are fetched instead of
// being collected in memory first.
Result stream_result(Connection& con, const std::string& sql_query) {
    Prepared stmt = con.prepare(sql_query);
    duckdb_pending_result pending;
    if (duckdb_pending_prepared_streaming(stmt.raw(), &pending) == DuckDBError) {
        // The text belongs to the pending result, so it is copied before that is destroyed.
        std::string message = duckdb_pending_error(pending) ? duckdb_pending_error(pending) : "";
        duckdb_destroy_pending(&pending);
        throw DuckError(message.empty() ? "query failed" : message, DUCKDB_ERROR_INVALID_INPUT);
    }
    duckdb_result result;
    duckdb_state state = duckdb_execute_pending(pending, &result);
    duckdb_destroy_pending(&pending);
    // Wrapped before the state is checked, so the error path leaves the handle with an owner too.
    Result owned(result);
    if (state == DuckDBError) {
        const char* error = duckdb_result_error(&result);
        throw DuckError(error ? error : "query failed", duckdb_result_error_type(&result));
    }
    return owned;
}

// Rows [first, first + count) of a chunk of text columns, appended to the batch.
void append_rows(TextBatch& batch, duckdb_data_chunk chunk, idx_t first, idx_t count) {
    // DuckDB keeps a chunk as one vector per column, so the copy goes column by column. Every
    // column receives `count` entries, which keeps the batch's columns equally long.
    for (idx_t c = 0; c < batch.columns(); ++c) {
        duckdb_vector vector = duckdb_data_chunk_get_vector(chunk, c);
        auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vector));
        // A null mask means that no row in this vector is null.
        uint64_t* validity = duckdb_vector_get_validity(vector);
        for (idx_t r = first; r < first + count; ++r) {
            if (validity && !duckdb_validity_row_is_valid(validity, r)) {
                batch.append_null(c);
            } else {
                // Points at the slot instead of copying it: short strings are stored inside
                // duckdb_string_t itself, so a view taken from a local copy would refer to that
                // copy's bytes.
                duckdb_string_t* s = &strings[r];
                batch.append(c, {duckdb_string_t_data(s), duckdb_string_t_length(*s)});
            }
        }
    }
}

}  // namespace

// ---- byte sinks and sources ----

FdSink::~FdSink() {
    // A destructor must not throw, so a failure here goes unreported. Whoever needs to know about
    // it calls flush() first, as StreamWriter::finish() does.
    try {
        flush();
    } catch (...) {
    }
}

void FdSink::write(const void* data, size_t size) {
    // Gathers small pieces up to 1 MiB. With 600 KiB buffered, a piece of 500 KiB would exceed
    // that, so the buffer goes out first. A piece above 1 MiB also takes this branch, so the
    // direct write below cannot overtake buffered bytes.
    if (buffer_.size() + size > (1 << 20)) flush();
    if (size > (1 << 20)) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            // A signal interrupted the call before any byte was written, so the same piece is
            // tried again. A partial write instead advances p and loops.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw StreamError(std::string("writing the stream failed: ") +
                                  std::strerror(errno));
            p += n;
            size -= static_cast<size_t>(n);
        }
        return;
    }
    buffer_.append(static_cast<const char*>(data), size);
}

void FdSink::flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Emptied before the throw; otherwise the destructor's flush() would send the same
            // bytes again from the start.
            buffer_.clear();
            throw StreamError(std::string("writing the stream failed: ") + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

// Overwrites the whole buffer, so it may be called only when begin_ equals end_. Returns false at
// the end of the input, with the buffer left empty.
bool FdSource::fill() {
    while (true) {
        ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw StreamError(std::string("reading the stream failed: ") + std::strerror(errno));
        begin_ = 0;
        end_ = static_cast<size_t>(n);
        return n > 0;
    }
}

// May return fewer bytes than asked for: with 10 bytes buffered, a request for 100 gets those 10.
// Zero means the end of the input, so callers that need an exact count must loop, as read_exact()
// does.
size_t FdSource::read_some(void* data, size_t size) {
    if (begin_ == end_) {
        // Large reads skip the buffer.
        if (size >= buffer_.size()) {
            while (true) {
                ssize_t n = ::read(fd_, data, size);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0)
                    throw StreamError(std::string("reading the stream failed: ") +
                                      std::strerror(errno));
                return static_cast<size_t>(n);
            }
        }
        if (!fill()) return 0;
    }
    size_t n = std::min(size, end_ - begin_);
    std::memcpy(data, buffer_.data() + begin_, n);
    begin_ += n;
    return n;
}

// Bytes after the newline stay in the buffer, so a later read_some() continues directly behind the
// line. The newline itself is neither returned nor counted against max_bytes.
std::optional<std::string> FdSource::read_line(size_t max_bytes) {
    std::string line;
    bool any = false;
    while (true) {
        if (begin_ == end_ && !fill()) {
            // Tells an input with nothing left from a last line that has no newline; the latter is
            // returned as it is.
            if (!any) return std::nullopt;
            return line;
        }
        any = true;
        const char* start = buffer_.data() + begin_;
        const void* nl = std::memchr(start, '\n', end_ - begin_);
        size_t take =
            nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : end_ - begin_;
        // Checked before appending, so the line never grows past the limit; a line of exactly
        // max_bytes still passes.
        if (line.size() + take > max_bytes) throw StreamError("the first line is too long");
        line.append(start, take);
        begin_ += take;
        if (nl) {
            ++begin_;
            return line;
        }
    }
}

// Keeps the same contract as FdSource: zero once all bytes have been handed out.
size_t StringSource::read_some(void* data, size_t size) {
    size_t n = std::min(size, bytes_.size() - pos_);
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

// ---- building batches ----

TextBatch::TextBatch(size_t columns) : columns_(columns) {}

// Adds one bit per row, lowest bit first, with a new byte at every eighth row: row 9 is bit 1 of
// byte 1. A set bit means a value, a clear one a null. `rows` is raised last because the bit
// position comes from the old count.
void TextBatch::set_valid(Column& column, bool valid) {
    if (column.rows % 8 == 0) column.validity.push_back(0);
    if (valid)
        column.validity.back() |= static_cast<uint8_t>(1u << (column.rows % 8));
    else
        ++column.nulls;
    ++column.rows;
}

// Stores each text's end offset: "ab", null, "c" add 2, 2, 3. The limit is tested before anything
// changes, so a throw leaves the column as it was.
void TextBatch::append(size_t column, std::string_view value) {
    Column& c = columns_.at(column);
    if (c.data.size() + value.size() > TEXT_LIMIT)
        throw StreamError("a column holds more text than one batch can carry");
    c.data.append(value);
    c.offsets.push_back(static_cast<int32_t>(c.data.size()));
    set_valid(c, true);
}

void TextBatch::append_null(size_t column) {
    Column& c = columns_.at(column);
    // Repeats the previous end, which gives the null an empty range and keeps one offset per row.
    c.offsets.push_back(static_cast<int32_t>(c.data.size()));
    set_valid(c, false);
}

// The first column speaks for all of them, so rows() is meaningful only once each column has its
// entry for the row. StreamWriter::write() refuses columns of differing length.
size_t TextBatch::rows() const {
    return columns_.empty() ? 0 : columns_.front().rows;
}

// The largest column rather than the sum, because the offset limit applies to each column
// separately.
size_t TextBatch::largest_column_bytes() const {
    size_t most = 0;
    for (const Column& c : columns_) most = std::max(most, c.data.size());
    return most;
}

void TextBatch::clear() {
    // Starts each column over from its default state; the number of columns stays.
    for (Column& c : columns_) c = Column{};
}

// ---- writing ----

StreamWriter::StreamWriter(Sink& sink, const std::vector<std::string>& columns)
    : sink_(sink), columns_(columns.size()) {
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<fb::Field>> fields;
    for (const std::string& name : columns) {
        // FlatBuffers cannot nest tables under construction, so name, type and children are
        // finished before the field that refers to them.
        auto field_name = builder.CreateString(name);
        auto type = fb::CreateUtf8(builder);
        auto children = builder.CreateVector(std::vector<flatbuffers::Offset<fb::Field>>{});
        fields.push_back(
            fb::CreateField(builder, field_name, true, fb::Type_Utf8, type.Union(), 0, children));
    }
    auto schema = fb::CreateSchema(builder, fb::Endianness_Little, builder.CreateVector(fields));
    builder.Finish(fb::CreateMessage(builder, fb::MetadataVersion_V5, fb::MessageHeader_Schema,
                                     schema.Union(), 0));
    // The schema leaves during construction, which puts it ahead of any batch. It has no body,
    // matching the body length of 0 given above.
    message(builder.GetBufferPointer(), builder.GetSize(), {});
}

// Pads each body piece exactly as write() does when it computes buffer offsets. The two must stay
// in step, or the offsets point at the wrong bytes.
void StreamWriter::message(const uint8_t* meta, size_t meta_size,
                           const std::vector<std::string_view>& body) {
    static const char zeros[ALIGN] = {};
    size_t meta_padded = padded(meta_size);
    put_u32(sink_, CONTINUATION);
    // The length includes the padding: metadata of 130 bytes is announced as 136 and followed by
    // six zeros.
    put_u32(sink_, static_cast<uint32_t>(meta_padded));
    sink_.write(meta, meta_size);
    sink_.write(zeros, meta_padded - meta_size);
    for (std::string_view piece : body) {
        sink_.write(piece.data(), piece.size());
        sink_.write(zeros, padded(piece.size()) - piece.size());
    }
}

void StreamWriter::write(const TextBatch& batch) {
    if (batch.columns() != columns_) throw StreamError("the batch does not fit the schema");
    const int64_t rows = static_cast<int64_t>(batch.rows());
    std::vector<fb::FieldNode> nodes;
    std::vector<fb::Buffer> buffers;
    std::vector<std::string_view> body;
    int64_t at = 0;
    // Records the true length but advances by the padded one. For the rows "ab" and "c" without
    // nulls, validity is 0 bytes at 0, the offsets are 12 bytes at 0 and the text is 3 bytes at
    // 16, for a body of 24. The pieces are views, so the batch must not change until message()
    // returns.
    auto add = [&](std::string_view piece) {
        buffers.emplace_back(at, static_cast<int64_t>(piece.size()));
        body.push_back(piece);
        at += static_cast<int64_t>(padded(piece.size()));
    };
    for (const TextBatch::Column& c : batch.columns_) {
        if (static_cast<int64_t>(c.rows) != rows)
            throw StreamError("the batch's columns differ in length");
        nodes.emplace_back(rows, c.nulls);
        // A column without nulls sends an empty validity buffer instead of leaving it out, because
        // the reader expects three buffers per column.
        add(c.nulls ? std::string_view(reinterpret_cast<const char*>(c.validity.data()),
                                       c.validity.size())
                    : std::string_view());
        add(std::string_view(reinterpret_cast<const char*>(c.offsets.data()),
                             c.offsets.size() * 4));
        add(c.data);
    }
    flatbuffers::FlatBufferBuilder builder;
    auto record = fb::CreateRecordBatch(builder, rows, builder.CreateVectorOfStructs(nodes),
                                        builder.CreateVectorOfStructs(buffers));
    // By now `at` is the padded total, which is the number of body bytes message() will write.
    builder.Finish(fb::CreateMessage(builder, fb::MetadataVersion_V5, fb::MessageHeader_RecordBatch,
                                     record.Union(), at));
    message(builder.GetBufferPointer(), builder.GetSize(), body);
}

// A marker with length zero ends the stream. Without it StreamReader reports a stream that breaks
// off, even when the last batch arrived whole.
void StreamWriter::finish() {
    put_u32(sink_, CONTINUATION);
    put_u32(sink_, 0);
    sink_.flush();
}

// ---- reading ----

bool Batch::is_null(size_t column, int64_t row) const {
    // next() leaves this pointer null for a column without nulls, so every row then counts as a
    // value.
    const uint8_t* validity = columns_[column].validity;
    return validity && !(validity[row / 8] & (1u << (row % 8)));
}

// The view points into the batch's own body and is valid only while the batch lives. The row must
// lie below rows(); next() has already shown that the offsets rise and stay inside the text.
std::string_view Batch::value(size_t column, int64_t row) const {
    const Column& c = columns_[column];
    int32_t begin = offset_at(c.offsets, row), end = offset_at(c.offsets, row + 1);
    return {c.data + begin, static_cast<size_t>(end - begin)};
}

// Loops because a source may deliver less than asked. Returns false only if eof_ok is set and not
// one byte came; an end after the first byte always throws.
bool StreamReader::read_exact(void* data, size_t size, bool eof_ok) {
    auto* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        size_t n = source_.read_some(p + got, size - got);
        if (n == 0) {
            if (got == 0 && eof_ok) return false;
            throw StreamError("the stream ends in the middle of a message");
        }
        got += n;
    }
    return true;
}

// Reads one message's prefix and metadata and leaves the source at the start of its body. Callers
// must test end_of_stream first, since the vector is then empty and holds no message.
std::vector<uint8_t> StreamReader::read_metadata(bool& end_of_stream) {
    uint8_t prefix[8];
    read_exact(prefix, 4, false);
    if (get_u32(prefix) != CONTINUATION) throw StreamError("the stream lacks a message marker");
    read_exact(prefix + 4, 4, false);
    uint32_t size = get_u32(prefix + 4);
    end_of_stream = size == 0;
    if (end_of_stream) return {};
    // Tested before the allocation, so a damaged length cannot request more than 64 MiB.
    if (size > MAX_METADATA_BYTES || size % ALIGN != 0)
        throw StreamError("a message's metadata length is out of range");
    std::vector<uint8_t> meta(size);
    read_exact(meta.data(), size, false);
    // The generated accessors follow offsets inside the bytes without checking them, so the
    // verifier has to run before GetMessage() is used.
    flatbuffers::Verifier verifier(meta.data(), meta.size());
    if (!fb::VerifyMessageBuffer(verifier)) throw StreamError("a message's metadata is damaged");
    const fb::Message* message = fb::GetMessage(meta.data());
    if (message->version() < fb::MetadataVersion_V4)
        throw StreamError("the stream uses an unsupported metadata version");
    // Message pointers refer into this vector, so the caller keeps it for as long as it uses them.
    return meta;
}

StreamReader::StreamReader(Source& source) : source_(source) {
    bool end = false;
    std::vector<uint8_t> meta = read_metadata(end);
    if (end) throw StreamError("the stream ends before its schema");
    const fb::Message* message = fb::GetMessage(meta.data());
    // Returns null when the message is of another kind, which the next test turns into an error.
    const fb::Schema* schema = message->header_as_Schema();
    if (!schema) throw StreamError("the stream does not start with a schema");
    if (message->body_length() != 0) throw StreamError("the schema carries a body");
    // offset_at() copies offsets without swapping bytes, so another byte order cannot be read.
    if (schema->endianness() != fb::Endianness_Little)
        throw StreamError("the stream is not little-endian");
    const auto* fields = schema->fields();
    if (!fields || fields->size() == 0 || fields->size() > MAX_COLUMNS)
        throw StreamError("the schema's number of columns is out of range");
    for (const fb::Field* field : *fields) {
        // Only plain Utf8 columns have the three-buffer layout that next() relies on; dictionary
        // columns and nested ones are refused here.
        if (!field->name() || field->type_type() != fb::Type_Utf8 || field->dictionary() ||
            (field->children() && field->children()->size() != 0))
            throw StreamError("the schema holds a column that is not plain text");
        std::string_view name(field->name()->c_str(), field->name()->size());
        if (!valid_utf8(reinterpret_cast<const unsigned char*>(name.data()), name.size()))
            throw StreamError("a column name is not valid UTF-8");
        columns_.emplace_back(name);
    }
}

std::optional<Batch> StreamReader::next() {
    // After the end marker the source is not touched again, so further calls return nothing and
    // leave any bytes behind the stream unread.
    if (done_) return std::nullopt;
    bool end = false;
    std::vector<uint8_t> meta = read_metadata(end);
    if (end) {
        done_ = true;
        return std::nullopt;
    }
    const fb::Message* message = fb::GetMessage(meta.data());
    const fb::RecordBatch* record = message->header_as_RecordBatch();
    if (!record) throw StreamError("the stream holds a message that is not a record batch");
    if (record->compression()) throw StreamError("the stream is compressed");
    const int64_t rows = record->length();
    const int64_t body_length = message->body_length();
    // Keeps rows + 1, the number of offsets, within 32 bits.
    if (rows < 0 || rows >= static_cast<int64_t>(TEXT_LIMIT))
        throw StreamError("a batch's row count is out of range");
    if (body_length < 0 || body_length > MAX_BODY_BYTES || body_length % ALIGN != 0)
        throw StreamError("a batch's body length is out of range");
    const size_t ncols = columns_.size();
    const auto* nodes = record->nodes();
    const auto* buffers = record->buffers();
    if (!nodes || nodes->size() != ncols || !buffers || buffers->size() != 3 * ncols)
        throw StreamError("a batch does not match the schema");

    Batch batch;
    batch.rows_ = rows;
    const size_t body_size = static_cast<size_t>(body_length);
    for (size_t have = 0; have < body_size;) {
        size_t step = std::min(READ_STEP, body_size - have);
        // The body grows in elements of eight bytes. The division is exact because READ_STEP and
        // the body length are both multiples of eight.
        batch.body_.resize((have + step) / 8);
        read_exact(reinterpret_cast<char*>(batch.body_.data()) + have, step, false);
        have += step;
    }
    // Taken only after the loop, since each resize may move the storage.
    const auto* base = reinterpret_cast<const uint8_t*>(batch.body_.data());
    // Resolves a buffer to its address and length after checking its bounds. Subtracting from the
    // body length avoids the overflow that offset + length could cause. In a body of 24, a buffer
    // at 16 may hold up to 8 bytes; 9 is refused. `need` is a minimum, so longer buffers pass.
    auto region = [&](size_t index, int64_t need) -> std::pair<const uint8_t*, int64_t> {
        const fb::Buffer* b = buffers->Get(static_cast<flatbuffers::uoffset_t>(index));
        if (b->offset() < 0 || b->length() < 0 || b->offset() > body_length ||
            b->length() > body_length - b->offset() || b->length() < need)
            throw StreamError("a batch's buffer lies outside its body");
        return {base + b->offset(), b->length()};
    };
    for (size_t col = 0; col < ncols; ++col) {
        const fb::FieldNode* node = nodes->Get(static_cast<flatbuffers::uoffset_t>(col));
        if (node->length() != rows || node->null_count() < 0 || node->null_count() > rows)
            throw StreamError("a batch's column length does not match the batch");
        Batch::Column column;
        // One bit per row, rounded up: 10 rows need 2 bytes. With a null count of zero the
        // buffer's content is ignored.
        auto validity = region(3 * col, node->null_count() ? (rows + 7) / 8 : 0);
        if (node->null_count()) column.validity = validity.first;
        // There is one more offset than rows, so 3 rows need 16 bytes. An empty batch may come
        // without offsets, and the column's pointer is then not set here.
        auto offsets = region(3 * col + 1, rows ? 4 * (rows + 1) : 0);
        auto data = region(3 * col + 2, 0);
        column.data = reinterpret_cast<const char*>(data.first);
        if (rows) {
            column.offsets = offsets.first;
            int32_t previous = offset_at(column.offsets, 0);
            if (previous != 0) throw StreamError("a batch's text offsets are out of range");
            for (int64_t i = 1; i <= rows; ++i) {
                int32_t current = offset_at(column.offsets, i);
                // Offsets that never fall and never pass the text's end are what lets value()
                // subtract them unchecked.
                if (current < previous || current > data.second)
                    throw StreamError("a batch's text offsets are out of range");
                // An offset on a continuation byte would split a character: in "é", stored as C3
                // A9, offset 1 points at A9. At the very end of the text there is no byte to look
                // at.
                if (current < data.second && (data.first[current] & 0xC0) == 0x80)
                    throw StreamError("a batch's text is not valid UTF-8");
                previous = current;
            }
            // One pass over the column's whole text is enough; with every offset on a character
            // start, each single value is valid as well.
            if (!valid_utf8(data.first, static_cast<size_t>(previous)))
                throw StreamError("a batch's text is not valid UTF-8");
        }
        batch.columns_.push_back(column);
    }
    // The columns point into body_, which travels with the batch; moving a vector keeps its
    // storage in place.
    return batch;
}

// ---- DuckDB ----

int64_t write_query(Connection& con, const std::string& sql_query, Sink& sink, size_t batch_rows) {
    // With zero, `take` below would be 0 and the inner loop would never advance.
    batch_rows = std::max<size_t>(batch_rows, 1);
    Result result = stream_result(con, sql_query);
    const idx_t ncols = result.column_count();
    std::vector<std::string> names;
    for (idx_t c = 0; c < ncols; ++c) {
        // Column types are checked before the writer exists, so a refused query has put nothing
        // into the sink.
        if (result.column_type(c) != DUCKDB_TYPE_VARCHAR)
            throw StreamError("the stream carries text columns only");
        names.push_back(result.column_name(c));
    }
    // Sends the schema right away, so a query without rows still produces a complete stream.
    StreamWriter writer(sink, names);
    TextBatch batch(ncols);
    int64_t total = 0;
    // Half the 32-bit offset range, so that one more chunk always fits.
    const size_t flush_bytes = TEXT_LIMIT / 2;
    while (true) {
        DataChunk chunk(duckdb_fetch_chunk(*result.raw()));
        // A missing chunk means either the end or a failure during streaming; only the result's
        // error text tells them apart.
        if (!chunk.chunk) {
            const char* error = duckdb_result_error(result.raw());
            if (error) throw DuckError(error, duckdb_result_error_type(result.raw()));
            break;
        }
        const idx_t size = duckdb_data_chunk_get_size(chunk.chunk);
        if (size == 0) break;
        for (idx_t first = 0; first < size;) {
            // Splits a chunk at the batch border. With batch_rows 3000 and chunks of 2048 rows,
            // the second chunk gives 952 rows to the first batch and 1096 to the next. A full
            // batch is cleared at once, so `take` is at least 1.
            const idx_t take = std::min<idx_t>(size - first, batch_rows - batch.rows());
            append_rows(batch, chunk.chunk, first, take);
            first += take;
            if (batch.rows() >= batch_rows || batch.largest_column_bytes() >= flush_bytes) {
                writer.write(batch);
                batch.clear();
            }
        }
        total += static_cast<int64_t>(size);
    }
    // Writes the last, partly filled batch; an empty one is not sent.
    if (batch.rows() > 0) writer.write(batch);
    writer.finish();
    return total;
}

// Creates the table from the schema before reading any batch, so a stream without rows leaves an
// empty table with the right columns. Returns the number of rows appended.
int64_t read_into_table(Connection& con, const std::string& name, StreamReader& reader) {
    const auto& columns = reader.columns();
    std::string create = "CREATE OR REPLACE TABLE " + q(name) + " (";
    for (size_t c = 0; c < columns.size(); ++c)
        create += (c ? ", " : "") + q(columns[c]) + " VARCHAR";
    con.exec(create + ")");

    // `types` holds bare handles for the C call while `owned` keeps them alive. The pointers are
    // needed because LogicalType cannot be copied.
    std::vector<std::unique_ptr<LogicalType>> owned;
    std::vector<duckdb_logical_type> types;
    for (size_t c = 0; c < columns.size(); ++c) {
        owned.push_back(std::make_unique<LogicalType>());
        types.push_back(owned.back()->type);
    }
    // One chunk is reused for all rows and refilled for each append.
    DataChunk chunk(duckdb_create_data_chunk(types.data(), types.size()));
    Appender appender(con, name);
    const int64_t vector_size = static_cast<int64_t>(duckdb_vector_size());
    int64_t total = 0;
    while (std::optional<Batch> batch = reader.next()) {
        // A batch can be larger than a DuckDB vector: 5000 rows with a vector size of 2048 are
        // appended as 2048, 2048 and 904.
        for (int64_t start = 0; start < batch->rows(); start += vector_size) {
            const int64_t count = std::min(vector_size, batch->rows() - start);
            duckdb_data_chunk_reset(chunk.chunk);
            for (size_t c = 0; c < columns.size(); ++c) {
                duckdb_vector vector = duckdb_data_chunk_get_vector(chunk.chunk, c);
                // A vector may have no mask until one is requested, so this must come before the
                // mask's address is read, and again after each reset.
                duckdb_vector_ensure_validity_writable(vector);
                uint64_t* validity = duckdb_vector_get_validity(vector);
                for (int64_t r = 0; r < count; ++r) {
                    const auto row = static_cast<idx_t>(r);
                    if (batch->is_null(c, start + r)) {
                        duckdb_validity_set_row_invalid(validity, row);
                    } else {
                        duckdb_validity_set_row_valid(validity, row);
                        std::string_view text = batch->value(c, start + r);
                        // DuckDB copies the text into the vector, so the chunk does not depend on
                        // the batch's memory.
                        duckdb_vector_assign_string_element_len(vector, row, text.data(),
                                                                text.size());
                    }
                }
            }
            // The chunk does not count the rows written into its vectors; the append takes as many
            // as are set here.
            duckdb_data_chunk_set_size(chunk.chunk, static_cast<idx_t>(count));
            if (duckdb_append_data_chunk(appender.raw(), chunk.chunk) == DuckDBError) {
                const char* error = duckdb_appender_error(appender.raw());
                throw DuckError(error ? error : "append failed", DUCKDB_ERROR_INVALID_INPUT);
            }
        }
        total += batch->rows();
    }
    // Rows may still sit in the appender, so they are pushed into the table before the total is
    // returned.
    appender.flush();
    return total;
}

}  // namespace quorvel::arrow_ipc
