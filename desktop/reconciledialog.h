// The form in which a person sets up one review: the two files and their names, which
// columns line up (guessed from the headers, then detected by the engine and shown as a
// match card), tolerances and rarer options, an optional recipe name; then the engine's
// run into a new results folder. A dialog of its own, or embedded in the start page.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QStringList>

#include "cache.h"
#include "duckdb_layer.h"

class FormGrid;
class MatchCard;
class MorePanel;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class ReconcileDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ReconcileDialog(QWidget* parent = nullptr, const QString& firstFile = QString());
    ~ReconcileDialog() override;

    void setEmbedded(bool embedded);
    void setFile(bool first, const QString& path);
    void setFiles(const QString& first, const QString& second);
    void loadRecipe(const QString& name);

    QString firstPath() const;
    QString secondPath() const;
    QString resultsDir() const { return resultsDir_; }

    // For the screenshot mode: "more" opens the more options and scrolls to them; "error"
    // also gives both files one name and asks for a rates file nobody chose.
    void showState(const QString& state);

    // The open problems, in the order they are listed to the person.
    QStringList problems() const;
    // The engine's arguments for a run into `folder`.
    QStringList runArguments(const QString& folder) const;
    // Makes the new results folder for a review named `base` at `now` in `home`; empty
    // when none could be made.
    static QString makeResultsFolder(const QString& home, const QString& base,
                                     const QDateTime& now);
    // A column name as the engine's pair options read it: "\", "=" and ":" escaped.
    static QString escapeColumn(const QString& name);
    // The name of a side made from its file's name.
    static QString sideName(const QString& path);
    // An amount tolerance as the engine reads it: "0.01", or "1.25%".
    static QString toleranceText(double value, bool percent);

  private:
    struct Side {
        QLineEdit* path = nullptr;
        QLineEdit* name = nullptr;
        bool nameTyped = false;
        QString copy;
        QLabel* fileName = nullptr;
        QLabel* folder = nullptr;
        QLabel* info = nullptr;
        QComboBox* key = nullptr;
        QComboBox* amount = nullptr;
        QComboBox* date = nullptr;
    };

    QWidget* buildFileCard(int side);
    QWidget* buildColumnSection();
    void chooseFile(int side);
    void showFile(int side, const QString& path, qint64 rows, qsizetype columns, int headerLine);
    void resetDetection();
    void guessColumns(int side, const QStringList& columns);
    void detect();
    void applyDetection(const QJsonObject& reply);
    void updateExamples();
    QString exampleValue(int side, const QComboBox* list) const;
    void takeFile(int side, const engine::CleanCopy& copy);
    void finishFiles();
    void showCopyFailure(const engine::CleanCopy& copy);
    void fillRecipes();
    void selectWantedRecipe();
    void recipeChanged();
    QString selectedRecipe() const;
    void validate();
    void review();

    Side sides_[2];
    QComboBox* recipe_ = nullptr;
    MatchCard* card_ = nullptr;
    QWidget* lineUp_ = nullptr;
    QComboBox* keyNormalize_ = nullptr;
    QLabel* keyExample_ = nullptr;
    QLabel* keyFit_ = nullptr;
    QLabel* amountExample_ = nullptr;
    QLabel* amountFit_ = nullptr;
    QLabel* dateExample_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QCheckBox* percent_ = nullptr;
    QSpinBox* dateGap_ = nullptr;
    QToolButton* more_ = nullptr;
    MorePanel* morePanel_ = nullptr;
    QLineEdit* save_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* status_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* main_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QList<FormGrid*> grids_;
    bool settled_ = false;
    bool quiet_ = false;                        // while a file is taken in
    mutable QHash<QString, QString> examples_;  // first value by copy and column
    QString resultsDir_;
    QString wantedRecipe_;  // asked for by loadRecipe before the list held it
    duck::Connection db_;   // reads example values from the cleaned copies only
};
