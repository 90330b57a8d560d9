/*
 * Lays out the start page as one column: a heading, the review form, a divider, then recent
 * reviews beside the recipes. Reviews and recent files are read once, while the page is built; the
 * recipe cards are filled again whenever the engine's change signal fires. The constructor adds
 * the heading before the form, because the form's place is counted from it. Recent file paths live
 * in QSettings, which the static methods read and write without a page object.
 */
#include "welcomepage.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "cardbutton.h"
#include "engine_events.h"
#include "engine_stores.h"
#include "recentreview.h"
#include "reconciledialog.h"
#include "theme.h"

namespace {

constexpr int kRecentFiles = 8;
// Fewer rows than stored paths: with eight stored, four files can vanish from disk and the section
// still fills its four rows.
constexpr int kRecentFileRows = 4;
constexpr int kRecipeCards = 5;
constexpr int kReviews = 6;
const QString kRecentKey = QStringLiteral("recentFiles");

// Plain text is set explicitly because a QLabel otherwise guesses the format, and a name
// containing something like "<b>" would be shown as markup.
QLabel* namedLabel(const QString& text, const char* objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The layout belongs to `holder`; it is returned so that the caller can append its rows below the
// title.
QVBoxLayout* section(QWidget* holder, const QString& title) {
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(namedLabel(title, "secTitle", holder));
    return layout;
}

// Keeps the last two folders: "/home/a/b/x.csv" gives "…/a/b". With fewer than three parts, as in
// "/home/a/x.csv", the whole folder "/home/a" is returned.
QString shortFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 3) return folder;
    return QStringLiteral("…/") + parts.mid(parts.size() - 2).join(QLatin1Char('/'));
}

}  // namespace

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    QWidget* content = nullptr;
    column_ = theme::pageColumn(this, 14, 16, &content);

    column_->addWidget(buildHeading());
    // No form exists yet, so this call inserts the first one, with no recipe, at index 1.
    resetReviewForm(QString());
    column_->addSpacing(10);
    auto* divider = new QFrame(content);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    column_->addWidget(divider);
    auto* sections = new QWidget(content);
    auto* sectionRow = new QHBoxLayout(sections);
    sectionRow->setContentsMargins(0, 0, 0, 0);
    sectionRow->setSpacing(28);
    sectionRow->addWidget(buildReviews(), 3);
    sectionRow->addWidget(buildRecipes(), 2);
    column_->addWidget(sections);
    column_->addStretch(1);

    connect(engine::Events::instance(), &engine::Events::changed, this,
            &WelcomePage::fillRecipeCards);
    // The signal reports only later changes, so the first fill is called directly. It needs
    // recipes_ and recipeStatus_, which buildRecipes() has set by now.
    fillRecipeCards();
}

QWidget* WelcomePage::buildHeading() {
    auto* heading = new QWidget(this);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    // German subtitles run long; the hint on the right keeps its distance.
    row->setSpacing(24);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(namedLabel(tr("New review"), "hero", heading));
    auto* subRow = new QHBoxLayout;
    subRow->setSpacing(6);
    auto* lock = new QLabel(heading);
    lock->setPixmap(theme::pixmap(QStringLiteral("lock"), theme::color(theme::Muted), 15, 1.8));
    QLabel* sub = namedLabel(tr("Compare two files: CSV, Excel, PDF, .xls or Parquet. Nothing "
                                "leaves this computer."),
                             "sub", heading);
    sub->setWordWrap(true);
    subRow->addWidget(lock);
    subRow->addWidget(sub, 1);
    left->addLayout(subRow);
    row->addLayout(left, 1);
    row->addWidget(namedLabel(tr("Or drop both files anywhere on this window"), "muted", heading),
                   0, Qt::AlignBottom);
    return heading;
}

// Swaps the form instead of clearing it, so no input of the old one survives. Pointers obtained
// earlier from reviewForm() must not be kept across this call.
void WelcomePage::resetReviewForm(const QString& recipe) {
    int at = 1;  // directly below the heading row
    if (form_) {
        // The index is read before the removal; afterwards the layout no longer knows the old
        // form's place.
        at = column_->indexOf(form_);
        column_->removeWidget(form_);
        // Deletion waits for the event loop, so this may run while a signal of the old form is
        // still being handled. Hiding it keeps it from showing until then.
        form_->hide();
        form_->deleteLater();
    }
    form_ = new ReconcileDialog(this);
    form_->setEmbedded(true);
    if (!recipe.isEmpty()) form_->loadRecipe(recipe);
    column_->insertWidget(at, form_);
    // Qt does not reliably show a child added to a parent that is already visible, hence the
    // explicit call.
    form_->show();
    // The lambda holds this form rather than reading form_, so the paths it reports come from the
    // form that was accepted, even after a swap.
    ReconcileDialog* form = form_;
    connect(form, &QDialog::accepted, this, [this, form] {
        emit reviewReady(form->resultsDir(), form->firstPath(), form->secondPath());
    });
}

QWidget* WelcomePage::buildReviews() {
    auto* holder = new QWidget(this);
    QVBoxLayout* layout = section(holder, tr("RECENT REVIEWS"));
    const QList<RecentReview> reviews = loadRecentReviews(kReviews);
    QString group;
    for (const RecentReview& entry : reviews) {
        // A heading is written where the group changes: groups A, A, B give headings above the
        // first and third cards. The address test covers a first entry whose group is empty and so
        // equals the initial `group`. Entries of one group must be adjacent, or its heading
        // repeats.
        if (entry.group != group || &entry == &reviews.first()) {
            group = entry.group;
            layout->addWidget(namedLabel(group, "muted", holder));
        }
        QPushButton* card = makeReviewCard(entry, holder);
        const QString dir = entry.resultsDir;
        connect(card, &QPushButton::clicked, this, [this, dir] { emit openResultsDir(dir); });
        layout->addWidget(card);
    }
    if (reviews.isEmpty()) {
        QLabel* empty = namedLabel(
            tr("Your reviews will appear here, so you can reopen them any time."), "empty", holder);
        empty->setWordWrap(true);
        layout->addWidget(empty);
    }
    layout->addStretch(1);
    return holder;
}

// The recipe cards and the "open one file" part share this layout. The status label stays in it
// even when hidden and marks where cards are inserted.
QWidget* WelcomePage::buildRecipes() {
    auto* holder = new QWidget(this);
    recipes_ = section(holder, tr("RECIPES"));
    recipeStatus_ = namedLabel(tr("Loading…"), "empty", holder);
    recipeStatus_->setWordWrap(true);
    recipes_->addWidget(recipeStatus_);
    recipes_->addSpacing(10);
    recipes_->addWidget(namedLabel(tr("OPEN ONE FILE"), "secTitle", holder));
    auto* open =
        new CardButton(tr("Open a file"), tr("Look through a file, even a large one."), holder);
    open->setObjectName(QStringLiteral("dropCard"));
    connect(open, &QPushButton::clicked, this, &WelcomePage::openFileRequested);
    recipes_->addWidget(open);
    // Missing files are dropped before the cut to four, so older paths move up to fill the gaps.
    for (const QString& path : existingRecentFiles().mid(0, kRecentFileRows)) {
        auto* row = new CardButton(QFileInfo(path).fileName(), shortFolder(path), holder);
        row->setObjectName(QStringLiteral("row"));
        row->setMinimumHeight(52);
        row->setToolTip(path);
        connect(row, &QPushButton::clicked, this, [this, path] { emit openPath(path); });
        recipes_->addWidget(row);
    }
    recipes_->addStretch(1);
    return holder;
}

// Hidden cards take no room in the layout, so new ones can be inserted at once while the old ones
// await deletion.
void WelcomePage::clearRecipeCards() {
    for (QWidget* card : recipeCards_) {
        card->hide();
        card->deleteLater();
    }
    recipeCards_.clear();
}

// Handles three states: no list yet or engine unavailable, an empty list, and a list with cards.
// It can run at any time, since it compares with what is already shown.
void WelcomePage::fillRecipeCards() {
    const std::optional<QJsonArray> list = engine::recipes();
    if (!list) {
        engine::prefetch();
        // A change drops the list until it is read again: the cards already shown stay
        // until the new list arrives, so the section does not blink back to "Loading…".
        if (shownRecipes_ && !engine::recipesUnavailable()) return;
        // Forgetting the shown list makes the next one count as new, even if it equals the list
        // shown before the status line.
        shownRecipes_.reset();
        clearRecipeCards();
        recipeStatus_->setText(
            engine::recipesUnavailable()
                ? tr("Saved recipes couldn't be loaded (the Quorvel engine wasn't found).")
                : tr("Loading…"));
        recipeStatus_->show();
        return;
    }
    // Changes that leave the recipes alone end here without rebuilding cards. An empty list
    // differs from "none shown", so its hint still appears the first time.
    if (list == shownRecipes_) return;
    shownRecipes_ = list;
    clearRecipeCards();
    if (list->isEmpty()) {
        recipeStatus_->setText(
            tr("Save a review as a recipe and next month's files run in one click."));
        recipeStatus_->show();
        return;
    }
    recipeStatus_->hide();
    const int at = recipes_->indexOf(recipeStatus_) + 1;
    for (int i = 0; i < qMin<qsizetype>(kRecipeCards, list->size()); ++i) {
        const QJsonObject recipe = list->at(i).toObject();
        const QString name = recipe.value(QStringLiteral("name")).toString();
        QStringList pairs;
        // Key pairs come before compared pairs, so the two in the subtitle favour the keys. One
        // key and two compared columns give a subtitle with the key and the first compared pair;
        // the tooltip lists all three.
        for (const char* field : {"keys", "compare"})
            for (const QJsonValue& pair : recipe.value(QLatin1String(field)).toArray())
                pairs << QStringLiteral("%1 ↔ %2").arg(
                    pair.toObject().value(QStringLiteral("left")).toString(),
                    pair.toObject().value(QStringLiteral("right")).toString());
        auto* card = new CardButton(name, pairs.mid(0, 2).join(QStringLiteral(" · ")),
                                    recipeStatus_->parentWidget());
        card->setObjectName(QStringLiteral("row"));
        card->setMinimumHeight(52);
        card->setToolTip(tr("Review next period's files with the “%1” settings").arg(name) +
                         QLatin1Char('\n') + pairs.join(QLatin1Char('\n')));
        connect(card, &QPushButton::clicked, this, [this, name] { emit reconcileRequested(name); });
        recipes_->insertWidget(at + i, card);
        recipeCards_ << card;
    }
}

// Moves a known path to the front instead of listing it twice: adding a to [b, a] gives [a, b].
// The path is made absolute first so that a relative spelling matches its stored entry.
void WelcomePage::addRecentFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QSettings settings;
    QStringList files = settings.value(kRecentKey).toStringList();
    files.removeAll(absolute);
    files.prepend(absolute);
    settings.setValue(kRecentKey, files.mid(0, kRecentFiles));
}

// The stored list is left as it is, so a file on a drive that is currently detached shows up again
// once the drive is back.
QStringList WelcomePage::existingRecentFiles() {
    QStringList out;
    for (const QString& path : QSettings().value(kRecentKey).toStringList())
        if (QFileInfo::exists(path)) out << path;
    return out;
}

// The environment variable wins, then the documents folder, then the home folder. The path is only
// composed here; no folder is created.
QString WelcomePage::resultsHome() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_RESULTS_DIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return documents + QStringLiteral("/quorvel");
}

// Qt delivers a drop only after the enter event was accepted. Links of every kind pass here;
// dropEvent() picks out the local files.
void WelcomePage::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void WelcomePage::dropEvent(QDropEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    event->acceptProposedAction();
    if (!paths.isEmpty()) emit filesDropped(paths);
}

QStringList WelcomePage::localPaths(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}
