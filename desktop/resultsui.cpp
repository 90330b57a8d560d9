#include "resultsui.h"

#include <QLabel>
#include <QMessageBox>
#include <QObject>

namespace engine {
namespace {

// Until the theme lends its icons, a transparent pixmap keeps every layout's size.
QPixmap blank(int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

}  // namespace

QPixmap tonePixmap(const QString&, Tone, int size, double) {
    return blank(size);
}

QIcon toneIcon(const QString& name, Tone tone, int size, double strokeWidth) {
    return QIcon(tonePixmap(name, tone, size, strokeWidth));
}

QPixmap pilePixmap(const QString&, const QString&, int size, double) {
    return blank(size);
}

QString pileIcon(const QString& pile) {
    if (pile == QLatin1String("different") || pile == QLatin1String("similar_names"))
        return QStringLiteral("equal-not");
    if (pile == QLatin1String("left_only")) return QStringLiteral("arrow-left");
    if (pile == QLatin1String("right_only")) return QStringLiteral("arrow-right");
    return QStringLiteral("check");
}

QObject* themeNotifier() {
    return nullptr;
}

void setThemedPixmap(QLabel* label, std::function<QPixmap()> draw) {
    label->setPixmap(draw());
}

QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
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
