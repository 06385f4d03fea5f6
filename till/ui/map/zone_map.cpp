/*
 * Shows a pannable, zoomable tile map with coloured delivery areas, markers and an attribution
 * line. The camera is a zoom and a centre in world units, where the whole world is 1 wide;
 * gestures change those two values and ask for a repaint. Painting turns them into world pixels,
 * draws tiles from the shared store, then lays the areas over them from a cached picture. Store
 * signals and single-shot timers bring further repaints while tiles load, fade in or wait to be
 * asked again. New fields must pass through takeMap before anything is projected, because it picks
 * the reference system.
 */
#include "till/ui/map/zone_map.h"

#include "till/state/pos_core.h"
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

// A zoom that is not finite starts at 12, since moveTo ignores such a value and would otherwise
// leave zoom_ unset.
ZoneMap::ZoneMap(ZoneMapFields fields, TileStore *store, QWidget *parent)
    : QWidget(parent), store_(store ? store : &TileStore::shared()), zoom_(std::isfinite(fields.zoom) ? fields.zoom : 12) {
    // Lets Qt skip clearing the background, which holds because paintEvent fills the whole
    // rectangle; setCornerRadius withdraws it for round corners.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    fields_ = std::move(fields);
    // Must come before moveTo, which projects the centre through the crs_ set here.
    takeMap();
    moveTo(fields_.centre, fields_.zoom);
    // One shot per frame: paintTiles starts it again while a tile is still fading, so the repaints
    // end by themselves.
    fadeTick_.setSingleShot(true);
    fadeTick_.setInterval(16);
    connect(&fadeTick_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    // Fires for a press that is still held and has not become a drag. longFired_ then keeps the
    // release from counting as a tap as well.
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (!pressed_ || dragging_) return;
        longFired_ = true;
        if (fields_.onLongPress) fields_.onLongPress(pointAt(pressAt_));
    });
    layerSettle_.setSingleShot(true);
    layerSettle_.setInterval(kLayerSettleMs);
    // A layer zoom of -1 marks the cached areas as stale, so the next paint draws them sharply at
    // the zoom now at rest.
    connect(&layerSettle_, &QTimer::timeout, this, [this] {
        layer_.zoom = -1;
        update();
    });
    connect(store_, &TileStore::arrived, this, [this] {
        if (isVisible()) update();
    });
    // a tile that failed is asked again while the map is shown, not only when something repaints it
    retry_.setSingleShot(true);
    // The repaint is what asks again: paintTiles calls the store for each tile in view, and the
    // store refetches those whose wait has passed.
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (isVisible()) update();
    });
    connect(store_, &TileStore::retrying, this, [this] {
        if (isVisible()) update();
    });
    connect(store_, &TileStore::missed, this, [this] {
        if (isVisible() && !retry_.isActive()) retry_.start(store_->retryMs());
    });
}

// Rebuilds what is derived from fields_.map: the reference system, the tile source and the areas.
// It runs after fields_ has been replaced, never before.
void ZoneMap::takeMap() {
    crs_ = &mapCrs(fields_.map.crs);
    source_ = TileSource::from(fields_.map.urlTemplate, fields_.map.subdomains, fields_.trustedOrigin);
    // The old areas are kept for the comparison at the end, so a refresh with the same data does
    // not cost a new layer.
    const QList<Polygon> before = std::exchange(polygons_, {});
    const QList<ZoneArea> &areas = fields_.map.areas;
    QHash<QString, QColor> colours;
    colours.reserve(fields_.map.zones.size());
    for (const DeliveryZone &zone : fields_.map.zones) colours.insert(zone.id, zoneColour(zone.color));
    const QColor grey = zoneColour(std::nullopt);
    // the last area first, so the first of the list lies on top
    for (auto it = areas.crbegin(); it != areas.crend(); ++it) {
        // An area whose zone id is not in the zone list still gets drawn, in the colour zoneColour
        // gives for no value.
        Polygon polygon{it->zoneId, colours.value(it->zoneId, grey), {}};
        polygon.unit.reserve(it->polygon.size());
        // Corners are projected once at scale 1; painting then needs just a multiplication by the
        // current scale, whatever the zoom.
        for (const GeoPoint &point : it->polygon) polygon.unit.append(crs_->latLngToXY(point, 1));
        polygons_.append(std::move(polygon));
    }
    const auto same = [](const Polygon &a, const Polygon &b) {
        return a.zoneId == b.zoneId && a.colour == b.colour && a.unit == b.unit;
    };
    if (!std::equal(before.cbegin(), before.cend(), polygons_.cbegin(), polygons_.cend(), same)) layer_ = ZoneLayer{};
}

// Moves the camera when the given centre differs from the previous fields' centre, so a data
// refresh leaves the user's own panning alone. The current zoom is kept; the one in the new fields
// is not applied.
void ZoneMap::setFields(ZoneMapFields fields) {
    const GeoPoint before = fields_.centre;
    fields_ = std::move(fields);
    takeMap();
    if (ready_ && (fields_.centre.lat != before.lat || fields_.centre.lng != before.lng)) moveTo(fields_.centre, zoom_);
    update();
}

GeoPoint ZoneMap::centre() const { return crs_->xyToLatLng(centreUnit_, 1); }

namespace {

// Up and down the world ends; round it, it goes on, kept within a world of where it started so
// that the pixel arithmetic stays small however far the camera is taken.
QPointF keptInWorld(QPointF unit) {
    // Removes whole worlds: 2.25 becomes 0.25 and -1.5 becomes 0.5, while 1.4 is left as it is.
    if (unit.x() < -1 || unit.x() > 2) unit.setX(unit.x() - std::floor(unit.x()));
    unit.setY(std::clamp(unit.y(), 0.0, 1.0));
    return unit;
}

}  // namespace

// Zoom and centre are checked separately: a value that is not finite leaves its own part of the
// camera unchanged, and the other still applies.
void ZoneMap::moveTo(GeoPoint centre, double zoom) {
    if (std::isfinite(zoom)) zoom_ = std::clamp(zoom, 0.0, kMaxZoom);
    const QPointF unit = crs_->latLngToXY(centre, 1);
    if (std::isfinite(unit.x()) && std::isfinite(unit.y())) centreUnit_ = keptInWorld(unit);
    update();
}

// The centre moves against the drag so that the map follows the pointer. At zoom 0, where the
// world is 256 pixels wide, dragging 64 pixels right moves the centre 0.25 to the left.
void ZoneMap::panBy(QPointF pixels) {
    const double s = MapCrs::scale(zoom_);
    const QPointF unit = centreUnit_ - pixels / s;
    if (std::isfinite(unit.x()) && std::isfinite(unit.y())) centreUnit_ = keptInWorld(unit);
    update();
}

// Keeps the world point under `around` in place. With the centre at 0.5, a pointer 100 pixels
// right of the middle and zoom going from 0 to 1, the anchor is 0.5 + 100/256 = 0.890625 and the
// new centre 0.890625 - 100/512 = 0.6953125.
void ZoneMap::zoomBy(double delta, QPointF around) {
    if (!std::isfinite(delta) || !std::isfinite(around.x()) || !std::isfinite(around.y())) return;
    const QPointF before = QPointF(around) - QPointF(width() / 2.0, height() / 2.0);
    const double s0 = MapCrs::scale(zoom_);
    // Taken with the old scale, so it must precede the change of zoom_. At a zoom limit both
    // scales are equal and the centre stays put.
    const QPointF anchor = centreUnit_ + before / s0;
    zoom_ = std::clamp(zoom_ + delta, 0.0, kMaxZoom);
    const double s1 = MapCrs::scale(zoom_);
    centreUnit_ = keptInWorld(anchor - before / s1);
    update();
}

// The world pixel at the widget's top left corner. Subtracting it turns world pixels into widget
// positions, provided both use the same scale.
QPointF ZoneMap::topLeft(double scale) const { return centreUnit_ * scale - QPointF(width() / 2.0, height() / 2.0); }

GeoPoint ZoneMap::pointAt(QPointF position) const {
    const double s = MapCrs::scale(zoom_);
    GeoPoint p = crs_->xyToLatLng(topLeft(s) + position, s);
    // The camera may stand past the edge of the world, so the raw longitude can lie outside the
    // usual range.
    p.lng = MapCrs::wrapLongitude(p.lng);
    return p;
}

QPointF ZoneMap::positionOf(GeoPoint point) const {
    const double s = MapCrs::scale(zoom_);
    return crs_->latLngToXY(point, s) - topLeft(s);
}

// Called on both show and resize because either may come last; the signal goes out once, when the
// widget first has a real size.
void ZoneMap::becomeReady() {
    if (ready_ || width() <= 0 || height() <= 0) return;
    ready_ = true;
    Q_EMIT readyChanged();
}

void ZoneMap::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The cached layer was sized for the old widget, so it is dropped.
    layer_ = ZoneLayer{};
    if (isVisible()) becomeReady();
}

void ZoneMap::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    becomeReady();
}

void ZoneMap::linkCameBack() { store_->retryNow(); }

void ZoneMap::followLink(PosCore &core) {
    // The lambda keeps its own copy of the last link state, so failed tiles are released on the
    // change from down to up and not on each `changed`.
    connect(&core, &PosCore::changed, this, [this, &core, up = core.linkUp()]() mutable {
        const bool now = core.linkUp();
        if (now && !up) linkCameBack();
        up = now;
    });
}

void ZoneMap::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A hidden map asks for nothing; showing it again repaints, which asks for the missing tiles.
    retry_.stop();
}

void ZoneMap::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    // With round corners the clipped-off parts stay unpainted, so the widget may no longer claim
    // to cover its whole rectangle.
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
    standIns_ = 0;
    if (!source_) return;
    const QPointF origin = topLeft(scale);
    const QRectF viewport(origin, QSizeF(size()));
    const int fade = kaldro::Motion::of(this, kFadeMs);
    bool fading = false;
    bool missing = false;
    // Smoothing is for tiles not drawn at their own size: at zoom 14.4 they are enlarged about
    // 1.32 times, and past 17 the deepest tiles are stretched.
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::fmod(zoom_, 1.0) != 0 || zoom_ > TileMath::kMaxNativeZoom);
    for (const TileMath::Slot &slot : TileMath::covering(viewport, zoom_)) {
        const QUrl url = source_->url(slot.tile.z, slot.tile.x, slot.tile.y);
        const QRectF target = TileMath::tileRect(slot.tile.z, slot.column, slot.tile.y, zoom_).translated(-origin);
        // The picture still belongs to the store's cache, which may drop it when another tile
        // arrives, so the pointer must not outlive this paint.
        const QImage *image = store_->tile(url);
        if (!image) {
            missing = missing || store_->failed(url);
            if (paintStandIn(p, slot, target)) ++tilesDrawn_;
            continue;
        }
        const QString key = url.toString();
        // The fade counts from the first time this map draws the tile, not from its arrival, so a
        // tile loaded earlier for another map fades in here too.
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
        // Drawn beneath the half-transparent tile, so the earlier picture shows through instead of
        // the page colour.
        if (opacity < 1) paintStandIn(p, slot, target);
        p.setOpacity(opacity);
        p.drawImage(target, *image);
        p.setOpacity(1);
        ++tilesDrawn_;
    }
    if (fading && !fadeTick_.isActive()) fadeTick_.start();
    if (missing && !retry_.isActive()) retry_.start(store_->retryMs());
}

// Fills the place of an absent tile from pictures already in memory. It uses kept(), so it never
// starts a fetch, and returns false when nothing was drawn.
bool ZoneMap::paintStandIn(QPainter &p, const TileMath::Slot &slot, const QRectF &target) {
    // the tile a zoom or more up, enlarged: what was shown before a zoom in
    for (int up = 1; up <= 3 && slot.tile.z - up >= 0; ++up) {
        const int z = slot.tile.z - up;
        const QUrl url = source_->url(z, slot.tile.x >> up, slot.tile.y >> up);
        const QImage *image = store_->kept(url);
        if (!image) continue;
        // For tile x 13, y 6 and two zooms up, the parent is 3, 1 and the remainders are 1 and 2;
        // a 256-pixel parent gives parts of 64, so the source is the 64-pixel square at 64, 128.
        const double part = double(image->width()) / (1 << up);
        const QRectF from((slot.tile.x & ((1 << up) - 1)) * part, (slot.tile.y & ((1 << up) - 1)) * part, part,
                          double(image->height()) / (1 << up));
        p.drawImage(target, *image, from);
        ++standIns_;
        return true;
    }
    // the four of a zoom down, shrunk: what was shown before a zoom out
    if (slot.tile.z + 1 > TileMath::kMaxNativeZoom) return false;
    const QImage *quarters[4];
    // All four are gathered before any is drawn, so a missing one leaves no partial picture. The
    // low bit of i is the column and the high bit the row: 2 is the lower left.
    for (int i = 0; i < 4; ++i) {
        quarters[i] = store_->kept(source_->url(slot.tile.z + 1, 2 * slot.tile.x + (i & 1), 2 * slot.tile.y + (i >> 1)));
        if (!quarters[i]) return false;
    }
    const QSizeF half = target.size() / 2;
    for (int i = 0; i < 4; ++i)
        p.drawImage(QRectF(target.topLeft() + QPointF((i & 1) * half.width(), (i >> 1) * half.height()), half),
                    *quarters[i]);
    ++standIns_;
    return true;
}

// Draws the areas into a picture larger than the widget by a margin on all sides, so short pans
// can reuse it. The picture has device pixels, while its origin and the drawing stay in logical
// ones.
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
    // Shifts by the margin, because paintPolygons draws in widget coordinates; layer_.origin must
    // be set by then.
    p.translate(-(layer_.origin - topLeft(scale)));
    paintPolygons(p, scale);
}

void ZoneMap::paintZoneLayer(QPainter &p, double scale) {
    if (polygons_.isEmpty()) return;
    // Same zoom: the picture is reused at a shifted place until panning takes the widget beyond
    // its margin, which marks it stale.
    if (layer_.zoom == zoom_) {
        const QRectF covered(layer_.origin, QSizeF(layer_.image.size()) / layer_.image.devicePixelRatio());
        if (!covered.contains(QRectF(topLeft(scale), QSizeF(size())))) layer_.zoom = -1;
    } else if (layer_.zoom >= 0 && !layer_.image.isNull()) {
        // the zoom is moving: the layer as it was, enlarged or shrunk, until the zoom rests
        const double factor = std::exp2(zoom_ - layer_.zoom);
        // World pixels grow with the scale, so the origin is scaled too: one zoom further in, 1000
        // becomes 2000.
        const QPointF at = layer_.origin * factor - topLeft(scale);
        const QSizeF shown = QSizeF(layer_.image.size()) / layer_.image.devicePixelRatio() * factor;
        p.drawImage(QRectF(at, shown), layer_.image);
        // Restarted by each paint during a zoom, so the costly redraw waits until the zoom has
        // rested for the whole interval.
        layerSettle_.start();
        return;
    }
    if (layer_.zoom != zoom_) renderZoneLayer(scale);
    p.drawImage(layer_.origin - topLeft(scale), layer_.image);
}

void ZoneMap::paintPolygons(QPainter &p, double scale) {
    const QPointF origin = topLeft(scale);
    // Areas lying only in the layer's margin must be drawn too, or they would be missing once a
    // pan brings them into view.
    const double reach = kLayerMargin + kBorderWidth;
    const QRectF visible = QRectF(rect()).adjusted(-reach, -reach, reach, reach);
    QPolygonF drawn;
    for (const Polygon &polygon : polygons_) {
        drawn.resize(polygon.unit.size());
        for (qsizetype i = 0; i < polygon.unit.size(); ++i) drawn[i] = polygon.unit[i] * scale - origin;
        // A test on the bounding box, cheap before the fill; an area without points has an empty
        // box and is skipped here.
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
    // Shortens from the left, keeping the end of the text. A widget 300 wide leaves 288 for it,
    // and the padding of 8 makes the box at most 296.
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
    // pressAt_ stays fixed for the drag threshold and the long press, while lastAt_ follows the
    // pointer.
    pressAt_ = lastAt_ = event->position();
    longPress_.start();
}

void ZoneMap::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    const QPointF at = event->position();
    // Measured from the press, so a slow drag also crosses the threshold; once begun, it stays a
    // drag even if the pointer returns.
    if (!dragging_ && QLineF(pressAt_, at).length() > kDragSlop) {
        dragging_ = true;
        longPress_.stop();
    }
    if (dragging_) panBy(at - lastAt_);
    // Updated before the drag starts as well, so the first pan covers one move and does not jump
    // by the threshold distance.
    lastAt_ = at;
}

void ZoneMap::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    longPress_.stop();
    // A press ends as exactly one of drag, long press or tap.
    if (!dragging_ && !longFired_ && fields_.onTap) fields_.onTap(pointAt(event->position()));
}

void ZoneMap::wheelEvent(QWheelEvent *event) {
    // A usual wheel notch is 120 units and gives half a zoom level; finer devices send less and
    // zoom in proportion.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) zoomBy(steps / 2, event->position());
    event->accept();
}

bool ZoneMap::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture gives a relative size change, so 0.25 adds log2(1.25), about 0.32 of a
            // level. A value of -1 or below has no finite logarithm, and zoomBy ignores it.
            zoomBy(std::log2(1 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace tolvu::map
