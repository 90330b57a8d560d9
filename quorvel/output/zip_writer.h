// Deflate through ISA-L, and a zip file written front to back: each entry's local header
// with its CRC and sizes, its deflated data, then the central directory. Entries, or a
// file, past what 32 bits hold get ZIP64 records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::exporter {

namespace fs = std::filesystem;

// Appends `in` to `out` as raw deflate at an ISA-L level (0 to 3). The data ends on a byte
// boundary with an empty stored block (a sync flush), so that independently deflated
// pieces can follow one another, unless `last`: then it ends the stream.
void deflate_append(std::string_view in, bool last, int level, std::string& out);

uint32_t crc32_of(std::string_view data, uint32_t crc = 0);
// The CRC of A followed by B, from the CRC of each and B's length.
uint32_t crc32_joined(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

struct ZipEntry {
    std::string name;
    uint32_t crc = 0;
    uint64_t size = 0;        // uncompressed
    uint64_t compressed = 0;  // deflated
    uint64_t offset = 0;      // of the local header in the file
};

// Where 32-bit (and 16-bit) fields end. Only tests lower them, to see ZIP64 records
// without writing 4 GiB.
struct ZipLimits {
    uint64_t bytes = 0xFFFFFFFF;
    uint64_t entries = 0xFFFF;
};

// The records as the file holds them: the local header, the entry's central directory
// record, and the end of the central directory (with the ZIP64 end record and locator in
// front of it when needed).
std::string zip_local_header(const ZipEntry& entry, const ZipLimits& limits = {});
std::string zip_central_record(const ZipEntry& entry, const ZipLimits& limits = {});
std::string zip_end_records(uint64_t entries, uint64_t directory_offset, uint64_t directory_size,
                            const ZipLimits& limits = {});

// Writes a zip file into `fd`, which must be empty, front to back. Write errors are
// FileSystemErrors that name `path`.
class ZipWriter {
  public:
    ZipWriter(int fd, fs::path path, ZipLimits limits = {});
    // An entry deflated here, whole.
    void add(const std::string& name, std::string_view content, int level);
    // An entry deflated by the caller, who then writes exactly `compressed` bytes of
    // deflated data through write() and copy().
    void begin(const std::string& name, uint32_t crc, uint64_t size, uint64_t compressed);
    void write(std::string_view data);
    // `length` bytes from the start of another file.
    void copy(int from_fd, uint64_t length);
    // The central directory; nothing can be added after it.
    void finish();

  private:
    void end_entry();
    int fd_;
    fs::path path_;
    ZipLimits limits_;
    uint64_t offset_ = 0;
    uint64_t entry_written_ = 0;
    bool in_entry_ = false;
    std::vector<ZipEntry> entries_;
};

}  // namespace quorvel::exporter
