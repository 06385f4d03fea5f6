#pragma once
// What the delivery dialog gives the order: the guest and the address, as one PATCH of the order.

#include "till/core/ordered_json.h"
#include "till/models/order_lists.h"

#include <QString>

#include <optional>

namespace tolvu {

struct DeliveryDetails {
    QString phone;
    QString name;
    QString street;
    QString house;
    QString apartment;
    QString entrance;
    QString floor;
    QString comment;
    std::optional<GeoPoint> point;
    std::optional<QString> pointSource;  // how the point was found; sent only with a point
    std::optional<QString> intercomStatus;

    // "customer" and "deliveryAddress", empty optional texts left out.
    OrderedJsonObject toPatch() const;
};

}  // namespace tolvu
