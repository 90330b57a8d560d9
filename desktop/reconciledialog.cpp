/*
 * Lets the user pick two data files, says how their rows and columns line up, and runs the
 * engine's reconciliation into a new results folder. Each chosen file becomes a cleaned copy whose
 * columns fill the lists; header names give a first guess, and once both copies exist the engine's
 * detection refines it. While files are being taken in, quiet_ holds back the examples and the
 * validation, and finishFiles must clear it to bring them back. The problems list then decides
 * whether the main button works, and the same list guards the run. A selected saved recipe
 * overrides the column settings, so only the two files still matter.
 */
#include "reconciledialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "cache.h"
#include "currencyblock.h"
#include "ducktablemodel.h"
#include "engine.h"
#include "engine_events.h"
#include "engine_stores.h"
#include "formgrid.h"
#include "matchcard.h"
#include "morepanel.h"
#include "theme.h"
#include "welcomepage.h"

namespace {

// Counted in characters: the first limit cuts the example values read from the copies, the second
// the result names made from file names.
constexpr int kExampleChars = 40;
constexpr int kNameChars = 24;
// The highest number tried when folders of the same name and second already exist, so the last
// candidate ends in " (999)".
constexpr int kMaxFolderNumber = 999;

// Plain text matters because these labels show file names and cell values: a value such as
// "<b>x</b>" must appear as typed instead of being rendered as rich text.
QLabel* plainLabel(const QString& text, const char* objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The first column whose name contains a match of a pattern, patterns tried in order.
int guessIndex(const QStringList& columns, const QStringList& patterns) {
    // Patterns form the outer loop, so an earlier pattern beats an earlier column. With the
    // columns "Invoice" and "Order ID", "order.?id" is tried first and gives 1, although "Invoice"
    // at 0 matches a later pattern.
    for (const QString& pattern : patterns) {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        for (int i = 0; i < columns.size(); ++i)
            if (re.match(columns[i]).hasMatch()) return i;
    }
    return -1;
}

// Keeps the last two folders of a longer path: "/data/work/bank/may" has four parts and becomes
// "…/bank/may", while "/data/bank" is shown whole. The full path stays available in the file
// name's tooltip.
QString folderText(const QFileInfo& file) {
    const QString folder = file.absolutePath();
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() > 2)
        return QDir::toNativeSeparators(QStringLiteral("…/") +
                                        parts.mid(parts.size() - 2).join('/'));
    return QDir::toNativeSeparators(folder);
}

// The word for a side, which problems() hands to the currency block so that its message can tell
// which file it is about.
QString ordinal(int side) {
    return side == 0 ? ReconcileDialog::tr("first", "ordinal of a file")
                     : ReconcileDialog::tr("second", "ordinal of a file");
}

}  // namespace

// The build order matters. The column section creates the panels and lists that later lines
// connect and align, and status_ comes last of the widgets validate() needs, which is why
// validate() returns early as long as it is unset.
ReconcileDialog::ReconcileDialog(QWidget* parent, const QString& firstFile) : QDialog(parent) {
    setWindowTitle(tr("Reconcile two files"));
    setMinimumWidth(780);
    db_ = duck::open(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(16);

    auto* files = new QHBoxLayout;
    files->setSpacing(10);
    files->addWidget(buildFileCard(0), 1);
    files->addWidget(buildFileCard(1), 1);
    column->addLayout(files);

    auto* recipeGrid = new FormGrid;
    recipe_ = new QComboBox(this);
    recipe_->setAccessibleName(tr("Saved recipe"));
    // Entry 0 stands for "no recipe". The rest of the class relies on this: an index above 0 means
    // a recipe is selected, and refreshing the list never removes this entry.
    recipe_->addItem(tr("— set up below —"));
    recipe_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    recipeGrid->addRow(tr("Saved recipe"), recipe_, 3, Qt::AlignLeft);
    grids_ << recipeGrid;
    column->addLayout(recipeGrid);

    card_ = new MatchCard(this);
    column->addWidget(card_);
    column->addWidget(buildColumnSection());

    auto* saveGrid = new FormGrid;
    save_ = new QLineEdit(this);
    save_->setAccessibleName(tr("Save as a recipe"));
    save_->setPlaceholderText(tr("e.g. Marketplace vs bank — re-run next month in one click"));
    saveGrid->addRow(tr("Save as a recipe"), save_, 3);
    grids_ << saveGrid;
    column->addLayout(saveGrid);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    status_ = plainLabel(QString(), "info", this);
    status_->setWordWrap(true);
    bottom->addWidget(status_, 1);
    buttons_ = new QDialogButtonBox(this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    buttons_->addButton(cancel_, QDialogButtonBox::RejectRole);
    main_ = buttons_->addButton(tr("Reconcile"), QDialogButtonBox::AcceptRole);
    main_->setDefault(true);
    main_->setProperty("primary", true);
    bottom->addWidget(buttons_, 0, Qt::AlignBottom);
    column->addLayout(bottom);

    // Needs the grids of all sections, including the one inside MorePanel, so it runs after the
    // last has been added to grids_.
    FormGrid::alignLabelColumns(grids_);
    // findChildren searches at any depth, so the lists inside nested panels are covered too,
    // provided they already exist at this point.
    for (QComboBox* list : findChildren<QComboBox*>()) {
        // Neither the ID rule nor the recipe list may cut their own entries.
        if (list == keyNormalize_ || list == recipe_) continue;
        // Sizes a list by a minimum of 8 characters instead of its longest entry, so a file with
        // very long column names can't force the dialog wider.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(8);
    }

    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(main_, &QPushButton::clicked, this, &ReconcileDialog::review);
    // Opens the column lists that a settled detection had folded away. The button goes with it,
    // since there is nothing left to unfold.
    connect(card_, &MatchCard::changeRequested, this, [this] {
        lineUp_->show();
        card_->changeButton()->hide();
    });
    connect(recipe_, &QComboBox::currentIndexChanged, this, &ReconcileDialog::recipeChanged);
    connect(save_, &QLineEdit::textChanged, this, &ReconcileDialog::validate);
    connect(morePanel_, &MorePanel::changed, this, [this] {
        updateExamples();
        validate();
    });
    // A recipe list that was not ready when fillRecipes() asked for it is picked up here, as is a
    // later change to the stored recipes.
    connect(engine::Events::instance(), &engine::Events::changed, this,
            &ReconcileDialog::fillRecipes);

    // The first file is taken in only after the signals are connected and the recipes requested.
    // The final validate() sets the button and status line even when no file was given.
    fillRecipes();
    if (!firstFile.isEmpty()) setFile(true, firstFile);
    validate();
}

// The connection serves the example queries for as long as the dialog lives. The widgets belong to
// their Qt parents and need no cleanup here.
ReconcileDialog::~ReconcileDialog() {
    duck::close(db_);
}

// Builds one side's card and stores its widgets in sides_[side]; side 0 is the reference and side
// 1 the file checked against it. The texts set here are hints that showFile() replaces once a file
// is taken.
QWidget* ReconcileDialog::buildFileCard(int side) {
    Side& s = sides_[side];
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("fileCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(3);
    column->addWidget(plainLabel(
        side == 0 ? tr("FIRST FILE · THE REFERENCE") : tr("SECOND FILE · CHECKED AGAINST IT"),
        "fileSide", card));
    s.fileName = plainLabel(tr("No file chosen"), "fileName", card);
    s.folder = plainLabel(side == 0 ? tr("e.g. marketplace payouts") : tr("e.g. bank export"),
                          "muted", card);
    s.info = plainLabel(side == 0 ? tr("The file you trust as the reference, e.g. payouts")
                                  : tr("The file to check against it, e.g. the bank export"),
                        "info", card);
    s.info->setWordWrap(true);
    column->addWidget(s.fileName);
    column->addWidget(s.folder);
    column->addWidget(s.info);
    column->addSpacing(4);

    // Never shown, but it holds the path of the chosen source file: firstPath() and secondPath()
    // read it for the engine's arguments and for the check that a file was chosen.
    s.path = new QLineEdit(card);
    s.path->setReadOnly(true);
    s.path->hide();
    s.path->setAccessibleName(side == 0 ? tr("Path of the first file")
                                        : tr("Path of the second file"));
    // The two defaults differ because problems() refuses equal names. They last until a file is
    // taken, whose own name then replaces them.
    s.name = new QLineEdit(side == 0 ? tr("Left") : tr("Right"), card);
    s.name->setToolTip(tr("Short name used in results, e.g. Marketplace or Bank"));
    s.name->setAccessibleName(side == 0 ? tr("Name of the first file")
                                        : tr("Name of the second file"));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    auto* nameLabel = plainLabel(tr("Name in results"), "fieldLabel", card);
    nameLabel->setBuddy(s.name);
    auto* choose = new QPushButton(tr("Choose…"), card);
    grid->addWidget(nameLabel, 0, 1);
    grid->addWidget(choose, 1, 0);
    grid->addWidget(s.name, 1, 1);
    column->addLayout(grid);

    connect(choose, &QPushButton::clicked, this, [this, side] { chooseFile(side); });
    // textEdited fires for typing but not for setText(), so a name filled in by takeFile() doesn't
    // count as typed and the next file may replace it. A name the user typed is kept.
    connect(s.name, &QLineEdit::textEdited, this, [this, side] { sides_[side].nameTyped = true; });
    connect(s.name, &QLineEdit::textChanged, this, &ReconcileDialog::validate);
    return card;
}

// Creates the lists empty; takeFile() fills them when a side gets its file. The signals are
// connected at the end, after the defaults are set, so building the section triggers no updates.
QWidget* ReconcileDialog::buildColumnSection() {
    lineUp_ = new QWidget(this);
    lineUp_->setObjectName(QStringLiteral("lineUp"));
    auto* column = new QVBoxLayout(lineUp_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(plainLabel(tr("HOW THE FILES LINE UP"), "secTitle", lineUp_));

    auto* grid = new FormGrid;
    grids_ << grid;
    auto list = [this](const char* name, const QString& placeholder) {
        auto* combo = new QComboBox(lineUp_);
        combo->setObjectName(QLatin1String(name));
        combo->setPlaceholderText(placeholder);
        return combo;
    };
    auto example = [this] {
        QLabel* label = plainLabel(QString(), "eg", lineUp_);
        label->hide();
        return label;
    };
    auto fit = [this] {
        QLabel* label = plainLabel(QString(), "fit", lineUp_);
        label->hide();
        return label;
    };
    const QString choose = tr("Choose a column"), optional = tr("Optional");
    Side& l = sides_[0];
    Side& r = sides_[1];
    l.key = list("keyLeft", choose);
    r.key = list("keyRight", choose);
    l.key->setMinimumWidth(120);
    r.key->setMinimumWidth(120);
    grid->addPair(tr("Rows are the same when"), l.key, r.key);
    keyExample_ = example();
    keyFit_ = fit();
    int row = grid->addFreeRow();
    grid->addWidget(keyExample_, row, 1, 1, 2);
    grid->addWidget(keyFit_, row, 3, Qt::AlignRight);

    keyNormalize_ = new QComboBox(lineUp_);
    keyNormalize_->setObjectName(QStringLiteral("keyNormalize"));
    // The data strings have two uses: they go unchanged into the engine's --key-normalize
    // argument, and applyDetection() looks up the rule named in the engine's reply by them.
    // Changing one here breaks both unless the engine knows the new word.
    keyNormalize_->addItem(tr("ignoring case, spaces & punctuation"), QStringLiteral("alnum"));
    keyNormalize_->addItem(tr("…and leading zeros (ORD-0042 = ord 42)"),
                           QStringLiteral("alnum_nozero"));
    keyNormalize_->addItem(tr("only the digits match"), QStringLiteral("digits"));
    keyNormalize_->addItem(tr("exactly the same text"), QStringLiteral("exact"));
    // Index 1 is "alnum_nozero", the same default resetDetection() returns to by its data string.
    // Keep the two in step when the entries are reordered.
    keyNormalize_->setCurrentIndex(1);
    keyNormalize_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    keyNormalize_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addRow(tr("IDs are equal"), keyNormalize_, 3, Qt::AlignLeft);

    l.amount = list("amountLeft", choose);
    r.amount = list("amountRight", choose);
    grid->addPair(tr("Compare amounts"), l.amount, r.amount);
    amountExample_ = example();
    amountFit_ = fit();
    row = grid->addFreeRow();
    grid->addWidget(amountExample_, row, 1, 1, 2);
    grid->addWidget(amountFit_, row, 3, Qt::AlignRight);

    auto* toleranceRow = new QWidget(lineUp_);
    auto* toleranceLayout = new QHBoxLayout(toleranceRow);
    toleranceLayout->setContentsMargins(0, 0, 0, 0);
    tolerance_ = new QDoubleSpinBox(toleranceRow);
    tolerance_->setDecimals(2);
    tolerance_->setRange(0, 1000000000);
    tolerance_->setValue(0.01);
    tolerance_->setFixedWidth(140);
    tolerance_->setAccessibleName(tr("Allowed difference"));
    percent_ = new QCheckBox(tr("as a percentage"), toleranceRow);
    percent_->setMinimumHeight(32);
    toleranceLayout->addWidget(tolerance_);
    toleranceLayout->addWidget(percent_);
    toleranceLayout->addStretch(1);
    grid->addRow(tr("Allowed difference"), toleranceRow);
    QWidget::setTabOrder(tolerance_, percent_);

    l.date = list("dateLeft", optional);
    r.date = list("dateRight", optional);
    grid->addPair(tr("Compare dates"), l.date, r.date);
    dateExample_ = example();
    grid->addWidget(dateExample_, grid->addFreeRow(), 1, 1, 3);

    dateGap_ = new QSpinBox(lineUp_);
    dateGap_->setObjectName(QStringLiteral("dateTolerance"));
    dateGap_->setRange(0, 3650);
    // A spin box shows this text in place of its minimum, so 0 reads "same day" and 3 reads "3
    // days apart". The run still receives the number, as "0d" or "3d".
    dateGap_->setSpecialValueText(tr("same day"));
    dateGap_->setSuffix(tr(" days apart"));
    dateGap_->setToolTip(tr("e.g. 3 lets a bank booking land up to 3 days after the order date"));
    dateGap_->setFixedWidth(170);
    grid->addRow(tr("Allowed date gap"), dateGap_, 3, Qt::AlignLeft);

    more_ = new QToolButton(lineUp_);
    more_->setObjectName(QStringLiteral("more"));
    more_->setText(tr("More options"));
    more_->setCheckable(true);
    more_->setAutoRaise(true);
    more_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more_->setArrowType(Qt::RightArrow);
    grid->addRow(QString(), more_, 3, Qt::AlignLeft);
    column->addLayout(grid);

    morePanel_ = new MorePanel(lineUp_);
    morePanel_->hide();
    grids_ << morePanel_->grid();
    column->addWidget(morePanel_);
    connect(more_, &QToolButton::toggled, this, [this](bool open) {
        more_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        morePanel_->setVisible(open);
    });

    for (int side = 0; side < 2; ++side) {
        // The last argument puts an empty entry ahead of the columns, so the currency column list
        // starts with that entry alone until a file brings its columns.
        FormGrid::fillColumns(morePanel_->fx[side]->currencyColumn(), {}, true);
        for (QComboBox* combo : {sides_[side].key, sides_[side].amount, sides_[side].date})
            connect(combo, &QComboBox::currentIndexChanged, this, [this] {
                // Also fires for selections made by code. During takeFile() and detect() quiet_
                // turns both calls into no-ops, which avoids a query for each intermediate
                // selection.
                updateExamples();
                validate();
            });
        // activated fires only when the user picks an entry. Detection can therefore select
        // columns and show its percentage, while a manual choice hides the figure, which was
        // measured for the detected pair.
        connect(sides_[side].key, &QComboBox::activated, keyFit_, &QLabel::hide);
        connect(sides_[side].amount, &QComboBox::activated, amountFit_, &QLabel::hide);
    }
    connect(keyNormalize_, &QComboBox::currentIndexChanged, this, &ReconcileDialog::validate);
    return lineUp_;
}

// Switches between a form inside another page and a dialog of its own. Qt hides a visible widget
// when its window flags change, so the caller has to show it again afterwards.
void ReconcileDialog::setEmbedded(bool embedded) {
    // The box shows every button it holds, so an embedded form takes Cancel out of it.
    if (embedded) {
        setWindowFlags(Qt::Widget);
        buttons_->removeButton(cancel_);
        cancel_->hide();
        main_->setText(tr("Review"));
        main_->setIcon(
            theme::icon(QStringLiteral("arrow-right"), theme::color(theme::Paper), 16, 2));
        // Reversing the direction places the arrow icon after the word "Review" instead of before
        // it.
        main_->setLayoutDirection(Qt::RightToLeft);
        main_->setMinimumHeight(40);
        setMinimumWidth(0);
        layout()->setContentsMargins(0, 0, 0, 0);
    } else {
        setWindowFlags(Qt::Dialog);
        // Cancel is added back only if an earlier embedding took it out; a dialog that was never
        // embedded still holds it.
        if (!buttons_->buttons().contains(cancel_))
            buttons_->addButton(cancel_, QDialogButtonBox::RejectRole);
        cancel_->show();
        main_->setText(tr("Reconcile"));
        main_->setIcon(QIcon());
        main_->setLayoutDirection(Qt::LeftToRight);
    }
}

void ReconcileDialog::chooseFile(int side) {
    const QString path = QFileDialog::getOpenFileName(
        this, side == 0 ? tr("First file") : tr("Second file"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        tr("Data files (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;All files (*)"));
    // A cancelled file dialog returns an empty path, and the side then keeps the file it had.
    if (!path.isEmpty()) setFile(side == 0, path);
}

// Both cleaned copies are made at once; a file that cannot be read keeps its side's earlier
// file and says why, while the other side takes its new one.
void ReconcileDialog::setFiles(const QString& first, const QString& second) {
    // The copies are read by position: index 0 belongs to the first file and index 1 to the
    // second.
    const QList<engine::CleanCopy> copies = engine::convertTogether({first, second}, this);
    const bool taken = copies[0].ok || copies[1].ok;
    if (taken) {
        // Stays set across both takeFile() calls, so detection runs once, on the final pair, and
        // nothing is validated with one side still on its old file.
        quiet_ = true;
        for (int side = 0; side < 2; ++side)
            if (copies[side].ok) takeFile(side, copies[side]);
        finishFiles();
    }
    // Comes after finishFiles(), which clears the error line and would wipe this message. The line
    // holds one message, so if both files failed the first one's is shown.
    for (const engine::CleanCopy& copy : copies)
        if (!copy.ok) {
            showCopyFailure(copy);
            break;
        }
    // When neither file was taken finishFiles() did not run, so the button and status line are
    // brought up to date here.
    if (!copies[0].ok || !copies[1].ok) validate();
}

// On failure the side is left untouched: its earlier file, copy and column choices stay valid and
// only the message changes.
void ReconcileDialog::setFile(bool first, const QString& path) {
    const engine::CleanCopy copy = engine::convert(path, this);
    if (!copy.ok) {
        showCopyFailure(copy);
        validate();
        return;
    }
    quiet_ = true;
    takeFile(first ? 0 : 1, copy);
    finishFiles();
}

// A failure without a text hides the line instead of showing an empty one.
void ReconcileDialog::showCopyFailure(const engine::CleanCopy& copy) {
    error_->setText(copy.error);
    error_->setVisible(!copy.error.isEmpty());
}

// The lists change many times here; the examples and the problems are worked out once in
// finishFiles, not after every change.
void ReconcileDialog::takeFile(int side, const engine::CleanCopy& copy) {
    const QString& path = copy.sourcePath;
    Side& s = sides_[side];
    // Two paths are kept per side: the source file, which is passed to the engine, and the cleaned
    // copy, from which the example values are read.
    s.path->setText(path);
    s.copy = copy.path;
    // Detection describes a pair of files, so replacing either one voids the result for both. This
    // has to precede the filling and guessing below, or it would undo the choices they make.
    resetDetection();
    showFile(side, path, copy.rows, copy.columns.size(), copy.headerLine);
    if (!s.nameTyped) {
        s.name->setText(sideName(path));
        // Scrolls a long name back to its start, as setText() leaves the cursor at the end.
        s.name->setCursorPosition(0);
    }
    // The key list has no empty entry, because a key is required, so its indexes equal the column
    // indexes. The lists below start with an empty entry and are shifted by one, which
    // guessColumns() allows for.
    FormGrid::fillColumns(s.key, copy.columns, false);
    FormGrid::fillColumns(s.amount, copy.columns, true);
    FormGrid::fillColumns(s.date, copy.columns, true);
    FormGrid::fillColumns(morePanel_->names[side], copy.columns, true);
    morePanel_->fx[side]->setColumns(copy.columns);
    guessColumns(side, copy.columns);
}

void ReconcileDialog::finishFiles() {
    // The old message goes first because detect() may put a new one in its place, which must
    // survive.
    error_->clear();
    error_->hide();
    // With one file there is nothing to compare, and the guesses from its header names stand until
    // the other arrives.
    if (!sides_[0].copy.isEmpty() && !sides_[1].copy.isEmpty()) detect();
    // Must be cleared before the next two calls, since both return at once while it is set.
    quiet_ = false;
    updateExamples();
    validate();
}

void ReconcileDialog::showFile(int side, const QString& path, qint64 rows, qsizetype columns,
                               int headerLine) {
    const QFileInfo file(path);
    Side& s = sides_[side];
    s.fileName->setText(file.fileName());
    s.fileName->setToolTip(QDir::toNativeSeparators(file.absoluteFilePath()));
    s.folder->setText(folderText(file));
    const QLocale locale = DuckTableModel::displayLocale();
    const QString columnText = columns == 1
                                   ? QObject::tr("1 column")
                                   : QObject::tr("%1 columns").arg(locale.toString(columns));
    const QString rowText =
        rows == 1 ? QObject::tr("1 row") : QObject::tr("%1 rows").arg(locale.toString(rows));
    s.info->setText(
        tr("%1 · %2 · header on line %3").arg(columnText, rowText, locale.toString(headerLine)));
}

// Returns both sides to the state before detection, so that a reply which leaves out dates or sums
// can't leave the previous pair's settings behind.
void ReconcileDialog::resetDetection() {
    keyFit_->clear();
    keyFit_->hide();
    amountFit_->clear();
    amountFit_->hide();
    keyNormalize_->setCurrentIndex(keyNormalize_->findData(QStringLiteral("alnum_nozero")));
    morePanel_->sum[0]->setChecked(false);
    morePanel_->sum[1]->setChecked(false);
    dateGap_->setValue(0);
    // Entry 0 of a date list is the empty one, so this clears the date. A side without a file has
    // no entries yet and is skipped.
    for (Side& s : sides_)
        if (s.date->count() > 0) s.date->setCurrentIndex(0);
}

// Header names give a first guess that the engine's detection, working from the values,
// then confirms or replaces.
void ReconcileDialog::guessColumns(int side, const QStringList& columns) {
    Side& s = sides_[side];
    const int key =
        guessIndex(columns, {QStringLiteral("order.?id"), QStringLiteral("^id$"),
                             QStringLiteral("ref"), QStringLiteral("invoice"),
                             QStringLiteral("number|no\\.?$"), QStringLiteral("code|sku")});
    // Without a match the selection is left as fillColumns() made it.
    if (key >= 0) s.key->setCurrentIndex(key);
    const int amount = guessIndex(
        columns, {QStringLiteral("net|payout"), QStringLiteral("amount|betrag|montant|importe"),
                  QStringLiteral("total"), QStringLiteral("paid|price|value")});
    // Skips the empty entry at the top of the list. For the columns Date, Payout, Ref the guess is
    // 1, and list entry 2 is "Payout".
    if (amount >= 0) s.amount->setCurrentIndex(amount + 1);
    const int names =
        guessIndex(columns, {QStringLiteral("name|customer|buyer|payee|empf|client|description")});
    if (names >= 0) morePanel_->names[side]->setCurrentIndex(names + 1);
}

// Asks the engine how the two source files pair up. Its reply overrides the guesses from the
// headers; a failed run still ends in applyDetection(), with an empty reply.
void ReconcileDialog::detect() {
    const engine::RunResult result =
        engine::run({QStringLiteral("detect"), firstPath(), secondPath(), QStringLiteral("--json")},
                    this, tr("Working out how the two files line up…"), 0);
    // Stays empty when the run failed, the output is no JSON object or its version is missing or
    // below 1. applyDetection() treats all of these as "nothing found".
    QJsonObject reply;
    if (result.ok) {
        const QJsonDocument document = QJsonDocument::fromJson(result.output.trimmed().toUtf8());
        if (document.isObject() && document.object().value(QStringLiteral("version")).toInt() >= 1)
            reply = document.object();
    } else {
        const QString message = engine::failureMessage(result);
        if (!message.isEmpty()) {
            error_->setText(message);
            error_->show();
        }
    }
    applyDetection(reply);
}

// Carries the engine's reply into the lists and then decides what the user sees: the summary card
// alone, the card together with the lists, or only the lists.
void ReconcileDialog::applyDetection(const QJsonObject& reply) {
    settled_ = false;
    const QJsonObject key = reply.value(QStringLiteral("key")).toObject();
    // Without a key there is no pairing to describe. The lists are opened with the guesses from
    // the header names still selected, so the user can finish by hand.
    if (key.isEmpty()) {
        card_->setLines({}, false);
        card_->hide();
        lineUp_->show();
        return;
    }
    Side& l = sides_[0];
    Side& r = sides_[1];
    FormGrid::selectText(l.key, key.value(QStringLiteral("left")).toString());
    FormGrid::selectText(r.key, key.value(QStringLiteral("right")).toString());
    // An unknown rule gives -1 and leaves the default that resetDetection() set.
    const int rule = keyNormalize_->findData(key.value(QStringLiteral("normalize")).toString());
    if (rule >= 0) keyNormalize_->setCurrentIndex(rule);
    const QJsonObject amount = reply.value(QStringLiteral("amount")).toObject();
    if (!amount.isEmpty()) {
        FormGrid::selectText(l.amount, amount.value(QStringLiteral("left")).toString());
        FormGrid::selectText(r.amount, amount.value(QStringLiteral("right")).toString());
    }
    const QJsonObject date = reply.value(QStringLiteral("date")).toObject();
    if (!date.isEmpty()) {
        FormGrid::selectText(l.date, date.value(QStringLiteral("left")).toString());
        FormGrid::selectText(r.date, date.value(QStringLiteral("right")).toString());
        // A missing tolerance_days reads as 0, which means the same day.
        dateGap_->setValue(date.value(QStringLiteral("tolerance_days")).toInt());
    }
    // Set after the selections above. Those don't hide the figure, because hiding hangs on a
    // choice by the user and not on a change of index.
    keyFit_->setText(
        tr("%1% paired").arg(MatchCard::percent(key.value(QStringLiteral("paired")).toDouble())));
    keyFit_->show();
    amountFit_->setVisible(!amount.isEmpty());
    if (!amount.isEmpty())
        amountFit_->setText(
            tr("%1% agree")
                .arg(MatchCard::percent(amount.value(QStringLiteral("agree")).toDouble())));
    // A missing flag reads as false, so the sums are off unless the engine asks for them.
    morePanel_->sum[0]->setChecked(reply.value(QStringLiteral("sum_left")).toBool());
    morePanel_->sum[1]->setChecked(reply.value(QStringLiteral("sum_right")).toBool());

    // Open questions mean the user has to look at the lists, so these stay visible and need no
    // button to open them. Without questions the lists are folded away and the card offers the
    // button instead.
    const bool questions = !reply.value(QStringLiteral("questions")).toArray().isEmpty();
    card_->setLines(MatchCard::describe(reply), questions);
    // A selected recipe brings its own settings, so the card would describe columns that the run
    // doesn't use.
    card_->setVisible(recipe_->currentIndex() <= 0);
    settled_ = !questions;
    lineUp_->setVisible(questions);
    card_->changeButton()->setVisible(settled_);
}

// The first non-blank value of the chosen column, cut to 40 characters. It is empty when no file
// or column is chosen, the copy is gone, the connection is closed or the query fails.
QString ReconcileDialog::exampleValue(int side, const QComboBox* list) const {
    const QString copy = sides_[side].copy;
    const QString column = FormGrid::chosenColumn(list);
    if (copy.isEmpty() || column.isEmpty() || !QFileInfo::exists(copy) || !db_.isOpen())
        return QString();
    // A copy never changes under its name, so its first value is read once.
    const QString cacheKey = copy + QChar(0x1f) + column;
    const auto known = examples_.constFind(cacheKey);
    if (known != examples_.constEnd()) return *known;
    // Both values go into a single arg() call, which fills them in one pass, so a column whose own
    // name contains "%2" is not expanded again. The trim() condition also skips cells holding
    // nothing but spaces.
    const QString sql = QStringLiteral(
                            "SELECT %1 FROM read_parquet(%2) WHERE %1 IS NOT NULL AND "
                            "trim(CAST(%1 AS VARCHAR)) <> '' LIMIT 1")
                            .arg(duck::quoteIdent(column), duck::quoteLiteral(copy));
    const duck::QueryResult result = duck::query(db_, sql);
    // Returns before the cache is written, so a failed query is tried again next time.
    if (!result.ok) return QString();
    // A column without any usable value gives no row. The resulting empty string is cached as
    // well, which saves scanning that column again.
    const QString value =
        result.rows.isEmpty() || result.rows.first().isEmpty() || !result.rows.first().first()
            ? QString()
            : result.rows.first().first()->left(kExampleChars);
    examples_.insert(cacheKey, value);
    return value;
}

// Shows one value from each side under its pair of lists. If only one side has a value the other
// gets a dash, as in "ORD-0042 ↔ –"; with none the label is hidden.
void ReconcileDialog::updateExamples() {
    if (quiet_) return;
    auto show = [this](QLabel* label, QComboBox* first, QComboBox* second) {
        const QString a = exampleValue(0, first), b = exampleValue(1, second);
        const QString dash = QStringLiteral("–");
        label->setText(
            a.isEmpty() && b.isEmpty()
                ? QString()
                : tr("e.g.  %1   ↔   %2").arg(a.isEmpty() ? dash : a, b.isEmpty() ? dash : b));
        label->setVisible(!label->text().isEmpty());
    };
    show(keyExample_, sides_[0].key, sides_[1].key);
    show(amountExample_, sides_[0].amount, sides_[1].amount);
    show(dateExample_, sides_[0].date, sides_[1].date);
    show(morePanel_->namesExample, morePanel_->names[0], morePanel_->names[1]);
}

// Brings the recipe list in line with the stored names while keeping the selection. It runs at
// start, on each engine change event and from loadRecipe(), so it has to cope with being called
// repeatedly.
void ReconcileDialog::fillRecipes() {
    const std::optional<QStringList> names = engine::recipeNames();
    if (!names) {
        // Read in the background; the list shown stays until the new one arrives.
        engine::prefetch();
        return;
    }
    QStringList shown;
    // Starts at 1 to leave out the "set up below" entry, which is not a recipe.
    for (int i = 1; i < recipe_->count(); ++i) shown << recipe_->itemText(i);
    // An unchanged list is not rebuilt, but a remembered name may still be waiting to be selected.
    if (*names == shown) {
        selectWantedRecipe();
        return;
    }
    // Read before the entries are removed, since removing them changes the current index.
    const QString selected = selectedRecipe();
    {
        // Without the blocker, removing the selected entry would fire recipeChanged() in the
        // middle of the rebuild.
        const QSignalBlocker blocker(recipe_);
        while (recipe_->count() > 1) recipe_->removeItem(1);
        for (const QString& name : *names) recipe_->addItem(name, name);
    }
    const int again = selected.isEmpty()
                          ? -1
                          : recipe_->findText(selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (again > 0) {
        // The same recipe is selected as before at what may be a new position, so nothing else in
        // the form needs to react.
        const QSignalBlocker blocker(recipe_);
        recipe_->setCurrentIndex(again);
    } else {
        const QSignalBlocker blocker(recipe_);
        recipe_->setCurrentIndex(0);
        // Called by hand because the blocker swallowed the signal. A selected recipe may have
        // disappeared, and the column lists must then be enabled again.
        recipeChanged();
    }
    // Runs after the blockers are gone, so that selecting the wanted recipe does reach
    // recipeChanged().
    selectWantedRecipe();
}

// The list may be on its way (a review just saved a recipe, or the stores changed): the
// name is remembered and selected as soon as the list that holds it arrives.
void ReconcileDialog::loadRecipe(const QString& name) {
    wantedRecipe_ = name;
    fillRecipes();
}

void ReconcileDialog::selectWantedRecipe() {
    if (wantedRecipe_.isEmpty()) return;
    const int index = recipe_->findText(wantedRecipe_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The name is not in this list yet, so it stays remembered for the next one.
    if (index <= 0) return;
    // Forgotten once it is found; otherwise each later refresh of the list would override what the
    // user has selected since.
    wantedRecipe_.clear();
    recipe_->setCurrentIndex(index);
}

// An empty string means no recipe, and callers test for exactly that.
QString ReconcileDialog::selectedRecipe() const {
    return recipe_->currentIndex() > 0 ? recipe_->currentText() : QString();
}

// With a recipe selected the column section is greyed out, because runArguments() then ignores
// everything in it. The user's choices stay in place and count again on return to entry 0.
void ReconcileDialog::recipeChanged() {
    const bool setUpBelow = recipe_->currentIndex() <= 0;
    lineUp_->setEnabled(setUpBelow);
    card_->setVisible(setUpBelow && card_->hasText());
    validate();
}

// Puts the form into one of two prepared states, "more" or "error"; any other word does nothing.
// Both unfold the column section and its further options.
void ReconcileDialog::showState(const QString& state) {
    const bool error = state == QLatin1String("error");
    if (!error && state != QLatin1String("more")) return;
    lineUp_->show();
    more_->setChecked(true);
    if (error) {
        // Equal names are one of the things problems() reports, so this state shows the form with
        // the main button disabled.
        sides_[1].name->setText(sides_[0].name->text());
        CurrencyBlock* fx = morePanel_->fx[0];
        fx->mode()->setCurrentIndex(fx->mode()->findData(QStringLiteral("file")));
        fx->to()->setText(QStringLiteral("USD"));
    }
    // Laid out first, so that the scroll area knows where the parts end up.
    QTimer::singleShot(100, this, [this, error] {
        // Climbs to the nearest enclosing scroll area; without one nothing scrolls. A target 900
        // pixels down scrolls to 700 in the error state or 840 otherwise, leaving some of the form
        // visible above it. With the dialog as context, the timer does nothing if the dialog is
        // gone by then.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                QWidget* target = error ? static_cast<QWidget*>(morePanel_->fx[0]) : more_;
                scroll->verticalScrollBar()->setValue(
                    target->mapTo(scroll->widget(), QPoint()).y() - (error ? 200 : 60));
                break;
            }
    });
}

QString ReconcileDialog::firstPath() const {
    return sides_[0].path->text();
}

QString ReconcileDialog::secondPath() const {
    return sides_[1].path->text();
}

// Lists what still stops a run, as phrases that validate() joins into one sentence. An empty list
// is the condition both for enabling the button and for review() to go ahead.
QStringList ReconcileDialog::problems() const {
    QStringList open;
    if (firstPath().isEmpty()) open << tr("choose the first file");
    if (secondPath().isEmpty()) open << tr("choose the second file");
    // A recipe supplies columns, names and options, so the checks below don't apply to it.
    if (!selectedRecipe().isEmpty()) return open;
    const Side& l = sides_[0];
    const Side& r = sides_[1];
    // Asked only when both files are chosen, as the lists are naturally empty before that.
    if (open.isEmpty() && (l.key->count() == 0 || r.key->count() == 0))
        open << tr("pick the columns that identify a row");
    // Compared without outer spaces and case, so "Bank " and "bank" count as the same name.
    if (l.name->text().trimmed().compare(r.name->text().trimmed(), Qt::CaseInsensitive) == 0)
        open << tr("give the two files different names");
    const bool leftDate = !FormGrid::chosenColumn(l.date).isEmpty();
    const bool rightDate = !FormGrid::chosenColumn(r.date).isEmpty();
    if (leftDate != rightDate) open << tr("pick the date column in both files, or neither");
    for (const Side* s : {&l, &r}) {
        const QString date = FormGrid::chosenColumn(s->date);
        // Empty choices are excluded first, or a side with neither a date nor an amount would
        // count as using the same column twice.
        if (!date.isEmpty() && date == FormGrid::chosenColumn(s->amount)) {
            open << tr("use a date column for the dates, not the amount column");
            break;
        }
    }
    // The currency block is told whether its side has a date column, as its check takes that into
    // account.
    for (int side = 0; side < 2; ++side) {
        const QString problem = morePanel_->fx[side]->problem(
            ordinal(side), !FormGrid::chosenColumn(sides_[side].date).isEmpty());
        if (!problem.isEmpty()) open << problem;
    }
    return open;
}

void ReconcileDialog::validate() {
    // Signals can arrive while the dialog is still being built or files are being taken in; a
    // validation follows at the end of both.
    if (!status_ || quiet_) return;
    const QStringList open = problems();
    main_->setEnabled(open.isEmpty());
    // Keeps an earlier message on screen: validation neither sets nor clears its text.
    error_->setVisible(!error_->text().isEmpty());
    // A gap needs a date on both sides, and runArguments() leaves the value out otherwise.
    dateGap_->setEnabled(!FormGrid::chosenColumn(sides_[0].date).isEmpty() &&
                         !FormGrid::chosenColumn(sides_[1].date).isEmpty());
    if (!open.isEmpty())
        status_->setText(tr("To continue: %1.").arg(open.join(QStringLiteral(", "))));
    else if (selectedRecipe().isEmpty())
        status_->setText(
            tr("Results open as soon as it's done. Your files stay on this computer."));
    else
        status_->setText(tr("Uses the settings saved in “%1”.").arg(selectedRecipe()));
}

// Column names are joined with "=" and followed by ":" and a tolerance, so these characters must
// be escaped inside a name: "Net: EUR" becomes "Net\: EUR". The backslash goes first, or the ones
// added for the other two would be doubled.
QString ReconcileDialog::escapeColumn(const QString& name) {
    QString out = name;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('='), QStringLiteral("\\="));
    out.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return out;
}

// Turns a file name into a readable label: "bank_export-v2.final.csv" gives "Bank export v2
// final". It is trimmed again after the cut, which may end on a space. A name made of separators
// alone gives an empty string, hence the check before the first letter is raised.
QString ReconcileDialog::sideName(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[_\\-.]+"));
    QString name = QFileInfo(path).completeBaseName();
    name = name.replace(separators, QStringLiteral(" ")).simplified().left(kNameChars).trimmed();
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

// QString::number() writes a decimal point whatever the display language, so the engine gets one
// format. An amount of 5 becomes "5.00" and a percentage of 2.5 becomes "2.5%".
QString ReconcileDialog::toleranceText(double value, bool percent) {
    // The box holds two decimals, so these are the digits the person typed.
    if (percent) return QString::number(value, 'g', 6) + QLatin1Char('%');
    return QString::number(value, 'f', 2);
}

// Translates the form into the engine's command line. Options with free text are joined as
// "--name=value", so a value with spaces or a leading dash stays part of its own argument.
QStringList ReconcileDialog::runArguments(const QString& folder) const {
    QStringList args = {QStringLiteral("run"),
                        firstPath(),
                        secondPath(),
                        QStringLiteral("--format"),
                        QStringLiteral("parquet"),
                        QStringLiteral("--out"),
                        folder};
    const QString recipe = selectedRecipe();
    // The recipe replaces all settings below, including the names and the name to save under.
    if (!recipe.isEmpty()) return args << QStringLiteral("--recipe=") + recipe;
    auto pair = [](const QComboBox* first, const QComboBox* second) {
        return escapeColumn(FormGrid::chosenColumn(first)) + QLatin1Char('=') +
               escapeColumn(FormGrid::chosenColumn(second));
    };
    const Side& l = sides_[0];
    const Side& r = sides_[1];
    args << QStringLiteral("--left-label=") + l.name->text()
         << QStringLiteral("--right-label=") + r.name->text()
         << QStringLiteral("--key=") + pair(l.key, r.key) << QStringLiteral("--key-normalize")
         << keyNormalize_->currentData().toString();
    // An amount chosen on one side only is left out without complaint, since it has no
    // counterpart. A full pair reads like "Net=Amount:0.01", or "Net=Amount:2.5%" with the
    // percentage box ticked.
    if (!FormGrid::chosenColumn(l.amount).isEmpty() && !FormGrid::chosenColumn(r.amount).isEmpty())
        args << QStringLiteral("--compare=") + pair(l.amount, r.amount) + QLatin1Char(':') +
                    toleranceText(tolerance_->value(), percent_->isChecked());
    // For example "Ordered=Booked:3d" for a gap of three days. problems() already turns away a
    // date chosen on one side only.
    if (!FormGrid::chosenColumn(l.date).isEmpty() && !FormGrid::chosenColumn(r.date).isEmpty())
        args << QStringLiteral("--compare-date=") + pair(l.date, r.date) + QLatin1Char(':') +
                    QString::number(dateGap_->value()) + QLatin1Char('d');
    const QString sides[2] = {QStringLiteral("left"), QStringLiteral("right")};
    for (int side = 0; side < 2; ++side) {
        const QString value = morePanel_->dayFirst[side]->currentData().toString();
        // "auto" is expressed by leaving the option out; the same holds for the decimal setting
        // below.
        if (value != QLatin1String("auto"))
            args << QStringLiteral("--dayfirst-") + sides[side] << value;
    }
    for (int side = 0; side < 2; ++side) {
        const QString value = morePanel_->decimal[side]->currentData().toString();
        if (value != QLatin1String("auto"))
            args << QStringLiteral("--decimal-") + sides[side] << value;
    }
    for (int side = 0; side < 2; ++side) args << morePanel_->fx[side]->arguments(sides[side]);
    if (morePanel_->sum[0]->isChecked()) args << QStringLiteral("--sum-left");
    if (morePanel_->sum[1]->isChecked()) args << QStringLiteral("--sum-right");
    // Matching by name needs the box ticked and a column on both sides; if one is missing the
    // option is dropped and the run goes on without it.
    if (morePanel_->byName->isChecked() &&
        !FormGrid::chosenColumn(morePanel_->names[0]).isEmpty() &&
        !FormGrid::chosenColumn(morePanel_->names[1]).isEmpty())
        args << QStringLiteral("--fuzzy=") + pair(morePanel_->names[0], morePanel_->names[1]) +
                    QLatin1Char(':') + QString::number(morePanel_->threshold->value());
    const QString save = save_->text().trimmed();
    if (!save.isEmpty()) args << QStringLiteral("--save=") + save;
    return args;
}

// Creates a new folder for one run and returns its path, or an empty string if that fails. The
// name is the recipe or save name followed by date and time, with "reconciliation" when there is
// neither.
QString ReconcileDialog::makeResultsFolder(const QString& home, const QString& base,
                                           const QDateTime& now) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9 _-]"));
    QString name = base.isEmpty() ? QStringLiteral("reconciliation") : base;
    // Characters outside this small set become underscores, so "Q1/Q2 payouts" turns into "Q1_Q2
    // payouts" and a slash in a recipe name can't create a subfolder.
    name.replace(unsafe, QStringLiteral("_"));
    if (!QDir().mkpath(home)) return QString();
    const QString folder = QStringLiteral("%1/%2 %3")
                               .arg(home, name, now.toString(QStringLiteral("yyyy-MM-dd HHmmss")));
    // Only the owner gets access, as the results hold data from the user's files.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (int number = 1; number <= kMaxFolderNumber; ++number) {
        const QString candidate =
            number == 1 ? folder : QStringLiteral("%1 (%2)").arg(folder).arg(number);
        // mkdir() fails on a folder that already exists, so two runs within the same second never
        // share one: the second gets " (2)".
        if (QDir().mkdir(candidate, owner)) return candidate;
        // The candidate doesn't exist and still couldn't be made, so the cause is something like
        // missing rights or a full disk, and other numbers would fail too.
        if (!QFileInfo::exists(candidate)) break;
    }
    return QString();
}

// Runs the engine on the current settings. Success closes the dialog; on failure it stays open
// with all choices in place and the reason on the error line.
void ReconcileDialog::review() {
    if (!problems().isEmpty()) return;
    const QString recipe = selectedRecipe();
    const QString home = WelcomePage::resultsHome();
    // Made before the engine starts, so a place that can't be written to is reported at once and
    // not after a long run.
    const QString folder = makeResultsFolder(
        home, recipe.isEmpty() ? save_->text().trimmed() : recipe, QDateTime::currentDateTime());
    if (folder.isEmpty()) {
        error_->setText(tr("Can't write to %1. Check that the folder exists and isn't read-only "
                           "or full.")
                            .arg(QDir::toNativeSeparators(home)));
        error_->show();
        return;
    }
    const engine::RunResult result = engine::run(runArguments(folder), this, tr("Reconciling…"), 0);
    if (result.ok) {
        // Set before accept(), so that whoever reacts to the dialog being accepted already finds
        // the folder.
        resultsDir_ = folder;
        accept();
        return;
    }
    // A run that got as far as its summary wrote results worth keeping.
    if (!QFileInfo::exists(folder + QStringLiteral("/summary.json")))
        QDir(folder).removeRecursively();
    const QString message = engine::failureMessage(result);
    // Falls back to the exit code when the engine gave no message, so a failure is never silent.
    error_->setText(message.isEmpty() ? tr("The engine failed (exit %1).").arg(result.exitCode)
                                      : message);
    error_->show();
}
