// The pre-read check's strict scanner against expat: on every document the scanner accepts,
// expat must accept it too and report the same things, and the check must reach the same
// verdict whichever of the two reads a part.
#include "workbook_check.h"

#include <expat.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <random>

#include "errors.h"
#include "test_support.h"
#include "workbook_strict.h"

namespace quorvel::load::workbook {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What a parser reported, one line per thing; pieces of text next to each other are one.
class Log {
  public:
    // Attributes keep the order the parser gave them, so two logs are equal only when that order
    // matches too. The brackets keep an empty value visible: a="" is logged as a=[].
    void start(std::string_view name, std::vector<std::pair<std::string, std::string>> atts) {
        std::string line = "<" + std::string(name);
        for (const auto& [k, v] : atts) line += " " + k + "=[" + v + "]";
        add(line + ">");
    }
    void end(std::string_view name) { add("</" + std::string(name) + ">"); }
    void text(std::string_view t) {
        // A parser may hand over one run of text in several calls, split at line ends, references
        // or piece borders. Joining neighbours makes the log independent of those cuts. The prefix
        // tells text apart from the other kinds of line, so "a" followed by "b" becomes the single
        // line "T:ab".
        if (!lines_.empty() && lines_.back().starts_with("T:"))
            lines_.back().append(t);
        else
            add("T:" + std::string(t));
    }
    void comment(std::string_view t) { add("C:" + std::string(t)); }
    // Holds the instruction's data alone; neither parser's target reaches the log.
    void instruction(std::string_view t) { add("P:" + std::string(t)); }
    // Marks where a section begins. It breaks the run of text, so text before a section and text
    // inside it are separate lines, while text after the section joins what was inside, because
    // its end is not logged.
    void cdata() { add("D"); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    std::vector<std::string> lines_;
};

// Expat's view of a whole document: its reports, or nullopt when it is not well-formed.
std::optional<std::vector<std::string>> expat_log(std::string_view doc) {
    // Lives on this function's stack and outlasts the single XML_Parse call below, the only time
    // the handlers use it.
    struct State {
        Log log;
        bool doctype = false;
    } state;
    // The null encoding leaves expat to go by the document's own declaration or byte order mark.
    // The deleter frees the parser on each way out.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate(nullptr), XML_ParserFree);
    // This pointer comes back as the first argument of every handler, which is how the captureless
    // lambdas reach the log.
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(
        parser.get(),
        [](void* d, const XML_Char* name, const XML_Char** atts) {
            std::vector<std::pair<std::string, std::string>> list;
            // Expat passes names and values alternately in one array that ends with a null
            // pointer, hence the step of two.
            for (int i = 0; atts[i]; i += 2) list.emplace_back(atts[i], atts[i + 1]);
            static_cast<State*>(d)->log.start(name, list);
        },
        [](void* d, const XML_Char* name) { static_cast<State*>(d)->log.end(name); });
    XML_SetCharacterDataHandler(parser.get(), [](void* d, const XML_Char* s, int n) {
        // The text is not null-terminated, so its length has to come from n.
        static_cast<State*>(d)->log.text(std::string_view(s, static_cast<size_t>(n)));
    });
    XML_SetCommentHandler(
        parser.get(), [](void* d, const XML_Char* s) { static_cast<State*>(d)->log.comment(s); });
    XML_SetProcessingInstructionHandler(parser.get(),
                                        [](void* d, const XML_Char*, const XML_Char* s) {
                                            static_cast<State*>(d)->log.instruction(s ? s : "");
                                        });
    XML_SetStartCdataSectionHandler(parser.get(),
                                    [](void* d) { static_cast<State*>(d)->log.cdata(); });
    // Expat accepts a document type, which the strict scanner gives up on. The flag turns such a
    // document into nullopt here, so that both logs treat it alike.
    XML_SetStartDoctypeDeclHandler(
        parser.get(), [](void* d, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            static_cast<State*>(d)->doctype = true;
        });
    // The whole document goes in as one final buffer, so an unclosed element is reported as an
    // error by this call. Reports logged before an error are dropped with the state.
    if (XML_Parse(parser.get(), doc.data(), static_cast<int>(doc.size()), XML_TRUE) !=
            XML_STATUS_OK ||
        state.doctype)
        return std::nullopt;
    return state.log.lines();
}

// Passes the scanner's reports to the same Log that expat_log fills, so both sides format their
// lines identically and can be compared directly.
class Recorder : public StrictXml::Listener {
  public:
    void start(std::string_view name, std::span<const StrictXml::Attribute> atts) override {
        // Builds the owned strings that Log::start takes from the scanner's names and values.
        std::vector<std::pair<std::string, std::string>> list;
        for (const auto& a : atts) list.emplace_back(a.name, a.value);
        log.start(name, list);
    }
    void end(std::string_view name) override { log.end(name); }
    void text(std::string_view t) override { log.text(t); }
    void comment(std::string_view t) override { log.comment(t); }
    void instruction(std::string_view t) override { log.instruction(t); }
    void cdata() override { log.cdata(); }
    Log log;
};

// The strict scanner's view of a document fed in pieces of `piece` bytes: its reports, or
// nullopt when it gave up.
std::optional<std::vector<std::string>> strict_log(std::string_view doc, size_t piece) {
    // Declared before the scanner that reports to it, so it is destroyed after it.
    Recorder recorder;
    StrictXml xml(recorder);
    // The last piece may be shorter, as substr stops at the end of the document. The piece size
    // must be above zero or the loop would not advance.
    for (size_t at = 0; at < doc.size(); at += piece)
        if (!xml.feed(doc.substr(at, piece))) return std::nullopt;
    // Some faults show only at the end, such as a root that is still open, so a document counts as
    // accepted only after finish agrees.
    if (!xml.finish()) return std::nullopt;
    return recorder.log.lines();
}

// Must stay above STRINGS, which is built from it: globals in one source file are initialised in
// the order they are defined.
const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Both arguments are pasted in as raw markup, so tests can pass broken rows on purpose. The
// default dimension fits ROWS, three rows of three columns; tests that pad or repeat rows give
// their own.
std::string sheet(const std::string& rows, const std::string& dimension = "A1:C3") {
    return DECLARATION +
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"r\"><dimension ref=\"" +
           dimension + "\"/><sheetData>" + rows + "</sheetData></worksheet>";
}

// Shapes that writers produce, and the odd corners the scanner must read as expat does.
const std::string ROWS =
    "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45324</v>"
    "</c><c r='C1' t=\"inlineStr\"><is><t xml:space=\"preserve\"> a &amp; b\r\nc&#233;&#x20AC;"
    "</t></is></c></row>\n  <!-- a comment\r\n -->"
    "<row r=\"2\"><c r=\"A2\"><f>SUM(A1:B1)</f><v>3.5</v></c><c r=\"B2\" t=\"str\"><f>\"x\"</f>"
    "<v></v></c><c\tr = \"C2\"\nt=\"b\"><v>1</v></c></row><?mso-app data\r\n here?>"
    "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t><![CDATA[<raw> & ]] text]]></t></is></c>"
    "<c r=\"B3\" t=\"inlineStr\"><is><t>Grüße – ✓ 𝄞 ]] &gt; &lt; &quot; &apos;</t></is></c></row>";

// Covers a byte order mark before the declaration, a plain string, a rich one with a phonetic run,
// an empty one, and white space after the root.
const std::string STRINGS =
    "\xEF\xBB\xBF" + DECLARATION +
    "<sst xmlns=\"x\" count=\"3\" uniqueCount=\"3\"><si><t>first</t></si><si><r><rPr><b/></rPr>"
    "<t>rich</t></r><r><t xml:space=\"preserve\"> text</t></r><rPh sb=\"0\" eb=\"1\"><t>ふ</t>"
    "</rPh></si><si><t/></si></sst>\n\n";

TEST(StrictXml, ReadsWhatWritersProduceAsExpatDoes) {
    std::string many;
    // The copies repeat row numbers 1 to 3, which does not matter here: this test compares markup
    // reports and applies no workbook limits.
    for (int i = 0; i < 3000; ++i) many += ROWS;
    for (const std::string& doc : {sheet(ROWS), STRINGS, sheet(many, "A1:C9000")}) {
        const auto expected = expat_log(doc);
        // Without this, two nullopts would compare equal below and the test would pass although
        // neither parser had read the document.
        ASSERT_TRUE(expected);
        // Pieces of every kind of size: constructs cut anywhere, and carried over pieces
        // larger than the scanner ever carries.
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{8191},
                             size_t{8205}, size_t{20000}, size_t{1} << 20}) {
            // Tiny pieces of the repeated sheet would mean a feed call for every few bytes, so
            // sizes 1, 2, 3 and 7 run on the two short documents only.
            if (piece < 64 && doc.size() > 100000) continue;
            EXPECT_EQ(strict_log(doc, piece), expected) << "pieces of " << piece;
        }
    }
}

// Giving up is not the same as finding a fault. Some of these documents are well-formed, such as
// the one with a non-ASCII name or the one with an overlong tag; the scanner merely declines to
// vouch for them.
TEST(StrictXml, GivesUpOnWhatItDoesNotProve) {
    // The UTF-16 case gives its length of 8 explicitly, because its zero bytes would otherwise end
    // the string after the first character. The two length cases are built from MAX_CONSTRUCT, so
    // they follow that limit if it changes.
    const struct {
        const char* what;
        std::string doc;
    } cases[] = {
        {"a document type", "<!DOCTYPE x><x/>"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x/>"},
        {"UTF-16", std::string("<\0x\0/\0>\0", 8)},
        {"a name that is not ASCII", "<x><é/></x>"},
        {"an entity it does not know", "<x>&nbsp;</x>"},
        {"a character XML does not allow", "<x>\x01</x>"},
        {"a broken UTF-8 sequence", "<x>\xC3(</x>"},
        {"a surrogate", "<x>\xED\xA0\x80</x>"},
        {"U+FFFE", "<x>\xEF\xBF\xBE</x>"},
        {"a reference to a character XML does not allow", "<x a=\"&#1;\"/>"},
        {"the same attribute twice", "<x a=\"1\" a=\"2\"/>"},
        {"attributes not apart", "<x a=\"1\"b=\"2\"/>"},
        {"'<' in a value", "<x a=\"<\"/>"},
        {"a mismatched end tag", "<x><y></x></y>"},
        {"a second root", "<x/><y/>"},
        {"text outside the root", "<x/>text"},
        {"\"]]>\" in text", "<x>a]]>b</x>"},
        {"\"--\" inside a comment", "<x><!-- a -- b --></x>"},
        {"a declaration out of place", "<x><?xml version=\"1.0\"?></x>"},
        {"an unclosed root", "<x><y/>"},
        {"a tag longer than the scanner proves",
         "<x a=\"" + std::string(StrictXml::MAX_CONSTRUCT, 'a') + "\"/>"},
        {"a long stretch outside the root",
         "<x/>" + std::string(StrictXml::MAX_CONSTRUCT + 1, ' ')},
    };
    for (const auto& c : cases) EXPECT_EQ(strict_log(c.doc, 1 << 20), std::nullopt) << c.what;
}

// Text and attribute values are read sixteen bytes at a time where they can be: a byte
// that needs a closer look must be found in any lane of a block and in the bytes after the
// last whole block, in text and in values of either quote.
TEST(StrictXml, FindsEveryByteThatNeedsALookWhereverItFallsInARun) {
    // Where read is false the scanner may accept or give up, but whatever it accepts must match
    // expat. DEL, for one, is a character XML 1.0 allows. Where read is true, giving up is a
    // failure as well.
    const struct {
        const char* what;
        std::string byte;
        bool read;  // a well-formed shape the scanner must read itself
    } bytes[] = {
        {"a control character", "\x01", false},
        {"DEL", "\x7F", false},
        {"a stray continuation", "\x80", false},
        {"a lead byte cut short", "\xC3", false},
        {"a two-byte letter", "\xC3\xA9", true},
        {"a tab", "\t", true},
        {"a carriage return", "\r", true},
        {"a reference", "&amp;", true},
        {"'<'", "<", false},
        {"the other quote", "'", true},
    };
    // Forty bytes make two blocks of sixteen and a tail of eight. Positions 0 to 40 therefore put
    // the byte in each lane, in the tail and right after the run.
    const std::string run(40, 'a');
    for (const auto& b : bytes) {
        for (size_t at = 0; at <= run.size(); ++at) {
            const std::string inside = run.substr(0, at) + b.byte + run.substr(at);
            // The third document repeats the first with twenty spaces after the root. The end of
            // the run then has more than sixteen bytes of input behind it, where in the first only
            // the end tag follows.
            for (const std::string& doc : {"<x>" + inside + "</x>", "<x a=\"" + inside + "\"/>",
                                           "<x>" + inside + "</x>" + std::string(20, ' ')}) {
                const auto strict = strict_log(doc, 1 << 20);
                const auto expected = expat_log(doc);
                if (strict) EXPECT_EQ(strict, expected) << b.what << " at " << at << ": " << doc;
                if (b.read) EXPECT_TRUE(strict) << b.what << " at " << at << ": " << doc;
                // Pieces of 1 to 7 bytes cut references and multi-byte characters at changing
                // points. The outcome must stay the same, including when it is nullopt.
                EXPECT_EQ(strict_log(doc, 1 + at % 7), strict) << b.what << " at " << at;
            }
        }
    }
    // "]]>" ends no section in text, and a single quote ends no double-quoted value.
    for (size_t at = 0; at <= run.size(); ++at) {
        // Sliding the three characters along the run also splits them over a block border: at 15,
        // counting from the start of the run, the first bracket is the last byte of one block and
        // the rest opens the next.
        const std::string doc = "<x>" + run.substr(0, at) + "]]>" + run.substr(at) + "</x>";
        EXPECT_EQ(strict_log(doc, 1 << 20), std::nullopt) << at;
        EXPECT_EQ(expat_log(doc), std::nullopt) << at;
    }
}

// Random damage to real shapes: one to three bytes or constructs replaced, inserted or
// removed.
std::string damaged(const std::string& base, std::mt19937& random) {
    // Besides single bytes of markup and broken UTF-8, this holds whole constructs. Two of them go
    // one past a workbook limit, row 1048577 and column XFE (16,385), so damage can lead to a
    // refusal as well as to malformed XML. The zero byte needs the counted constructor, since a
    // plain literal would be an empty string.
    static const std::string alphabet[] = {"<",
                                           ">",
                                           "/",
                                           "&",
                                           ";",
                                           "\"",
                                           "'",
                                           "=",
                                           " ",
                                           "\r",
                                           "\n",
                                           "]",
                                           "!",
                                           "?",
                                           "-",
                                           "#",
                                           "x",
                                           "a",
                                           "1",
                                           ":",
                                           "\xC3",
                                           "\xA9",
                                           "\xED",
                                           "\xEF\xBF\xBE",
                                           "\x80",
                                           "&amp;",
                                           "&#",
                                           "<!--",
                                           "-->",
                                           "]]>",
                                           "<![CDATA[",
                                           "</c>",
                                           "<c>",
                                           "\t",
                                           std::string(1, '\0'),
                                           "<row r=\"1048577\">",
                                           "<c r=\"XFE1\">",
                                           "<x/>",
                                           "</row>",
                                           "<row>"};
    // The base must be longer than 8 bytes: an edit removes at most 4, and the position drawn for
    // a third edit needs a document that is not empty.
    std::string doc = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
        const size_t at = random() % doc.size();
        // Drawn even when the edit turns out to be a removal, so each edit uses the same draws for
        // position, piece and kind.
        const std::string& piece = alphabet[random() % std::size(alphabet)];
        switch (random() % 3) {
            case 0:
                // Replaces one byte, not one character, so it can cut a UTF-8 sequence in two. The
                // piece may equal the byte it replaces, which leaves the document as it was.
                doc.replace(at, 1, piece);
                break;
            case 1:
                doc.insert(at, piece);
                break;
            default:
                doc.erase(at, 1 + random() % 4);
                break;
        }
    }
    return doc;
}

// Whatever the scanner still accepts of a damaged document, expat accepts with the same
// reports, however the bytes arrive.
TEST(StrictXml, DamagedDocumentsItAcceptsAreExpatsToo) {
    // The fixed seed makes a failure repeatable. Accepted documents draw one more number below for
    // their piece size, so a change in what the scanner accepts also changes the documents that
    // follow.
    std::mt19937 random(20241218);
    int accepted = 0;
    for (const std::string& base : {sheet(ROWS), STRINGS}) {
        for (int n = 0; n < 4000; ++n) {
            const std::string doc = damaged(base, random);
            const auto strict = strict_log(doc, 1 << 20);
            // Giving up on damage is allowed here; the count at the end guards against a scanner
            // that gives up on nearly everything.
            if (!strict) continue;
            ++accepted;
            EXPECT_EQ(expat_log(doc), strict) << doc;
            EXPECT_EQ(strict_log(doc, 1 + random() % 13), strict) << doc;
        }
    }
    // Many damages leave a well-formed document (inside text, say): those must be read.
    EXPECT_GT(accepted, 500);
}

// ---- Reading a part a few blocks ahead ----------------------------------------------------

TEST(UnpackAhead, GivesEveryBlockInOrderAndStopsWhenAsked) {
    test::TempDir dir("unpack-ahead");
    const fs::path path = dir.path() / "a.zip";
    std::string data;
    std::mt19937 random(7);
    for (int i = 0; i < 3000000; ++i) data.push_back(static_cast<char>('a' + random() % 7));
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive);
    // The source refers to data without copying it, and libzip reads it when the archive is
    // closed, so data must stay unchanged until zip_close returns.
    ASSERT_GE(
        zip_file_add(archive, "part", zip_source_buffer(archive, data.data(), data.size(), 0), 0),
        0);
    ASSERT_EQ(zip_close(archive), 0);

    Zip zip(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    for (size_t ahead : {size_t{1}, size_t{3}}) {
        std::string got;
        int blocks = 0;
        EXPECT_TRUE(zip.for_each_block_ahead(0, 65536, ahead, [&](std::string_view b) {
            got.append(b);
            ++blocks;
            return true;
        }));
        EXPECT_TRUE(got == data) << "ahead " << ahead;
        // 3,000,000 bytes in blocks of 65,536 give 45 full blocks and a last one of 50,880.
        EXPECT_EQ(blocks, 46);
        // A consumer that has seen enough stops the unpacking with it.
        blocks = 0;
        // The consumer returns true for the first block and false for the second. The call still
        // returns true, so its result does not tell whether the whole part was read.
        EXPECT_TRUE(zip.for_each_block_ahead(0, 65536, ahead,
                                             [&](std::string_view) { return ++blocks < 2; }));
        EXPECT_EQ(blocks, 2);
        // An exception from the consumer must reach the caller. The next round of the loop then
        // reads the whole part again through the same Zip, which shows that stopping and throwing
        // leave it usable.
        EXPECT_THROW(zip.for_each_block_ahead(
                         0, 65536, ahead, [](std::string_view) -> bool { throw LoadError("x"); }),
                     LoadError);
    }
}

// ---- The check with each scanner --------------------------------------------------------

// Writes a workbook whose one sheet (and shared strings, when given) are the texts given.
void write_workbook(const fs::path& path, const std::string& sheet_xml,
                    const std::optional<std::string>& strings = std::nullopt) {
    // The order here is the order in the archive, and verdict lists parts by that order. The
    // content types name the shared strings even when that part is left out. The sheet is reached
    // through rId1 in the relationships.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"t\"><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+"
         "xml\"/><Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"},
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
         "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet_xml},
    };
    if (strings) parts.emplace_back("xl/sharedStrings.xml", *strings);
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(zip);
    // Bound by reference because each source points into the text held by parts, which has to last
    // until zip_close writes the archive.
    for (const auto& [name, text] : parts) {
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The check's verdict: the refusal, or "passed" with the parts found well-formed.
std::string verdict(const fs::path& path, CheckScanner scanner) {
    // Archive and frontier are new for each call, so nothing carries over from one scanner's run
    // to the other's.
    Zip zip(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    Frontier frontier;
    std::string out;
    try {
        check_xlsx_limits(zip, "w.xlsx", &frontier, scanner);
        out = "passed";
    } catch (const LoadError& e) {
        // A refusal is the whole verdict; parts already found well-formed are not listed with it.
        return e.what();
    }
    // A part that is not well-formed does not change "passed", it is only absent from the names.
    // Comparing verdicts thus also compares what each scanner concluded about every part.
    for (int64_t i = 0; i < zip.count(); ++i)
        if (frontier.well_formed(i)) out += " " + zip.name(i);
    return out;
}

// Writes one workbook, checks it with each scanner and returns the quick verdict. The comparison
// inside does not stop the test, so the caller can still match the returned text against what it
// expects.
class CheckScanners : public ::testing::Test {
  protected:
    std::string both(const std::string& sheet_xml,
                     const std::optional<std::string>& strings = std::nullopt) {
        write_workbook(file_, sheet_xml, strings);
        const std::string quick = verdict(file_, CheckScanner::quick);
        EXPECT_EQ(quick, verdict(file_, CheckScanner::expat));
        return quick;
    }
    test::TempDir dir_{"check-scanners"};
    // Built from dir_, so it has to be declared after it.
    fs::path file_ = dir_.path() / "w.xlsx";
};

// Order matters in the cases that mix a refusal with broken XML. A cell beyond XFD before the
// fault is refused, while the same cell after the fault is not reached and the workbook passes.
TEST_F(CheckScanners, RefusalsAndPassesAgree) {
    // Exactly XLSX_MAX_CELL_CHARS. The case one longer puts an empty comment before its last
    // character, so the count has to go on across separate reports of text to reach 1,000,001.
    const std::string cell_text_limit(1000000, 'x');
    // Long enough to be unpacked a few blocks ahead of the scan.
    std::string long_rows;
    for (int i = 0; i < 8000; ++i) long_rows += ROWS;
    // "1&#48;48577" reads as 1048577 once the reference becomes "0", one row too many, so the
    // limit must apply to the decoded value. The padded case writes only row 2000 of a sheet
    // 16,384 columns wide: 1,999 missing rows times 16,384 is 32,751,616 cells, against one row
    // and one cell written.
    const struct {
        const char* what;
        std::string sheet;
        std::optional<std::string> strings;
        std::string expected;  // a part of the verdict
    } cases[] = {
        {"an ordinary sheet", sheet(ROWS), STRINGS,
         "passed [Content_Types].xml xl/workbook.xml xl/_rels/workbook.xml.rels "
         "xl/worksheets/sheet1.xml xl/sharedStrings.xml"},
        {"a cell beyond XFD", sheet("<row r=\"1\"><c r=\"XFE1\"/></row>"), std::nullopt,
         "has a cell beyond column XFD"},
        {"a row number given by a reference",
         sheet("<row r=\"1048576\"/><row r=\"1&#48;48577\"/>", "A1"), std::nullopt,
         "has a row beyond row 1,048,576"},
        {"the longest cell text",
         sheet("<row><c t=\"inlineStr\"><is><t>" + cell_text_limit + "</t></is></c></row>"),
         std::nullopt, "passed"},
        {"a cell text one longer, in pieces",
         sheet("<row><c t=\"inlineStr\"><is><t>" + cell_text_limit + "<!---->y</t></is></c></row>"),
         std::nullopt, "holds a single cell or text far larger than Excel allows"},
        {"a shared string counted for each cell",
         sheet("<row><c t=\"s\"><v>1</v></c><c t=\"s\"><v>1</v></c></row>"), STRINGS, "passed"},
        {"a sheet not well-formed after a refusal",
         sheet("<row r=\"1\"><c r=\"XFE1\"/></row><x>") + "</y>", std::nullopt,
         "has a cell beyond column XFD"},
        {"a refusal after the sheet stops being well-formed",
         sheet("<row r=\"1\"></rowx><c r=\"XFE1\"/></row>"), std::nullopt, "passed"},
        {"skipped rows of a part that is not well-formed",
         sheet("<row r=\"2000\"><c r=\"A2000\"/></row><", "A1:XFD2000"), std::nullopt,
         "would be padded with 32,751,616 cells for rows it does not write, although it writes "
         "only 2 cells and rows"},
        {"a stall in a long tag",
         sheet("<row r=\"1\"><c r=\"A1\" x=\"" + std::string(100000, 'a') + "\"/></row>"),
         std::nullopt, "has a single tag, comment or instruction longer than 81,920 bytes"},
        {"a long tag short of a stall",
         sheet("<row r=\"1\"><c r=\"A1\" x=\"" + std::string(60000, 'a') + "\"/></row>"),
         std::nullopt, "passed"},
        {"a long sheet", sheet(long_rows), std::nullopt, "passed [Content_Types].xml"},
        {"a long sheet refused in its middle",
         sheet(long_rows + "<row><c r=\"XFE1\"/></row>" + long_rows), std::nullopt,
         "has a cell beyond column XFD"},
        {"a long sheet the scanner leaves to expat in its middle",
         sheet(long_rows + "<?xml-stylesheet href=\"a\"?>" + long_rows), std::nullopt,
         "xl/worksheets/sheet1.xml"},
        {"a document type",
         "<!DOCTYPE worksheet [<!ENTITY a \"b\">]>" + sheet(ROWS).substr(DECLARATION.size()),
         std::nullopt, "declares a document type"},
    };
    // Matches a part of the verdict, since a pass is followed by part names and a refusal has more
    // wording around the phrase.
    for (const auto& c : cases)
        EXPECT_THAT(both(c.sheet, c.strings), HasSubstr(c.expected)) << c.what;
}

// A large part is scanned in stretches side by side, each from the first '<' after its
// start. Awkward constructs placed across a stretch's end, at a few distances from it,
// must get the verdict the sheet gets from expat: a '<' inside a comment, a character data
// section or an instruction (where the next stretch would wrongly begin), text that ends
// in a character needing a look ahead, an element opened in one stretch and closed (or
// closed wrongly) in the next, a refusal just there, and the end of the root.
std::string repeated(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(CheckScanners, StretchesScannedApartAgreeWhereverTheyAreCut) {
    const std::string row = "<row><c t=\"inlineStr\"><is><t>filler text</t></is></c><c><v>12</v></c></row>";
    const std::string head = sheet("").substr(0, sheet("").size() - std::string("</sheetData></worksheet>").size());
    const std::string tail = "</sheetData></worksheet>";
    // Rows up to `at` bytes from the start, then white space to reach it exactly.
    auto filled_to = [&](size_t at) {
        std::string xml = head;
        while (xml.size() + row.size() <= at) xml += row;
        xml.append(at - xml.size(), '\n');
        return xml;
    };
    const struct {
        const char* what;
        std::string piece;
        std::string expected;
    } pieces[] = {
        {"a comment holding '<'", "<!-- a < b -->", "xl/worksheets/sheet1.xml"},
        {"a comment holding '<' before a refusal", "<!-- a < b --><row><c r=\"XFE1\"/></row>",
         "has a cell beyond column XFD"},
        {"character data holding '<'",
         "<row><c t=\"inlineStr\"><is><t><![CDATA[x<y]]></t></is></c></row>", "xl/worksheets/sheet1.xml"},
        {"an instruction holding '<'", "<?pi a<b?>", "xl/worksheets/sheet1.xml"},
        {"text ending in ']'", "<row><c><v>1]</v></c></row>", "xl/worksheets/sheet1.xml"},
        {"text ending in a line end", "<row><c t=\"inlineStr\"><is><t>a\r\n</t></is></c></row>",
         "xl/worksheets/sheet1.xml"},
        {"text ending in a reference", "<row><c t=\"inlineStr\"><is><t>a&amp;</t></is></c></row>",
         "xl/worksheets/sheet1.xml"},
        {"text of several bytes a character",
         "<row><c t=\"inlineStr\"><is><t>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</t></is></c></row>",
         "xl/worksheets/sheet1.xml"},
        {"an attribute value holding '>'", "<row><c r=\"A1\" x=\"a>b\"/></row>", "xl/worksheets/sheet1.xml"},
        {"elements open across the cut", "<a><b><c></c></b></a>", "xl/worksheets/sheet1.xml"},
        {"a wrong end tag", "<row></rowx>", "passed [Content_Types].xml xl/workbook.xml xl/_rels/workbook.xml.rels"},
        {"a refusal", "<row><c r=\"XFE1\"/></row>", "has a cell beyond column XFD"},
        // Characters are counted apart only in texts that are not plain ASCII.
        {"the longest cell text across the cut",
         "<row><c t=\"inlineStr\"><is><t>" + std::string(1000000, 'x') + "</t></is></c></row>",
         "xl/worksheets/sheet1.xml"},
        {"a cell text one longer",
         "<row><c t=\"inlineStr\"><is><t>" + std::string(1000001, 'x') + "</t></is></c></row>",
         "holds a single cell or text far larger than Excel allows"},
        {"the longest cell text, one character of two bytes",
         "<row><c t=\"inlineStr\"><is><t>" + std::string(999999, 'x') + "\xC3\xA9</t></is></c></row>",
         "xl/worksheets/sheet1.xml"},
        // Starts of elements like `is` and `v` right after another start share its note.
        {"nesting too deep in a cell, in starts that share notes",
         "<row><c>" + repeated("<x>", 300) + repeated("</x>", 300) + "</c></row>",
         "is nested more than 100 levels deep"},
        {"a row inside a cell's elements", "<row><c><is><t/><row/></is></c></row>",
         "has a row inside another row"},
        {"a cell inside a cell's elements", "<row><c><is><c r=\"XFE1\"/></is></c></row>",
         "xl/worksheets/sheet1.xml"},
        {"a text a stretch long",
         "<row><c t=\"inlineStr\"><is><t>" + std::string(XL_SCAN_STRETCH + 10, 'x') + "</t></is></c></row>",
         "xl/worksheets/sheet1.xml"},
    };
    for (const size_t cut : {XL_SCAN_STRETCH, 7 * XL_SCAN_STRETCH})
        for (const size_t before : {0, 1, 2, 5})
            for (const auto& p : pieces) {
                std::string xml = filled_to(cut - before) + p.piece;
                while (xml.size() < XL_SCAN_APART_FROM + XL_SCAN_STRETCH) xml += row;
                EXPECT_THAT(both(xml + tail), HasSubstr(p.expected))
                    << p.what << ", " << before << " bytes before the end of a stretch at " << cut;
            }
    // The end of the root near a stretch's end, and what may follow it.
    std::string rows = head;
    while (rows.size() < XL_SCAN_APART_FROM + XL_SCAN_STRETCH) rows += row;
    for (const size_t before : {0, 1, 5}) {
        std::string xml = rows;
        while ((xml.size() + tail.size() + before) % XL_SCAN_STRETCH != 0) xml += '\n';
        xml += tail;
        const struct {
            const char* what;
            std::string after;
        } ends[] = {
            {"nothing", ""},
            {"a line end", "\r\n"},
            {"white space a stretch long", std::string(XL_SCAN_STRETCH, ' ')},
            {"white space past the longest construct", std::string(8200, '\n')},
            {"a comment", "<!-- after -->"},
            {"a second root", "<worksheet/>"},
            {"text", " x"},
        };
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(e.what) + ", the root ending " + std::to_string(before) +
                         " bytes before the end of a stretch");
            both(xml + e.after);
        }
    }
}

// Damaged sheets and shared strings, refused, passed or left to the reader: the same
// verdict whichever scanner reads them, budgets carried from the strings to the sheet.
TEST_F(CheckScanners, DamagedWorkbooksGetTheSameVerdict) {
    std::mt19937 random(42);
    for (int n = 0; n < 150; ++n) {
        // Every third round damages the shared strings and leaves the sheet whole; the others do
        // the reverse. Only one part is damaged at a time.
        const bool strings = n % 3 == 0;
        const std::string sheet_xml = strings ? sheet(ROWS) : damaged(sheet(ROWS), random);
        const std::string strings_xml = strings ? damaged(STRINGS, random) : STRINGS;
        // The comparison inside both prints verdicts only, so the trace adds the damaged text
        // needed to reproduce a failure.
        SCOPED_TRACE(strings ? strings_xml : sheet_xml);
        // The returned verdict is ignored because any outcome will do, as long as both scanners
        // reach it.
        both(sheet_xml, strings_xml);
    }
}

// A part read a second time, by expat, starts from the budgets as they were before it: the
// strict scanner gives up on this sheet only after its last row, when it has counted rows
// padded to 327,680,000 cells, and counting them twice would pass the 600,000,000.
TEST_F(CheckScanners, APartReadAgainStartsFromTheBudgetsBeforeIt) {
    std::string rows;
    for (int i = 0; i < 20000; ++i) rows += "<row/>";
    // Each of the 20,000 empty rows is padded to the 16,384 columns of the dimension; counted
    // twice they would come to 655,360,000 cells. The instruction after the root is what makes the
    // strict scanner give up so late.
    const std::string xml = sheet(rows, "A1:XFD20000") + "<?xml-stylesheet href=\"a\"?>";
    Recorder recorder;
    StrictXml strict(recorder);
    // Confirms that the strict scanner really gives up on this sheet. If it learned to read the
    // instruction, there would be no second reading and the check below would prove nothing.
    EXPECT_FALSE(strict.feed(xml) && strict.finish());
    EXPECT_THAT(both(xml), HasSubstr("passed"));
}

}  // namespace
}  // namespace quorvel::load::workbook
