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
    FaceLook look;
    bool operator==(const FaceKey &) const = default;
};

size_t qHash(const FaceKey &key, size_t seed = 0) {
    seed = qHashMulti(seed, key.width, key.height, key.ratio);
    return qHashRange(key.look.parts.cbegin(), key.look.parts.cend(), seed);
}

// A screen of tiles and prices uses a few sizes and looks; past this many the images are made
// afresh, so a long session's sizes do not pile up.
constexpr qsizetype kMostFaces = 48;

bool onPixelGrid(const QPainter &painter, double ratio) {
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale) return false;
    const auto whole = [](double v) { return v == std::floor(v); };
    return whole(ratio) && t.m11() == ratio && t.m22() == ratio && whole(t.dx()) && whole(t.dy());
}

}  // namespace

quint32 lookPart(double value) {
    const float narrow = float(value);
    quint32 out = 0;
    std::memcpy(&out, &narrow, sizeof out);
    return out;
}

void paintFace(QPainter &painter, QSize size, const FaceLook &look, const std::function<void(QPainter &)> &draw) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (size.isEmpty() || !onPixelGrid(painter, ratio)) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    static QHash<FaceKey, QImage> faces;
    const FaceKey key{size.width(), size.height(), ratio, look};
    auto found = faces.constFind(key);
    if (found == faces.cend()) {
        if (faces.size() >= kMostFaces) faces.clear();
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter onImage(&image);
            draw(onImage);
        }
        found = faces.insert(key, std::move(image));
    }
    painter.drawImage(QPointF(0, 0), *found);
}

}  // namespace tolvu
