// The one widget that shows a table of data: a banner for problems and notes, a search
// box with a live row count, and a table over its own DuckTableModel.
#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>

#include "duckdb_layer.h"

class DuckTableModel;
class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

class GridView : public QWidget {
    Q_OBJECT

  public:
    // How long typing must pause before the search runs.
    static constexpr int SearchDelayMs = 300;

    explicit GridView(const duck::Connection& conn, QWidget* parent = nullptr);

    // Shows an SQL table expression; false with the model's error when it cannot.
    bool setSource(const QString& sql_source, QString* error = nullptr);
    // Rich text in the banner (callers escape what comes from files); an empty text
    // hides it. An error banner carries the property kind="error" for the style sheet.
    void showBanner(const QString& text, bool isError);
    DuckTableModel* model() const { return model_; }
    QTableView* table() const { return table_; }

    // The theme's search icon, made again whenever the palette changes (light or dark);
    // set once at start-up. Without it the search box has no icon.
    static void setSearchIconMaker(std::function<QIcon()> maker);

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void sizeColumns();
    void updateFromModel();
    void showError(const QString& error);
    void runSearch();
    void refreshSearchIcon();
    QString rowsText(qint64 rows) const;

    DuckTableModel* model_;
    QLabel* banner_;
    QLineEdit* search_;
    QAction* searchIcon_ = nullptr;
    QLabel* count_;
    QTableView* table_;
    QTimer* searchTimer_;
    // The banner shows the model's error (and not a note of the caller's).
    bool errorShown_ = false;
};
