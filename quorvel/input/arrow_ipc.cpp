#include "arrow_ipc.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "arrow_format_generated.h"
#include "posix.h"

// Arrow's C data interface, as its format documents it; DuckDB scans a stream of these.
#ifndef ARROW_C_DATA_INTERFACE
#define ARROW_C_DATA_INTERFACE
#define ARROW_FLAG_NULLABLE 2
struct ArrowSchema {
    const char* format;
    const char* name;
    const char* metadata;
    int64_t flags;
    int64_t n_children;
    struct ArrowSchema** children;
    struct ArrowSchema* dictionary;
    void (*release)(struct ArrowSchema*);
    void* private_data;
};
struct ArrowArray {
    int64_t length;
    int64_t null_count;
    int64_t offset;
    int64_t n_buffers;
    int64_t n_children;
    const void** buffers;
    struct ArrowArray** children;
    struct ArrowArray* dictionary;
    void (*release)(struct ArrowArray*);
    void* private_data;
};
#endif
#ifndef ARROW_C_STREAM_INTERFACE
#define ARROW_C_STREAM_INTERFACE
struct ArrowArrayStream {
    int (*get_schema)(struct ArrowArrayStream*, struct ArrowSchema* out);
    int (*get_next)(struct ArrowArrayStream*, struct ArrowArray* out);
    const char* (*get_last_error)(struct ArrowArrayStream*);
    void (*release)(struct ArrowArrayStream*);
    void* private_data;
};
#endif

namespace quorvel::arrow_ipc {

namespace fb = quorvel::arrow_fb;

namespace {

constexpr uint32_t CONTINUATION = 0xFFFFFFFFu;
constexpr size_t ALIGN = 8;
// A schema of a few thousand column names is well under a megabyte; anything near
// this is damage, not data.
constexpr uint32_t MAX_METADATA_BYTES = 64u << 20;
constexpr size_t MAX_COLUMNS = 100000;
// Offsets are 32-bit; a body may still hold many columns of that size.
constexpr int64_t MAX_BODY_BYTES = int64_t{1} << 40;
// A body is read in steps into a buffer that starts at most this large and doubles,
// so a damaged length costs memory only for bytes that actually arrive.
constexpr size_t READ_STEP = size_t{16} << 20;
constexpr size_t FIRST_BODY_BYTES = size_t{256} << 20;
// Bodies from this size on are mapped from the system rather than taken from the heap.
constexpr size_t MAPPED_BODY_BYTES = size_t{1} << 20;
constexpr size_t TEXT_LIMIT = static_cast<size_t>(std::numeric_limits<int32_t>::max());
// Below this a batch is checked on one thread: starting threads would cost more.
constexpr size_t PARALLEL_CHECK_BYTES = size_t{1} << 20;
// Rows fetched from DuckDB before they are copied into the batch, while the next
// ones are fetched.
constexpr size_t GROUP_ROWS = 65536;
// Rows of one slice of a batch handed to DuckDB; its threads take slices in turn.
// DuckDB's row group size: each thread fills whole row groups, where smaller slices
// would be merged again afterwards (measured: twice as slow). A multiple of 8 keeps
// every slice's validity on a byte boundary.
constexpr int64_t SLICE_ROWS = 122880;
// How far each column's scan may run ahead of the batch being collected (measured: twice
// as fast as DuckDB's default of about 1 MB, no faster above this).
constexpr const char* STREAM_BUFFER = "16MB";
// The relation that presents the stream to DuckDB while its table is created; streams
// copied side by side each get a number after the name.
constexpr const char* STREAM_RELATION = "__read_stream";

size_t padded(size_t n) {
    return (n + ALIGN - 1) / ALIGN * ALIGN;
}

void put_u32(Sink& sink, uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    sink.write(bytes, 4);
}

uint32_t get_u32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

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
            // Most text is ASCII: eight bytes at a time.
            uint64_t word;
            while (n - i >= 8 && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0))
                i += 8;
            while (i < n && s[i] < 0x80) ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, cp = c & 0x07;
        else
            return false;
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// The cores this process may run on.
size_t worker_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// work(i) for every i below n, on up to `threads` threads (this one among them); the
// first failure travels on once every thread has stopped.
template <typename Work>
void parallel_for(size_t n, size_t threads, const Work& work) {
    threads = std::min(threads, n);
    if (threads <= 1) {
        for (size_t i = 0; i < n; ++i) work(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    auto run = [&] {
        try {
            for (size_t i; (i = next.fetch_add(1)) < n;) work(i);
        } catch (...) {
            next = n;
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

// Rows [first, first + count) of a fetched chunk, bound for the batch being built.
struct Segment {
    std::shared_ptr<DataChunk> chunk;
    idx_t first, count;
};

// Rows fetched but not yet copied into the batch, with each column's text bytes.
struct Group {
    explicit Group(size_t columns) : bytes(columns) {}
    std::vector<Segment> segments;
    std::vector<size_t> bytes;
    size_t rows = 0;
};

// The cell reads below are the hot loop of a worker; they read DuckDB's vectors by
// their documented layout instead of calling into the library for every cell.
bool row_valid(const uint64_t* validity, idx_t row) {
    return !validity || (validity[row / 64] >> (row % 64)) & 1;
}

std::string_view cell(const duckdb_string_t& s) {
    const uint32_t length = s.value.inlined.length;
    return {length <= 12 ? s.value.inlined.inlined : s.value.pointer.ptr, length};
}

size_t text_bytes(duckdb_vector vector, idx_t first, idx_t count) {
    const auto* strings = static_cast<const duckdb_string_t*>(duckdb_vector_get_data(vector));
    const uint64_t* validity = duckdb_vector_get_validity(vector);
    size_t bytes = 0;
    for (idx_t r = first; r < first + count; ++r)
        if (row_valid(validity, r)) bytes += strings[r].value.inlined.length;
    return bytes;
}

}  // namespace

namespace detail {

struct Access {
    // Appends a group's rows of one column; columns are independent, so each may be
    // built on its own thread.
    static void append_group(TextBatch& batch, size_t column, const Group& group) {
        TextBatch::Column& c = batch.columns_[column];
        if (c.bytes + group.bytes[column] > TEXT_LIMIT)
            throw StreamError("a column holds more text than one batch can carry");
        std::string& piece = c.data.emplace_back(group.bytes[column], '\0');
        c.offsets.resize(c.rows + 1 + group.rows);
        c.validity.resize((c.rows + group.rows + 7) / 8, 0);
        char* text = piece.data();
        int32_t* offsets = c.offsets.data() + c.rows + 1;
        uint8_t* bits = c.validity.data();
        size_t row = c.rows, bytes = c.bytes;
        for (const Segment& segment : group.segments) {
            duckdb_vector vector = duckdb_data_chunk_get_vector(segment.chunk->raw(), column);
            const auto* strings =
                static_cast<const duckdb_string_t*>(duckdb_vector_get_data(vector));
            const uint64_t* validity = duckdb_vector_get_validity(vector);
            for (idx_t r = segment.first; r < segment.first + segment.count; ++r, ++row) {
                if (row_valid(validity, r)) {
                    const std::string_view value = cell(strings[r]);
                    std::memcpy(text, value.data(), value.size());
                    text += value.size();
                    bytes += value.size();
                    bits[row / 8] |= static_cast<uint8_t>(1u << (row % 8));
                } else {
                    ++c.nulls;
                }
                *offsets++ = static_cast<int32_t>(bytes);
            }
        }
        c.rows = row;
        c.bytes = bytes;
    }

    using ColumnShape = StreamWriter::ColumnShape;
    static void batch_metadata(StreamWriter& writer, int64_t rows,
                               const std::vector<ColumnShape>& columns) {
        writer.batch_metadata(rows, columns);
    }
    static void column_body(StreamWriter& writer, std::string_view validity,
                            std::string_view offsets, const std::vector<std::string_view>& text) {
        writer.column_body(validity, offsets, text);
    }

    // Every offset in order and within the text, each on the start of a character, and
    // the text valid UTF-8.
    static void check_text(const Batch::Column& column, int64_t rows, int64_t text_bytes) {
        const auto* data = reinterpret_cast<const uint8_t*>(column.data);
        int32_t previous = offset_at(column.offsets, 0);
        if (previous != 0) throw StreamError("a batch's text offsets are out of range");
        for (int64_t i = 1; i <= rows; ++i) {
            int32_t current = offset_at(column.offsets, i);
            if (current < previous || current > text_bytes)
                throw StreamError("a batch's text offsets are out of range");
            if (current < text_bytes && (data[current] & 0xC0) == 0x80)
                throw StreamError("a batch's text is not valid UTF-8");
            previous = current;
        }
        if (!valid_utf8(data, static_cast<size_t>(previous)))
            throw StreamError("a batch's text is not valid UTF-8");
    }

    static const Batch::Column& column(const Batch& batch, size_t index) {
        return batch.columns_[index];
    }
};

}  // namespace detail

namespace {

using detail::Access;

}  // namespace

// ---- byte sinks and sources ----

FdSink::~FdSink() {
    try {
        flush();
    } catch (...) {
    }
}

void FdSink::write(const void* data, size_t size) {
    if (buffer_.size() + size > (1 << 20)) flush();
    if (size > (1 << 20)) {
        if (int err = posix::write_all(fd_, std::string_view(static_cast<const char*>(data), size)))
            throw StreamError(std::string("writing the stream failed: ") + std::strerror(err));
        return;
    }
    buffer_.append(static_cast<const char*>(data), size);
}

void FdSink::flush() {
    if (int err = posix::write_all(fd_, buffer_)) {
        buffer_.clear();
        throw StreamError(std::string("writing the stream failed: ") + std::strerror(err));
    }
    buffer_.clear();
}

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

std::optional<std::string> FdSource::read_line(size_t max_bytes) {
    std::string line;
    bool any = false;
    while (true) {
        if (begin_ == end_ && !fill()) {
            if (!any) return std::nullopt;
            return line;
        }
        any = true;
        const char* start = buffer_.data() + begin_;
        const void* nl = std::memchr(start, '\n', end_ - begin_);
        size_t take =
            nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : end_ - begin_;
        if (line.size() + take > max_bytes) throw StreamError("the first line is too long");
        line.append(start, take);
        begin_ += take;
        if (nl) {
            ++begin_;
            return line;
        }
    }
}

size_t StringSource::read_some(void* data, size_t size) {
    size_t n = std::min(size, bytes_.size() - pos_);
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

// ---- building batches ----

TextBatch::TextBatch(size_t columns) : columns_(columns) {}

void TextBatch::set_valid(Column& column, bool valid) {
    if (column.rows % 8 == 0) column.validity.push_back(0);
    if (valid)
        column.validity.back() |= static_cast<uint8_t>(1u << (column.rows % 8));
    else
        ++column.nulls;
    ++column.rows;
}

void TextBatch::append(size_t column, std::string_view value) {
    Column& c = columns_.at(column);
    if (c.bytes + value.size() > TEXT_LIMIT)
        throw StreamError("a column holds more text than one batch can carry");
    c.data.back().append(value);
    c.bytes += value.size();
    c.offsets.push_back(static_cast<int32_t>(c.bytes));
    set_valid(c, true);
}

void TextBatch::append_null(size_t column) {
    Column& c = columns_.at(column);
    c.offsets.push_back(static_cast<int32_t>(c.bytes));
    set_valid(c, false);
}

size_t TextBatch::rows() const {
    return columns_.empty() ? 0 : columns_.front().rows;
}

void TextBatch::clear() {
    for (Column& c : columns_) c = Column{};
}

// ---- writing ----

StreamWriter::StreamWriter(Sink& sink, const std::vector<std::string>& columns)
    : sink_(sink), columns_(columns.size()) {
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<fb::Field>> fields;
    for (const std::string& name : columns) {
        auto field_name = builder.CreateString(name);
        auto type = fb::CreateUtf8(builder);
        auto children = builder.CreateVector(std::vector<flatbuffers::Offset<fb::Field>>{});
        fields.push_back(
            fb::CreateField(builder, field_name, true, fb::Type_Utf8, type.Union(), 0, children));
    }
    auto schema = fb::CreateSchema(builder, fb::Endianness_Little, builder.CreateVector(fields));
    builder.Finish(fb::CreateMessage(builder, fb::MetadataVersion_V5, fb::MessageHeader_Schema,
                                     schema.Union(), 0));
    message_metadata(builder.GetBufferPointer(), builder.GetSize());
}

void StreamWriter::message_metadata(const uint8_t* meta, size_t meta_size) {
    static const char zeros[ALIGN] = {};
    size_t meta_padded = padded(meta_size);
    put_u32(sink_, CONTINUATION);
    put_u32(sink_, static_cast<uint32_t>(meta_padded));
    sink_.write(meta, meta_size);
    sink_.write(zeros, meta_padded - meta_size);
}

void StreamWriter::buffer(const std::vector<std::string_view>& pieces) {
    static const char zeros[ALIGN] = {};
    size_t size = 0;
    for (std::string_view piece : pieces) {
        sink_.write(piece.data(), piece.size());
        size += piece.size();
    }
    sink_.write(zeros, padded(size) - size);
}

void StreamWriter::batch_metadata(int64_t rows, const std::vector<ColumnShape>& columns) {
    if (columns.size() != columns_) throw StreamError("the batch does not fit the schema");
    std::vector<fb::FieldNode> nodes;
    std::vector<fb::Buffer> buffers;
    int64_t at = 0;
    auto add = [&](size_t size) {
        buffers.emplace_back(at, static_cast<int64_t>(size));
        at += static_cast<int64_t>(padded(size));
    };
    for (const ColumnShape& c : columns) {
        nodes.emplace_back(rows, c.nulls);
        add(c.nulls ? (static_cast<size_t>(rows) + 7) / 8 : 0);
        add((static_cast<size_t>(rows) + 1) * 4);
        add(c.text_bytes);
    }
    flatbuffers::FlatBufferBuilder builder;
    auto record = fb::CreateRecordBatch(builder, rows, builder.CreateVectorOfStructs(nodes),
                                        builder.CreateVectorOfStructs(buffers));
    builder.Finish(fb::CreateMessage(builder, fb::MetadataVersion_V5, fb::MessageHeader_RecordBatch,
                                     record.Union(), at));
    message_metadata(builder.GetBufferPointer(), builder.GetSize());
}

void StreamWriter::column_body(std::string_view validity, std::string_view offsets,
                               const std::vector<std::string_view>& text) {
    buffer(validity.empty() ? std::vector<std::string_view>{} : std::vector{validity});
    buffer({offsets});
    buffer(text);
}

void StreamWriter::write(const TextBatch& batch) {
    if (batch.columns() != columns_) throw StreamError("the batch does not fit the schema");
    const int64_t rows = static_cast<int64_t>(batch.rows());
    std::vector<ColumnShape> shapes;
    for (const TextBatch::Column& c : batch.columns_) {
        if (static_cast<int64_t>(c.rows) != rows)
            throw StreamError("the batch's columns differ in length");
        shapes.push_back({c.nulls, c.bytes});
    }
    batch_metadata(rows, shapes);
    for (const TextBatch::Column& c : batch.columns_)
        column_body(
            c.nulls ? std::string_view(reinterpret_cast<const char*>(c.validity.data()),
                                       c.validity.size())
                    : std::string_view(),
            std::string_view(reinterpret_cast<const char*>(c.offsets.data()), c.offsets.size() * 4),
            std::vector<std::string_view>(c.data.begin(), c.data.end()));
}

void StreamWriter::finish() {
    put_u32(sink_, CONTINUATION);
    put_u32(sink_, 0);
    sink_.flush();
}

// ---- reading ----

bool Batch::is_null(size_t column, int64_t row) const {
    const uint8_t* validity = columns_[column].validity;
    return validity && !(validity[row / 8] & (1u << (row % 8)));
}

std::string_view Batch::value(size_t column, int64_t row) const {
    const Column& c = columns_[column];
    int32_t begin = offset_at(c.offsets, row), end = offset_at(c.offsets, row + 1);
    return {c.data + begin, static_cast<size_t>(end - begin)};
}

Batch::Body::Body(size_t bytes) {
    if (bytes >= MAPPED_BODY_BYTES) {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        words_ = static_cast<uint64_t*>(mapped);
        mapped_ = bytes;
    } else {
        words_ = new uint64_t[(bytes + 7) / 8];
    }
}

Batch::Body::~Body() {
    if (mapped_)
        munmap(words_, mapped_);
    else
        delete[] words_;
}

Batch::Body::Body(Body&& other) noexcept
    : words_(std::exchange(other.words_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}

Batch::Body& Batch::Body::operator=(Body&& other) noexcept {
    if (this != &other) {
        Body gone(std::move(*this));
        words_ = std::exchange(other.words_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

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

std::vector<uint8_t> StreamReader::read_metadata(bool& end_of_stream) {
    uint8_t prefix[8];
    read_exact(prefix, 4, false);
    if (get_u32(prefix) != CONTINUATION) throw StreamError("the stream lacks a message marker");
    read_exact(prefix + 4, 4, false);
    uint32_t size = get_u32(prefix + 4);
    end_of_stream = size == 0;
    if (end_of_stream) return {};
    if (size > MAX_METADATA_BYTES || size % ALIGN != 0)
        throw StreamError("a message's metadata length is out of range");
    std::vector<uint8_t> meta(size);
    read_exact(meta.data(), size, false);
    flatbuffers::Verifier verifier(meta.data(), meta.size());
    if (!fb::VerifyMessageBuffer(verifier)) throw StreamError("a message's metadata is damaged");
    const fb::Message* message = fb::GetMessage(meta.data());
    if (message->version() < fb::MetadataVersion_V4)
        throw StreamError("the stream uses an unsupported metadata version");
    return meta;
}

StreamReader::StreamReader(Source& source) : source_(source) {
    bool end = false;
    std::vector<uint8_t> meta = read_metadata(end);
    if (end) throw StreamError("the stream ends before its schema");
    const fb::Message* message = fb::GetMessage(meta.data());
    const fb::Schema* schema = message->header_as_Schema();
    if (!schema) throw StreamError("the stream does not start with a schema");
    if (message->body_length() != 0) throw StreamError("the schema carries a body");
    if (schema->endianness() != fb::Endianness_Little)
        throw StreamError("the stream is not little-endian");
    const auto* fields = schema->fields();
    if (!fields || fields->size() == 0 || fields->size() > MAX_COLUMNS)
        throw StreamError("the schema's number of columns is out of range");
    for (const fb::Field* field : *fields) {
        if (!field->name() || field->type_type() != fb::Type_Utf8 || field->dictionary() ||
            (field->children() && field->children()->size() != 0))
            throw StreamError("the schema holds a column that is not plain text");
        std::string_view name(field->name()->c_str(), field->name()->size());
        if (!valid_utf8(reinterpret_cast<const unsigned char*>(name.data()), name.size()))
            throw StreamError("a column name is not valid UTF-8");
        columns_.emplace_back(name);
    }
}

namespace {

// Runs check(i) for columns 0, 1, ... on helper threads as they are declared ready; the
// first failure travels on from finish(). Leaving early stops the helpers and waits.
class ColumnChecker {
  public:
    ColumnChecker(size_t threads, std::function<void(size_t)> check) : check_(std::move(check)) {
        for (size_t t = 0; t < threads; ++t) helpers_.emplace_back([this] { run(); });
    }
    ~ColumnChecker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& helper : helpers_) helper.join();
    }
    ColumnChecker(const ColumnChecker&) = delete;
    ColumnChecker& operator=(const ColumnChecker&) = delete;

    // Columns below `count` may be checked.
    void ready(size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (count <= ready_) return;
            ready_ = count;
        }
        changed_.notify_all();
    }

    // Every column below `count` is checked once this returns.
    void finish(size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = std::max(ready_, count);
            closed_ = true;
        }
        changed_.notify_all();
        for (std::thread& helper : helpers_) helper.join();
        helpers_.clear();
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    void run() {
        while (true) {
            size_t column;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ < ready_ || closed_; });
                if (stop_ || next_ >= ready_) return;
                column = next_++;
            }
            try {
                check_(column);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
                stop_ = true;
                changed_.notify_all();
                return;
            }
        }
    }

    std::function<void(size_t)> check_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t ready_ = 0, next_ = 0;
    bool stop_ = false, closed_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> helpers_;
};

}  // namespace

std::optional<Batch> StreamReader::next() {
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
    if (rows < 0 || rows >= static_cast<int64_t>(TEXT_LIMIT))
        throw StreamError("a batch's row count is out of range");
    if (body_length < 0 || body_length > MAX_BODY_BYTES || body_length % ALIGN != 0)
        throw StreamError("a batch's body length is out of range");
    const size_t ncols = columns_.size();
    const auto* nodes = record->nodes();
    const auto* buffers = record->buffers();
    if (!nodes || nodes->size() != ncols || !buffers || buffers->size() != 3 * ncols)
        throw StreamError("a batch does not match the schema");

    // Where each column's buffers lie in the body, all checked before a byte is read.
    struct Place {
        int64_t validity = -1, offsets = 0, data = 0, data_bytes = 0, end = 0;
    };
    std::vector<Place> places(ncols);
    auto region = [&](size_t index, int64_t need, Place& place) {
        const fb::Buffer* b = buffers->Get(static_cast<flatbuffers::uoffset_t>(index));
        if (b->offset() < 0 || b->length() < 0 || b->offset() > body_length ||
            b->length() > body_length - b->offset() || b->length() < need)
            throw StreamError("a batch's buffer lies outside its body");
        place.end = std::max(place.end, b->offset() + b->length());
        return b->offset();
    };
    for (size_t col = 0; col < ncols; ++col) {
        const fb::FieldNode* node = nodes->Get(static_cast<flatbuffers::uoffset_t>(col));
        if (node->length() != rows || node->null_count() < 0 || node->null_count() > rows)
            throw StreamError("a batch's column length does not match the batch");
        Place& place = places[col];
        const int64_t validity = region(3 * col, node->null_count() ? (rows + 7) / 8 : 0, place);
        if (node->null_count()) place.validity = validity;
        place.offsets = region(3 * col + 1, rows ? 4 * (rows + 1) : 0, place);
        // Offsets are read as 32-bit words, here and by DuckDB; the body is 8-byte aligned.
        if (rows && place.offsets % 4 != 0)
            throw StreamError("a batch's text offsets are not aligned");
        place.data = region(3 * col + 2, 0, place);
        place.data_bytes = buffers->Get(static_cast<flatbuffers::uoffset_t>(3 * col + 2))->length();
    }

    Batch batch;
    batch.rows_ = rows;
    const size_t body_size = static_cast<size_t>(body_length);
    auto column_at = [&](size_t col) {
        const auto* base = reinterpret_cast<const uint8_t*>(batch.body_.get());
        const Place& place = places[col];
        Batch::Column column;
        if (place.validity >= 0) column.validity = base + place.validity;
        if (rows) column.offsets = base + place.offsets;
        column.data = reinterpret_cast<const char*>(base + place.data);
        return column;
    };
    // Checking every offset and every byte is most of the reading: each column is
    // checked on a helper thread as soon as its bytes are in, while the rest arrive.
    const bool large = body_size >= PARALLEL_CHECK_BYTES && rows > 0;
    ColumnChecker checker(large ? std::min(ncols, worker_threads()) : 0, [&](size_t col) {
        Access::check_text(column_at(col), rows, places[col].data_bytes);
    });
    size_t arrived = 0;
    // Straight into the body's own buffer, which grows only as bytes arrive.
    size_t capacity = std::min(body_size, FIRST_BODY_BYTES);
    if (body_size) batch.body_ = Batch::Body(capacity);
    for (size_t have = 0; have < body_size;) {
        if (have == capacity) {
            const size_t larger = std::min(body_size, 2 * capacity);
            Batch::Body grown(larger);
            std::memcpy(grown.get(), batch.body_.get(), have);
            batch.body_ = std::move(grown);
            capacity = larger;
        }
        const size_t step = std::min(READ_STEP, capacity - have);
        read_exact(reinterpret_cast<char*>(batch.body_.get()) + have, step, false);
        have += step;
        // Only once the body has its final place may a helper look at it.
        if (large && capacity == body_size) {
            while (arrived < ncols && places[arrived].end <= static_cast<int64_t>(have)) ++arrived;
            checker.ready(arrived);
        }
    }
    for (size_t col = 0; col < ncols; ++col) batch.columns_.push_back(column_at(col));
    if (large)
        checker.finish(ncols);
    else if (rows)
        for (size_t col = 0; col < ncols; ++col)
            Access::check_text(batch.columns_[col], rows, places[col].data_bytes);
    return batch;
}

// ---- DuckDB ----

namespace {

// Streams `result` into `writer` from its row `skip` on, as if the rows before it had
// been streamed by this same loop in batches cut by rows alone: batches of `batch_rows`
// rows, cut sooner once a column holds `flush_bytes` of text. Returns the rows streamed.
int64_t stream_result(Result& result, StreamWriter& writer, size_t batch_rows, size_t flush_bytes,
                      size_t skip) {
    const idx_t ncols = result.column_count();
    const size_t threads = worker_threads();
    // Two batches take turns: one is written out on a thread of its own while the next
    // is fetched and built, so a reader that is slow to take the stream holds up the
    // fetching only once a whole batch waits.
    std::array<TextBatch, 2> batches{TextBatch(ncols), TextBatch(ncols)};
    TextBatch* batch = &batches[0];
    size_t planned_rows = 0;
    std::vector<size_t> planned_bytes(ncols);
    Group group(ncols);
    // Declared after the batches they fill and write, so that leaving early waits for
    // them first.
    std::future<void> writing;
    std::future<void> building;
    auto wait_built = [&] {
        if (building.valid()) building.get();
    };
    auto wait_written = [&] {
        if (writing.valid()) writing.get();
    };
    auto build = [&] {
        wait_built();
        if (group.rows == 0) return;
        building = std::async(std::launch::async, [batch, threads, ncols, g = std::move(group)] {
            parallel_for(ncols, threads, [&](size_t c) { Access::append_group(*batch, c, g); });
        });
        group = Group(ncols);
    };
    auto write_out = [&] {
        build();
        wait_built();
        wait_written();
        writing = std::async(std::launch::async, [&writer, full = batch] {
            writer.write(*full);
            full->clear();
        });
        batch = batch == &batches[0] ? &batches[1] : &batches[0];
    };
    int64_t total = 0;
    size_t skipped = 0;
    while (true) {
        auto chunk = std::make_shared<DataChunk>(duckdb_fetch_chunk(*result.raw()));
        if (!*chunk) {
            const char* error = duckdb_result_error(result.raw());
            if (error) throw DuckError(error, duckdb_result_error_type(result.raw()));
            break;
        }
        const idx_t size = chunk->size();
        if (size == 0) break;
        idx_t first = 0;
        if (skipped < skip) {
            first = std::min<idx_t>(size, skip - skipped);
            skipped += first;
        }
        total += static_cast<int64_t>(size - first);
        while (first < size) {
            const idx_t take = std::min<idx_t>(size - first, batch_rows - planned_rows);
            size_t largest = 0;
            for (idx_t c = 0; c < ncols; ++c) {
                const size_t bytes = text_bytes(chunk->vector(c), first, take);
                group.bytes[c] += bytes;
                planned_bytes[c] += bytes;
                if (planned_bytes[c] > TEXT_LIMIT)
                    throw StreamError("a column holds more text than one batch can carry");
                largest = std::max(largest, planned_bytes[c]);
            }
            group.segments.push_back({chunk, first, take});
            group.rows += take;
            planned_rows += take;
            first += take;
            if (planned_rows >= batch_rows || largest >= flush_bytes) {
                write_out();
                planned_rows = 0;
                std::fill(planned_bytes.begin(), planned_bytes.end(), 0);
            } else if (group.rows >= GROUP_ROWS) {
                build();
            }
        }
    }
    build();
    wait_built();
    wait_written();
    if (batch->rows() > 0) writer.write(*batch);
    return total;
}

std::vector<std::string> text_columns(Result& result) {
    std::vector<std::string> names;
    for (idx_t c = 0; c < result.column_count(); ++c) {
        if (result.column_type(c) != DUCKDB_TYPE_VARCHAR)
            throw StreamError("the stream carries text columns only");
        names.push_back(result.column_name(c));
    }
    return names;
}

// One column of a table, streamed on a connection of its own.
struct ColumnFetch {
    ColumnFetch(Database& db, const std::string& sql_query) : con(db) {
        // DuckDB's default buffer keeps a streamed scan's threads mostly waiting for
        // this one; a batch's chunks are all held before it is written anyway.
        con.exec(std::string("SET streaming_buffer_size = ") + lit(STREAM_BUFFER));
        result = con.stream(sql_query);
    }
    Connection con;
    Result result;
    std::shared_ptr<DataChunk> chunk;
    idx_t next = 0, size = 0;
};

// One column's rows of a batch, fetched but not yet copied: all the batch's metadata
// needs of it is known before a byte of its text is.
struct PendingColumn {
    std::vector<Segment> segments;
    size_t rows = 0, bytes = 0;
    int64_t nulls = 0;
};

// The next `rows` rows of a column's stream; fewer only when the stream ends.
void collect_rows(ColumnFetch& fetch, PendingColumn& column, size_t rows) {
    while (column.rows < rows) {
        if (!fetch.chunk || fetch.next >= fetch.size) {
            fetch.chunk = std::make_shared<DataChunk>(duckdb_fetch_chunk(*fetch.result.raw()));
            fetch.next = 0;
            fetch.size = fetch.chunk->raw() ? duckdb_data_chunk_get_size(fetch.chunk->raw()) : 0;
            if (!fetch.chunk->raw()) {
                const char* error = duckdb_result_error(fetch.result.raw());
                if (error) throw DuckError(error, duckdb_result_error_type(fetch.result.raw()));
            }
            if (fetch.size == 0) break;
        }
        const idx_t take = std::min<idx_t>(fetch.size - fetch.next, rows - column.rows);
        duckdb_vector vector = duckdb_data_chunk_get_vector(fetch.chunk->raw(), 0);
        column.bytes += text_bytes(vector, fetch.next, take);
        if (const uint64_t* validity = duckdb_vector_get_validity(vector))
            for (idx_t r = fetch.next; r < fetch.next + take; ++r)
                column.nulls += !row_valid(validity, r);
        column.segments.push_back({fetch.chunk, fetch.next, take});
        column.rows += take;
        fetch.next += take;
    }
}

// A column's three buffers as they go on the wire.
struct BuiltColumn {
    // Short texts are copied as whole inline words; the text buffer has room for that.
    static constexpr size_t SLACK = 16;
    std::unique_ptr<uint8_t[]> validity;  // only when the column has nulls
    size_t validity_bytes = 0;
    std::unique_ptr<int32_t[]> offsets;
    std::unique_ptr<char[]> text;
};

void build_column(const PendingColumn& pending, BuiltColumn& built) {
    built.offsets.reset(new int32_t[pending.rows + 1]);
    built.text.reset(new char[pending.bytes + BuiltColumn::SLACK]);
    if (pending.nulls) {
        built.validity_bytes = (pending.rows + 7) / 8;
        built.validity.reset(new uint8_t[built.validity_bytes]());
    }
    uint8_t* bits = built.validity.get();
    int32_t* offsets = built.offsets.get();
    char* const start = built.text.get();
    char* text = start;
    *offsets++ = 0;
    size_t row = 0;
    for (const Segment& segment : pending.segments) {
        duckdb_vector vector = duckdb_data_chunk_get_vector(segment.chunk->raw(), 0);
        const auto* strings = static_cast<const duckdb_string_t*>(duckdb_vector_get_data(vector));
        const uint64_t* validity = bits ? duckdb_vector_get_validity(vector) : nullptr;
        for (idx_t r = segment.first; r < segment.first + segment.count; ++r, ++row) {
            if (validity && !row_valid(validity, r)) {
                *offsets++ = static_cast<int32_t>(text - start);
                continue;
            }
            const duckdb_string_t& s = strings[r];
            const uint32_t length = s.value.inlined.length;
            if (length <= 12)
                std::memcpy(text, s.value.inlined.inlined, 12);
            else
                std::memcpy(text, s.value.pointer.ptr, length);
            text += length;
            *offsets++ = static_cast<int32_t>(text - start);
            if (bits) bits[row / 8] |= static_cast<uint8_t>(1u << (row % 8));
        }
    }
    if (row != pending.rows || static_cast<size_t>(text - start) != pending.bytes)
        throw StreamError("a column's text changed while it was streamed");
}

// Joins a batch's helper threads however the batch ends.
struct Helpers {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    ~Helpers() {
        stop = true;
        for (std::thread& t : threads) t.join();
    }
};

// The batch's metadata first, then each column as soon as it is built: helper threads
// build the columns in order while this thread writes the ones before. The bytes are
// those StreamWriter::write gives for the same rows.
void write_pending(StreamWriter& writer, std::vector<PendingColumn>& columns, size_t rows,
                   size_t threads) {
    const size_t ncols = columns.size();
    std::vector<Access::ColumnShape> shapes;
    for (const PendingColumn& c : columns) shapes.push_back({c.nulls, c.bytes});
    Access::batch_metadata(writer, static_cast<int64_t>(rows), shapes);
    std::vector<BuiltColumn> built(ncols);
    std::vector<bool> done(ncols, false);
    std::mutex mutex;
    std::condition_variable ready;
    std::exception_ptr failure;
    std::atomic<size_t> next{0};
    Helpers helpers;
    auto work = [&] {
        for (size_t c; !helpers.stop && (c = next.fetch_add(1)) < ncols;) {
            std::exception_ptr error;
            try {
                build_column(columns[c], built[c]);
                // The fetched chunks are not needed once their text is copied.
                columns[c] = PendingColumn{};
            } catch (...) {
                error = std::current_exception();
                helpers.stop = true;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[c] = true;
                if (error && !failure) failure = error;
            }
            ready.notify_all();
        }
    };
    const size_t count = std::clamp<size_t>(threads > 1 ? threads - 1 : 1, 1, ncols);
    for (size_t t = 0; t < count; ++t) helpers.threads.emplace_back(work);
    for (size_t c = 0; c < ncols; ++c) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done[c] || failure; });
            if (failure) std::rethrow_exception(failure);
        }
        const BuiltColumn& b = built[c];
        Access::column_body(
            writer,
            std::string_view(reinterpret_cast<const char*>(b.validity.get()), b.validity_bytes),
            std::string_view(reinterpret_cast<const char*>(b.offsets.get()), (rows + 1) * 4),
            {std::string_view(b.text.get(), shapes[c].text_bytes)});
        built[c] = BuiltColumn{};
    }
}

}  // namespace

namespace detail {

int64_t write_query(Connection& con, const std::string& sql_query, Sink& sink, size_t batch_rows,
                    size_t flush_bytes) {
    batch_rows = std::max<size_t>(batch_rows, 1);
    Result result = con.stream(sql_query);
    StreamWriter writer(sink, text_columns(result));
    const int64_t total = stream_result(result, writer, batch_rows, flush_bytes, 0);
    writer.finish();
    return total;
}

constexpr size_t MAX_SIDE_BY_SIDE_COLUMNS = 64;

int64_t write_table(Database& db, Connection& con, const std::string& table, Sink& sink,
                    size_t batch_rows, size_t flush_bytes) {
    batch_rows = std::max<size_t>(batch_rows, 1);
    const std::string whole = "SELECT * FROM " + q(table);
    const size_t threads = worker_threads();
    std::vector<std::string> names;
    {
        Result shape = con.query(whole + " LIMIT 0");
        names = text_columns(shape);
    }
    const size_t ncols = names.size();
    // Each column's own query costs a connection, a plan and a scan; past a few dozen
    // columns those costs outgrow what fetching side by side saves (2,000 columns took
    // seconds for a handful of rows), and the one query keeps a wide table cheap.
    if (ncols < 2 || ncols > MAX_SIDE_BY_SIDE_COLUMNS || threads < 2)
        return write_query(con, whole, sink, batch_rows, flush_bytes);

    std::vector<std::unique_ptr<ColumnFetch>> fetches;
    for (const std::string& name : names)
        fetches.push_back(
            std::make_unique<ColumnFetch>(db, "SELECT " + q(name) + " FROM " + q(table)));
    StreamWriter writer(sink, names);
    size_t written = 0;
    while (true) {
        std::vector<PendingColumn> pending(ncols);
        parallel_for(ncols, threads,
                     [&](size_t c) { collect_rows(*fetches[c], pending[c], batch_rows); });
        const size_t rows = pending[0].rows;
        bool large = false;
        for (const PendingColumn& c : pending) {
            if (c.rows != rows) throw StreamError("a column's rows do not match the table's");
            large = large || c.bytes >= flush_bytes;
        }
        if (rows == 0) break;
        if (large) {
            // Cut by size, a batch ends where the single query's chunks end, which only
            // that query knows; every batch before this one was cut by rows, as it
            // would have cut them too.
            pending.clear();
            fetches.clear();
            Result result = con.stream(whole);
            written += static_cast<size_t>(
                stream_result(result, writer, batch_rows, flush_bytes, written));
            break;
        }
        write_pending(writer, pending, rows, threads);
        written += rows;
        if (rows < batch_rows) break;
    }
    writer.finish();
    return static_cast<int64_t>(written);
}

}  // namespace detail

int64_t write_query(Connection& con, const std::string& sql_query, Sink& sink, size_t batch_rows) {
    return detail::write_query(con, sql_query, sink, batch_rows, TEXT_LIMIT / 2);
}

int64_t write_result(Result& result, const std::vector<std::string>& names, Sink& sink,
                     size_t batch_rows) {
    if (text_columns(result).size() != names.size())
        throw StreamError("the stream's names do not match its columns");
    StreamWriter writer(sink, names);
    int64_t total = 0;
    try {
        total = stream_result(result, writer, std::max<size_t>(batch_rows, 1), TEXT_LIMIT / 2, 0);
    } catch (const DuckError&) {
        writer.finish();
        throw;
    }
    writer.finish();
    return total;
}

int64_t write_table(Database& db, Connection& con, const std::string& table, Sink& sink,
                    size_t batch_rows) {
    // Half the 32-bit offset range, so that one more chunk always fits.
    return detail::write_table(db, con, table, sink, batch_rows, TEXT_LIMIT / 2);
}

namespace {

// The stream as DuckDB scans it: each batch is cut into slices that share the
// batch's body, so DuckDB's threads copy slices into the table side by side while
// the next batch is read. DuckDB takes slices one at a time, in order.
class ArrowExport {
  public:
    explicit ArrowExport(StreamReader& reader) : reader_(reader) {
        const auto& names = reader.columns();
        fields_.resize(names.size());
        for (size_t c = 0; c < names.size(); ++c) {
            fields_[c] =
                ArrowSchema{"u",     names[c].c_str(), nullptr, ARROW_FLAG_NULLABLE, 0, nullptr,
                            nullptr, release_schema,   nullptr};
            field_pointers_.push_back(&fields_[c]);
        }
        stream_ = ArrowArrayStream{get_schema, get_next, get_last_error, release_stream, this};
    }
    ArrowExport(const ArrowExport&) = delete;
    ArrowExport& operator=(const ArrowExport&) = delete;

    ArrowArrayStream* stream() { return &stream_; }
    int64_t rows() const { return rows_; }
    // What stopped the reading, when something did.
    std::exception_ptr failure() const { return failure_; }

  private:
    // A slice of one batch; it keeps the batch's body alive until DuckDB releases it.
    struct Slice {
        std::shared_ptr<const Batch> batch;
        std::vector<ArrowArray> columns;
        std::vector<ArrowArray*> column_pointers;
        std::vector<const void*> buffers;
        const void* root_buffer = nullptr;
    };

    // Everything a schema points to belongs to this object, so releasing frees nothing.
    static void release_schema(ArrowSchema* schema) { schema->release = nullptr; }
    static void release_stream(ArrowArrayStream* stream) { stream->release = nullptr; }
    static void release_child(ArrowArray* array) { array->release = nullptr; }
    static void release_slice(ArrowArray* array) {
        delete static_cast<Slice*>(array->private_data);
        array->release = nullptr;
    }

    static ArrowExport& self(ArrowArrayStream* stream) {
        return *static_cast<ArrowExport*>(stream->private_data);
    }

    static int get_schema(ArrowArrayStream* stream, ArrowSchema* out) {
        ArrowExport& e = self(stream);
        *out = ArrowSchema{"+s",
                           "",
                           nullptr,
                           0,
                           static_cast<int64_t>(e.fields_.size()),
                           e.field_pointers_.data(),
                           nullptr,
                           release_schema,
                           nullptr};
        return 0;
    }

    static int get_next(ArrowArrayStream* stream, ArrowArray* out) {
        ArrowExport& e = self(stream);
        try {
            e.next_slice(out);
            return 0;
        } catch (...) {
            e.failure_ = std::current_exception();
            try {
                throw;
            } catch (const std::exception& error) {
                e.message_ = error.what();
            } catch (...) {
                e.message_ = "reading the stream failed";
            }
            return EIO;
        }
    }

    static const char* get_last_error(ArrowArrayStream* stream) {
        ArrowExport& e = self(stream);
        return e.message_.empty() ? nullptr : e.message_.c_str();
    }

    void next_slice(ArrowArray* out) {
        if (failure_) std::rethrow_exception(failure_);
        while (!ended_ && (!batch_ || next_row_ >= batch_->rows())) {
            std::optional<Batch> batch = reader_.next();
            if (!batch) {
                ended_ = true;
                batch_.reset();
            } else {
                batch_ = std::make_shared<const Batch>(std::move(*batch));
                next_row_ = 0;
            }
        }
        if (ended_) {
            *out = ArrowArray{};
            return;
        }
        const int64_t start = next_row_, length = std::min(SLICE_ROWS, batch_->rows() - start);
        const size_t ncols = fields_.size();
        auto slice = std::make_unique<Slice>();
        slice->batch = batch_;
        slice->columns.resize(ncols);
        slice->buffers.resize(3 * ncols);
        for (size_t c = 0; c < ncols; ++c) {
            const auto& column = Access::column(*batch_, c);
            static const char empty = 0;
            const void** buffers = &slice->buffers[3 * c];
            buffers[0] = column.validity;
            buffers[1] = column.offsets ? static_cast<const void*>(column.offsets) : &empty;
            buffers[2] = column.data ? static_cast<const void*>(column.data) : &empty;
            slice->columns[c] = ArrowArray{length,
                                           null_count(column.validity, start, length),
                                           start,
                                           3,
                                           0,
                                           buffers,
                                           nullptr,
                                           nullptr,
                                           release_child,
                                           nullptr};
            slice->column_pointers.push_back(&slice->columns[c]);
        }
        *out = ArrowArray{length,
                          0,
                          0,
                          1,
                          static_cast<int64_t>(ncols),
                          &slice->root_buffer,
                          slice->column_pointers.data(),
                          nullptr,
                          release_slice,
                          slice.get()};
        slice.release();
        next_row_ += length;
        rows_ += length;
    }

    static int64_t null_count(const uint8_t* validity, int64_t start, int64_t length) {
        if (!validity) return 0;
        int64_t valid = 0;
        for (int64_t row = start; row < start + length; ++row)
            valid += (validity[row / 8] >> (row % 8)) & 1;
        return length - valid;
    }

    StreamReader& reader_;
    std::vector<ArrowSchema> fields_;
    std::vector<ArrowSchema*> field_pointers_;
    ArrowArrayStream stream_{};
    std::shared_ptr<const Batch> batch_;
    int64_t next_row_ = 0;
    int64_t rows_ = 0;
    bool ended_ = false;
    std::exception_ptr failure_;
    std::string message_;
};

// The relation exists only while the table is created from it. Relations of streams copied side by
// side, on connections of one database, are registered and dropped one at a time under names of
// their own: DuckDB refused a scan, or lost one's relation, when two connections did this at once
// under one name.
std::mutex& registering() {
    static std::mutex mutex;
    return mutex;
}

std::string relation_name() {
    static std::atomic<uint64_t> made{0};
    return STREAM_RELATION + std::string("_") + std::to_string(made++);
}

class StreamRelation {
  public:
    StreamRelation(Connection& con, ArrowExport& source) : con_(con), name_(relation_name()) {
        std::lock_guard lock(registering());
        if (duckdb_arrow_scan(con.raw(), name_.c_str(),
                              reinterpret_cast<duckdb_arrow_stream>(source.stream())) ==
            DuckDBError)
            throw DuckError("the stream could not be scanned", DUCKDB_ERROR_INVALID_INPUT);
    }
    ~StreamRelation() {
        std::lock_guard lock(registering());
        try {
            con_.exec("DROP VIEW IF EXISTS " + q(name_));
        } catch (...) {
        }
    }
    StreamRelation(const StreamRelation&) = delete;
    StreamRelation& operator=(const StreamRelation&) = delete;
    const std::string& name() const { return name_; }

  private:
    Connection& con_;
    std::string name_;
};

}  // namespace

int64_t read_into_table(Connection& con, const std::string& name, StreamReader& reader) {
    ArrowExport source(reader);
    {
        StreamRelation relation(con, source);
        try {
            con.exec("CREATE OR REPLACE TABLE " + q(name) + " AS SELECT * FROM " +
                     q(relation.name()));
        } catch (const DuckError&) {
            // DuckDB words a failed read as its own error; the reader's failure says
            // what went wrong.
            if (source.failure()) std::rethrow_exception(source.failure());
            throw;
        }
    }
    // DuckDB would rename columns whose names clash; the stream's own names must stand.
    Result shape = con.query("SELECT * FROM " + q(name) + " LIMIT 0");
    bool same = shape.column_count() == reader.columns().size();
    for (idx_t c = 0; same && c < shape.column_count(); ++c)
        same = shape.column_name(c) == reader.columns()[c] &&
               shape.column_type(c) == DUCKDB_TYPE_VARCHAR;
    if (!same) {
        con.exec("DROP TABLE IF EXISTS " + q(name));
        throw StreamError("the stream's column names do not make a table");
    }
    return source.rows();
}

}  // namespace quorvel::arrow_ipc
