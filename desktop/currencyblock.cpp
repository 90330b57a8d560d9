/*
 * Lets the person say how one file's amounts are converted, and turns the choice into command-line
 * arguments. The mode box drives the rest: applyMode shows the fields that matter for it, problem
 * names the first thing still missing, and arguments writes the options. Both read the widgets
 * directly, so no second copy of the state has to be kept in step. Edits are announced through
 * changed. Fields hidden by a mode keep their contents, which is why problem and arguments look at
 * the mode first.
 */
#include "currencyblock.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "formgrid.h"

namespace {

// Stored as item data in the mode box, so the logic compares these and not the translated labels.
const QString kNone = QStringLiteral("none");
const QString kFixed = QStringLiteral("fixed");
const QString kFile = QStringLiteral("file");

// The validator accepts zero to three letters so that typing can pass through shorter states; a
// field may therefore be incomplete, and problem checks it again with isCurrencyCode.
QLineEdit* codeField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMaxLength(3);
    field->setMaximumWidth(64);
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z]{0,3}")), field));
    return field;
}

// A rate is written with digits and at most one decimal separator; it is above zero when
// one of its digits is not 0. Read as text, so no rounding decides it.
bool rateAboveZero(const QString& typed) {
    const QString rate = typed.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    // At least one digit is needed, on either side of the separator: "1.", ".5" and "1.0870"
    // match, while "." and an empty text do not. For "0,50" the 5 makes the result true; "0.00"
    // has the right shape but gives false.
    static const QRegularExpression shape(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!shape.match(rate).hasMatch()) return false;
    for (QChar c : rate)
        if (c.isDigit() && c != QLatin1Char('0')) return true;
    return false;
}

}  // namespace

CurrencyBlock::CurrencyBlock(bool first, QWidget* parent) : QWidget(parent) {
    // The suffix keeps object names distinct between the two blocks, such as fxRateLeft and
    // fxRateRight.
    const QString suffix = first ? QStringLiteral("Left") : QStringLiteral("Right");
    const QString whose = first ? tr("first file") : tr("second file");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("fxMode") + suffix);
    mode_->setAccessibleName(tr("Convert amounts, %1").arg(whose));
    mode_->addItem(tr("Don't convert"), kNone);
    mode_->addItem(tr("Fixed rate"), kFixed);
    mode_->addItem(tr("Rates file (by date)"), kFile);
    column->addWidget(mode_);

    currencies_ = new QWidget(this);
    auto* row = new QHBoxLayout(currencies_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    from_ = codeField(QStringLiteral("EUR"), currencies_);
    from_->setObjectName(QStringLiteral("fxFrom") + suffix);
    from_->setAccessibleName(tr("Currency to convert from, %1").arg(whose));
    to_ = codeField(QStringLiteral("USD"), currencies_);
    to_->setObjectName(QStringLiteral("fxTo") + suffix);
    to_->setAccessibleName(tr("Currency to convert to, %1").arg(whose));
    atRate_ = new QLabel(tr("at rate"), currencies_);
    rate_ = new QLineEdit(currencies_);
    rate_->setObjectName(QStringLiteral("fxRate") + suffix);
    rate_->setPlaceholderText(QStringLiteral("1.0870"));
    rate_->setMaximumWidth(110);
    // Allows up to 7 digits, one point or comma and up to 8 decimals. An empty text or a lone
    // separator also passes, so rateAboveZero has to decide whether it is a usable rate.
    rate_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,7}[.,]?[0-9]{0,8}")), rate_));
    rate_->setAccessibleName(tr("Exchange rate, %1").arg(whose));
    rate_->setToolTip(
        tr("How many units of the target currency one unit of the source currency is worth"));
    row->addWidget(new QLabel(tr("from"), currencies_));
    row->addWidget(from_);
    row->addWidget(new QLabel(tr("to"), currencies_));
    row->addWidget(to_);
    row->addWidget(atRate_);
    row->addWidget(rate_);
    row->addStretch(1);
    column->addWidget(currencies_);

    fileRow_ = new QWidget(this);
    auto* fileLayout = new QHBoxLayout(fileRow_);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(8);
    file_ = new QLineEdit(fileRow_);
    file_->setObjectName(QStringLiteral("fxFile") + suffix);
    // Read-only for typing; the path gets in through chooseRatesFile.
    file_->setReadOnly(true);
    file_->setPlaceholderText(tr("CSV with columns date, from, to, rate"));
    file_->setAccessibleName(tr("Rates file, %1").arg(whose));
    auto* choose = new QPushButton(tr("Choose…"), fileRow_);
    connect(choose, &QPushButton::clicked, this, &CurrencyBlock::chooseRatesFile);
    fileLayout->addWidget(file_, 1);
    fileLayout->addWidget(choose);
    column->addWidget(fileRow_);

    columns_ = new QWidget(this);
    auto* grid = new QGridLayout(columns_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    grid->setColumnStretch(1, 1);
    currency_ = new QComboBox(columns_);
    currency_->setObjectName(QStringLiteral("fxCurrency") + suffix);
    currency_->setAccessibleName(tr("Currency column, %1").arg(whose));
    currency_->setToolTip(
        tr("Only if each row names its own currency (for example EUR or USD). "
           "Rows already in the target currency stay as they are."));
    currency_->setMinimumWidth(120);
    date_ = new QComboBox(columns_);
    date_->setObjectName(QStringLiteral("fxDate") + suffix);
    date_->setAccessibleName(tr("Rate date column, %1").arg(whose));
    date_->setToolTip(tr("The date that picks the rate. Leave empty to use the date you compare."));
    date_->setMinimumWidth(120);
    grid->addWidget(new QLabel(tr("Currency column"), columns_), 0, 0);
    grid->addWidget(currency_, 0, 1);
    grid->addWidget(new QLabel(tr("Rate date column"), columns_), 1, 0);
    grid->addWidget(date_, 1, 1);
    column->addWidget(columns_);
    // Fills both lists before their signals are connected below, so building the block does not
    // emit changed.
    setColumns({});

    // The visible fields are brought up to date before changed goes out, so a listener finds the
    // block already in its new mode.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] {
        applyMode();
        emit changed();
    });
    // textChanged also fires for text set by code, so a path put in by chooseRatesFile is
    // announced like typing.
    for (QLineEdit* field : {from_, to_, rate_, file_})
        connect(field, &QLineEdit::textChanged, this, &CurrencyBlock::changed);
    for (QComboBox* list : {currency_, date_})
        connect(list, &QComboBox::currentIndexChanged, this, &CurrencyBlock::changed);
    // Adding the first item selected "Don't convert" before the connection above existed, so the
    // starting state has to be applied by hand.
    applyMode();
}

// Both lists offer the same columns. This can emit changed when refilling moves a selection, since
// the signals are connected by then.
void CurrencyBlock::setColumns(const QStringList& columns) {
    FormGrid::fillColumns(currency_, columns, true);
    FormGrid::fillColumns(date_, columns, true);
}

// The currency fields and column lists serve both converting modes; the rate belongs to the fixed
// one and the file row to the other. The date list stays visible but disabled with a fixed rate,
// which does not depend on a date.
void CurrencyBlock::applyMode() {
    const QString mode = mode_->currentData().toString();
    currencies_->setVisible(mode != kNone);
    atRate_->setVisible(mode == kFixed);
    rate_->setVisible(mode == kFixed);
    fileRow_->setVisible(mode == kFile);
    columns_->setVisible(mode != kNone);
    date_->setEnabled(mode == kFile);
}

void CurrencyBlock::chooseRatesFile() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Rates file"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        tr("Rates files (*.csv *.tsv *.txt *.xlsx *.parquet);;All files (*)"));
    // An empty path means the dialog was cancelled; the file chosen earlier then stays.
    if (!path.isEmpty()) file_->setText(path);
}

// Checks the form only: three ASCII letters in either case, with spaces around them ignored. " usd
// " passes, "US" does not, and an unknown code such as "ZZZ" does. arguments does the trimming and
// upper-casing.
bool CurrencyBlock::isCurrencyCode(const QString& text) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{3}$"));
    return code.match(text.trimmed()).hasMatch();
}

// Returns the first gap as a phrase to show, or an empty string when the block is complete, which
// includes the mode without conversion. `sideHasDate` tells whether this file already has a
// compared date that can pick the rate.
QString CurrencyBlock::problem(const QString& ordinal, bool sideHasDate) const {
    const QString mode = mode_->currentData().toString();
    if (mode == kFixed) {
        if (!isCurrencyCode(from_->text()) || !isCurrencyCode(to_->text()))
            return tr("enter the 3-letter currencies for the %1 file").arg(ordinal);
        if (!rateAboveZero(rate_->text()))
            return tr("enter a rate above zero for the %1 file").arg(ordinal);
    } else if (mode == kFile) {
        if (!isCurrencyCode(to_->text()))
            return tr("enter the 3-letter target currency for the %1 file").arg(ordinal);
        if (file_->text().isEmpty())
            return tr("choose the rates file for the %1 file").arg(ordinal);
        // The source currency may come from the field or, row by row, from a column. With the
        // field empty and a column picked, arguments writes "*" as the source.
        if (!isCurrencyCode(from_->text()) && FormGrid::chosenColumn(currency_).isEmpty())
            return tr("enter the currency of the %1 file, or pick its currency column")
                .arg(ordinal);
        // A date column is needed only when there is no compared date to fall back on.
        if (FormGrid::chosenColumn(date_).isEmpty() && !sideHasDate)
            return tr("pick the date that sets the rate for the %1 file").arg(ordinal);
    }
    return QString();
}

// Builds the options for one side and checks nothing itself, so problem should have returned an
// empty string first. With `side` as "left", eur, usd and 1,0870 at a fixed rate give
// "--fx-left=EUR->USD=1.0870"; with a rates file the same option ends after "USD" and the path
// follows in "--fx-rates-left=".
QStringList CurrencyBlock::arguments(const QString& side) const {
    const QString mode = mode_->currentData().toString();
    if (mode == kNone) return {};
    const QString typedFrom = from_->text().trimmed().toUpper();
    const QString spec = (typedFrom.isEmpty() ? QStringLiteral("*") : typedFrom) +
                         QStringLiteral("->") + to_->text().trimmed().toUpper();
    const QString fx = QStringLiteral("--fx-") + side + QLatin1Char('=');
    QStringList args;
    if (mode == kFixed) {
        // The field accepts a decimal comma, but the argument is written with a point.
        args << fx + spec + QLatin1Char('=') +
                    rate_->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        args << fx + spec;
        args << QStringLiteral("--fx-rates-") + side + QLatin1Char('=') + file_->text();
        const QString date = FormGrid::chosenColumn(date_);
        // Left out when no column is picked, and not reached at a fixed rate, where the list is
        // disabled yet may still hold an earlier choice.
        if (!date.isEmpty()) args << QStringLiteral("--fx-date-") + side + QLatin1Char('=') + date;
    }
    // Applies to both converting modes, so it stands after the branches.
    const QString currency = FormGrid::chosenColumn(currency_);
    if (!currency.isEmpty())
        args << QStringLiteral("--fx-currency-") + side + QLatin1Char('=') + currency;
    return args;
}
