/*
 * Turns messages, numbers and report headers into text for the active language. Message tables
 * append to one process-wide registry, which is merged into the language catalogs the first time
 * one is looked up; a table registered after that does not reach them. The active language is the
 * process-wide override or, without one, the value of QUORVEL_LANG, read again at each lookup.
 * English has no catalog, so a null catalog means untranslated text and English separators.
 */
#include "i18n.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "decimal.h"
#include "locales.h"
#include "text.h"

namespace quorvel::i18n {

namespace {

// A function-local static exists from its first use, so tables in other source files can register
// during static initialisation in whatever order they run.
std::vector<Message>& registry() {
    static std::vector<Message> messages;
    return messages;
}

std::optional<std::string>& override_code() {
    static std::optional<std::string> code;
    return code;
}

// The language catalogs with every registered message. A key registered twice keeps
// its first translation; the catalog tests refuse differing duplicates. A missing or
// empty translation is left out, so the sentence shows in English rather than blank.
const std::vector<Catalog>& catalogs() {
    static const std::vector<Catalog> all = [] {
        std::vector<Catalog> out = locales::catalogs();
        for (Catalog& catalog : out) {
            for (const Message& m : registry()) {
                // Every code other than "de" takes the French text, so a further language needs
                // its own field in Message and its own case here.
                const char* text = catalog.code == "de" ? m.de : m.fr;
                if (m.en && text && *text) catalog.messages.emplace(m.en, text);
            }
        }
        return out;
    }();
    return all;
}

std::string_view trimmed(std::string_view text) {
    return text::trim(text, text::is_ascii_space);
}

void check_decimals(int decimals) {
    if (decimals < 0) throw std::invalid_argument("num: decimals must not be negative");
}

// "-1234567.50" -> "-1,234,567.50" in the active language's separators. Each character
// is mapped once, so a group separator can never be taken for a decimal one. A value
// that is zero after rounding loses its sign.
std::string for_people(std::string_view plain) {
    bool negative = !plain.empty() && plain.front() == '-';
    if (negative) plain.remove_prefix(1);
    // "-0.00" holds nothing but zeros and a point, so its sign goes; "-0.01" keeps it.
    if (plain.find_first_not_of("0.") == std::string_view::npos) negative = false;
    // A text without a point gives npos, which min turns into the length: the whole text is then
    // the integer part.
    const size_t point = std::min(plain.find('.'), plain.size());

    const Catalog* c = catalog();
    const std::string group = c ? c->group : ",";
    const std::string decimal = c ? c->decimal : ".";
    std::string out = negative ? "-" : "";
    for (size_t i = 0; i < point; ++i) {
        // For "1234567" point is 7, so a separator goes in before index 1 and index 4, where 6 and
        // 3 digits remain.
        if (i > 0 && (point - i) % 3 == 0) out += group;
        out += plain[i];
    }
    if (point < plain.size()) {
        out += decimal;
        out.append(plain.substr(point + 1));
    }
    return out;
}

}  // namespace

MessageTable::MessageTable(std::initializer_list<Message> messages) {
    registry().insert(registry().end(), messages.begin(), messages.end());
}

const std::vector<Message>& all_messages() {
    return registry();
}

const std::vector<std::string>& supported() {
    // Takes the codes from the locales tables and not from the merged catalogs, so that
    // normalising a code does not fix the set of messages too early.
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> out{"en"};
        for (const Catalog& c : locales::catalogs()) out.push_back(c.code);
        return out;
    }();
    return codes;
}

std::string normalize(std::string_view code) {
    std::string text(trimmed(code));
    // Only ASCII letters are lowered, which keeps the result independent of the C locale.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    // "de_ch.utf-8" is cut to "de"; "-de" is cut to nothing, which is not a supported code and so
    // becomes "en".
    text = text.substr(0, text.find_first_of("-_.@"));
    const auto& codes = supported();
    return std::find(codes.begin(), codes.end(), text) != codes.end() ? text : "en";
}

std::string lang() {
    if (override_code()) return *override_code();
    const char* env = std::getenv("QUORVEL_LANG");
    return normalize(env ? env : "");
}

// The old override is saved before the body replaces it. With nullopt nothing is replaced, and the
// destructor puts back the same value.
LangOverride::LangOverride(std::optional<std::string> code) : previous_(override_code()) {
    if (code) override_code() = normalize(*code);
}

LangOverride::~LangOverride() {
    // Each scope restores what it saw at its start, so nested scopes must end in the reverse order
    // of their opening.
    override_code() = previous_;
}

// The pointer leads into a static vector that is not changed once built, so it stays valid between
// calls. An unsupported code normalises to "en" and gives nullptr.
const Catalog* catalog(std::optional<std::string> code) {
    const std::string wanted = code ? normalize(*code) : lang();
    for (const Catalog& c : catalogs())
        if (c.code == wanted) return &c;
    return nullptr;
}

std::string tr(std::string_view msgid) {
    if (const Catalog* c = catalog()) {
        auto it = c->messages.find(msgid);
        if (it != c->messages.end()) return it->second;
    }
    return std::string(msgid);
}

std::string tr(std::string_view msgid, const Values& values) {
    const std::string text = tr(msgid);
    if (values.empty()) return text;
    // One pass over the translation: a value that itself contains "{name}" is
    // copied as it is, never substituted again.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // An unknown name or an unclosed brace copies just the "{" and scanning goes on behind it.
        // In "{x {a}" the name "x {a" is not found, but "{a}" is still replaced afterwards.
        if (text[i] == '{') {
            const size_t close = text.find('}', i + 1);
            if (close != std::string::npos) {
                const std::string_view name(text.data() + i + 1, close - i - 1);
                auto it = std::find_if(values.begin(), values.end(),
                                       [&](const auto& v) { return v.first == name; });
                if (it != values.end()) {
                    out += it->second;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

namespace detail {

std::string num_whole(__int128 n, int decimals) {
    check_decimals(decimals);
    std::string digits;
    const bool negative = n < 0;
    // The magnitude of the lowest __int128, 2^127, does not fit the signed type. Subtracting in
    // unsigned arithmetic wraps to the right value.
    auto magnitude = negative
                         ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(n)
                         : static_cast<unsigned __int128>(n);
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (decimals > 0) {
        digits += '.';
        digits.append(static_cast<size_t>(decimals), '0');
    }
    if (negative) digits.insert(digits.begin(), '-');
    return for_people(digits);
}

}  // namespace detail

std::string num(double value, int decimals) {
    check_decimals(decimals);
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // to_chars with a precision rounds the exact binary value correctly and, unlike
    // printf, never looks at the C locale.
    std::string buffer(std::size_t(400) + static_cast<size_t>(decimals), '\0');
    // The largest double has 309 digits before the point, so 400 characters plus the decimals also
    // hold the sign and the point.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc()) throw std::invalid_argument("num: cannot format the number");
    return for_people(std::string_view(buffer.data(), static_cast<size_t>(end - buffer.data())));
}

std::string num(const Decimal& value, int decimals) {
    check_decimals(decimals);
    // Rounding happens only when places are dropped: 2.675 has three, so two decimals give 2.68.
    if (decimals < value.scale())
        return for_people(
            value.round(decimals, Decimal::Rounding::half_away_from_zero).to_string());
    // More places than the value has: pad the text, which cannot overflow.
    std::string text = value.to_string();
    // 12 has scale 0, so three decimals add the point and then three zeros: 12.000.
    if (decimals > value.scale()) {
        if (value.scale() == 0) text += '.';
        text.append(static_cast<size_t>(decimals - value.scale()), '0');
    }
    return for_people(text);
}

std::string num(std::string_view text, int decimals) {
    check_decimals(decimals);
    std::optional<Decimal> value;
    try {
        // A number too large for Decimal is treated like a text that is no number: the caller gets
        // the original back, surrounding spaces included.
        value = Decimal::parse(trimmed(text));
    } catch (const std::overflow_error&) {
        value.reset();
    }
    return value ? num(*value, decimals) : std::string(text);
}

std::string display_header(const std::string& column,
                           const std::map<std::string, std::string>& extra) {
    const Catalog* c = catalog();
    if (!c) return column;
    if (auto it = extra.find(column); it != extra.end()) return it->second;
    if (auto it = c->headers.find(column); it != c->headers.end()) return it->second;
    for (const auto& [prefix, replacement] : c->header_patterns) {
        const std::string opening = prefix + " (";
        // Only the prefix is replaced; the rest is copied from the space on, so "Difference (Net
        // Payout)" becomes "Differenz (Net Payout)" in German.
        if (column.size() > opening.size() && column.starts_with(opening) && column.back() == ')')
            return replacement + column.substr(prefix.size());
    }
    return column;
}

std::string display_method(const std::string& value) {
    if (const Catalog* c = catalog()) {
        if (auto it = c->methods.find(value); it != c->methods.end()) return it->second;
    }
    return value;
}

}  // namespace quorvel::i18n
