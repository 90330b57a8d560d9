/*
 * Filters events before their receivers see them, switching labels to plain text as they are
 * polished and taking over tool tips that could be read as markup. For a tool tip, eventFilter
 * gets the text from toolTipText, shows an escaped form itself and stops the event; whatever else
 * arrives passes through.
 */
#include "plaintextlabels.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

#include "theme.h"

namespace theme {
namespace {

// The tool tip the widget would show: item views and headers answer from their model.
QString toolTipText(QWidget* widget, const QPoint& pos) {
    QWidget* owner = widget->parentWidget();
    // Tool tip events go to the viewport, hence the look at its parent. Headers come first because
    // QHeaderView is itself a QAbstractItemView and would match the branch below.
    if (auto* header = qobject_cast<QHeaderView*>(owner); header && header->viewport() == widget) {
        if (!header->model()) return QString();
        const int section =
            header->logicalIndexAt(header->orientation() == Qt::Horizontal ? pos.x() : pos.y());
        if (section < 0) return QString();
        return header->model()
            ->headerData(section, header->orientation(), Qt::ToolTipRole)
            .toString();
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(owner); view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(pos);
        return index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    }
    return widget->toolTip();
}

}  // namespace

bool PlainTextLabels::eventFilter(QObject* watched, QEvent* event) {
    // Polish comes before a widget is first shown; a format the label was explicitly given by then
    // is kept.
    if (event->type() == QEvent::Polish) {
        if (auto* label = qobject_cast<QLabel*>(watched);
            label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
        return false;
    }
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->property("richToolTip").toBool()) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipText(widget, help->pos());
    if (text.isEmpty() || !Qt::mightBeRichText(text)) return false;
    QToolTip::showText(help->globalPos(), plainParagraph(text), widget);
    // Returning true keeps the widget from showing the same text again as rich text.
    return true;
}

}  // namespace theme
