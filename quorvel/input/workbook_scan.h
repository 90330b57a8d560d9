// A small XML scanner for the parts that workbook writers produce: plain UTF-8 elements,
// attributes, text with the predefined and numeric references, comments, processing
// instructions and character data sections. It reports through expat's handler types, so
// one set of handlers serves both. Anything else (another encoding, a document type, a
// construct it does not know, bytes that are not well-formed) makes it give up, and the
// caller reads the part with expat from its start; the scanner's own verdict on
// well-formedness is never trusted, only that of a full parser that read the same bytes.
#pragma once

#include <expat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::load::workbook {

class FastXml {
  public:
    FastXml(void* data, XML_StartElementHandler start, XML_EndElementHandler end,
            XML_CharacterDataHandler text)
        : data_(data), start_(start), end_(end), text_(text) {}

    // Scans the next bytes of the part; false once the scanner gave up.
    bool feed(std::string_view bytes);
    // The part has ended; false when it ended inside a construct.
    bool finish();

  private:
    enum class Step { done, more, give_up };
    Step step(const char*& p, const char* end);
    Step tag(const char*& p, const char* end);
    bool text(const char* begin, const char* end, bool references);
    bool attribute_value(const char* begin, const char* end);
    bool declaration(std::string_view inside);

    void* data_;
    XML_StartElementHandler start_;
    XML_EndElementHandler end_;
    XML_CharacterDataHandler text_;
    std::string carry_;    // an unfinished construct, from the end of the last bytes
    std::string scratch_;  // a tag's names and values, each ending in NUL
    std::string decoded_;  // text with its references resolved
    std::vector<size_t> offsets_;
    std::vector<const char*> attributes_;
    int64_t depth_ = 0;
    bool started_ = false, failed_ = false;
};

}  // namespace quorvel::load::workbook
