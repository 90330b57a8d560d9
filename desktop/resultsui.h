// What the results window, its review panel and its compare panel share: icons named by a
// tone or a pile (never a colour), icons that follow the look, and labels that never read
// a text from a file as rich text.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace engine {

enum class Tone { Ink, Paper, Muted };

QPixmap tonePixmap(const QString& name, Tone tone, int size, double strokeWidth);
QIcon toneIcon(const QString& name, Tone tone, int size, double strokeWidth);
// The pile's icon colour; `pile` may be empty (the ink colour).
QPixmap pilePixmap(const QString& name, const QString& pile, int size, double strokeWidth);
// Sets the label's pixmap, or the button's icon, now and again after every change of the
// look.
void setThemedPixmap(QLabel* label, std::function<QPixmap()> draw);
void setThemedIcon(QAbstractButton* button, const QString& name, Tone tone, int size,
                   double strokeWidth);

// A label showing `text` as plain text, named for the style sheet.
QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr);

// A warning box whose text is shown as written, whatever characters a path holds.
void warnPlain(QWidget* parent, const QString& title, const QString& text);

}  // namespace engine
