#include "reviewspage.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "cache_fs.h"
#include "ducktablemodel.h"
#include "engine.h"
#include "mainwindow.h"
#include "theme.h"

namespace reviews {
namespace {

constexpr qint64 SUMMARY_CAP_BYTES = 2 * 1024 * 1024;
constexpr int LABEL_CHARS = 200;
constexpr int VERDICT_CHARS = 2000;

// A small JSON file of a results folder, read without following a link or blocking on a
// pipe; anything else, or anything larger than 2 MiB, reads as no object.
QJsonObject readSmallJson(const QString& folder, const char* name) {
    const engine::cachefs::Fd dir = engine::cachefs::openFolder(folder);
    if (!dir) return {};
    const std::optional<QByteArray> bytes =
        engine::cachefs::readAt(dir.get(), name, SUMMARY_CAP_BYTES);
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

QString number(qint64 value) {
    return DuckTableModel::displayLocale().toString(value);
}

QString labelOr(const QJsonObject& summary, const char* key, const QString& fallback) {
    const QJsonValue value = summary.value(QLatin1String(key));
    return engine::elideText(value.isString() ? value.toString() : fallback, LABEL_CHARS);
}

void fillWhen(RecentReview& entry, const QDateTime& modified) {
    const qint64 days = modified.date().daysTo(QDate::currentDate());
    if (days < 1) {
        entry.when = QObject::tr("Today %1").arg(modified.toString(QStringLiteral("HH:mm")));
        entry.group = QObject::tr("Today");
    } else if (days == 1) {
        entry.when = entry.group = QObject::tr("Yesterday");
    } else {
        entry.when = days > 6 ? DuckTableModel::displayLocale().toString(
                                    modified.date(), QStringLiteral("d MMM yyyy"))
                              : QObject::tr("%1 days ago").arg(days);
        entry.group = QObject::tr("Earlier");
    }
}

std::optional<RecentReview> readReview(const QString& folder, const QDateTime& modified) {
    const QJsonObject file = readSmallJson(folder, "summary.json");
    const QJsonObject summary = file.value(QStringLiteral("summary")).toObject();
    if (!summary.contains(QStringLiteral("matched"))) return std::nullopt;
    RecentReview entry;
    entry.folder = folder;
    entry.leftLabel = labelOr(summary, "left_label", QObject::tr("Left"));
    entry.rightLabel = labelOr(summary, "right_label", QObject::tr("Right"));
    entry.title = engine::elideText(
        file.value(QStringLiteral("recipe")).toObject().value(QStringLiteral("name")).toString(),
        LABEL_CHARS);
    if (entry.title.isEmpty() || entry.title == QLatin1String("ad-hoc"))
        entry.title = QObject::tr("%1 vs %2").arg(entry.leftLabel, entry.rightLabel);
    fillWhen(entry, modified);
    const auto count = [&](const char* key) {
        return summary.value(QLatin1String(key)).toInteger(0);
    };
    entry.matched = count("matched");
    entry.different = count("different");
    entry.similarNames = count("similar_names");
    entry.leftOnly = count("left_only");
    entry.rightOnly = count("right_only");
    entry.countsLine =
        QObject::tr("%1 matched · %2 different · %3 only in %4 · %5 only in %6")
            .arg(number(entry.matched), number(entry.different), number(entry.leftOnly),
                 entry.leftLabel, number(entry.rightOnly), entry.rightLabel);
    if (entry.similarNames != 0)
        entry.countsLine +=
            QObject::tr(" · %1 paired by similar name").arg(number(entry.similarNames));
    entry.verdict = engine::elideText(
        readSmallJson(folder, "review.json").value(QStringLiteral("verdict")).toString(),
        VERDICT_CHARS);
    return entry;
}

QLabel* cardLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void addPileCount(QHBoxLayout* row, QWidget* card, const QString& pile, const QString& icon,
                  qint64 count) {
    QLabel* mark = cardLabel(QString(), "pileIcon", card);
    const auto paint = [mark, pile, icon] {
        mark->setPixmap(theme::pixmap(icon, theme::pileColor(pile), 14, 2));
    };
    paint();
    QObject::connect(theme::notifier(), &theme::Notifier::changed, mark, paint);
    row->addWidget(mark);
    QLabel* value = cardLabel(number(count), "pileCount", card);
    value->setProperty("pile", pile);
    row->addWidget(value);
}

}  // namespace

QString resultsHome() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_RESULTS_DIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return documents + QStringLiteral("/quorvel");
}

QList<RecentReview> loadRecentReviews(int limit) {
    struct Candidate {
        QString folder;
        QDateTime modified;
    };
    std::vector<Candidate> candidates;
    const QFileInfoList folders =
        QDir(resultsHome()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& folder : folders) {
        const QFileInfo summary(folder.absoluteFilePath() + QStringLiteral("/summary.json"));
        if (summary.isFile() && !summary.isSymLink())
            candidates.push_back({folder.absoluteFilePath(), summary.lastModified()});
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    QList<RecentReview> entries;
    for (const Candidate& candidate : candidates) {
        if (entries.size() >= limit) break;
        if (std::optional<RecentReview> entry = readReview(candidate.folder, candidate.modified))
            entries << *entry;
    }
    return entries;
}

QPushButton* makeReviewCard(const RecentReview& entry, QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("row"));
    card->setCursor(Qt::PointingHandCursor);
    card->setAccessibleName(entry.title);
    card->setAccessibleDescription(entry.countsLine);
    card->setToolTip(entry.countsLine);
    card->setMinimumHeight(74);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(14);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    text->addWidget(cardLabel(entry.title, "cardTitle", card));
    QLabel* detail =
        cardLabel(QObject::tr("%1 · %2").arg(
                      entry.verdict.isEmpty() ? entry.countsLine : entry.verdict, entry.when),
                  "cardDetail", card);
    detail->setWordWrap(true);
    text->addWidget(detail);
    row->addLayout(text, 1);
    const std::pair<const char*, qint64> piles[] = {{"different", entry.different},
                                                    {"similar_names", entry.similarNames},
                                                    {"left_only", entry.leftOnly},
                                                    {"right_only", entry.rightOnly}};
    bool any = false;
    for (const auto& [pile, count] : piles) {
        if (count == 0) continue;
        any = true;
        addPileCount(row, card, QLatin1String(pile), theme::pileIconName(QLatin1String(pile)),
                     count);
    }
    if (!any)
        addPileCount(row, card, QStringLiteral("matched"), QStringLiteral("check"), entry.matched);
    row->addSpacing(2);
    QLabel* chevron = cardLabel(QString(), "chevron", card);
    const auto paint = [chevron] {
        chevron->setPixmap(
            theme::pixmap(QStringLiteral("chevron-right"), theme::color(theme::Muted), 18, 2));
    };
    paint();
    QObject::connect(theme::notifier(), &theme::Notifier::changed, chevron, paint);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    return card;
}

void openLocalPath(const QString& path, QWidget* parent) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
    QMessageBox::warning(
        parent, QObject::tr("Nothing opened it"),
        QObject::tr("No program on this computer opened %1.").arg(QDir::toNativeSeparators(path)));
}

}  // namespace reviews

QWidget* buildReviewsPage(MainWindow* window) {
    auto* page = new QWidget(window);
    QVBoxLayout* column = theme::pageScaffold(
        page, QObject::tr("Reviews"),
        QObject::tr("Every review is kept in %1, with its results files and report.")
            .arg(QDir::toNativeSeparators(reviews::resultsHome())));
    const QList<reviews::RecentReview> entries = reviews::loadRecentReviews(100);
    QString group;
    for (const reviews::RecentReview& entry : entries) {
        if (group != entry.group || &entry == &entries.front()) {
            group = entry.group;
            auto* heading = new QLabel(group, page);
            heading->setObjectName(QStringLiteral("muted"));
            column->addWidget(heading);
        }
        QPushButton* card = reviews::makeReviewCard(entry, page);
        const QString folder = entry.folder;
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
