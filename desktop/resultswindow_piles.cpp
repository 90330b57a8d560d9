// The pile pages: which page shows what, opening a pile's file when it is first shown,
// arranging its columns and following its selection.
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>

#include "comparepanel.h"
#include "ducktablemodel.h"
#include "gridview.h"
#include "resultsui.h"
#include "resultswindow.h"

namespace {

// Reason texts of a pile are few and short; more than this many distinct ones means the
// column holds something else.
constexpr int MaxReasons = 2000;

}  // namespace

// Turns an engine name into a label for display only; code that looks up columns must keep using
// the engine's name. Columns that come from the user's files match none of the cases and are
// returned unchanged.
QString ResultsWindow::headerLabel(const QString& name) {
    // The pattern is anchored and its group is greedy, so parentheses inside a column name
    // survive: "Difference (Net (EUR))" captures "Net (EUR)".
    static const QRegularExpression difference(QStringLiteral("^Difference \\((.*)\\)$"));
    static const QRegularExpression daysApart(QStringLiteral("^Days apart \\((.*)\\)$"));
    if (name == QLatin1String("What differs")) return tr("What differs");
    if (name == QLatin1String("What else differs")) return tr("What else differs");
    if (name == QLatin1String("Match score")) return tr("Match score");
    if (name == QLatin1String("Matched by")) return tr("Matched by");
    if (name == QLatin1String("Row")) return tr("Row");
    if (name == QLatin1String("Key")) return tr("Key");
    if (name == QLatin1String("Rows combined")) return tr("Rows combined");
    QRegularExpressionMatch match = difference.match(name);
    if (match.hasMatch()) return tr("Difference (%1)").arg(match.captured(1));
    match = daysApart.match(name);
    if (match.hasMatch()) return tr("Days apart (%1)").arg(match.captured(1));
    return name;
}

// Lookups compare this text with the file's column names exactly, so the separator is part of the
// format and is not translated: "Left" and "Code" give "Left: Code".
QString ResultsWindow::sideColumn(const QString& label, const QString& column) const {
    return label + QStringLiteral(": ") + column;
}

// Adds one tab per pile in the order of piles_, whichever kind of page it gets. The rest of the
// class relies on this, using the tab index as the pile index.
void ResultsWindow::buildPilePages() {
    for (Pile& pile : piles_) {
        const QString number = DuckTableModel::displayLocale().toString(pile.count);
        const QString title = tr("%1 (%2)").arg(pile.label, number);
        // Only this branch sets pile.view, so a null view elsewhere means a message page. The view
        // is created without data; showPile gives it the source later.
        if (pile.count > 0 && !pile.source.isEmpty()) {
            auto* page = new QWidget(tabs_);
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 2, 0, 0);
            pile.view = new GridView(database_.lock(), page);
            QTableView* table = pile.view->table();
            table->setAccessibleName(pile.label);
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setSelectionMode(QAbstractItemView::ExtendedSelection);
            layout->addWidget(pile.view);
            tabs_->addTab(page, title);
            continue;
        }
        QString text;
        // The count is tested before the files, so an empty pile gets its own message even when
        // its file is absent.
        if (pile.count == 0) {
            if (pile.key == QLatin1String("different"))
                text = tr("Nothing here — every row found in both files has the same values.");
            else if (pile.key == QLatin1String("left_only"))
                text = tr("Nothing here — every row in %1 was found in %2.")
                           .arg(leftLabel_, rightLabel_);
            else if (pile.key == QLatin1String("right_only"))
                text = tr("Nothing here — every row in %1 was found in %2.")
                           .arg(rightLabel_, leftLabel_);
            else if (pile.key == QLatin1String("matched"))
                text = tr("No rows matched. Check that the key columns are the right ones.");
            else
                text = tr("Nothing here — no rows were paired by similar name.");
        } else if (QFileInfo(QDir(folder_).filePath(pile.fileBase + ".xlsx")).isFile()) {
            // One row and several rows get separate sentences, so each can be translated whole.
            // Only the plural one takes the formatted number, so its file name is %2 and not %1.
            text = pile.count == 1
                       ? tr("This row was saved as an Excel file, which Quorvel can't show here. "
                            "Open %1.xlsx from the results folder, or run again from Quorvel to "
                            "see it in the app.")
                             .arg(pile.fileBase)
                       : tr("These %1 rows were saved as an Excel file, which Quorvel can't show "
                            "here. Open %2.xlsx from the results folder, or run again from "
                            "Quorvel to see them in the app.")
                             .arg(number, pile.fileBase);
        } else {
            text = pile.count == 1
                       ? tr("The file with this row is missing from the results folder (%1).")
                             .arg(pile.fileBase)
                       : tr("The file with these %1 rows is missing from the results folder (%2).")
                             .arg(number, pile.fileBase);
        }
        pile.empty = engine::plainLabel(text, "empty", tabs_);
        pile.empty->setAlignment(Qt::AlignCenter);
        pile.empty->setWordWrap(true);
        pile.empty->setMargin(24);
        tabs_->addTab(pile.empty, title);
    }
}

// Gives -1 before the tabs are built, and QTabWidget gives -1 too when it has no pages, so callers
// check the range before indexing piles_.
int ResultsWindow::currentPile() const {
    return tabs_ ? tabs_->currentIndex() : -1;
}

// Runs on each change of pile, but opens the file and makes the connections only the first time.
// The tab has to be current already, because updateSelection asks currentPile and not this index.
void ResultsWindow::showPile(int index) {
    if (index < 0 || index >= piles_.size()) return;
    Pile& pile = piles_[index];
    if (pile.view && !pile.source.isEmpty()) {
        const QString source = pile.source;
        // A non-empty source doubles as the sign that the pile has not been opened. Clearing it
        // before the attempt means a file that fails to open is not tried again and the signals
        // below are connected once. The copy is kept because arrangeView still queries the same
        // source.
        pile.source.clear();
        // A file deleted or damaged behind the window's back shows the view's own banner.
        if (pile.view->setSource(source)) arrangeView(pile, source);
        QItemSelectionModel* selection = pile.view->table()->selectionModel();
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                &ResultsWindow::updateSelection);
        // Following the current row rather than the clicks means that arrow keys and step() update
        // the comparison as well. The index is captured by value, so the handler stays tied to
        // this pile.
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                [this, index](const QModelIndex& current) {
                    if (current.isValid()) showCompare(index, current.row());
                });
        // A search or sort rebuilds the rows under the selection.
        connect(pile.view->model(), &DuckTableModel::viewChanged, this,
                &ResultsWindow::updateSelection);
    }
    // The pile buttons must have been built by now; their checked state is set here for the whole
    // row, so exactly one ends up checked.
    for (int i = 0; i < piles_.size(); ++i) piles_[i].button->setChecked(i == index);
    // The panel may still hold a row of the pile shown before.
    compare_->hide();
    // Switching piles changes no selection, so no signal would refresh the count for the pile now
    // in front.
    updateSelection();
}

// Runs after setSource has succeeded, since it works from the column names of the loaded file. It
// labels, hides and orders the columns, then tells the model which reasons belong to which column.
void ResultsWindow::arrangeView(Pile& pile, const QString& sql_source) {
    DuckTableModel* model = pile.view->model();
    QTableView* table = pile.view->table();
    const QStringList columns = model->columnNames();
    // Only names whose label differs go into the map, so user columns add no entries.
    QHash<QString, QString> labels;
    for (const QString& name : columns) {
        const QString shown = headerLabel(name);
        if (shown != name) labels.insert(name, shown);
    }
    model->setHeaderLabels(labels);

    // Piles differ in their columns, so a missing one is skipped. A hidden column is also left out
    // of the export, but the compare panel reads the model and can still show it.
    auto hide = [&](const QString& name) {
        const qsizetype c = columns.indexOf(name);
        if (c >= 0) table->setColumnHidden(int(c), true);
    };
    hide(QStringLiteral("Left row"));
    hide(QStringLiteral("Right row"));
    // In the name pile both columns stay visible. Elsewhere the score is hidden, and "Matched by"
    // stays only when the run matched by name.
    if (pile.key != QLatin1String("similar_names")) {
        hide(QStringLiteral("Match score"));
        if (!matchedByName_) hide(QStringLiteral("Matched by"));
    }

    // The name pile gives its reasons under a name of its own.
    QString reasonName = QStringLiteral("What differs");
    if (!columns.contains(reasonName)) reasonName = QStringLiteral("What else differs");
    const qsizetype reasonColumn = columns.indexOf(reasonName);
    // Without a reason column, as in a pile whose rows exist on one side only, the file's column
    // order stays and nothing is marked.
    if (reasonColumn < 0) return;

    QHeaderView* header = table->horizontalHeader();
    int placed = 0;
    QList<int> placedColumns;
    QHash<int, int> pairOfColumn;
    // Moves a column to the next free place from the left. Its visual position is looked up each
    // time because earlier moves shift it: with A, B, C, placing C gives C, A, B, so B is now at 2
    // and moves to 1, giving C, B, A. A column already placed keeps its first place and is not
    // tied to a later pair.
    auto place = [&](const QString& name, int pair) {
        const qsizetype c = columns.indexOf(name);
        if (c < 0 || placedColumns.contains(int(c))) return;
        header->moveSection(header->visualIndex(int(c)), placed++);
        placedColumns.append(int(c));
        if (pair >= 0) pairOfColumn.insert(int(c), pair);
    };
    // The call order is the column order: keys, reasons, how the rows matched, then each
    // comparison with its derived columns. A pair of -1 means the column belongs to no comparison;
    // columns not named here end up to the right.
    for (const QString& key : leftKeys_) place(sideColumn(leftLabel_, key), -1);
    for (const QString& key : rightKeys_) place(sideColumn(rightLabel_, key), -1);
    place(reasonName, -1);
    place(QStringLiteral("Matched by"), -1);
    for (int p = 0; p < comparePairs_.size(); ++p) {
        const auto& [left, right] = comparePairs_[p];
        place(sideColumn(leftLabel_, left), p);
        place(sideColumn(rightLabel_, right), p);
        place(QStringLiteral("Difference (%1)").arg(left), p);
        place(QStringLiteral("Days apart (%1)").arg(left), p);
    }
    header->resizeSection(int(reasonColumn), 260);

    // The reasons are sentences in the language of the run ("Net Payout differs",
    // "Payout Date differs by 3 days", "Net Payout weicht ab"), each naming the comparison
    // by its left column. The pile's distinct reasons are few, and reading one column of
    // the pile's file finds them; each is given to the comparison it names, the longest
    // name first, so that "Net" does not take the reasons of "Net Payout".
    const duck::QueryResult reasons = duck::query(
        database_.lock(),
        QStringLiteral("SELECT DISTINCT trim(unnest(string_split(CAST(%1 AS VARCHAR), '; '))) "
                       "AS part FROM %2 LIMIT %3")
            .arg(duck::quoteIdent(reasonName), sql_source)
            .arg(MaxReasons));
    // Runs parallel to comparePairs_. Each entry starts with the English text, such as "Net
    // differs", so a comparison has at least one reason to look for even if the query returns no
    // rows.
    QList<QStringList> fieldsOfPair(comparePairs_.size());
    for (int p = 0; p < comparePairs_.size(); ++p)
        fieldsOfPair[p].append(comparePairs_[p].first + QStringLiteral(" differs"));
    for (const duck::Row& row : reasons.rows) {
        // A null part becomes an empty string, which contains no column name and is dropped below.
        const QString part = row.value(0).value_or(QString());
        // For "Net Payout differs" with the pairs "Net" and "Net Payout", best is first 0 and then
        // 1, because 10 characters beat 3. Names of equal length keep the earlier pair. An empty
        // name is skipped because every text contains it.
        int best = -1;
        for (int p = 0; p < comparePairs_.size(); ++p) {
            const QString& name = comparePairs_[p].first;
            if (!name.isEmpty() && part.contains(name) &&
                (best < 0 || name.size() > comparePairs_[best].first.size()))
                best = p;
        }
        // A reason that names no comparison is left out, so it marks no column.
        if (best >= 0) fieldsOfPair[best].append(part);
    }
    // Every column placed for a comparison gets the same texts: the left value, the right value
    // and any difference or days-apart column are marked by the same reasons.
    QHash<int, QStringList> fieldsByColumn;
    for (auto it = pairOfColumn.begin(); it != pairOfColumn.end(); ++it)
        fieldsByColumn.insert(it.key(), fieldsOfPair[it.value()]);
    model->setDiffMarking(int(reasonColumn), fieldsByColumn, pile.key);
}

// Candidates are tried in order, so the left key wins where both sides have one. The one-sided
// piles use bare column names and may have "Key" instead, while the others use names with the
// side's label.
int ResultsWindow::idColumn(int pileIndex) const {
    if (pileIndex < 0 || pileIndex >= piles_.size() || !piles_[pileIndex].view) return -1;
    const Pile& pile = piles_[pileIndex];
    const QStringList columns = pile.view->model()->columnNames();
    QStringList candidates;
    if (pile.key == QLatin1String("left_only")) {
        if (!leftKeys_.isEmpty()) candidates.append(leftKeys_.first());
        candidates.append(QStringLiteral("Key"));
    } else if (pile.key == QLatin1String("right_only")) {
        if (!rightKeys_.isEmpty()) candidates.append(rightKeys_.first());
        candidates.append(QStringLiteral("Key"));
    } else {
        if (!leftKeys_.isEmpty()) candidates.append(sideColumn(leftLabel_, leftKeys_.first()));
        if (!rightKeys_.isEmpty()) candidates.append(sideColumn(rightLabel_, rightKeys_.first()));
    }
    for (const QString& name : candidates)
        if (columns.contains(name)) return int(columns.indexOf(name));
    // With no key column found, the first column stands in. So -1 means a bad index, a pile
    // without a view or a file without columns.
    return columns.isEmpty() ? -1 : 0;
}

QList<int> ResultsWindow::selectedRows() const {
    QList<int> rows;
    const int index = currentPile();
    if (index < 0 || index >= piles_.size() || !piles_[index].view) return rows;
    // A selection is a list of ranges that may come in any order and can cover the same row more
    // than once, for instance through different columns. Sorting by the top row lets one pass
    // remove the repeats.
    const QItemSelection selection = piles_[index].view->table()->selectionModel()->selection();
    QList<QPair<int, int>> ranges;
    for (const QItemSelectionRange& range : selection) ranges.append({range.top(), range.bottom()});
    std::sort(ranges.begin(), ranges.end());
    int next = 0;  // the first row not yet taken
    // Ranges 2 to 5 and 4 to 7 give rows 2, 3, 4, 5, then start again at 6 and add 6 and 7.
    for (const auto& [top, bottom] : ranges) {
        for (int r = std::max(top, next); r <= bottom; ++r) rows.append(r);
        // The maximum keeps next from moving back when a range lies inside an earlier one: after 0
        // to 9, the range 2 to 3 leaves it at 10.
        next = std::max(next, bottom + 1);
    }
    return rows;
}

// The same walk as selectedRows, but it only adds up lengths, because it runs on every selection
// change and a list of all rows would be wasted there. The two must treat overlaps alike, or the
// bar would show a different number from what is exported.
qint64 ResultsWindow::selectedCount() const {
    const int index = currentPile();
    if (index < 0 || index >= piles_.size() || !piles_[index].view) return 0;
    const QItemSelection selection = piles_[index].view->table()->selectionModel()->selection();
    QList<QPair<int, int>> ranges;
    for (const QItemSelectionRange& range : selection) ranges.append({range.top(), range.bottom()});
    std::sort(ranges.begin(), ranges.end());
    qint64 total = 0;
    int next = 0;
    for (const auto& [top, bottom] : ranges) {
        const int from = std::max(top, next);
        // A range already covered has to be skipped, not added: after 0 to 9, the range 2 to 3 has
        // from at 10 and would contribute -6.
        if (bottom >= from) total += bottom - from + 1;
        next = std::max(next, bottom + 1);
    }
    return total;
}

void ResultsWindow::updateSelection() {
    // Does nothing until buildSelectionBar has run, so a pile may be shown before the bar exists.
    if (!selectionBar_) return;
    const qint64 selected = selectedCount();
    selectionCount_->setText(
        tr("%1 selected").arg(DuckTableModel::displayLocale().toString(selected)));
    // A single selected row leaves the bar hidden, since merely moving through the table with
    // step() selects one.
    selectionBar_->setVisible(selected > 1);
}

void ResultsWindow::step(int delta) {
    const int index = currentPile();
    if (index < 0 || index >= piles_.size() || !piles_[index].view) return;
    QTableView* table = piles_[index].view->table();
    const int rows = table->model()->rowCount();
    if (rows == 0) return;
    const QModelIndex current = table->currentIndex();
    // Without a current row the first step lands on row 0, whatever delta is. Otherwise the ends
    // hold: in ten rows, row 9 plus 1 stays at 9, and row 3 minus 5 gives 0.
    const int row = std::clamp(current.isValid() ? current.row() + delta : 0, 0, rows - 1);
    const QModelIndex target = table->model()->index(row, current.isValid() ? current.column() : 0);
    // Replaces the whole selection with the target row. The change of current row also fires the
    // handler set up in showPile, which fills the compare panel, so step() does not call
    // showCompare itself.
    table->selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(target);
}
