// Recoloured line icons and the chevron images of the field arrows.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <cstdio>

#include "resources.h"
#include "theme.h"

namespace theme {
namespace {

// Gives a width one spelling, so equal widths share a cache key: 2.0 becomes "2" and 1.75 stays
// "1.75". The decimal point is a dot in every locale, as SVG needs.
QString shortestNumber(double value) {
    return QString::number(value, 'g', 15);
}

// The icon cache is never cleared: its keys hold the colour, so switching the theme back
// and forth costs nothing after the first time.
QHash<QString, QPixmap>& iconCache() {
    static QHash<QString, QPixmap> cache;
    return cache;
}

// Falls back to a folder under the temporary path when the platform names no cache location. The
// result of mkpath() is not checked, so callers may get a folder that does not exist.
QString chevronFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/quorvel");
    const QString folder = base + QStringLiteral("/ui");
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

// An icon that cannot be opened yields a transparent pixmap, which is cached like the others.
QPixmap pixmap(const QString& name, const QColor& color, int size, double strokeWidth) {
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(name, color.name(QColor::HexArgb).toLower(), QString::number(size),
                                 shortestNumber(strokeWidth));
    auto hit = iconCache().constFind(key);
    if (hit != iconCache().constEnd()) return *hit;

    QPixmap result(2 * size, 2 * size);
    result.fill(Qt::transparent);
    loadResources();
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        svg.replace("currentColor", hex(color).toLatin1());
        // Only strokes written exactly as stroke-width="2" change; other widths in the file keep
        // their value.
        svg.replace(
            "stroke-width=\"2\"",
            QStringLiteral("stroke-width=\"%1\"").arg(shortestNumber(strokeWidth)).toLatin1());
        QSvgRenderer renderer(svg);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, 2 * size, 2 * size));
    }
    // Set after painting, so that the painter above works in raw pixels: size 16 is drawn into 32
    // × 32 and then shown as 16 × 16.
    result.setDevicePixelRatio(2);
    iconCache().insert(key, result);
    return result;
}

QIcon icon(const QString& name, const QColor& color, int size, double strokeWidth) {
    QIcon result;
    result.addPixmap(pixmap(name, color, size, strokeWidth), QIcon::Normal);
    // The parameter `color` hides the function of that name, hence the qualified call.
    result.addPixmap(pixmap(name, theme::color(Disabled), size, strokeWidth), QIcon::Disabled);
    return result;
}

QString chevronPath(const QString& direction, const QColor& color) {
    const QString path =
        QStringLiteral("%1/chevron-%2-%3.png").arg(chevronFolder(), direction, hex(color).mid(1));
    // The colour is part of the name, so an existing file is reused across runs. A change to the
    // drawing below does not reach files already on disk.
    if (QFileInfo::exists(path)) return path;
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath line;
        const bool down = direction == QLatin1String("down");
        // y grows downwards: "down" runs 9, 16, 9, and any other direction runs 15, 8, 15.
        line.moveTo(5, down ? 9 : 15);
        line.lineTo(12, down ? 16 : 8);
        line.lineTo(19, down ? 9 : 15);
        painter.drawPath(line);
    }
    image.setDevicePixelRatio(2);
    // Written under a name of its own and moved into place: another instance may be
    // reading the same file at this moment.
    const QString part = path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    // std::rename is used because QFile::rename refuses to replace an existing file. The path is
    // returned even when saving fails.
    if (image.save(part, "PNG") &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(part);
    return path;
}

}  // namespace theme
