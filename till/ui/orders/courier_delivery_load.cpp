/*
 * Keeps an order's delivery record for the panel: the constructor starts the first read, and each
 * new value is stored before changed() tells the listeners.
 */
#include "till/ui/orders/courier_delivery_load.h"

#include "till/core/async.h"
#include "till/state/pos_controller.h"

#include <QPointer>

namespace tolvu {

CourierDeliveryLoad::CourierDeliveryLoad(PosController &controller, Order order, QObject *parent)
    : QObject(parent), controller_(controller), order_(std::move(order)) {
    fireAndForget(load());
}

void CourierDeliveryLoad::setOrder(Order order) {
    // Only another id or status is worth a request; other changes to the order are just stored.
    const bool moved = order.id != order_.id || order.status != order_.status;
    order_ = std::move(order);
    if (moved) fireAndForget(load());
}

QCoro::Task<void> CourierDeliveryLoad::load() {
    const QPointer<CourierDeliveryLoad> self(this);
    std::optional<std::optional<QJsonObject>> read;
    try {
        read = co_await controller_.lookups().orderDelivery(order_.id);
    } catch (...) {
        // the panel keeps what it showed; the card's next read asks again when the order moves
    }
    // read stays empty after a failure, while a successful read of an order without a delivery
    // holds an empty inner value and still emits changed().
    if (!self || !read) co_return;
    delivery_ = std::move(*read);
    Q_EMIT changed();
}

void CourierDeliveryLoad::setDelivery(std::optional<QJsonObject> delivery) {
    delivery_ = std::move(delivery);
    Q_EMIT changed();
}

std::optional<QString> firstCourierMethod(const QStringList &methods, const std::optional<QString> &announced) {
    if (announced && methods.contains(*announced)) return announced;
    return std::nullopt;
}

}  // namespace tolvu
