/*
 * Builds a card from a push button by laying labels over it instead of using the button's own
 * text. The labels let the mouse through, so hover and clicks reach the button.
 */
#include "cardbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "rowheightfollowstext.h"
#include "theme.h"

CardButton::CardButton(const QString& title, const QString& detail, QWidget* parent, bool primary)
    : QPushButton(parent) {
    setObjectName(primary ? QStringLiteral("cardPrimary") : QStringLiteral("card"));
    setCursor(Qt::PointingHandCursor);
    // The button's own text stays empty, so assistive tools get the title and detail from here.
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setMinimumHeight(detail.isEmpty() ? 44 : 64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, this);
        detailLabel->setObjectName(QStringLiteral("cardDetail"));
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setWordWrap(true);
        texts->addWidget(detailLabel);
    }
    row->addLayout(texts, 1);
    row->addWidget(chevron(this), 0, Qt::AlignVCenter);
    // Without this a label could take the pointer from the button. It runs after the title, detail
    // and chevron exist, since findChildren sees only present children.
    for (QLabel* label : findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    new RowHeightFollowsText(this, row, minimumHeight());
}

QLabel* CardButton::chevron(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("chevron"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto draw = [label] {
        label->setPixmap(
            theme::pixmap(QStringLiteral("chevron-right"), theme::color(theme::Muted), 18, 2));
    };
    draw();
    // With `label` as context the connection ends when the label is destroyed, so `draw` never
    // runs on a dangling pointer.
    QObject::connect(theme::notifier(), &theme::Notifier::changed, label, draw);
    return label;
}
