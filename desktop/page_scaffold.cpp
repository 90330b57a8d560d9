// The common frame of the main window's pages.
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme.h"

namespace theme {

// Builds the scrolling frame on `page` and returns the column to fill. `holder`, when given,
// receives the scrolled widget, so that a caller can create its widgets as children of it.
QVBoxLayout* pageColumn(QWidget* page, int stretch, int spacing, QWidget** holder) {
    page->setObjectName(QStringLiteral("welcome"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without this the content would keep its own preferred size and the stretches below would not
    // follow the window.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("welcome"));
    scroll->setWidget(content);
    // The column stays centred and grows with the window, between two margins of 1 each.
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(36, 28, 36, 28);
    column->setSpacing(spacing);
    // With the stretch of 10 that pageScaffold passes, the column gets 10 of 12 parts: about 1000
    // of 1200 pixels, with 100 on each side, as far as size limits allow.
    row->addLayout(column, stretch);
    row->addStretch(1);
    if (holder) *holder = content;
    return column;
}

QVBoxLayout* pageScaffold(QWidget* page, const QString& title, const QString& subtitle) {
    QWidget* content = nullptr;
    QVBoxLayout* column = pageColumn(page, 10, 10, &content);

    auto* hero = new QLabel(title, content);
    hero->setObjectName(QStringLiteral("hero"));
    column->addWidget(hero);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, content);
        sub->setObjectName(QStringLiteral("sub"));
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    column->addSpacing(8);
    return column;
}

// Returns the layout inside the panel, not the one passed in. `page` is only the first parent:
// addWidget moves heading and panel to the widget that `layout` belongs to.
QVBoxLayout* pageSection(QWidget* page, QVBoxLayout* layout, const QString& title) {
    layout->addSpacing(6);
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("secTitle"));
    layout->addWidget(heading);
    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("panel"));
    layout->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(16, 12, 16, 14);
    inner->setSpacing(8);
    return inner;
}

}  // namespace theme
