#pragma once
// MapPickerDialog: the branch's map in a dialog of its own, where the cashier taps where the
// guest is and sees that point's zone before taking it. Loads the map itself (with a retry
// after a failure) and locates every tapped point; the zone shown always belongs to the
// point shown.

#include "till/models/order.h"
#include "till/models/order_lists.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace kaldro {
class KaldroButton;
class KaldroLoadError;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class PosController;

namespace map {
class ZoneMap;
}

class MapPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBodyWidth = 640;
    static constexpr int kBodyHeight = 460;
    static constexpr double kZoom = 12;

    // The point set, or nothing when the picker was cancelled or dismissed.
    static QCoro::Task<std::optional<GeoPoint>> show(QWidget *screen, PosController *controller,
                                                     std::optional<GeoPoint> point);

    MapPickerDialog(kaldro::KaldroRoute *route, PosController *controller, std::optional<GeoPoint> point);

    // Loads the branch's map (the retry runs it again); then locates a starting point.
    QCoro::Task<void> load();
    // Puts the point on the map and asks for its zone.
    QCoro::Task<void> pick(GeoPoint point);

    const std::optional<DeliveryMap> &branchMap() const { return map_; }
    std::optional<GeoPoint> point() const { return point_; }
    std::optional<DeliveryZone> zone() const { return zone_; }
    bool located() const { return located_; }
    // The zone lookup of the point failed: its zone is not known (not "outside every zone").
    bool zoneUnknown() const { return zoneUnknown_; }
    std::optional<QString> error() const { return error_; }
    map::ZoneMap *zoneMap() const { return zoneMap_; }

private:
    void sync();
    std::optional<GeoPoint> centre() const;
    QString zoneLine() const;

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    std::optional<DeliveryMap> map_;
    std::optional<GeoPoint> point_;
    std::optional<DeliveryZone> zone_;
    bool located_ = false;
    bool zoneUnknown_ = false;
    std::optional<QString> error_;
    quint64 picks_ = 0;  // the newest pick; older answers are dropped

    QStackedLayout *stack_;
    QWidget *progress_;
    QWidget *noMap_;
    QWidget *errorHolder_;
    kaldro::KaldroLoadError *loadError_ = nullptr;
    QWidget *mapView_;
    map::ZoneMap *zoneMap_ = nullptr;
    kaldro::KaldroText *line_;
    kaldro::KaldroButton *use_;
};

}  // namespace tolvu
