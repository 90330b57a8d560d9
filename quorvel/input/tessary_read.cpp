// The engine's side of the reader library: its rows go into a grid builder, and each of
// its failures becomes a sentence in the person's language.
#include <string>

#include "errors.h"
#include "i18n.h"
#include "ingest.h"
#include "load.h"
#include "workbook_read.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

// The LL suffix makes the product 64-bit: 2048 * 1024 * 1024 is 2,147,483,648, one more than a
// 32-bit int can hold.
constexpr int64_t TESSARY_MAX_BYTES = 2048LL * 1024 * 1024;

// Changes only the bytes A to Z, so the result does not depend on the locale. The dot stays:
// "Report.XLS" gives ".xls", and a name without an extension gives an empty string. Including
// reader.h here would make calls ambiguous, as it declares the same signature in the enclosing
// namespace.
std::string lower_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Sentences that carry a library's own detail also name the file, so that a person with
// several files open knows which one it was.
std::string sentence(const tessary::IngestError& e, const std::string& file,
                     const std::string& ext) {
    using tessary::Failure;
    const std::string detail = e.detail;
    // Each case returns, and there is no default: a kind without a case of its own falls out of
    // the switch and is worded by the bare detail, without the file's name.
    switch (e.kind) {
        case Failure::too_big:
            return i18n::tr(
                "{name} is bigger than Quorvel can read as {ext}. Save it as .xlsx or CSV and try "
                "again.",
                {{"name", file}, {"ext", ext}});
        case Failure::unreadable:
            return i18n::tr("{name}: Couldn't read the file: {detail}",
                            {{"name", file}, {"detail", detail}});
        case Failure::empty:
            return i18n::tr("The file looks empty — no readable rows found.");
        case Failure::unsupported:
            // clang-format off
            return i18n::tr("{name} can't be read as {ext} here: the reader for that file type is not installed in this copy of Quorvel. Save it as .xlsx or CSV and try again.",
                            {{"name", file}, {"ext", ext}});
        case Failure::xls_open:
            return i18n::tr("{name}: Couldn't open the .xls file: {detail}", {{"name", file}, {"detail", detail}});
        case Failure::not_a_sheet:
            return i18n::tr("This .xls file isn't a spreadsheet I can read. Open it in Excel and save as .xlsx.");
        case Failure::unknown_encoding:
            return i18n::tr("I couldn't tell what text encoding this file uses (it looks garbled, or it isn't a text file). Open it in Excel and save it again as 'CSV UTF-8', then upload that.");
        case Failure::csv_malformed:
            // The one sentence that uses the error's line.
            return i18n::tr("{name}: The CSV file is malformed near line {n}: {detail}",
                            {{"name", file}, {"n", i18n::num(e.line)}, {"detail", detail}});
        case Failure::pdf_open:
            return i18n::tr("{name}: Couldn't open the PDF: {detail}", {{"name", file}, {"detail", detail}});
        case Failure::pdf_scanned:
            return i18n::tr("{name} is a scan with no text to read. Reading scans needs a text-recognition add-on, which this copy of Quorvel does not have; ask the sender for the Excel or CSV version, or for a PDF saved straight from their system.",
                            {{"name", file}});
        case Failure::pdf_unreadable:
            return i18n::tr("{name}: The PDF couldn't be read: {detail}", {{"name", file}, {"detail", detail}});
            // clang-format on
    }
    return detail;
}

}  // namespace

// Streams the rows into a builder made before the try, so that both handlers can still reach it
// and discard what was added before the failure leaves this function.
GridTable read_tessary(Connection& con, const fs::path& path, const std::string& name) {
    const std::string file = path.filename().string();
    GridBuilder builder(con, name);
    try {
        tessary::for_each_row(
            path, tessary::Caps{EXCEL_MAX_ROWS, TESSARY_MAX_BYTES},
            [&](tessary::GridRow&& row) { builder.add(row.number, std::move(row.cells)); });
        // Inside the try, so that a failure while finishing the table also discards the builder.
        return finish_table(builder, file);
    } catch (const tessary::IngestError& e) {
        builder.discard();
        // The name keeps its own case while the extension is lowered. The handler below does not
        // catch this LoadError, since handlers of one try do not cover each other.
        throw LoadError(sentence(e, file, lower_extension(path)));
    } catch (...) {
        builder.discard();
        // Rethrows the same exception object, so callers can still tell its type.
        throw;
    }
}

}  // namespace quorvel::load
