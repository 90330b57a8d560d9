// The navigation rail: measured width, wrapped labels, the brand mark, the appearance
// button, and its icons recoloured on every theme change.
#include <QButtonGroup>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "mainwindow.h"
#include "theme.h"

namespace {

// In pixels of text width; a label of exactly 63 still stays on one line.
constexpr int kWrapAbove = 63;

// Splits first because horizontalAdvance measures a string as a single run and knows nothing of
// line breaks. An empty label gives 0.
int widestLine(const QString& label, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : label.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Drawn on a 48-unit grid whose centre (24, 24) is put in the middle of the 28-unit mark.
QPixmap brandMark() {
    // 56 real pixels at a ratio of 2 make a mark 28 units wide, and the painter below works in
    // those units.
    QPixmap mark(56, 56);
    mark.setDevicePixelRatio(2);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    // The transforms reach a point in reverse order: first −24, then × 2/3, then +14. The left
    // edge x = 4 becomes −20, −13.3 and 0.7, and the right edge x = 44 lands at 27.3, so the
    // drawing fits the 28 units.
    painter.translate(14, 14);
    painter.scale(2.0 / 3.0, 2.0 / 3.0);
    painter.translate(-24, -24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color(theme::Ink));
    painter.drawRoundedRect(QRectF(4, 10, 28, 12), 3, 3);
    painter.drawRoundedRect(QRectF(16, 26, 28, 12), 3, 3);
    // Painted last to lie over both bars: they span x 4–32 and 16–44, and this strip covers the
    // 16–32 they share.
    painter.setBrush(theme::color(theme::Hl));
    painter.drawRoundedRect(QRectF(16, 10, 16, 28), 2, 2);
    // Ends painting before the pixmap is handed out, so no painter is still active on it when the
    // caller uses it.
    painter.end();
    return mark;
}

}  // namespace

// Used both for measuring the rail and for the buttons themselves; a different font in either
// place would make the measured width wrong for the text drawn.
QFont MainWindow::railFont(const QFont& windowFont) {
    QFont font = windowFont;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Tries every space in turn and keeps the break whose wider line is narrowest. With words of 30,
// 20 and 40 px and spaces of 3, breaking at the first space gives max(30, 63) = 63 and at the
// second max(53, 40) = 53, so the second wins.
QString MainWindow::railLabel(const QString& text, const QFontMetrics& metrics) {
    if (metrics.horizontalAdvance(text) <= kWrapAbove) return text;
    QString best = text;
    // −1 means that no break has been tried yet, so the first candidate is taken whatever its
    // width.
    int bestWidth = -1;
    for (int at = text.indexOf(QLatin1Char(' ')); at >= 0;
         at = text.indexOf(QLatin1Char(' '), at + 1)) {
        const QString candidate = text.left(at) + QLatin1Char('\n') + text.mid(at + 1);
        const int width = widestLine(candidate, metrics);
        // The strict comparison keeps the earlier break when two are equally wide.
        if (bestWidth < 0 || width < bestWidth) {
            best = candidate;
            bestWidth = width;
        }
    }
    return best;
}

int MainWindow::railWidth(const QStringList& labels, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, widestLine(railLabel(label, metrics), metrics));
    // A label at the 63 px limit gives 63 + 21 = 84, just the lower bound, so labels that fit on
    // one line never widen the rail. From 99 px on, the width stays at 120.
    return std::clamp(widest + 21, 84, 120);
}

// Needs railGroup_ to exist already. The button gets its text and behaviour here but no icon: only
// the icon's name is stored, and recolorRail draws it in the theme's colours.
QToolButton* MainWindow::addRailButton(QLayout* layout, const QString& label, const QString& icon,
                                       int page, const char* objectName, int iconSize,
                                       int minimumHeight) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setFont(railFont(font()));
    button->setText(railLabel(label, QFontMetrics(button->font())));
    // The unbroken label, so that the line break put in for the eye does not get into what
    // assistive tools read.
    button->setAccessibleName(label);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(minimumHeight);
    button->setProperty("page", page);
    railGroup_->addButton(button);
    railIcons_.append({button, icon});
    // Adding it to the layout also moves the button from the window to the widget the layout
    // belongs to.
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, page] {
        // A click on Reviews while a single review is open there goes back to the list. Coming
        // from another page, it only calls showPage. The signal is clicked and not toggled,
        // because a button that is already checked still has to react.
        if (page == ReviewsPage && pages_->currentWidget() == reviews_ &&
            reviews_->currentIndex() > 0)
            showReviewsList();
        else
            showPage(page);
    });
    return button;
}

QFrame* MainWindow::buildRail() {
    auto* rail = new QFrame(this);
    rail->setObjectName(QStringLiteral("rail"));
    const QString newReview = tr("New review"), reviews = tr("Reviews"), recipes = tr("Recipes"),
                  files = tr("Files"), settings = tr("Settings"), quit = tr("Quit");
    // The width is fixed from all the text labels, Quit included, before any button is made. It
    // uses the same window font as the buttons will.
    rail->setFixedWidth(railWidth({newReview, reviews, recipes, files, settings, quit},
                                  QFontMetrics(railFont(font()))));

    auto* layout = new QVBoxLayout(rail);
    layout->setContentsMargins(8, 14, 8, 14);
    layout->setSpacing(4);
    brandMark_ = new QLabel(rail);
    brandMark_->setObjectName(QStringLiteral("brandMark"));
    brandMark_->setAlignment(Qt::AlignCenter);
    brandMark_->setAccessibleName(QStringLiteral("Quorvel"));
    brandMark_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(brandMark_);
    const auto addDivider = [&](int space) {
        layout->addSpacing(space);
        auto* divider = new QFrame(rail);
        divider->setObjectName(QStringLiteral("railDivider"));
        divider->setFixedHeight(1);
        layout->addWidget(divider);
        layout->addSpacing(space);
    };
    addDivider(12);

    // Must come before the first addRailButton call, which adds to it. Being exclusive, it keeps
    // at most one page button checked.
    railGroup_ = new QButtonGroup(this);
    railGroup_->setExclusive(true);
    addRailButton(layout, newReview, QStringLiteral("git-compare"), StartPage, "railButton", 22,
                  56);
    addRailButton(layout, reviews, QStringLiteral("history"), ReviewsPage, "railButton", 22, 56);
    addRailButton(layout, recipes, QStringLiteral("book-open"), RecipesPage, "railButton", 22, 56);
    addRailButton(layout, files, QStringLiteral("file-spreadsheet"), FilesPage, "railButton", 22,
                  56);
    // Takes up the spare height, so what follows sits at the bottom of the rail.
    layout->addStretch(1);
    addDivider(6);

    // Outside the group and not checkable, so a click leaves the current page's button checked.
    // Its icon, tooltip and accessible name are set in recolorRail, as they depend on the theme.
    appearanceButton_ = new QToolButton(rail);
    appearanceButton_->setObjectName(QStringLiteral("appearance"));
    appearanceButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    appearanceButton_->setIconSize(QSize(20, 20));
    appearanceButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    appearanceButton_->setMinimumHeight(44);
    appearanceButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(appearanceButton_);
    connect(appearanceButton_, &QToolButton::clicked, this, [] { theme::toggleAppearance(); });

    QToolButton* settingsButton = addRailButton(
        layout, settings, QStringLiteral("sliders-horizontal"), SettingsPage, "railSmall", 20, 44);
    settingsButton->setToolTip(settings);
    layout->addSpacing(10);

    // Built by hand because addRailButton would make it checkable and tie it to a page.
    auto* quitButton = new QToolButton(rail);
    quitButton->setObjectName(QStringLiteral("quit"));
    quitButton->setFont(railFont(font()));
    quitButton->setText(railLabel(quit, QFontMetrics(quitButton->font())));
    const QString quitTip =
        tr("Quit Quorvel (%1)")
            .arg(QKeySequence(QKeySequence::Quit).toString(QKeySequence::NativeText));
    quitButton->setToolTip(quitTip);
    quitButton->setAccessibleName(quitTip);
    quitButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    quitButton->setIconSize(QSize(20, 20));
    quitButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    quitButton->setMinimumHeight(44);
    quitButton->setCursor(Qt::PointingHandCursor);
    // Listed with the page buttons so that recolorRail gives it an icon too.
    railIcons_.append({quitButton, QStringLiteral("power")});
    layout->addWidget(quitButton);
    connect(quitButton, &QToolButton::clicked, this, &QWidget::close);
    return rail;
}

// Can run only after buildRail, since it uses the appearance button and the brand mark without
// checking them. The icons are drawn anew because their colours are fixed in the pixmaps.
void MainWindow::recolorRail() {
    const QColor muted = theme::color(theme::Muted), ink = theme::color(theme::Ink);
    for (const auto& [button, name] : railIcons_) {
        QIcon icon;
        // Muted at rest, ink when the button is checked (On) or under the pointer (Active).
        icon.addPixmap(theme::pixmap(name, muted, 22, 1.6), QIcon::Normal, QIcon::Off);
        icon.addPixmap(theme::pixmap(name, ink, 22, 1.6), QIcon::Normal, QIcon::On);
        icon.addPixmap(theme::pixmap(name, ink, 22, 1.6), QIcon::Active, QIcon::Off);
        button->setIcon(icon);
    }
    // Icon and text name the appearance a click leads to, not the current one: a dark theme shows
    // the sun and "Switch to light".
    const bool dark = theme::isDark();
    const QString text = dark ? tr("Switch to light") : tr("Switch to dark");
    appearanceButton_->setIcon(
        theme::icon(dark ? QStringLiteral("sun") : QStringLiteral("moon"), muted, 20));
    appearanceButton_->setToolTip(text);
    appearanceButton_->setAccessibleName(text);
    brandMark_->setPixmap(brandMark());
}
