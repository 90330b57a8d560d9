// One file's currency conversion in the reconcile form: the mode (none, a fixed rate or
// a rates file by date), the currencies, the rate or rates file and the optional currency
// and rate-date columns; what is missing, and the engine options it makes.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CurrencyBlock : public QWidget {
    Q_OBJECT
  public:
    // `first`: the block of the first file (object names end in "Left"), else the second's.
    CurrencyBlock(bool first, QWidget* parent = nullptr);

    void setColumns(const QStringList& columns);
    // The open problem of this side, in the form's words; `ordinal` is "first" or
    // "second", `sideHasDate` whether the side compares a date column.
    QString problem(const QString& ordinal, bool sideHasDate) const;
    // The engine options of this side ("left" or "right"); none in mode "none".
    QStringList arguments(const QString& side) const;

    QComboBox* mode() const { return mode_; }
    QLineEdit* from() const { return from_; }
    QLineEdit* to() const { return to_; }
    QLineEdit* rate() const { return rate_; }
    QLineEdit* ratesFile() const { return file_; }
    QComboBox* currencyColumn() const { return currency_; }
    QComboBox* rateDateColumn() const { return date_; }

    static bool isCurrencyCode(const QString& text);

  signals:
    void changed();

  private:
    void applyMode();
    void chooseRatesFile();

    QComboBox* mode_ = nullptr;
    QWidget* currencies_ = nullptr;
    QLabel* atRate_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QWidget* fileRow_ = nullptr;
    QLineEdit* file_ = nullptr;
    QWidget* columns_ = nullptr;
    QComboBox* currency_ = nullptr;
    QComboBox* date_ = nullptr;
};
