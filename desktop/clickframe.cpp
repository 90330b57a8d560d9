#include "clickframe.h"

#include <QKeyEvent>
#include <QMouseEvent>

ClickFrame::ClickFrame(QWidget* parent) : QFrame(parent) {
    setProperty("clickable", true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// A press that is dragged out of the row and released elsewhere is a change of mind.
void ClickFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void ClickFrame::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit clicked();
            event->accept();
            return;
        default:
            QFrame::keyPressEvent(event);
    }
}
