// One finished review, shown from its results folder: a header with the review's title
// and the way out to its files and report, why the totals differ, the engine's warnings,
// one button per pile with its count, the rows of the chosen pile, a panel comparing one
// row side by side, and a bar for copying and exporting the selected rows. Everything is
// read from the folder; a pile's file is opened only when the pile is first shown.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "duckdb_layer.h"

class ComparePanel;
class GridView;
class QFrame;
class QJsonObject;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

class ResultsWindow : public QWidget {
    Q_OBJECT

  public:
    struct Pile {
        QString key;
        QString label;
        qint64 count = 0;
        QString fileBase;  // the file's name without its extension
        QString source;    // the table expression, empty when no file DuckDB reads is there
        GridView* view = nullptr;
        QLabel* empty = nullptr;
        QPushButton* button = nullptr;
    };

    // Selections beyond this many rows ask first; beyond ProgressRows writing shows
    // its progress.
    static constexpr qint64 ConfirmRows = 100000;
    static constexpr qint64 ProgressRows = 20000;
    static constexpr qint64 BufferBytes = 262144;

    ResultsWindow(const duck::Connection& database, const QString& folder,
                  QWidget* parent = nullptr);

    bool ok() const { return ok_; }
    QString error() const { return error_; }
    QString folder() const { return folder_; }
    QString recipeName() const { return recipe_; }
    const QList<Pile>& piles() const { return piles_; }
    int currentPile() const;
    ComparePanel* comparePanel() const { return compare_; }

    void showCompare(int pileIndex, int row);
    void step(int delta);

    // The selected rows of the current pile, each once, in row order.
    QList<int> selectedRows() const;
    // The column of a pile whose value names a row (for "Copy IDs" and the compare title).
    int idColumn(int pileIndex) const;
    void copyIds();
    // Asks for a file and writes the selected rows there.
    void exportSelection();
    // Writes `rows` of the current pile as CSV to `path` through a save file; false
    // when nothing was written (`cancelled` tells a person's Cancel from a failure).
    bool writeSelection(const QString& path, const QList<int>& rows, bool* cancelled = nullptr);
    // A cell of an exported CSV: safe from spreadsheet formulas, quoted when needed.
    static QString csvCell(const QString& value);

    // The engine's English column header as this window shows it.
    static QString headerLabel(const QString& name);

  signals:
    void rerunRequested(const QString& recipe);
    void backRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The explanation above the piles takes at most half of the window's height,
    // and never less than this when it needs it.
    static constexpr int MinExplanationHeight = 120;

    bool readFolder();
    void fitExplanation();
    void fail(const QString& message);
    QWidget* buildHeader();
    QFrame* buildWarnings(const QJsonObject& document);
    void readPiles(const QJsonObject& document);
    QWidget* buildPileButtons();
    void buildPilePages();
    QPushButton* pileButton(int index);
    void buildSelectionBar();
    void showPile(int index);
    void arrangeView(Pile& pile, const QString& sql_source);
    void updateSelection();
    QString sideColumn(const QString& label, const QString& column) const;
    qint64 selectedCount() const;

    duck::ConnectionRef database_;
    QString folder_;
    bool ok_ = false;
    QString error_;

    QString recipe_;
    QString leftLabel_ = QStringLiteral("Left");
    QString rightLabel_ = QStringLiteral("Right");
    QStringList leftKeys_, rightKeys_;
    QList<QPair<QString, QString>> comparePairs_;
    bool matchedByName_ = false;
    bool hasSimilarNames_ = false;
    qint64 leftRows_ = 0, rightRows_ = 0, matched_ = 0;
    QString summaryPath_;

    QVBoxLayout* layout_ = nullptr;
    QList<Pile> piles_;
    QScrollArea* explanation_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    ComparePanel* compare_ = nullptr;
    QFrame* selectionBar_ = nullptr;
    QLabel* selectionCount_ = nullptr;
};
