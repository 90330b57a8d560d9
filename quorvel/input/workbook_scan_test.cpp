/*
 * Checks the scanner against expat itself: both drive the same handlers, which write what they are
 * told into one line of text, and the two lines must match. Each input is fed whole and in small
 * slices, so that cuts fall inside tags, references and line ends. Where the part belongs to
 * expat, the scanner has to give up at every slice size. No expected output is written by hand; a
 * new case needs just its XML and whether the scanner should take it.
 */
#include "workbook_scan.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorvel::load::workbook {
namespace {

// What a parser reported, as one line of text: start tags with their attributes, end
// tags, and the text between them joined however the parser split it.
struct Events {
    std::string log, text;

    // A comment makes no call, so the text on both sides of it shares one bracket: a, a comment,
    // then b gives "[ab]".
    void flush() {
        if (!text.empty()) log += "[" + text + "]";
        text.clear();
    }
    static void start(void* data, const XML_Char* name, const XML_Char** atts) {
        auto& e = *static_cast<Events*>(data);
        e.flush();
        e.log.append("<").append(name);
        // atts holds names and values in turn up to a null pointer, hence the step of two.
        for (int i = 0; atts[i]; i += 2)
            e.log.append(" ").append(atts[i]).append("=").append(atts[i + 1]);
        e.log += ">";
    }
    static void end(void* data, const XML_Char* name) {
        auto& e = *static_cast<Events*>(data);
        e.flush();
        e.log.append("</").append(name).append(">");
    }
    static void chars(void* data, const XML_Char* s, int n) {
        // s has no NUL at its end, so the length must be used.
        static_cast<Events*>(data)->text.append(s, static_cast<size_t>(n));
    }
};

std::string with_expat(const std::string& xml) {
    Events events;
    // The deleter frees the parser on the early return as well.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate(nullptr), XML_ParserFree);
    XML_SetUserData(parser.get(), &events);
    XML_SetElementHandler(parser.get(), Events::start, Events::end);
    XML_SetCharacterDataHandler(parser.get(), Events::chars);
    // The whole part goes in as one final piece. An error comes back as text beginning with
    // "expat: ", which no scanner log can equal, so a malformed case marked as scanned fails the
    // test.
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) !=
        XML_STATUS_OK)
        return std::string("expat: ") + XML_ErrorString(XML_GetErrorCode(parser.get()));
    events.flush();
    return events.log;
}

// The scanner's events with the part fed `slice` bytes at a time; nullopt when it gave up.
std::optional<std::string> with_scanner(const std::string& xml, size_t slice) {
    Events events;
    FastXml scanner(&events, Events::start, Events::end, Events::chars);
    for (size_t at = 0; at < xml.size(); at += slice)
        if (!scanner.feed(std::string_view(xml).substr(at, slice))) return std::nullopt;
    // Catches parts that feed() accepts to their last byte, such as one cut inside a tag, or an
    // empty one.
    if (!scanner.finish()) return std::nullopt;
    events.flush();
    return events.log;
}

struct Case {
    const char* what;
    std::string xml;
    bool scanned;  // false: the scanner must leave the part to expat
};

TEST(FastXml, ReportsWhatExpatReportsOrGivesUp) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // The UTF-16 case gives its length, 10, since the first NUL would otherwise end the string.
    // The case with leading space is exactly six bytes, enough to get past the scanner's wait for
    // six and be refused for its first character.
    const Case cases[] = {
        {"a row of the usual cells",
         decl + "<worksheet xmlns=\"x\"><sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\">"
                "<v>0</v></c><c r=\"B1\" s=\"2\"><f>A1+1</f><v>12.5</v></c><c r=\"C1\"/>"
                "<c r=\"D1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x </t></is></c>"
                "</row></sheetData></worksheet>",
         true},
        {"prefixed names",
         "<x:worksheet xmlns:x=\"u\"><x:row><x:c x:r=\"A1\"/></x:row></x:worksheet>", true},
        {"references in text and attributes",
         "<t a=\"&lt;&amp;&#65;\">a &amp; b &lt;&gt;&quot;&apos; &#65;&#x20AC;&#x1F600;</t>", true},
        {"white space in attributes",
         "<c r=\"A\t1\" t='s' x=\"a\r\nb\rc\nd\" y=\"&#10;&#13;&#9;\"></c>", true},
        {"line ends in text", "<t>a\r\nb\rc\n\r\nd</t>", true},
        {"character data sections", "<t>a<![CDATA[<b> & ]] \r\nc]]>d</t>", true},
        {"comments and instructions",
         "\xEF\xBB\xBF<?xml version='1.0'?><!-- a <c> --><r><?pi x?><!--x-->t</r><!-- end -->\n",
         true},
        {"spaces inside tags", "<row  r = \"1\" ><c\nr=\"A1\" ></c ></row >", true},
        {"'>' inside a value", "<c r=\"a>b\" t='x\"y'/>", true},
        {"a multi-byte name and text",
         "<\xC3\xA9l\xC3\xA9ment a=\"\xE2\x82\xAC\">\xC3\xBC</\xC3\xA9l\xC3\xA9ment>", true},
        {"a document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false},
        {"a declared single-byte encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>", false},
        {"UTF-16", std::string("\xFF\xFE<\0r\0/\0>\0", 10), false},
        {"space before the root", "  <r/>", false},
        {"an unknown entity", "<r>&nbsp;</r>", false},
        {"a part that ends inside a tag", "<r><c r=\"A1\"", false},
        {"an empty part", "", false},
    };
    for (const Case& c : cases) {
        const std::string expected = with_expat(c.xml);
        // A slice of one byte cuts at every position; the size plus one hands the part over whole.
        for (size_t slice :
             {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, c.xml.size() + 1}) {
            const auto got = with_scanner(c.xml, slice);
            if (c.scanned) {
                // Has to be an ASSERT, because got is dereferenced next.
                ASSERT_TRUE(got) << c.what << ", slices of " << slice;
                EXPECT_EQ(*got, expected) << c.what << ", slices of " << slice;
            } else {
                EXPECT_FALSE(got) << c.what << ", slices of " << slice << ": " << got.value_or("");
            }
        }
    }
}

}  // namespace
}  // namespace quorvel::load::workbook
