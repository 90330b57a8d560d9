// An item model over any table DuckDB can read (a cleaned copy, a result pile). The
// table is never loaded: each search or sort materialises one numbered table inside
// DuckDB, and only the 512-row pages on screen are read, at most 32 of them kept. For a
// single Parquet file the numbered table holds only row positions and each page is read
// from the file, so a sorted million rows costs DuckDB tens of MB instead of a copy.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "duckdb_layer.h"

class DuckTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // For a cell that difference marking tints: the marking pile's name, so that a
    // delegate or a test can tell marked cells without knowing the colours.
    static constexpr int MarkedPileRole = Qt::UserRole + 1;
    static constexpr int PageRows = 512;
    static constexpr int MaxPages = 32;

    // The connection must stay open while the model is in use; a model that outlives it
    // answers with empty pages and leaves the (already gone) database alone.
    explicit DuckTableModel(const duck::Connection& conn, QObject* parent = nullptr);
    ~DuckTableModel() override;

    // `sql_source` is an SQL table expression such as read_parquet('…'), built by the
    // caller with quoteLiteral. False with DuckDB's message when it cannot be shown.
    bool setSource(const QString& sql_source, QString* error = nullptr);
    void setSearch(const QString& text);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void setHeaderLabels(const QHash<QString, QString>& labels);
    // Tints a cell when one of the fields its column stands for is listed in the row's
    // reason cell (fields separated by "; "). A reasonColumn below 0 turns marking off.
    void setDiffMarking(int reasonColumn, const QHash<int, QStringList>& fieldsByColumn,
                        const QString& pile);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The numbered table: "__i" numbers the view's rows from 0; with the cells of the
    // source, or for a single Parquet file with "__r", the file's row position.
    QString tableName() const { return table_; }
    QStringList columnNames() const { return columns_; }
    QStringList columnTypes() const { return types_; }
    bool isNumericColumn(int column) const;
    QString searchText() const { return search_; }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Rows of the current view and of the whole source, beyond what rowCount can say.
    qint64 viewRows() const { return rows_; }
    qint64 sourceRows() const { return total_; }
    // The last failure of building the view; empty when it was built.
    QString lastError() const { return error_; }
    // How many pages are held, for checks of the page cache.
    int cachedPages() const { return static_cast<int>(pages_.size()); }

    // Numbers as people read them: the system locale, or English (United States) when the
    // system has only the C locale.
    static QLocale displayLocale();
    // A plain decimal ("-1234567.500") with group separators, its fraction's trailing
    // zeros dropped down to two digits ("-1,234,567.50"); any other text unchanged.
    static QString formatNumber(const QString& text, const QLocale& locale);
    static bool isNumericType(const QString& duckdbType);
    // Whether sampled values look like numbers (at least 90 % of the non-blank ones).
    static bool looksNumeric(const QList<std::optional<QString>>& samples);

    // The look the theme lends the model, set once at start-up: the font of figures, and
    // the tint of a pile for marked cells. Until then figures use the system's fixed
    // font and marked cells carry no background.
    static void setDataFont(const QFont& font);
    static void setPileTint(std::function<QColor(const QString& pile)> tint);

  signals:
    // After every rebuild of the view, once the model has been reset.
    void viewChanged();

  private:
    struct Page {
        QList<duck::Row> rows;
    };

    bool buildView();
    void rebuild();
    QString fromPart(const QString& scan) const;
    QString orderKeys(int column) const;
    // The statement that numbers the view's rows by an ORDER BY list, or in the source's
    // own order when it is empty.
    QString numberingStatement(const QString& orderBy) const;
    QString rowNumberColumn() const;
    QList<duck::Row> readPage(qint64 first) const;
    QList<duck::Row> readPositions(qint64 first) const;
    const duck::Row* row(int r) const;
    bool isMarked(int r, int column) const;
    bool isRightAligned(int column) const;

    duck::ConnectionRef conn_;
    QString table_;
    QString source_;
    QStringList columns_;
    QStringList types_;
    QList<bool> numericLooking_;
    QList<bool> numericType_;
    QHash<QString, QString> labels_;
    QString search_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    qint64 rows_ = 0;
    qint64 total_ = 0;
    QString error_;
    QString indexColumn_;
    // A single Parquet file is read again for every page by row position, so that its
    // numbered table holds two integers a row instead of a copy of every cell: the file
    // with a column of its row positions. Empty for any other kind of source.
    QString positionalScan_;

    int reasonColumn_ = -1;
    QHash<int, QStringList> fieldsByColumn_;
    QString markPile_;

    // Pages by number, and their use order with the most recent first.
    mutable QHash<qint64, Page> pages_;
    mutable QList<qint64> pageOrder_;
};
