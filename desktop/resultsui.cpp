/*
 * Turns a tone or pile into a colour at the moment of drawing, so the same call gives a new
 * picture once the theme has changed. The two setThemed functions build on that: they draw once,
 * then draw again whenever the theme's notifier reports a change. The label and message box
 * helpers fix the text format to plain.
 */
#include "resultsui.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QObject>

#include "theme.h"

namespace engine {
namespace {

QColor toneColor(Tone tone) {
    switch (tone) {
        case Tone::Paper:
            return theme::color(theme::Paper);
        case Tone::Muted:
            return theme::color(theme::Muted);
        case Tone::Ink:
            // Ink leaves the switch and shares the return below, so a value outside the
            // enumeration gets ink as well.
            break;
    }
    return theme::color(theme::Ink);
}

}  // namespace

QPixmap tonePixmap(const QString& name, Tone tone, int size, double strokeWidth) {
    return theme::pixmap(name, toneColor(tone), size, strokeWidth);
}

QIcon toneIcon(const QString& name, Tone tone, int size, double strokeWidth) {
    return theme::icon(name, toneColor(tone), size, strokeWidth);
}

QPixmap pilePixmap(const QString& name, const QString& pile, int size, double strokeWidth) {
    return theme::pixmap(name, theme::pileColor(pile), size, strokeWidth);
}

void setThemedPixmap(QLabel* label, std::function<QPixmap()> draw) {
    label->setPixmap(draw());
    // The label is the connection's context object, so the connection ends with it. The lambda
    // keeps its own copy of draw, which must not refer to locals of the caller.
    QObject::connect(theme::notifier(), &theme::Notifier::changed, label,
                     [label, draw] { label->setPixmap(draw()); });
}

void setThemedIcon(QAbstractButton* button, const QString& name, Tone tone, int size,
                   double strokeWidth) {
    button->setIcon(toneIcon(name, tone, size, strokeWidth));
    QObject::connect(theme::notifier(), &theme::Notifier::changed, button,
                     [=] { button->setIcon(toneIcon(name, tone, size, strokeWidth)); });
}

QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text, so Qt never guesses the format from markup in it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    return label;
}

void warnPlain(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace engine
