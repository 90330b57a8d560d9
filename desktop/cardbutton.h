// A push button that looks like a card: a title, an optional wrapped detail and a chevron;
// a click anywhere on it clicks the button.
#pragma once

#include <QPushButton>

class QLabel;

class CardButton : public QPushButton {
    Q_OBJECT
  public:
    CardButton(const QString& title, const QString& detail, QWidget* parent = nullptr,
               bool primary = false);

    // The chevron label of a card, redrawn whenever the theme changes.
    static QLabel* chevron(QWidget* parent);
};
