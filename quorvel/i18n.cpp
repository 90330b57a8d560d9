/*
 * Looks up translated text and formats whole numbers for the active language. MessageTable objects
 * append to one shared registry, and the first call that needs a catalog copies that registry into
 * per-language maps once. Tables must therefore be registered before any lookup, because later
 * ones reach all_messages() but not tr(). The active language is a process-wide override if set,
 * else the environment variable, and English has no catalog.
 */
#include "i18n.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quorvel::i18n {

namespace {

std::vector<Message>& registry() {
    // A function-local static exists from its first use, so MessageTable globals in other source
    // files can register whatever order they are initialised in.
    static std::vector<Message> messages;
    return messages;
}

std::optional<std::string>& override_code() {
    static std::optional<std::string> code;
    return code;
}

Catalog make_catalog(std::string code, std::string name, std::string decimal,
                     std::string group) {
    Catalog catalog{std::move(code), std::move(name), std::move(decimal), std::move(group),
                    {}, {}, {}, {}};
    for (const Message& m : registry()) {
        // emplace keeps the first entry, so a sentence registered twice keeps its earliest
        // translation.
        catalog.messages.emplace(m.en, catalog.code == "de" ? m.de : m.fr);
    }
    return catalog;
}

const std::vector<Catalog>& catalogs() {
    static const std::vector<Catalog> all = {
        make_catalog("de", "Deutsch", ",", "."),
        make_catalog("fr", "Français", ",", "\u00a0"),
    };
    return all;
}

}  // namespace

MessageTable::MessageTable(std::initializer_list<Message> messages) {
    registry().insert(registry().end(), messages.begin(), messages.end());
}

const std::vector<Message>& all_messages() { return registry(); }

const std::vector<std::string>& supported() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> out{"en"};
        for (const Catalog& c : catalogs()) out.push_back(c.code);
        return out;
    }();
    return codes;
}

std::string normalize(std::string_view code) {
    std::string text(code);
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Keeps what precedes the first separator: " FR-ca" is by now "fr-ca" and becomes "fr".
    text = text.substr(0, text.find_first_of("-_.@"));
    const auto& codes = supported();
    return std::find(codes.begin(), codes.end(), text) != codes.end() ? text : "en";
}

std::string lang() {
    if (override_code()) return *override_code();
    const char* env = std::getenv("QUORVEL_LANG");
    return normalize(env ? env : "");
}

LangOverride::LangOverride(std::optional<std::string> code) {
    // Saving the old value lets scopes nest, provided they end in reverse order of creation.
    previous_ = override_code();
    if (code) override_code() = normalize(*code);
}

LangOverride::~LangOverride() { override_code() = previous_; }

const Catalog* catalog(std::optional<std::string> code) {
    std::string wanted = code ? normalize(*code) : lang();
    for (const Catalog& c : catalogs())
        if (c.code == wanted) return &c;
    // "en" matches no entry, so callers take null to mean the English text as written.
    return nullptr;
}

std::string tr(std::string_view msgid) {
    const Catalog* c = catalog();
    if (c) {
        auto it = c->messages.find(msgid);
        if (it != c->messages.end()) return it->second;
    }
    return std::string(msgid);
}

std::string tr(std::string_view msgid, const Values& values) {
    std::string text = tr(msgid);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Inserted values are not scanned again, so braces inside them stay literal. An unknown
        // name or an unclosed brace is copied as it stands.
        if (text[i] == '{') {
            auto close = text.find('}', i);
            if (close != std::string::npos) {
                std::string_view name(text.data() + i + 1, close - i - 1);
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

std::string num(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 1234567 gets commas before indexes 1 and 4, giving
        // 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    if (n < 0) out = "-" + out;
    const Catalog* c = catalog();
    if (!c) return out;
    std::string localised;
    // Builds a new string because a group separator may take several bytes, as the French no-break
    // space does in UTF-8.
    for (char ch : out) localised += ch == ',' ? c->group : std::string(1, ch);
    return localised;
}

}  // namespace quorvel::i18n
