#pragma once
// What the courier panel of an order's card shows comes from here: the order's first delivery
// as the server sends it, read when the panel starts and again whenever the card hands it an
// order of another id or another status (the card itself reads the order every 15 s). A failed
// read keeps what was shown; an order without a delivery gives none.

#include "till/models/order.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <optional>

namespace tolvu {

class PosController;

class CourierDeliveryLoad : public QObject {
    Q_OBJECT
public:
    // Starts the first read at once.
    CourierDeliveryLoad(PosController &controller, Order order, QObject *parent = nullptr);

    const Order &order() const { return order_; }
    const std::optional<QJsonObject> &delivery() const { return delivery_; }
    // The card rebuilt the panel with this order: read again when its id or status moved.
    void setOrder(Order order);
    QCoro::Task<void> load();
    // What an action on the delivery answered.
    void setDelivery(std::optional<QJsonObject> delivery);

Q_SIGNALS:
    void changed();

private:
    PosController &controller_;
    Order order_;
    std::optional<QJsonObject> delivery_;
};

// The payment the mark dialog starts with: the guest's announced method when the courier may
// take it, else none.
std::optional<QString> firstCourierMethod(const QStringList &methods, const std::optional<QString> &announced);

}  // namespace tolvu
