// Times the data view over a cleaned copy: opening it, sorting by a text and by an amount
// column, a search, and jumps to rows anywhere, each until the view has painted; or, with
// --bare, DuckDB alone building and paging the plain numbered table that copies every
// cell of the file, which the view avoids for Parquet files.
// Prints one "name value" line per figure; bench/desktop_view.sh sets the two side by side.
//
//   bench_desktop_view [--bare] COPY.parquet TEXT_COLUMN AMOUNT_COLUMN SEARCH
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

#include "ducktablemodel.h"
#include "gridview.h"

namespace {

// Upper limit on the jumps in one pass; jumpRows returns fewer when the file has fewer pages to
// offer.
constexpr int Jumps = 200;

// Flushes each line, because stdout into a pipe is block-buffered and figures already measured
// would be lost if a later step ended the process abruptly.
void report(const char* name, double value) {
    std::printf("%s %.4f\n", name, value);
    std::fflush(stdout);
}

double seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// Distinct pages in a fixed random order, none of them among the pages already held.
QList<qint64> jumpRows(qint64 rows) {
    QList<qint64> pages;
    // Counting starts at page MaxPages, which skips the pages from the top of the view, and a page
    // counts as soon as its first row exists.
    for (qint64 p = DuckTableModel::MaxPages; p * DuckTableModel::PageRows < rows; ++p)
        pages.append(p);
    // The fixed seed makes two calls with the same row count return the same rows in the same
    // order, so separate passes and runs time the same jumps.
    QRandomGenerator random(2026);
    std::shuffle(pages.begin(), pages.end(), random);
    // Cutting after the shuffle keeps a sample from the whole file rather than its first pages;
    // the min stops resize from padding a short list with zeros.
    pages.resize(std::min<qsizetype>(pages.size(), Jumps));
    // Turns each page number into one row on that page: with 512-row pages, page 40 and offset 100
    // give row 20580.
    for (qint64& p : pages)
        p = p * DuckTableModel::PageRows + random.bounded(DuckTableModel::PageRows);
    return pages;
}

void reportJumps(const char* name, QList<double> times) {
    // Sorting puts the maximum last and the median in the middle; for an even count this is the
    // upper middle value, so 200 times give the 101st smallest.
    std::sort(times.begin(), times.end());
    report((std::string(name) + "_median_s").c_str(), times[times.size() / 2]);
    report((std::string(name) + "_max_s").c_str(), times.last());
}

// Resident memory at this moment, which can fall again, unlike the high-water mark in peakMb. A
// line "VmRSS: 204800 kB" loses its six-character label, and its first field divided by 1024 gives
// 200. Returns 0 if the file cannot be opened or has no such line.
double residentMb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, for the whole process, so DuckDB's memory is included.
    return usage.ru_maxrss / 1024.0;
}

// Runs the steps in a fixed order on one view, each starting from the state the last one left, and
// returns the exit code for main.
int runView(const QString& source, const QString& textColumn, const QString& amountColumn,
            const QString& search, const duck::Connection& conn) {
    GridView view(conn);
    view.resize(1240, 760);
    view.show();
    // Handles the window's own first events now, so that they are not charged to open_s.
    QCoreApplication::processEvents();
    QTableView* table = view.table();
    DuckTableModel* model = view.model();
    // repaint() paints before it returns, where update() would only schedule it, so a timed step
    // includes its painting.
    const auto painted = [&] {
        table->viewport()->repaint();
        QCoreApplication::processEvents();
    };

    report("shown_window_rss_mb", residentMb());
    report("open_s", seconds([&] {
               view.setSource(source);
               painted();
           }));
    // An empty source stops here too, even without an error text, since there would be nothing to
    // sort or jump to.
    if (!model->lastError().isEmpty() || model->rowCount() == 0) {
        std::fprintf(stderr, "could not show %s: %s\n", qPrintable(source),
                     qPrintable(model->lastError()));
        return 1;
    }
    const int text = int(model->columnNames().indexOf(textColumn));
    const int amount = int(model->columnNames().indexOf(amountColumn));
    // indexOf gives -1 for an unknown name, and Qt takes a sort by column -1 as a return to the
    // unsorted order, so the timing would mean nothing.
    if (text < 0 || amount < 0) {
        std::fprintf(stderr, "no column %s or %s\n", qPrintable(textColumn),
                     qPrintable(amountColumn));
        return 1;
    }
    report("open_rss_mb", residentMb());
    report("sort_text_s", seconds([&] {
               table->sortByColumn(text, Qt::AscendingOrder);
               painted();
           }));
    report("sort_text_rss_mb", residentMb());
    report("sort_amount_s", seconds([&] {
               table->sortByColumn(amount, Qt::AscendingOrder);
               painted();
           }));
    // The search runs while the amount sort is active; runBare orders its search the same way to
    // stay comparable.
    report("search_s", seconds([&] {
               model->setSearch(search);
               painted();
           }));
    report("search_rows", double(model->viewRows()));
    model->setSearch(QString());  // back to every row, sorted by the amount

    // fetches times reading one cell without painting; scrolls times bringing the row to the top
    // and painting it.
    QList<double> fetches, scrolls;
    for (qint64 r : jumpRows(model->viewRows()))
        fetches.append(seconds([&] { model->data(model->index(int(r), 0)); }));
    for (qint64 r : jumpRows(model->viewRows())) {
        // These pages were all read just now; only the 32 last are still held.
        scrolls.append(seconds([&] {
            table->scrollTo(model->index(int(r), 0), QAbstractItemView::PositionAtTop);
            painted();
        }));
    }
    reportJumps("page_fetch", fetches);
    reportJumps("scroll_paint", scrolls);
    report("peak_mb", peakMb());
    return 0;
}

// The numbered table with a copy of every cell, on the same settings, without a model or
// a widget.
int runBare(const QString& source, const QString& textColumn, const QString& amountColumn,
            const QString& search, const duck::Connection& conn) {
    // Rebuilds the table under the given order and filter, then reads its first page, as a first
    // screen would. row_number() starts at 1, hence the - 1, and WHERE applies before numbering,
    // so search hits also run from 0 without gaps.
    const auto numbered = [&](const QString& window, const QString& filter) {
        QString error;
        if (!duck::exec(conn,
                        "CREATE OR REPLACE TABLE bare AS SELECT row_number() " + window +
                            " - 1 AS __i, * FROM " + source + filter,
                        &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        duck::query(conn, "SELECT * EXCLUDE (__i) FROM bare WHERE __i < 512 ORDER BY __i");
    };
    // Orders by number first, then by text. "900" comes before "1,250.50", which compares as
    // 1250.5; cells that do not parse become NULL and go last, in text order, so a column of plain
    // words is simply sorted as text.
    const auto byValue = [](const QString& column) {
        const QString name = duck::quoteIdent(column);
        return QStringLiteral(
                   "OVER (ORDER BY TRY_CAST(replace(%1, ',', '') AS DOUBLE) ASC "
                   "NULLS LAST, %1 ASC)")
            .arg(name);
    };
    const duck::QueryResult columns = duck::query(conn, "DESCRIBE SELECT * FROM " + source);
    QStringList terms;
    // One condition per column, later joined with OR, so a hit in one cell keeps the row. Both
    // sides are lowered to ignore case, and the cast lets columns that are not text be searched.
    for (const duck::Row& row : columns.rows)
        terms.append("contains(lower(CAST(" + duck::quoteIdent(row.value(0).value_or("")) +
                     " AS VARCHAR)), " + duck::quoteLiteral(search.toLower()) + ")");

    report("open_s", seconds([&] { numbered("OVER ()", QString()); }));
    report("sort_text_s", seconds([&] { numbered(byValue(textColumn), QString()); }));
    report("sort_amount_s", seconds([&] { numbered(byValue(amountColumn), QString()); }));
    report("search_s",
           seconds([&] { numbered(byValue(amountColumn), " WHERE " + terms.join(" OR ")); }));
    // The search left only its hits in the table, so all rows are put back, untimed, before the
    // jumps.
    numbered(byValue(amountColumn), QString());
    const qint64 rows = duck::scalar(conn, "SELECT count(*) FROM bare").value;
    QList<double> fetches;
    for (qint64 r : jumpRows(rows)) {
        // Integer division finds the start of the page: with 512-row pages, row 20580 gives 40 *
        // 512 = 20480.
        const qint64 first = r / DuckTableModel::PageRows * DuckTableModel::PageRows;
        fetches.append(seconds([&] {
            duck::query(conn, QStringLiteral("SELECT * EXCLUDE (__i) FROM bare WHERE __i >= %1 "
                                             "AND __i < %2 ORDER BY __i")
                                  .arg(first)
                                  .arg(first + DuckTableModel::PageRows));
        }));
    }
    reportJumps("page_fetch", fetches);
    report("peak_mb", peakMb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Removes the flag wherever it stands, so the four remaining arguments keep their positions.
    const bool bare = args.removeAll("--bare") > 0;
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: bench_desktop_view [--bare] COPY.parquet TEXT_COLUMN "
                     "AMOUNT_COLUMN SEARCH\n");
        return 2;
    }
    // Declared before the connection so that it is destroyed after it: DuckDB lets go of the spill
    // directory before it is deleted.
    QTemporaryDir spill;
    const duck::Connection conn = duck::open(0, spill.path());
    if (!conn.isOpen()) {
        std::fprintf(stderr, "could not open DuckDB\n");
        return 1;
    }
    // A piece of SQL to stand after FROM; both ways of running read the file through it.
    const QString source = "read_parquet(" + duck::quoteLiteral(args[0]) + ")";
    return bare ? runBare(source, args[1], args[2], args[3], conn)
                : runView(source, args[1], args[2], args[3], conn);
}
