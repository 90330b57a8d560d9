// Why the totals of a review differ, as the results window shows it above the piles: the
// equation (or, for results made before reviews existed, the ledger) from the summary's
// bridge, and the review panel from review.json: the verdict, one row per finding with
// its patterns, the notes, the unexplained remainder and a closing line on what agrees.
// Every text and amount comes from those documents; nothing here is computed from rows.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QFrame;
class QTabWidget;
class QWidget;

namespace engine {

// An exact decimal: value ÷ 10^scale, with at most 12 whole and 6 fraction digits.
struct ExactDecimal {
    bool ok = false;
    qint64 value = 0;
    int scale = 0;
};

ExactDecimal readExactDecimal(const QString& text);
QString writeExactDecimal(qint64 value, int scale);
// a − b and −a as exact texts; empty when an operand is not an exact decimal.
QString exactDifference(const QString& a, const QString& b);
QString exactNegation(const QString& a);

// An amount of the bridge as people read it: a JSON string in the number display, any
// other value as a number with two decimals.
QString bridgeAmountText(const QJsonValue& value);
// left_total − right_total, exactly when both are exact texts.
QString gapText(const QJsonValue& leftTotal, const QJsonValue& rightTotal);

QString patternIconName(const QString& id);

// The piles in the order of the results window's pages.
QStringList pileOrder(bool hasSimilarNames);

QFrame* makeEquation(QWidget* parent, const QJsonObject& bridge, const QString& leftLabel,
                     const QString& rightLabel);
QFrame* makeLedger(QWidget* parent, const QJsonObject& bridge, const QString& leftLabel,
                   const QString& rightLabel);
// `piles` is the results window's pile container, switched by clicking a finding; it may
// be null or go away before a click.
QFrame* makeReviewPanel(QWidget* parent, const QJsonObject& review, qint64 matchedCount,
                        bool hasSimilarNames, QTabWidget* piles);

using FindingDetails = QList<QPair<QString, QString>>;  // (icon name, text)

void makeFindingRow(QFrame* panel, const QStringList& order, QTabWidget* piles, const QString& pile,
                    const QString& icon, const QString& title, const QJsonValue& amount,
                    qint64 rows, const FindingDetails& details);

}  // namespace engine
