/*
 * Turns an xlsx workbook into one table: sheets are loaded into numbered tables of their own, the
 * fullest is renamed to the requested name and the rest are discarded. The pre-read check runs on
 * a second thread, and guarded reads here go only as far as it has passed. Styles and shared
 * strings are loaded before the sheets, because cells refer to both by index. A sheet goes through
 * the quick scanner first and, if that attempt does not stand, through expat into a fresh builder.
 * Errors wait for the check before they leave, so its refusal takes precedence.
 */
#include "workbook_read.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include "errors.h"
#include "i18n.h"
#include "values.h"
#include "workbook_check.h"
#include "workbook_parts.h"
#include "workbook_scan.h"

namespace quorvel::load {

namespace fs = std::filesystem;
using workbook::Attributes;
using workbook::local_name;
using workbook::Zip;

namespace {

// The workbook cannot be read; `detail` says why in the library's words.
struct Damaged {
    std::string detail;
};

struct SheetEntry {
    std::string title;
    bool hidden = false;
    std::string path;
};

// Sheets stand in the order the workbook part lists them. ReadSheet keeps pointers into this
// vector, so it must not change once the sheets are being read.
struct WorkbookInfo {
    std::vector<SheetEntry> sheets;
    tessary::DateSystem dates = tessary::DateSystem::d1900;
};

std::string attribute(const Attributes& a, std::string_view key) {
    auto it = a.find(key);
    return it == a.end() ? "" : it->second;
}

WorkbookInfo workbook_info(const Zip& zip, const workbook::Parts& parts) {
    WorkbookInfo info;
    std::map<std::string, std::string> by_id;
    // Relationship ids lead from a sheet's entry in the workbook to its part in the archive. The
    // first of two equal ids is kept.
    for (const auto& s : parts.sheets) by_id.emplace(s.id, s.path);
    workbook::scan_manifest(zip, parts.workbook, [&](std::string_view name, const Attributes& a) {
        if (name == "workbookPr") {
            const std::string d = attribute(a, "date1904");
            if (d == "1" || d == "true") info.dates = tessary::DateSystem::d1904;
        } else if (name == "sheet") {
            // The lookup is by the local name "id", so the prefixed r:id matches while sheetId
            // does not. An entry whose id leads to no worksheet part is passed over.
            auto path = by_id.find(attribute(a, "id"));
            if (path == by_id.end()) return;
            const std::string state = attribute(a, "state");
            // A missing state means visible, and any state other than "visible" counts as hidden,
            // "veryHidden" included.
            info.sheets.push_back(
                {attribute(a, "name"), !state.empty() && state != "visible", path->second});
        }
    });
    return info;
}

// Whether a number format shows a date or time: after quoted text, escaped characters
// and bracketed parts (colours, conditions, locales) are removed, it still holds one of
// the letters of days, months, years, hours or seconds.
bool is_date_format(std::string_view code) {
    // For example, `0" days"` is no date because its letters are quoted, `yyyy-mm-dd` is one at
    // its first letter, and `[h]:mm` is one because the h follows the bracket directly.
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracket) {
            if (c == ']') bracket = false;
            // Elapsed time: [h], [mm], [ss].
            if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
                if (i > 0 && code[i - 1] == '[') return true;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // Each of these three characters takes the next one as a literal, a width or a fill,
            // so that character is skipped and the d in `0_d` does not count.
            ++i;
        } else if (c == '[') {
            // Letters inside brackets are ignored from here to the "]", apart from elapsed time,
            // so the d in `[Red]0.00` does not make a date.
            bracket = true;
        } else if (std::strchr("dmyhsDMYHS", c) && c != '\0') {
            // strchr also finds the terminating null of its search string, so a null character in
            // the code has to be ruled out separately.
            return true;
        } else if (c == ';') {
            break;  // the first section decides
        }
    }
    return false;
}

bool is_builtin_date(int id) {
    // Asked only for ids that the styles part does not define itself: 14 falls in the first range
    // and is a date, 23 falls in none and is not.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
}

// For each cell style index, whether its number format is a date.
std::vector<bool> date_styles(const Zip& zip, const workbook::Parts& parts) {
    std::vector<bool> dates;
    if (!parts.styles) return dates;
    std::map<int, bool> custom;
    bool in_cell_xfs = false;
    workbook::scan_manifest(zip, *parts.styles, [&](std::string_view name, const Attributes& a) {
        if (name == "numFmt") {
            // The formats have to be known before the xf elements that use them. The styles part
            // puts numFmts ahead of cellXfs, so one pass is enough.
            custom[std::atoi(attribute(a, "numFmtId").c_str())] =
                is_date_format(attribute(a, "formatCode"));
        } else if (name == "cellXfs") {
            in_cell_xfs = true;
        } else if (name == "cellStyleXfs" || name == "cellStyles" || name == "dxfs") {
            // These sections may hold xf elements or formats of their own. Counting theirs would
            // shift the indexes, since a cell's style number is a position within cellXfs alone.
            in_cell_xfs = false;
        } else if (name == "xf" && in_cell_xfs) {
            const int id = std::atoi(attribute(a, "numFmtId").c_str());
            auto it = custom.find(id);
            // A format defined in the file wins over the built-in meaning of the same id.
            dates.push_back(it != custom.end() ? it->second : is_builtin_date(id));
        }
    });
    return dates;
}

using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)>;

Parser new_parser() {
    return Parser(XML_ParserCreate(nullptr), XML_ParserFree);
}

// Feeds a part to a parser; a part that is not well-formed or cannot be unpacked is damaged.
void parse_part(const Zip& zip, const std::string& part, XML_Parser parser) {
    const auto index = zip.find(part);
    if (!index) throw Damaged{"the part " + part + " is missing"};
    std::string why;
    // for_each_block returns true when its consumer stops, so a parse error is kept in its own
    // flag, apart from a failure to unpack.
    bool failed = false;
    const bool read = zip.for_each_block(
        *index, workbook::XL_READ_BLOCK,
        [&](std::string_view block) {
            if (XML_Parse(parser, block.data(), static_cast<int>(block.size()), XML_FALSE) !=
                XML_STATUS_OK) {
                failed = true;
                return false;
            }
            return true;
        },
        &why);
    if (!read) {
        // The archive's error code is looked at before the wording, so that a lack of memory while
        // opening the part is not reported as damage.
        if (zip_error_code_zip(zip_get_error(zip.get())) == ZIP_ER_MEMORY) throw std::bad_alloc();
        throw Damaged{"the part " + part + " cannot be unpacked (" + why + ")"};
    }
    // The final empty call tells expat that the input is complete. Without it, a part cut off in
    // the middle of an element would go unnoticed.
    if (!failed && XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK) return;
    // A handler that stops the parser keeps its own exception, and the caller must look for it
    // after this normal return.
    if (XML_GetErrorCode(parser) == XML_ERROR_ABORTED) return;  // stopped by a handler
    // Running out of memory is the memory limit's to report, never a damaged file.
    if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    throw Damaged{std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " in " + part +
                  " at line " + std::to_string(XML_GetCurrentLineNumber(parser))};
}

// The shared strings, packed into one buffer: a workbook may hold millions of them.
class SharedStrings {
  public:
    // The index must be below size(). The view points into text_, so it holds only while no more
    // strings are read.
    std::string_view at(size_t i) const {
        return std::string_view(text_).substr(ends_[i] - length(i), length(i));
    }
    size_t size() const { return ends_.size(); }

    void read(const Zip& zip, const std::string& part) {
        Parser parser = new_parser();
        XML_SetUserData(parser.get(), this);
        XML_SetElementHandler(parser.get(), on_start, on_end);
        XML_SetCharacterDataHandler(parser.get(), on_text);
        parse_part(zip, part, parser.get());
    }

  private:
    // ends_ holds the end of each string in text_. For "ab", "" and "cde" the text is "abcde" and
    // the ends are 2, 2 and 5, so string 2 has length 3 and starts at 2.
    size_t length(size_t i) const { return ends_[i] - (i == 0 ? 0 : ends_[i - 1]); }

    static void on_start(void* data, const XML_Char* qname, const XML_Char**) {
        auto& s = *static_cast<SharedStrings*>(data);
        const std::string_view name = local_name(qname);
        if (name == "si")
            s.in_item_ = true;
        else if (name == "t" && s.in_item_ && s.phonetic_ == 0)
            s.in_text_ = true;
        else if (name == "rPh")
            ++s.phonetic_;
    }
    static void on_end(void* data, const XML_Char* qname) {
        auto& s = *static_cast<SharedStrings*>(data);
        const std::string_view name = local_name(qname);
        if (name == "t")
            s.in_text_ = false;
        else if (name == "rPh" && s.phonetic_ > 0)
            --s.phonetic_;
        else if (name == "si" && s.in_item_)
            s.in_item_ = false, s.ends_.push_back(s.text_.size());
    }
    static void on_text(void* data, const XML_Char* text, int length) {
        auto& s = *static_cast<SharedStrings*>(data);
        // Expat may deliver one text in several pieces, so each is appended.
        if (s.in_text_) s.text_.append(text, static_cast<size_t>(length));
    }

    std::string text_;
    std::vector<size_t> ends_;
    bool in_item_ = false, in_text_ = false;
    int phonetic_ = 0;
};

enum class CellType { number, shared, inline_text, formula_text, boolean, error, date_text };

// One worksheet streamed into its own grid builder.
class SheetReader {
  public:
    // The strings, date flags and builder are held by reference and must outlive the reader. An
    // instance serves one attempt at one sheet, since its counts and row state are not reset.
    SheetReader(GridBuilder& builder, const SharedStrings& strings, const std::vector<bool>& dates,
                tessary::DateSystem system)
        : builder_(builder), strings_(strings), dates_(dates), system_(system) {}

    int64_t filled = 0;
    int64_t formulas_without_result = 0;

    void read(const Zip& zip, const std::string& part) {
        Parser parser = new_parser();
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, on_start, on_end);
        XML_SetCharacterDataHandler(parser_, on_text);
        parse_part(zip, part, parser_);
        // An exception caught in on_end stops the parser and parse_part then returns normally, so
        // it has to be raised again here.
        if (failure_) std::rethrow_exception(failure_);
        if (in_row_) end_row();
    }

    // Reads the part with the small scanner, which is several times quicker than expat on
    // the shapes workbook writers produce. False when the scanner gave up, or when the
    // check's full parser, which read the same bytes first, found the part not
    // well-formed: the caller then reads the part again with expat into a fresh builder,
    // so that every fault is worded as before.
    bool scan(const Zip& zip, const std::string& part) {
        workbook::Frontier* frontier = zip.frontier();
        const auto index = zip.find(part);
        // Without a frontier there is no verdict on whether the part is well-formed, and the
        // scanner's result could not be relied on.
        if (!frontier || !index) return false;
        workbook::FastXml xml(this, on_start, on_end, on_text);
        try {
            const bool read =
                zip.for_each_block(*index, workbook::XL_READ_BLOCK,
                                   [&](std::string_view block) { return xml.feed(block); });
            if (!read || !xml.finish()) return false;
            if (in_row_) end_row();
        } catch (const std::bad_alloc&) {
            // Neither a lack of memory nor a refusal by the check would be cured by a second
            // reading, so both leave at once.
            throw;
        } catch (const workbook::CheckRefused&) {
            throw;
        } catch (...) {
            // A fault in a cell of a well-formed part is the same fault under expat.
            if (frontier->well_formed(*index)) throw;
            return false;
        }
        // This waits until the check is done with the part. If the answer is false, the rows
        // already added and the counts of this reader must be dropped.
        return frontier->well_formed(*index);
    }

  private:
    static SheetReader& self(void* data) { return *static_cast<SheetReader*>(data); }

    void start_cell(const XML_Char** atts) {
        // A cell without a reference follows the one before it: after C5 the next such cell is in
        // column 4. Columns count from 1.
        column_ = next_column_;
        type_ = CellType::number;
        // Everything from the previous cell is reset first, since a cell may leave out any of its
        // attributes.
        date_style_ = false;
        has_formula_ = has_value_ = false;
        value_.clear();
        for (int i = 0; atts[i]; i += 2) {
            const std::string_view key = local_name(atts[i]);
            const char* v = atts[i + 1];
            if (key == "r") {
                const workbook::CellRef ref = workbook::parse_cell_ref(v);
                if (ref.column > 0) column_ = ref.column;
            } else if (key == "t") {
                const std::string_view t = v;
                type_ = t == "s"           ? CellType::shared
                        : t == "inlineStr" ? CellType::inline_text
                        : t == "str"       ? CellType::formula_text
                        : t == "b"         ? CellType::boolean
                        : t == "e"         ? CellType::error
                        : t == "d"         ? CellType::date_text
                                           : CellType::number;
            } else if (key == "s") {
                const size_t style = static_cast<size_t>(std::strtoull(v, nullptr, 10));
                // A style index beyond the list counts as no date, which also covers a workbook
                // without a styles part.
                date_style_ = style < dates_.size() && dates_[style];
            }
        }
        next_column_ = column_ + 1;
    }

    std::string cell_text() {
        switch (type_) {
            case CellType::shared: {
                size_t index = 0;
                auto [p, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
                if (value_.empty()) return "";
                // Text that is no number and an index past the end are treated alike. An empty
                // value was returned as blank just before and is not an error.
                if (ec != std::errc() || index >= strings_.size())
                    throw Damaged{"a cell refers to shared string " + value_ +
                                  ", which does not exist"};
                return std::string(strings_.at(index));
            }
            case CellType::boolean:
                return value_.empty() ? "" : std::string(tessary::boolean_text(value_ != "0"));
            case CellType::inline_text:
            case CellType::formula_text:
            case CellType::error:
                return value_;
            case CellType::date_text: {
                std::string text = value_;
                if (!text.empty() && text.back() == 'Z') text.pop_back();
                // A date of ten characters gets a midnight time: "2024-03-05" becomes
                // "2024-03-05T00:00:00". Longer texts lose only a final Z.
                if (text.size() == 10) text += "T00:00:00";
                return text;
            }
            case CellType::number:
                break;
        }
        if (value_.empty()) return "";
        const char* begin = value_.data();
        const char* end = begin + value_.size();
        const bool negative = *begin == '-';
        const char* digits = begin + (negative ? 1 : 0);
        // Whole numbers are handled as text, because a double cannot hold every integer beyond
        // 2^53. A cell with a date style is left to the conversion below, as its digits are a
        // serial number.
        if (!date_style_ && digits < end &&
            std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; })) {
            // A whole number keeps every digit, however long.
            while (digits + 1 < end && *digits == '0') ++digits;
            // Leading zeros go but one digit stays: "007" gives "7", "-05" gives "-5" and "-000"
            // gives "0", without the sign.
            std::string text = negative && !(end - digits == 1 && *digits == '0') ? "-" : "";
            return text.append(digits, end);
        }
        double number = 0;
        auto [p, ec] = std::from_chars(begin, end, number);
        // The whole value must be used up: "1.5" passes, while "1.5kg" stops early and "1e400" is
        // out of range, so both stay as written.
        if (ec != std::errc() || p != end) return value_;  // not a number after all: its own text
        return date_style_ ? tessary::serial_date_text(number, system_)
                           : tessary::number_text(number);
    }

    void end_cell() {
        // A formula whose type is str and which has an empty v element did give a result, the
        // empty string. It is not counted, unlike a formula with no v at all.
        if (has_formula_ && (!has_value_ || value_.empty()) &&
            !(type_ == CellType::formula_text && has_value_))
            ++formulas_without_result;
        std::string text = cell_text();
        // The text is worked out before the column is tested, so a bad shared string reference is
        // reported even for a cell outside the permitted columns.
        if (text.empty() || column_ < 1 || column_ > workbook::XLSX_MAX_COLUMN) return;
        ++filled;
        const size_t at = static_cast<size_t>(column_ - 1);
        // Columns that were skipped become empty strings: a row whose first filled cell is in
        // column 4 gets three of them in front.
        if (cells_.size() <= at) cells_.resize(at + 1);
        cells_[at] = std::move(text);
    }

    void end_row() {
        in_row_ = false;
        if (cells_.empty()) return;  // a row of empty cells is no row of data
        builder_.add(row_number_, std::move(cells_));
        // The vector was moved from and its state is unspecified, so it is cleared before the next
        // row uses it.
        cells_.clear();
    }

    static void on_start(void* data, const XML_Char* qname, const XML_Char** atts) {
        SheetReader& s = self(data);
        const std::string_view name = local_name(qname);
        if (name == "c") {
            s.in_cell_ = true;
            s.start_cell(atts);
        } else if (s.in_cell_) {
            if (name == "v")
                s.in_value_ = true, s.has_value_ = true;
            else if (name == "f")
                s.has_formula_ = true;
            else if (name == "t" && s.type_ == CellType::inline_text && s.phonetic_ == 0)
                s.in_value_ = true;
            else if (name == "rPh")
                ++s.phonetic_;
        } else if (name == "row") {
            // A row that starts while another is open closes that one first, so its cells are not
            // mixed with the new row's.
            if (s.in_row_) s.end_row();
            s.in_row_ = true;
            // A row without a number follows the previous one, and the first such row is 1 because
            // row_number_ starts at 0.
            int64_t number = s.row_number_ + 1;
            for (int i = 0; atts[i]; i += 2)
                if (local_name(atts[i]) == "r") number = std::strtoll(atts[i + 1], nullptr, 10);
            s.row_number_ = number;
            s.next_column_ = 1;
        }
    }

    static void on_end(void* data, const XML_Char* qname) {
        SheetReader& s = self(data);
        const std::string_view name = local_name(qname);
        try {
            if (name == "c" && s.in_cell_) {
                s.in_cell_ = s.in_value_ = false;
                s.end_cell();
            } else if (name == "v" || name == "t") {
                s.in_value_ = false;
            } else if (name == "rPh" && s.phonetic_ > 0) {
                --s.phonetic_;
            } else if (name == "row" && s.in_row_) {
                s.end_row();
            }
        } catch (...) {
            if (!s.parser_) throw;  // the scanner has no C frames to cross
            // An exception must not pass through expat's C code, so it is stored and the parser
            // stopped; read() raises it once parse_part has returned.
            s.failure_ = std::current_exception();
            XML_StopParser(s.parser_, XML_FALSE);
        }
    }

    static void on_text(void* data, const XML_Char* text, int length) {
        SheetReader& s = self(data);
        if (s.in_value_) s.value_.append(text, static_cast<size_t>(length));
    }

    GridBuilder& builder_;
    const SharedStrings& strings_;
    const std::vector<bool>& dates_;
    tessary::DateSystem system_;
    // Set only by read(). While scan() runs it stays null, which is how on_end knows that it may
    // throw directly.
    XML_Parser parser_ = nullptr;
    std::exception_ptr failure_;

    bool in_row_ = false, in_cell_ = false, in_value_ = false;
    int phonetic_ = 0;
    int64_t row_number_ = 0, column_ = 0, next_column_ = 1;
    CellType type_ = CellType::number;
    bool date_style_ = false, has_formula_ = false, has_value_ = false;
    std::string value_;
    std::vector<std::string> cells_;
};

struct ReadSheet {
    const SheetEntry* entry;
    std::unique_ptr<GridBuilder> builder;
    int64_t filled = 0;
    int64_t formulas_without_result = 0;
};

// The visible sheet with the most filled cells (ties: the first); hidden ones only when
// no visible sheet holds data.
ReadSheet* choose(std::vector<ReadSheet>& sheets) {
    // Visible sheets are tried first. With visible sheets of 5 and 5 filled cells and a hidden one
    // of 90, the first of the visible ones is taken.
    for (bool hidden : {false, true}) {
        ReadSheet* best = nullptr;
        for (ReadSheet& s : sheets)
            if (s.entry->hidden == hidden && s.filled > 0 && (!best || s.filled > best->filled))
                best = &s;
        if (best) return best;
    }
    return nullptr;
}

std::vector<std::string> sheet_notes(const std::string& file, const std::vector<ReadSheet>& sheets,
                                     const ReadSheet& chosen) {
    std::vector<std::string> notes;
    std::string others;
    for (const ReadSheet& s : sheets) {
        // Sheets without a filled cell are not mentioned, as nothing was lost by not reading them.
        if (&s == &chosen || s.filled == 0) continue;
        if (!others.empty()) others += ", ";
        others += s.entry->hidden ? i18n::tr("'{sheet}' (hidden)", {{"sheet", s.entry->title}})
                                  : "'" + s.entry->title + "'";
    }
    if (!others.empty())
        notes.push_back(i18n::tr(
            "{file}: read the sheet '{sheet}', the one with the most data. Not read: {others}.",
            {{"file", file}, {"sheet", chosen.entry->title}, {"others", others}}));
    if (chosen.formulas_without_result > 0)
        // clang-format off
        notes.push_back(i18n::tr("{file}: {n} formula cell(s) on '{sheet}' have no saved result and were read as blank. Open the file in Excel or LibreOffice and save it again, so the results are stored.",
            {{"file", file}, {"n", i18n::num(chosen.formulas_without_result)}, {"sheet", chosen.entry->title}}));
    // clang-format on
    return notes;
}

void discard_all(std::vector<ReadSheet>& sheets) {
    for (ReadSheet& s : sheets)
        if (s.builder) s.builder->discard();
}

// Two handles on the one open file, each with its own offset: the check reads through
// one on its own thread while the reader follows it through the other.
std::pair<int, int> open_twice(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {-1, -1};
    // Opening through /proc reaches the same file even if the path has been replaced meanwhile. A
    // dup would not do, because it shares one offset. If this fails, the path is opened again.
    int second = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (second < 0) second = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return {fd, second};
}

// Runs the pre-read check beside the reader; `settle` waits for it, and a refusal of the
// check wins over whatever the reader met.
class BesideCheck {
  public:
    // The thread starts in the constructor and uses the three arguments by reference, so they must
    // outlive this object.
    BesideCheck(const Zip& zip, const std::string& file, workbook::Frontier& frontier)
        : thread_([&zip, &file, &frontier, this] {
              try {
                  workbook::check_xlsx_limits(zip, file, &frontier);
              } catch (...) {
                  refusal_ = std::current_exception();
              }
          }) {}
    ~BesideCheck() {
        // A joinable std::thread ends the program when destroyed, so the join is made here if
        // settle was not reached.
        if (thread_.joinable()) thread_.join();
    }
    void settle() {
        if (thread_.joinable()) thread_.join();
        // The refusal is kept after being raised, so a second settle in an error handler raises it
        // again.
        if (refusal_) std::rethrow_exception(refusal_);
    }

  private:
    // Declared before the thread, because members are built in this order and the thread may store
    // a refusal as soon as it starts.
    std::exception_ptr refusal_;
    std::thread thread_;
};

void read_sheets(Connection& con, const Zip& zip, const workbook::Parts& parts,
                 const WorkbookInfo& info, std::vector<ReadSheet>& sheets) {
    const std::vector<bool> dates = date_styles(zip, parts);
    SharedStrings strings;
    // A shared strings part that is named but absent is tolerated. Only a cell that refers to a
    // string then makes the workbook damaged.
    if (parts.shared_strings && zip.find(*parts.shared_strings))
        strings.read(zip, *parts.shared_strings);
    for (size_t i = 0; i < info.sheets.size(); ++i) {
        ReadSheet& sheet = sheets.emplace_back();
        sheet.entry = &info.sheets[i];
        // Tables are numbered by position from 1, and read_xlsx works out the chosen sheet's table
        // name from the same position.
        const std::string table = "__sheet_" + std::to_string(i + 1);
        sheet.builder = std::make_unique<GridBuilder>(con, table);
        SheetReader scanned(*sheet.builder, strings, dates, info.dates);
        if (scanned.scan(zip, sheet.entry->path)) {
            sheet.filled = scanned.filled;
            sheet.formulas_without_result = scanned.formulas_without_result;
            continue;
        }
        // The scanner may have added rows before it gave up. They are discarded before a new
        // builder takes the same table name, and the counts come from the second reader alone.
        sheet.builder->discard();
        sheet.builder = std::make_unique<GridBuilder>(con, table);
        SheetReader reader(*sheet.builder, strings, dates, info.dates);
        reader.read(zip, sheet.entry->path);
        sheet.filled = reader.filled;
        sheet.formulas_without_result = reader.formulas_without_result;
    }
}

}  // namespace

GridTable read_xlsx(Connection& con, const fs::path& path, const std::string& name) {
    const std::string file = path.filename().string();
    const auto [check_fd, read_fd] = open_twice(path);
    workbook::Frontier frontier;
    const Zip check_zip(check_fd);
    // Only the reader's archive gets the frontier. The check's own reads must not wait for
    // progress that the check itself has to make.
    const Zip zip(read_fd, &frontier);
    if (!check_zip.ok() || !zip.ok())
        throw LoadError(i18n::tr(
            "Couldn't open the Excel file {name}: {detail}",
            {{"name", file}, {"detail", check_zip.ok() ? zip.error() : check_zip.error()}}));

    // Both outlive the block below, because choosing a sheet and writing the notes still follow
    // the pointers from sheets into info.
    std::vector<ReadSheet> sheets;
    WorkbookInfo info;
    {
        // Declared last, so it is destroyed first: its thread has ended before the archives and
        // the frontier it uses go away.
        BesideCheck check(check_zip, file, frontier);
        try {
            const workbook::Parts parts = workbook::discover(zip);
            if (!zip.find(parts.workbook))
                throw LoadError(i18n::tr(
                    "Couldn't open the Excel file {name}: {detail}",
                    {{"name", file}, {"detail", "it has no workbook part " + parts.workbook}}));
            info = workbook_info(zip, parts);
            read_sheets(con, zip, parts, info, sheets);
            // The sheets are complete, but the check may still refuse the workbook, so nothing is
            // chosen or renamed before its verdict.
            check.settle();
        } catch (const Damaged& damaged) {
            discard_all(sheets);
            // If the check refused, this raises its refusal and the message about damage below is
            // not reached.
            check.settle();
            throw LoadError(i18n::tr("The Excel file {name} is damaged: {detail}",
                                     {{"name", file}, {"detail", damaged.detail}}));
        } catch (...) {
            discard_all(sheets);
            // A CheckRefused from the reader carries no message. It arrives here, and settle
            // replaces it with the exception the check kept.
            check.settle();
            throw;
        }
    }

    ReadSheet* chosen = choose(sheets);
    if (!chosen) {
        discard_all(sheets);
        throw LoadError(i18n::tr("{name} is empty.", {{"name", file}}));
    }
    for (ReadSheet& s : sheets)
        if (&s != chosen) s.builder->discard();
    GridTable table;
    try {
        table = finish_table(*chosen->builder, file);
        con.exec("DROP TABLE IF EXISTS " + q(name));
        // The position in sheets plus 1 gives back the number used when the table was created: the
        // third sheet is "__sheet_3". The old table of that name is dropped first, as the rename
        // needs the name free.
        con.exec("ALTER TABLE " + q("__sheet_" + std::to_string(chosen - sheets.data() + 1)) +
                 " RENAME TO " + q(name));
    } catch (...) {
        chosen->builder->discard();
        throw;
    }
    std::vector<std::string> notes = sheet_notes(file, sheets, *chosen);
    // The notes about the choice of sheet go in front of those that finish_table left in the
    // table.
    table.notes.insert(table.notes.begin(), notes.begin(), notes.end());
    return table;
}

}  // namespace quorvel::load
