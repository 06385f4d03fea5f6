#pragma once
// What the delivery dialog works out afresh on every change: the zone in force, the total with
// delivery, the change steps, the zone line and whether the form may be saved. Plain values
// in, plain values out, so the rules read (and are tested) apart from the widgets.

#include "till/core/money.h"
#include "till/models/order.h"
#include "till/models/order_lists.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

class Strings;

struct DeliveryForm {
    std::optional<Order> order;
    QList<DeliveryZone> zones;
    bool zonesLoaded = false;

    QString phone, street, house;
    std::optional<GeoPoint> point;
    std::optional<QString> pointSource;
    std::optional<DeliveryZone> locatedZone;
    bool located = false;
    // the zone lookup of the point failed: the point is kept, its zone is not known
    bool zoneUnknown = false;
    std::optional<QList<GeoPoint>> candidates;
    bool manualZone = false;
    std::optional<QString> manualZoneId;
    QString zoneReason;
    std::optional<QString> guestPays;
    QString changeFrom;

    std::optional<DeliveryZone> zoneNow() const;
    std::optional<Money> totalWithDelivery() const;
    bool changeTooSmall() const;
    QList<Money> changeSteps() const;
    bool zoneKnown() const;
    bool addressDoubt() const;
    bool noZones() const { return zonesLoaded && zones.isEmpty(); }
    QString zoneLine(const Strings &s) const;
    bool valid() const;

    static QString courierLabel(const QString &method, const QStringList &methods, const Strings &s);
    // A saved address's chip: street, house, then flat, entrance and floor where given.
    static QString addressLabel(const QJsonObject &address, const Strings &s);
};

}  // namespace tolvu
