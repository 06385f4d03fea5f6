// What the delivery screens look up besides the current order and the places (DeliveryArea):
// guests and their notes, deliveries and couriers, delivery reasons and the ready-time
// settings. None of it is a money operation.

#include "till/state/lookups_area.h"

#include "till/api/operation_keys.h"
#include "till/api/uuid.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"

#include <QJsonArray>
#include <QPointer>

namespace tolvu {

namespace {

QString key(const char *name) { return QString::fromLatin1(name); }

// The first element of "items", when there is one.
std::optional<QJsonObject> firstItem(const QJsonObject &answer) {
    const QList<json::Object> items = json::objects(answer, "items");
    if (items.isEmpty()) return std::nullopt;
    return items.first().toQJsonObject();
}

}  // namespace

LookupsArea::LookupsArea(PosCore &core, QObject *parent) : QObject(parent), core_(core) {}

// ---- guests ----

QCoro::Task<std::optional<QJsonObject>> LookupsArea::findCustomer(QString phone) {
    const Query query{{key("phone"), phone}};
    co_return firstItem(json::answerObject(co_await core_.api().get(QStringLiteral("/customers"), query), "/customers"));
}

QCoro::Task<std::optional<QJsonObject>> LookupsArea::guestNotes(QString customerId) {
    const auto kept = guestNotesCache_.constFind(customerId);
    if (kept != guestNotesCache_.constEnd()) return kept->notes.wait();
    // in the cache before the load runs a single step, so that every later ask shares it
    GuestNotesLoad entry;
    entry.id = ++guestNotesLoads_;
    guestNotesCache_.insert(customerId, entry);
    fireAndForget(loadGuestNotes(customerId, entry.id, entry.notes));
    return entry.notes.wait();
}

QCoro::Task<void> LookupsArea::loadGuestNotes(QString customerId, quint64 id,
                                                Completion<std::optional<QJsonObject>> notes) {
    QPointer<LookupsArea> self(this);
    std::optional<QJsonObject> answer;
    try {
        const QString path = QStringLiteral("/customers/") + pathSegment(customerId) + QStringLiteral("/notes");
        answer = json::answerObject(co_await core_.api().get(path), "guest notes");
    } catch (...) {
        // the notice just stays away; the next ask tries again
    }
    if (!answer && self) {
        // only this load's own entry: a newer one may have taken its place meanwhile
        const auto entry = guestNotesCache_.constFind(customerId);
        if (entry != guestNotesCache_.constEnd() && entry->id == id) guestNotesCache_.remove(customerId);
    }
    notes.complete(std::move(answer));
}

QCoro::Task<QJsonObject> LookupsArea::addGuestNote(QString customerId, QString text) {
    const QString path = QStringLiteral("/customers/") + pathSegment(customerId) + QStringLiteral("/notes");
    const OrderedJsonObject body = OrderedJsonObject().insert(key("text"), text);
    const QJsonValue answer = co_await core_.api().post(path, body);
    // the note is recorded whatever the answer looks like: the next ask must see it
    dropGuestNotes(customerId);
    notify();
    co_return json::answerObject(answer, "guest note");
}

// ---- deliveries and couriers ----

QCoro::Task<std::optional<QJsonObject>> LookupsArea::orderDelivery(QString orderId) {
    const Query query{{key("restaurantId"), core_.openBranchId()}, {key("orderId"), orderId}};
    co_return firstItem(json::answerObject(co_await core_.api().get(QStringLiteral("/deliveries"), query), "/deliveries"));
}

QCoro::Task<QList<QJsonObject>> LookupsArea::shiftCouriers() {
    const Query query{{key("restaurantId"), core_.openBranchId()}};
    const QJsonObject answer =
        json::answerObject(co_await core_.api().get(QStringLiteral("/dispatch/board"), query), "/dispatch/board");
    QList<QJsonObject> out;
    for (const json::Object &courier : json::objects(answer, "couriers")) {
        const json::Value status = courier.value(QLatin1StringView("status"));
        if (status.isCode(QLatin1StringView("OFFLINE")) || status.isCode(QLatin1StringView("UNAVAILABLE"))) continue;
        out.append(courier.toQJsonObject());
    }
    co_return out;
}

QCoro::Task<QJsonObject> LookupsArea::assignCourier(QString deliveryId, QString courierUserId) {
    const QString path = QStringLiteral("/deliveries/") + pathSegment(deliveryId) + QStringLiteral("/assign");
    const OrderedJsonObject body = OrderedJsonObject().insert(key("courierUserId"), courierUserId);
    co_return json::answerObject(co_await core_.api().post(path, body), "courier assignment");
}

QCoro::Task<QJsonObject> LookupsArea::markForCourier(QString deliveryId, QString status, QString reason,
                                                       std::optional<QString> method) {
    const QString path = QStringLiteral("/deliveries/") + pathSegment(deliveryId) + QStringLiteral("/mark-for-courier");
    const QString mark = status + u'\n' + reason + u'\n' + method.value_or(QString());
    const auto kept = markEvents_.constFind(deliveryId);
    const QString eventId = kept != markEvents_.cend() && kept->first == mark ? kept->second : uuidV7();
    markEvents_.insert(deliveryId, {mark, eventId});
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(key("status"), status)
                                 .insert(key("reason"), reason)
                                 .insert(key("clientEventId"), eventId);
    if (method) body.insert(key("payment"), QJsonObject{{key("method"), *method}});
    const QPointer<LookupsArea> self(this);
    std::exception_ptr failure;
    std::optional<QJsonObject> marked;
    try {
        marked = json::answerObject(co_await core_.api().post(path, body), "courier mark");
    } catch (...) {
        failure = std::current_exception();
    }
    // an answered mark is done or refused: the next one is a new event
    if (self && !outcomeUnknown(failure)) {
        const auto now = markEvents_.constFind(deliveryId);
        if (now != markEvents_.cend() && now->second == eventId) markEvents_.remove(deliveryId);
    }
    if (failure) std::rethrow_exception(failure);
    co_return *marked;
}

bool LookupsArea::startCourierAction(const QString &deliveryId) {
    if (courierActing_.contains(deliveryId)) return false;
    courierActing_.insert(deliveryId);
    notify();
    return true;
}

void LookupsArea::endCourierAction(const QString &deliveryId) {
    if (courierActing_.remove(deliveryId)) notify();
}

QCoro::Task<QList<DeliveryReason>> LookupsArea::loadDeliveryReasons() {
    QPointer<LookupsArea> self(this);
    std::optional<QList<DeliveryReason>> loaded;
    try {
        loaded = co_await core_.api().getItems(QStringLiteral("/delivery-reasons"), std::nullopt, DeliveryReason::fromJson);
    } catch (...) {
        // the screens pick from the last list that came through
    }
    if (!self) co_return loaded.value_or(QList<DeliveryReason>());
    if (loaded) {
        deliveryReasons_ = *loaded;
        notify();
    }
    co_return QList<DeliveryReason>(deliveryReasons_);
}

// ---- ready-time settings ----

QCoro::Task<QList<QJsonObject>> LookupsArea::ertNorms() {
    const Query query{{key("restaurantId"), core_.openBranchId()}};
    co_return co_await core_.api().getItems(QStringLiteral("/ert/norms"), query);
}

QCoro::Task<QJsonObject> LookupsArea::ertSettings() {
    const QString path = PosCore::branchPath(core_.openBranchId(), "/ert-settings");
    co_return json::answerObject(co_await core_.api().get(path), "ready-time settings");
}

}  // namespace tolvu
