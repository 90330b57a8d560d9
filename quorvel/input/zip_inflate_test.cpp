// ISA-L's unpacking against libzip's: on every archive, sound or damaged, a part must be
// read into the same blocks with the same bytes, and fail at the same block with the same
// words.
#include "zip_inflate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "test_support.h"

namespace quorvel::load::workbook {
namespace {

namespace fs = std::filesystem;

// Raw deflate data of `data`, as a zip writer stores it.
std::string deflate_raw(std::string_view data, int level = 6) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t crc_of(std::string_view data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One entry of a zip archive written by hand, so that its sizes, CRC and layout can be
// anything a damaged or hostile file might hold.
struct Entry {
    std::string stored;  // the bytes as stored (deflated when method is 8)
    uint16_t method = 8;
    uint32_t crc = 0;
    uint64_t size = 0;
    bool descriptor = false;  // sizes and CRC after the data, zero in the local header
    bool zip64 = false;       // sizes in a ZIP64 extra field
};

void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v));
    put32(s, static_cast<uint32_t>(v >> 32));
}

std::string archive(const Entry& e) {
    const std::string name = "part";
    const uint64_t comp = e.stored.size();
    std::string extra;
    if (e.zip64) {
        put16(extra, 1);
        put16(extra, 16);
        put64(extra, e.size);
        put64(extra, comp);
    }
    const uint32_t flags = e.descriptor ? 8 : 0;
    const uint32_t version = e.zip64 ? 45 : 20;
    auto sizes = [&](std::string& s, bool local) {
        if (local && e.descriptor) {
            put32(s, 0);
            put32(s, 0);
            put32(s, 0);
            return;
        }
        put32(s, e.crc);
        put32(s, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(comp));
        put32(s, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.size));
    };
    std::string z;
    put32(z, 0x04034b50);
    put16(z, version);
    put16(z, flags);
    put16(z, e.method);
    put32(z, 0);  // time and date
    sizes(z, true);
    put16(z, static_cast<uint32_t>(name.size()));
    put16(z, static_cast<uint32_t>(extra.size()));
    z += name + extra + e.stored;
    if (e.descriptor) {
        put32(z, 0x08074b50);
        put32(z, e.crc);
        if (e.zip64) {
            put64(z, comp);
            put64(z, e.size);
        } else {
            put32(z, static_cast<uint32_t>(comp));
            put32(z, static_cast<uint32_t>(e.size));
        }
    }
    const size_t directory = z.size();
    put32(z, 0x02014b50);
    put16(z, version);
    put16(z, version);
    put16(z, flags);
    put16(z, e.method);
    put32(z, 0);
    sizes(z, false);
    put16(z, static_cast<uint32_t>(name.size()));
    put16(z, static_cast<uint32_t>(extra.size()));
    put16(z, 0);  // comment
    put16(z, 0);  // disk
    put16(z, 0);  // internal attributes
    put32(z, 0);  // external attributes
    put32(z, 0);  // local header offset
    z += name + extra;
    const size_t directory_size = z.size() - directory;
    put32(z, 0x06054b50);
    put16(z, 0);
    put16(z, 0);
    put16(z, 1);
    put16(z, 1);
    put32(z, static_cast<uint32_t>(directory_size));
    put32(z, static_cast<uint32_t>(directory));
    put16(z, 0);
    return z;
}

// A sound deflated entry of `data`.
Entry deflated(std::string_view data) {
    return {deflate_raw(data), 8, crc_of(data), data.size()};
}

// How a part read: each block's length and bytes, then how it ended.
struct Reading {
    bool opened = false;
    std::vector<std::string> blocks;
    int64_t last = 0;  // 0 at the end, -1 on a failure
    std::string error;
    bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reading& r) {
    os << (r.opened ? "opened" : "not opened") << ", blocks";
    for (const auto& b : r.blocks) os << " " << b.size();
    return os << ", last " << r.last << " [" << r.error << "]";
}

template <class Read, class Error>
Reading read_all(bool opened, size_t block, Read&& read, Error&& error) {
    Reading r;
    r.opened = opened;
    if (!opened) {
        r.error = error();
        return r;
    }
    std::string buffer(block, '\0');
    for (int guard = 0; guard < 100000; ++guard) {
        const int64_t n = read(buffer.data(), block);
        if (n <= 0) {
            r.last = n;
            if (n < 0) r.error = error();
            return r;
        }
        r.blocks.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
    ADD_FAILURE() << "never ended";
    return r;
}

Reading by_libzip(const fs::path& path, size_t block) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip) return {false, {}, 0, "archive " + std::to_string(code)};
    zip_file_t* file = zip_fopen_index(zip, 0, 0);
    Reading r = read_all(
        file != nullptr, block,
        [&](char* out, size_t n) { return static_cast<int64_t>(zip_fread(file, out, n)); },
        [&] { return std::string(file ? zip_file_strerror(file) : zip_strerror(zip)); });
    if (file) zip_fclose(file);
    zip_discard(zip);
    return r;
}

Reading by_part_stream(const fs::path& path, size_t block) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip) return {false, {}, 0, "archive " + std::to_string(code)};
    Reading r;
    {
        PartStream part(zip, 0);
        r = read_all(
            part.ok(), block, [&](char* out, size_t n) { return part.read(out, n); },
            [&] { return part.error(); });
    }
    zip_discard(zip);
    return r;
}

class ZipInflate : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937 random(11);
        // Text that compresses the way sheet XML does, with runs of noise so that the deflate
        // data has dynamic blocks of every kind.
        for (int i = 0; data_.size() < 700000; ++i) {
            data_ += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) +
                     "\"><v>" + std::to_string(random() % 100000) + "</v></c></row>";
            if (i % 97 == 0)
                for (int k = 0; k < 300; ++k) data_.push_back(static_cast<char>(random()));
        }
    }

    // Both readers on the archive of `e`, with blocks of each size.
    void same(const Entry& e, const std::string& label) {
        const fs::path path = dir_.path() / "a.zip";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << archive(e);
        }
        for (size_t block : {size_t{65536}, size_t{1048576}, size_t{4099}}) {
            const Reading expected = by_libzip(path, block);
            const Reading got = by_part_stream(path, block);
            EXPECT_EQ(got, expected) << label << ", block " << block << "\nlibzip:  " << expected
                                     << "\nISA-L:   " << got;
        }
    }

    test::TempDir dir_{"zip-inflate"};
    std::string data_;
};

TEST_F(ZipInflate, ReadsLikeLibzipWhetherSoundOrDamaged) {
    const Entry sound = deflated(data_);
    const std::string small = data_.substr(0, 5000);
    struct Case {
        std::string label;
        Entry entry;
    };
    std::vector<Case> cases;
    auto with = [&](std::string label, Entry e, auto&& change) {
        change(e);
        cases.push_back({std::move(label), std::move(e)});
    };
    const auto as_is = [](Entry&) {};
    with("deflated", sound, as_is);
    with("stored", Entry{data_, 0, crc_of(data_), data_.size()}, as_is);
    with("stored, wrong CRC", Entry{data_, 0, crc_of(data_) ^ 1, data_.size()}, as_is);
    with("small", deflated(small), as_is);
    with("empty", deflated(""), as_is);
    with("stored by level 0", deflated(data_.substr(0, 200000)), [&](Entry& e) {
        e.stored = deflate_raw(data_.substr(0, 200000), 0);
    });
    with("a data descriptor", sound, [](Entry& e) { e.descriptor = true; });
    with("ZIP64 sizes", sound, [](Entry& e) { e.zip64 = true; });
    with("ZIP64 and a data descriptor", sound, [](Entry& e) { e.zip64 = e.descriptor = true; });
    with("wrong CRC", sound, [](Entry& e) { e.crc ^= 0x80000000u; });
    with("wrong CRC, a data descriptor", sound, [](Entry& e) {
        e.crc ^= 1;
        e.descriptor = true;
    });
    with("wrong CRC, a whole number of blocks", deflated(data_.substr(0, 4 * 65536)),
         [](Entry& e) { e.crc ^= 1; });
    with("declared one byte short", sound, [](Entry& e) { e.size -= 1; });
    with("declared far short", sound, [](Entry& e) { e.size = 1000; });
    with("declared one byte long", sound, [](Entry& e) { e.size += 1; });
    with("declared far long", sound, [](Entry& e) { e.size *= 3; });
    with("declared empty", sound, [](Entry& e) { e.size = 0; });
    with("truncated deflate data", sound, [](Entry& e) { e.stored.resize(e.stored.size() / 2); });
    with("the last byte cut", sound, [](Entry& e) { e.stored.pop_back(); });
    with("bytes after the deflate data", sound, [](Entry& e) { e.stored += "garbage"; });
    with("an invalid block type", sound, [](Entry& e) { e.stored[0] = '\x07'; });
    for (size_t at : {size_t{1}, size_t{40}, size_t{5000}, size_t{30000}})
        with("a damaged byte at " + std::to_string(at), sound,
             [&](Entry& e) { e.stored[at % e.stored.size()] ^= 0x5A; });
    for (const Case& c : cases) same(c.entry, c.label);
}

// ISA-L unpacks a mutant in full; zlib must agree that it can, or the part would pass
// here where libzip finds it damaged. Each mutant's CRC and size are those of ISA-L's
// output, as a file built to slip through would declare them.
std::optional<std::string> isal_output(const std::string& stored, size_t limit) {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    std::string out(limit, '\0');
    state->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(stored.data()));
    state->avail_in = static_cast<uint32_t>(stored.size());
    state->next_out = reinterpret_cast<uint8_t*>(out.data());
    state->avail_out = static_cast<uint32_t>(out.size());
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK || state->block_state != ISAL_BLOCK_FINISH)
        return std::nullopt;
    out.resize(state->total_out);
    return out;
}

TEST_F(ZipInflate, MutatedDeflateDataReadsLikeLibzip) {
    const std::string part = data_.substr(0, 60000);
    const Entry sound = deflated(part);
    std::mt19937 random(5);
    int unpacked = 0;
    for (int i = 0; i < 600; ++i) {
        Entry e = sound;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < flips; ++k) {
            // Most damage lands near the start, where the block headers are.
            const size_t at = random() % 2 ? random() % 64 : random() % e.stored.size();
            e.stored[at] = static_cast<char>(e.stored[at] ^ (1 << (random() % 8)));
        }
        if (const auto out = isal_output(e.stored, 4 * part.size())) {
            e.crc = crc_of(*out);
            e.size = out->size();
            ++unpacked;
        }
        same(e, "mutant " + std::to_string(i));
        if (HasFailure()) break;
    }
    EXPECT_GT(unpacked, 20);
}

}  // namespace
}  // namespace quorvel::load::workbook
