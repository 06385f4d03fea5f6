#pragma once
// DeliveryArea: what the delivery screens ask the server about places — the branch's zones and
// its zone map, the zone of a point, and address suggestions. None of it is a money operation
// and none raises the busy flag; all of it needs an open branch.

#include "till/models/order.h"
#include "till/models/order_lists.h"
#include "till/state/pos_core.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvu {

class DeliveryArea : public QObject {
    Q_OBJECT
public:
    explicit DeliveryArea(PosCore &core, QObject *parent = nullptr);

    struct DeliveryZones {
        Money minOrder;
        QList<DeliveryZone> zones;
    };

    QCoro::Task<DeliveryZones> deliveryZones();
    QCoro::Task<DeliveryMap> deliveryMap();
    // The zone that holds the point; nothing outside every zone.
    QCoro::Task<std::optional<DeliveryZone>> locate(GeoPoint point);
    // Under two characters (trimmed) the empty list, without asking.
    QCoro::Task<QList<AddressSuggestion>> suggestAddress(QString text,
                                                         std::optional<QString> customerId = std::nullopt);

    // The till's own server: a map whose tiles it serves may take them over plain http.
    QUrl tileOrigin() const;

Q_SIGNALS:
    void changed();

private:
    PosCore &core_;
};

}  // namespace tolvu
