/*
 * Builds a page of cards for past reviews under group headings, where clicking a card asks the
 * main window to open that review's results folder. The list is read once, while the page is
 * built, so showing newer reviews takes a new page.
 */
#include "reviewspage.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow.h"
#include "recentreview.h"
#include "theme.h"
#include "welcomepage.h"

namespace {

constexpr int REVIEWS_SHOWN = 100;

}  // namespace

QWidget* buildReviewsPage(MainWindow* window) {
    auto* page = new QWidget(window);
    QVBoxLayout* column = theme::pageScaffold(
        page, QObject::tr("Reviews"),
        QObject::tr("Every review is kept in %1, with its results files and report.")
            .arg(QDir::toNativeSeparators(WelcomePage::resultsHome())));
    const QList<RecentReview> entries = loadRecentReviews(REVIEWS_SHOWN);
    QString group;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RecentReview& entry = entries[i];
        // Compares only with the previous entry, so entries of one group must arrive next to each
        // other or the heading repeats. The test for 0 gives the first entry a heading even if its
        // group is empty.
        if (i == 0 || entry.group != group) {
            group = entry.group;
            auto* heading = new QLabel(group, page);
            heading->setObjectName(QStringLiteral("muted"));
            column->addWidget(heading);
        }
        QPushButton* card = makeReviewCard(entry, page);
        const QString folder = entry.resultsDir;
        QObject::connect(card, &QPushButton::clicked, window,
                         [window, folder] { window->openResults(folder); });
        column->addWidget(card);
    }
    if (entries.isEmpty()) {
        auto* empty = new QLabel(QObject::tr("No reviews yet. Start one from New review."), page);
        empty->setObjectName(QStringLiteral("empty"));
        column->addWidget(empty);
    }
    column->addStretch(1);
    return page;
}
