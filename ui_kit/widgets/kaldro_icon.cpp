/*
 * Keeps an icon as SVG path data and draws it in two steps: mask renders the outline at the exact
 * pixel size, and paint colours a copy of it. The masks sit in one cache shared by all icons,
 * keyed by path and size but not by colour, so a change of colour needs no new rendering.
 */
#include "ui_kit/widgets/kaldro_icon.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace kaldro {

namespace {
// The outline rendered once per size as an alpha mask; painting tints it.
QImage mask(const QByteArray &path, int pixels) {
    // Each entry costs 1, so the cache holds up to 256 masks and drops the least recently used. It
    // may delete an entry on a later insert, so callers get a QImage by value and not the pointer.
    static QCache<QString, QImage> cache(256);
    const QString key = QString::number(qHash(path)) + QLatin1Char('/') + QString::number(pixels);
    if (QImage *hit = cache.object(key)) return *hit;
    // The path goes between apostrophes unescaped, so it must not contain one itself. The view box
    // scales the 24 units to whatever pixel size is asked.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='#000' d='" + path +
                           "'/></svg>";
    QSvgRenderer renderer(svg);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and whatever the outline does not cover must stay clear.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pixels, pixels));
    p.end();
    cache.insert(key, new QImage(image));
    return image;
}
}  // namespace

KaldroIcon KaldroIcon::fromPath(QByteArray pathData) {
    KaldroIcon icon;
    icon.path_ = std::move(pathData);
    return icon;
}

KaldroIcon KaldroIcon::close() {
    return fromPath("M19 6.41 17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z");
}

KaldroIcon KaldroIcon::refresh() {
    return fromPath(
        "M17.65 6.35C16.2 4.9 14.21 4 12 4c-4.42 0-7.99 3.58-7.99 8s3.57 8 7.99 8c3.73 0 6.84-2.55 7.73-6h-2.08c-.82 "
        "2.33-3.04 4-5.65 4-3.31 0-6-2.69-6-6s2.69-6 6-6c1.66 0 3.14.69 4.22 1.78L13 11h7V4l-2.35 2.35z");
}

KaldroIcon KaldroIcon::cloudOff() {
    return fromPath(
        "M19.35 10.04C18.67 6.59 15.64 4 12 4c-1.48 0-2.85.43-4.01 1.17l1.46 1.46C10.21 6.23 11.08 6 12 6c3.04 0 5.5 "
        "2.46 5.5 5.5v.5H19c1.66 0 3 1.34 3 3 0 1.13-.64 2.11-1.56 2.62l1.45 1.45C23.16 18.16 24 16.68 24 15c0-2.64-2.05-"
        "4.78-4.65-4.96zM3 5.27l2.75 2.74C2.56 8.15 0 10.77 0 14c0 3.31 2.69 6 6 6h11.73l2 2L21 20.73 4.27 4 3 5.27zM7.73 "
        "10l8 8H6c-2.21 0-4-1.79-4-4s1.79-4 4-4h1.73z");
}

KaldroIcon KaldroIcon::chevronDown() { return fromPath("M16.59 8.59 12 13.17 7.41 8.59 6 10l6 6 6-6z"); }

// A dot of radius 5 inside the same ring as radioUnchecked, so switching between the two does not
// shift the circle.
KaldroIcon KaldroIcon::radioChecked() {
    return fromPath(
        "M12 7c-2.76 0-5 2.24-5 5s2.24 5 5 5 5-2.24 5-5-2.24-5-5-5zm0-5C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 "
        "10-10S17.52 2 12 2zm0 18c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8z");
}

// The inner circle of radius 8 runs the opposite way round to the outer one of radius 10, which
// cuts the hole and leaves a ring 2 units thick.
KaldroIcon KaldroIcon::radioUnchecked() {
    return fromPath(
        "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 "
        "8 8-3.58 8-8 8z");
}

KaldroIcon KaldroIcon::check() { return fromPath("M9 16.17 4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z"); }

KaldroIcon KaldroIcon::add() { return fromPath("M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z"); }

KaldroIcon KaldroIcon::remove() { return fromPath("M19 13H5v-2h14v2z"); }

KaldroIcon KaldroIcon::backspaceOutlined() {
    return fromPath(
        "M22 3H7c-.69 0-1.23.35-1.59.88L0 12l5.41 8.11c.36.53.9.89 1.59.89h15c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm0 "
        "16H7.07L2.4 12l4.66-7H22v14zm-11.59-2L14 13.41 17.59 17 19 15.59 15.41 12 19 8.41 17.59 7 14 10.59 10.41 7 "
        "9 8.41 12.59 12 9 15.59z");
}

void KaldroIcon::paint(QPainter &painter, const QRectF &box, const QColor &colour) const {
    if (isNull() || box.isEmpty()) return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A box 22 wide at a ratio of 1.5 needs 33 pixels. The least is 1, since a tiny box would
    // round to 0 and give an image that cannot be painted on.
    const int pixels = std::max(1, int(std::lround(box.width() * ratio)));
    QImage tinted = mask(path_, pixels);
    {
        QPainter p(&tinted);
        // SourceIn keeps the mask's alpha and replaces its colour, so the smooth edges survive.
        // Painting detaches this image from the cached one, which stays untinted.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), colour);
    }
    // Makes the 33 pixels of the example count as 22 logical units again; without it the icon
    // would be drawn too large on a scaled screen.
    tinted.setDevicePixelRatio(ratio);
    painter.drawImage(box.topLeft(), tinted);
}

}  // namespace kaldro
