// The Reviews page: every earlier review, newest first, grouped by day, each card
// reopening its results folder.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class MainWindow;
class QPushButton;
class QWidget;

namespace reviews {

// One finished review as the page lists it.
struct RecentReview {
    QString folder;
    QString title;
    QString when;
    QString group;
    QString countsLine;
    QString verdict;
    qint64 different = 0, similarNames = 0, leftOnly = 0, rightOnly = 0, matched = 0;
    QString leftLabel, rightLabel;
};

// QUORVEL_RESULTS_DIR when set, else "quorvel" in the documents folder.
QString resultsHome();
// The newest `limit` results folders of the results home that hold a readable summary.
QList<RecentReview> loadRecentReviews(int limit);
QPushButton* makeReviewCard(const RecentReview& entry, QWidget* parent);
// Opens a folder or file with the desktop's default application; says so when nothing did.
void openLocalPath(const QString& path, QWidget* parent);

}  // namespace reviews

QWidget* buildReviewsPage(MainWindow* window);
