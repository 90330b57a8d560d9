// The `recipes` command: the saved recipes, for people or (with --json) for the desktop.
#include <iostream>
#include <string>
#include <string_view>

#include "command.h"
#include "i18n.h"
#include "recipe.h"
#include "utf8.h"

namespace quorvel::recipe {

namespace {

// Left-aligned in `width` characters (not bytes, so accented names line up); longer
// texts are kept whole.
std::string pad(std::string text, std::size_t width) {
    const std::size_t n = utf8::count_chars(text);
    // The test comes first because the subtraction is unsigned and would wrap for a text longer
    // than the column.
    if (n < width) text.append(width - n, ' ');
    return text;
}

// One recipe as a line for people: the name in 28 columns, then the key pairs in 30. A longer name
// or key list pushes the rest to the right and is not cut.
std::string line_of(const Recipe& r) {
    std::string keys;
    // The text stays empty until the first pair is added, so the separator goes between pairs.
    for (const KeyPair& k : r.keys) keys += (keys.empty() ? "" : ", ") + k.left + "=" + k.right;
    return pad(r.name, 28) + " " +
           i18n::tr("keys: {keys}  compares: {n}  fuzzy: {fuzzy}",
                    {{"keys", pad(keys, 30)},
                     {"n", i18n::num(static_cast<int64_t>(r.compare.size()))},
                     {"fuzzy", r.fuzzy ? i18n::tr("yes") : i18n::tr("no")}});
}

int cmd_recipes(command::Context& ctx) {
    const std::vector<Recipe> all = list_recipes();
    // Tested before the empty case, so a program gets [] and not a sentence.
    if (ctx.json()) {
        Json list = Json::array();
        for (const Recipe& r : all) list.push_back(r.to_dict());
        std::cout << list.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) << '\n';
        return code(Exit::ok);
    }
    if (all.empty()) {
        std::cout << i18n::tr("No recipes saved yet. Use: quorvel run ... --save \"Name\"") << '\n';
        return code(Exit::ok);
    }
    for (const Recipe& r : all) std::cout << line_of(r) << '\n';
    return code(Exit::ok);
}

const command::Registration registration{{
    .name = "recipes",
    .help = "List the saved recipes",
    .json = true,
    .json_help = "Print the recipes as one JSON array",
    .handler = cmd_recipes,
}};

}  // namespace

}  // namespace quorvel::recipe
