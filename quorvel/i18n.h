// Everything the engine says to a person goes through here. A message is an English
// sentence with {named} placeholders, written in the code exactly as shown in English;
// each language's catalog maps that sentence to its translation.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// environment's choice alone. The previous override returns when the scope ends.
class LangOverride {
public:
    explicit LangOverride(std::optional<std::string> code);
    ~LangOverride();
    LangOverride(const LangOverride&) = delete;
    LangOverride& operator=(const LangOverride&) = delete;

private:
    std::optional<std::string> previous_;
    bool had_previous_ = false;
};

struct Catalog {
    std::string code;
    std::string name;
    std::string decimal;  // one character, UTF-8
    std::string group;    // one character, UTF-8
    std::map<std::string, std::string, std::less<>> messages;
    std::map<std::string, std::string, std::less<>> headers;
    // (prefix, replacement prefix): a header "<prefix> (...)" keeps its parentheses.
    std::vector<std::pair<std::string, std::string>> header_patterns;
    std::map<std::string, std::string, std::less<>> methods;
};

// The catalog of `code` (default: the active language); nullptr for English.
const Catalog* catalog(std::optional<std::string> code = std::nullopt);

using Values = std::vector<std::pair<std::string, std::string>>;

// The translation of `msgid` in the active language, or `msgid` itself. With values,
// every "{name}" is replaced by its value; without, the text is returned unchanged.
std::string tr(std::string_view msgid);
std::string tr(std::string_view msgid, const Values& values);

// Numbers for people: "1,234,567.50" in English, "1.234.567,50" in German,
// "1 234 567,50" (no-break spaces) in French.
std::string num(int64_t n);
std::string num(double value, int decimals);
std::string num(const Decimal& value, int decimals = 0);
// A value given as text is read as an exact decimal first.
std::string num(std::string_view text, int decimals = 0);

// A result column's header as report.html shows it.
std::string display_header(const std::string& column,
                           const std::map<std::string, std::string>& extra = {});
// A "Matched by" value as report.html shows it.
std::string display_method(const std::string& value);

// Each module registers its messages with their German and French translations, so
// that every catalog holds the same keys and no module's table is forgotten:
//   const i18n::MessageTable messages{{ {"English {x}", "Deutsch {x}", "Français {x}"} }};
struct Message {
    const char* en;
    const char* de;
    const char* fr;
};

class MessageTable {
public:
    MessageTable(std::initializer_list<Message> messages);
};

// Every registered message, for the catalog's own tests.
const std::vector<Message>& all_messages();

}  // namespace quorvel::i18n
