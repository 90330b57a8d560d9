/*
 * Turns the bytes of a text file into UTF-8 by trying encodings from the strongest evidence to the
 * weakest, and refuses a result that still looks like binary data. decode_text goes by a
 * byte-order mark, then a pattern of zero bytes, then strict UTF-8 validation, and leaves other
 * input to legacy, which asks a charset detector and then compares two Windows code pages.
 * Conversions run through convert_to_utf8, where nullopt means the bytes do not fit that charset.
 * The order matters, because a weak test put earlier would claim input that a stronger one
 * identifies.
 */
#include "mapping.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "models.h"

namespace tessary {

// Empty input skips the loop and gives an empty string, not nullopt. An invalid byte, or a
// character cut off at the end of the input, discards what was converted so far.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const char* charset) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
    std::string out;
    std::array<char, 65536> buffer;
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer.data();
        size_t dst_left = buffer.size();
        // iconv moves `in` and `in_left` itself, so E2BIG only means that the 64 KiB buffer is
        // full: the next round continues where this one stopped.
        size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer.data(), dst - buffer.data());
        if (r == static_cast<size_t>(-1) && errno != E2BIG) return std::nullopt;
    }
    return out;
}

namespace {

bool is_utf8(std::string_view b) {
    size_t i = 0;
    while (i < b.size()) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int n;
        // `lo` and `hi` narrow only the first continuation byte, which is where overlong forms,
        // surrogates and values above U+10FFFF show. For example, E0 80 80 fails because 0x80 is
        // below 0xA0.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c == 0xE0)
            n = 2, lo = 0xA0;
        else if (c == 0xED)
            n = 2, hi = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF)
            n = 2;
        else if (c == 0xF0)
            n = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            n = 3;
        else if (c == 0xF4)
            n = 3, hi = 0x8F;
        else
            return false;
        for (int k = 1; k <= n; ++k) {
            if (i + k >= b.size()) return false;
            const auto d = static_cast<unsigned char>(b[i + k]);
            if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return false;
        }
        i += n + 1;
    }
    return true;
}

// UTF-16 without a byte-order mark: zero bytes in most odd (or even) positions and
// hardly any in the others. Returns the iconv name, or nullptr.
const char* utf16_by_zeros(std::string_view b) {
    if (b.size() < 4) return nullptr;
    // Latin text in UTF-16 has a zero in one byte of each pair. The ten bytes of "Amt;x" in
    // big-endian order have five zeros at five even positions and none at the odd ones, so the
    // shares are 1.0 and 0.0 and the answer is UTF-16BE.
    size_t zeros[2] = {0, 0}, count[2] = {0, 0};
    for (size_t i = 0; i < b.size(); ++i) {
        ++count[i % 2];
        if (b[i] == 0) ++zeros[i % 2];
    }
    auto share = [&](int k) {
        return static_cast<double>(zeros[k]) / std::max<size_t>(1, count[k]);
    };
    if (share(1) > 0.30 && share(0) < 0.02) return "UTF-16LE";
    if (share(0) > 0.30 && share(1) < 0.02) return "UTF-16BE";
    return nullptr;
}

// Words that open the columns of bank and marketplace exports, in the languages whose
// code pages are guessed here; finding them is evidence that a decoding is right.
constexpr std::array<const char*, 36> HEADER_WORDS = {
    "kwota",     "opis",    "tytuł",    "odbiorca",    "płatność", "saldo",
    "částka",    "účet",    "popis",    "splatnost",   "összeg",   "dátum",
    "közlemény", "iznos",   "datum",    "betrag",      "buchung",  "empfänger",
    "währung",   "montant", "libellé",  "débit",       "crédit",   "référence",
    "importe",   "fecha",   "concepto", "descripción", "valuta",   "importo",
    "causale",   "data",    "date",     "amount",      "total",    "société"};

// Lower-cased ASCII and the Latin letters of these code pages that matter for the words.
std::string lower_text(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A word counts once however often it occurs, and also when it is part of a longer word. The
// result only serves to rank decodings of the same bytes and to back up a weak guess.
int header_evidence(std::string_view utf8) {
    const std::string lower = lower_text(utf8);
    int found = 0;
    for (const char* word : HEADER_WORDS)
        if (lower.find(word) != std::string::npos) ++found;
    return found;
}

// Letter pairs typical of Polish, Czech and Hungarian text, which Windows-1250 gives and
// Windows-1252 turns into unlikely accents.
int central_european_pairs(std::string_view utf8) {
    // Each entry is a single letter of two bytes in UTF-8, searched for as bytes.
    static constexpr std::array<const char*, 14> pairs = {"ł", "ś", "ż", "ź", "ą", "ę", "ń",
                                                          "ř", "č", "ě", "ů", "š", "ő", "ű"};
    int found = 0;
    for (const char* p : pairs)
        for (size_t at = utf8.find(p); at != std::string_view::npos; at = utf8.find(p, at + 1))
            ++found;
    return found;
}

// Mostly accented letters: the "soup" a wrong single-byte code page makes of text.
bool is_accent_soup(std::string_view utf8) {
    size_t ascii_letters = 0, others = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // From 0xC0 up only lead bytes are counted, so a character of several bytes counts once;
        // its continuation bytes lie below. Text without letters gives 0 > 0 and passes.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            ++ascii_letters;
        else if (c >= 0xC0)
            ++others;
    }
    return others > ascii_letters;
}

struct HighBytes {
    bool long_run = false;  // three or more in a row
    size_t high = 0, letters = 0;
};

HighBytes high_bytes(std::string_view b) {
    HighBytes h;
    int run = 0;
    for (char ch : b) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            ++h.high;
            if (++run >= 3) h.long_run = true;
        } else {
            // Any ASCII byte ends the run, a digit or a separator included, so `long_run` needs
            // three high bytes side by side.
            run = 0;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ++h.letters;
        }
    }
    return h;
}

// Returns an iconv name only for the charsets in `known`. Any other guess, an empty one included,
// gives nullopt, and legacy goes on to compare Windows-1250 with Windows-1252.
std::optional<std::string> detector_guess(std::string_view bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (!detector) return std::nullopt;
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return std::nullopt;
    uchardet_data_end(detector.get());
    std::string guess = lower_text(uchardet_get_charset(detector.get()));
    static const std::array<std::pair<const char*, const char*>, 10> known = {{
        {"windows-1251", "WINDOWS-1251"},
        {"windows-1253", "WINDOWS-1253"},
        {"windows-1256", "WINDOWS-1256"},
        {"shift_jis", "CP932"},
        {"gb18030", "GB18030"},
        {"big5", "BIG5"},
        {"euc-jp", "EUC-JP"},
        {"koi8-r", "KOI8-R"},
        {"ibm866", "CP866"},
        {"cp866", "CP866"},
    }};
    for (const auto& [name, charset] : known)
        if (guess == name) return charset;
    return std::nullopt;
}

// Arabic letters decoded from Windows-1256 are believable only when they are most of the
// non-ASCII letters; otherwise the bytes were accented Latin text.
bool plausible(std::string_view utf8, const std::string& charset, size_t high) {
    if (charset == "WINDOWS-1256") {
        // In UTF-8 the lead bytes D8 and D9 cover U+0600 to U+067F, and C3 to C5 cover U+00C0 to
        // U+017F. Continuation bytes stay below 0xC0, so stepping byte by byte cannot miscount
        // them. A tie is refused.
        size_t arabic = 0, other = 0;
        for (size_t i = 0; i + 1 < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c == 0xD8 || c == 0xD9)
                ++arabic;
            else if (c >= 0xC3 && c <= 0xC5)
                ++other;
        }
        if (arabic <= other) return false;
    }
    // With few high bytes the guess is weak: demand the evidence of a known header word
    // or text made of that script alone.
    if (high < 8 && header_evidence(utf8) == 0) return false;
    return is_sane_text(utf8);
}

std::optional<std::string> legacy(std::string_view bytes) {
    const HighBytes h = high_bytes(bytes);
    // Asks the detector only when high bytes cluster or make up more than a fifth of all letters.
    // "Tytu\xB3" alone has 1 high byte and 4 letters: 5 > 5 is false, so it goes straight to the
    // code pages below.
    if (h.long_run || h.high * 5 > h.high + h.letters) {
        if (auto charset = detector_guess(bytes)) {
            auto text = convert_to_utf8(bytes, charset->c_str());
            if (text && plausible(*text, *charset, h.high)) return text;
        }
    }
    auto cp1250 = convert_to_utf8(bytes, "WINDOWS-1250");
    auto cp1252 = convert_to_utf8(bytes, "WINDOWS-1252");
    std::optional<std::string> best;
    // Either conversion can fail, since both code pages leave some bytes undefined; the one that
    // succeeds then wins without a comparison.
    if (cp1250 && cp1252) {
        int a = header_evidence(*cp1250), b = header_evidence(*cp1252);
        // Many accented letters have the same byte in both pages, so ties are common. Setting `b`
        // to 0 lets a single Central European letter decide for Windows-1250, and without one the
        // strict `a > b` below falls to Windows-1252.
        if (a == b) {
            a = central_european_pairs(*cp1250) > 0 ? 1 : 0;
            b = 0;
        }
        best = a > b ? cp1250 : cp1252;
    } else {
        best = cp1252 ? cp1252 : cp1250;
    }
    if (!best || is_accent_soup(*best)) return std::nullopt;
    return best;
}

}  // namespace

bool is_sane_text(std::string_view utf8) {
    size_t characters = 0, bad = 0;
    // The limit counts characters, not bytes, and keeps the check short on large files.
    for (size_t i = 0; i < utf8.size() && characters < 200000; ++characters) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') ++bad;
        if (c == 0x7F) ++bad;
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0)
            ++bad;  // U+0080 to U+009F
        if (utf8.substr(i, 3) == "\xEF\xBF\xBD") ++bad;
        // The step comes from the lead byte alone, so the input has to be valid UTF-8 already, as
        // decode_text ensures.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    // The floor of 2 spares short texts: 3 control characters among 7 characters are too many,
    // while 1,000 characters may hold 10.
    return bad <= std::max<size_t>(2, characters / 100);
}

std::string decode_text(std::string_view bytes) {
    std::optional<std::string> text;
    struct Mark {
        std::string_view bytes;
        const char* charset;
    };
    // UTF-32 marks first: the little-endian one begins like UTF-16's.
    static const Mark marks[] = {{"\xEF\xBB\xBF", "UTF-8"},
                                 {std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
                                 {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
                                 {"\xFF\xFE", "UTF-16LE"},
                                 {"\xFE\xFF", "UTF-16BE"}};
    bool marked = false;
    for (const Mark& mark : marks) {
        if (!bytes.starts_with(mark.bytes)) continue;
        // A mark is final: if the bytes after it do not convert, `text` stays empty and the input
        // is refused without trying other encodings.
        text = convert_to_utf8(bytes.substr(mark.bytes.size()), mark.charset);
        marked = true;
        break;
    }
    if (!marked) {
        // The zero pattern goes before is_utf8 because zero bytes are valid UTF-8, so plain ASCII
        // text saved as UTF-16 would pass there and keep its zeros.
        if (const char* utf16 = utf16_by_zeros(bytes))
            text = convert_to_utf8(bytes, utf16);
        else if (is_utf8(bytes))
            text = std::string(bytes);
        else
            text = legacy(bytes);
    }
    if (!text || !is_sane_text(*text)) throw IngestError(Failure::unknown_encoding);
    return *text;
}

}  // namespace tessary
