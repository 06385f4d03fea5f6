#include "till/ui/map/zone_map.h"

#include "till/ui/map/map_icons.h"
#include "till/ui/map/tile_store.h"
#include "till/ui/common/zone_color.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"

#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <utility>
#include <cmath>

namespace tolvu::map {

QColor zoneColour(const std::optional<QString> &colour) { return zoneColor(colour); }

ZoneMap::ZoneMap(ZoneMapFields fields, TileStore *store, QWidget *parent)
    : QWidget(parent), store_(store ? store : &TileStore::shared()), zoom_(fields.zoom) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    fields_ = std::move(fields);
    takeMap();
    moveTo(fields_.centre, fields_.zoom);
    fadeTick_.setSingleShot(true);
    fadeTick_.setInterval(16);
    connect(&fadeTick_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (!pressed_ || dragging_) return;
        longFired_ = true;
        if (fields_.onLongPress) fields_.onLongPress(pointAt(pressAt_));
    });
    layerSettle_.setSingleShot(true);
    layerSettle_.setInterval(kLayerSettleMs);
    connect(&layerSettle_, &QTimer::timeout, this, [this] {
        layer_.zoom = -1;
        update();
    });
    connect(store_, &TileStore::arrived, this, [this] {
        if (isVisible()) update();
    });
}

void ZoneMap::takeMap() {
    crs_ = &mapCrs(fields_.map.crs);
    source_ = TileSource::from(fields_.map.urlTemplate, fields_.map.subdomains, fields_.trustedOrigin);
    const QList<Polygon> before = std::exchange(polygons_, {});
    const QList<ZoneArea> &areas = fields_.map.areas;
    // the last area first, so the first of the list lies on top
    for (auto it = areas.crbegin(); it != areas.crend(); ++it) {
        const DeliveryZone *zone = fields_.map.zone(it->zoneId);
        Polygon polygon{it->zoneId, zoneColour(zone ? zone->color : std::nullopt), {}};
        polygon.unit.reserve(it->polygon.size());
        for (const GeoPoint &point : it->polygon) polygon.unit.append(crs_->latLngToXY(point, 1));
        polygons_.append(std::move(polygon));
    }
    const auto same = [](const Polygon &a, const Polygon &b) {
        return a.zoneId == b.zoneId && a.colour == b.colour && a.unit == b.unit;
    };
    if (!std::equal(before.cbegin(), before.cend(), polygons_.cbegin(), polygons_.cend(), same)) layer_ = ZoneLayer{};
}

void ZoneMap::setFields(ZoneMapFields fields) {
    const GeoPoint before = fields_.centre;
    fields_ = std::move(fields);
    takeMap();
    if (ready_ && (fields_.centre.lat != before.lat || fields_.centre.lng != before.lng)) moveTo(fields_.centre, zoom_);
    update();
}

GeoPoint ZoneMap::centre() const { return crs_->xyToLatLng(centreUnit_, 1); }

void ZoneMap::moveTo(GeoPoint centre, double zoom) {
    zoom_ = std::clamp(zoom, 0.0, kMaxZoom);
    centreUnit_ = crs_->latLngToXY(centre, 1);
    update();
}

void ZoneMap::panBy(QPointF pixels) {
    const double s = MapCrs::scale(zoom_);
    centreUnit_ -= pixels / s;
    // up and down the world ends; round it, it goes on
    centreUnit_.setY(std::clamp(centreUnit_.y(), 0.0, 1.0));
    update();
}

void ZoneMap::zoomBy(double delta, QPointF around) {
    const QPointF before = QPointF(around) - QPointF(width() / 2.0, height() / 2.0);
    const double s0 = MapCrs::scale(zoom_);
    const QPointF anchor = centreUnit_ + before / s0;
    zoom_ = std::clamp(zoom_ + delta, 0.0, kMaxZoom);
    const double s1 = MapCrs::scale(zoom_);
    centreUnit_ = anchor - before / s1;
    update();
}

QPointF ZoneMap::topLeft(double scale) const { return centreUnit_ * scale - QPointF(width() / 2.0, height() / 2.0); }

GeoPoint ZoneMap::pointAt(QPointF position) const {
    const double s = MapCrs::scale(zoom_);
    GeoPoint p = crs_->xyToLatLng(topLeft(s) + position, s);
    p.lng = MapCrs::wrapLongitude(p.lng);
    return p;
}

QPointF ZoneMap::positionOf(GeoPoint point) const {
    const double s = MapCrs::scale(zoom_);
    return crs_->latLngToXY(point, s) - topLeft(s);
}

void ZoneMap::becomeReady() {
    if (ready_ || width() <= 0 || height() <= 0) return;
    ready_ = true;
    Q_EMIT readyChanged();
}

void ZoneMap::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layer_ = ZoneLayer{};
    if (isVisible()) becomeReady();
}

void ZoneMap::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    becomeReady();
}

void ZoneMap::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
    update();
}

void ZoneMap::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (cornerRadius_ > 0) {
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        p.setClipPath(round);
    }
    const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
    p.fillRect(rect(), theme.neutrals.page);
    const double s = MapCrs::scale(zoom_);
    paintTiles(p, s);
    paintZoneLayer(p, s);
    p.setRenderHint(QPainter::Antialiasing);
    paintMarkers(p);
    paintAttribution(p);
}

void ZoneMap::paintTiles(QPainter &p, double scale) {
    tilesDrawn_ = 0;
    if (!source_) return;
    const QPointF origin = topLeft(scale);
    const QRectF viewport(origin, QSizeF(size()));
    const int fade = kaldro::Motion::of(this, kFadeMs);
    bool fading = false;
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::fmod(zoom_, 1.0) != 0 || zoom_ > TileMath::kMaxNativeZoom);
    for (const TileMath::Slot &slot : TileMath::covering(viewport, zoom_)) {
        const QUrl url = source_->url(slot.tile.z, slot.tile.x, slot.tile.y);
        const QImage *image = store_->tile(url);
        if (!image) continue;
        const QString key = url.toString();
        auto seen = seen_.find(key);
        if (seen == seen_.end()) {
            if (seen_.size() > TileStore::kMaxTiles) seen_.clear();  // long since faded in
            seen = seen_.insert(key, QElapsedTimer());
            seen->start();
        }
        double opacity = 1;
        if (fade > 0) {
            opacity = std::min(1.0, double(seen->elapsed()) / fade);
            fading = fading || opacity < 1;
        }
        const QRectF target = TileMath::tileRect(slot.tile.z, slot.column, slot.tile.y, zoom_).translated(-origin);
        p.setOpacity(opacity);
        p.drawImage(target, *image);
        ++tilesDrawn_;
    }
    p.setOpacity(1);
    if (fading && !fadeTick_.isActive()) fadeTick_.start();
}

void ZoneMap::renderZoneLayer(double scale) {
    const qreal ratio = devicePixelRatioF();
    const QSize logical(width() + 2 * kLayerMargin, height() + 2 * kLayerMargin);
    if (layer_.image.size() != logical * ratio) {
        layer_.image = QImage(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        layer_.image.setDevicePixelRatio(ratio);
    }
    layer_.image.fill(Qt::transparent);
    layer_.zoom = zoom_;
    layer_.origin = topLeft(scale) - QPointF(kLayerMargin, kLayerMargin);
    QPainter p(&layer_.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-(layer_.origin - topLeft(scale)));
    paintPolygons(p, scale);
}

void ZoneMap::paintZoneLayer(QPainter &p, double scale) {
    if (polygons_.isEmpty()) return;
    if (layer_.zoom == zoom_) {
        const QRectF covered(layer_.origin, QSizeF(layer_.image.size()) / layer_.image.devicePixelRatio());
        if (!covered.contains(QRectF(topLeft(scale), QSizeF(size())))) layer_.zoom = -1;
    } else if (layer_.zoom >= 0 && !layer_.image.isNull()) {
        // the zoom is moving: the layer as it was, enlarged or shrunk, until the zoom rests
        const double factor = std::exp2(zoom_ - layer_.zoom);
        const QPointF at = layer_.origin * factor - topLeft(scale);
        const QSizeF shown = QSizeF(layer_.image.size()) / layer_.image.devicePixelRatio() * factor;
        p.drawImage(QRectF(at, shown), layer_.image);
        layerSettle_.start();
        return;
    }
    if (layer_.zoom != zoom_) renderZoneLayer(scale);
    p.drawImage(layer_.origin - topLeft(scale), layer_.image);
}

void ZoneMap::paintPolygons(QPainter &p, double scale) {
    const QPointF origin = topLeft(scale);
    const double reach = kLayerMargin + kBorderWidth;
    const QRectF visible = QRectF(rect()).adjusted(-reach, -reach, reach, reach);
    QPolygonF drawn;
    for (const Polygon &polygon : polygons_) {
        drawn.resize(polygon.unit.size());
        for (qsizetype i = 0; i < polygon.unit.size(); ++i) drawn[i] = polygon.unit[i] * scale - origin;
        if (!drawn.boundingRect().intersects(visible)) continue;
        QColor fill = polygon.colour;
        fill.setAlphaF(float(kFillOpacity));
        QPen border(polygon.colour, kBorderWidth);
        border.setCapStyle(Qt::RoundCap);
        border.setJoinStyle(Qt::RoundJoin);
        p.setPen(border);
        p.setBrush(fill);
        p.drawPolygon(drawn);
    }
}

void ZoneMap::paintMarkers(QPainter &p) {
    const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
    if (fields_.map.center) {
        const QPointF at = positionOf(*fields_.map.center);
        const QRectF box(at - QPointF(kMarkerBox / 2, kMarkerBox / 2), QSizeF(kMarkerBox, kMarkerBox));
        p.setPen(Qt::NoPen);
        p.setBrush(theme.palette.color);
        p.drawEllipse(box);
        icons::storefront().paint(p, QRectF(at - QPointF(9, 9), QSizeF(18, 18)), Qt::white);
    }
    if (fields_.marked) {
        const QPointF at = positionOf(*fields_.marked);
        icons::place().paint(p, QRectF(at - QPointF(18, 18), QSizeF(36, 36)), theme.problem.foreground);
    }
}

void ZoneMap::paintAttribution(QPainter &p) {
    const QString text = fields_.map.attribution.simplified();
    if (text.isEmpty()) return;
    const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideLeft, std::max(0.0, width() - 12.0));
    const QSizeF size(metrics.horizontalAdvance(shown) + 8, metrics.height() + 4);
    const QRectF box(QPointF(width() - size.width(), height() - size.height()), size);
    QColor back = theme.neutrals.surface;
    back.setAlphaF(0.8f);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRect(box);
    p.setPen(theme.neutrals.secondary);
    p.drawText(box, Qt::AlignCenter, shown);
}

void ZoneMap::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    longFired_ = false;
    pressAt_ = lastAt_ = event->position();
    longPress_.start();
}

void ZoneMap::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    const QPointF at = event->position();
    if (!dragging_ && QLineF(pressAt_, at).length() > kDragSlop) {
        dragging_ = true;
        longPress_.stop();
    }
    if (dragging_) panBy(at - lastAt_);
    lastAt_ = at;
}

void ZoneMap::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    longPress_.stop();
    if (!dragging_ && !longFired_ && fields_.onTap) fields_.onTap(pointAt(event->position()));
}

void ZoneMap::wheelEvent(QWheelEvent *event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) zoomBy(steps / 2, event->position());
    event->accept();
}

bool ZoneMap::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomBy(std::log2(1 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace tolvu::map
