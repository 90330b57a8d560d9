// One language's catalog: its name, number separators, and the translations of messages,
// result column headers and "Matched by" values. `i18n` looks sentences up in these;
// `locales` holds the languages' own.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::i18n {

struct Catalog {
    std::string code;
    std::string name;
    std::string decimal;  // one character, UTF-8
    std::string group;    // one character, UTF-8
    std::map<std::string, std::string, std::less<>> messages;
    std::map<std::string, std::string, std::less<>> headers;
    // (prefix, replacement prefix): a whole header "<prefix> (...)" becomes
    // "<replacement> (...)", the text in the parentheses kept as it was.
    std::vector<std::pair<std::string, std::string>> header_patterns;
    std::map<std::string, std::string, std::less<>> methods;
};

}  // namespace quorvel::i18n
