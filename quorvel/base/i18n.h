// Everything the engine says to a person goes through here. A message is an English
// sentence with {named} placeholders, written in the code exactly as shown in English;
// each language's catalog maps that sentence to its translation.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog.h"

namespace quorvel {
class Decimal;
}

namespace quorvel::i18n {

// "en" followed by one code per catalog.
const std::vector<std::string>& supported();

// "de_DE.UTF-8" -> "de"; anything unsupported, empty or missing -> "en".
std::string normalize(std::string_view code);

// The override when one is set, else normalize(QUORVEL_LANG).
std::string lang();

// A scope in which `code` (normalised) is the active language; nullopt leaves the
// environment's choice alone. The previous override returns when the scope ends, also
// when it ends by an exception. Scopes nest; open and close them on one thread.
class LangOverride {
  public:
    explicit LangOverride(std::optional<std::string> code);
    ~LangOverride();
    LangOverride(const LangOverride&) = delete;
    LangOverride& operator=(const LangOverride&) = delete;

  private:
    std::optional<std::string> previous_;
};

// The catalog of `code` (default: the active language); nullptr for English.
const Catalog* catalog(std::optional<std::string> code = std::nullopt);

using Values = std::vector<std::pair<std::string, std::string>>;

// The translation of `msgid` in the active language, or `msgid` itself. With values,
// every "{name}" is replaced by its value; without, the text is returned unchanged.
std::string tr(std::string_view msgid);
std::string tr(std::string_view msgid, const Values& values);

// Numbers for people, with exactly `decimals` decimal places: "1,234,567.50" in
// English, "1.234.567,50" in German, "1 234 567,50" (no-break spaces) in French.
// An exact decimal is rounded half away from zero; a double is rounded as its binary
// value lies (2.675 is just below 2.675, so "2.67"). A result of zero never shows a
// minus sign. A double that is not finite gives "nan", "inf" or "-inf". Negative
// `decimals` is std::invalid_argument.
std::string num(double value, int decimals = 0);
std::string num(const Decimal& value, int decimals = 0);
// A value given as text is read as an exact decimal first (surrounding white space
// ignored); a text that is no plain decimal number is returned as it is.
std::string num(std::string_view text, int decimals = 0);

namespace detail {
std::string num_whole(__int128 n, int decimals);
}

// Any integer, exactly (an integer with decimals 0 has no decimal part).
template <std::integral T>
requires(!std::same_as<T, bool>) std::string num(T n, int decimals = 0) {
    return detail::num_whole(static_cast<__int128>(n), decimals);
}

// A result column's header as report.html shows it in the active language: in English
// the column itself; else `extra[column]` (headers the caller builds from file labels),
// else the catalog's header, else its first matching header pattern, else the column.
std::string display_header(const std::string& column,
                           const std::map<std::string, std::string>& extra = {});
// A "Matched by" value as report.html shows it: the catalog's translation, else itself.
std::string display_method(const std::string& value);

// Each module registers its messages with their German and French translations, so
// that every catalog holds the same keys and no module's table is forgotten:
//   const i18n::MessageTable messages{{ {"English {x}", "Deutsch {x}", "Français {x}"} }};
struct Message {
    const char* en;
    const char* de;
    const char* fr;
};

// Tables register while the program starts (as namespace-scope objects); the catalogs
// are put together on first use, so nothing may translate during static initialisation.
class MessageTable {
  public:
    MessageTable(std::initializer_list<Message> messages);
};

// Every registered message, for the catalog's own tests.
const std::vector<Message>& all_messages();

}  // namespace quorvel::i18n
