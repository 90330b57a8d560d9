// The short card that says how the engine thinks two files line up: the key, the amount
// and the date pairs with how well they agree, and what it is not sure of.
#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QStringList>

class QLabel;
class QPushButton;

class MatchCard : public QFrame {
    Q_OBJECT
  public:
    explicit MatchCard(QWidget* parent = nullptr);

    // Shows the lines (rich text, names already escaped); `question` marks a card that
    // asks the person to check. No lines empty the card.
    void setLines(const QStringList& lines, bool question);
    bool hasText() const;
    QLabel* text() const { return text_; }
    QPushButton* changeButton() const { return change_; }

    // The card's lines for a detection reply whose "key" is an object with content.
    static QStringList describe(const QJsonObject& detection);
    // "12.5" for 0.125, with one decimal in the display locale.
    static QString percent(double share);

  signals:
    void changeRequested();

  private:
    QLabel* text_ = nullptr;
    QPushButton* change_ = nullptr;
};
