/*
 * Turns the JSON of a finished comparison into Qt widgets that explain why two totals differ.
 * Amounts that arrive as JSON strings go through small exact decimal helpers, which work on an
 * integer and a scale, and fall back to double arithmetic when a text does not fit them.
 * makeEquation and makeLedger each lay out one bridge object as labelled amounts. makeReviewPanel
 * walks a review object and hands its findings, notes and remainder to makeFindingRow, which
 * appends a row to the panel. A row can switch the caller's tab widget, so the list from pileOrder
 * has to match the order of its tabs.
 */
#include "reviewpanel.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include "clickframe.h"
#include "ducktablemodel.h"
#include "resultsui.h"
#include "theme.h"

namespace engine {
namespace {

QLocale locale() {
    return DuckTableModel::displayLocale();
}

// Multiplies integers so that no floating point rounding enters the exact amounts. Zero digits
// give 1, and a qint64 holds the result up to 18 digits; exactDifference asks for 6 at most.
qint64 powerOfTen(int digits) {
    qint64 out = 1;
    for (int i = 0; i < digits; ++i) out *= 10;
    return out;
}

// A JSON amount read as a number, for totals that are not exact texts.
double asDouble(const QJsonValue& value) {
    if (value.isString()) return value.toString().trimmed().toDouble();
    return value.toDouble();
}

// Returns the label it was given, so the call can wrap plainLabel inside an addWidget call.
QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFrame* equationTerm(QWidget* parent, const QString& objectName, const QString& label,
                     const QString& value) {
    auto* term = new QFrame(parent);
    term->setObjectName(objectName);
    auto* layout = new QVBoxLayout(term);
    layout->setContentsMargins(16, 9, 16, 9);
    layout->setSpacing(0);
    layout->addWidget(plainLabel(label, "ledgerLabel", term));
    layout->addWidget(selectable(plainLabel(value, "equationValue", term)));
    return term;
}

QLabel* equationOperator(QWidget* parent, const QString& text) {
    QLabel* op = plainLabel(text, "equationOp", parent);
    op->setAlignment(Qt::AlignCenter);
    op->setFixedWidth(26);
    return op;
}

// An empty pile makes a plain total: no "pile" property for the style sheet and no left inset. A
// named pile sets the property and moves the text 9 pixels in.
QFrame* ledgerCell(QWidget* parent, const QString& pile, const QString& label, const QString& value,
                   bool strong) {
    auto* cell = new QFrame(parent);
    cell->setObjectName("ledgerCell");
    if (!pile.isEmpty()) cell->setProperty("pile", pile);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(pile.isEmpty() ? 0 : 9, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(plainLabel(label, "ledgerLabel", cell));
    QLabel* shown = selectable(plainLabel(value, "ledgerValue", cell));
    // Set while the label is being built, because Qt does not reapply property selectors by itself
    // when a property changes on a widget that is already styled.
    shown->setProperty("strong", strong);
    layout->addWidget(shown);
    return cell;
}

// A frame named for the style sheet, with its layout.
template <typename Layout>
Layout* namedFrame(QWidget* parent, const char* objectName, QFrame** frame, const QMargins& margins,
                   int spacing) {
    *frame = new QFrame(parent);
    (*frame)->setObjectName(objectName);
    auto* layout = new Layout(*frame);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Free functions have no tr() of their own, so the translation context is written out. The texts
// here share the context "ReviewPanel", and changing it in one place would lose that text's
// translations.
QString totalLabel(const QString& label) {
    return QCoreApplication::translate("ReviewPanel", "%1 total").arg(label);
}

}  // namespace

// Removes the point and reads all digits as one integer, with the scale remembering where the
// point was. "-12.50" is captured as "-", "12" and "50", which gives 1250, then -1250 with scale
// 2. Empty text, a plus sign, grouping separators, an exponent, a bare ".5" or too many digits
// return a result whose ok is false.
ExactDecimal readExactDecimal(const QString& text) {
    static const QRegularExpression exact(QStringLiteral("^(-?)(\\d{1,12})(?:\\.(\\d{1,6}))?$"));
    const QRegularExpressionMatch match = exact.match(text.trimmed());
    if (!match.hasMatch()) return {};
    const QString fraction = match.captured(3);
    ExactDecimal out;
    // The pattern lets through at most 12 + 6 = 18 digits, which a qint64 can hold. Allowing
    // longer groups would also break the headroom that exactDifference relies on.
    out.value = (match.captured(2) + fraction).toLongLong(&out.ok);
    if (!out.ok) return {};
    if (!match.captured(1).isEmpty()) out.value = -out.value;
    // Trailing zeros count, so "1.50" keeps scale 2 and is written back with both decimals.
    out.scale = int(fraction.size());
    return out;
}

// Works on the digits as text, the reverse of readExactDecimal. For value -5 and scale 2, "5" is
// padded to "005", the point makes it "0.05", and the sign goes on last to give "-0.05".
QString writeExactDecimal(qint64 value, int scale) {
    // The absolute value of the smallest qint64 does not fit; decimals here never get there.
    QString digits = QString::number(value < 0 ? -value : value);
    // Padding to scale + 1 digits leaves at least one digit before the point; without it the
    // insert position could be negative.
    if (digits.size() < scale + 1) digits = QString(scale + 1 - digits.size(), u'0') + digits;
    if (scale > 0) digits.insert(digits.size() - scale, u'.');
    return value < 0 ? u'-' + digits : digits;
}

// Brings both operands to the larger scale and subtracts integers. "10.5" and "3.25" meet at scale
// 2, so 105 × 10 − 325 = 725, written as "7.25".
QString exactDifference(const QString& a, const QString& b) {
    const ExactDecimal x = readExactDecimal(a);
    const ExactDecimal y = readExactDecimal(b);
    if (!x.ok || !y.ok) return {};
    // Using the larger of the two scales keeps both factors whole. Each scaled operand stays below
    // 10^18, so the difference stays below 2 × 10^18 and fits a qint64.
    const int scale = std::max(x.scale, y.scale);
    return writeExactDecimal(
        x.value * powerOfTen(scale - x.scale) - y.value * powerOfTen(scale - y.scale), scale);
}

// Flips the sign of the integer and keeps the scale, so "5.00" becomes "-5.00" and "0.00" stays
// without a sign. The empty result marks failure, which callers can tell apart from a zero.
QString exactNegation(const QString& a) {
    const ExactDecimal x = readExactDecimal(a);
    return x.ok ? writeExactDecimal(-x.value, x.scale) : QString();
}

QString bridgeAmountText(const QJsonValue& value) {
    if (value.isString()) return DuckTableModel::formatNumber(value.toString(), locale());
    return locale().toString(value.toDouble(), 'f', 2);
}

// Tries the exact route first and subtracts doubles only when a total is not a string or not an
// exact decimal. "100.10" and "99.9" become 10010 − 9990 = 20 at scale 2, so "0.20" is what gets
// formatted.
QString gapText(const QJsonValue& leftTotal, const QJsonValue& rightTotal) {
    const QString exact = leftTotal.isString() && rightTotal.isString()
                              ? exactDifference(leftTotal.toString(), rightTotal.toString())
                              : QString();
    if (!exact.isEmpty()) return DuckTableModel::formatNumber(exact, locale());
    return locale().toString(asDouble(leftTotal) - asDouble(rightTotal), 'f', 2);
}

QString patternIconName(const QString& id) {
    if (id == QLatin1String("constant_difference")) return QStringLiteral("equal");
    if (id == QLatin1String("constant_percent")) return QStringLiteral("percent");
    if (id == QLatin1String("rounding")) return QStringLiteral("equal-approximately");
    if (id == QLatin1String("sign_flip")) return QStringLiteral("diff");
    if (id == QLatin1String("date_lag")) return QStringLiteral("calendar-clock");
    // Matches by prefix, so every id that begins with "split" shares one icon. Other unknown ids,
    // and an empty one, fall through to "copy".
    if (id.startsWith(QLatin1String("split"))) return QStringLiteral("split");
    return QStringLiteral("copy");
}

// makeFindingRow uses positions in this list as tab indexes. With similar names the extra entry
// goes in at 1, which moves "left_only" from 1 to 2, so the flag must agree with the tabs that
// really exist.
QStringList pileOrder(bool hasSimilarNames) {
    QStringList order = {"different", "left_only", "right_only", "matched"};
    if (hasSimilarNames) order.insert(1, "similar_names");
    return order;
}

// Lays out left total − right total = gap. The three terms have equal stretch and share the width,
// while the operators keep a fixed one. The currency, when there is one, is written only on the
// left term.
QFrame* makeEquation(QWidget* parent, const QJsonObject& bridge, const QString& leftLabel,
                     const QString& rightLabel) {
    QFrame* frame = nullptr;
    auto* layout = namedFrame<QHBoxLayout>(parent, "equation", &frame, {}, 0);
    QString leftTerm = totalLabel(leftLabel);
    const QString currency = bridge.value("currency").toString();
    if (!currency.isEmpty()) leftTerm += QStringLiteral(" · ") + currency;
    layout->addWidget(
        equationTerm(frame, "equationTerm", leftTerm, bridgeAmountText(bridge.value("left_total"))),
        1);
    layout->addWidget(equationOperator(frame, QStringLiteral("\u2212")));
    layout->addWidget(equationTerm(frame, "equationTerm", totalLabel(rightLabel),
                                   bridgeAmountText(bridge.value("right_total"))),
                      1);
    layout->addWidget(equationOperator(frame, QStringLiteral("=")));
    layout->addWidget(
        equationTerm(frame, "equationResult",
                     QCoreApplication::translate("ReviewPanel", "Gap to explain"),
                     gapText(bridge.value("left_total"), bridge.value("right_total"))),
        1);
    return frame;
}

// Puts the two totals and their gap left of a thin rule, and the parts of the gap right of it:
// differences on matched rows, plus rows only on the left, minus rows only on the right. Parts of
// 4, 10 and 4 would explain a gap of 10. The parts are shown as the bridge gives them; nothing
// here checks that they add up.
QFrame* makeLedger(QWidget* parent, const QJsonObject& bridge, const QString& leftLabel,
                   const QString& rightLabel) {
    QFrame* frame = nullptr;
    auto* layout = namedFrame<QVBoxLayout>(parent, "ledger", &frame, {14, 10, 14, 12}, 8);

    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(
        QCoreApplication::translate("ReviewPanel", "Why the totals differ"), "panelTitle", frame));
    header->addStretch();
    const QString leftColumn = bridge.value("left_column").toString();
    const QString rightColumn = bridge.value("right_column").toString();
    // The "a vs b" form needs both column names; if either is empty, the single "column" value is
    // used instead.
    QString columns =
        !leftColumn.isEmpty() && !rightColumn.isEmpty()
            ? QCoreApplication::translate("ReviewPanel", "%1 vs %2").arg(leftColumn, rightColumn)
            : bridge.value("column").toString();
    const QString currency = bridge.value("currency").toString();
    if (!currency.isEmpty()) columns += QStringLiteral(" · ") + currency;
    header->addWidget(plainLabel(columns, "muted", frame));
    layout->addLayout(header);

    auto* cells = new QHBoxLayout;
    cells->setSpacing(18);
    cells->addWidget(ledgerCell(frame, {}, totalLabel(leftLabel),
                                bridgeAmountText(bridge.value("left_total")), false));
    cells->addWidget(ledgerCell(frame, {}, totalLabel(rightLabel),
                                bridgeAmountText(bridge.value("right_total")), false));
    cells->addWidget(ledgerCell(frame, {}, QCoreApplication::translate("ReviewPanel", "Gap"),
                                gapText(bridge.value("left_total"), bridge.value("right_total")),
                                true));
    auto* rule = new QFrame(frame);
    rule->setObjectName("ledgerRule");
    rule->setFixedWidth(1);
    cells->addWidget(rule);
    cells->addWidget(
        ledgerCell(frame, "different",
                   QCoreApplication::translate("ReviewPanel", "from differences on matched rows"),
                   bridgeAmountText(bridge.value("differences_on_matched")), false));
    cells->addWidget(ledgerCell(
        frame, "left_only",
        QCoreApplication::translate("ReviewPanel", "from rows only in %1").arg(leftLabel),
        bridgeAmountText(bridge.value("left_only_total")), false));
    // The rows only on the right are subtracted from the gap, so they show negated.
    const QJsonValue rightOnly = bridge.value("right_only_total");
    // Negating the value rather than its text turns "-5.00" into "5.00" and leaves a zero
    // unsigned. A JSON number reads as an empty string here, so the result is empty and the
    // fallback below writes a minus before the formatted amount.
    const QString negated = exactNegation(rightOnly.toString());
    cells->addWidget(ledgerCell(
        frame, "right_only",
        QCoreApplication::translate("ReviewPanel", "from rows only in %1").arg(rightLabel),
        negated.isEmpty() ? u'-' + bridgeAmountText(rightOnly)
                          : DuckTableModel::formatNumber(negated, locale()),
        false));
    cells->addStretch();
    layout->addLayout(cells);
    return frame;
}

// Appends one row to the panel: the icon in grid column 0, the title and details from column 1,
// then the amount and chevron if they apply. Only a row that has rows to show and a pile with a
// tab becomes a ClickFrame; otherwise it is a plain frame without tooltip or chevron.
void makeFindingRow(QFrame* panel, const QStringList& order, QTabWidget* piles, const QString& pile,
                    const QString& icon, const QString& title, const QJsonValue& amount,
                    qint64 rows, const FindingDetails& details) {
    // An unknown pile gives -1 from indexOf, just like an empty one, so it cannot switch to a
    // wrong tab.
    const qsizetype index = pile.isEmpty() ? -1 : order.indexOf(pile);
    const bool clickable = rows > 0 && index >= 0;
    QFrame* frame = nullptr;
    if (clickable) {
        auto* click = new ClickFrame(panel);
        click->setAccessibleName(title);
        click->setAccessibleDescription(
            QCoreApplication::translate("ReviewPanel", "Shows these rows below"));
        click->setToolTip(QCoreApplication::translate("ReviewPanel", "Show these rows"));
        // QPointer turns null when the tab widget is deleted, so the handler can test it instead
        // of using a dangling pointer.
        QPointer<QTabWidget> target(piles);
        // The index is fixed when the row is built; tabs inserted or moved afterwards would make
        // the click open another pile.
        QObject::connect(click, &ClickFrame::clicked, click, [target, index] {
            if (target) target->setCurrentIndex(int(index));
        });
        frame = click;
    } else {
        frame = new QFrame(panel);
    }
    frame->setObjectName("finding");
    if (!pile.isEmpty()) frame->setProperty("pile", pile);

    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(12, 8, 10, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);

    auto* iconLabel = new QLabel(frame);
    // Captures copies of the strings, so the function stays valid if it is called after this row
    // has been built.
    setThemedPixmap(iconLabel, [icon, pile] {
        return pile.isEmpty() ? tonePixmap(icon, Tone::Muted, 18, 2)
                              : pilePixmap(icon, pile, 18, 2);
    });
    grid->addWidget(iconLabel, 0, 0, Qt::AlignTop);
    QLabel* titleLabel = plainLabel(title, "findingTitle", frame);
    titleLabel->setWordWrap(true);
    grid->addWidget(titleLabel, 0, 1);
    int column = 2;
    // Only a JSON string is shown as an amount. Notes pass a null value and so get no amount, and
    // the column counter moves on only when a widget is really placed.
    if (amount.isString()) {
        QLabel* shown = plainLabel(bridgeAmountText(amount), "findingAmount", frame);
        grid->addWidget(shown, 0, column++, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (clickable) {
        auto* chevron = new QLabel(frame);
        chevron->setObjectName("chevron");
        setThemedPixmap(chevron, [] { return tonePixmap("chevron-right", Tone::Muted, 18, 2); });
        grid->addWidget(chevron, 0, column++, Qt::AlignVCenter);
    }
    int row = 1;
    for (const auto& [detailIcon, text] : details) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* mark = new QLabel(frame);
        mark->setObjectName("patternIcon");
        mark->setProperty("pile", pile);
        mark->setFixedSize(26, 26);
        mark->setAlignment(Qt::AlignCenter);
        setThemedPixmap(mark, [detailIcon] { return tonePixmap(detailIcon, Tone::Ink, 15, 2); });
        line->addWidget(mark, 0, Qt::AlignTop);
        QLabel* detail = plainLabel(text, "findingDetail", frame);
        detail->setWordWrap(true);
        line->addWidget(detail, 1);
        // Spans from column 1 to the last used column. With both amount and chevron the counter
        // ends at 4 and the span is 3; with neither it ends at 2 and the span is 1.
        grid->addLayout(line, row++, 1, 1, column - 1);
    }
    // A click anywhere on the row, labels included, reaches the frame.
    if (clickable)
        for (QLabel* label : frame->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The panel must already have a layout, because it is used without a check. Rows appear in the
    // order of the calls.
    panel->layout()->addWidget(frame);
}

// Fills the panel from top to bottom, so the order of the blocks below is the order on screen.
// Missing keys read as empty strings, arrays or objects, so an absent section adds no rows; the
// verdict label is added even when its text is empty.
QFrame* makeReviewPanel(QWidget* parent, const QJsonObject& review, qint64 matchedCount,
                        bool hasSimilarNames, QTabWidget* piles) {
    const QStringList order = pileOrder(hasSimilarNames);
    QFrame* panel = nullptr;
    auto* layout = namedFrame<QVBoxLayout>(parent, "review", &panel, {}, 6);

    QLabel* verdict = selectable(plainLabel(review.value("verdict").toString(), "verdict", panel));
    verdict->setWordWrap(true);
    layout->addWidget(verdict);

    for (const QJsonValue& item : review.value("findings").toArray()) {
        const QJsonObject finding = item.toObject();
        FindingDetails details;
        for (const QJsonValue& p : finding.value("patterns").toArray()) {
            const QJsonObject pattern = p.toObject();
            QString text = pattern.value("text").toString();
            // A pattern's hint continues the same line of text, whereas a note's hint further down
            // gets a detail line of its own.
            if (pattern.contains("hint")) text += u' ' + pattern.value("hint").toString();
            details.append({patternIconName(pattern.value("id").toString()), text});
        }
        const QString pile = finding.value("pile").toString();
        // If "rows" is missing it counts as 0, which leaves the finding visible but not clickable.
        makeFindingRow(panel, order, piles, pile, theme::pileIconName(pile),
                       finding.value("title").toString(), finding.value("amount"),
                       finding.value("rows").toInteger(), details);
    }
    for (const QJsonValue& item : review.value("notes").toArray()) {
        const QJsonObject note = item.toObject();
        FindingDetails details;
        if (note.contains("hint"))
            details.append({QStringLiteral("check"), note.value("hint").toString()});
        // The empty pile and the row count of 0 each keep a note from being clickable, and the
        // empty pile also gives its icon the muted tone.
        makeFindingRow(panel, order, piles, {}, patternIconName(note.value("id").toString()),
                       note.value("text").toString(), QJsonValue(), 0, details);
    }
    const QJsonObject remainder = review.value("remainder").toObject();
    if (!remainder.isEmpty())
        makeFindingRow(panel, order, piles, {}, QStringLiteral("equal-approximately"),
                       remainder.value("text").toString(), remainder.value("amount"), 0, {});

    if (matchedCount > 0) {
        auto* agree = new QHBoxLayout;
        agree->setContentsMargins(15, 2, 0, 0);
        agree->setSpacing(12);
        auto* check = new QLabel(panel);
        setThemedPixmap(check, [] { return pilePixmap("check", "matched", 18, 2); });
        agree->addWidget(check);
        // One row has its own sentence because noun and verb both change; larger counts are
        // written with the display locale's grouping.
        const QString text =
            matchedCount == 1
                ? QCoreApplication::translate("ReviewPanel", "1 row is in both files and agrees.")
                : QCoreApplication::translate("ReviewPanel", "%1 rows are in both files and agree.")
                      .arg(locale().toString(matchedCount));
        agree->addWidget(plainLabel(text, "muted", panel), 1);
        layout->addLayout(agree);
    }
    return panel;
}

}  // namespace engine
