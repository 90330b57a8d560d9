// The whole message catalog, as every module registers it: complete translations with
// the right placeholders, and no sentence in the sources that the catalog lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "i18n.h"
#include "locales.h"
#include "utf8.h"

namespace quorvel::i18n {
namespace {

namespace fs = std::filesystem;

// Collects the placeholders of a text with their braces, so "{a} of {b}" gives "{a}" and "{b}". As
// a set it drops order and repetition, which lets a translation move a placeholder or use it
// twice. Forms such as "{0}" or "{ x }" do not match, because a letter or underscore must follow
// the brace.
std::set<std::string> placeholders(const std::string& text) {
    static const std::regex placeholder(R"(\{[A-Za-z_][A-Za-z0-9_]*\})");
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

// Flattens the names in the set's sorted order, so equal sets give equal strings and a failed
// comparison prints readable names. An empty set becomes "(none)" instead of an invisible blank.
std::string joined(const std::set<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out.empty() ? "(none)" : out;
}

// ---- Finding every tr("...") in C++ source ----------------------------------------

struct Found {
    std::string message;
    int line;
};

// A small C++ lexer: enough to skip comments, character literals, digit separators and
// raw strings, so that only real calls tr("...") are found, with the literal's value.
class Scanner {
  public:
    explicit Scanner(std::string text) : s_(std::move(text)) {}

    // Walks the text once from i_ to the end, consuming one token per pass. Literals and numbers
    // are consumed whole, so their contents are not mistaken for code. A second call on the same
    // object would start at the end and return nothing.
    std::vector<Found> calls() {
        std::vector<Found> out;
        // The comma operator skips blanks and comments first, and only then tests the bound, so
        // trailing comments end the loop cleanly.
        while (skip_space_and_comments(), i_ < s_.size()) {
            const char c = s_[i_];
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                std::string id = identifier();
                // A prefix belongs to the literal only when the quote follows it directly. It has
                // to be taken together with the quote, because the R of a raw string changes how
                // the literal ends.
                if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'') && is_prefix(id)) {
                    literal(id);
                } else if (id == "tr") {
                    // Taken before blanks are skipped, so the reported line is that of tr itself
                    // even when its literal starts further down.
                    const int line = line_;
                    skip_space_and_comments();
                    if (i_ < s_.size() && s_[i_] == '(') {
                        ++i_;
                        // Without a literal first argument, scanning simply resumes at that
                        // argument. After a match it resumes behind the message, so a tr call
                        // nested in the remaining arguments is still found.
                        if (auto found = literal_argument()) {
                            found->line = line;
                            out.push_back(*found);
                        }
                    }
                }
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                // Numbers need their own step, or the separator in 1'000 would be read as the
                // start of a character literal.
                number();
            } else if (c == '"' || c == '\'') {
                literal("");
            } else {
                advance();
            }
        }
        return out;
    }

  private:
    static bool is_prefix(const std::string& id) {
        static const std::set<std::string> prefixes{"u8",  "u",  "U",  "L", "R",
                                                    "u8R", "uR", "UR", "LR"};
        return prefixes.count(id) > 0;
    }

    // Moves one character and keeps line_ in step. Code that may cross a newline has to go through
    // here or count the newlines itself.
    void advance() {
        if (s_[i_] == '\n') ++line_;
        ++i_;
    }

    void skip_space_and_comments() {
        while (i_ < s_.size()) {
            if (std::isspace(static_cast<unsigned char>(s_[i_]))) {
                advance();
            } else if (s_.compare(i_, 2, "//") == 0) {
                while (i_ < s_.size() && s_[i_] != '\n') advance();
            } else if (s_.compare(i_, 2, "/*") == 0) {
                i_ += 2;
                while (i_ < s_.size() && s_.compare(i_, 2, "*/") != 0) advance();
                // An unclosed comment stops at the end of the text, and the clamp keeps i_ from
                // passing it.
                i_ = std::min(i_ + 2, s_.size());
            } else {
                return;
            }
        }
    }

    // Reads the whole word, which is why str( and attr( are not taken for tr. In i18n::tr the
    // qualifier is a separate word, so the call still matches.
    std::string identifier() {
        const size_t start = i_;
        while (i_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
            ++i_;
        return s_.substr(start, i_ - start);
    }

    // A pp-number, including digit separators (1'000) and exponents (1e+5).
    void number() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            // A sign continues the number only straight after an exponent letter: in 1e+5 the
            // character before '+' is 'e', while in 1+5 it is '1' and the number ends there.
            const char before = i_ > 0 ? s_[i_ - 1] : ' ';
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ||
                (c == '\'' && i_ + 1 < s_.size() &&
                 std::isalnum(static_cast<unsigned char>(s_[i_ + 1]))) ||
                ((c == '+' || c == '-') && std::string("eEpP").find(before) != std::string::npos))
                ++i_;
            else
                return;
        }
    }

    // One string or character literal starting at its quote; returns its value (escapes
    // resolved, raw strings as written).
    std::string literal(const std::string& prefix) {
        const char quote = s_[i_++];
        std::string value;
        if (quote == '"' && !prefix.empty() && prefix.back() == 'R') {
            const size_t open = s_.find('(', i_);
            // The text between the quote and the parenthesis is the delimiter. For R"x(...)x" it
            // is x, so the literal ends at )x" and quotes or a lone parenthesis inside do not
            // close it.
            const std::string close = ")" + s_.substr(i_, open - i_) + "\"";
            const size_t end = s_.find(close, open);
            value = s_.substr(open + 1, end - open - 1);
            // i_ jumps over the raw string in one step, so its newlines are counted here to keep
            // later line numbers right.
            for (size_t k = i_; k < end + close.size() && k < s_.size(); ++k)
                if (s_[k] == '\n') ++line_;
            i_ = std::min(end + close.size(), s_.size());
            return value;
        }
        while (i_ < s_.size() && s_[i_] != quote && s_[i_] != '\n') {
            // The backslash and the character after it are consumed together, so \" does not end
            // the literal. The bound check also guarantees escape() a character to read after the
            // backslash.
            if (s_[i_] == '\\' && i_ + 1 < s_.size())
                escape(value);
            else
                value += s_[i_++];
        }
        ++i_;
        return value;
    }

    void escape(std::string& value) {
        ++i_;  // the backslash
        const char c = s_[i_++];
        // Reads up to max hex digits and stops early at the first other character. For \x41 the
        // value goes 4, then 4 * 16 + 1 = 65, which is 'A'.
        auto hex_digits = [&](size_t max) {
            uint32_t cp = 0;
            for (size_t n = 0; n < max && i_ < s_.size() && std::isxdigit((unsigned char)s_[i_]);
                 ++n)
                cp = cp * 16 +
                     static_cast<uint32_t>(std::stoi(std::string(1, s_[i_++]), nullptr, 16));
            return cp;
        };
        switch (c) {
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'a':
                value += '\a';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'v':
                value += '\v';
                break;
            case 'x':
                value += static_cast<char>(hex_digits(2));
                break;
            case 'u':
                utf8::append(value, hex_digits(4));
                break;
            case 'U':
                utf8::append(value, hex_digits(8));
                break;
            default:
                // An octal escape has up to three digits, the first already in c. For \101 the
                // code goes 1, 8, 65, which is again 'A'.
                if (c >= '0' && c <= '7') {
                    int code = c - '0';
                    for (int n = 0; n < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++n)
                        code = code * 8 + (s_[i_++] - '0');
                    value += static_cast<char>(code);
                } else {
                    value += c;  // \" \' \\ \?
                }
        }
    }

    // After "tr(": the message when the first argument is a string literal. Adjacent
    // literals are one to the compiler (and clang-format splits long ones), so they are
    // joined here too.
    std::optional<Found> literal_argument() {
        skip_space_and_comments();
        // Only a bare quote counts as a literal argument. Otherwise i_ stays on the argument, for
        // calls() to go on from.
        if (i_ >= s_.size() || s_[i_] != '"') return std::nullopt;
        // The line stays 0 here; calls() fills it in.
        Found found{literal(""), 0};
        for (;;) {
            // Comments between the pieces are skipped as well, so "Split " and "in two" join to
            // "Split in two" even with a remark after the first.
            skip_space_and_comments();
            if (i_ >= s_.size() || s_[i_] != '"') break;
            found.message += literal("");
        }
        return found;
    }

    std::string s_;
    // The next unread character; line_ is the line it stands on, counted from 1.
    size_t i_ = 0;
    int line_ = 1;
};

// Uses a fresh Scanner per text, since position and line count are not reset.
std::vector<Found> scan(const std::string& text) {
    return Scanner(text).calls();
}

std::vector<fs::path> engine_sources() {
    std::vector<fs::path> out;
    for (const char* dir : {"quorvel", "tessary"}) {
        const fs::path root = fs::path(QUORVEL_SOURCE_DIR) / dir;
        // The recursive iterator would throw on a missing folder, so an absent one is passed over.
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            // Tests may use sentences of their own; only what the engine shows counts.
            if (!entry.is_regular_file() || name.ends_with("_test.cpp")) continue;
            if (ext == ".cpp" || ext == ".cc" || ext == ".h" || ext == ".hpp")
                out.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting keeps the order of reported failures stable.
    std::sort(out.begin(), out.end());
    return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SourceScan, FindsEveryLiteralCallAndNothingElse) {
    const std::string source = R"src(
        auto a = i18n::tr("Plain {x}", {{"x", "1"}});
        auto b = tr(
            "Across a line break");
        auto c = tr("Quote \" and back\\slash, no\u00a0break, tab\there, \x41\101");
        auto d = tr( /* why */ "After a comment");
        // tr("In a line comment")
        /* tr("In a block comment") */
        auto e = "a string holding tr(\"not a call\")";
        auto f = R"x(raw tr("not a call") with "quotes")x";
        auto g = str("not tr") + attr("nor this") + tr(variable);
        long h = 1'000'000; char i = '\''; char j = '"';
        auto k = tr("After tricky literals");
        auto l = tr("Split "  // clang-format breaks long literals
                    "in two");
        auto m = u8"prefixed tr(\"no\")"; auto n = L'x';
        auto o = tr("Last");
    )src";
    std::vector<std::string> messages;
    for (const Found& f : scan(source)) messages.push_back(f.message);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Plain {x}",
                            "Across a line break",
                            "Quote \" and back\\slash, no\u00a0break, tab\there, AA",
                            "After a comment",
                            "After tricky literals",
                            "Split in two",
                            "Last",
                        }));
    const auto found = scan(source);
    // Must hold before found[1] is read.
    ASSERT_EQ(found.size(), messages.size());
    EXPECT_EQ(found[1].line, 3);
}

TEST(Catalog, EveryMessageInTheSourcesIsRegistered) {
    std::set<std::string> registered;
    for (const Message& m : all_messages()) registered.insert(m.en);
    const auto sources = engine_sources();
    // Without this check a wrong source path would leave the loop below nothing to examine, and
    // the test would pass.
    ASSERT_TRUE(std::any_of(sources.begin(), sources.end(),
                            [](const fs::path& p) { return p.filename() == "i18n.cpp"; }))
        << "the engine's sources were not found under " << QUORVEL_SOURCE_DIR;
    for (const fs::path& path : sources) {
        for (const Found& f : scan(read_file(path))) {
            const std::string where =
                fs::relative(path, QUORVEL_SOURCE_DIR).string() + ":" + std::to_string(f.line);
            // EXPECT rather than ASSERT, so one run lists all the unregistered messages.
            EXPECT_TRUE(registered.count(f.message))
                << where << ": not in any message table: \"" << f.message << "\"";
        }
    }
}

TEST(Catalog, EveryMessageHasBothTranslationsWithItsPlaceholders) {
    for (const Message& m : all_messages()) {
        // Has to come first, because building a std::string from a null pointer is undefined. A
        // failure here ends the whole test, not just this message.
        ASSERT_NE(m.en, nullptr);
        SCOPED_TRACE(std::string("message \"") + m.en + "\"");
        const auto wanted = placeholders(m.en);
        for (const auto& [lang, text] : {std::pair{"German", m.de}, std::pair{"French", m.fr}}) {
            ASSERT_NE(text, nullptr) << lang;
            EXPECT_STRNE(text, "") << lang << " translation is empty";
            // Comparing the joined names shows both lists on failure. A missing, extra or
            // misspelled placeholder fails; a different order does not.
            EXPECT_EQ(joined(placeholders(text)), joined(wanted)) << lang << ": \"" << text << "\"";
            if (std::string(m.en).find("Quorvel") != std::string::npos) {
                EXPECT_NE(std::string(text).find("Quorvel"), std::string::npos)
                    << lang << " drops the product name: \"" << text << "\"";
            }
        }
    }
}

TEST(Catalog, NoMessageIsRegisteredTwiceWithDifferentTranslations) {
    std::map<std::string, const Message*> first;
    for (const Message& m : all_messages()) {
        // emplace leaves an existing entry alone, so for a repeated message `it` points to the
        // first registration. Repeats are allowed as long as both translations have the same text.
        auto [it, inserted] = first.emplace(m.en, &m);
        if (inserted) continue;
        EXPECT_STREQ(it->second->de, m.de) << "German of \"" << m.en << "\" differs between tables";
        EXPECT_STREQ(it->second->fr, m.fr) << "French of \"" << m.en << "\" differs between tables";
    }
}

// French puts a no-break space before a colon and inside guillemets, so that a line
// never breaks there; an ordinary space is a typing slip.
TEST(Catalog, FrenchKeepsItsNoBreakSpaces) {
    for (const Message& m : all_messages()) {
        // A null translation becomes an empty text here and passes; the test for both translations
        // reports it.
        const std::string fr = m.fr ? m.fr : "";
        for (const char* slip : {" :", "« ", " »"})
            EXPECT_EQ(fr.find(slip), std::string::npos)
                << "\"" << fr << "\" has an ordinary space in \"" << slip
                << "\"; use U+00A0 (no-break space)";
    }
}

TEST(Catalog, ErrorAndWarningPrefixesFollowTheLanguage) {
    const std::map<std::string, std::pair<std::string, std::string>> prefixes{
        {"error: {message}", {"Fehler: {message}", "Erreur\u00a0: {message}"}},
    };
    bool any = false;
    for (const Message& m : all_messages()) {
        auto it = prefixes.find(m.en);
        if (it == prefixes.end()) continue;
        any = true;
        EXPECT_EQ(m.de, it->second.first);
        EXPECT_EQ(m.fr, it->second.second);
    }
    // Skipping leaves the test, so the tr call below runs only when the message is registered.
    if (!any) GTEST_SKIP() << "the command line's messages are not registered in this build";
    LangOverride fr(std::string("fr"));
    // Goes through the lookup and the placeholder filling, where the loop above compares only the
    // stored texts.
    EXPECT_EQ(tr("error: {message}", {{"message", "x"}}), "Erreur\u00a0: x");
}

TEST(Catalog, EveryLanguageHasItsReportTables) {
    for (const Catalog& c : locales::catalogs()) {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(c.name.empty());
        // With the same character for both, a number such as 1.234 could be read two ways.
        EXPECT_NE(c.group, c.decimal);
        // The tables are looked up by these English headers. Only their presence is checked, not
        // the translated text.
        for (const char* header : {"What differs", "Matched by", "Match score", "Left row",
                                   "Right row", "Row", "Key", "Rows combined"})
            EXPECT_TRUE(c.headers.count(header)) << header;
        EXPECT_TRUE(c.methods.count("key"));
        EXPECT_TRUE(c.methods.count("name"));
    }
}

}  // namespace
}  // namespace quorvel::i18n
