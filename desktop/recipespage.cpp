/*
 * Lists the saved recipes as cards and starts a review, or a run of them all, from a click. The
 * constructor builds the page once from what the engine's list holds at that moment: cards, a hint
 * that there are none, or a loading or failure text. It remembers that state and compares it at
 * each engine change, emitting outdated() instead of rebuilding itself. buildRecipesPage connects
 * the page's signals to the main window, which does the navigating.
 */
#include "recipespage.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cardbutton.h"
#include "engine_events.h"
#include "engine_stores.h"
#include "mainwindow.h"
#include "runalldialog.h"
#include "theme.h"

namespace {

QPushButton* recipeCard(const QJsonObject& recipe, QWidget* parent) {
    const QString name = recipe.value(QStringLiteral("name")).toString();
    auto* card =
        new CardButton(name, RecipesPage::columnPairs(recipe).join(QStringLiteral(" · ")), parent);
    card->setObjectName(QStringLiteral("row"));
    card->setToolTip(
        RecipesPage::tr("Review next period's files with the “%1” settings").arg(name));
    return card;
}

QLabel* emptyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("empty"));
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Key pairs come first, then compared pairs: keys ID/Ref and compare Amount/Total give "ID ↔ Ref"
// and "Amount ↔ Total". A missing array adds nothing.
QStringList RecipesPage::columnPairs(const QJsonObject& recipe) {
    QStringList pairs;
    for (const char* key : {"keys", "compare"})
        for (const QJsonValue& pair : recipe.value(QLatin1String(key)).toArray()) {
            const QJsonObject object = pair.toObject();
            pairs << tr("%1 ↔ %2").arg(object.value(QStringLiteral("left")).toString(),
                                       object.value(QStringLiteral("right")).toString());
        }
    return pairs;
}

RecipesPage::RecipesPage(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = theme::pageScaffold(
        this, tr("Recipes"),
        tr("Saved settings for a review you repeat. Pick one, choose this period's two files, "
           "Review."));
    // An unset list means none has been read, while an empty one means there are no recipes; the
    // branches below depend on that difference.
    shown_ = engine::recipes();
    unavailableShown_ = engine::recipesUnavailable();
    if (shown_ && !shown_->isEmpty()) {
        auto* runAll = new QPushButton(tr("Run all recipes…"), this);
        runAll->setObjectName(QStringLiteral("runAll"));
        runAll->setProperty("primary", true);
        // The icon is drawn in a theme colour, so it must be made again when the theme changes.
        // With runAll as context, the connection ends with the button.
        const auto paint = [runAll] {
            runAll->setIcon(
                theme::icon(QStringLiteral("refresh-cw"), theme::color(theme::Paper), 16, 2));
        };
        paint();
        connect(theme::notifier(), &theme::Notifier::changed, runAll, paint);
        connect(runAll, &QPushButton::clicked, this, &RecipesPage::runAllRecipes);
        column->addWidget(runAll, 0, Qt::AlignLeft);
        auto* note = new QLabel(
            tr("Runs every saved recipe in one go, each on its own folder of files."), this);
        note->setObjectName(QStringLiteral("muted"));
        note->setWordWrap(true);
        column->addWidget(note);
        column->addSpacing(6);
        for (const QJsonValue& entry : *shown_) {
            const QJsonObject recipe = entry.toObject();
            QPushButton* card = recipeCard(recipe, this);
            const QString name = recipe.value(QStringLiteral("name")).toString();
            // The name is captured by value, since the loop's variables are gone by the time of
            // the click.
            connect(card, &QPushButton::clicked, this,
                    [this, name] { emit reviewRequested(name); });
            column->addWidget(card);
        }
    } else if (shown_) {
        column->addWidget(emptyLabel(tr("No recipes yet. Give a review a name under “Save as a "
                                        "recipe” when you set it up."),
                                     this));
    } else {
        engine::prefetch();
        // Read again after the request, so that the text on the page and the value compared later
        // agree.
        unavailableShown_ = engine::recipesUnavailable();
        column->addWidget(emptyLabel(
            unavailableShown_
                ? tr("Saved recipes couldn't be loaded (the Quorvel engine wasn't found).")
                : tr("Loading…"),
            this));
    }
    column->addStretch(1);
    // A page showing "Loading…" sees the list go from unset to set here and reports itself
    // outdated. The remembered state is not updated, so further changes are reported too while the
    // difference lasts.
    connect(engine::Events::instance(), &engine::Events::changed, this, [this] {
        const std::optional<QJsonArray> now = engine::recipes();
        if (now != shown_ || engine::recipesUnavailable() != unavailableShown_) {
            emit outdated();
        } else if (!now) {
            // A read that the stores outran was dropped unread: ask again, or "Loading…"
            // would stay for good.
            engine::prefetch();
        }
    });
}

// exec() returns only once the dialog is closed; an empty reviewToOpen() then means there is
// nothing to open. The window is the dialog's parent, so that window modality blocks it.
void RecipesPage::runAllRecipes() {
    RunAllDialog dialog(window());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
    if (!dialog.reviewToOpen().isEmpty()) emit openResultsRequested(dialog.reviewToOpen());
}

QWidget* buildRecipesPage(MainWindow* window) {
    auto* page = new RecipesPage(window);
    QObject::connect(page, &RecipesPage::reviewRequested, window,
                     [window](const QString& recipe) { window->newReview(recipe); });
    QObject::connect(page, &RecipesPage::openResultsRequested, window,
                     [window](const QString& folder) { window->openResults(folder); });
    QObject::connect(page, &RecipesPage::outdated, window, [window, page] {
        // A page that is not the one on view is left alone, so a change in the background does not
        // pull the person away from another page.
        if (page->isVisibleTo(window)) window->showPage(MainWindow::RecipesPage);
    });
    return page;
}
