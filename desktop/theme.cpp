/*
 * Gives the application its colours, fonts and style sheet in a light or a dark version. One
 * shared state holds the current colour table, and the colour functions read from it. init
 * prepares the application once and then calls apply, which settles the appearance, rebuilds the
 * table, sets palette and style sheet, and tells listeners through the notifier. Later changes of
 * the setting or of the computer's scheme go through apply again.
 */
#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleFactory>
#include <QStyleHints>

#include "fieldstyle.h"
#include "plaintextlabels.h"
#include "resources.h"

namespace theme {
namespace {

// One colour as hex text for both versions, kept as plain pointers so that the table can be
// constexpr.
struct Entry {
    const char* light;
    const char* dark;
};

// By Color: paper, surface, surface2, altRow, rule, edge, ink, muted, disabled, accent,
// highlighted text, select, selectInk, focus, hl, the three piles' colours and tints
// (matched, different and similar names, only on one side) and error.
constexpr Entry kTable[ColorCount] = {
    {"#F7F7F2", "#12171C"}, {"#FFFFFF", "#1A2128"}, {"#EEEEE6", "#222A32"}, {"#F9F9F5", "#1F262E"},
    {"#D9D9CE", "#2E3741"}, {"#7D8791", "#6E7A86"}, {"#16202A", "#ECE8DF"}, {"#56616C", "#9AA5B1"},
    {"#9AA1A8", "#5C6670"}, {"#44630A", "#D4F04A"}, {"#FFFFFF", "#12171C"}, {"#D4F04A", "#D4F04A"},
    {"#16202A", "#12171C"}, {"#16202A", "#D4F04A"}, {"#D4F04A", "#D4F04A"}, {"#0A6EA8", "#5BB3E6"},
    {"#DCEBF5", "#17303F"}, {"#A35400", "#F0B04A"}, {"#FBEBD0", "#3A2A10"}, {"#A63D82", "#E58CC0"},
    {"#F6E1EE", "#3A1F31"}, {"#B42318", "#F4877C"},
};

// Position is the sole link between a Color and its entry, so enum and table must change together.
// The first entry gives #F7F7F2 for light and #12171C for dark.
QVector<QColor> buildTable(bool dark) {
    QVector<QColor> table;
    for (const Entry& entry : kTable)
        table << QColor(QLatin1String(dark ? entry.dark : entry.light));
    return table;
}

// The table starts out light, so colours can be asked for before init. setUp tells setAppearance
// whether there is a theme to refresh.
struct State {
    bool dark = false;
    bool setUp = false;
    QVector<QColor> table = buildTable(false);
    QString displayFamily;
    QString dataFamily;
    bool systemDark = false;  // the platform's palette before ours replaced it
};

// Built on first use, so it does not depend on the order in which static objects are set up.
State& state() {
    static State s;
    return s;
}

// Whether the computer asks for a dark scheme. Qt 6.5 reports the scheme and its changes;
// Qt 6.4 only has the platform's palette, read once before the theme replaces it.
bool systemPrefersDark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
    return state().systemDark;
#endif
}

// Must run before the first apply: on Qt 6.4 it reads the platform's palette, which setPalette
// then replaces.
void followSystemScheme(QApplication& app) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, &app, [] {
        // A person's fixed choice of light or dark is not disturbed when the computer changes its
        // scheme.
        if (appearance() == Appearance::System) apply();
    });
#else
    const QPalette platform = app.palette();
    // A background darker than its text means a dark scheme.
    state().systemDark = platform.color(QPalette::Window).lightness() <
                         platform.color(QPalette::WindowText).lightness();
#endif
}

// Gives null when there is no application object or it is not a QApplication.
QApplication* guiApp() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Qt reports a font that failed to load as -1. That becomes an empty name, which the callers take
// as the sign to fall back.
QString familyOf(int fontId) {
    const QStringList families =
        fontId < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(fontId);
    return families.isEmpty() ? QString() : families.first();
}

void loadFonts(QApplication& app) {
    // The fonts are read from resource paths, so the resources must be registered first.
    loadResources();
    const auto load = [](const char* file) {
        return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(file));
    };
    const QString sans = familyOf(load("IBMPlexSans-Regular.ttf"));
    // The heavier faces only need registering, so that weights 600 and 700 find real faces
    // instead of faces that Qt emboldens itself.
    load("IBMPlexSans-SemiBold.ttf");
    state().displayFamily = familyOf(load("SchibstedGrotesk-Bold.ttf"));
    state().dataFamily = familyOf(load("JetBrainsMono-Regular.ttf"));
    load("JetBrainsMono-Bold.ttf");
    // Without the text face the platform's font stays, but the display and data families found
    // above are still used.
    if (sans.isEmpty()) return;
    QFont font(sans);
    // Keeps the platform's text size and changes just the family.
    font.setPointSizeF(QApplication::font().pointSizeF());
    // The platform's default hinting distorts this face.
    font.setHintingPreference(QFont::PreferNoHinting);
    app.setFont(font);
}

// Fills the three groups explicitly. The disabled group differs in its text, highlight and
// highlighted text; the other roles are the same throughout.
void setPalette(QApplication& app) {
    const QVector<QColor>& c = state().table;
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c[Paper]);
        p.setColor(group, QPalette::Base, c[Surface]);
        p.setColor(group, QPalette::AlternateBase, c[AltRow]);
        p.setColor(group, QPalette::Button, c[Surface]);
        // Tooltips swap ink and paper, so they stand out from the window in both versions.
        p.setColor(group, QPalette::ToolTipBase, c[Ink]);
        p.setColor(group, QPalette::ToolTipText, c[Paper]);
        p.setColor(group, QPalette::Light, c[Surface]);
        p.setColor(group, QPalette::Midlight, c[Rule]);
        p.setColor(group, QPalette::Mid, c[Edge]);
        p.setColor(group, QPalette::Dark, c[Edge]);
        p.setColor(group, QPalette::Shadow, c[Rule]);
        p.setColor(group, QPalette::PlaceholderText, c[Muted]);
        p.setColor(group, QPalette::Link, c[Accent]);
        p.setColor(group, QPalette::LinkVisited, c[Accent]);
        p.setColor(group, QPalette::BrightText, c[Error]);
        const bool disabled = group == QPalette::Disabled;
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, disabled ? c[Disabled] : c[Ink]);
        p.setColor(group, QPalette::Highlight, disabled ? c[Rule] : c[Accent]);
        p.setColor(group, QPalette::HighlightedText, disabled ? c[Disabled] : c[HighlightedText]);
    }
    app.setPalette(p);
}

}  // namespace

// Created on first use and shared, so listeners can connect before init has run.
Notifier* notifier() {
    static Notifier instance;
    return &instance;
}

// The order matters: the platform's scheme is read before style and palette change, and fonts are
// loaded before apply puts their names into the style sheet. A repeated call for the same
// application returns early, or the event filter would be installed twice.
void init(QApplication& app) {
    static QApplication* filtered = nullptr;
    if (filtered == &app) return;
    filtered = &app;
    followSystemScheme(app);
    app.installEventFilter(new PlainTextLabels(&app));
    app.setStyle(new FieldStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    loadFonts(app);
    state().setUp = true;
    apply();
}

// Does nothing without an application. The table is rebuilt before palette and style sheet use it,
// and changed is emitted last so that listeners read the new colours.
void apply() {
    QApplication* app = guiApp();
    if (!app) return;
    switch (appearance()) {
        case Appearance::Light:
            state().dark = false;
            break;
        case Appearance::Dark:
            state().dark = true;
            break;
        case Appearance::System:
            state().dark = systemPrefersDark();
            break;
    }
    state().table = buildTable(state().dark);
    setPalette(*app);
    app->setStyleSheet(styleSheet(state().table, displayFamily(), dataFont().family()));
    emit notifier()->changed();
}

// The environment variable goes before the stored setting as soon as it is set. A text other than
// light or dark means following the system.
Appearance appearance() {
    QString text = qEnvironmentVariable("QUORVEL_APPEARANCE");
    if (!qEnvironmentVariableIsSet("QUORVEL_APPEARANCE"))
        text = QSettings().value(QStringLiteral("appearance")).toString();
    if (text == QLatin1String("light")) return Appearance::Light;
    if (text == QLatin1String("dark")) return Appearance::Dark;
    return Appearance::System;
}

// Before init the choice is just stored, and init applies it later. While QUORVEL_APPEARANCE is
// set, it still decides what is shown.
void setAppearance(Appearance mode) {
    const char* text = mode == Appearance::Light  ? "light"
                       : mode == Appearance::Dark ? "dark"
                                                  : "system";
    QSettings().setValue(QStringLiteral("appearance"), QLatin1String(text));
    if (state().setUp) apply();
}

// Switches away from what is on screen, so following the system ends here: on a dark system the
// result is a fixed light.
void toggleAppearance() {
    setAppearance(state().dark ? Appearance::Light : Appearance::Dark);
}

bool isDark() {
    return state().dark;
}

// The reference is to the live table, whose contents apply replaces. Copy a colour to keep it past
// a change of theme.
const QVector<QColor>& colors() {
    return state().table;
}

QColor color(Color index) {
    return state().table[index];
}

namespace {
// Names that differ or are similar share one colour pair, and so do the two one-sided piles. An
// unknown pile gets neutral ink and surface colours.
Color pileIndex(const QString& pile, bool tint) {
    if (pile == QLatin1String("different") || pile == QLatin1String("similar_names"))
        return tint ? DTint : DifferentColor;
    if (pile == QLatin1String("left_only") || pile == QLatin1String("right_only"))
        return tint ? OnlyTint : OnlyColor;
    if (pile == QLatin1String("matched")) return tint ? MatchedTint : MatchedColor;
    return tint ? Surface2 : Ink;
}
}  // namespace

QColor pileColor(const QString& pile) {
    return color(pileIndex(pile, false));
}
QColor pileTint(const QString& pile) {
    return color(pileIndex(pile, true));
}

// The one-sided piles share a colour, so the arrow's direction tells them apart. Names not listed
// here get the check mark.
QString pileIconName(const QString& pile) {
    if (pile == QLatin1String("different") || pile == QLatin1String("similar_names"))
        return QStringLiteral("equal-not");
    if (pile == QLatin1String("left_only")) return QStringLiteral("arrow-left");
    if (pile == QLatin1String("right_only")) return QStringLiteral("arrow-right");
    return QStringLiteral("check");
}

// Falls back to the system's fixed-width font if the bundled one did not load. The size is 95% of
// the application's, so 10 points become 9.5.
QFont dataFont() {
    QFont font = state().dataFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                              : QFont(state().dataFamily);
    font.setPointSizeF(QApplication::font().pointSizeF() * 0.95);
    return font;
}

// Falls back to the application's font if the display face did not load.
QString displayFamily() {
    return state().displayFamily.isEmpty() ? QApplication::font().family() : state().displayFamily;
}

// Escaping makes markup in the text show as typed: a "<" becomes "&lt;". With pre-wrap, line
// breaks and repeated spaces are kept.
QString plainParagraph(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// Gives the #rrggbb form in lower case, such as #d4f04a; transparency is dropped.
QString hex(const QColor& color) {
    return color.name(QColor::HexRgb).toLower();
}

}  // namespace theme
