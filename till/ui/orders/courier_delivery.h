#pragma once
// The order card's panel for acting in a courier's place: assign a courier to a delivery that
// waits for one, or mark it on the way or delivered (a dead phone, say) with a reason for the
// order's history and, for a delivery handed over unpaid, the way the guest paid the courier.

#include "till/models/order.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class PosController;
class TillChip;

// What the cashier confirmed in the mark dialog.
struct CourierMark {
    QString reason;                 // trimmed
    std::optional<QString> method;  // the way the guest paid, when asked
};

// The mark dialog: a reason of at least 3 characters and, when methods are offered, one of them.
class CourierMarkDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static QCoro::Task<std::optional<CourierMark>> show(QWidget *screen, QString status, QStringList methods,
                                                        std::optional<QString> planned);

    CourierMarkDialog(kaldro::KaldroRoute *route, const QString &status, const QStringList &methods,
                      const std::optional<QString> &planned, QWidget *parent = nullptr);
    std::optional<QString> method() const { return method_; }
    bool canConfirm() const;

private:
    void sync();
    QPointer<kaldro::KaldroRoute> route_;
    QStringList methods_;
    std::optional<QString> method_;
    DialogField *reason_;
    QList<TillChip *> chips_;
    kaldro::KaldroButton *confirm_;
};

// The couriers of the shift to choose from: the chosen one's user id, or nothing.
QCoro::Task<std::optional<QString>> pickCourier(QWidget *screen, QList<QJsonObject> couriers);

// The panel (key "deliveryForCourier"); shows nothing until a delivery record is set.
class DeliveryForCourier : public QWidget {
    Q_OBJECT
public:
    DeliveryForCourier(PosController &controller, const Order &order, std::function<void()> onChanged,
                       QWidget *parent = nullptr);

    // The order's delivery as the server has it now.
    QCoro::Task<void> load();
    void setDelivery(std::optional<QJsonObject> delivery);
    void setOrder(const Order &order);
    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }
    const std::optional<QJsonObject> &delivery() const { return delivery_; }

    QCoro::Task<void> assign();
    QCoro::Task<void> mark(QString status);

private:
    void sync();
    QCoro::Task<void> run(QCoro::Task<QJsonObject> action);

    PosController &controller_;
    Order order_;
    std::function<void()> onChanged_;
    std::optional<QJsonObject> delivery_;
    kaldro::KaldroText *state_;
    kaldro::KaldroButton *assign_;
    kaldro::KaldroButton *onTheWay_;
    kaldro::KaldroButton *delivered_;
};

}  // namespace tolvu
