/*
 * Turns a detection reply into lines of rich text and shows such lines on a card with a button for
 * choosing the columns by hand. The two halves meet only through the caller: describe is static
 * and keeps nothing, and its lines reach the card through setLines. The card starts hidden and
 * setLines does not show it, so visibility is also left to the caller. A click on the button is
 * passed on as changeRequested.
 */
#include "matchcard.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ducktablemodel.h"

namespace {

// A rule that is missing or not listed here gets the last wording.
QString ruleWording(const QString& rule) {
    if (rule == QLatin1String("exact")) return MatchCard::tr("exactly the same text");
    if (rule == QLatin1String("digits")) return MatchCard::tr("only the digits");
    if (rule == QLatin1String("alnum_nozero"))
        return MatchCard::tr("ignoring punctuation and leading zeros");
    return MatchCard::tr("ignoring case, spaces and punctuation");
}

// Escaped because column names come from the files and end up in a rich text label, where a name
// such as <b> would vanish as a tag. A missing side gives an empty string.
QString name(const QJsonObject& pair, const char* side) {
    return pair.value(QLatin1String(side)).toString().toHtmlEscaped();
}

}  // namespace

MatchCard::MatchCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("matchCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(12);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("matchText"));
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    change_ = new QPushButton(tr("Change…"), this);
    change_->setToolTip(tr("Pick the columns yourself"));
    row->addWidget(change_, 0, Qt::AlignTop);
    connect(change_, &QPushButton::clicked, this, &MatchCard::changeRequested);
    hide();
}

void MatchCard::setLines(const QStringList& lines, bool question) {
    text_->setText(lines.join(QStringLiteral("<br>")));
    setProperty("kind", question ? QStringLiteral("question") : QString());
    // A style sheet rule that selects on a property is not evaluated again when the property
    // changes; taking the style off and putting it back forces that.
    style()->unpolish(this);
    style()->polish(this);
}

bool MatchCard::hasText() const {
    return !text_->text().isEmpty();
}

QString MatchCard::percent(double share) {
    return DuckTableModel::displayLocale().toString(share * 100.0, 'f', 1);
}

QStringList MatchCard::describe(const QJsonObject& detection) {
    const QJsonObject key = detection.value(QStringLiteral("key")).toObject();
    QStringList lines;
    // Added without a check, unlike the pairs below, which is why the reply must have a key. Names
    // and numbers go in through one arg() call, so a column called "%2" stays as it is.
    lines << tr("<b>Rows are matched on %1 ↔ %2</b> (%3) · %4% of IDs pair up (a pair written "
                "differently underneath is listed as different)")
                 .arg(name(key, "left"), name(key, "right"),
                      ruleWording(key.value(QStringLiteral("normalize")).toString()),
                      percent(key.value(QStringLiteral("paired")).toDouble()));
    const QJsonObject amount = detection.value(QStringLiteral("amount")).toObject();
    // A pair that is absent from the reply reads as an empty object, and its line is left out.
    if (!amount.isEmpty())
        lines << tr("Amounts %1 ↔ %2 agree on %3% of the paired rows")
                     .arg(name(amount, "left"), name(amount, "right"),
                          percent(amount.value(QStringLiteral("agree")).toDouble()));
    const QJsonObject date = detection.value(QStringLiteral("date")).toObject();
    if (!date.isEmpty()) {
        // An absent tolerance reads as 0 and so gives "on the same day". One day has its own
        // sentence for the singular; 3 gives "up to 3 days apart".
        const int days = date.value(QStringLiteral("tolerance_days")).toInt();
        const QString left = name(date, "left"), right = name(date, "right");
        if (days == 0)
            lines << tr("Dates %1 ↔ %2 on the same day").arg(left, right);
        else if (days == 1)
            lines << tr("Dates %1 ↔ %2 up to 1 day apart").arg(left, right);
        else
            lines
                << tr("Dates %1 ↔ %2 up to %3 days apart").arg(left, right, QString::number(days));
    }
    if (detection.value(QStringLiteral("sum_right")).toBool())
        lines << tr("Rows with the same ID in the second file are added up first");
    if (detection.value(QStringLiteral("sum_left")).toBool())
        lines << tr("Rows with the same ID in the first file are added up first");
    // Adds one line per question. Any field other than "key" gets the wording about amounts.
    for (const QJsonValue& question : detection.value(QStringLiteral("questions")).toArray()) {
        if (question.toObject().value(QStringLiteral("field")).toString() == QLatin1String("key"))
            lines << tr(
                "<b>Not sure these are the right ID columns.</b> Check them below before "
                "you run.");
        else
            lines << tr(
                "<b>Not sure which columns hold the amounts.</b> Check them below before "
                "you run.");
    }
    return lines;
}
