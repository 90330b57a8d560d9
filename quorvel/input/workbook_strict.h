// A strict XML scanner for the pre-read check. It reads the plain UTF-8 shapes that
// workbook writers produce and proves them well-formed as it goes: names, attributes
// (none twice), references, characters an XML document may hold, comments, processing
// instructions, character data sections, one root element with matching end tags. It
// gives up, and the caller reads the part with expat from its start, on anything else: a
// document type, another encoding, a name that is not plain ASCII, a fault, or a tag,
// comment, instruction or stretch outside the root longer than `MAX_CONSTRUCT` bytes.
//
// What it accepts, expat accepts, and it reports the same elements, attributes (decoded),
// text (references resolved, line ends normalised; split anywhere), comments and
// instructions in the same order. Constructs that expat reports only once whole are kept
// short, so that on what the scanner accepts expat never goes as long as the check's stall
// limit without reporting something: the check needs no byte positions here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::load::workbook {

class StrictXml {
  public:
    static constexpr size_t MAX_CONSTRUCT = 8192;
    static constexpr size_t MAX_ATTRIBUTES = 64;

    struct Attribute {
        std::string_view name, value;
    };

    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void start(std::string_view name, std::span<const Attribute> attributes) = 0;
        virtual void end(std::string_view name) = 0;
        virtual void text(std::string_view text) = 0;
        virtual void comment(std::string_view text) = 0;
        virtual void instruction(std::string_view data) = 0;
        virtual void cdata() = 0;
        // A listener that has seen enough sets this to stop the scan.
        bool stopped = false;
    };

    // Decoded attribute values are views into values_, which is never reallocated while
    // a tag is read: a tag is at most MAX_CONSTRUCT bytes, and decoding only shortens.
    explicit StrictXml(Listener& listener) : listener_(listener) {
        values_.reserve(2 * MAX_CONSTRUCT);
    }

    // Scans the next bytes of the part; false once the scanner gave up (or the listener
    // stopped it).
    bool feed(std::string_view bytes);
    // The part has ended; true when it was a whole, well-formed document.
    bool finish();

  private:
    enum class Step { done, more, give_up };
    bool scan(const char*& p, const char* end);
    Step step(const char*& p, const char* end);
    Step outside(const char*& p, const char* end);
    Step text(const char*& p, const char* end);
    Step tag(const char*& p, const char* end);
    Step end_tag(const char*& p, const char* end);
    Step start_tag(const char*& p, const char* end);
    Step special(const char*& p, const char* end);
    Step instruction(const char*& p, const char* end);
    bool characters(const char* begin, const char* end, std::string* normalised);
    bool declaration(std::string_view inside) const;
    bool report() { return !listener_.stopped; }

    Listener& listener_;
    std::string carry_;  // an unfinished construct from the end of the last bytes
    std::string names_;  // the open elements' names, one after the other
    std::vector<size_t> name_starts_;
    std::string values_;  // decoded attribute values of one tag, and decoded text
    std::vector<Attribute> attributes_;
    size_t quiet_ = 0;  // bytes outside the root since the last thing expat reports
    bool at_start_ = true, declaration_allowed_ = true, root_seen_ = false, failed_ = false;
};

}  // namespace quorvel::load::workbook
