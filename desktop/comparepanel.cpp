/*
 * Shows one row as a grid: a heading line, then one line per field with its name and one or two
 * values. Each setContent call empties the grid and builds it anew, then makes the panel visible.
 * The arrow buttons change nothing here; they emit step and leave it to the receiver to supply the
 * next content. Close just hides the panel. The pile name is kept so the icon can be redrawn when
 * the theme changes.
 */
#include "comparepanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "resultsui.h"
#include "theme.h"

namespace {

// Makes one grid cell. `differs` is stored as the `diff` property, which a style sheet can select
// on; headings and field names pass false.
QLabel* gridLabel(const QString& text, const char* objectName, bool differs, QWidget* parent) {
    QLabel* label = engine::plainLabel(text, objectName, parent);
    label->setProperty("diff", differs);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

ComparePanel::ComparePanel(QWidget* parent)
    : QFrame(parent), icon_(new QLabel(this)), title_(new QLabel(this)), reason_(new QLabel(this)) {
    setObjectName("comparePanel");
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(icon_);
    title_->setObjectName("compareTitle");
    title_->setTextFormat(Qt::PlainText);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(title_, 1);
    header->addWidget(iconButton(tr("Previous row"), "chevron-up", -1));
    header->addWidget(iconButton(tr("Next row"), "chevron-down", 1));
    // Zero is a code for closing and is never emitted through step.
    header->addWidget(iconButton(tr("Close"), "x", 0));
    layout->addLayout(header);

    reason_->setObjectName("compareReason");
    reason_->setTextFormat(Qt::PlainText);
    reason_->setWordWrap(true);
    layout->addWidget(reason_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    body->setObjectName("compareBody");
    body_ = new QGridLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setHorizontalSpacing(12);
    body_->setVerticalSpacing(0);
    // Columns 1 and 2 hold the values and share the spare width equally; column 0, the field
    // names, keeps the width it needs.
    body_->setColumnStretch(1, 1);
    body_->setColumnStretch(2, 1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    connect(theme::notifier(), &theme::Notifier::changed, this, &ComparePanel::drawIcon);
}

// Draws from `pile_`, so setContent must store the new pile before calling this.
void ComparePanel::drawIcon() {
    icon_->setPixmap(engine::pilePixmap(theme::pileIconName(pile_), pile_, 18, 2));
}

// delta 0 is the Close button.
QPushButton* ComparePanel::iconButton(const QString& text, const QString& icon, int delta) {
    auto* button = new QPushButton(this);
    button->setObjectName("iconButton");
    button->setAccessibleName(text);
    button->setToolTip(text);
    const engine::Tone tone = delta == 0 ? engine::Tone::Muted : engine::Tone::Ink;
    engine::setThemedIcon(button, icon, tone, 16, 1.8);
    if (delta == 0)
        connect(button, &QPushButton::clicked, this, &QWidget::hide);
    else
        connect(button, &QPushButton::clicked, this, [this, delta] { emit step(delta); });
    return button;
}

// takeAt hands over the layout item but not its widget, which still belongs to the body, so both
// are deleted. Taking index 0 until nothing is left avoids skipping items as the rest move up.
void ComparePanel::clearBody() {
    while (QLayoutItem* item = body_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A stretch left on a row of a longer earlier row would push these lines apart.
    for (int r = 0; r < body_->rowCount(); ++r) body_->setRowStretch(r, 0);
}

void ComparePanel::setContent(const QString& pile, const QString& title, const QString& reason,
                              const QStringList& headers, const QList<CompareLine>& lines) {
    clearBody();
    pile_ = pile;
    drawIcon();
    title_->setText(title);
    reason_->setText(reason);
    reason_->setVisible(!reason.isEmpty());

    // The grid's parent widget is the scroll area's body; the labels are created as its children.
    QWidget* body = body_->parentWidget();
    body_->addWidget(gridLabel(QString(), "compareHead", false, body), 0, 0);
    for (int h = 0; h < headers.size(); ++h)
        body_->addWidget(gridLabel(headers[h], "compareHead", false, body), 0, h + 1);
    // With one header the right values are not added, so column 2 stays empty.
    const bool twoSides = headers.size() > 1;
    for (int i = 0; i < lines.size(); ++i) {
        const CompareLine& line = lines[i];
        body_->addWidget(gridLabel(line.field, "compareField", false, body), i + 1, 0);
        body_->addWidget(gridLabel(line.left, "compareValue", line.differs, body), i + 1, 1);
        if (twoSides)
            body_->addWidget(gridLabel(line.right, "compareValue", line.differs, body), i + 1, 2);
    }
    // Row 0 is the heading and the lines fill rows 1 to n, so the empty row after them takes the
    // spare height and keeps the lines at the top: with 3 lines that is row 4.
    body_->setRowStretch(int(lines.size()) + 1, 1);
    show();
}
