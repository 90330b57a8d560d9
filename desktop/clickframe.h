// A frame that is a button in all but looks: a finding of the review panel that shows its
// rows when clicked, or when focused and Return, Enter or Space is pressed.
#pragma once

#include <QFrame>

class ClickFrame : public QFrame {
    Q_OBJECT

  public:
    explicit ClickFrame(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
