// The finished reviews in the results home, newest first, as the start page and the
// Reviews page list them, and the card that shows one.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QPushButton;
class QWidget;

struct RecentReview {
    QString resultsDir;
    QString title;
    QString when;
    QString group;
    QString counts;
    QString verdict;
    qint64 different = 0;
    qint64 similarNames = 0;
    qint64 leftOnly = 0;
    qint64 rightOnly = 0;
    qint64 matched = 0;
    QString leftLabel;
    QString rightLabel;
};

// At most `limit` reviews of resultsHome(), newest summary first; `now` fixes "today".
QList<RecentReview> loadRecentReviews(int limit,
                                      const QDateTime& now = QDateTime::currentDateTime());
// The clickable card of one review; `clicked` of the button is left to the caller.
QPushButton* makeReviewCard(const RecentReview& entry, QWidget* parent);
// A small regular file read without blocking, at most 2 MiB; anything else reads empty.
QByteArray readCappedFile(const QString& path);
