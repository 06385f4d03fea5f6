#pragma once
// Short rows of orders (the shift's orders and parked drafts, preorders, orders left open after
// their day), the branch's delivery map with its points, address suggestions and the two reason
// lists administrators keep. Read once, never changed.

#include "till/core/json_value.h"
#include "till/i18n/strings.h"
#include "till/core/money.h"
#include "till/models/order.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

// A row of the orders list.
struct OrderSummary {
    QString id;
    qint64 number = 0;
    QString status;
    QString orderType;
    Money total;
    QString paymentStatus;
    QString source;  // "POS" when the row gives none
    std::optional<AggregatorOrder> aggregatorOrder;
    std::optional<QDateTime> awaitingAcceptSince;
    std::optional<QDateTime> openedAtTill;
    std::optional<QString> intendedPaymentMethod;
    std::optional<QString> cashChangeFrom;
    std::optional<QString> comment;
    std::optional<QString> customerPhone;
    qint64 itemCount = 0;
    QDateTime createdAt;
    std::optional<QString> stage;
    bool training = false;
    QList<StationProgress> stations;
    QStringList paymentTypeIds;
    QString timing;  // "ASAP" when the row gives none
    std::optional<QDateTime> dueAt;
    std::optional<QDateTime> preorderStartAt;  // a preorder not started yet is not an active order

    static OrderSummary fromJson(const json::Object &o);

    QString stageLabel(const Strings &texts = Strings::of()) const;
};

struct PreorderItem {
    QString name;
    qint64 qty = 0;
    QStringList modifiers;
};

// A row of the preorders list.
struct Preorder {
    QString orderId;
    qint64 number = 0;
    QString orderType;
    QString status;
    QDateTime promisedAt;
    std::optional<QDateTime> targetReadyAt;
    std::optional<QDateTime> releaseAt;
    std::optional<QDateTime> releasedAt;
    bool late = false;
    bool training = false;
    QString paymentTiming;
    Money due;
    Money total;
    std::optional<QString> day;  // as the server writes it
    std::optional<QString> source;
    std::optional<QString> customerName;
    std::optional<QString> customerPhone;
    QList<PreorderItem> items;
    bool startsSoon = false;
    std::optional<qint64> startsInMinutes;

    static Preorder fromJson(const json::Object &o);
};

// An order still open after its business day.
struct UnfinishedOrder {
    QString orderId;
    qint64 number = 0;
    QString day;
    QString orderType;
    QString status;
    Money total;
    Money due;
    bool canComplete = false;
    bool canCancel = false;
    bool training = false;

    static UnfinishedOrder fromJson(const json::Object &o);

    QString title(const Strings &texts = Strings::of()) const;
    QString named(const Strings &texts = Strings::of()) const;
};

// A point on the map, in degrees.
struct GeoPoint {
    double lat = 0;
    double lng = 0;

    static GeoPoint fromJson(const json::Object &o);

    // Six decimals after a point, as the delivery details send coordinates.
    QString latText() const;
    QString lngText() const;

    bool operator==(const GeoPoint &) const = default;
};

struct ZoneArea {
    QList<GeoPoint> polygon;
    QString zoneId;
};

struct DeliveryMap {
    std::optional<GeoPoint> center;
    QString urlTemplate;
    QStringList subdomains;
    QString attribution;
    QString crs;  // "EPSG:3857" when the server gives none
    // The zones by id, in the order first seen; a later element with a seen id replaces that
    // zone in its place.
    QList<DeliveryZone> zones;
    QList<ZoneArea> areas;  // a zone may have several

    static DeliveryMap fromJson(const json::Object &o);

    const DeliveryZone *zone(const QString &id) const;
    // The centre of the areas' bounding box, where the map opens when nothing else is known.
    std::optional<GeoPoint> middle() const;
};

// An address the server proposes for what the cashier typed.
struct AddressSuggestion {
    QString text;
    QString street;
    std::optional<QString> house;
    std::optional<GeoPoint> point;
    std::optional<DeliveryZone> zone;
    std::optional<QString> source;
    std::optional<qint64> marks;
    // Where the address was found more than once: the places the cashier picks from.
    std::optional<QList<GeoPoint>> candidates;

    static AddressSuggestion fromJson(const json::Object &o);
};

struct CancelReason {
    QString id;
    QString name;
    bool writeOff = false;  // cancelling with it writes the food off

    static CancelReason fromJson(const json::Object &o);
};

struct DeliveryReason {
    QString id;
    QString name;
    std::optional<QString> nameKk;

    static DeliveryReason fromJson(const json::Object &o);

    // The Kazakh name under a Kazakh interface when there is one, else the name.
    QString label(const Strings &texts = Strings::of()) const;
};

// The orders board's status rules: done ("COMPLETED", "DELIVERED", "RETURNED") and cancelled
// ("CANCELLED") orders are not active; a preorder whose kitchen start is still ahead is neither.
bool isActiveOrderStatus(const QString &status);
bool isActiveOrder(const OrderSummary &summary);

}  // namespace tolvu
