/*
 * Runs all recipes on one chosen folder through engine::runAll and lists the outcome as cards.
 * setFolder enables the run button; runAll then clears the previous outcome, picks a results
 * folder and passes a callback that adds cards during the run. A complete run replaces those cards
 * with the ones from its final result. Opening a review stores its folder and accepts the dialog,
 * so the caller reads reviewToOpen() after the dialog closes.
 */
#include "runalldialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "ducktablemodel.h"
#include "openlocalpath.h"
#include "theme.h"
#include "welcomepage.h"

namespace {

constexpr int MAX_NUMBERED = 999;

QLabel* plainLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Recipe names and engine messages are shown literally; with Qt's automatic format, text that
    // looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString number(qint64 value) {
    return DuckTableModel::displayLocale().toString(value);
}

// Any status other than "ok" and "skipped" reads as failed, an empty or unknown one included.
QString statusWord(const QString& status) {
    if (status == QLatin1String("ok")) return RunAllDialog::tr("Done");
    if (status == QLatin1String("skipped")) return RunAllDialog::tr("Skipped");
    return RunAllDialog::tr("Failed");
}

// A recipe that is not "ok" shows its message instead of counts. The message may be empty, in
// which case addCard leaves the detail line out. The gap is added only when the recipe has one.
QString cardDetail(const engine::RunAllRecipe& recipe) {
    if (recipe.status != QLatin1String("ok")) return recipe.message;
    QString detail = RunAllDialog::tr(
                         "%1 matched · %2 different · %3 only in the first file · %4 only in "
                         "the second")
                         .arg(number(recipe.matched), number(recipe.different),
                              number(recipe.left_only), number(recipe.right_only));
    if (!recipe.gap.isEmpty())
        detail +=
            QStringLiteral(" · ") + RunAllDialog::tr("gap %1").arg(DuckTableModel::formatNumber(
                                        recipe.gap, DuckTableModel::displayLocale()));
    return detail;
}

// Paints the icon now and again at each theme change, since its colour comes from the theme.
// Passing the button as the context object ends the connection when the button is deleted, so the
// captured pointer is not used after that.
void setFolderIcon(QPushButton* button) {
    const auto paint = [button] {
        button->setIcon(
            theme::icon(QStringLiteral("folder-open"), theme::color(theme::Ink), 16, 1.8));
    };
    paint();
    QObject::connect(theme::notifier(), &theme::Notifier::changed, button, paint);
}

}  // namespace

// Creates every widget once. The error, the summary and the results button start hidden, and
// runAll shows or hides them according to how the run ends.
RunAllDialog::RunAllDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("runAllDialog"));
    setWindowTitle(tr("Run all recipes"));
    setMinimumSize(680, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);

    layout->addWidget(plainLabel(tr("Run all recipes"), "hero", this));
    layout->addWidget(plainLabel(
        tr("Quorvel runs every saved recipe on one folder. Inside it, put a folder for each "
           "recipe, named like the recipe's file (for example stripe-vs-bank), holding the two "
           "files left.csv and right.csv (any supported kind of file). A recipe without a "
           "folder is skipped. Each recipe's results go in a folder of their own."),
        "muted", this));

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("runAllFolder"));
    // Typing is blocked so that the path changes through setFolder, which keeps the run button in
    // step with it.
    folder_->setReadOnly(true);
    folder_->setPlaceholderText(tr("The folder with a folder of files for each recipe"));
    folder_->setAccessibleName(tr("Folder with the files"));
    folderRow->addWidget(folder_, 1);
    auto* choose = new QPushButton(tr("Choose folder…"), this);
    choose->setObjectName(QStringLiteral("runAllChoose"));
    setFolderIcon(choose);
    connect(choose, &QPushButton::clicked, this, &RunAllDialog::chooseFolder);
    folderRow->addWidget(choose);
    layout->addLayout(folderRow);

    go_ = new QPushButton(tr("Run all"), this);
    go_->setObjectName(QStringLiteral("runAllGo"));
    go_->setProperty("primary", true);
    go_->setEnabled(false);
    connect(go_, &QPushButton::clicked, this, &RunAllDialog::runAll);
    layout->addWidget(go_, 0, Qt::AlignLeft);

    error_ = plainLabel(QString(), "error", this);
    error_->hide();
    layout->addWidget(error_);
    summary_ = plainLabel(QString(), "runAllSummary", this);
    summary_->hide();
    layout->addWidget(summary_);
    openResults_ = new QPushButton(tr("Open results folder"), this);
    openResults_->setObjectName(QStringLiteral("runAllOpenResults"));
    setFolderIcon(openResults_);
    openResults_->hide();
    // Reads resultsFolder_ at the moment of the click, so the button opens the folder of the
    // latest run.
    connect(openResults_, &QPushButton::clicked, this,
            [this] { engine::openLocalPath(resultsFolder_, this); });
    layout->addWidget(openResults_, 0, Qt::AlignLeft);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    cards_ = new QVBoxLayout(list);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(8);
    // This stretch must stay the last item: addCard inserts in front of it and clearCards stops
    // when only it is left.
    cards_->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("runAllClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
}

void RunAllDialog::setFolder(const QString& path) {
    folder_->setText(path);
    go_->setEnabled(!path.isEmpty());
}

// Opens at the current folder, or at Documents when none is set. Cancelling returns an empty path,
// which leaves the earlier choice in place.
void RunAllDialog::chooseFolder() {
    QString start = folder_->text();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Folder with the files"),
                                                             start, QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) setFolder(chosen);
}

// Only chooses a name and creates nothing. If the timed name exists, it tries " (2)" up to "
// (999)" and returns the first free one; when all are taken it returns the plain name. The time
// has no colons because Windows does not allow them in file names.
QString RunAllDialog::runAllResultsFolder() {
    const QString base =
        QStringLiteral("%1/%2 %3")
            .arg(WelcomePage::resultsHome(), tr("Run all"),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss")));
    if (!QFileInfo::exists(base)) return base;
    for (int n = 2; n <= MAX_NUMBERED; ++n) {
        const QString numbered = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!QFileInfo::exists(numbered)) return numbered;
    }
    return base;
}

void RunAllDialog::clearCards() {
    // The last item is the stretch that keeps the cards at the top.
    while (cards_->count() > 1) {
        // takeAt only detaches the item from the layout. The card is still a child of the list
        // widget and has to be deleted as well, before the item that leads to it.
        QLayoutItem* item = cards_->takeAt(0);
        delete item->widget();
        delete item;
    }
}

void RunAllDialog::showError(const QString& text) {
    error_->setText(text);
    error_->show();
}

// Checks the folder itself, because as a public slot it can be called without the button. The old
// messages and cards go first, so nothing from an earlier run mixes with this one.
void RunAllDialog::runAll() {
    const QString input = folder_->text();
    if (input.isEmpty()) return;
    error_->hide();
    summary_->hide();
    openResults_->hide();
    clearCards();
    resultsFolder_ = runAllResultsFolder();
    const engine::RunAllResult result =
        engine::runAll(input, resultsFolder_, this,
                       [this](const engine::RunAllRecipe& recipe, int, int) { addCard(recipe); });
    if (result.complete) {
        // The callback may already have added cards for these recipes, so they are cleared before
        // the final list is shown; otherwise recipes would appear twice.
        clearCards();
        for (const engine::RunAllRecipe& recipe : result.recipes) addCard(recipe);
        summary_->setText(
            tr("%1 done, %2 failed, %3 skipped.")
                .arg(number(result.ok), number(result.failed), number(result.skipped)));
        summary_->show();
        // The folder reported by the engine takes precedence over the one proposed above.
        if (!result.out.isEmpty()) resultsFolder_ = result.out;
        openResults_->show();
    } else if (result.cancelled) {
        // The cards added during the run are kept, since this message refers to them.
        showError(tr("Stopped. The recipes listed below finished before it was stopped."));
    } else {
        showError(result.error.isEmpty() ? tr("The engine failed.") : result.error);
    }
}

// Serves both the callback during a run and the final list. The slug stands in for a missing name,
// in the title as well as in the button's accessible name.
void RunAllDialog::addCard(const engine::RunAllRecipe& recipe) {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("panel"));
    card->setProperty("status", recipe.status);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    const QString name = recipe.name.isEmpty() ? recipe.slug : recipe.name;
    text->addWidget(
        plainLabel(tr("%1 · %2").arg(name, statusWord(recipe.status)), "cardTitle", card));
    if (const QString detail = cardDetail(recipe); !detail.isEmpty())
        text->addWidget(plainLabel(detail, "cardDetail", card));
    row->addLayout(text, 1);
    // A review can be opened only if the recipe succeeded and reported a results folder.
    if (recipe.status == QLatin1String("ok") && !recipe.out.isEmpty()) {
        auto* open = new QPushButton(tr("Open review"), card);
        open->setObjectName(QStringLiteral("runAllOpenReview"));
        open->setAccessibleName(tr("Open the review of %1").arg(name));
        // Copied because recipe is a reference that may be gone by the time the button is clicked.
        const QString out = recipe.out;
        connect(open, &QPushButton::clicked, this, [this, out] {
            // Stored before accept(), so the value is in place when the dialog reports that it is
            // done.
            reviewToOpen_ = out;
            accept();
        });
        row->addWidget(open, 0, Qt::AlignVCenter);
    }
    // Position count − 1 is just before the stretch, so cards stay at the top in the order they
    // were added.
    cards_->insertWidget(cards_->count() - 1, card);
}
