/*
 * Turns JSON recipe files into checked Recipe objects and back, and keeps them in one folder.
 * Loading resolves a name to a path, reads the text under a size limit, parses it, checks which
 * fields each record has and then checks the values; the later steps use at() and dereference
 * optionals on the strength of the earlier ones. Saving goes the other way through to_dict and
 * replaces the file by a rename. The file name is a slug of the recipe's name, shared by saving,
 * loading and the check for a recipe about to be replaced. A refused recipe is reported as
 * RecipeError.
 */
#include "recipe.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <system_error>
#include <utility>

#include "i18n.h"
#include "posix.h"
#include "session.h"
#include "smallfile.h"
#include "text.h"

namespace quorvel::recipe {

namespace {

using i18n::tr;
using i18n::Values;
namespace fs = std::filesystem;

// Being [[noreturn]], this lets a function that returns a value end in a refusal without a dummy
// return, as whole and one_of do.
[[noreturn]] void refuse(const std::string& message) {
    throw RecipeError(message);
}

// ---------------------------------------------------------------------------------------
// Text helpers

// A no-break space is blank too: people paste labels from spreadsheets.
bool is_label_space(char32_t c) {
    return text::is_ascii_space(c) || c == 0xA0;
}

std::string trim(std::string_view s) {
    return std::string(text::trim(s, is_label_space));
}

// Lower case for comparing labels: ASCII, Latin-1 and Latin Extended-A letters.
std::string fold_case(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(std::tolower(c));
            continue;
        }
        // UTF-8 lead bytes C3, C4 and C5 cover U+00C0 to U+017F, each with one continuation byte.
        // A lead byte at the very end of the text has no partner and is copied as it is.
        if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < s.size()) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            // É is C3 89: cp is 0xC9, adding 0x20 gives 0xE9, and that is written back as C3 A9.
            // 0xD7 is the multiplication sign; shifting it would give the division sign at 0xF7.
            if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
                cp += 0x20;
            } else if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0) {
                cp += 1;
            } else if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0) {
                cp += 1;
            }
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
            continue;
        }
        // Other non-ASCII bytes go through unchanged, so letters outside these blocks match only
        // when their bytes are equal.
        out += static_cast<char>(c);
    }
    return out;
}

std::string int128_text(__int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    // Negating the lowest __int128 directly would overflow, so one is added before the sign change
    // and again afterwards in unsigned arithmetic: -5 goes to -4, to 4, then to 5.
    unsigned __int128 magnitude =
        negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : value;
    std::string digits;
    while (magnitude > 0) {
        digits += static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    if (negative) digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

__int128 pow10(int n) {
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Plain decimal text ("12", "1.0870") as an exact Decimal; the caller made the text.
Decimal plain_decimal(std::string_view text) {
    // "1.087" is read as units 1087 with scale 3: the point only switches on the counting of
    // decimals. The text must hold nothing but digits, a point and a minus sign, since another
    // character would be taken for a digit.
    __int128 units = 0;
    int scale = 0;
    bool after_point = false;
    bool negative = false;
    for (char c : text) {
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            after_point = true;
        } else {
            units = units * 10 + (c - '0');
            if (after_point) ++scale;
        }
    }
    return Decimal(negative ? -units : units, scale);
}

// Bounds of a number in messages: the shortest general form, so 1e12 reads "1e+12".
std::string general_form(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

// ---------------------------------------------------------------------------------------
// Field checks. Each takes the JSON value as found and the name people know it by.

// A JSON value as Python's bool() would see it: false, null, 0, "" and empty containers
// are false.
bool truthy(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.empty();
}

// A number, a null or an object counts as blank, like a text of spaces, so a caller may read a
// string as soon as this returns false.
bool is_blank(const Json& v) {
    return !v.is_string() || trim(v.get_ref<const std::string&>()).empty();
}

// Trimming is only for the test: the name comes back as written, outer spaces included.
std::string name_text(const Json& v, const std::string& what) {
    if (is_blank(v)) refuse(tr("Every {what} must be a non-empty name", {{"what", what}}));
    return v.get<std::string>();
}

// Both bounds are inclusive. The finite test is needed because NaN compares false with both bounds
// and would otherwise pass.
double number(const Json& v, const std::string& what, double lo, double hi) {
    if (!v.is_number()) refuse(tr("{what} must be a number", {{"what", what}}));
    const double value = v.get<double>();
    if (!std::isfinite(value) || value < lo || value > hi) {
        refuse(tr("{what} must be between {lo} and {hi}",
                  {{"what", what}, {"lo", general_form(lo)}, {"hi", general_form(hi)}}));
    }
    return value;
}

// Accepts a whole number in any JSON number form, so 3 and 3.0 both give 3 while 3.5 is refused.
// The caller's hi must not be negative, because it is converted to unsigned for the first
// comparison.
int64_t whole(const Json& v, const std::string& what, int64_t lo, int64_t hi) {
    const auto out_of_range = [&] {
        refuse(tr("{what} must be between {lo} and {hi}",
                  {{"what", what}, {"lo", std::to_string(lo)}, {"hi", std::to_string(hi)}}));
    };
    // Unsigned comes first because the library's is_number_integer is also true for unsigned
    // values, and reading one beyond the int64_t range as signed would change it. For the same
    // reason hi is compared before the cast.
    if (v.is_number_unsigned()) {
        const uint64_t value = v.get<uint64_t>();
        if (value > static_cast<uint64_t>(hi) || static_cast<int64_t>(value) < lo) out_of_range();
        return static_cast<int64_t>(value);
    }
    if (v.is_number_integer()) {
        const int64_t value = v.get<int64_t>();
        if (value < lo || value > hi) out_of_range();
        return value;
    }
    if (v.is_number_float()) {
        const double value = v.get<double>();
        if (!std::isfinite(value) || std::trunc(value) != value) {
            refuse(tr("{what} must be a whole number", {{"what", what}}));
        }
        if (value < static_cast<double>(lo) || value > static_cast<double>(hi)) out_of_range();
        return static_cast<int64_t>(value);
    }
    refuse(tr("{what} must be a whole number", {{"what", what}}));
}

// The match is exact, without trimming or case folding: "Auto" is refused where "auto" is an
// option. A value that is not a string gets the same message.
std::string one_of(const Json& v, std::initializer_list<const char*> options,
                   const std::string& message) {
    if (v.is_string()) {
        const auto& text = v.get_ref<const std::string&>();
        for (const char* option : options) {
            if (text == option) return text;
        }
    }
    refuse(message);
}

// Only the JSON type is checked here; currency_code checks length and letters and returns
// capitals, so " eur " becomes "EUR".
std::string code_of(const Json& v, const std::string& what) {
    if (!v.is_string()) {
        refuse(tr("{what} must be a 3-letter currency code like EUR or USD", {{"what", what}}));
    }
    return currency_code(v.get_ref<const std::string&>(), what);
}

// ---------------------------------------------------------------------------------------
// The shape of a recipe file: which fields each record has and which it needs. A file
// that does not fit is refused before its values are looked at.

struct Shape {
    std::vector<std::string> fields;
    std::vector<std::string> required;
};

// These lists must follow what the check functions read and what Recipe::to_dict writes: a field
// written but not listed would make a saved recipe fail on loading. The same holds for the shapes
// below.
const Shape& key_shape() {
    static const Shape s{{"left", "right", "normalize"}, {"left", "right"}};
    return s;
}
const Shape& compare_shape() {
    static const Shape s{{"left", "right", "type", "tolerance", "tolerance_pct", "tolerance_days"},
                         {"left", "right"}};
    return s;
}
const Shape& fuzzy_shape() {
    static const Shape s{{"left", "right", "threshold", "require_amount"}, {"left", "right"}};
    return s;
}
// Which of the optional fields are needed depends on their combination, so check_fx decides that
// and not the shape.
const Shape& fx_shape() {
    static const Shape s{
        {"to_currency", "from_currency", "rate", "rates_file", "currency_column", "date_column"},
        {"to_currency"}};
    return s;
}

[[noreturn]] void invalid(const std::string& detail) {
    refuse(tr("Recipe file is invalid: {detail}", {{"detail", detail}}));
}

// Extra fields are refused as well as missing ones, so a misspelled "tolerence" is reported
// instead of quietly leaving the default in force. Once this passes, at() on a required field
// finds it, which the check functions below rely on.
void check_shape(const Json& record, const Shape& shape, const std::string& where) {
    if (!record.is_object()) invalid(where + " must be an object");
    for (const auto& [key, value] : record.items()) {
        if (std::find(shape.fields.begin(), shape.fields.end(), key) == shape.fields.end()) {
            invalid("unexpected field '" + key + "' in " + where);
        }
    }
    for (const auto& field : shape.required) {
        if (!record.contains(field)) invalid("missing field '" + field + "' in " + where);
    }
}

const Json& list_field(const Json& d, const char* key) {
    // A returned reference needs an object that outlives the call, so the shared empty list is
    // static. For a present field the reference points into d and is valid only as long as d is.
    static const Json empty = Json::array();
    if (!d.contains(key)) return empty;
    const Json& list = d.at(key);
    if (!list.is_array()) invalid(std::string("'") + key + "' must be a list");
    return list;
}

// By value: a fallback is usually a temporary built at the call, and a reference to it
// would outlive it the moment a caller kept the result.
Json field(const Json& record, const char* key, const Json& fallback) {
    // A field present with null gives null, not the fallback: a threshold of null is refused as
    // not a number instead of becoming 90.
    const auto it = record.find(key);
    return it == record.end() ? fallback : *it;
}

// ---------------------------------------------------------------------------------------
// Validation, in the order people meet the refusals.

KeyPair check_key(const Json& k) {
    KeyPair key;
    key.left = name_text(k.at("left"), tr("key column"));
    key.right = name_text(k.at("right"), tr("key column"));
    // The dereference relies on one_of letting through only names that KEY_RULES also has, so a
    // new rule has to be added there, in this list and in the message.
    key.normalize = *key_rule(
        one_of(field(k, "normalize", "alnum"), {"exact", "alnum", "digits", "alnum_nozero"},
               tr("normalize must be one of {options}",
                  {{"options", "('exact', 'alnum', 'digits', 'alnum_nozero')"}})));
    return key;
}

Compare check_compare(const Json& c) {
    Compare cmp;
    cmp.left = name_text(c.at("left"), tr("compare column"));
    cmp.right = name_text(c.at("right"), tr("compare column"));
    cmp.type = *compare_type(one_of(field(c, "type", "amount"), {"amount", "text", "date"},
                                    tr("compare type must be 'amount', 'text' or 'date'")));
    const double tolerance = number(field(c, "tolerance", 0.01), "tolerance", 0, 1e12);
    const double pct = number(field(c, "tolerance_pct", 0.0), "tolerance_pct", 0, 1000);
    cmp.tolerance_days =
        whole(field(c, "tolerance_days", 0), "tolerance_days", 0, MAX_TOLERANCE_DAYS);
    // For dates the two amount tolerances are set to zero after being checked, so the default of
    // 0.01 does not show up in what to_dict writes for a date comparison.
    if (cmp.type == CompareType::date) {
        cmp.tolerance = Decimal(0, 0);
        cmp.tolerance_pct = Decimal(0, 0);
    } else {
        // The ranges above keep both values finite and far below 1e20, beyond which exact_decimal
        // returns nothing to dereference.
        cmp.tolerance = *exact_decimal(tolerance);
        cmp.tolerance_pct = *exact_decimal(pct);
    }
    return cmp;
}

Fuzzy check_fuzzy(const Json& f) {
    Fuzzy fuzzy;
    fuzzy.left = name_text(f.at("left"), tr("name column"));
    fuzzy.right = name_text(f.at("right"), tr("name column"));
    fuzzy.threshold = number(field(f, "threshold", 90.0), "threshold", 0, 100);
    // Through truthy, 0 or "" turns this off, while a non-empty text, even "false", turns it on.
    fuzzy.require_amount = truthy(field(f, "require_amount", true));
    return fuzzy;
}

// A fixed rate as validated: at most MAX_FX_DECIMALS decimals, counted on the rate written
// with 12 decimals, which is also the exact value kept.
Decimal check_rate(double rate, const std::string& side) {
    if (!(rate > 0)) refuse(tr("{side}: rate must be greater than zero", {{"side", side}}));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12f", rate);
    // The fixed 12 decimals put a point in the text, which stops the loop before it reaches zeros
    // of the whole part: 100.000000000000 ends as 100, and 1.087000000000 as 1.087 with three
    // decimals counted.
    std::string text = buf;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    const auto point = text.find('.');
    const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
    if (decimals > static_cast<std::size_t>(MAX_FX_DECIMALS)) {
        refuse(tr("{side}: rate may have at most {n} decimal places",
                  {{"side", side}, {"n", i18n::num(static_cast<int64_t>(MAX_FX_DECIMALS))}}));
    }
    return plain_decimal(text);
}

// Absent and null both mean not given, and null is what fx_dict writes for an unset name. A blank
// text is refused, not taken as absent.
std::optional<std::string> optional_name(const Json& fx, const char* key, const std::string& what) {
    const Json& v = field(fx, key, nullptr);
    if (v.is_null()) return std::nullopt;
    return name_text(v, what);
}

// side is the field name, fx_left or fx_right, and tells people which conversion a message is
// about. has_date_compare says whether the recipe already compares dates, which lets a rates file
// do without its own date column.
Fx check_fx(const Json& d, const std::string& side, bool has_date_compare) {
    Fx fx;
    const Values side_value{{"side", side}};
    fx.to_currency = code_of(d.at("to_currency"), tr("{side}: target currency", side_value));
    const Json& from = field(d, "from_currency", nullptr);
    if (!from.is_null()) {
        fx.from_currency = code_of(from, tr("{side}: source currency", side_value));
        if (*fx.from_currency == fx.to_currency) {
            refuse(tr("{side}: converting {a} to {b} does nothing",
                      {{"side", side}, {"a", *fx.from_currency}, {"b", fx.to_currency}}));
        }
    }
    fx.currency_column =
        optional_name(d, "currency_column", tr("{side} currency column", side_value));
    fx.date_column = optional_name(d, "date_column", tr("{side} date column", side_value));
    fx.rates_file = optional_name(d, "rates_file", tr("{side} rates file", side_value));
    const Json& rate = field(d, "rate", nullptr);
    // Equal sides mean a refusal: neither given is true == true, both given is false == false.
    // Only one of the two passes.
    if (rate.is_null() == !fx.rates_file.has_value()) {
        refuse(tr("{side}: give either a fixed rate or a rates file, not both and not neither",
                  side_value));
    }
    if (!rate.is_null()) {
        fx.rate = check_rate(number(rate, side + ": rate", 0, MAX_FX_RATE), side);
        if (!fx.from_currency) {
            refuse(tr("{side}: a fixed rate needs the source currency, e.g. EUR->USD=1.0870",
                      side_value));
        }
        if (fx.date_column) {
            refuse(tr("{side}: a date column only matters with a rates file", side_value));
        }
    } else {
        if (!fx.from_currency && !fx.currency_column) {
            // clang-format off
            refuse(tr("{side}: say which currency to convert from (e.g. EUR->USD) or give a currency column", side_value));
            // clang-format on
        }
        if (!fx.date_column && !has_date_compare) {
            // clang-format off
            refuse(tr("{side}: a rates file picks each row's rate by date, so add a date comparison or name the date column to use", side_value));
            // clang-format on
        }
    }
    return fx;
}

// `fx_left`/`fx_right` of a recipe file: absent, null or empty means not converted.
const Json* fx_field(const Json& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end() || it->is_null()) return nullptr;
    // The type is tested before emptiness, so [] or "" is refused while {} counts as not
    // converted.
    if (!it->is_object()) refuse(tr("{key} must be an object", {{"key", key}}));
    if (it->empty()) return nullptr;
    return &*it;
}

// The pointers are null for parts the recipe does not use; otherwise their records must already
// have passed check_shape. The order of the checks decides which message a recipe with several
// mistakes gets.
Recipe build(const Json& d, const Json* fuzzy_d, const Json* fx_left_d, const Json* fx_right_d) {
    Recipe r;
    const Json& name = d.at("name");
    if (is_blank(name)) refuse(tr("Recipe name is required"));
    r.name = name.get<std::string>();

    const Json& keys = list_field(d, "keys");
    const Json& compares = list_field(d, "compare");
    if (keys.empty() && !fuzzy_d) {
        refuse(tr("A recipe needs at least one key column pair or a fuzzy column pair."));
    }
    for (const Json& k : keys) r.keys.push_back(check_key(k));
    for (const Json& c : compares) r.compare.push_back(check_compare(c));
    if (fuzzy_d) r.fuzzy = check_fuzzy(*fuzzy_d);

    r.left_label = name_text(field(d, "left_label", "Left"), tr("label"));
    r.right_label = name_text(field(d, "right_label", "Right"), tr("label"));
    // Case and outer blanks are ignored, so "Bank" and " bank " clash. The defaults take part too:
    // a left label of "right" with no right label given is refused.
    if (fold_case(trim(r.left_label)) == fold_case(trim(r.right_label))) {
        refuse(tr("The two files need different labels (e.g. 'Marketplace' and 'Bank')."));
    }

    r.sum_left = truthy(field(d, "sum_left", false));
    r.sum_right = truthy(field(d, "sum_right", false));
    const std::string decimal_message = tr("decimal must be 'auto', 'dot' or 'comma'");
    r.decimal_left =
        one_of(field(d, "decimal_left", "auto"), {"auto", "dot", "comma"}, decimal_message);
    r.decimal_right =
        one_of(field(d, "decimal_right", "auto"), {"auto", "dot", "comma"}, decimal_message);
    const std::string dayfirst_message = tr("dayfirst must be 'auto', 'yes' or 'no'");
    r.dayfirst_left =
        one_of(field(d, "dayfirst_left", "auto"), {"auto", "yes", "no"}, dayfirst_message);
    r.dayfirst_right =
        one_of(field(d, "dayfirst_right", "auto"), {"auto", "yes", "no"}, dayfirst_message);

    // Reads r.compare, so it gives the right answer only after the comparisons have been added
    // above.
    const auto is_type = [&](CompareType type) {
        return std::any_of(r.compare.begin(), r.compare.end(),
                           [&](const Compare& c) { return c.type == type; });
    };
    if ((fx_left_d || fx_right_d) && !is_type(CompareType::amount)) {
        // clang-format off
        refuse(tr("Converting currencies needs an amount comparison: there is nothing to convert otherwise."));
        // clang-format on
    }
    if (fx_left_d) r.fx_left = check_fx(*fx_left_d, "fx_left", is_type(CompareType::date));
    if (fx_right_d) r.fx_right = check_fx(*fx_right_d, "fx_right", is_type(CompareType::date));
    if (r.fx_left && r.fx_right && r.fx_left->to_currency != r.fx_right->to_currency) {
        refuse(tr("Both sides must be converted to the same currency, not {a} and {b}.",
                  {{"a", r.fx_left->to_currency}, {"b", r.fx_right->to_currency}}));
    }
    return r;
}

Json optional_text(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Unset fields are written as null, which check_fx reads as absent, so this output can go through
// from_dict again with the same meaning.
Json fx_dict(const Fx& fx) {
    Json out = Json::object();
    out["to_currency"] = fx.to_currency;
    out["from_currency"] = optional_text(fx.from_currency);
    out["rate"] = fx.rate ? Json(to_double(*fx.rate)) : Json(nullptr);
    out["rates_file"] = optional_text(fx.rates_file);
    out["currency_column"] = optional_text(fx.currency_column);
    out["date_column"] = optional_text(fx.date_column);
    return out;
}

// ---------------------------------------------------------------------------------------
// Files

std::string system_detail(const fs::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

// A refused file as a refused recipe, so that run-all names the recipe as what failed.
std::string read_recipe_file(const fs::path& path) {
    try {
        return smallfile::read_small_text(path, smallfile::MAX_RECIPE_BYTES);
    } catch (const RecipeError&) {
        throw;
    } catch (const LoadError& e) {
        throw RecipeError(e.what());
    }
}

// Tells an oversized file from other failures afterwards, by asking the system again. A path that
// cannot be examined or is no regular file gives false, and a file of exactly the limit is not
// larger.
bool larger_than_a_recipe(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) > smallfile::MAX_RECIPE_BYTES;
}

// The parser's description without its "[json.exception...] " tag.
std::string parse_detail(const std::exception& e) {
    std::string detail = e.what();
    if (!detail.empty() && detail.front() == '[') {
        const auto close = detail.find("] ");
        if (close != std::string::npos) detail.erase(0, close + 2);
    }
    return detail;
}

// Expands a leading ~ or ~user as a shell does, and returns the path unchanged if it has no tilde
// or the user is not found. HOME decides for a plain ~; if it is unset or empty, the user database
// is asked.
std::string expand_user(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    const auto slash = path.find('/');
    // In "~team/lib" the slash is at 5, so four characters from position 1 give "team". In "~/lib"
    // the count is 0, and the empty user means the current one.
    const std::string user = path.substr(1, slash == std::string::npos ? slash : slash - 1);
    std::string home;
    if (user.empty()) {
        const char* env = std::getenv("HOME");
        if (env) home = env;
    }
    if (home.empty()) {
        struct passwd pwd {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        const int rc = user.empty()
                           ? ::getpwuid_r(::getuid(), &pwd, buf.data(), buf.size(), &found)
                           : ::getpwnam_r(user.c_str(), &pwd, buf.data(), buf.size(), &found);
        // The lookup can return 0 and still find nobody, so found is tested as well. pw_dir points
        // into buf, so it is copied into home before the block ends.
        if (rc != 0 || !found) return path;
        home = found->pw_dir;
    }
    return slash == std::string::npos ? home : home + path.substr(slash);
}

// "Bank vs. ERP 2" becomes "bank-vs-erp-2". A run of other characters gives one dash, written only
// when another kept character follows, so no dash starts or ends the result. Bytes of accented
// letters act as separators. Different names can share a slug, and a name without ASCII letters or
// digits gives an empty one.
std::string slug(std::string_view name) {
    std::string out;
    bool pending_dash = false;
    for (char ch : name) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (pending_dash && !out.empty()) out += '-';
            pending_dash = false;
            out += c;
        } else {
            pending_dash = true;
        }
    }
    return out;
}

void write_all(int fd, const std::string& text, const fs::path& path) {
    if (int err = posix::write_all(fd, text)) throw FileSystemError(system_detail(path, err));
}

}  // namespace

// -----------------------------------------------------------------------------------------

std::string currency_code(std::string_view value, const std::string& what) {
    std::string code = trim(value);
    const bool letters = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
                             return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                         });
    if (!letters) {
        refuse(tr("{what} must be a 3-letter currency code like EUR or USD", {{"what", what}}));
    }
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

// Finds the decimal a person would have typed by using the shortest text that reads back as the
// same double: 0.01 gives 1e-02, so units 1 and scale 2, not the long binary expansion.
// Infinities, NaN and magnitudes above 1e20 give nothing, which keeps the units well within
// __int128.
std::optional<Decimal> exact_decimal(double value, int max_scale) {
    if (!std::isfinite(value) || std::fabs(value) > 1e20) return std::nullopt;
    if (value == 0) return Decimal(0, 0);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    int exponent = 0;
    // from_chars does not accept a leading plus, so the one in e+03 is stepped over; a minus is
    // read with the number.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                    exponent);
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') digits += c;
    }
    __int128 units = 0;
    for (char c : digits) units = units * 10 + (c - '0');
    // 1250 is written 1.25e+03: digits 125 and exponent 3 give 3 - 1 - 3 = -1. A negative scale is
    // turned into zeros at the end, here units 1250 with scale 0.
    int scale = static_cast<int>(digits.size()) - 1 - exponent;
    if (scale < 0) {
        units *= pow10(-scale);
        scale = 0;
    }
    if (scale > max_scale) {
        // drop can run into the hundreds for a value like 1e-300, and such a power of ten would
        // overflow __int128, so large drops must not reach pow10.
        const int drop = scale - max_scale;
        // Shortest texts have at most 17 digits, so dropping 18 or more leaves nothing.
        if (drop >= 18) {
            units = 0;
        } else {
            const __int128 p = pow10(drop);
            __int128 kept = units / p;
            const __int128 rest = units % p;
            // Rounds half to even. With a max_scale of 2, 0.125 leaves kept 12 and rest 5 of 10, a
            // tie, and stays at 0.12; 0.375 leaves the odd 37 and becomes 0.38.
            if (2 * rest > p || (2 * rest == p && kept % 2 != 0)) ++kept;
            units = kept;
        }
        scale = max_scale;
    }
    return Decimal(value < 0 ? -units : units, scale);
}

// Reads back a text such as 1087e-3, so the result is rounded once to the nearest double, where a
// division would first round large units. The text has no decimal point, so the locale's decimal
// sign plays no part.
double to_double(const Decimal& value) {
    const std::string text = int128_text(value.units()) + "e-" + std::to_string(value.scale());
    return std::strtod(text.c_str(), nullptr);
}

// Checks the structure, then leaves the values to build. Unknown fields are refused inside the
// records but ignored at the top level.
Recipe Recipe::from_dict(const Json& d) {
    if (!d.is_object()) refuse(tr("Recipe file must contain a JSON object"));
    if (!d.contains("name")) invalid("missing field 'name'");
    const Json& keys = list_field(d, "keys");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        check_shape(keys[i], key_shape(), "keys[" + std::to_string(i) + "]");
    }
    const Json& compares = list_field(d, "compare");
    for (std::size_t i = 0; i < compares.size(); ++i) {
        check_shape(compares[i], compare_shape(), "compare[" + std::to_string(i) + "]");
    }
    const Json* fuzzy = nullptr;
    // null, false and {} mean no fuzzy matching. A value such as true or "yes" goes on to
    // check_shape and is refused as not an object.
    if (d.contains("fuzzy") && truthy(d.at("fuzzy"))) {
        fuzzy = &d.at("fuzzy");
        check_shape(*fuzzy, fuzzy_shape(), "fuzzy");
    }
    const Json* fx_left = fx_field(d, "fx_left");
    const Json* fx_right = fx_field(d, "fx_right");
    if (fx_left) check_shape(*fx_left, fx_shape(), "fx_left");
    if (fx_right) check_shape(*fx_right, fx_shape(), "fx_right");
    return build(d, fuzzy, fx_left, fx_right);
}

// Writes defaults out in full, so a saved recipe keeps its meaning if a default changes later.
// This has to stay in step with the shapes and with build, because validate feeds the output
// straight back into from_dict.
Json Recipe::to_dict() const {
    Json out = Json::object();
    out["name"] = name;
    out["keys"] = Json::array();
    for (const KeyPair& k : keys) {
        out["keys"].push_back({{"left", k.left},
                               {"right", k.right},
                               {"normalize", std::string(key_rule_name(k.normalize))}});
    }
    out["compare"] = Json::array();
    for (const Compare& c : compare) {
        Json item = Json::object();
        item["left"] = c.left;
        item["right"] = c.right;
        item["type"] = std::string(compare_type_name(c.type));
        item["tolerance"] = to_double(c.tolerance);
        item["tolerance_pct"] = to_double(c.tolerance_pct);
        item["tolerance_days"] = c.tolerance_days;
        out["compare"].push_back(std::move(item));
    }
    if (fuzzy) {
        Json f = Json::object();
        f["left"] = fuzzy->left;
        f["right"] = fuzzy->right;
        f["threshold"] = fuzzy->threshold;
        f["require_amount"] = fuzzy->require_amount;
        out["fuzzy"] = std::move(f);
    } else {
        out["fuzzy"] = nullptr;
    }
    out["left_label"] = left_label;
    out["right_label"] = right_label;
    out["sum_left"] = sum_left;
    out["sum_right"] = sum_right;
    out["decimal_left"] = decimal_left;
    out["decimal_right"] = decimal_right;
    out["dayfirst_left"] = dayfirst_left;
    out["dayfirst_right"] = dayfirst_right;
    if (fx_left) out["fx_left"] = fx_dict(*fx_left);
    if (fx_right) out["fx_right"] = fx_dict(*fx_right);
    return out;
}

// Sends the recipe through its own JSON form, so one built in code meets the same rules as one
// read from a file. A refusal is thrown before the assignment and leaves the recipe unchanged; an
// accepted one may be normalized, for example with currency codes in capitals.
void Recipe::validate() {
    *this = from_dict(to_dict());
}

// An unset or blank variable means the user's own folder under session::home(). Only the shared
// folder is created here, and trouble with it is reported as LibraryError.
fs::path recipes_dir() {
    const char* shared = std::getenv("QUORVEL_RECIPES_DIR");
    if (!shared || trim(shared).empty()) return session::home() / "recipes";
    // A shared library stays readable by the team: it keeps the place's own permissions
    // and gets no ownership marker, so deleting this user's data never touches it.
    const fs::path dir = expand_user(shared);
    const auto library_error = [&](const std::string& detail) {
        return LibraryError(tr("couldn't use the shared recipe library {path}: {detail}",
                               {{"path", dir.string()}, {"detail", detail}}));
    };
    std::error_code ec;
    // Something that exists but is no folder gets the plain sentence, not the system's
    // "Not a directory" from trying to create it.
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        throw library_error(tr("it is not a folder"));
    // A folder that already exists is not an error here, and missing parent folders are created
    // too.
    fs::create_directories(dir, ec);
    if (ec) throw library_error(ec.message());
    if (!fs::is_directory(dir, ec)) throw library_error(tr("it is not a folder"));
    return dir;
}

fs::path recipe_path(std::string_view name) {
    // The slug has only a-z, 0-9 and dashes, so no slash or dot from the name reaches the path and
    // the file sits directly in the recipe folder.
    const std::string s = slug(name);
    if (s.empty()) refuse(tr("Recipe name must contain letters or numbers"));
    if (s.size() > MAX_SLUG) {
        refuse(tr("Recipe name is too long: at most {n} letters and numbers",
                  {{"n", i18n::num(static_cast<int64_t>(MAX_SLUG))}}));
    }
    return recipes_dir() / (s + ".json");
}

// Writes a hidden temporary file beside the target and renames it over the old one, so a reader
// finds either the old recipe or the complete new one. Both stay in one folder because rename does
// not work across file systems. A recipe with the same slug is replaced without a question, so
// replaced_name has to be asked beforehand.
fs::path save_recipe(const Recipe& r) {
    const fs::path target = recipe_path(r.name);
    const fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp");
    // The text is made before a file is touched. Non-ASCII characters are escaped, and invalid
    // UTF-8 is replaced instead of making dump throw.
    const std::string text =
        r.to_dict().dump(2, ' ', true, nlohmann::json::error_handler_t::replace);
    // A crashed save may have left the temporary file; whatever is at that name (even a
    // link someone planted in a shared folder) goes, and the new file is created fresh, so
    // the write can never land anywhere but in a file of our own.
    ::unlink(tmp.c_str());
    posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) throw FileSystemError(system_detail(tmp, errno));
    try {
        write_all(fd.get(), text, tmp);
        // The data must reach the disk before the rename, or a crash could leave the recipe's name
        // on an incomplete file.
        if (::fsync(fd.get()) != 0) throw FileSystemError(system_detail(tmp, errno));
        // close can report a late write error, so its result counts. release gives up ownership
        // first, so that fd does not close the same descriptor again.
        if (::close(fd.release()) != 0) throw FileSystemError(system_detail(tmp, errno));
        if (::rename(tmp.c_str(), target.c_str()) != 0) {
            throw FileSystemError(system_detail(target, errno));
        }
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    return target;
}

Recipe load_recipe(std::string_view name_or_path) {
    const std::string text(name_or_path);
    // A text ending in .json is tried as a path first. If nothing is there, one with a slash is
    // refused, and one without is looked up as a recipe name, so bank.json leads to bank-json.json
    // in the recipe folder.
    const bool json_name = text.size() >= 5 && text.ends_with(".json");
    std::error_code ec;
    fs::path file;
    if (json_name && fs::exists(text, ec)) {
        file = text;
    } else if (json_name && text.find('/') != std::string::npos) {
        refuse(tr("No recipe named '{name}'", {{"name", text}}));
    } else {
        file = recipe_path(text);
        if (!fs::exists(file, ec)) refuse(tr("No recipe named '{name}'", {{"name", text}}));
    }
    const std::string content = read_recipe_file(file);
    Json d;
    // Only the parse is inside the try: a refusal from from_dict explains itself and must not be
    // reported as a damaged file.
    try {
        d = Json::parse(content);
    } catch (const nlohmann::json::exception& e) {
        refuse(tr("Recipe file '{file}' is damaged: {detail}",
                  {{"file", file.filename().string()}, {"detail", parse_detail(e)}}));
    }
    return Recipe::from_dict(d);
}

// Recipes that cannot be read, parsed or validated are left out, so one bad file does not hide the
// others. Failing to list the folder itself is an error.
std::vector<Recipe> list_recipes() {
    const fs::path dir = recipes_dir();
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 5 && name.front() != '.' && name.ends_with(".json")) {
            files.push_back(it->path());
        }
    }
    if (ec) throw FileSystemError(system_detail(dir, ec.value()));
    // Directory order is unspecified, so sorting makes the result repeatable. It follows the file
    // names, not the recipe names inside.
    std::sort(files.begin(), files.end());
    std::vector<Recipe> out;
    for (const fs::path& file : files) {
        try {
            out.push_back(Recipe::from_dict(Json::parse(read_recipe_file(file))));
        } catch (const RecipeError& e) {
            // Only an oversized file is worth a line: it is surely not what its owner meant.
            if (larger_than_a_recipe(file)) std::cerr << e.what() << '\n';
        } catch (const FileSystemError&) {
        } catch (const nlohmann::json::exception&) {
        }
    }
    return out;
}

// Tells whether saving r would replace a recipe of another name, and which: "Bank A" and "bank-a"
// both live in bank-a.json. Call it before save_recipe, which overwrites that name. Read and parse
// errors give nothing, but a name that recipe_path refuses still throws, since that call is
// outside the try.
std::optional<std::string> replaced_name(const Recipe& r) {
    const fs::path file = recipe_path(r.name);
    try {
        const Json d = Json::parse(read_recipe_file(file));
        if (!d.is_object()) return std::nullopt;
        const auto it = d.find("name");
        if (it == d.end() || !it->is_string()) return std::nullopt;
        const std::string old = it->get<std::string>();
        if (old == r.name) return std::nullopt;
        return old;
    } catch (const RecipeError&) {
    } catch (const FileSystemError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

namespace {

// Each value of an enum a recipe file names, beside its one name.
template <typename E>
using Name = std::pair<E, std::string_view>;

// These names are part of the file format: changing one would make recipes saved with it fail in
// check_key.
constexpr Name<KeyRule> KEY_RULES[] = {{KeyRule::exact, "exact"},
                                       {KeyRule::alnum, "alnum"},
                                       {KeyRule::digits, "digits"},
                                       {KeyRule::alnum_nozero, "alnum_nozero"}};
constexpr Name<CompareType> COMPARE_TYPES[] = {
    {CompareType::amount, "amount"}, {CompareType::text, "text"}, {CompareType::date, "date"}};

// N is deduced from the table, so a new row needs no change here. A value without a row gets the
// first row's name, so each enumerator needs its own.
template <typename E, size_t N>
std::string_view name_of(const Name<E> (&names)[N], E value) {
    for (const auto& [v, name] : names)
        if (v == value) return name;
    return names[0].second;
}

// The text must match exactly. An unknown name gives nothing, which leaves the refusal and its
// wording to the caller.
template <typename E, size_t N>
std::optional<E> value_of(const Name<E> (&names)[N], std::string_view name) {
    for (const auto& [v, n] : names)
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace

std::string_view key_rule_name(KeyRule rule) {
    return name_of(KEY_RULES, rule);
}

std::optional<KeyRule> key_rule(std::string_view name) {
    return value_of(KEY_RULES, name);
}

std::string_view compare_type_name(CompareType type) {
    return name_of(COMPARE_TYPES, type);
}

std::optional<CompareType> compare_type(std::string_view name) {
    return value_of(COMPARE_TYPES, name);
}

}  // namespace quorvel::recipe
