// The start page, where a review begins: the embedded reconcile form, the latest
// reviews, the saved recipes and one file to look through. The page runs nothing; every
// action leaves it as a signal for the main window.
#pragma once

#include <QJsonArray>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QMimeData;
class QVBoxLayout;
class ReconcileDialog;

class WelcomePage : public QWidget {
    Q_OBJECT
  public:
    explicit WelcomePage(QWidget* parent = nullptr);

    // Replaces the embedded form by a new one, set to the saved recipe `recipe` when given.
    void resetReviewForm(const QString& recipe);
    ReconcileDialog* reviewForm() const { return form_; }

    static void addRecentFile(const QString& path);
    static QStringList existingRecentFiles();
    // The folder that holds one results folder per review.
    static QString resultsHome();
    // The local files among dropped data, in their order; web links are left out.
    static QStringList localPaths(const QMimeData* data);

  signals:
    void openFileRequested();
    void reconcileRequested(const QString& recipe);
    void openPath(const QString& path);
    void openResultsDir(const QString& dir);
    void filesDropped(const QStringList& paths);
    void reviewReady(const QString& dir, const QString& left, const QString& right);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QWidget* buildHeading();
    QWidget* buildReviews();
    QWidget* buildRecipes();
    void fillRecipeCards();
    void clearRecipeCards();

    QVBoxLayout* column_ = nullptr;
    ReconcileDialog* form_ = nullptr;
    QVBoxLayout* recipes_ = nullptr;
    QLabel* recipeStatus_ = nullptr;
    QList<QWidget*> recipeCards_;
    // The list the cards show; none while the section shows a status line.
    std::optional<QJsonArray> shownRecipes_;
};
