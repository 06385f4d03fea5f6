#pragma once
// ZoneMap: the branch's delivery map as a view of its own — raster tiles in the reference system
// the server names, the zones as polygons, the branch and the marked point, the attribution,
// and a camera that pans, zooms and reports taps and long presses as points.

#include "till/models/order_lists.h"
#include "till/ui/map/map_crs.h"
#include "till/ui/map/tile_source.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPolygonF>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvu {
class PosCore;
}

namespace tolvu::map {

class TileStore;

// The zones' one colour rule (zoneColor), grey for a missing colour.
QColor zoneColour(const std::optional<QString> &colour);

struct ZoneMapFields {
    DeliveryMap map{};
    GeoPoint centre{};
    std::optional<GeoPoint> marked{};
    std::function<void(GeoPoint)> onTap{};
    std::function<void(GeoPoint)> onLongPress{};
    double zoom = 12;
    // The till's own server, whose tiles may come over plain http.
    QUrl trustedOrigin{};
};

class ZoneMap : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 100;
    static constexpr int kLongPressMs = 500;
    static constexpr double kDragSlop = 8;
    static constexpr double kMaxZoom = TileMath::kMaxViewZoom;  // keeps the tile arithmetic in whole numbers
    static constexpr double kFillOpacity = 0.18;
    static constexpr double kBorderWidth = 2;
    static constexpr double kMarkerBox = 30;
    static constexpr int kLayerMargin = 256;
    static constexpr int kLayerSettleMs = 120;

    explicit ZoneMap(ZoneMapFields fields, TileStore *store = nullptr, QWidget *parent = nullptr);

    // The same map with new values: once the view is ready a new centre moves the camera there
    // at the current zoom; the rest takes effect at once.
    void setFields(ZoneMapFields fields);
    const ZoneMapFields &fields() const { return fields_; }

    bool ready() const { return ready_; }
    GeoPoint centre() const;
    double zoom() const { return zoom_; }
    void moveTo(GeoPoint centre, double zoom);
    void panBy(QPointF pixels);
    // Zooms by delta keeping the place under `around` (a widget position) where it is.
    void zoomBy(double delta, QPointF around);

    // The till's link to its server is back: failed tiles are asked again now.
    void linkCameBack();
    // Calls linkCameBack whenever the core's link goes from down to up, while the map lives.
    void followLink(PosCore &core);

    // Rounded corners, for a map set in a rounded box; what lies outside them shows the box.
    void setCornerRadius(double radius);

    const MapCrs &crs() const { return *crs_; }
    const std::optional<TileSource> &source() const { return source_; }
    GeoPoint pointAt(QPointF position) const;
    QPointF positionOf(GeoPoint point) const;

    // The polygons in the order they are drawn.
    struct Polygon {
        QString zoneId;
        QColor colour;
        QPolygonF unit;  // world pixels at scale 1
    };
    const QList<Polygon> &polygons() const { return polygons_; }
    // Tiles painted in the last frame, and of those how many stood in for a missing one.
    int tilesDrawn() const { return tilesDrawn_; }
    int standInsDrawn() const { return standIns_; }
    bool retrying() const { return retry_.isActive(); }

    QSize sizeHint() const override { return QSize(640, 400); }

Q_SIGNALS:
    void readyChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void takeMap();
    void becomeReady();
    QPointF topLeft(double scale) const;
    void paintTiles(QPainter &p, double scale);
    // A missing tile drawn from a kept one of a nearby zoom; whether one was there.
    bool paintStandIn(QPainter &p, const TileMath::Slot &slot, const QRectF &target);
    void paintPolygons(QPainter &p, double scale);
    void paintZoneLayer(QPainter &p, double scale);
    void renderZoneLayer(double scale);
    void paintMarkers(QPainter &p);
    void paintAttribution(QPainter &p);

    ZoneMapFields fields_;
    TileStore *store_;
    const MapCrs *crs_;
    std::optional<TileSource> source_;
    QList<Polygon> polygons_;
    QPointF centreUnit_;  // the camera's centre in world pixels at scale 1
    double zoom_;
    double cornerRadius_ = 0;
    bool ready_ = false;

    // The zones drawn once for a zoom over the view and a margin round it: a pan only moves it;
    // while the zoom moves it is scaled, and drawn afresh once the zoom rests.
    struct ZoneLayer {
        QImage image;
        double zoom = -1;
        QPointF origin;  // its top left in world pixels at its own zoom
    };
    ZoneLayer layer_;
    QTimer layerSettle_;
    QHash<QString, QElapsedTimer> seen_;  // when each tile first showed here, for its fade
    QTimer fadeTick_;
    QTimer retry_;  // runs while the view is shown with tiles missing
    QTimer longPress_;
    QPointF pressAt_;
    QPointF lastAt_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool longFired_ = false;
    int tilesDrawn_ = 0;
    int standIns_ = 0;
};

}  // namespace tolvu::map
