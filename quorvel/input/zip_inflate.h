// One part of a zip archive read from its start, as libzip's zip_fread reads it, but with
// deflated parts unpacked by ISA-L, two to three times quicker than zlib. libzip still
// finds the part and hands over its stored bytes; the unpacked size and CRC-32 are held
// against the central directory here.
//
// Whatever ISA-L cannot vouch for (a fault in the deflate data, the stored bytes ending
// early, more bytes than the part declares, a size or CRC that does not match) is handed
// to libzip's own reading of the same part, which unpacks again up to where this one had
// got and goes on from there: every fault is found, and worded, as libzip finds it, and
// the bytes before it are the same.
//
// One difference is left: ISA-L accepts some Huffman code sets of a block's header that
// zlib refuses as invalid. Deflate data built on such a set that ISA-L unpacks in full, and
// whose CRC-32 matches what it unpacks to, reads here where libzip would call the part
// damaged. No writer produces that, and the check and the reader unpack through the same
// code, so both see the same bytes.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct inflate_state;

namespace quorvel::load::workbook {

class PartStream {
  public:
    PartStream(zip_t* zip, int64_t index);
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // False when libzip cannot open the part; `error()` then says why.
    bool ok() const { return plain_ != nullptr; }
    // As zip_fread: `size` bytes unless the part ends first; 0 at its end, -1 when it
    // cannot be read further (`error()` says why).
    int64_t read(char* out, size_t size);
    std::string error() const;

  private:
    int64_t read_quick(char* out, size_t size);
    int64_t hand_over(char* out, size_t size);

    zip_t* zip_;
    zip_file_t* plain_ = nullptr;  // libzip's own reading: stored parts, and every fault
    zip_file_t* raw_ = nullptr;    // the stored bytes of a deflated part
    std::unique_ptr<inflate_state> state_;
    std::vector<unsigned char> in_;
    uint64_t expected_size_ = 0, given_ = 0, unpacked_ = 0;
    uint32_t expected_crc_ = 0;
    bool raw_ended_ = false;
};

}  // namespace quorvel::load::workbook
