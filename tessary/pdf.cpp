// PDF statements through poppler's core: per page the words with their boxes and the
// ruling lines that tables are drawn with. Ruled tables become
// rows of cells; a page without one becomes its printed lines split at wide gaps.
#include <ErrorCodes.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "models.h"
#include "readers.h"

namespace tessary::detail {

namespace {

// Points: lines closer than this are one line, and a line reaches a crossing this short.
constexpr double SNAP = 2.0;
// A filled rectangle thinner than this is a ruling line.
constexpr double THIN = 3.0;

struct Box {
    double x0, y0, x1, y1;
};

// A horizontal (at `at`, from `from` to `to` along x) or vertical ruling line.
struct Rule {
    bool horizontal;
    double at, from, to;
};

struct Word {
    Box box;
    std::string text;
};

// Records what the text device does not keep, the ruling lines, in the same
// device space (72 dpi, y downwards) as the words.
class PageDevice : public TextOutputDev {
  public:
    PageDevice(TextOutputFunc func, void* stream) : TextOutputDev(func, stream, true, 0, false) {
        setTextPageBreaks(false);
    }
    std::vector<Rule> rules;

    void startPage(int page, GfxState* state, XRef* xref) override {
        rules.clear();
        TextOutputDev::startPage(page, state, xref);
    }
    void stroke(GfxState* state) override {
        collect(state, false);
        TextOutputDev::stroke(state);
    }
    void fill(GfxState* state) override {
        collect(state, true);
        TextOutputDev::fill(state);
    }
    void eoFill(GfxState* state) override {
        collect(state, true);
        TextOutputDev::eoFill(state);
    }

  private:
    void segment(double ax, double ay, double bx, double by) {
        if (std::abs(ay - by) < 1.0 && std::abs(ax - bx) >= SNAP)
            rules.push_back({true, (ay + by) / 2, std::min(ax, bx), std::max(ax, bx)});
        else if (std::abs(ax - bx) < 1.0 && std::abs(ay - by) >= SNAP)
            rules.push_back({false, (ax + bx) / 2, std::min(ay, by), std::max(ay, by)});
    }

    void collect(GfxState* state, bool filled) {
        const GfxPath* path = state->getPath();
        if (!path || rules.size() > 200000) return;
        for (int s = 0; s < path->getNumSubpaths(); ++s) {
            const GfxSubpath* sub = path->getSubpath(s);
            const int n = sub->getNumPoints();
            std::vector<std::pair<double, double>> points(n);
            for (int i = 0; i < n; ++i)
                state->transform(sub->getX(i), sub->getY(i), &points[i].first, &points[i].second);
            if (filled) {
                // A thin filled rectangle is drawn as a line; a wide one is a background.
                Box b{1e300, 1e300, -1e300, -1e300};
                for (auto [x, y] : points)
                    b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x),
                         std::max(b.y1, y)};
                if (n < 2) continue;
                if (b.y1 - b.y0 <= THIN && b.x1 - b.x0 > THIN)
                    segment(b.x0, (b.y0 + b.y1) / 2, b.x1, (b.y0 + b.y1) / 2);
                else if (b.x1 - b.x0 <= THIN && b.y1 - b.y0 > THIN)
                    segment((b.x0 + b.x1) / 2, b.y0, (b.x0 + b.x1) / 2, b.y1);
                continue;
            }
            for (int i = 0; i + 1 < n; ++i)
                segment(points[i].first, points[i].second, points[i + 1].first,
                        points[i + 1].second);
            if (sub->isClosed() && n > 2)
                segment(points[n - 1].first, points[n - 1].second, points[0].first,
                        points[0].second);
        }
    }
};

// The distinct positions of a sorted list, positions closer than SNAP merged.
std::vector<double> distinct(std::vector<double> at) {
    std::sort(at.begin(), at.end());
    std::vector<double> out;
    for (double v : at)
        if (out.empty() || v - out.back() > SNAP) out.push_back(v);
    return out;
}

struct Table {
    std::vector<double> xs, ys;  // column and row borders, sorted
};

// Ruling lines that cross or touch form one table; one with at least two rows borders and
// two column borders is a table.
std::vector<Table> find_tables(const std::vector<Rule>& rules) {
    const size_t n = rules.size();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    auto meet = [](const Rule& h, const Rule& v) {
        return v.at >= h.from - SNAP && v.at <= h.to + SNAP && h.at >= v.from - SNAP &&
               h.at <= v.to + SNAP;
    };
    auto along = [](const Rule& a, const Rule& b) {  // collinear and overlapping
        return std::abs(a.at - b.at) <= SNAP && a.from <= b.to + SNAP && b.from <= a.to + SNAP;
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const Rule &a = rules[i], &b = rules[j];
            bool joined = a.horizontal == b.horizontal ? along(a, b)
                                                       : (a.horizontal ? meet(a, b) : meet(b, a));
            if (joined) parent[root(i)] = root(j);
        }
    std::vector<std::pair<std::vector<double>, std::vector<double>>> groups(n);
    for (size_t i = 0; i < n; ++i)
        (rules[i].horizontal ? groups[root(i)].second : groups[root(i)].first)
            .push_back(rules[i].at);
    std::vector<Table> tables;
    for (auto& [xs, ys] : groups) {
        Table t{distinct(std::move(xs)), distinct(std::move(ys))};
        if (t.xs.size() >= 2 && t.ys.size() >= 2) tables.push_back(std::move(t));
    }
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.ys.front() < b.ys.front(); });
    return tables;
}

std::vector<Word> page_words(PageDevice& device) {
    std::vector<Word> words;
    std::unique_ptr<TextWordList> list = device.makeWordList();
    for (int i = 0; list && i < list->getLength(); ++i) {
        const TextWord* word = list->get(i);
        Word w;
        word->getBBox(&w.box.x0, &w.box.y0, &w.box.x1, &w.box.y1);
        std::unique_ptr<GooString> text(word->getText());
        if (text) w.text = text->toStr();
        words.push_back(std::move(w));
    }
    return words;
}

// The words inside one cell, line by line and left to right.
std::string cell_text(std::vector<const Word*>& inside) {
    std::sort(inside.begin(), inside.end(), [](const Word* a, const Word* b) {
        const double ha = a->box.y1 - a->box.y0;
        if (std::abs(a->box.y0 - b->box.y0) > ha / 2) return a->box.y0 < b->box.y0;
        return a->box.x0 < b->box.x0;
    });
    std::string text;
    for (const Word* w : inside) {
        if (!text.empty()) text += ' ';
        text += w->text;
    }
    return text;
}

void table_rows(const Table& table, const std::vector<Word>& words,
                std::vector<std::vector<std::string>>& rows) {
    const size_t columns = table.xs.size() - 1;
    std::vector<std::vector<std::vector<const Word*>>> cells(
        table.ys.size() - 1, std::vector<std::vector<const Word*>>(columns));
    for (const Word& w : words) {
        const double cx = (w.box.x0 + w.box.x1) / 2, cy = (w.box.y0 + w.box.y1) / 2;
        auto col = std::upper_bound(table.xs.begin(), table.xs.end(), cx) - table.xs.begin() - 1;
        auto row = std::upper_bound(table.ys.begin(), table.ys.end(), cy) - table.ys.begin() - 1;
        if (col < 0 || row < 0 || col >= static_cast<long>(columns) ||
            row >= static_cast<long>(cells.size()))
            continue;
        cells[row][col].push_back(&w);
    }
    for (auto& row : cells) {
        std::vector<std::string> out;
        out.reserve(columns);
        for (auto& cell : row) out.push_back(cell_text(cell));
        rows.push_back(std::move(out));
    }
}

// A printed line split at every run of two or more white-space characters.
std::vector<std::string> split_at_gaps(std::string_view line) {
    std::vector<std::string> cells;
    std::string cell;
    size_t spaces = 0;
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    for (char c : line) {
        if (is_space(c)) {
            ++spaces;
            continue;
        }
        if (spaces >= 2 && !cell.empty())
            cells.push_back(std::exchange(cell, {}));
        else if (spaces == 1 && !cell.empty())
            cell += ' ';
        spaces = 0;
        cell += c;
    }
    if (!cell.empty()) cells.push_back(std::move(cell));
    return cells;
}

void text_rows(const std::string& text, std::vector<std::vector<std::string>>& rows) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> cells =
            split_at_gaps(std::string_view(text).substr(start, end - start));
        if (!cells.empty()) rows.push_back(std::move(cells));
        start = end + 1;
    }
}

void append_text(void* stream, const char* text, int length) {
    static_cast<std::string*>(stream)->append(text, length);
}

void silent(ErrorCategory, Goffset, const char*) {}

void set_up_poppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!globalParams) globalParams = std::make_unique<GlobalParams>();
        globalParams->setTextEncoding("UTF-8");
        setErrorCallback(silent);
    });
}

std::string open_error(int code) {
    switch (code) {
        case errOpenFile:
            return "the file could not be opened";
        case errBadCatalog:
            return "its page catalog is damaged";
        case errDamaged:
            return "the file is damaged";
        case errEncrypted:
            return "the file is protected by a password";
        default:
            return "error " + std::to_string(code);
    }
}

}  // namespace

void read_pdf(const std::filesystem::path& path, const RowSink& sink) {
    set_up_poppler();
    PDFDoc doc(std::make_unique<GooString>(path.c_str()));
    if (!doc.isOk()) throw IngestError(Failure::pdf_open, open_error(doc.getErrorCode()));
    std::string page_text;
    PageDevice device(append_text, &page_text);
    if (!device.isOk()) throw IngestError(Failure::pdf_unreadable, "the text device failed");

    int64_t number = 0;
    bool any_text = false;
    const int pages = doc.getNumPages();
    for (int p = 1; p <= pages; ++p) {
        page_text.clear();
        doc.displayPage(&device, p, 72, 72, 0, false, true, false);
        std::vector<Word> words = page_words(device);
        if (words.empty()) {
            // A page without characters is a scan (or blank): text recognition is not part
            // of this reader, so it is set aside.
            continue;
        }
        any_text = true;
        std::vector<std::vector<std::string>> rows;
        const std::vector<Table> tables = find_tables(device.rules);
        if (!tables.empty())
            for (const Table& t : tables) table_rows(t, words, rows);
        else
            text_rows(page_text, rows);
        for (auto& row : rows) sink(++number, std::move(row));
    }
    if (!any_text) throw IngestError(Failure::pdf_scanned);
}

}  // namespace tessary::detail
