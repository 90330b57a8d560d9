// The application's only top-level window: a navigation rail on the left switching the
// pages stacked on the right, and every way of opening something routed to its page.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include "duckdb_layer.h"

class QButtonGroup;
class QFont;
class QFontMetrics;
class QFrame;
class QLabel;
class QStackedWidget;
class QToolButton;
class WelcomePage;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Page numbers, stored on each rail button as the property `page`.
    enum Page { StartPage = 0, ReviewsPage = 1, RecipesPage = 2, FilesPage = 3, SettingsPage = 5 };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void showPage(int page);
    void openFile(const QString& path);
    // Two paths start a review with both; any other number opens each file in turn.
    void openFiles(const QStringList& paths);
    void openResults(const QString& folder);
    void showReviewsList();
    void newReview(const QString& recipe);
    void openResultsDialog();

    // The rail's font: the window font at 11 px, weight 600.
    static QFont railFont(const QFont& windowFont);
    // A label wider than 63 px broken at the one space that gives the narrowest widest
    // line; a label without a space stays as it is.
    static QString railLabel(const QString& text, const QFontMetrics& metrics);
    // The widest line of all wrapped labels + 21, from 84 to 120 px.
    static int railWidth(const QStringList& labels, const QFontMetrics& metrics);
    // "12,345 rows · 10 columns · header on line 1" in the system's number format.
    static QString fileSubtitle(qint64 rows, qint64 columns, int headerLine);
    // The warning for a file that a spreadsheet cannot hold; empty when it fits.
    static QString excelLimitBanner(qint64 rows);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void buildActions();
    void buildPages();
    QFrame* buildRail();
    QToolButton* addRailButton(QLayout* layout, const QString& label, const QString& icon, int page,
                               const char* objectName, int iconSize, int minimumHeight);
    void recolorRail();
    void openFileDialog();
    void connectWelcome();
    void reviewDone(const QString& dir, const QString& left, const QString& right);

    duck::Connection db_;  // shared by every file page
    QStackedWidget* pages_ = nullptr;
    WelcomePage* welcome_ = nullptr;
    QStackedWidget* reviews_ = nullptr;
    QWidget* recipesHolder_ = nullptr;
    QStackedWidget* files_ = nullptr;
    QWidget* settingsHolder_ = nullptr;

    QButtonGroup* railGroup_ = nullptr;
    QList<QPair<QToolButton*, QString>> railIcons_;
    QToolButton* appearanceButton_ = nullptr;
    QLabel* brandMark_ = nullptr;
};
