/*
 * Converts between latitude and longitude, projected metres, world pixels and map tiles. A point
 * goes through project to metres, and latLngToXY scales these to pixels at a zoom; xyToLatLng
 * takes the same steps backwards. mapCrs picks the spherical or the ellipsoidal projection by
 * name. On top of world pixels, covering lists the tiles under a viewport and tileRect places each
 * one by its slot's column.
 */
#include "till/ui/map/map_crs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvu::map {

namespace {
constexpr double kPi = std::numbers::pi;
}

QPointF EllipticalMercator::projectXY(double latitude, double longitude) {
    // Mercator's y grows without bound towards the poles, hence the clamp.
    const double phi = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * kPi / 180;
    const double x = longitude * kRadius * kPi / 180;
    const double t = kEccentricity * std::sin(phi);
    const double y = std::log(std::tan(phi / 2 + kPi / 4) * std::pow((1 - t) / (1 + t), kHalfEccentricity)) * kRadius;
    return QPointF(x, y);
}

// The ellipsoid has no closed inverse, so the spherical latitude is the first guess and each round
// corrects it for the eccentricity. It ends once a step is below kTolerance, or after kMaxRounds
// with the last guess.
GeoPoint EllipticalMercator::unprojectXY(double x, double y) {
    const double t = std::exp(-y / kRadius);
    double phi = kPi / 2 - 2 * std::atan(t);
    for (int round = 0; round < kMaxRounds; ++round) {
        double c = kEccentricity * std::sin(phi);
        c = std::pow((1 - c) / (1 + c), kHalfEccentricity);
        const double next = kPi / 2 - 2 * std::atan(t * c);
        const bool settled = std::abs(next - phi) < kTolerance;
        phi = next;
        if (settled) break;
    }
    const double longitude = std::clamp(x / kRadius * 180 / kPi, -180.0, 180.0);
    return GeoPoint{phi * 180 / kPi, longitude};
}

// The world's side in pixels: one tile at zoom 0, two at zoom 1, with fractional zooms between.
double MapCrs::scale(double zoom) { return kTileSize * std::exp2(zoom); }

QPointF MapCrs::latLngToXY(GeoPoint point, double scale) const {
    const QPointF m = project(point);
    // Adding 0.5 moves the projection's origin to the middle of the world; y is negated because
    // pixels grow downwards.
    return QPointF((m.x() * kTransform + 0.5) * scale, (-m.y() * kTransform + 0.5) * scale);
}

GeoPoint MapCrs::xyToLatLng(QPointF pixel, double scale) const {
    const double x = (pixel.x() / scale - 0.5) / kTransform;
    const double y = (pixel.y() / scale - 0.5) / -kTransform;
    return unproject(QPointF(x, y));
}

QRectF MapCrs::getProjectedBounds(double zoom) const {
    const double s = scale(zoom);
    const QRectF b = projectionBounds();
    const auto transform = [s](QPointF m) {
        return QPointF((m.x() * kTransform + 0.5) * s, (-m.y() * kTransform + 0.5) * s);
    };
    const QPointF a = transform(b.topLeft());
    const QPointF c = transform(b.bottomRight());
    // Negating y swaps top and bottom, so the corners are sorted again to keep the height
    // positive.
    return QRectF(QPointF(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                  QPointF(std::max(a.x(), c.x()), std::max(a.y(), c.y())));
}

double MapCrs::wrapLongitude(double longitude) {
    if (longitude >= -180 && longitude <= 180) return longitude;
    // The second fmod handles negative remainders: 190 gives -170 and -190 gives 170. Exactly 180
    // returns above, as this formula would make it -180.
    const double wrapped = std::fmod(std::fmod(longitude + 180, 360) + 360, 360) - 180;
    return wrapped;
}

QPointF Epsg3857::project(GeoPoint point) const {
    const double r = EllipticalMercator::kRadius;
    const double lat = std::clamp(point.lat, -kMaxLatitude, kMaxLatitude) * kPi / 180;
    return QPointF(r * point.lng * kPi / 180, r * std::log(std::tan(kPi / 4 + lat / 2)));
}

GeoPoint Epsg3857::unproject(QPointF metres) const {
    const double r = EllipticalMercator::kRadius;
    return GeoPoint{(2 * std::atan(std::exp(metres.y() / r)) - kPi / 2) * 180 / kPi, metres.x() * 180 / kPi / r};
}

QRectF Epsg3857::projectionBounds() const {
    const double b = EllipticalMercator::kBound;
    return QRectF(QPointF(-b, -b), QPointF(b, b));
}

QPointF Epsg3395::project(GeoPoint point) const { return EllipticalMercator::projectXY(point.lat, point.lng); }

GeoPoint Epsg3395::unproject(QPointF metres) const { return EllipticalMercator::unprojectXY(metres.x(), metres.y()); }

// Any name but EPSG:3395 gets the spherical projection. Both objects are static, so the reference
// stays valid after the call.
const MapCrs &mapCrs(const QString &name) {
    static const Epsg3857 web;
    static const Epsg3395 ellipsoid;
    if (name == u"EPSG:3395") return ellipsoid;
    return web;
}

int TileMath::tileZoom(double viewZoom) {
    return std::clamp(int(std::lround(viewZoom)), 0, kMaxNativeZoom);
}

TileId TileMath::tileAt(QPointF worldPixel, int z) {
    const int count = 1 << z;
    const int column = int(std::floor(worldPixel.x() / MapCrs::kTileSize));
    const int row = int(std::floor(worldPixel.y() / MapCrs::kTileSize));
    // Columns wrap around the world, rows do not: at zoom 2, column -1 becomes 3 and 5 becomes 1.
    return TileId{z, ((column % count) + count) % count, row};
}

QList<TileMath::Slot> TileMath::covering(const QRectF &viewport, double viewZoom) {
    QList<Slot> out;
    const bool finite = std::isfinite(viewport.left()) && std::isfinite(viewport.top()) &&
                        std::isfinite(viewport.right()) && std::isfinite(viewport.bottom()) && std::isfinite(viewZoom);
    if (!finite || viewport.width() < 0 || viewport.height() < 0) return out;
    viewZoom = std::clamp(viewZoom, 0.0, kMaxViewZoom);
    const int z = tileZoom(viewZoom);
    const int count = 1 << z;
    // the tile's side in the view's pixels: enlarged above zoom 17, shrunk or grown near a half zoom
    const double side = MapCrs::kTileSize * std::exp2(viewZoom - z);
    // in doubles until the range is known to be small: a far-off point must not wrap an int
    const double left = std::floor(viewport.left() / side);
    // The right edge is exclusive: with a side of 256, a view from 0 to 512 ends at column 1, not
    // 2.
    const double right = std::ceil(viewport.right() / side) - 1;
    const double top = std::max(0.0, std::floor(viewport.top() / side));
    const double bottom = std::min(double(count - 1), std::ceil(viewport.bottom() / side) - 1);
    const double reach = 4.0 * count;  // a few worlds either way, where panning may take the view
    if (left < -reach || right > reach + count) return out;
    // True for a view wholly above or below the world, or one of no width lying exactly on a tile
    // edge.
    if (right < left || bottom < top) return out;
    // Too large a range gives no tiles at all rather than a part of them.
    if ((right - left + 1) * (bottom - top + 1) > double(kMaxCovering)) return out;
    out.reserve(qsizetype((right - left + 1) * (bottom - top + 1)));
    // Each slot pairs the wrapped id to load with the unwrapped column to draw at, so one tile may
    // appear in several places.
    for (int y = int(top); y <= int(bottom); ++y)
        for (int column = int(left); column <= int(right); ++column)
            out.append(Slot{TileId{z, ((column % count) + count) % count, y}, column});
    return out;
}

// Takes the unwrapped column; a negative one lies left of the main world.
QRectF TileMath::tileRect(int z, int column, int y, double viewZoom) {
    const double side = MapCrs::kTileSize * std::exp2(viewZoom - z);
    return QRectF(column * side, y * side, side, side);
}

}  // namespace tolvu::map
