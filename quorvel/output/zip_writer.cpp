/*
 * Writes zip archives to an open descriptor, with deflate from ISA-L and ZIP64 fields where a
 * value does not fit. Data can be deflated and checksummed in pieces that are joined later, or
 * handed over whole to add(). For each entry begin() writes a header that already holds the CRC
 * and both sizes, then write() or copy() supplies exactly that many deflated bytes. A running
 * offset gives each entry its place in the central directory, which finish() writes last from the
 * entries collected on the way.
 */
#include "zip_writer.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "errors.h"
#include "export_formats.h"

namespace quorvel::exporter {

namespace {

// Zero means the level works without a buffer, and deflate_append then leaves the stream's buffer
// fields unset.
size_t level_buffer_size(int level) {
    switch (level) {
        case 1:
            return ISAL_DEF_LVL1_DEFAULT;
        case 2:
            return ISAL_DEF_LVL2_DEFAULT;
        case 3:
            return ISAL_DEF_LVL3_DEFAULT;
        default:
            return 0;
    }
}

// Little-endian fields, as zip records hold them.
void put16(std::string& out, uint64_t v) {
    // Higher bits are dropped silently, so callers must replace a value that does not fit by all
    // ones first.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, uint64_t v) {
    put32(out, v & 0xFFFFFFFF);
    put32(out, v >> 32);
}

constexpr uint32_t LOCAL_HEADER = 0x04034b50, CENTRAL_RECORD = 0x02014b50, END_RECORD = 0x06054b50,
                   ZIP64_END_RECORD = 0x06064b50, ZIP64_LOCATOR = 0x07064b50;
constexpr uint16_t ZIP64_EXTRA = 0x0001;
// What libxlsxwriter's zip writer puts in every entry: made by version 0 on MS-DOS, needs
// version 2.0 (deflate), no flags, deflated, 1980-01-01 00:00 as the time, the "text" bit
// of the internal attributes.
constexpr uint16_t MADE_BY = 0, NEEDS = 20, NEEDS_ZIP64 = 45, DEFLATED = 8;
// A DOS date packs years since 1980, month and day into 7, 4 and 5 bits: 0 + 32 + 1 = 33 is 1
// January 1980.
constexpr uint16_t DOS_TIME = 0, DOS_DATE = (0 << 9) | (1 << 5) | 1, TEXT_ATTRIBUTE = 1;
constexpr uint64_t ALL_ONES_32 = 0xFFFFFFFF, ALL_ONES_16 = 0xFFFF;

}  // namespace

// Appends one piece of a raw deflate stream to out. Each call starts with an empty history, so a
// piece never refers to an earlier one and pieces can be made on different threads and joined in
// order. Exactly the final piece must have last set.
void deflate_append(std::string_view in, bool last, int level, std::string& out) {
    thread_local std::vector<uint8_t> level_buffer;
    isal_zstream stream{};
    isal_deflate_init(&stream);
    stream.level = static_cast<uint32_t>(level);
    if (const size_t need = level_buffer_size(level)) {
        // Kept per thread and only ever grown, so it may be larger than a lower level needs.
        if (level_buffer.size() < need) level_buffer.resize(need);
        stream.level_buf = level_buffer.data();
        stream.level_buf_size = static_cast<uint32_t>(level_buffer.size());
    }
    // A sync flush ends the piece on a whole byte without marking a final block, so the next piece
    // can follow directly.
    stream.flush = last ? NO_FLUSH : SYNC_FLUSH;
    size_t used = out.size();
    size_t offered = 0;
    for (;;) {
        // The input goes in a piece at a time: the stream counts in 32 bits.
        if (stream.avail_in == 0 && offered < in.size()) {
            const size_t piece = std::min<size_t>(in.size() - offered, size_t{1} << 30);
            stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in.data() + offered));
            stream.avail_in = static_cast<uint32_t>(piece);
            offered += piece;
        }
        // Set only once the last input has been offered; any earlier and the stream would end with
        // data still to come.
        stream.end_of_stream = last && offered == in.size();
        // Deflate never grows data by more than a stored block's few bytes per 64 KiB.
        const size_t room =
            std::min<size_t>(stream.avail_in + stream.avail_in / 8 + 1024, size_t{1} << 30);
        // Resizing may move the string, so next_out is set again each round. With 8000 bytes
        // waiting, the room is 8000 + 1000 + 1024 = 10,024.
        out.resize(used + room);
        stream.next_out = reinterpret_cast<uint8_t*>(out.data() + used);
        stream.avail_out = static_cast<uint32_t>(room);
        if (isal_deflate(&stream) != COMP_OK) throw std::runtime_error("deflate failed");
        used += room - stream.avail_out;
        // Output space left over shows that the compressor stopped for lack of work and not of
        // room. The last piece must also reach ZSTATE_END, or its closing bytes could be missing.
        const bool flushed = stream.avail_in == 0 && offered == in.size() && stream.avail_out > 0;
        if (flushed && (!last || stream.internal_state.state == ZSTATE_END)) break;
    }
    out.resize(used);
}

// The second argument is the CRC so far, so calls can be chained; empty data returns it unchanged.
uint32_t crc32_of(std::string_view data, uint32_t crc) {
    while (!data.empty()) {
        const size_t piece = std::min<size_t>(data.size(), size_t{1} << 30);
        crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()),
                              static_cast<uint64_t>(piece));
        data.remove_prefix(piece);
    }
    return crc;
}

// Needs only the length of the second part and not its bytes.
uint32_t crc32_joined(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
    return static_cast<uint32_t>(crc32_combine64(crc_a, crc_b, static_cast<z_off64_t>(length_b)));
}

std::string zip_local_header(const ZipEntry& e, const ZipLimits& limits) {
    // Both sizes go into the ZIP64 field once either does not fit.
    const bool zip64 = e.size >= limits.bytes || e.compressed >= limits.bytes;
    std::string out;
    put32(out, LOCAL_HEADER);
    put16(out, zip64 ? NEEDS_ZIP64 : NEEDS);
    // Flags are 0: CRC and sizes are known already, so no data descriptor follows the data.
    put16(out, 0);
    put16(out, DEFLATED);
    put16(out, DOS_TIME);
    put16(out, DOS_DATE);
    put32(out, e.crc);
    put32(out, zip64 ? ALL_ONES_32 : e.compressed);
    put32(out, zip64 ? ALL_ONES_32 : e.size);
    put16(out, e.name.size());
    put16(out, zip64 ? 20 : 0);
    out += e.name;
    if (zip64) {
        put16(out, ZIP64_EXTRA);
        put16(out, 16);
        put64(out, e.size);
        put64(out, e.compressed);
    }
    return out;
}

std::string zip_central_record(const ZipEntry& e, const ZipLimits& limits) {
    // Only the fields that do not fit go into the ZIP64 field, in this order.
    std::string extra;
    if (e.size >= limits.bytes) put64(extra, e.size);
    if (e.compressed >= limits.bytes) put64(extra, e.compressed);
    if (e.offset >= limits.bytes) put64(extra, e.offset);
    std::string out;
    put32(out, CENTRAL_RECORD);
    put16(out, MADE_BY);
    put16(out, extra.empty() ? NEEDS : NEEDS_ZIP64);
    put16(out, 0);
    put16(out, DEFLATED);
    put16(out, DOS_TIME);
    put16(out, DOS_DATE);
    put32(out, e.crc);
    // An all-ones field and its value in extra must come from the same test, as readers take the
    // ZIP64 values in order for just the fields so marked.
    put32(out, e.compressed >= limits.bytes ? ALL_ONES_32 : e.compressed);
    put32(out, e.size >= limits.bytes ? ALL_ONES_32 : e.size);
    put16(out, e.name.size());
    put16(out, extra.empty() ? 0 : extra.size() + 4);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, TEXT_ATTRIBUTE);
    put32(out, 0);  // external attributes
    put32(out, e.offset >= limits.bytes ? ALL_ONES_32 : e.offset);
    out += e.name;
    if (!extra.empty()) {
        put16(out, ZIP64_EXTRA);
        put16(out, extra.size());
        out += extra;
    }
    return out;
}

std::string zip_end_records(uint64_t entries, uint64_t directory_offset, uint64_t directory_size,
                            const ZipLimits& limits) {
    const bool zip64 = entries >= limits.entries || directory_offset >= limits.bytes ||
                       directory_size >= limits.bytes;
    std::string out;
    if (zip64) {
        // The ZIP64 record directly follows the directory, so finish() must write both without a
        // gap.
        const uint64_t record_offset = directory_offset + directory_size;
        put32(out, ZIP64_END_RECORD);
        // 2 + 2 + 4 + 4 bytes and four 8-byte numbers make 44.
        put64(out, 44);  // the record's size after this field
        put16(out, NEEDS_ZIP64);
        put16(out, NEEDS_ZIP64);
        put32(out, 0);  // this disk
        put32(out, 0);  // the directory's disk
        put64(out, entries);
        put64(out, entries);
        put64(out, directory_size);
        put64(out, directory_offset);
        put32(out, ZIP64_LOCATOR);
        put32(out, 0);
        put64(out, record_offset);
        put32(out, 1);  // disks
    }
    put32(out, END_RECORD);
    put16(out, 0);
    put16(out, 0);
    put16(out, entries >= limits.entries ? ALL_ONES_16 : entries);
    put16(out, entries >= limits.entries ? ALL_ONES_16 : entries);
    put32(out, directory_size >= limits.bytes ? ALL_ONES_32 : directory_size);
    put32(out, directory_offset >= limits.bytes ? ALL_ONES_32 : directory_offset);
    put16(out, 0);  // comment
    return out;
}

ZipWriter::ZipWriter(int fd, fs::path path, ZipLimits limits)
    : fd_(fd), path_(std::move(path)), limits_(limits) {}

void ZipWriter::add(const std::string& name, std::string_view content, int level) {
    std::string deflated;
    // Deflated in memory first, because the header in front of the data states the compressed
    // size.
    deflate_append(content, true, level, deflated);
    begin(name, crc32_of(content), content.size(), deflated.size());
    write(deflated);
}

void ZipWriter::begin(const std::string& name, uint32_t crc, uint64_t size, uint64_t compressed) {
    end_entry();
    // offset_ is still the position of this entry's header here; it moves on only after the header
    // is written.
    entries_.push_back({name, crc, size, compressed, offset_});
    const std::string header = zip_local_header(entries_.back(), limits_);
    write_all_bytes(fd_, header.data(), header.size(), path_);
    offset_ += header.size();
    entry_written_ = 0;
    in_entry_ = true;
}

void ZipWriter::write(std::string_view data) {
    write_all_bytes(fd_, data.data(), data.size(), path_);
    offset_ += data.size();
    entry_written_ += data.size();
}

void ZipWriter::copy(int from_fd, uint64_t length) {
    loff_t from = 0;
    uint64_t left = length;
    // In the kernel where it can (no copy through this process), by reads and writes
    // where the two files do not allow that.
    while (left > 0) {
        // Reading uses the explicit offset and leaves from_fd's own position alone. Writing uses
        // and advances fd_'s position, so later writes continue behind the copied bytes.
        const ssize_t n = ::copy_file_range(from_fd, &from, fd_, nullptr, left, 0);
        if (n > 0) {
            left -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) throw fs_error(path_, EIO);  // the source ended early
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throw fs_error(path_, errno);
        // Goes on at from, which the kernel copy has advanced, so bytes already copied are not
        // repeated. When this inner loop ends, left is 0 and the outer one ends too.
        std::vector<char> buffer(1 << 20);
        while (left > 0) {
            const ssize_t got =
                ::pread(from_fd, buffer.data(), std::min<uint64_t>(left, buffer.size()), from);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw fs_error(path_, got < 0 ? errno : EIO);
            write_all_bytes(fd_, buffer.data(), static_cast<size_t>(got), path_);
            from += got;
            left -= static_cast<uint64_t>(got);
        }
    }
    offset_ += length;
    entry_written_ += length;
}

// Runs before the next header and before the directory, so an entry with too few or too many bytes
// stops the archive there.
void ZipWriter::end_entry() {
    if (in_entry_ && entry_written_ != entries_.back().compressed)
        throw std::logic_error("a zip entry's data does not have the size its header gives");
    in_entry_ = false;
}

void ZipWriter::finish() {
    end_entry();
    std::string directory;
    for (const ZipEntry& e : entries_) directory += zip_central_record(e, limits_);
    // Taken before the end records are added, since they are not part of the directory; offset_ is
    // still where the directory starts.
    const uint64_t directory_size = directory.size();
    directory += zip_end_records(entries_.size(), offset_, directory_size, limits_);
    write_all_bytes(fd_, directory.data(), directory.size(), path_);
    offset_ += directory.size();
}

}  // namespace quorvel::exporter
