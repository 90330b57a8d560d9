#include "zip_inflate.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <new>

namespace quorvel::load::workbook {

namespace {

// The stored bytes are read this much at a time.
constexpr size_t STORED_BLOCK = 262144;
// ISA-L counts what it unpacked in 32 bits; larger parts (past every limit of the check)
// are left to libzip.
constexpr uint64_t QUICK_MAX_SIZE = uint64_t{1} << 31;

}  // namespace

PartStream::PartStream(zip_t* zip, int64_t index) : zip_(zip) {
    const auto at = static_cast<zip_uint64_t>(index);
    // libzip's own reading is opened first, so that a part it cannot open fails as it always
    // has; it is also what reads on should ISA-L meet anything it cannot vouch for.
    plain_ = zip_fopen_index(zip, at, 0);
    if (!plain_) return;
    zip_stat_t st;
    zip_stat_init(&st);
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(zip, at, 0, &st) != 0 || (st.valid & needed) != needed ||
        st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE ||
        st.size >= QUICK_MAX_SIZE)
        return;
    raw_ = zip_fopen_index(zip, at, ZIP_FL_COMPRESSED);
    if (!raw_) return;
    state_ = std::make_unique<inflate_state>();
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR;  // the CRC-32 of what it unpacks, as zip keeps it
    state_->avail_in = 0;
    in_.resize(static_cast<size_t>(std::min<zip_uint64_t>(st.comp_size + 1, STORED_BLOCK)));
    expected_size_ = st.size;
    expected_crc_ = st.crc;
}

PartStream::~PartStream() {
    if (raw_) zip_fclose(raw_);
    if (plain_) zip_fclose(plain_);
}

std::string PartStream::error() const {
    return plain_ ? zip_file_strerror(plain_) : zip_strerror(zip_);
}

int64_t PartStream::read(char* out, size_t size) {
    if (!plain_) return -1;
    if (size == 0) return 0;
    if (raw_) return read_quick(out, size);
    return zip_fread(plain_, out, size);
}

int64_t PartStream::read_quick(char* out, size_t size) {
    inflate_state& s = *state_;
    size_t filled = 0;
    while (filled < size && s.block_state != ISAL_BLOCK_FINISH) {
        if (s.avail_in == 0 && !raw_ended_) {
            const zip_int64_t n = zip_fread(raw_, in_.data(), in_.size());
            if (n < 0) return hand_over(out, size);
            raw_ended_ = n == 0;
            s.next_in = in_.data();
            s.avail_in = static_cast<uint32_t>(n);
        }
        const uint32_t in_before = s.avail_in;
        const auto room = static_cast<uint32_t>(std::min<size_t>(size - filled, 1u << 30));
        s.next_out = reinterpret_cast<uint8_t*>(out + filled);
        s.avail_out = room;
        const int status = isal_inflate(&s);
        const uint32_t produced = room - s.avail_out;
        filled += produced;
        unpacked_ += produced;
        if (status != ISAL_DECOMP_OK || unpacked_ > expected_size_) return hand_over(out, size);
        // No step forward: the stored bytes ended before the deflate data did.
        if (produced == 0 && s.avail_in == in_before && s.block_state != ISAL_BLOCK_FINISH &&
            (raw_ended_ || in_before > 0))
            return hand_over(out, size);
    }
    if (s.block_state == ISAL_BLOCK_FINISH &&
        (unpacked_ != expected_size_ || s.crc != expected_crc_))
        return hand_over(out, size);
    given_ += filled;
    return static_cast<int64_t>(filled);
}

// From here on libzip reads the part: it unpacks again what was given (into `out`, which
// this read fills anyway) and then reads on, meeting whatever fault there is itself.
int64_t PartStream::hand_over(char* out, size_t size) {
    zip_fclose(raw_);
    raw_ = nullptr;
    state_.reset();
    in_ = {};
    for (uint64_t left = given_; left > 0;) {
        const zip_int64_t n = zip_fread(plain_, out, static_cast<size_t>(std::min<uint64_t>(left, size)));
        if (n <= 0) return n;
        left -= static_cast<uint64_t>(n);
    }
    return zip_fread(plain_, out, size);
}

}  // namespace quorvel::load::workbook
