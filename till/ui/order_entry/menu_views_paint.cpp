/*
 * Draws a face into an image once and copies that image on later paints. Both entry points run
 * through paintFrom, which looks the face up by size, pixel ratio, backdrop and look, and calls
 * the caller's draw only when it finds no image or the painter is off the pixel grid. Whatever
 * draw depends on must therefore be part of the look, or an image made for another state is shown.
 * The two caches are plain statics without a lock, so calls must stay on one thread.
 */
#include "till/ui/order_entry/menu_views_paint.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace tolvu {

namespace {

struct FaceKey {
    int width;
    int height;
    double ratio;
    QRgb backdrop;
    FaceLook look;
    bool operator==(const FaceKey &) const = default;
};

size_t qHash(const FaceKey &key, size_t seed = 0) {
    seed = qHashMulti(seed, key.width, key.height, key.ratio, key.backdrop, key.look.texts);
    return qHashRange(key.look.parts.cbegin(), key.look.parts.cend(), seed);
}

// A screen of tiles and prices uses a few sizes and looks of bodies, and a few dozen faces with
// texts; past this many the images are made afresh, so that a long session's do not pile up.
constexpr qsizetype kMostBodies = 48;
constexpr qsizetype kMostTexted = 320;

// An image copies pixel for pixel only at the device's own scale and a whole offset. A ratio of
// 1.5, or an offset of 10.5 device pixels, gives false.
bool onPixelGrid(const QPainter &painter, double ratio) {
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale) return false;
    const auto whole = [](double v) { return v == std::floor(v); };
    return whole(ratio) && t.m11() == ratio && t.m22() == ratio && whole(t.dx()) && whole(t.dy());
}

}  // namespace

// Keeps the bits of the float, not its whole part: 1.25 and 1.5 give different parts, where a cast
// to an integer would make both 1.
quint32 lookPart(double value) {
    const float narrow = float(value);
    quint32 out = 0;
    std::memcpy(&out, &narrow, sizeof out);
    return out;
}

namespace {

void paintFrom(QPainter &painter, QSize size, const FaceLook &look, const QColor &backdrop, const QList<QRectF> &shown,
               const std::function<void(QPainter &)> &draw) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (size.isEmpty() || !onPixelGrid(painter, ratio)) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    static QHash<FaceKey, QImage> bodies, texted;
    QHash<FaceKey, QImage> &faces = look.texts.isEmpty() ? bodies : texted;
    const FaceKey key{size.width(), size.height(), ratio, backdrop.isValid() ? backdrop.rgba() : 0, look};
    auto found = faces.constFind(key);
    if (found == faces.cend()) {
        // Clearing ends all iterators into the cache, so found is set again by the insert below.
        if (faces.size() >= (look.texts.isEmpty() ? kMostBodies : kMostTexted)) faces.clear();
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // the fonts are resolved against the device: the same resolution as the widget's
        image.setDotsPerMeterX(qRound(painter.device()->logicalDpiX() / 0.0254));
        image.setDotsPerMeterY(qRound(painter.device()->logicalDpiY() / 0.0254));
        image.fill(backdrop.isValid() ? backdrop : QColor(Qt::transparent));
        {
            // The inner scope ends this painter before the image moves into the cache.
            QPainter onImage(&image);
            draw(onImage);
        }
        found = faces.insert(key, std::move(image));
    }
    if (!backdrop.isValid()) {
        painter.drawImage(QPointF(0, 0), *found);
        return;
    }
    const QRect whole(QPoint(0, 0), size);
    for (const QRectF &part : shown) {
        // Grown outward to whole pixels: a box from 3.4 to 13.6 becomes 3 to 14, and at ratio 2
        // the source runs from 6 to 28.
        const QRect at = part.toAlignedRect() & whole;
        if (!at.isEmpty())
            painter.drawImage(at, *found, QRectF(at.topLeft() * ratio, at.size() * ratio));
    }
}

}  // namespace

void paintFace(QPainter &painter, QSize size, const FaceLook &look, const std::function<void(QPainter &)> &draw) {
    paintFrom(painter, size, look, {}, {}, draw);
}

void paintFaceOver(QPainter &painter, QSize size, const FaceLook &look, const QColor &backdrop,
                   const QList<QRectF> &shown, const std::function<void(QPainter &)> &draw) {
    paintFrom(painter, size, look, backdrop, shown, draw);
}

}  // namespace tolvu
