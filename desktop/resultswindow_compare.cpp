// The lines of the compare panel, built from the engine's column names of a pile: a
// side's label, ": " and the column; "What differs"; "Left row" and the rest.
#include <QSet>

#include "comparepanel.h"
#include "ducktablemodel.h"
#include "gridview.h"
#include "resultswindow.h"

namespace {

// One row of a pile's model, read by column name.
class RowCells {
  public:
    // The model is held as a bare pointer, so a RowCells must not outlive the call that made it.
    // The row is not checked here: showCompare tests it against rowCount() first.
    RowCells(const DuckTableModel* model, int row)
        : model_(model), row_(row), columns_(model->columnNames()) {}

    // display() gives the text the grid shows, while full() reads the tooltip role, the same one
    // the copy and export code takes its values from.
    QString display(const QString& name) const { return value(name, Qt::DisplayRole); }
    QString full(const QString& name) const { return value(name, Qt::ToolTipRole); }
    // A cell counts as marked as soon as the model returns any valid value for this role. The
    // marks come from the columns and texts arrangeView hands to setDiffMarking.
    bool marked(const QString& name) const {
        const qsizetype c = columns_.indexOf(name);
        return c >= 0 &&
               model_->data(model_->index(row_, int(c)), DuckTableModel::MarkedPileRole).isValid();
    }
    bool has(const QString& name) const { return columns_.contains(name); }
    const QStringList& columns() const { return columns_; }

  private:
    // A column the pile lacks gives an empty string, so callers may ask for optional columns
    // without testing for them first.
    QString value(const QString& name, int role) const {
        const qsizetype c = columns_.indexOf(name);
        return c < 0 ? QString() : model_->data(model_->index(row_, int(c)), role).toString();
    }

    const DuckTableModel* model_;
    int row_;
    QStringList columns_;
};

}  // namespace

void ResultsWindow::showCompare(int pileIndex, int row) {
    // A pile without a view has only a message page, so there is no row to compare.
    if (pileIndex < 0 || pileIndex >= piles_.size() || !piles_[pileIndex].view) return;
    const Pile& pile = piles_[pileIndex];
    const DuckTableModel* model = pile.view->model();
    if (row < 0 || row >= model->rowCount()) return;
    const RowCells cells(model, row);
    const QString& L = leftLabel_;
    const QString& R = rightLabel_;
    const int id = idColumn(pileIndex);
    const QString title = id < 0 ? QString() : cells.full(cells.columns()[id]);
    QList<CompareLine> lines;

    // The one-sided piles carry the file's own column names without a side label, so they need one
    // value column and none of the pairing below.
    if (pile.key == QLatin1String("left_only") || pile.key == QLatin1String("right_only")) {
        for (const QString& name : cells.columns())
            if (name != QLatin1String("Row"))
                lines.append({headerLabel(name), cells.display(name), {}, false});
        lines.append({tr("Row in file"), cells.display("Row"), {}, false});
        const bool left = pile.key == QLatin1String("left_only");
        const QString own = left ? L : R;
        compare_->setContent(pile.key, title,
                             tr("Only in %1: no row in %2 has this ID.").arg(own, left ? R : L),
                             {own}, lines);
        return;
    }

    // Names in this set get no line from the last loop. The reason texts go to the panel
    // separately and the two row numbers are added at the end, while "Matched by" and "Match
    // score" get no line at all.
    QSet<QString> handled = {"What differs", "What else differs", "Matched by",
                             "Match score",  "Left row",          "Right row"};
    // Keys pair up by position. When the right list is shorter, value(i) gives an empty name.
    for (int i = 0; i < leftKeys_.size(); ++i) {
        const QString& lk = leftKeys_[i];
        const QString rk = rightKeys_.value(i);
        const QString left = sideColumn(L, lk);
        const QString right = sideColumn(R, rk);
        handled << left << right;
        // Two keys both called "Code" give a line labelled "Code"; "Code" against "Number" gives
        // "ID".
        lines.append({lk == rk ? lk : tr("ID"), cells.full(left), cells.full(right),
                      cells.marked(left) || cells.marked(right)});
    }
    for (const auto& [lc, rc] : comparePairs_) {
        const QString left = sideColumn(L, lc);
        const QString right = sideColumn(R, rc);
        handled << left << right;
        lines.append({lc == rc ? lc : tr("%1 ↔ %2").arg(lc, rc), cells.display(left),
                      cells.display(right), cells.marked(left) || cells.marked(right)});
        // These derived columns are named after the left column alone: the pair "Net" and "Payout"
        // looks for "Difference (Net)". They are marked as handled so that the last loop does not
        // list them again.
        for (const QString& extra : {QStringLiteral("Difference (%1)").arg(lc),
                                     QStringLiteral("Days apart (%1)").arg(lc)}) {
            if (!cells.has(extra)) continue;
            handled << extra;
            lines.append({headerLabel(extra), cells.display(extra), {}, cells.marked(extra)});
        }
    }
    const QString leftPrefix = L + QStringLiteral(": ");
    const QString rightPrefix = R + QStringLiteral(": ");
    // What is left was neither key nor compared. With the label "Left", a column "Left: Note"
    // becomes the line "Note" with a value on the left side only.
    for (const QString& name : cells.columns()) {
        if (handled.contains(name)) continue;
        if (name.startsWith(leftPrefix))
            lines.append({name.mid(leftPrefix.size()), cells.display(name), {}, false});
        else if (name.startsWith(rightPrefix))
            lines.append({name.mid(rightPrefix.size()), {}, cells.display(name), false});
        else
            lines.append({headerLabel(name), cells.display(name), {}, false});
    }
    lines.append({tr("Row in file"), cells.display("Left row"), cells.display("Right row"), false});
    // The name pile gives its reasons under a name of its own.
    const QString reason = cells.has("What differs") ? cells.display("What differs")
                                                     : cells.display("What else differs");
    compare_->setContent(pile.key, title, reason, {L, R}, lines);
}
