/*
 * Filters a widget's resize events and sets its minimum height to what its layout needs at the
 * current width, but not below a floor.
 */
#include "rowheightfollowstext.h"

#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QWidget>

RowHeightFollowsText::RowHeightFollowsText(QWidget* widget, QLayout* layout, int floor)
    : QObject(widget), widget_(widget), layout_(layout), floor_(floor) {
    widget->installEventFilter(this);
}

bool RowHeightFollowsText::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_ || event->type() != QEvent::Resize || busy_ || !layout_) return false;
    busy_ = true;
    // Read before the minimum is first changed, so a widened row can shrink back to it.
    if (floor_ <= 0) floor_ = widget_->minimumHeight();
    const int wanted =
        qMax(floor_, layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(widget_->width())
                                                  : floor_);
    // The resize posted below comes through this filter again; this test stops the cycle once the
    // height has settled.
    if (wanted != widget_->minimumHeight()) {
        widget_->setMinimumHeight(wanted);
        layout_->invalidate();
        // The surrounding layout settles again once the new height is known.
        QCoreApplication::postEvent(widget_, new QResizeEvent(widget_->size(), widget_->size()));
    }
    busy_ = false;
    return false;
}
