// The Recipes page: the saved recipes as cards that start a review with one, and the way
// to run them all at once. Built afresh on every visit from the engine bridge's list.
#pragma once

#include <QJsonArray>
#include <QWidget>
#include <optional>

class MainWindow;

class RecipesPage : public QWidget {
    Q_OBJECT
  public:
    explicit RecipesPage(QWidget* parent = nullptr);
    // "%1 ↔ %2" of every key pair, then of every compared pair.
    static QStringList columnPairs(const QJsonObject& recipe);

  signals:
    // A recipe card was clicked: start a review with that recipe.
    void reviewRequested(const QString& recipe);
    // "Run all recipes…" ended with "Open review" on a card.
    void openResultsRequested(const QString& folder);
    // The recipe list differs from the one shown (arrived, changed or became unavailable).
    void outdated();

  private:
    void runAllRecipes();

    std::optional<QJsonArray> shown_;
    bool unavailableShown_ = false;
};

QWidget* buildRecipesPage(MainWindow* window);
