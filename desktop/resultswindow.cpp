/*
 * Builds the results view for one folder: the constructor reads summary.json and, if that is
 * usable, lays out a header, an explanation area, a row of pile buttons and the pages with the
 * rows. A folder that can't be used gets one error label instead, and ok_ records which of the two
 * happened. The piles_ list ties the lower half together, since a position in it identifies both a
 * button and a tab. Clicking a button changes the current tab, and the tab change calls showPile.
 * The build order in readFolder matters, because later steps use fields and widgets set by earlier
 * ones.
 */
#include "resultswindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "comparepanel.h"
#include "ducktablemodel.h"
#include "engine.h"
#include "gridview.h"
#include "openlocalpath.h"
#include "resultsdocument.h"
#include "resultsui.h"
#include "reviewpanel.h"
#include "theme.h"

namespace {

// Labels and column names from the summary are shown in headers and sentences; a
// hand-edited summary must not stretch them across the window.
constexpr int LabelChars = 200;

// A value that is missing or not a string gives an empty text.
QString cut(const QJsonValue& value) {
    return engine::elideText(value.toString(), LabelChars);
}

QString rowsText(qint64 rows) {
    return rows == 1
               ? ResultsWindow::tr("1 row")
               : ResultsWindow::tr("%1 rows").arg(DuckTableModel::displayLocale().toString(rows));
}

// QUORVEL_HIDE_TIMESTAMPS=1 keeps pictures of the window the same from run to run.
bool timestampsHidden() {
    // Unset, empty, "0" and words such as "true" all leave the timestamps visible; "1" or another
    // non-zero integer hides them.
    bool isNumber = false;
    const int value = qEnvironmentVariable("QUORVEL_HIDE_TIMESTAMPS").trimmed().toInt(&isNumber);
    return isNumber && value != 0;
}

// A missing or non-numeric member counts as 0, so callers can't tell it from a real zero.
qint64 count(const QJsonObject& summary, const char* key) {
    return summary.value(key).toInteger();
}

// A file name the summary gives, reduced to a name inside the folder: a hand-edited
// summary must not send the window to a file elsewhere.
QString pileFileBase(const QJsonObject& files, const QString& pile) {
    // With "../other/left.csv" fileName() keeps "left.csv" and the result is "left". A missing
    // entry for "left_only" becomes "left_only.parquet" and then "left_only". The extension is
    // dropped because readPiles tries both formats itself.
    QString name = QFileInfo(files.value(pile).toString()).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = pile + QStringLiteral(".parquet");
    // Only the last dot counts, so "a.b.csv" gives "a.b". A dot in first place is no extension:
    // ".rows" stays whole rather than becoming empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Style sheet rules that select on a dynamic property are not applied again when the property
// changes; this makes the style evaluate them anew.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

// The layout has to exist before readFolder runs, since both the normal path and fail() add their
// widgets to it.
ResultsWindow::ResultsWindow(const duck::Connection& database, const QString& folder,
                             QWidget* parent)
    : QWidget(parent), database_(database), folder_(folder) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 16, 20, 12);
    layout_->setSpacing(14);
    ok_ = readFolder();
}

void ResultsWindow::fail(const QString& message) {
    error_ = message;
    QLabel* label = engine::plainLabel(message, "error", this);
    label->setWordWrap(true);
    layout_->addWidget(label);
    layout_->addStretch();
}

// Returns false after showing a message when the summary can't be used. The checks come before the
// other widgets are built, so an error label never stands beside a half-built view.
bool ResultsWindow::readFolder() {
    const QString shownFolder = QDir::toNativeSeparators(folder_);
    summaryPath_ = QDir(folder_).filePath(QStringLiteral("summary.json"));
    const ResultsDocument document = ResultsDocument::read(summaryPath_);
    const QJsonObject summary = document.object.value("summary").toObject();
    if (document.status == ResultsDocument::Status::Missing) {
        fail(tr("No results summary in %1").arg(shownFolder));
        return false;
    }
    if (document.status == ResultsDocument::Status::TooLarge) {
        fail(tr("The results summary in %1 is too large to be one of Quorvel's.").arg(shownFolder));
        return false;
    }
    // This also catches a file that didn't parse: its object is empty, so "matched" is absent. A
    // summary without that count is treated the same way.
    if (!summary.contains("matched")) {
        fail(tr("The results summary in %1 is damaged or incomplete.").arg(shownFolder));
        return false;
    }

    const QJsonObject recipe = document.object.value("recipe").toObject();
    recipe_ = cut(recipe.value("name"));
    // A label is replaced only by a string, so otherwise the member keeps the value it had before.
    if (summary.value("left_label").isString()) leftLabel_ = cut(summary.value("left_label"));
    if (summary.value("right_label").isString()) rightLabel_ = cut(summary.value("right_label"));
    // Both lists grow together, even when one side is missing and yields an empty text, so the
    // same index in each belongs to one key pair.
    for (const QJsonValue& key : recipe.value("keys").toArray()) {
        leftKeys_.append(cut(key.toObject().value("left")));
        rightKeys_.append(cut(key.toObject().value("right")));
    }
    for (const QJsonValue& pair : recipe.value("compare").toArray())
        comparePairs_.append(
            {cut(pair.toObject().value("left")), cut(pair.toObject().value("right"))});
    // These fields must be set before the calls below: buildHeader prints the labels, keys and row
    // counts, while the review panel and readPiles depend on hasSimilarNames_.
    matchedByName_ = count(summary, "matched_by_name") > 0;
    hasSimilarNames_ = count(summary, "similar_names") > 0;
    leftRows_ = count(summary, "left_rows");
    rightRows_ = count(summary, "right_rows");
    matched_ = count(summary, "matched");
    layout_->addWidget(buildHeader());

    // The pile container exists before the review, whose findings switch it.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("piles");
    tabs_->setDocumentMode(true);
    // The pile buttons take the place of the tab bar, which stays hidden.
    tabs_->tabBar()->hide();

    const ResultsDocument review =
        ResultsDocument::read(QDir(folder_).filePath(QStringLiteral("review.json")));
    // A missing or damaged review.json leaves an empty object and so version 0. The window still
    // opens, with the ledger in place of the equation and without a review panel.
    const qint64 version = review.object.value("version").toInteger();
    // The explanation scrolls within a part of the window's height, so that a long review
    // never squeezes the rows out of sight.
    auto* explanation = new QWidget(this);
    auto* explained = new QVBoxLayout(explanation);
    explained->setContentsMargins(0, 0, 0, 0);
    explained->setSpacing(14);
    if (summary.value("bridge").isObject()) {
        const QJsonObject bridge = summary.value("bridge").toObject();
        explained->addWidget(
            version < 1 ? engine::makeLedger(explanation, bridge, leftLabel_, rightLabel_)
                        : engine::makeEquation(explanation, bridge, leftLabel_, rightLabel_));
    }
    if (version > 0)
        explained->addWidget(
            engine::makeReviewPanel(explanation, review.object, matched_, hasSimilarNames_, tabs_));
    if (QFrame* warnings = buildWarnings(document.object)) explained->addWidget(warnings);
    // With no bridge, review or warnings there is nothing to scroll. explanation_ is then not
    // assigned, and fitExplanation tests for that.
    if (explained->isEmpty()) {
        delete explanation;
    } else {
        explanation_ = new QScrollArea(this);
        explanation_->setObjectName("explanation");
        explanation_->setFrameShape(QFrame::NoFrame);
        explanation_->setWidgetResizable(true);
        explanation_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        explanation_->setWidget(explanation);
        layout_->addWidget(explanation_);
    }

    // The piles come first because the buttons are made by looping over piles_.
    readPiles(document.object);
    layout_->addWidget(buildPileButtons());
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(tabs_);
    compare_ = new ComparePanel(splitter);
    splitter->addWidget(compare_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    compare_->hide();
    connect(compare_, &ComparePanel::step, this, &ResultsWindow::step);
    layout_->addWidget(splitter, 1);
    buildPilePages();
    buildSelectionBar();
    // Connected after the pages and the selection bar are built, so an index change during those
    // calls doesn't reach showPile.
    connect(tabs_, &QTabWidget::currentChanged, this, &ResultsWindow::showPile);

    // The first pile with rows among those that need a look; else "Only in right".
    int first = 3;
    // Looks at the first three piles. With counts 0, 4 and 2 it picks index 1. If all three are
    // empty, index 3 remains: the right_only pile when similar names were found, the matched pile
    // when they weren't.
    for (int i = 0; i < 3 && i < piles_.size(); ++i)
        if (piles_[i].count > 0) {
            first = i;
            break;
        }
    first = std::min<int>(first, int(piles_.size()) - 1);
    // QTabWidget sends currentChanged only when the index really changes, so a tab that is already
    // current needs a direct call to showPile.
    if (tabs_->currentIndex() == first)
        showPile(first);
    else
        tabs_->setCurrentIndex(first);
    return true;
}

// Gives the explanation the height its content needs, up to half the window but with
// MinExplanationHeight as the least cap. In a window 900 high, content of 300 gets 300 and content
// of 700 gets 450, provided the minimum is not above 450.
void ResultsWindow::fitExplanation() {
    if (!explanation_) return;
    QWidget* inner = explanation_->widget();
    // Wrapped text grows taller as it narrows, so the height is asked for at the viewport's width,
    // which leaves out the frame and any scroll bar.
    const int width = explanation_->viewport()->width();
    const int wanted =
        inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
    explanation_->setFixedHeight(std::min(wanted, std::max(MinExplanationHeight, height() / 2)));
}

void ResultsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitExplanation();
}

// Measured again on showing, since the fonts and margins from the style can alter the height the
// content wants.
void ResultsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitExplanation();
}

QWidget* ResultsWindow::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* crumbs = new QHBoxLayout;
    crumbs->setSpacing(4);
    auto* back = new QPushButton(tr("Reviews"), header);
    back->setObjectName("link");
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QPushButton::clicked, this, &ResultsWindow::backRequested);
    crumbs->addWidget(back);
    // The date shown is the modification time of summary.json, so editing that file changes it.
    const QDateTime modified = QFileInfo(summaryPath_).lastModified();
    QLabel* when =
        engine::plainLabel(QStringLiteral("/  ") + DuckTableModel::displayLocale().toString(
                                                       modified, QLocale::ShortFormat),
                           "muted", header);
    when->setVisible(!timestampsHidden());
    crumbs->addWidget(when);
    crumbs->addStretch();
    texts->addLayout(crumbs);

    // An empty name or "ad-hoc" means there is no saved recipe: the title falls back to the two
    // labels, and the button for running again is left out below.
    const bool named = !recipe_.isEmpty() && recipe_ != QLatin1String("ad-hoc");
    const QString title = named ? recipe_ : tr("%1 vs %2").arg(leftLabel_, rightLabel_);
    QLabel* titleLabel = engine::plainLabel(title, "title", header);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    // Passing all four texts in one arg() call fills the places in a single pass. With chained
    // calls, a label containing "%2" would itself be filled in.
    QString subtitle = tr("%1: %2  ·  %3: %4")
                           .arg(leftLabel_, rowsText(leftRows_), rightLabel_, rowsText(rightRows_));
    // Only the first key pair is named, however many there are; value(0) gives an empty text
    // instead of failing if the right list is empty.
    if (!leftKeys_.isEmpty())
        subtitle = tr("matched on %1 ↔ %2").arg(leftKeys_.first(), rightKeys_.value(0)) +
                   QStringLiteral("  ·  ") + subtitle;
    QLabel* subtitleLabel = engine::plainLabel(subtitle, "subtitle", header);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);

    auto* openFolder = new QPushButton(header);
    openFolder->setObjectName("iconButton");
    engine::setThemedIcon(openFolder, "folder-open", engine::Tone::Ink, 18, 1.8);
    openFolder->setToolTip(tr("Open results folder"));
    openFolder->setAccessibleName(tr("Open results folder"));
    connect(openFolder, &QPushButton::clicked, this,
            [this] { engine::openLocalPath(folder_, this); });
    row->addWidget(openFolder, 0, Qt::AlignBottom);

    const QString report = QDir(folder_).filePath(QStringLiteral("report.html"));
    auto* share = new QPushButton(tr("Share report"), header);
    share->setObjectName("shareReport");
    engine::setThemedIcon(share, "share-2", engine::Tone::Ink, 16, 1.8);
    auto* menu = new QMenu(share);
    menu->setObjectName("shareMenu");
    menu->addAction(tr("Open in browser"), this,
                    [this, report] { engine::openLocalPath(report, this); });
    menu->addAction(tr("Save a copy…"), this,
                    [this, report] { engine::saveReportCopy(report, this); });
    // The clipboard gets the file both as a URL, for programs that paste files, and as a path in
    // plain text. setMimeData takes ownership of data, so it isn't deleted here.
    menu->addAction(tr("Copy file"), this, [report] {
        auto* data = new QMimeData;
        const QString absolute = QFileInfo(report).absoluteFilePath();
        data->setUrls({QUrl::fromLocalFile(absolute)});
        data->setText(QDir::toNativeSeparators(absolute));
        QApplication::clipboard()->setMimeData(data);
    });
    share->setMenu(menu);
    // Checked once while the header is built; a report that appears or vanishes later doesn't
    // change the button.
    if (!QFileInfo(report).isFile()) {
        share->setEnabled(false);
        share->setToolTip(tr("This review has no report (it was made by an older version)."));
    }
    row->addWidget(share, 0, Qt::AlignBottom);

    if (named) {
        auto* rerun = new QPushButton(tr("Run again with new files…"), header);
        rerun->setProperty("primary", true);
        engine::setThemedIcon(rerun, "refresh-cw", engine::Tone::Paper, 16, 1.8);
        rerun->setToolTip(tr("Review next period's files with the same settings"));
        connect(rerun, &QPushButton::clicked, this, [this] { emit rerunRequested(recipe_); });
        row->addWidget(rerun, 0, Qt::AlignBottom);
    }
    return header;
}

// Returns null when there are no warnings, which the caller tests before adding the panel. The
// texts were already cut to MaxTextChars when the document was read.
QFrame* ResultsWindow::buildWarnings(const QJsonObject& document) {
    const QJsonArray warnings = document.value("warnings").toArray();
    if (warnings.isEmpty()) return nullptr;
    auto* panel = new QFrame(this);
    panel->setObjectName("panel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(4);
    layout->addWidget(engine::plainLabel(tr("Things to know"), "panelTitle", panel));
    for (const QJsonValue& warning : warnings) {
        QLabel* line = engine::plainLabel(QStringLiteral("• ") + warning.toString(), {}, panel);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    return panel;
}

// Fills piles_ in the order shown on screen. Buttons and tabs refer to piles by index, so the list
// must not be reordered once they exist.
void ResultsWindow::readPiles(const QJsonObject& document) {
    const QJsonObject summary = document.value("summary").toObject();
    const QJsonObject files = document.value("files").toObject();
    QList<QPair<QString, QString>> shown = {{"different", tr("Matched but different")},
                                            {"left_only", tr("Only in %1").arg(leftLabel_)},
                                            {"right_only", tr("Only in %1").arg(rightLabel_)},
                                            {"matched", tr("Matched")}};
    // Inserted at position 1, giving different, similar_names, left_only, right_only, matched. The
    // later piles move up by one, which the choice of the first pile in readFolder has to allow
    // for.
    if (hasSimilarNames_)
        shown.insert(1, {"similar_names", tr("Paired by similar name, check each")});
    const QDir dir(folder_);
    for (const auto& [key, label] : shown) {
        Pile pile;
        pile.key = key;
        pile.label = label;
        pile.count = summary.value(key).toInteger();
        pile.fileBase = pileFileBase(files, key);
        const QString parquet = dir.filePath(pile.fileBase + QStringLiteral(".parquet"));
        const QString csv = dir.filePath(pile.fileBase + QStringLiteral(".csv"));
        // Parquet wins when both files exist. If neither does, the pile is still listed with its
        // count, but its source is not set.
        if (QFileInfo(parquet).isFile())
            pile.source = QStringLiteral("read_parquet(%1)").arg(duck::quoteLiteral(parquet));
        else if (QFileInfo(csv).isFile())
            pile.source =
                QStringLiteral(
                    "read_csv(%1, header = true, all_varchar = true, delim = ',', quote = '\"', "
                    "escape = '\"')")
                    .arg(duck::quoteLiteral(csv));
        piles_.append(pile);
    }
}

// The button has no text of its own; an icon, a label and a number lie on it in a layout. That is
// why the accessible name, the minimum width and the mouse handling are set by hand.
QPushButton* ResultsWindow::pileButton(int index) {
    const Pile& pile = piles_[index];
    const QString number = DuckTableModel::displayLocale().toString(pile.count);
    auto* button = new QPushButton(this);
    button->setObjectName("stat");
    button->setProperty("pile", pile.key);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(38);
    button->setAccessibleName(tr("%1: %2").arg(pile.label, number));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 4, 14, 4);
    layout->setSpacing(7);
    auto* icon = new QLabel(button);
    icon->setObjectName("statIcon");
    // The drawing function outlives this call, so it holds its own copy of the key rather than the
    // reference into piles_.
    const QString key = pile.key;
    engine::setThemedPixmap(
        icon, [key] { return engine::pilePixmap(theme::pileIconName(key), key, 16, 2); });
    QLabel* label = engine::plainLabel(pile.label, "statLabel", button);
    QLabel* num = engine::plainLabel(number, "statNum", button);
    num->setProperty("pile", pile.key);
    num->setProperty("zero", pile.count == 0);
    for (QLabel* part : {icon, label, num}) {
        // Clicks pass through the child labels to the button beneath, which would otherwise miss
        // those that land on the text or icon.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part);
    }
    // A push button works out its size from its own text and icon, both empty here, so the width
    // is taken from the layout.
    button->setMinimumWidth(layout->minimumSize().width());
    // The labels carry their own "on" property, because the button's checked state doesn't select
    // style rules for its children; they are polished again to show it.
    connect(button, &QPushButton::toggled, this, [label, num](bool on) {
        for (QLabel* part : {label, num}) {
            part->setProperty("on", on);
            repolish(part);
        }
    });
    connect(button, &QPushButton::clicked, this, [this, index] {
        tabs_->setCurrentIndex(index);
        // A click on the button of the pile already shown would switch it off.
        piles_[index].button->setChecked(true);
    });
    return button;
}

QWidget* ResultsWindow::buildPileButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (int i = 0; i < piles_.size(); ++i) {
        // The pointer is stored after pileButton returns. The click handler looks it up through
        // piles_ at click time, when it has been set.
        piles_[i].button = pileButton(i);
        layout->addWidget(piles_[i].button);
    }
    layout->addStretch();
    return row;
}
