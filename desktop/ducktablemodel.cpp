/*
 * Shows the rows of an SQL table expression in Qt views by keeping a numbered table in DuckDB and
 * reading pages from it on demand. setSource() must come first: it learns the columns and calls
 * buildView(), and later changes of search or sort reach buildView() through rebuild().
 * buildView() empties the page cache and replaces the numbered table, so row numbers and cached
 * pages belong to the same view. data() gets its cells through row(), which fills the cache with
 * readPage(). The font of figures and the tint of marked cells are shared by all models of the
 * process.
 */
#include "ducktablemodel.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <atomic>
#include <climits>

namespace {

// A function-local static is created on first use, so setDataFont() does not depend on the order
// in which static objects are initialised.
std::optional<QFont>& dataFontSlot() {
    static std::optional<QFont> font;
    return font;
}

std::function<QColor(const QString&)>& pileTintSlot() {
    static std::function<QColor(const QString&)> tint;
    return tint;
}

const QFont& dataFont() {
    std::optional<QFont>& font = dataFontSlot();
    if (!font) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Qt reports -1 here when the application font is sized in pixels; the fixed font then
        // keeps its own size.
        const qreal size = QGuiApplication::font().pointSizeF();
        if (size > 0) fixed.setPointSizeF(size * 0.95);
        font = fixed;
    }
    return *font;
}

// Only the text form of a type is known here, as DESCRIBE gives it.
const QStringList& numericTypeNames() {
    static const QStringList names = {
        "DOUBLE",  "FLOAT",    "REAL",      "NUMBER",   "TINYINT", "SMALLINT", "INTEGER", "BIGINT",
        "HUGEINT", "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT", "UHUGEINT", "BIGNUM",  "VARINT"};
    return names;
}

// The file's own row position, which DuckDB's Parquet reader adds when asked.
const QString PositionColumn = QStringLiteral("file_row_number");

// "read_parquet('<one file>')" read with its row positions; empty for any other source,
// for a pattern that may name several files (positions would repeat), and for a file
// that already has a column of that name.
QString positionalScanOf(const QString& source, const QStringList& columns) {
    // The pattern accepts a single quoted literal and nothing else, with '' inside it as an
    // escaped quote. A list of files or a second argument does not match, and such a source takes
    // the copying path.
    static const QRegularExpression single(QStringLiteral("^read_parquet\\(('(?:[^']|'')*')\\)$"));
    const QRegularExpressionMatch match = single.match(source);
    if (!match.hasMatch()) return QString();
    const QString literal = match.captured(1);
    if (literal.contains(QRegularExpression(QStringLiteral("[*?\\[{]")))) return QString();
    for (const QString& column : columns)
        if (column.compare(PositionColumn, Qt::CaseInsensitive) == 0) return QString();
    return "read_parquet(" + literal + ", " + PositionColumn + " = true)";
}

// A search text goes into SQL as a literal; a NUL would end the statement's text early.
QString searchLiteral(const QString& text) {
    // Lowered here because fromPart() compares with lower() of the cell; without it a search
    // containing capitals would find nothing.
    QString clean = text.toLower();
    clean.remove(QChar(u'\0'));
    return duck::quoteLiteral(clean);
}

}  // namespace

DuckTableModel::DuckTableModel(const duck::Connection& conn, QObject* parent)
    : QAbstractTableModel(parent), conn_(conn) {
    // The number keeps the tables of several models on one connection apart; a shared name would
    // let one model replace or drop another's view.
    static std::atomic<qint64> counter{0};
    table_ = QStringLiteral("__view_%1").arg(++counter);
}

DuckTableModel::~DuckTableModel() {
    // Once the database is closed, lock() gives an empty connection and exec() merely returns
    // false.
    duck::exec(conn_.lock(), "DROP TABLE IF EXISTS " + duck::quoteIdent(table_));
}

QLocale DuckTableModel::displayLocale() {
    static const QLocale locale = QLocale::system().language() == QLocale::C
                                      ? QLocale(QLocale::English, QLocale::UnitedStates)
                                      : QLocale::system();
    return locale;
}

QString DuckTableModel::formatNumber(const QString& text, const QLocale& locale) {
    static const QRegularExpression plain(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch match = plain.match(text);
    if (!match.hasMatch()) return text;
    const QString whole = match.captured(2);
    const QString group = locale.groupSeparator();
    QString out = match.captured(1);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes in wherever the number of digits still to come is a multiple of three.
        // For "1234567" that is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567 with a
        // comma as separator. The test i > 0 keeps "123" from starting with one.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += group;
        out += whole[i];
    }
    // "500" is cut to "50" and "1250" to "125", while "5" stays as it is: zeros are dropped, never
    // added.
    QString fraction = match.captured(3);
    while (fraction.size() > 2 && fraction.endsWith(u'0')) fraction.chop(1);
    if (!fraction.isEmpty()) out += locale.decimalPoint() + fraction;
    return out;
}

bool DuckTableModel::isNumericType(const QString& duckdbType) {
    // DESCRIBE gives decimals with width and scale, as in DECIMAL(18,2), so they are matched by
    // prefix and the other types by their full name.
    return duckdbType.startsWith(QStringLiteral("DECIMAL")) ||
           numericTypeNames().contains(duckdbType);
}

bool DuckTableModel::looksNumeric(const QList<std::optional<QString>>& samples) {
    // Lets through amounts as people write them, such as "$1,234.50", "(12.00)", "15%" and "12-".
    // A date like "2024-01-05" fails, because a minus sign may stand only before the first digit
    // or at the very end.
    static const QRegularExpression number(
        QStringLiteral("^[\\s$\u00A3\u20AC(+-]*\\d[\\d.,\\s]*[)%\u20AC]?\\s*-?$"));
    qsizetype considered = 0, numbers = 0;
    for (const std::optional<QString>& value : samples) {
        if (!value || value->trimmed().isEmpty()) continue;
        ++considered;
        if (number.match(*value).hasMatch()) ++numbers;
    }
    // Integer arithmetic for the 90 % rule: 9 of 10 passes (90 >= 90), 8 of 9 does not (80 >= 81
    // is false). With no non-blank sample the column counts as text.
    return considered > 0 && numbers * 10 >= considered * 9;
}

void DuckTableModel::setDataFont(const QFont& font) {
    dataFontSlot() = font;
}

void DuckTableModel::setPileTint(std::function<QColor(const QString& pile)> tint) {
    pileTintSlot() = std::move(tint);
}

bool DuckTableModel::setSource(const QString& sql_source, QString* error) {
    const duck::Connection conn = conn_.lock();
    // DESCRIBE checks the source before any member is touched, so a source DuckDB rejects leaves
    // the previous view in place and sends no reset.
    const duck::QueryResult description = duck::query(conn, "DESCRIBE SELECT * FROM " + sql_source);
    if (!description.ok) {
        if (error) *error = description.error;
        return false;
    }

    beginResetModel();
    // search_ is kept, so a search set earlier also filters the new source; sourceRows() still
    // counts the unfiltered rows.
    source_ = sql_source;
    columns_.clear();
    types_.clear();
    for (const duck::Row& field : description.rows) {
        columns_.append(field.value(0).value_or(QString()));
        types_.append(field.value(1).value_or(QString()));
    }
    numericType_.clear();
    for (const QString& type : types_) numericType_.append(isNumericType(type));
    // A new source has columns of its own; an old sort column would name another one.
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    positionalScan_ = positionalScanOf(sql_source, columns_);
    // The positional table holds just __i and __r, so its index name cannot clash. The other kind
    // copies the source's columns beside the index and needs a name that none of them uses.
    indexColumn_ = positionalScan_.isEmpty() ? rowNumberColumn() : QStringLiteral("__i");

    const duck::Scalar total = duck::scalar(conn, "SELECT count(*) FROM " + sql_source);
    total_ = total.ok ? total.value : 0;

    // These rows feed looksNumeric() for each column. If the query fails there are no samples, and
    // columns then count as numeric by their type alone.
    const duck::QueryResult sample =
        duck::query(conn, "SELECT * FROM " + sql_source + " LIMIT 200");
    numericLooking_.clear();
    for (qsizetype c = 0; c < columns_.size(); ++c) {
        QList<std::optional<QString>> values;
        for (const duck::Row& row : sample.rows) values.append(row.value(c));
        numericLooking_.append(looksNumeric(values));
    }

    // Must run before endResetModel(), because attached views ask for the row count and cells as
    // soon as the reset ends.
    const bool built = buildView();
    endResetModel();
    emit viewChanged();
    if (!built && error) *error = error_;
    return built;
}

QString DuckTableModel::rowNumberColumn() const {
    // DuckDB compares names without regard to case, so a source column "__I" would clash.
    QString name = QStringLiteral("__i");
    // With source columns "__I" and "__i_1" the first two tries are taken and the result is
    // "__i_2". The loop ends because the source has finitely many columns.
    for (int n = 1;; ++n) {
        const bool taken = std::any_of(columns_.begin(), columns_.end(), [&](const QString& c) {
            return c.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!taken) return name;
        name = QStringLiteral("__i_%1").arg(n);
    }
}

QString DuckTableModel::fromPart(const QString& scan) const {
    QString filter;
    if (!search_.isEmpty()) {
        const QString needle = searchLiteral(search_);
        QStringList terms;
        // A row is kept when at least one column contains the text. The cast lets numbers and
        // dates be searched in DuckDB's text form, so 1234.5 is found by "1234" but not by the
        // displayed "1,234". A null cell yields null, which WHERE does not count as a match.
        for (const QString& column : columns_)
            terms.append("contains(lower(CAST(" + duck::quoteIdent(column) + " AS VARCHAR)), " +
                         needle + ")");
        filter = " WHERE " + terms.join(" OR ");
    }
    return " FROM " + scan + filter;
}

// The caller must pass a valid column index. In a text column "1,200" sorts as 1200 and so comes
// after "30"; "n/a" has no numeric value and goes behind the numbers in either direction. The
// second key orders those leftovers, and texts of equal value, as text.
QString DuckTableModel::orderKeys(int column) const {
    const QString name = duck::quoteIdent(columns_[column]);
    const QString order = sortOrder_ == Qt::DescendingOrder ? "DESC" : "ASC";
    // Text columns often hold numbers: those sort by value, the rest after them as text.
    if (types_[column] == "VARCHAR")
        return QStringLiteral("TRY_CAST(replace(%1, ',', '') AS DOUBLE) %2 NULLS LAST, %1 %2")
            .arg(name, order);
    return QStringLiteral("%1 %2 NULLS LAST").arg(name, order);
}

// row_number() starts at 1, hence the - 1 that makes the index match Qt's rows from 0. The
// positional form stores just the index and the file position; the other form copies the cells
// too.
QString DuckTableModel::numberingStatement(const QString& orderBy) const {
    const QString head = "CREATE OR REPLACE TABLE " + duck::quoteIdent(table_) + " AS SELECT ";
    if (positionalScan_.isEmpty())
        return head + "row_number() OVER (" + (orderBy.isEmpty() ? "" : "ORDER BY " + orderBy) +
               ") - 1 AS " + duck::quoteIdent(indexColumn_) + ", *" + fromPart(source_);
    const QString positions = PositionColumn + " AS __r" + fromPart(positionalScan_);
    // The whole file in its own order: its positions already number the rows.
    if (orderBy.isEmpty() && search_.isEmpty())
        return head + PositionColumn + " AS __i, " + positions;
    // Rows that sort alike keep the file's order.
    return head + "row_number() OVER (ORDER BY " +
           (orderBy.isEmpty() ? PositionColumn : orderBy + ", " + PositionColumn) +
           ") - 1 AS __i, " + positions;
}

// Tries the sorted view first and falls back to the source's own order if that statement fails, so
// a column that cannot be sorted still leaves a usable view. sortColumn_ is then -1, and
// sortColumn() reports what is really shown. Callers wrap this in a model reset, since it changes
// rows_ and drops the pages.
bool DuckTableModel::buildView() {
    pages_.clear();
    pageOrder_.clear();
    const duck::Connection conn = conn_.lock();
    QString failure;
    bool built = false;
    if (sortColumn_ >= 0 && sortColumn_ < columns_.size()) {
        built = duck::exec(conn, numberingStatement(orderKeys(sortColumn_)), &failure);
        if (!built) sortColumn_ = -1;
    } else {
        sortColumn_ = -1;
    }
    if (!built) built = duck::exec(conn, numberingStatement(QString()), &failure);
    if (!built) {
        // What an earlier search or sort left behind is not this view; let it go.
        duck::exec(conn, "DROP TABLE IF EXISTS " + duck::quoteIdent(table_));
        rows_ = 0;
        error_ = failure;
        return false;
    }
    const duck::Scalar count =
        duck::scalar(conn, "SELECT count(*) FROM " + duck::quoteIdent(table_));
    rows_ = count.ok ? count.value : 0;
    error_.clear();
    return true;
}

void DuckTableModel::rebuild() {
    // Before a source is set there is nothing to number; a search text given that early is stored
    // and used by the first setSource().
    if (source_.isEmpty()) return;
    beginResetModel();
    buildView();
    endResetModel();
    emit viewChanged();
}

void DuckTableModel::setSearch(const QString& text) {
    if (text == search_) return;
    search_ = text;
    rebuild();
}

void DuckTableModel::sort(int column, Qt::SortOrder order) {
    // Any index outside the columns means no sort. The next line then ignores the order when no
    // column is sorted, because changing it could not alter the view.
    if (column < 0 || column >= columns_.size()) column = -1;
    if (column == sortColumn_ && (column < 0 || order == sortOrder_)) return;
    sortColumn_ = column;
    sortOrder_ = order;
    rebuild();
}

void DuckTableModel::setHeaderLabels(const QHash<QString, QString>& labels) {
    labels_ = labels;
    if (!columns_.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DuckTableModel::setDiffMarking(int reasonColumn, const QHash<int, QStringList>& fieldsByColumn,
                                    const QString& pile) {
    reasonColumn_ = reasonColumn < 0 ? -1 : reasonColumn;
    fieldsByColumn_ = fieldsByColumn;
    markPile_ = pile;
    // Marks are worked out in data() and not stored, so a repaint of the whole range is enough and
    // the numbered table stays as it is.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, MarkedPileRole});
}

int DuckTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Qt counts rows in int, so a larger view is cut at INT_MAX here while viewRows() gives the
    // full number.
    return static_cast<int>(std::min<qint64>(rows_, INT_MAX));
}

int DuckTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

bool DuckTableModel::isNumericColumn(int column) const {
    // The bounds check must come first, because numericType_ is indexed directly.
    return column >= 0 && column < columns_.size() &&
           (numericType_[column] || numericLooking_.value(column));
}

bool DuckTableModel::isRightAligned(int column) const {
    return isNumericColumn(column);
}

// Row 1300 lies on page 2 (1300 / 512) at position 276. The pointer refers to the cache itself, so
// use it before the next call of row(), which may load or evict a page. Null means the page has no
// such row, as after a failed read.
const duck::Row* DuckTableModel::row(int r) const {
    const qint64 number = r / PageRows;
    auto found = pages_.find(number);
    if (found == pages_.end()) {
        // A failed read is kept as an empty page, so that painting does not ask again
        // for every cell; the next rebuild drops it.
        while (pages_.size() >= MaxPages) pages_.remove(pageOrder_.takeLast());
        found = pages_.insert(number, Page{readPage(number * PageRows)});
        // The front of pageOrder_ is the page used last, so takeLast() above evicts the one unused
        // for longest. Each number in the list has its entry in pages_, and the two must change
        // together.
        pageOrder_.prepend(number);
    } else if (pageOrder_.first() != number) {
        pageOrder_.removeOne(number);
        pageOrder_.prepend(number);
    }
    const int position = r % PageRows;
    return position < found->rows.size() ? &found->rows[position] : nullptr;
}

QList<duck::Row> DuckTableModel::readPage(qint64 first) const {
    if (!positionalScan_.isEmpty()) return readPositions(first);
    const duck::QueryResult result = duck::query(
        conn_.lock(), QStringLiteral("SELECT * EXCLUDE (%1) FROM %2 WHERE %1 >= %3 AND %1 < %4 "
                                     "ORDER BY %1")
                          .arg(duck::quoteIdent(indexColumn_), duck::quoteIdent(table_))
                          .arg(first)
                          .arg(first + PageRows));
    return result.rows;
}

// The page's positions first, then those rows of the file. A join would scan the whole
// file for positions scattered by a sort; a list of constants lets the reader skip the
// cells of every other row.
QList<duck::Row> DuckTableModel::readPositions(qint64 first) const {
    // One locked connection serves both queries, so the database cannot close between them.
    const duck::Connection conn = conn_.lock();
    const duck::QueryResult positions = duck::query(
        conn, QStringLiteral("SELECT __r FROM %1 WHERE __i >= %2 AND __i < %3 ORDER BY __i")
                  .arg(duck::quoteIdent(table_))
                  .arg(first)
                  .arg(first + PageRows));
    if (!positions.ok || positions.rows.isEmpty()) return {};
    QHash<qint64, qsizetype> slot;
    QStringList list;
    for (const duck::Row& row : positions.rows) {
        const qint64 position = row.value(0).value_or(QString()).toLongLong();
        // Remembers where each file position belongs on the page: positions 9000, 12 and 57 get
        // slots 0, 1 and 2. The IN query below promises no order, and this map restores it.
        slot.insert(position, slot.size());
        list.append(QString::number(position));
    }
    const duck::QueryResult cells =
        duck::query(conn, QStringLiteral("SELECT %1, * EXCLUDE (%1) FROM %2 WHERE %1 IN (%3)")
                              .arg(PositionColumn, positionalScan_, list.join(',')));
    if (!cells.ok) return {};
    // Sized in advance so that rows can be placed by slot. A position the second query does not
    // return leaves an empty row, whose cells data() shows as blank.
    QList<duck::Row> rows(positions.rows.size());
    for (duck::Row row : cells.rows) {
        const auto at = slot.constFind(row.value(0).value_or(QString()).toLongLong());
        if (at == slot.constEnd()) continue;
        // Takes off the leading position column, so that the cells line up with columns_ again.
        row.removeFirst();
        rows[*at] = std::move(row);
    }
    return rows;
}

bool DuckTableModel::isMarked(int r, int column) const {
    if (reasonColumn_ < 0 || reasonColumn_ >= columns_.size()) return false;
    // Looked up before the row is fetched, so that columns without fields cost no page read.
    const auto fields = fieldsByColumn_.find(column);
    if (fields == fieldsByColumn_.end()) return false;
    const duck::Row* cells = row(r);
    if (!cells) return false;
    // A reason "amount; date" marks the cell of a column whose fields include "date". The parts
    // are compared whole and with regard to case, so "dat" or "Date" does not match.
    const std::optional<QString> reason = cells->value(reasonColumn_);
    if (!reason) return false;
    for (const QString& part : reason->split(QStringLiteral("; ")))
        if (fields->contains(part.trimmed())) return true;
    return false;
}

QVariant DuckTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const duck::Row* cells = row(index.row());
            if (!cells) return {};
            const std::optional<QString> value = cells->value(column);
            if (!value) return {};
            // Grouping is applied by declared type alone. Text that merely looks numeric is
            // right-aligned but shown as stored, and the tooltip gives the ungrouped value in both
            // cases.
            if (role == Qt::DisplayRole && numericType_[column])
                return formatNumber(*value, displayLocale());
            return *value;
        }
        case Qt::TextAlignmentRole:
            return int((isRightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) |
                       Qt::AlignVCenter);
        case Qt::FontRole:
            return isRightAligned(column) ? QVariant(dataFont()) : QVariant();
        case Qt::BackgroundRole:
            // The tint is tested first, because calling an empty std::function throws; it also
            // spares the lookup of marks when no tint is set.
            if (pileTintSlot() && isMarked(index.row(), column)) return pileTintSlot()(markPile_);
            return {};
        case MarkedPileRole:
            return isMarked(index.row(), column) ? QVariant(markPile_) : QVariant();
        default:
            return {};
    }
}

QVariant DuckTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole) {
        if (orientation == Qt::Horizontal && section >= 0 && section < columns_.size())
            return labels_.value(columns_[section], columns_[section]);
        // Rows are numbered from 1 for people, in 64 bits so that adding 1 to the largest int
        // cannot overflow.
        if (orientation == Qt::Vertical && section >= 0) return qint64(section) + 1;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
