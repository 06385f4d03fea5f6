#include "till/state/delivery_area.h"

#include "till/core/json_read.h"

namespace tolvu {

namespace {
QString key(const char *name) { return QString::fromLatin1(name); }
}  // namespace

DeliveryArea::DeliveryArea(PosCore &core, QObject *parent) : QObject(parent), core_(core) {}

QCoro::Task<DeliveryArea::DeliveryZones> DeliveryArea::deliveryZones() {
    const Query query{{key("restaurantId"), core_.openBranchId()}};
    const QJsonObject answer =
        json::answerObject(co_await core_.api().get(QStringLiteral("/delivery-zones"), query), "/delivery-zones");
    DeliveryZones out;
    out.minOrder = json::amount(answer, "minOrder");
    out.zones = json::list(answer, "items", DeliveryZone::fromJson);
    co_return out;
}

QCoro::Task<DeliveryMap> DeliveryArea::deliveryMap() {
    const QString path = PosCore::branchPath(core_.openBranchId(), "/delivery-map");
    co_return DeliveryMap::fromJson(json::answerObject(co_await core_.api().get(path), "delivery map"));
}

QCoro::Task<std::optional<DeliveryZone>> DeliveryArea::locate(GeoPoint point) {
    const Query query{
        {key("restaurantId"), core_.openBranchId()}, {key("lat"), point.latText()}, {key("lng"), point.lngText()}};
    const QJsonObject answer =
        json::answerObject(co_await core_.api().get(QStringLiteral("/geo/locate"), query), "/geo/locate");
    co_return json::optRecord(answer, "zone", DeliveryZone::fromJson);
}

QCoro::Task<QList<AddressSuggestion>> DeliveryArea::suggestAddress(QString text, std::optional<QString> customerId) {
    const QString typed = text.trimmed();
    if (typed.size() < 2) co_return QList<AddressSuggestion>();
    Query query{{key("restaurantId"), core_.openBranchId()}, {key("q"), typed}};
    if (customerId) query.append({key("customerId"), *customerId});
    co_return co_await core_.api().getItems(QStringLiteral("/geo/suggest"), query, AddressSuggestion::fromJson);
}

QUrl DeliveryArea::tileOrigin() const { return QUrl(core_.api().serverUrl()); }

}  // namespace tolvu
