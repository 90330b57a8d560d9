// The modal dialog that runs every saved recipe on one folder of files: a card per recipe
// as each finishes, then one summary line, and a way to open any finished review.
#pragma once

#include <QDialog>

#include "engine_stores.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class RunAllDialog : public QDialog {
    Q_OBJECT
  public:
    explicit RunAllDialog(QWidget* parent = nullptr);
    void setFolder(const QString& path);
    // The results folder whose "Open review" was clicked; empty otherwise.
    QString reviewToOpen() const { return reviewToOpen_; }
    QString resultsFolder() const { return resultsFolder_; }
    // "<results home>/Run all yyyy-MM-dd HHmmss", numbered " (2)" and on when it exists.
    static QString runAllResultsFolder();

  public slots:
    void runAll();

  private:
    void chooseFolder();
    void clearCards();
    void addCard(const engine::RunAllRecipe& recipe);
    void showError(const QString& text);

    QLineEdit* folder_ = nullptr;
    QPushButton* go_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* openResults_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    QString resultsFolder_;
    QString reviewToOpen_;
};
