// The selection bar: copying the IDs of the selected rows and writing the rows to a CSV
// file that a spreadsheet opens without running anything in it.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>

#include "ducktablemodel.h"
#include "formula.h"
#include "gridview.h"
#include "resultsui.h"
#include "resultswindow.h"

namespace {

QString fullValue(const QAbstractItemModel* model, int row, int column) {
    return model->data(model->index(row, column), Qt::ToolTipRole).toString();
}

// The columns a person sees, in the order they see them.
QList<int> visibleColumns(const QTableView* table) {
    // The header is walked by visual position, because arrangeView and the user can move sections
    // away from the model's order. The list holds logical numbers, which index the model directly:
    // if column 3 was moved to the front, the list starts with 3.
    QList<int> columns;
    const QHeaderView* header = table->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) columns.append(logical);
    }
    return columns;
}

}  // namespace

// Needs layout_ to exist already. The bar starts hidden, and updateSelection decides from then on
// when it shows.
void ResultsWindow::buildSelectionBar() {
    selectionBar_ = new QFrame(this);
    selectionBar_->setObjectName("selectionBar");
    auto* layout = new QHBoxLayout(selectionBar_);
    layout->setContentsMargins(10, 6, 6, 6);
    layout->setSpacing(6);
    selectionCount_ = engine::plainLabel(QString(), "selectionCount", selectionBar_);
    layout->addWidget(selectionCount_);
    auto button = [this, layout](const QString& text, const QString& icon) {
        auto* b = new QPushButton(text, selectionBar_);
        b->setObjectName("onInk");
        engine::setThemedIcon(b, icon, engine::Tone::Paper, 16, 1.8);
        layout->addWidget(b);
        return b;
    };
    connect(button(tr("Copy IDs"), "copy"), &QPushButton::clicked, this, &ResultsWindow::copyIds);
    connect(button(tr("Export selection…"), "download"), &QPushButton::clicked, this,
            &ResultsWindow::exportSelection);
    QPushButton* clear = button(QString(), "x");
    clear->setToolTip(tr("Clear the selection"));
    clear->setAccessibleName(tr("Clear the selection"));
    // The pile is looked up at the click, since the bar serves all piles and the tab may have
    // changed since it was built. Clearing the selection fires selectionChanged, which hides the
    // bar through updateSelection.
    connect(clear, &QPushButton::clicked, this, [this] {
        const int index = currentPile();
        if (index >= 0 && index < piles_.size() && piles_[index].view)
            piles_[index].view->table()->clearSelection();
    });
    selectionBar_->hide();
    layout_->addWidget(selectionBar_, 0, Qt::AlignHCenter);
}

void ResultsWindow::copyIds() {
    const int index = currentPile();
    const int column = idColumn(index);
    // idColumn gives -1 for a bad index or a pile without a view, so the view can be used without
    // another test below.
    if (column < 0) return;
    const QAbstractItemModel* model = piles_[index].view->model();
    QStringList ids;
    // One line per selected row, in row order; two rows with the same ID give two lines.
    for (int row : selectedRows()) ids.append(fullValue(model, row, column));
    QApplication::clipboard()->setText(ids.join(u'\n'));
}

QString ResultsWindow::csvCell(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // Neutralising comes before quoting, so the test for commas, quotes and line breaks sees the
    // final text, and the outer quotes are not taken for part of the value.
    QString cell =
        QString::fromUtf8(quorvel::formula::neutralise({utf8.constData(), size_t(utf8.size())}));
    // Inner quotes are doubled before the outer ones are added: 5" pipe becomes "5"" pipe", while
    // a plain word stays unquoted.
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r'))
        cell = u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return cell;
}

void ResultsWindow::exportSelection() {
    // The rows are taken once, before any dialog opens, so the number asked about is the number
    // written.
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    const QString title = tr("Export the selected rows");
    // Exactly 100000 rows still go ahead without a question; 100001 ask.
    if (rows.size() > ConfirmRows) {
        QMessageBox ask(QMessageBox::Question, title,
                        tr("%1 rows are selected. Writing them may take a while. Continue?")
                            .arg(DuckTableModel::displayLocale().toString(rows.size())),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        ask.setDefaultButton(QMessageBox::Yes);
        if (ask.exec() != QMessageBox::Yes) return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, title, QDir(folder_).filePath(QStringLiteral("selection.csv")),
        tr("CSV files (*.csv)"));
    if (path.isEmpty()) return;
    bool cancelled = false;
    // A cancelled export also returns false, so the flag is needed to keep a deliberate Cancel
    // from raising the failure message.
    if (!writeSelection(path, rows, &cancelled) && !cancelled)
        engine::warnPlain(this, tr("Export failed"),
                          tr("Couldn't write %1.").arg(QDir::toNativeSeparators(path)));
}

bool ResultsWindow::writeSelection(const QString& path, const QList<int>& rows, bool* cancelled) {
    if (cancelled) *cancelled = false;
    const int index = currentPile();
    if (index < 0 || index >= piles_.size() || !piles_[index].view) return false;
    const QTableView* table = piles_[index].view->table();
    const DuckTableModel* model = piles_[index].view->model();
    const QList<int> columns = visibleColumns(table);
    const QStringList names = model->columnNames();

    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an
    // existing file at this path survives a failure or a cancel.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The UTF-8 byte order mark lets a spreadsheet recognise the encoding. It must stay the first
    // thing in the buffer.
    QByteArray buffer("\xEF\xBB\xBF");
    buffer.reserve(BufferBytes + 65536);
    // A short write counts as a failure, not only an error return.
    auto flush = [&] {
        const bool written = file.write(buffer) == buffer.size();
        buffer.clear();
        return written;
    };
    // A line is added whole before the size is tested, so the buffer can pass BufferBytes by up to
    // one line. The result is false only when a flush was due and failed.
    auto line = [&](const QStringList& cells) {
        buffer += cells.join(u',').toUtf8();
        buffer += '\n';
        return buffer.size() <= BufferBytes || flush();
    };

    QStringList cells;
    // The header row uses the engine's own column names, not the translated labels the grid shows,
    // but passes through csvCell like the data.
    for (int c : columns) cells.append(csvCell(names.value(c)));
    bool ok = line(cells);

    std::unique_ptr<QProgressDialog> progress;
    if (rows.size() > ProgressRows) {
        progress = std::make_unique<QProgressDialog>(tr("Exporting…"), tr("Cancel"), 0,
                                                     int(rows.size()), this);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
        progress->setAutoReset(false);
        progress->setAutoClose(false);
    }
    for (qsizetype i = 0; ok && i < rows.size(); ++i) {
        // With a window-modal dialog, setValue also processes events, which is how a click on
        // Cancel gets noticed. For 20001 rows this runs at 0, 2000 and so on up to 20000, eleven
        // times.
        if (progress && i % 2000 == 0) {
            progress->setValue(int(i));
            if (progress->wasCanceled()) {
                if (cancelled) *cancelled = true;
                file.cancelWriting();
                return false;
            }
        }
        cells.clear();
        for (int c : columns) cells.append(csvCell(fullValue(model, rows[i], c)));
        // A failed write ends the loop through its condition and is handled with the other
        // failures below.
        ok = line(cells);
    }
    // The order matters: the last partial buffer has to be flushed before the commit, and the
    // short circuit keeps commit() from running after any failed write.
    if (!ok || !flush() || !file.commit()) {
        file.cancelWriting();
        return false;
    }
    return true;
}
