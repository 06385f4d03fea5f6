#pragma once
// The map's coordinate reference systems: the spherical Web Mercator most tile servers draw in
// ("EPSG:3857") and the Mercator on the WGS84 ellipsoid ("EPSG:3395") that some use instead, with
// the pixel plane both share (a world of 256 · 2^zoom pixels a side) and the tile arithmetic on it.

#include "till/models/order_lists.h"

#include <QPointF>
#include <QRectF>
#include <QString>

namespace tolvu::map {

// Mercator on the WGS84 ellipsoid, in metres.
struct EllipticalMercator {
    static constexpr double kRadius = 6378137;
    static constexpr double kEccentricity = 0.0818191908426215;
    static constexpr double kHalfEccentricity = 0.04090959542131075;
    static constexpr double kMaxLatitude = 85.0840591556;
    static constexpr double kBound = 20037508.342789244;  // π · R
    static constexpr double kTolerance = 1e-12;
    static constexpr int kMaxRounds = 15;

    static QPointF projectXY(double latitude, double longitude);
    static GeoPoint unprojectXY(double x, double y);
    static QRectF bounds() { return QRectF(QPointF(-kBound, -kBound), QPointF(kBound, kBound)); }
};

// A reference system as the map view uses it: geographic points to pixels at a scale and back.
class MapCrs {
public:
    static constexpr double kTransform = 2.495320233665337e-8;  // 0.5 / (π · R)
    static constexpr double kTileSize = 256;

    virtual ~MapCrs() = default;
    virtual QString code() const = 0;
    // The projection's metres.
    virtual QPointF project(GeoPoint point) const = 0;
    virtual GeoPoint unproject(QPointF metres) const = 0;
    virtual QRectF projectionBounds() const = 0;

    // The pixel size of the world at a zoom.
    static double scale(double zoom);
    QPointF latLngToXY(GeoPoint point, double scale) const;
    GeoPoint xyToLatLng(QPointF pixel, double scale) const;
    // The projection bounds in pixels at a zoom.
    QRectF getProjectedBounds(double zoom) const;
    // Longitudes wrap within −180 … 180 in both systems.
    static double wrapLongitude(double longitude);
};

class Epsg3857 final : public MapCrs {
public:
    static constexpr double kMaxLatitude = 85.0511287798066;
    QString code() const override { return QStringLiteral("EPSG:3857"); }
    QPointF project(GeoPoint point) const override;
    GeoPoint unproject(QPointF metres) const override;
    QRectF projectionBounds() const override;
};

class Epsg3395 final : public MapCrs {
public:
    QString code() const override { return QStringLiteral("EPSG:3395"); }
    QPointF project(GeoPoint point) const override;
    GeoPoint unproject(QPointF metres) const override;
    QRectF projectionBounds() const override { return EllipticalMercator::bounds(); }
};

// "EPSG:3395" gives the ellipsoidal system; every other name the Web Mercator.
const MapCrs &mapCrs(const QString &name);

// One tile of the pyramid.
struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileId &) const = default;
};

struct TileMath {
    static constexpr int kMaxNativeZoom = 17;
    static constexpr double kMaxViewZoom = 24;
    // More tiles than any screen shows: a view that would need them lists none.
    static constexpr qsizetype kMaxCovering = 4096;

    // The zoom of the tiles drawn at a view zoom: the nearest whole zoom, 0 … 17; deeper views
    // enlarge zoom-17 tiles.
    static int tileZoom(double viewZoom);
    // The tile that holds a pixel of the world at tile zoom z (x wrapped round the world; y
    // as it falls, possibly outside 0 … 2^z − 1).
    static TileId tileAt(QPointF worldPixel, int z);
    // A tile and the column it is drawn in: x wrapped round the world, the column not.
    struct Slot {
        TileId tile;
        int column = 0;
    };
    // Every tile a viewport of this rectangle (world pixels at the view's own scale) needs,
    // row by row; rows outside the world are left out. A viewport that is not a finite
    // rectangle, lies more than a few worlds away or would need over kMaxCovering tiles gets none.
    static QList<Slot> covering(const QRectF &viewport, double viewZoom);
    // Where a tile stands in world pixels at the view's scale (x unwrapped, as `column` says).
    static QRectF tileRect(int z, int column, int y, double viewZoom);
};

}  // namespace tolvu::map
