// Bytes of a text file to UTF-8: byte-order marks, UTF-16 without one, strict UTF-8,
// then the legacy code pages that spreadsheet exports are saved in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// The text of `bytes` as UTF-8, or an IngestError(unknown_encoding) when no encoding
// gives a sane text.
std::string decode_text(std::string_view bytes);

// `bytes` in the code page `charset` (an iconv name) as UTF-8, or nullopt when they are
// not valid in it.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const char* charset);

// At most max(2, 1%) control characters (other than tab, CR, LF and FF), C1 controls or
// replacement characters among the first 200,000 characters.
bool is_sane_text(std::string_view utf8);

}  // namespace tessary
