#include "gridview.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ducktablemodel.h"

namespace {

std::function<QIcon()>& searchIconMaker() {
    static std::function<QIcon()> maker;
    return maker;
}

}  // namespace

GridView::GridView(const duck::Connection& conn, QWidget* parent)
    : QWidget(parent),
      model_(new DuckTableModel(conn, this)),
      banner_(new QLabel(this)),
      search_(new QLineEdit(this)),
      count_(new QLabel(this)),
      table_(new QTableView(this)),
      searchTimer_(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    banner_->setObjectName("banner");
    banner_->setWordWrap(true);
    banner_->setTextFormat(Qt::RichText);
    banner_->hide();
    layout->addWidget(banner_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 6, 0, 6);
    searchRow->setSpacing(8);
    search_->setPlaceholderText(tr("Search all columns…"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(tr("Search"));
    searchRow->addWidget(search_, 1);
    count_->setObjectName("count");
    searchRow->addWidget(count_);
    layout->addLayout(searchRow);
    refreshSearchIcon();

    table_->setAccessibleName(tr("Data table"));
    table_->setModel(model_);
    // No column is sorted until the person asks; enabling sorting sorts by the indicator.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->setSortingEnabled(true);
    table_->horizontalHeader()->setDefaultSectionSize(140);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->setAlternatingRowColors(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setWordWrap(false);
    layout->addWidget(table_, 1);

    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(SearchDelayMs);
    // textChanged, not textEdited: text set by a program filters as if typed.
    connect(search_, &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));
    connect(searchTimer_, &QTimer::timeout, this, &GridView::runSearch);
    connect(model_, &DuckTableModel::viewChanged, this, &GridView::updateFromModel);
}

void GridView::setSearchIconMaker(std::function<QIcon()> maker) {
    searchIconMaker() = std::move(maker);
}

bool GridView::setSource(const QString& sql_source, QString* error) {
    QString failure;
    const bool shown = model_->setSource(sql_source, &failure);
    sizeColumns();
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    updateFromModel();
    // A source DuckDB cannot even describe leaves the model as it was, without an error
    // of its own; the person still has to see why nothing is shown.
    if (!shown) showError(failure);
    if (!shown && error) *error = failure;
    return shown;
}

void GridView::showError(const QString& error) {
    showBanner(
        tr("<b>Couldn't show this data:</b> %1").arg(error.section('\n', 0, 0).toHtmlEscaped()),
        true);
    errorShown_ = true;
}

void GridView::sizeColumns() {
    QHeaderView* header = table_->horizontalHeader();
    // The style sheet gives the header its own weight; measure in the font it will show.
    header->ensurePolished();
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString name = model_->headerData(c, Qt::Horizontal).toString();
        header->resizeSection(c, std::clamp(metrics.horizontalAdvance(name) + 34, 96, 340));
    }
}

void GridView::runSearch() {
    model_->setSearch(search_->text().trimmed());
}

QString GridView::rowsText(qint64 rows) const {
    return rows == 1 ? tr("1 row")
                     : tr("%1 rows").arg(DuckTableModel::displayLocale().toString(rows));
}

void GridView::updateFromModel() {
    const QString error = model_->lastError();
    if (!error.isEmpty())
        showError(error);
    else if (errorShown_) {
        // The view works again; a note of the caller's would have replaced the error.
        showBanner(QString(), false);
    }
    // A sort that could not be built falls back to the source's order; so does the arrow.
    if (model_->sortColumn() < 0 && table_->horizontalHeader()->sortIndicatorSection() >= 0)
        table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    const QString total = rowsText(model_->sourceRows());
    if (model_->searchText().isEmpty())
        count_->setText(total);
    else
        count_->setText(
            tr("%1 of %2")
                .arg(DuckTableModel::displayLocale().toString(model_->viewRows()), total));
}

void GridView::showBanner(const QString& text, bool isError) {
    errorShown_ = false;
    banner_->setProperty("kind", isError ? QStringLiteral("error") : QString());
    banner_->style()->unpolish(banner_);
    banner_->style()->polish(banner_);
    banner_->setText(text);
    banner_->setVisible(!text.isEmpty());
}

void GridView::refreshSearchIcon() {
    if (!searchIconMaker()) return;
    const QIcon icon = searchIconMaker()();
    if (searchIcon_)
        searchIcon_->setIcon(icon);
    else
        searchIcon_ = search_->addAction(icon, QLineEdit::LeadingPosition);
}

void GridView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshSearchIcon();
    QWidget::changeEvent(event);
}

// Hidden widgets are not told of palette changes; a page shown again after a switch
// between light and dark would keep the old icon.
void GridView::showEvent(QShowEvent* event) {
    refreshSearchIcon();
    QWidget::showEvent(event);
}
