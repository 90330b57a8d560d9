/*
 * Turns the bytes of an XML part into start, end and text calls, accepting them in slices of any
 * size. feed() takes whole constructs off the front through step() and tag(), and keeps the
 * unfinished tail in carry_ for the next call. A construct that was cut is read again from its
 * first byte, and no handler runs for it before it is complete. Giving up is final, and handlers
 * may have run by then, so the caller has to drop what they gathered. finish() must follow the
 * last feed().
 */
#include "workbook_scan.h"

#include <cstring>

#include "workbook_strict.h"

namespace quorvel::load::workbook {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that never occur in a name in the shapes read here.
bool bad_in_name(char c) {
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 name, such as 0xC3
    // 0xA9, would be negative there and count as control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '=' || c == '"' || c == '\'' ||
           c == '&';
}

const char* find(const char* p, const char* end, std::string_view what) {
    const std::string_view in(p, static_cast<size_t>(end - p));
    const size_t at = in.find(what);
    return at == std::string_view::npos ? nullptr : p + at;
}

}  // namespace

bool FastXml::feed(std::string_view bytes) {
    if (failed_) return false;
    const bool from_carry = !carry_.empty();
    // From here p and end point into carry_ or into the caller's bytes, so carry_ must not change
    // again until the loop is over.
    if (from_carry) carry_.append(bytes);
    const char* p = from_carry ? carry_.data() : bytes.data();
    const char* end = p + (from_carry ? carry_.size() : bytes.size());
    const char* const first = p;
    if (!started_) {
        // Enough bytes for a byte-order mark and the two that follow it; a part shorter
        // than that is left to expat by finish().
        if (end - p < 6) {
            if (!from_carry) carry_.assign(p, end);
            return true;
        }
        if (std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        // Anything but a plain '<' start (UTF-16 or UTF-32, leading space) is expat's.
        if (*p != '<' || p[1] == '\0') return failed_ = true, false;
    }
    while (p < end) {
        const Step s = step(p, end);
        if (s == Step::give_up) return failed_ = true, false;
        if (s == Step::more) break;
    }
    if (from_carry)
        carry_.erase(0, static_cast<size_t>(p - first));
    else
        carry_.assign(p, end);
    return true;
}

// An empty part, or one that never reached six bytes, has not started and is refused. White space
// after the root, such as a final line end, has no '<' behind it, so it stays in carry_ and is
// allowed.
bool FastXml::finish() {
    if (failed_ || !started_) return false;
    for (char c : carry_)
        if (!is_space(c)) return false;
    return true;
}

FastXml::Step FastXml::step(const char*& p, const char* end) {
    if (*p != '<') {
        const char* lt =
            static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        // Text is held until the '<' that ends it arrives, so text() never sees a reference or a
        // CR LF pair cut in half.
        if (!lt) return Step::more;
        // Expat reports no text outside the root element.
        if (depth_ > 0 && !text(p, lt, true)) return Step::give_up;
        p = lt;
        return Step::done;
    }
    const Step s = tag(p, end);
    if (s == Step::done) started_ = true;
    return s;
}

FastXml::Step FastXml::tag(const char*& p, const char* end) {
    if (end - p < 2) return Step::more;
    const bool at_start = !started_;
    if (p[1] == '/') {
        const char* gt =
            static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
        if (!gt) return Step::more;
        const char* name = p + 2;
        const char* name_end = gt;
        while (name_end > name && is_space(name_end[-1])) --name_end;
        if (name_end == name) return Step::give_up;
        for (const char* c = name; c < name_end; ++c)
            if (is_space(*c) || bad_in_name(*c)) return Step::give_up;
        scratch_.assign(name, name_end);
        --depth_;
        end_(data_, scratch_.c_str());
        p = gt + 1;
        return Step::done;
    }
    if (p[1] == '?') {
        const char* close = find(p + 2, end, "?>");
        if (!close) return Step::more;
        const std::string_view inside(p + 2, static_cast<size_t>(close - p - 2));
        // The target is matched in either case, and a fourth character must be white space, so
        // "xml-stylesheet" passes as an ordinary instruction and is skipped.
        const bool is_declaration = inside.size() >= 3 && (inside[0] | 0x20) == 'x' &&
                                    (inside[1] | 0x20) == 'm' && (inside[2] | 0x20) == 'l' &&
                                    (inside.size() == 3 || is_space(inside[3]));
        if (is_declaration && (!at_start || !declaration(inside))) return Step::give_up;
        p = close + 2;
        return Step::done;
    }
    if (p[1] == '!') {
        if (end - p < 4) return Step::more;
        if (p[2] == '-' && p[3] == '-') {
            // The search starts after the opening dashes so that their own two are not taken for
            // the closing ones.
            const char* close = find(p + 4, end, "-->");
            if (!close) return Step::more;
            p = close + 3;
            return Step::done;
        }
        if (end - p < 9) return Step::more;
        if (std::memcmp(p, "<![CDATA[", 9) != 0) return Step::give_up;  // a document type
        const char* close = find(p + 9, end, "]]>");
        if (!close) return Step::more;
        if (!text(p + 9, close, false)) return Step::give_up;
        p = close + 3;
        return Step::done;
    }

    const char* q = p + 1;
    while (q < end && !is_space(*q) && *q != '/' && *q != '>') {
        if (bad_in_name(*q)) return Step::give_up;
        ++q;
    }
    if (q == end) return Step::more;
    if (q == p + 1) return Step::give_up;
    scratch_.assign(p + 1, q);
    // For an element c with r="A1", scratch_ becomes c, NUL, r, NUL, A1, NUL, and offsets_ holds 2
    // and 4. Offsets are kept instead of pointers because appending may move the buffer; they turn
    // into pointers once the tag is complete.
    scratch_.push_back('\0');
    offsets_.clear();
    bool empty_element = false;
    for (;;) {
        while (q < end && is_space(*q)) ++q;
        if (q == end) return Step::more;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end) return Step::more;
            if (q[1] != '>') return Step::give_up;
            q += 2;
            empty_element = true;
            break;
        }
        const char* name = q;
        while (q < end && !is_space(*q) && *q != '=' && *q != '>' && *q != '/') {
            if (bad_in_name(*q)) return Step::give_up;
            ++q;
        }
        if (q == end) return Step::more;
        if (q == name) return Step::give_up;
        offsets_.push_back(scratch_.size());
        scratch_.append(name, q);
        scratch_.push_back('\0');
        while (q < end && is_space(*q)) ++q;
        if (q == end) return Step::more;
        if (*q != '=') return Step::give_up;
        ++q;
        while (q < end && is_space(*q)) ++q;
        if (q == end) return Step::more;
        const char quote = *q;
        if (quote != '"' && quote != '\'') return Step::give_up;
        ++q;
        // Looking for the quote alone lets a '>' stand inside the value, as in r="a>b".
        const char* value_end =
            static_cast<const char*>(std::memchr(q, quote, static_cast<size_t>(end - q)));
        if (!value_end) return Step::more;
        offsets_.push_back(scratch_.size());
        if (!attribute_value(q, value_end)) return Step::give_up;
        scratch_.push_back('\0');
        q = value_end + 1;
        // A second attribute directly after the closing quote, as in a="1"b="2", is not
        // well-formed, so the next byte has to be seen before going on.
        if (q == end) return Step::more;
        if (!is_space(*q) && *q != '/' && *q != '>') return Step::give_up;
    }
    attributes_.clear();
    for (size_t o : offsets_) attributes_.push_back(scratch_.data() + o);
    // The handler expects names and values in turn, closed by a null pointer. The pointers lead
    // into scratch_ and hold only until the next tag is read.
    attributes_.push_back(nullptr);
    start_(data_, scratch_.data(), attributes_.data());
    if (empty_element)
        end_(data_, scratch_.data());
    else
        ++depth_;
    p = q;
    return Step::done;
}

bool FastXml::text(const char* begin, const char* end, bool references) {
    const size_t length = static_cast<size_t>(end - begin);
    if (length == 0) return true;
    if (!std::memchr(begin, '\r', length) && (!references || !std::memchr(begin, '&', length))) {
        text_(data_, begin, static_cast<int>(length));
        return true;
    }
    decoded_.clear();
    for (const char* p = begin; p < end;) {
        if (*p == '\r') {
            decoded_.push_back('\n');
            ++p;
            if (p < end && *p == '\n') ++p;
        } else if (*p == '&' && references) {
            // The whole run is present, so a reference that ends early cannot be completed by
            // later bytes and fails too.
            if (strict_detail::reference(p, end, decoded_) != strict_detail::Ref::done)
                return false;
        } else {
            decoded_.push_back(*p++);
        }
    }
    text_(data_, decoded_.data(), static_cast<int>(decoded_.size()));
    return true;
}

// Appends the value to scratch_ with its white space normalised: a literal tab or line end becomes
// one space, and CR LF together become one. What a reference yields is not normalised, so &#10;
// stays a line feed.
bool FastXml::attribute_value(const char* begin, const char* end) {
    for (const char* p = begin; p < end;) {
        if (*p == '\r') {
            scratch_.push_back(' ');
            ++p;
            if (p < end && *p == '\n') ++p;
        } else if (*p == '\n' || *p == '\t') {
            scratch_.push_back(' ');
            ++p;
        } else if (*p == '&') {
            if (strict_detail::reference(p, end, scratch_) != strict_detail::Ref::done)
                return false;
        } else if (*p == '<' || *p == '\0') {
            // A '<' is not allowed in a value, and a NUL would end the handler's C string too
            // early.
            return false;
        } else {
            scratch_.push_back(*p++);
        }
    }
    return true;
}

// The XML declaration: only UTF-8 (said or implied) is read here.
bool FastXml::declaration(std::string_view inside) {
    const size_t at = inside.find("encoding");
    if (at == std::string_view::npos) return true;
    size_t i = at + 8;
    while (i < inside.size() && is_space(inside[i])) ++i;
    if (i >= inside.size() || inside[i] != '=') return false;
    ++i;
    while (i < inside.size() && is_space(inside[i])) ++i;
    if (i >= inside.size() || (inside[i] != '"' && inside[i] != '\'')) return false;
    const size_t close = inside.find(inside[i], i + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view name = inside.substr(i + 1, close - i - 1);
    if (name.size() != 5) return false;
    const char* utf8 = "utf-8";
    // The OR folds letters to lower case, so "UTF-8" and "utf-8" both match. The hyphen at index 3
    // is compared unfolded, as a carriage return (0x0D) would otherwise turn into it (0x2D).
    for (size_t k = 0; k < 5; ++k)
        if ((name[k] | (k == 3 ? 0 : 0x20)) != utf8[k]) return false;
    return true;
}

}  // namespace quorvel::load::workbook
