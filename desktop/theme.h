// The desktop's look: one palette of colour tokens in a light and a dark variant, the
// application style sheet written with them, the fonts, recoloured line icons and the
// common frame of the main window's pages. Widgets elsewhere set object names and
// dynamic properties only; colours, borders and fonts live here.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVector>

class QApplication;
class QVBoxLayout;
class QWidget;

namespace theme {

// Indices into colors(): the tokens of the style sheet, plus the palette's highlighted
// text and the piles' colours and tints, which have no token.
enum Color {
    Paper,
    Surface,
    Surface2,
    AltRow,
    Rule,
    Edge,
    Ink,
    Muted,
    Disabled,
    Accent,
    HighlightedText,
    Select,
    SelectInk,
    Focus,
    Hl,
    MatchedColor,
    MatchedTint,
    DifferentColor,
    DTint,
    OnlyColor,
    OnlyTint,
    Error,
    ColorCount
};

enum class Appearance { System, Light, Dark };

// Emits changed() after every apply(): widgets that paint themselves or hold coloured
// icons redraw then.
class Notifier : public QObject {
    Q_OBJECT
  signals:
    void changed();
};

void init(QApplication& app);
void apply();
Appearance appearance();
void setAppearance(Appearance mode);
void toggleAppearance();
bool isDark();
// The 22 colours in force, by Color.
const QVector<QColor>& colors();
QColor color(Color index);
QColor pileColor(const QString& pile);
QColor pileTint(const QString& pile);
QString pileIconName(const QString& pile);

// The icon `name` drawn in `color`, size × size device-independent pixels at twice the
// resolution; cached for the whole run.
QPixmap pixmap(const QString& name, const QColor& color, int size, double strokeWidth = 2);
// The same in the normal mode and in the disabled colour for the disabled mode.
QIcon icon(const QString& name, const QColor& color, int size, double strokeWidth = 2);
// The path of the generated chevron image ("up" or "down") in a colour, made when missing.
QString chevronPath(const QString& direction, const QColor& color);

QFont dataFont();
QString displayFamily();
QString plainParagraph(const QString& text);
Notifier* notifier();

// "#rrggbb", lower case, as the style sheet and the cache keys write colours.
QString hex(const QColor& color);
// The style sheet for a colour table and the two font families.
QString styleSheet(const QVector<QColor>& table, const QString& display, const QString& data);

// A centred column in a scroll area that fills `page`, `stretch` parts wide against a margin
// of 1 on either side; `holder` receives the widget the column lays out. Returns the column.
QVBoxLayout* pageColumn(QWidget* page, int stretch, int spacing, QWidget** holder = nullptr);
// The common frame of the main window's pages: a centred, growing column in a scroll area
// with the title and subtitle on top. Returns the column for the page to fill.
QVBoxLayout* pageScaffold(QWidget* page, const QString& title, const QString& subtitle);
// A section heading and a panel under it, added to `layout`; returns the panel's layout.
QVBoxLayout* pageSection(QWidget* page, QVBoxLayout* layout, const QString& title);

}  // namespace theme
