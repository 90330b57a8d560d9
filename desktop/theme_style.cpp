// The application style sheet: a template written with colour and font tokens, the rules
// of every pile, and the tokens replaced by the colours and families in force.
#include <QStringList>
#include <utility>

#include "theme.h"

namespace theme {
namespace {

// Tokens start with "@" and are replaced as plain text by styleSheet(), so a new one must also be
// added to its list. Where a focus rule thickens the border from 1px to 2px and also sets a
// padding, that padding is 1px smaller, which keeps the text in place: 1 + 7 = 2 + 6 for a push
// button. Combo and spin boxes need their own focus padding on the right, or the general focus
// rule would cut it to 9px and let text run under the arrows. Attribute selectors such as
// [status="ok"] are not evaluated again when a property changes later; the widget must be
// repolished.
const char* const kTemplate = R"css(
QToolTip { background: @ink; color: @paper; border: none; padding: 5px 8px; }

QPushButton { background: @surface; color: @ink; border: 1px solid @edge; border-radius: 6px; padding: 7px 14px; }
QPushButton:hover { border-color: @ink; }
QPushButton:pressed { background: @surface2; }
QPushButton:focus { border: 2px solid @accent; padding: 6px 13px; }
QPushButton:disabled { color: @disabled; border-color: @rule; }
QPushButton[primary="true"] { background: @ink; color: @paper; border: 1px solid @ink; font-weight: 600; }
QPushButton[primary="true"]:hover { background: @inkHover; border-color: @inkHover; }
QPushButton[primary="true"]:focus { border: 2px solid @accent; padding: 6px 13px; }
QPushButton[primary="true"]:disabled { background: @surface2; color: @disabled; border-color: @rule; }
QPushButton::menu-indicator { image: url(@chevronDown); subcontrol-origin: padding; subcontrol-position: center right; width: 10px; height: 10px; right: 10px; }
QPushButton#shareReport { padding-right: 26px; }
QPushButton#shareReport:focus { padding-right: 25px; }

QLineEdit, QComboBox, QAbstractSpinBox { background: @surface; color: @ink; border: 1px solid @edge; border-radius: 6px; padding: 0 10px; min-height: 30px; selection-background-color: @select; selection-color: @selectInk; }
QLineEdit:hover, QComboBox:hover, QAbstractSpinBox:hover { border-color: @muted; }
QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus { border: 2px solid @accent; padding: 0 9px; }
QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled { background: @surface2; color: @disabled; border-color: @rule; }
QComboBox { padding-right: 28px; }
QComboBox:focus { padding-right: 27px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 28px; border: none; }
QComboBox::down-arrow { image: url(@chevronDown); width: 12px; height: 12px; }
QComboBox::down-arrow:disabled { image: url(@chevronDownDisabled); }
QComboBox QAbstractItemView { background: @surface; color: @ink; border: 1px solid @edge; padding: 4px; selection-background-color: @select; selection-color: @selectInk; }
QAbstractSpinBox { padding-right: 24px; }
QAbstractSpinBox:focus { padding-right: 23px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; width: 22px; border: none; border-left: 1px solid @rule; background: transparent; }
QAbstractSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 6px; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 6px; border-top: 1px solid @rule; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: @surface2; }
QAbstractSpinBox::up-arrow { image: url(@chevronUp); width: 10px; height: 10px; }
QAbstractSpinBox::down-arrow { image: url(@chevronDown); width: 10px; height: 10px; }
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: url(@chevronUpDisabled); }
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: url(@chevronDownDisabled); }

QTabWidget::pane { border: none; }
QTabBar { qproperty-drawBase: 0; }
QTabBar::tab { background: transparent; color: @muted; border: none; border-bottom: 2px solid transparent; padding: 7px 12px 6px 12px; margin-right: 2px; }
QTabBar::tab:hover, QTabBar::tab:focus { color: @ink; }
QTabBar::tab:selected { color: @ink; border-bottom: 2px solid @focus; }
QTabWidget#piles QTabBar::tab { padding: 6px 12px 5px 8px; }

QHeaderView::section { background: @surface2; color: @ink; font-weight: 600; padding: 3px 8px; border: none; border-right: 1px solid @rule; border-bottom: 1px solid @rule; }
QHeaderView::section:vertical { color: @muted; font-weight: 400; padding: 0 6px; }
QTableView { background: @surface; alternate-background-color: @altRow; gridline-color: @rule; border: 1px solid @rule; selection-background-color: @select; selection-color: @selectInk; }
QTableCornerButton::section { background: @surface2; border: none; border-right: 1px solid @rule; border-bottom: 1px solid @rule; }
QListView, QComboBox QListView { selection-background-color: @select; selection-color: @selectInk; }

QLabel#banner { background: @surface2; color: @ink; border: none; border-left: 4px solid @hl; border-radius: 0; padding: 8px 12px; }
QLabel#banner[kind="error"] { border-left: 4px solid @error; }
QLabel#error { color: @error; }
QLabel#warning { color: @ink; background: @surface2; border-left: 3px solid @edge; padding: 6px 10px; }
QLabel#info, QLabel#eg, QLabel#muted, QLabel#subtitle, QLabel#statHint, QLabel#cardDetail, QLabel#empty, QLabel#privacy, QLabel#dropText, QLabel#sub, QLabel#ledgerLabel, QLabel#count { color: @muted; }
QLabel#eg { font-family: "@data"; }

#welcome { background: @paper; }
QLabel#hero { font-family: "@display"; font-size: 26px; font-weight: 700; }
QLabel#sub { font-size: 14px; }
QLabel#fieldLabel { color: @muted; font-size: 12px; }
QToolButton#more { border: none; background: transparent; color: @muted; }
QToolButton#more:hover, QToolButton#more:checked { color: @ink; }
QLabel#secTitle { font-family: "@data"; font-size: 11px; font-weight: 700; letter-spacing: 1px; color: @muted; }
QPushButton#card, QPushButton#cardPrimary, QPushButton#row { text-align: left; border: 1px solid @rule; border-radius: 6px; background: @surface; padding: 0; }
QPushButton#cardPrimary { border: 2px solid @ink; }
QPushButton#card:hover, QPushButton#row:hover { border-color: @edge; }
QPushButton#cardPrimary:hover { border-color: @ink; }
QPushButton#card:focus, QPushButton#row:focus, QPushButton#cardPrimary:focus { border: 2px solid @accent; }
QLabel#cardTitle { font-family: "@display"; font-size: 16px; font-weight: 700; }
QFrame#drop { border: 1px dashed @edge; border-radius: 6px; }
QFrame#drop[active="true"] { border: 2px dashed @ink; background: @surface; }
QLabel#dropText { font-size: 14px; }
QPushButton#chip { border-radius: 14px; padding: 5px 14px; background: @surface; border: 1px solid @edge; }
QPushButton#chip:hover { border-color: @ink; }
QPushButton#chip:focus { border: 2px solid @accent; padding: 4px 13px; }

QLabel#title { font-family: "@display"; font-size: 21px; font-weight: 700; }
QPushButton#stat { text-align: left; border: 1px solid @edge; border-radius: 6px; background: @surface; }
QPushButton#stat:hover { border-color: @ink; }
QPushButton#stat:focus { border: 2px solid @accent; }
QPushButton#stat:checked { background: @ink; border-color: @ink; }
QLabel#statNum { font-family: "@data"; font-size: 13px; font-weight: 700; color: @ink; }
QLabel#statLabel { color: @ink; }
QFrame#panel, QFrame#ledger { border: none; border-radius: 6px; background: @surface2; }
QFrame#panel[status="ok"] { border-left: 4px solid @accent; }
QFrame#panel[status="skipped"] { border-left: 4px solid @edge; }
QFrame#panel[status="failed"] { border-left: 4px solid @error; }
QFrame#panel[status="failed"] QLabel#cardTitle { color: @error; }
QLabel#panelTitle { font-weight: 600; }
QLabel#ledgerValue { font-family: "@data"; font-size: 15px; }
QLabel#ledgerValue[strong="true"] { font-weight: 700; }
QFrame#ledgerRule { background: @rule; border: none; }
QFrame#equation { background: @surface2; border: none; border-radius: 6px; }
QFrame#equationTerm { background: transparent; }
QFrame#equationResult { background: @surface; border-top-right-radius: 6px; border-bottom-right-radius: 6px; }
QLabel#equationValue { font-family: "@data"; font-size: 19px; font-weight: 600; }
QLabel#equationOp { font-size: 20px; color: @muted; }
QFrame#review { background: transparent; }
QLabel#verdict { font-family: "@display"; font-size: 20px; font-weight: 700; }
QFrame#finding { background: @surface2; border: none; border-left: 3px solid @edge; }
QFrame#finding[clickable="true"] { background: @surface; border: 1px solid @rule; }
QFrame#finding[clickable="true"]:hover { border-color: @edge; }
QFrame#finding[clickable="true"]:focus { border: 2px solid @accent; }
QLabel#findingTitle { font-weight: 600; }
QLabel#findingDetail { color: @ink; }
QLabel#findingAmount { font-family: "@data"; font-size: 15px; font-weight: 700; }
QLabel#patternIcon { background: @surface2; border-radius: 13px; }
QPushButton#seeRows { padding: 3px 10px; }
QPushButton#link { border: none; background: transparent; color: @muted; text-decoration: underline; padding: 0; }
QPushButton#link:hover, QPushButton#link:focus { color: @ink; }
QToolButton#iconButton, QPushButton#iconButton { padding: 4px; min-width: 28px; min-height: 26px; }

QFrame#comparePanel { background: @surface; border: none; border-left: 1px solid @rule; }
QWidget#compareBody { background: @surface; }
QLabel#compareTitle { font-family: "@data"; font-size: 16px; font-weight: 700; }
QLabel#compareReason { background: @dTint; padding: 6px 10px; border-radius: 4px; }
QLabel#compareHead { font-weight: 600; border-bottom: 1px solid @rule; }
QLabel#compareField { color: @muted; }
QLabel#compareValue { font-family: "@data"; }
QLabel#compareValue[diff="true"] { background: @dTint; font-weight: 700; }
QFrame#selectionBar { background: @ink; border-radius: 8px; }
QLabel#selectionCount { color: @paper; font-weight: 600; }
QPushButton#onInk { background: transparent; color: @paper; border: 1px solid @muted; }
QPushButton#onInk:hover { border-color: @paper; }
QPushButton#onInk:focus { border: 2px solid @hl; }
QLabel#empty { font-size: 14px; }

QFrame#fileCard { background: @surface2; border-radius: 6px; }
QFrame#rail { background: @surface2; border: none; border-right: 1px solid @rule; }
QFrame#railDivider, QFrame#divider { background: @rule; border: none; }
QToolButton#railButton { border: none; border-radius: 6px; padding: 6px 0 4px 0; color: @muted; background: transparent; font-size: 11px; }
QToolButton#railButton:hover { background: @surface; color: @ink; }
QToolButton#railButton:checked { background: @surface; color: @ink; font-weight: 600; border-left: 3px solid @focus; }
QToolButton#railButton:focus { border: 2px solid @accent; }
QToolButton#railSmall, QToolButton#appearance, QToolButton#quit { border: none; border-radius: 6px; background: transparent; color: @muted; font-size: 11px; padding: 4px 0 2px 0; }
QToolButton#railSmall:hover, QToolButton#appearance:hover, QToolButton#quit:hover { background: @surface; }
QToolButton#railSmall:checked { background: @surface; color: @ink; border-left: 3px solid @focus; }
QLabel#fit { font-family: "@data"; font-size: 12px; font-weight: 600; background: @surface2; border-radius: 10px; padding: 2px 8px; }
QLabel#pileCount { font-family: "@data"; font-size: 12px; font-weight: 600; }
QPushButton#dropCard { border: 1px dashed @edge; }
QPushButton#dropCard:hover { border-color: @ink; }
QPushButton#dropCard:focus { border: 2px solid @accent; }
QFrame#matchCard { background: @surface2; border: none; border-left: 4px solid @accent; }
QFrame#matchCard[kind="question"] { border-left: 4px solid @hl; }
QLabel#matchText { color: @ink; }
QLabel#fileName { font-weight: 600; font-size: 14px; }
QLabel#fileSide { font-family: "@data"; font-size: 11px; font-weight: 700; letter-spacing: 1px; color: @muted; }
)css";

// Links the value of a widget's `pile` property to two indices into the colour table. It holds
// indices, not colours, so one constant table serves both the light and the dark variant.
struct PileColors {
    const char* pile;
    Color color;
    Color tint;
};
// The names must match the `pile` property values exactly, since they end up inside attribute
// selectors. "similar_names" shares the pair of "different", and "right_only" that of "left_only",
// so five piles use three pairs of colours. A pile not listed here gets no rules of its own and
// keeps the neutral look of the template.
constexpr PileColors kPileRules[] = {
    {"different", DifferentColor, DTint},   {"similar_names", DifferentColor, DTint},
    {"left_only", OnlyColor, OnlyTint},     {"right_only", OnlyColor, OnlyTint},
    {"matched", MatchedColor, MatchedTint},
};

// Derives the hover shade of the primary button from the ink, so the palette needs no entry for
// it. The shade moves towards the middle: a light ink gets darker, a dark one lighter, and the
// change shows in both variants.
QColor inkHover(const QColor& ink) {
    // Lightness runs from 0 to 255, so 128 and above counts as light. Both calls scale the HSV
    // value: a dark ink #202020 has the value 32, and 32 × 1.6 gives about 51, or #333333; a light
    // ink with the value 230 becomes 230 / 1.18, about 195. Because it is a multiplication, pure
    // black would stay black.
    return ink.lightness() > 127 ? ink.darker(118) : ink.lighter(160);
}

}  // namespace

// Works in three steps whose order matters: the template, then the appended rules, then one
// replacement pass over the whole text. The table `c` is indexed by Color without a bounds check
// of its own, so it must hold all 22 entries; the highest index read is Error, 21. Building the
// sheet can also write to disk, because chevronPath() creates the arrow images for the muted and
// disabled colours when they are missing.
QString styleSheet(const QVector<QColor>& c, const QString& display, const QString& data) {
    QString sheet = QString::fromUtf8(kTemplate);
    // These rules come after the template on purpose. A clickable finding has a 1px border from a
    // selector of the same specificity as the pile's, and among equals the later rule wins, so the
    // coloured 3px left edge survives while the finding is neither hovered nor focused.
    for (const PileColors& rule : kPileRules) {
        // The colours go in directly as hex values, since the pile colours have no token. The
        // arg() call with several arguments fills the places in a single pass, and each %1 and %2
        // is replaced wherever it occurs. For "matched", the first line becomes
        // QLabel#statNum[pile="matched"] with the colour at index 15, and the icon background
        // takes the tint at index 16. Number, count and borders use the strong colour; only the
        // icon background uses the tint.
        sheet += QStringLiteral(
                     "QLabel#statNum[pile=\"%1\"] { color: %2; }\n"
                     "QLabel#patternIcon[pile=\"%1\"] { background: %3; }\n"
                     "QFrame#ledgerCell[pile=\"%1\"] { border-left: 3px solid %2; }\n"
                     "QFrame#finding[pile=\"%1\"] { border-left: 3px solid %2; }\n"
                     "QLabel#pileCount[pile=\"%1\"] { color: %2; }\n")
                     .arg(QLatin1String(rule.pile), hex(c[rule.color]), hex(c[rule.tint]));
    }
    // The order decides the colour of a number. The pile, `zero` and `on` selectors are equally
    // specific, so the last match wins: a pile's number turns muted when it is zero, and takes the
    // paper colour when `on` is set, which keeps it readable on the ink background of a checked
    // stat button. The plain ledgerCell rule is less specific than the pile rule above, so it does
    // not undo the coloured edge although it comes later. Cells without a listed pile keep a
    // transparent 3px edge, and their contents line up with the others.
    sheet += QStringLiteral(
        "QLabel#statNum[zero=\"true\"] { color: @muted; }\n"
        "QLabel#statNum[on=\"true\"], QLabel#statLabel[on=\"true\"] { color: @paper; }\n"
        "QFrame#ledgerCell { border: 0; border-left: 3px solid transparent; padding-left: 8px; "
        "}\n");

    // A longer token always comes before the token it begins with ("@surface2" before
    // "@surface", "@inkHover" before "@ink", "@selectInk" before "@select").
    const std::pair<const char*, QString> tokens[] = {
        {"@chevronDownDisabled", chevronPath(QStringLiteral("down"), c[Disabled])},
        {"@chevronUpDisabled", chevronPath(QStringLiteral("up"), c[Disabled])},
        {"@chevronDown", chevronPath(QStringLiteral("down"), c[Muted])},
        {"@chevronUp", chevronPath(QStringLiteral("up"), c[Muted])},
        {"@paper", hex(c[Paper])},
        {"@surface2", hex(c[Surface2])},
        {"@surface", hex(c[Surface])},
        {"@altRow", hex(c[AltRow])},
        {"@rule", hex(c[Rule])},
        {"@edge", hex(c[Edge])},
        {"@inkHover", hex(inkHover(c[Ink]))},
        {"@ink", hex(c[Ink])},
        {"@muted", hex(c[Muted])},
        {"@disabled", hex(c[Disabled])},
        {"@accent", hex(c[Accent])},
        {"@selectInk", hex(c[SelectInk])},
        {"@select", hex(c[Select])},
        {"@focus", hex(c[Focus])},
        {"@hl", hex(c[Hl])},
        {"@dTint", hex(c[DTint])},
        {"@error", hex(c[Error])},
        {"@display", display},
        {"@data", data},
    };
    // Each token is replaced throughout the sheet before the next is looked for, which is why the
    // list is an ordered array and not a hash. If "@surface" came first, "@surface2" would turn
    // into something like "#ffffff2", which is no colour. The pass must follow the appended rules,
    // because they contain "@muted" and "@paper" as well. Family names are inserted without
    // quotes, as the template already has quotes around "@display" and "@data".
    for (const auto& [token, value] : tokens)
        sheet.replace(QLatin1String(token), value, Qt::CaseSensitive);
    // Each token used in the template has an entry in the list, so none is left here. One without
    // an entry would stay in the sheet as literal text, with no error raised by this function.
    return sheet;
}

}  // namespace theme
