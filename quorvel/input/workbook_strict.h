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
//
// The scanner is a template over its listener, so that the check's listener, which is
// final, is called directly and its handlers inlined into the scan; `StrictXml` is the
// scanner over the abstract listener, for any other use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::load::workbook {

struct StrictAttribute {
    std::string_view name, value;
};

class StrictListener {
  public:
    virtual ~StrictListener() = default;
    virtual void start(std::string_view name, std::span<const StrictAttribute> attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view text) = 0;
    virtual void comment(std::string_view text) = 0;
    virtual void instruction(std::string_view data) = 0;
    virtual void cdata() = 0;
    // A listener that has seen enough sets this to stop the scan.
    bool stopped = false;
};

inline constexpr size_t STRICT_MAX_CONSTRUCT = 8192;

template <class L>
class BasicStrictXml {
  public:
    static constexpr size_t MAX_CONSTRUCT = STRICT_MAX_CONSTRUCT;
    static constexpr size_t MAX_ATTRIBUTES = 64;
    using Attribute = StrictAttribute;
    using Listener = StrictListener;

    // Decoded attribute values are views into values_, which is never reallocated while
    // a tag is read: a tag is at most MAX_CONSTRUCT bytes, and decoding only shortens.
    explicit BasicStrictXml(L& listener) : listener_(listener) {
        values_.reserve(2 * MAX_CONSTRUCT);
    }

    // Scans the next bytes of the part; false once the scanner gave up (or the listener
    // stopped it).
    bool feed(std::string_view bytes);
    // The part has ended; true when it was a whole, well-formed document.
    bool finish();

    // Starts the scan inside elements opened before the bytes it is fed, at the start of a
    // tag: the scan of one stretch of a part on its own. An end tag of an element it did not
    // see open goes to the listener's `outer_end` (the caller matches it against the
    // elements that were open), and the stretch is taken to stay inside the root.
    void resume_inside() {
        at_start_ = declaration_allowed_ = false;
        root_seen_ = nested_ = true;
    }
    // Whether the scan stands between two constructs, nothing carried and nothing given up.
    bool clean() const { return !failed_ && carry_.empty(); }
    // The names of the elements opened in what it was fed and still open, outermost first.
    std::vector<std::string> open_names() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < name_starts_.size(); ++i)
            out.emplace_back(names_.data() + name_starts_[i],
                             (i + 1 < name_starts_.size() ? name_starts_[i + 1] : names_end_) -
                                 name_starts_[i]);
        return out;
    }

  private:
    enum class Step { done, more, give_up };
    bool scan(const char*& p, const char* end);
    Step step(const char*& p, const char* end);
    Step outside(const char*& p, const char* end);
    Step text(const char*& p, const char* end);
    Step tag(const char*& p, const char* end);
    Step end_tag(const char*& p, const char* end);
    Step outer_end_tag(const char*& p, const char* end);
    Step start_tag(const char*& p, const char* end);
    Step special(const char*& p, const char* end);
    Step instruction(const char*& p, const char* end);
    bool characters(const char* begin, const char* end, std::string* normalised);
    bool declaration(std::string_view inside) const;
    bool report() { return !listener_.stopped; }
    bool inside() const { return nested_ || !name_starts_.empty(); }

    L& listener_;
    std::string carry_;  // an unfinished construct from the end of the last bytes
    // The open elements' names, one after the other, in the first `names_end_` bytes: a
    // name is copied in and dropped by hand, as a string's append and resize, and even a
    // vector's insert, are calls into the library, made once for every tag.
    std::vector<char> names_ = std::vector<char>(256);
    size_t names_end_ = 0;
    std::vector<size_t> name_starts_;
    std::string values_;  // decoded attribute values of one tag, and decoded text
    // The attributes of one tag, in place: a vector's push_back of the pair went through
    // the stack and stalled on it.
    Attribute attributes_[MAX_ATTRIBUTES];
    size_t attribute_count_ = 0;
    size_t quiet_ = 0;  // bytes outside the root since the last thing expat reports
    bool at_start_ = true, declaration_allowed_ = true, root_seen_ = false, failed_ = false;
    bool nested_ = false;
};

namespace strict_detail {

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What each byte may be: the start or the rest of an (ASCII) name; text as it is
// (printable ASCII but DEL, tab and line feed; not '<', '&' or ']', nor carriage return,
// which need a closer look, as do the bytes of UTF-8 sequences); an attribute value's
// byte as it is (the same without tab and line feed, which become spaces, and with ']').
enum : unsigned char { NAME_START = 1, NAME = 2, TEXT = 4, VALUE = 8 };

struct ByteTable {
    unsigned char of[256] = {};
    constexpr ByteTable() {
        for (int c = 0x20; c < 0x7F; ++c) of[c] = TEXT | VALUE;
        of[static_cast<unsigned char>('\t')] = of[static_cast<unsigned char>('\n')] = TEXT;
        of[static_cast<unsigned char>('<')] = of[static_cast<unsigned char>('&')] = 0;
        of[static_cast<unsigned char>(']')] = VALUE;
        for (int c = 'A'; c <= 'Z'; ++c) of[c] |= NAME_START | NAME;
        for (int c = 'a'; c <= 'z'; ++c) of[c] |= NAME_START | NAME;
        for (int c = '0'; c <= '9'; ++c) of[c] |= NAME;
        for (char c : {'_', ':'}) of[static_cast<unsigned char>(c)] |= NAME_START | NAME;
        for (char c : {'-', '.'}) of[static_cast<unsigned char>(c)] |= NAME;
    }
};
inline constexpr ByteTable BYTES;

inline bool is(char c, unsigned char what) {
    return BYTES.of[static_cast<unsigned char>(c)] & what;
}

inline bool plain(char c) {
    return is(c, TEXT);
}

// The first byte of [p, end) that is not printable ASCII (0x20 to 0x7E) or is one of `a`,
// `b` and `c`: the end of a run of bytes that need no closer look. Text and attribute
// values are mostly such runs, so sixteen bytes are tried at a time where SSE2 is there.
inline const char* plain_run(const char* p, const char* end, char a, char b, char c) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(0x1F), high = _mm_set1_epi8(0x7F);
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compares: bytes from 0x80 up are negative, so below `low`.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(x, low), _mm_cmplt_epi8(x, high));
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
        const unsigned others =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(stops, printable))) ^ 0xFFFFu;
        if (others) return p + __builtin_ctz(others);
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        if (u < 0x20 || u >= 0x7F || *p == a || *p == b || *p == c) break;
    }
    return p;
}

// Whether the `n` bytes at `a` and `b` are the same; names are short, and a loop this
// small beats a call.
inline bool same_bytes(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The end of the name at `p` (ASCII names only), or nullptr when none starts there.
inline const char* name_end(const char* p, const char* end) {
    if (p == end || !is(*p, NAME_START)) return nullptr;
    while (++p < end && is(*p, NAME)) {
    }
    return p;
}

inline const char* find(const char* p, const char* end, std::string_view what) {
    const std::string_view in(p, static_cast<size_t>(end - p));
    const size_t at = in.find(what);
    return at == std::string_view::npos ? nullptr : p + at;
}

// The length of the UTF-8 sequence of a character an XML document may hold at `p` (a byte
// at or above 0x80); 0 when the bytes end inside it, -1 when it is not one.
inline int sequence(const char* p, const char* end) {
    const auto b = [&](int i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = b(0);
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return -1;
    }
    const int have = static_cast<int>(std::min<ptrdiff_t>(end - p, length));
    if (have >= 2 && (b(1) < low || b(1) > high)) return -1;
    for (int i = 2; i < have; ++i)
        if ((b(i) & 0xC0) != 0x80) return -1;
    if (have < length) return 0;
    if (lead == 0xEF && b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF)) return -1;  // U+FFFE/F
    return length;
}

// Where a construct starting at `p` must end at the latest, or the end of the bytes.
inline const char* construct_limit(const char* p, const char* end) {
    return end - p > static_cast<ptrdiff_t>(STRICT_MAX_CONSTRUCT) ? p + STRICT_MAX_CONSTRUCT : end;
}

inline constexpr size_t MAX_REFERENCE = 12;  // "&#x10FFFF;" and a little room

enum class Ref { done, more, bad };

// Resolves the reference at `p` ('&') into `out` and moves past its ';'.
inline Ref reference(const char*& p, const char* end, std::string& out) {
    const char* limit = end - p > static_cast<ptrdiff_t>(MAX_REFERENCE) ? p + MAX_REFERENCE : end;
    const char* semi =
        static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(limit - p)));
    if (!semi) return end - p < static_cast<ptrdiff_t>(MAX_REFERENCE) ? Ref::more : Ref::bad;
    const std::string_view name(p + 1, static_cast<size_t>(semi - p - 1));
    char predefined = 0;
    if (name == "lt") predefined = '<';
    if (name == "gt") predefined = '>';
    if (name == "amp") predefined = '&';
    if (name == "quot") predefined = '"';
    if (name == "apos") predefined = '\'';
    if (predefined) {
        out.push_back(predefined);
        p = semi + 1;
        return Ref::done;
    }
    if (name.size() < 2 || name[0] != '#') return Ref::bad;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7) return Ref::bad;
    unsigned long c = 0;
    for (char d : digits) {
        const int v = d >= '0' && d <= '9'          ? d - '0'
                      : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                      : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                    : -1;
        if (v < 0) return Ref::bad;
        c = c * (hex ? 16 : 10) + static_cast<unsigned long>(v);
    }
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) return Ref::bad;
    utf8::append(out, static_cast<char32_t>(c));
    p = semi + 1;
    return Ref::done;
}

// The end tag at p: "</", a name and white space up to its '>', which it returns, with
// the name in `name`. Nullptr for any other shape or a '>' beyond the reach of one
// construct; `more` then tells whether more bytes could still complete it.
inline const char* end_tag_at(const char* p, const char* end, std::string_view& name, bool& more) {
    const char* limit = construct_limit(p, end);
    const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(limit - p)));
    more = !gt && limit == end;
    if (!gt) return nullptr;
    const char* after = name_end(p + 2, gt);
    if (!after) return nullptr;
    for (const char* c = after; c < gt; ++c)
        if (!is_space(*c)) return nullptr;
    name = std::string_view(p + 2, static_cast<size_t>(after - (p + 2)));
    return gt;
}

}  // namespace strict_detail

template <class L>
bool BasicStrictXml<L>::feed(std::string_view bytes) {
    using namespace strict_detail;
    if (failed_) return false;
    if (carry_.empty()) {
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        if (!scan(p, end)) return false;
        carry_.assign(p, end);
        return true;
    }
    // Finish the carried construct with as much of the new bytes as it can need, then go
    // on in the new bytes themselves: nothing longer than MAX_CONSTRUCT is ever carried.
    const size_t old = carry_.size();
    const size_t taken = std::min(bytes.size(), MAX_CONSTRUCT + MAX_REFERENCE);
    carry_.append(bytes.substr(0, taken));
    const char* p = carry_.data();
    const char* end = p + carry_.size();
    while (p < end && static_cast<size_t>(p - carry_.data()) < old) {
        const Step s = step(p, end);
        if (s == Step::give_up || !report()) return failed_ = true, false;
        if (s == Step::more) {
            if (taken < bytes.size()) return failed_ = true, false;  // longer than allowed
            carry_.erase(0, static_cast<size_t>(p - carry_.data()));
            return true;
        }
    }
    const size_t used = static_cast<size_t>(p - carry_.data()) - old;
    carry_.clear();
    const char* q = bytes.data() + used;
    const char* bytes_end = bytes.data() + bytes.size();
    if (!scan(q, bytes_end)) return false;
    carry_.assign(q, bytes_end);
    return true;
}

// Steps through [p, end) until it ends or a construct runs past it; false once given up.
template <class L>
bool BasicStrictXml<L>::scan(const char*& p, const char* end) {
    using namespace strict_detail;
    while (p < end) {
        // Inside the root, text and plain tags go straight to their readers.
        Step s;
        if (!inside() || (*p == '<' && (end - p < 2 || p[1] == '?' || p[1] == '!')))
            s = step(p, end);
        else if (*p != '<')
            s = text(p, end);
        else if (p[1] == '/')
            s = end_tag(p, end);
        else
            s = start_tag(p, end);
        if (s == Step::give_up || !report()) return failed_ = true, false;
        if (s == Step::more) {
            if (end - p > static_cast<ptrdiff_t>(MAX_CONSTRUCT + MAX_REFERENCE))
                return failed_ = true, false;
            return true;
        }
    }
    return true;
}

template <class L>
bool BasicStrictXml<L>::finish() {
    using namespace strict_detail;
    if (failed_ || !root_seen_ || inside()) return false;
    for (char c : carry_)
        if (!is_space(c)) return false;
    return quiet_ + carry_.size() <= MAX_CONSTRUCT;
}

template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::step(const char*& p, const char* end) {
    using namespace strict_detail;
    if (inside()) return *p == '<' ? tag(p, end) : text(p, end);
    if (at_start_) {
        if (end - p < 3) return Step::more;
        if (std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
            p += 3;
            quiet_ += 3;
        }
        at_start_ = false;
        return Step::done;
    }
    if (declaration_allowed_) {
        if (end - p < 6) return Step::more;
        if (std::memcmp(p, "<?xml", 5) == 0 && is_space(p[5])) {
            const char* limit = construct_limit(p, end);
            const char* close = find(p, limit, "?>");
            if (!close) return limit == end ? Step::more : Step::give_up;
            if (!declaration(std::string_view(p + 5, static_cast<size_t>(close - p - 5))))
                return Step::give_up;
            quiet_ += static_cast<size_t>(close + 2 - p);
            p = close + 2;
        }
        declaration_allowed_ = false;
        return Step::done;
    }
    return outside(p, end);
}

// Between the declaration and the root, and after the root: white space, which expat does
// not report, comments and instructions.
template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::outside(const char*& p, const char* end) {
    using namespace strict_detail;
    const char* q = p;
    while (q < end && is_space(*q)) ++q;
    quiet_ += static_cast<size_t>(q - p);
    p = q;
    if (quiet_ > MAX_CONSTRUCT) return Step::give_up;
    if (p == end) return Step::done;
    if (*p != '<') return Step::give_up;
    if (end - p < 2) return Step::more;
    if (p[1] != '?' && p[1] != '!' && root_seen_) return Step::give_up;  // a second root
    return tag(p, end);
}

template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::tag(const char*& p, const char* end) {
    using namespace strict_detail;
    if (end - p < 2) return Step::more;
    switch (p[1]) {
        case '/':
            return end_tag(p, end);
        case '?':
            return instruction(p, end);
        case '!':
            return special(p, end);
        default:
            return start_tag(p, end);
    }
}

// Checks the characters of [begin, end) (no references there) and, when `normalised` is
// given, appends them with line ends made line feeds; false for a character XML does not
// allow.
template <class L>
bool BasicStrictXml<L>::characters(const char* begin, const char* end, std::string* normalised) {
    using namespace strict_detail;
    for (const char* p = begin; p < end;) {
        const char c = *p;
        if (plain(c) || c == '<' || c == '&' || c == ']') {
            if (normalised) normalised->push_back(c);
            ++p;
        } else if (c == '\r') {
            if (normalised) normalised->push_back('\n');
            ++p;
            if (p < end && *p == '\n') ++p;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const int n = sequence(p, end);
            if (n <= 0) return false;
            if (normalised) normalised->append(p, static_cast<size_t>(n));
            p += n;
        } else {
            return false;
        }
    }
    return true;
}

template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::text(const char*& p, const char* end) {
    using namespace strict_detail;
    const char* q = p;
    bool decoded = false, ascii = true;
    const char* copied = p;  // text before this is in values_ when decoded
    auto start_decoding = [&] {
        if (!decoded) values_.clear();
        values_.append(copied, q);
        decoded = true;
    };
    while (q < end) {
        q = plain_run(q, end, '<', '&', ']');
        if (q == end) break;
        const char c = *q;
        if (plain(c)) {
            ++q;
            continue;
        }
        if (c == '<') break;
        if (c == ']') {
            if (end - q < 3) break;  // "]]>" may be coming
            if (q[1] == ']' && q[2] == '>') return Step::give_up;
            ++q;
        } else if (c == '\r') {
            if (end - q < 2) break;
            start_decoding();
            values_.push_back('\n');
            q += q[1] == '\n' ? 2 : 1;
            copied = q;
        } else if (c == '&') {
            start_decoding();
            const Ref r = reference(q, end, values_);
            if (r == Ref::bad) return Step::give_up;
            copied = q;
            if (r == Ref::more) break;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const int n = sequence(q, end);
            if (n < 0) return Step::give_up;
            if (n == 0) break;
            q += n;
            ascii = false;
        } else {
            return Step::give_up;
        }
    }
    if (q == p) return Step::more;
    if (decoded) {
        values_.append(copied, q);
        listener_.text(values_);
        p = q;
        return Step::done;
    }
    const std::string_view as_is(p, static_cast<size_t>(q - p));
    // A listener that counts characters is spared that where every byte is one.
    if constexpr (requires(L& l, std::string_view t) { l.ascii_text(t); }) {
        if (ascii)
            listener_.ascii_text(as_is);
        else
            listener_.text(as_is);
    } else {
        listener_.text(as_is);
    }
    p = q;
    return Step::done;
}

template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::end_tag(const char*& p, const char* end) {
    using namespace strict_detail;
    if (name_starts_.empty()) return nested_ ? outer_end_tag(p, end) : Step::give_up;
    const size_t open = name_starts_.back();
    const std::string_view expected(names_.data() + open, names_end_ - open);
    const char* gt;
    // Nearly every end tag is the open element's name and '>' at once.
    if (static_cast<size_t>(end - p) > expected.size() + 2 &&
        same_bytes(p + 2, expected.data(), expected.size()) && p[2 + expected.size()] == '>') {
        gt = p + 2 + expected.size();
    } else {
        std::string_view name;
        bool more = false;
        gt = end_tag_at(p, end, name, more);
        if (!gt) return more ? Step::more : Step::give_up;
        if (name != expected) return Step::give_up;
    }
    listener_.end(expected);
    names_end_ = open;
    name_starts_.pop_back();
    quiet_ = 0;
    p = gt + 1;
    return Step::done;
}

// An end tag of an element opened before the stretch began: the same shapes end_tag accepts
// for the open element's name, whatever the name, which the listener then matches.
template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::outer_end_tag(const char*& p,
                                                                  const char* end) {
    using namespace strict_detail;
    if constexpr (requires(L& l, std::string_view n) { l.outer_end(n); }) {
        std::string_view name;
        bool more = false;
        const char* gt = end_tag_at(p, end, name, more);
        if (!gt) return more ? Step::more : Step::give_up;
        listener_.outer_end(name);
        quiet_ = 0;
        p = gt + 1;
        return Step::done;
    } else {
        return Step::give_up;
    }
}

template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::start_tag(const char*& p, const char* end) {
    using namespace strict_detail;
    const char* limit = construct_limit(p, end);
    auto more = [&] { return limit == end ? Step::more : Step::give_up; };
    const char* q = name_end(p + 1, limit);
    if (!q) return Step::give_up;
    if (q == limit) return more();
    const std::string_view name(p + 1, static_cast<size_t>(q - p - 1));
    attribute_count_ = 0;
    values_.clear();
    bool empty_element = false;
    for (;;) {
        const char* before = q;
        while (q < limit && is_space(*q)) ++q;
        if (q == limit) return more();
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == limit) return more();
            if (q[1] != '>') return Step::give_up;
            q += 2;
            empty_element = true;
            break;
        }
        if (q == before) return Step::give_up;  // attributes are apart
        const char* attribute_end = name_end(q, limit);
        if (!attribute_end) return Step::give_up;
        if (attribute_end == limit) return more();
        const std::string_view attribute(q, static_cast<size_t>(attribute_end - q));
        q = attribute_end;
        while (q < limit && is_space(*q)) ++q;
        if (q == limit) return more();
        if (*q != '=') return Step::give_up;
        ++q;
        while (q < limit && is_space(*q)) ++q;
        if (q == limit) return more();
        const char quote = *q;
        if (quote != '"' && quote != '\'') return Step::give_up;
        const char* value = ++q;
        // The value as expat gives it: references resolved, white space made spaces. Most
        // values are plain, found in one pass and given as they stand.
        const char* v = value;
        while (v < limit) {
            v = plain_run(v, limit, quote, '<', '&');
            if (v == limit || *v == quote) break;
            if (static_cast<unsigned char>(*v) < 0x80) break;  // decoded below
            const int n = sequence(v, limit);
            if (n < 0) return Step::give_up;
            if (n == 0) return more();
            v += n;
        }
        if (v == limit) return more();
        const char* value_end = v;
        if (*v != quote) {
            value_end =
                static_cast<const char*>(std::memchr(v, quote, static_cast<size_t>(limit - v)));
            if (!value_end) return more();
        }
        if (attribute_count_ == MAX_ATTRIBUTES) return Step::give_up;
        for (const Attribute& a : std::span(attributes_, attribute_count_))
            if (a.name.size() == attribute.size() &&
                same_bytes(a.name.data(), attribute.data(), attribute.size()))
                return Step::give_up;
        q = value_end + 1;
        if (v == value_end) {
            Attribute& a = attributes_[attribute_count_++];
            a.name = attribute;
            a.value = std::string_view(value, static_cast<size_t>(v - value));
            continue;
        }
        const size_t from = values_.size();
        values_.append(value, v);
        for (; v < value_end;) {
            const char c = *v;
            if (c == '&') {
                if (reference(v, value_end, values_) != Ref::done) return Step::give_up;
            } else if (c == '<') {
                return Step::give_up;
            } else if (c == '\r') {
                values_.push_back(' ');
                v += v + 1 < value_end && v[1] == '\n' ? 2 : 1;
            } else if (c == '\t' || c == '\n') {
                values_.push_back(' ');
                ++v;
            } else if (plain(c) || c == ']') {
                values_.push_back(c);
                ++v;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                const int n = sequence(v, value_end);
                if (n <= 0) return Step::give_up;
                values_.append(v, static_cast<size_t>(n));
                v += n;
            } else {
                return Step::give_up;
            }
        }
        Attribute& a = attributes_[attribute_count_++];
        a.name = attribute;
        a.value = std::string_view(values_.data() + from, values_.size() - from);
    }
    root_seen_ = true;
    quiet_ = 0;
    listener_.start(name, std::span<const Attribute>(attributes_, attribute_count_));
    if (empty_element) {
        if (!listener_.stopped) listener_.end(name);
    } else {
        name_starts_.push_back(names_end_);
        if (names_end_ + name.size() > names_.size())
            names_.resize(2 * (names_end_ + name.size()));
        char* to = names_.data() + names_end_;
        for (char c : name) *to++ = c;
        names_end_ += name.size();
    }
    p = q;
    return Step::done;
}

// Comments and character data sections; a document type (or anything else) is expat's.
template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::special(const char*& p, const char* end) {
    using namespace strict_detail;
    const char* limit = construct_limit(p, end);
    auto more = [&] { return limit == end ? Step::more : Step::give_up; };
    if (limit - p < 4) return more();
    if (p[2] == '-' && p[3] == '-') {
        const char* dashes = find(p + 4, limit, "--");
        if (!dashes || dashes + 2 >= limit) return more();
        if (dashes[2] != '>') return Step::give_up;
        values_.clear();
        if (!characters(p + 4, dashes, &values_)) return Step::give_up;
        listener_.comment(values_);
        quiet_ = 0;
        p = dashes + 3;
        return Step::done;
    }
    if (limit - p < 9) return more();
    if (std::memcmp(p, "<![CDATA[", 9) != 0 || !inside()) return Step::give_up;
    const char* close = find(p + 9, limit, "]]>");
    if (!close) return more();
    values_.clear();
    if (!characters(p + 9, close, &values_)) return Step::give_up;
    listener_.cdata();
    if (!values_.empty() && !listener_.stopped) listener_.text(values_);
    p = close + 3;
    return Step::done;
}

template <class L>
typename BasicStrictXml<L>::Step BasicStrictXml<L>::instruction(const char*& p, const char* end) {
    using namespace strict_detail;
    const char* limit = construct_limit(p, end);
    const char* close = find(p + 2, limit, "?>");
    if (!close) return limit == end ? Step::more : Step::give_up;
    const char* target_end = name_end(p + 2, close);
    if (!target_end) return Step::give_up;
    const std::string_view target(p + 2, static_cast<size_t>(target_end - p - 2));
    if (target.size() >= 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l')
        return Step::give_up;  // the declaration out of place, or a reserved name
    const char* data = target_end;
    if (data < close) {
        if (!is_space(*data)) return Step::give_up;
        while (data < close && is_space(*data)) ++data;
    }
    values_.clear();
    if (!characters(data, close, &values_)) return Step::give_up;
    listener_.instruction(values_);
    quiet_ = 0;
    p = close + 2;
    return Step::done;
}

// The XML declaration's inside (after "<?xml"): version 1.0, then optionally an encoding
// that is UTF-8 and a standalone yes or no, in that order.
template <class L>
bool BasicStrictXml<L>::declaration(std::string_view inside) const {
    using namespace strict_detail;
    size_t i = 0;
    auto pseudo = [&](std::string_view key, auto&& accept) {
        const size_t from = i;
        if (i >= inside.size() || !is_space(inside[i])) return false;
        while (i < inside.size() && is_space(inside[i])) ++i;
        if (inside.substr(i, key.size()) != key) return i = from, false;
        i += key.size();
        while (i < inside.size() && is_space(inside[i])) ++i;
        if (i >= inside.size() || inside[i] != '=') return i = from, false;
        ++i;
        while (i < inside.size() && is_space(inside[i])) ++i;
        if (i >= inside.size() || (inside[i] != '"' && inside[i] != '\'')) return i = from, false;
        const size_t close = inside.find(inside[i], i + 1);
        if (close == std::string_view::npos || !accept(inside.substr(i + 1, close - i - 1)))
            return i = from, false;
        i = close + 1;
        return true;
    };
    if (!pseudo("version", [](std::string_view v) { return v == "1.0"; })) return false;
    const size_t before_encoding = i;
    bool encoding_bad = false;
    if (!pseudo("encoding", [&](std::string_view v) {
            if (v.size() != 5) return encoding_bad = true, false;
            for (size_t k = 0; k < 5; ++k)
                if ((v[k] | (k == 3 ? 0 : 0x20)) != "utf-8"[k]) return encoding_bad = true, false;
            return true;
        })) {
        if (encoding_bad) return false;
        i = before_encoding;
    }
    pseudo("standalone", [](std::string_view v) { return v == "yes" || v == "no"; });
    while (i < inside.size() && is_space(inside[i])) ++i;
    return i == inside.size();
}

using StrictXml = BasicStrictXml<StrictListener>;
extern template class BasicStrictXml<StrictListener>;

}  // namespace quorvel::load::workbook
