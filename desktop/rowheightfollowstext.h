// Lets a widget whose layout wraps text grow to the height that text needs at its width,
// instead of clipping it: cards with long details stay whole.
#pragma once

#include <QObject>
#include <QPointer>

class QLayout;
class QWidget;

class RowHeightFollowsText : public QObject {
    Q_OBJECT
  public:
    // A floor of 0 takes the widget's minimum height at its first resize.
    RowHeightFollowsText(QWidget* widget, QLayout* layout, int floor = 0);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> widget_;
    QLayout* layout_ = nullptr;
    int floor_ = 0;
    bool busy_ = false;
};
