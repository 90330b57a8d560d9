// Keeps text from files from ever being read as rich text.
#pragma once

#include <QObject>

namespace theme {

// On the whole application: labels left on automatic text format become plain text, and
// tool tips that might be rich text are shown literally, line breaks kept. A widget opts
// out for its tool tips with the dynamic property richToolTip = true.
class PlainTextLabels : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace theme
