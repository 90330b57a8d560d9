/*
 * Builds the form of extra matching settings for a pair of files. Controls that exist once per
 * file are kept in arrays where index 0 is the first file and 1 the second, and FormGrid sets them
 * side by side. The constructor creates and fills everything first and connects the signals last,
 * so setting the defaults does not emit changed. The checkbox for similar names decides whether
 * the name columns and the similarity limit can be used.
 */
#include "morepanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "currencyblock.h"
#include "formgrid.h"

namespace {

// Each entry keeps a fixed value behind its translated text, so code can read the choice whatever
// the language. The first item added to an empty list becomes the current one, which makes "Detect
// automatically" the default in the lists below.
QComboBox* choiceList(const QList<QPair<QString, QString>>& items, QWidget* parent) {
    auto* list = new QComboBox(parent);
    for (const auto& [shown, value] : items) list->addItem(shown, value);
    return list;
}

}  // namespace

MorePanel::MorePanel(QWidget* parent) : QWidget(parent) {
    grid_ = new FormGrid(this);

    for (int side = 0; side < 2; ++side)
        sum[side] = new QCheckBox(side == 0 ? tr("first file") : tr("second file"), this);
    // The row number is kept so that the second file's box can be put on the same row, in column
    // 3.
    const int sumRow = grid_->addRow(tr("Add up repeated IDs in"), sum[0], 1);
    grid_->addWidget(sum[1], sumRow, 3);
    // The visible texts are only "first file" and "second file", which mean little when read out
    // without the row's label.
    sum[0]->setAccessibleName(tr("Add up repeated IDs in the first file"));
    sum[1]->setAccessibleName(tr("Add up repeated IDs in the second file"));

    byName = new QCheckBox(tr("Also pair leftovers by similar names (amounts must agree)"), this);
    grid_->addRow(QString(), byName);
    byName->setMinimumHeight(32);

    for (int side = 0; side < 2; ++side) {
        names[side] = new QComboBox(this);
        names[side]->setMinimumWidth(120);
        names[side]->setPlaceholderText(tr("Choose a column"));
        // Starts disabled to match the unchecked box above, because toggled is emitted only when
        // the state changes. No columns are added here, so the list opens on its placeholder.
        names[side]->setEnabled(false);
    }
    grid_->addPair(tr("Names"), names[0], names[1]);
    namesExample = new QLabel(this);
    namesExample->setObjectName(QStringLiteral("eg"));
    // Read literally, so an example containing < or & is not taken for markup.
    namesExample->setTextFormat(Qt::PlainText);
    namesExample->hide();
    grid_->addWidget(namesExample, grid_->addFreeRow(), 1, 1, 3);

    threshold = new QSpinBox(this);
    threshold->setRange(50, 100);
    threshold->setValue(90);
    threshold->setSuffix(tr("% similar"));
    threshold->setFixedWidth(140);
    threshold->setEnabled(false);
    grid_->addRow(tr("At least"), threshold, 3, Qt::AlignLeft);

    // The stored values answer the question "is the day first?", hence "yes" for 31/12/2024 and
    // "no" for 12/31/2024.
    const QList<QPair<QString, QString>> dates = {
        {tr("Detect automatically"), QStringLiteral("auto")},
        {tr("Day first (31/12/2024)"), QStringLiteral("yes")},
        {tr("Month first (12/31/2024)"), QStringLiteral("no")}};
    const QList<QPair<QString, QString>> amounts = {
        {tr("Detect automatically"), QStringLiteral("auto")},
        {tr("Dot decimals (1,234.50)"), QStringLiteral("dot")},
        {tr("Comma decimals (1.234,50)"), QStringLiteral("comma")}};
    for (int side = 0; side < 2; ++side) {
        dayFirst[side] = choiceList(dates, this);
        decimal[side] = choiceList(amounts, this);
        fx[side] = new CurrencyBlock(side == 0, this);
    }
    dayFirst[1]->setObjectName(QStringLiteral("dayFirstRight"));
    grid_->addPair(tr("Dates are written"), dayFirst[0], dayFirst[1]);
    grid_->addPair(tr("Amounts are written"), decimal[0], decimal[1]);
    grid_->addPair(tr("Convert amounts"), fx[0], fx[1]);

    auto* note = new QLabel(
        tr("Use this when the two files are in different currencies. Only convert one file if "
           "the other is already in the currency you convert to. Amounts are rounded to the "
           "currency's decimals before they are compared, and the allowed difference applies "
           "after converting."),
        this);
    note->setObjectName(QStringLiteral("info"));
    note->setWordWrap(true);
    grid_->addRow(QString(), note);

    // The controls are switched before changed is emitted, so a listener that looks at them finds
    // them in their new state.
    connect(byName, &QCheckBox::toggled, this, [this](bool on) {
        names[0]->setEnabled(on);
        names[1]->setEnabled(on);
        threshold->setEnabled(on);
        emit changed();
    });
    // The index or check state these signals carry is dropped, as changed has no arguments; a
    // listener has to read the controls itself.
    for (int side = 0; side < 2; ++side) {
        connect(sum[side], &QCheckBox::toggled, this, &MorePanel::changed);
        connect(names[side], &QComboBox::currentIndexChanged, this, &MorePanel::changed);
        connect(dayFirst[side], &QComboBox::currentIndexChanged, this, &MorePanel::changed);
        connect(decimal[side], &QComboBox::currentIndexChanged, this, &MorePanel::changed);
        connect(fx[side], &CurrencyBlock::changed, this, &MorePanel::changed);
    }
}
