/*
 * Turns the result folders on disk into entries for a list, and an entry into a clickable card.
 * summaryFolders finds and sorts the candidates by file time alone; loadRecentReviews then parses
 * them in that order until it has enough, taking labels and counts from summary.json and the
 * verdict from review.json. Both files go through readCappedFile, so a missing, oversized or
 * malformed one becomes an empty object rather than an error. makeReviewCard works from the
 * finished entry and does not touch the disk.
 */
#include "recentreview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "cardbutton.h"
#include "ducktablemodel.h"
#include "engine.h"
#include "rowheightfollowstext.h"
#include "theme.h"
#include "welcomepage.h"

namespace {

constexpr qint64 kFileCap = 2 * 1024 * 1024;
// These two limits go to elideText, so that a long label or verdict from a file cannot swell a
// card.
constexpr int kLabelChars = 200;
constexpr int kVerdictChars = 2000;

QJsonObject readJsonObject(const QString& path) {
    return QJsonDocument::fromJson(readCappedFile(path)).object();
}

// A key that is missing or does not hold a whole number counts as 0.
qint64 count(const QJsonObject& summary, const char* key) {
    return summary.value(QLatin1String(key)).toInteger(0);
}

struct Found {
    QString dir;
    QDateTime modified;
};

// No file is opened here, so folders beyond the caller's limit cost only a look at their file
// details.
QList<Found> summaryFolders() {
    QList<Found> found;
    const QDir home(WelcomePage::resultsHome());
    for (const QFileInfo& dir : home.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo summary(dir.absoluteFilePath() + QStringLiteral("/summary.json"));
        if (summary.isFile()) found.append({dir.absoluteFilePath(), summary.lastModified()});
    }
    // Summaries with the same time keep the order of the folder listing, so the list does not
    // shuffle between loads.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.modified > b.modified; });
    return found;
}

// Days are calendar days, not spans of 24 hours: a summary from 23:50 read at 00:10 is
// "Yesterday". A time in the future gives a negative number and counts as today. From 2 to 6 days
// the age is spelled out; from 7 on the date is shown.
void describeWhen(RecentReview& entry, const QDateTime& modified, const QDateTime& now) {
    const qint64 days = modified.date().daysTo(now.date());
    if (days < 1)
        entry.when = QObject::tr("Today %1").arg(modified.toString(QStringLiteral("HH:mm")));
    else if (days == 1)
        entry.when = QObject::tr("Yesterday");
    else if (days > 6)
        entry.when =
            DuckTableModel::displayLocale().toString(modified.date(), QStringLiteral("d MMM yyyy"));
    else
        entry.when = QObject::tr("%1 days ago").arg(days);
    entry.group = days < 1    ? QObject::tr("Today")
                  : days == 1 ? QObject::tr("Yesterday")
                              : QObject::tr("Earlier");
}

}  // namespace

QByteArray readCappedFile(const QString& path) {
    // O_NONBLOCK lets the open return at once even if a pipe with no writer has this name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray content;
    struct stat info {};
    // The descriptor is examined rather than the path, so the answer holds for the very file that
    // is read below.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kFileCap) {
        content.resize(kFileCap + 1);
        qint64 got = 0;
        // A read may return less than asked, so it repeats until end of file, an error or a full
        // buffer. For a file of 300 bytes the first read gives 300, the second 0, and truncate()
        // cuts the buffer to 300.
        while (got < content.size()) {
            const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
            // A signal interrupted the read before any data came; that is no failure, so it is
            // tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        content.truncate(qMin(got, kFileCap));
    }
    ::close(fd);
    return content;
}

QList<RecentReview> loadRecentReviews(int limit, const QDateTime& now) {
    QList<RecentReview> out;
    const QLocale locale = DuckTableModel::displayLocale();
    for (const Found& found : summaryFolders()) {
        // The limit counts accepted entries: a folder skipped below does not use up a place, and a
        // limit of 0 gives an empty list.
        if (out.size() >= limit) break;
        const QJsonObject file = readJsonObject(found.dir + QStringLiteral("/summary.json"));
        const QJsonObject summary = file.value(QStringLiteral("summary")).toObject();
        // Without this key the file is not taken for a finished summary; this also drops files
        // that could not be read or parsed.
        if (!summary.contains(QStringLiteral("matched"))) continue;
        RecentReview entry;
        entry.resultsDir = found.dir;
        // Only a label that is absent or not a string gets the fallback name; an empty string
        // stays empty.
        const QJsonValue left = summary.value(QStringLiteral("left_label"));
        const QJsonValue right = summary.value(QStringLiteral("right_label"));
        entry.leftLabel =
            engine::elideText(left.isString() ? left.toString() : QObject::tr("Left"), kLabelChars);
        entry.rightLabel = engine::elideText(
            right.isString() ? right.toString() : QObject::tr("Right"), kLabelChars);
        entry.title = engine::elideText(file.value(QStringLiteral("recipe"))
                                            .toObject()
                                            .value(QStringLiteral("name"))
                                            .toString(),
                                        kLabelChars);
        // Unnamed and "ad-hoc" reviews are titled by their two files. Both labels go into one
        // arg() call, so a "%2" inside a label is not replaced in turn.
        if (entry.title.isEmpty() || entry.title == QLatin1String("ad-hoc"))
            entry.title = QObject::tr("%1 vs %2").arg(entry.leftLabel, entry.rightLabel);
        describeWhen(entry, found.modified, now);
        entry.matched = count(summary, "matched");
        entry.different = count(summary, "different");
        entry.similarNames = count(summary, "similar_names");
        entry.leftOnly = count(summary, "left_only");
        entry.rightOnly = count(summary, "right_only");
        entry.counts = QObject::tr("%1 matched · %2 different · %3 only in %4 · %5 only in %6")
                           .arg(locale.toString(entry.matched), locale.toString(entry.different),
                                locale.toString(entry.leftOnly), entry.leftLabel,
                                locale.toString(entry.rightOnly), entry.rightLabel);
        if (entry.similarNames != 0)
            entry.counts += QObject::tr(" · %1 paired by similar name")
                                .arg(locale.toString(entry.similarNames));
        // review.json may be missing; the verdict is then empty and the card shows the counts
        // instead.
        entry.verdict = engine::elideText(readJsonObject(found.dir + QStringLiteral("/review.json"))
                                              .value(QStringLiteral("verdict"))
                                              .toString(),
                                          kVerdictChars);
        out.append(entry);
    }
    return out;
}

QPushButton* makeReviewCard(const RecentReview& entry, QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("row"));
    card->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, only child labels, so assistive technology needs the name
    // set here.
    card->setAccessibleName(entry.title);
    card->setAccessibleDescription(entry.counts);
    card->setToolTip(entry.counts);
    card->setMinimumHeight(74);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QLabel(entry.title, card);
    title->setObjectName(QStringLiteral("cardTitle"));
    auto* detail =
        new QLabel(QStringLiteral("%1 · %2").arg(
                       entry.verdict.isEmpty() ? entry.counts : entry.verdict, entry.when),
                   card);
    detail->setObjectName(QStringLiteral("cardDetail"));
    detail->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);

    const QLocale locale = DuckTableModel::displayLocale();
    // `locale` is captured by reference, so this lambda must not outlive the function.
    auto addPile = [card, row, &locale](const QString& pile, qint64 n) {
        auto* icon = new QLabel(card);
        icon->setPixmap(theme::pixmap(theme::pileIconName(pile), theme::pileColor(pile), 14, 2));
        auto* number = new QLabel(locale.toString(n), card);
        number->setObjectName(QStringLiteral("pileCount"));
        number->setProperty("pile", pile);
        row->addWidget(icon);
        row->addWidget(number);
    };
    // The order here is the order on the card. Piles of 0 are left out: 3 different and 1 only on
    // the left give two icons, while a review with all four at 0 shows its matched count instead.
    const QList<QPair<QString, qint64>> piles = {
        {QStringLiteral("different"), entry.different},
        {QStringLiteral("similar_names"), entry.similarNames},
        {QStringLiteral("left_only"), entry.leftOnly},
        {QStringLiteral("right_only"), entry.rightOnly}};
    bool any = false;
    for (const auto& [pile, n] : piles) {
        if (n == 0) continue;
        any = true;
        addPile(pile, n);
    }
    if (!any) addPile(QStringLiteral("matched"), entry.matched);
    row->addSpacing(2);
    row->addWidget(CardButton::chevron(card), 0, Qt::AlignVCenter);
    // Runs after the labels are added, so that it reaches them all. Their text can come from
    // files, so it is shown literally, and mouse events pass through them to the button.
    for (QLabel* label : card->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    new RowHeightFollowsText(card, row, 74);
    return card;
}
