#pragma once
// One placed order with everything the till knows of it and the actions its state and the
// cashier's rights allow: beside the orders board, or over the screen as a dialog.

#include "till/models/order.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QBoxLayout;

namespace kaldro {
class KaldroRoute;
}

namespace tolvu {

class CourierDeliveryLoad;
class OrderPrintJobs;
class PosController;

class OrderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshPeriod{15000};
    static constexpr double kMaxWidth = 860;

    // Opens the card as a dialog; completes when it is closed. No period: no timer of its own.
    static QCoro::Task<void> show(QWidget *context, PosController *controller, QString orderId,
                                  std::optional<std::chrono::milliseconds> autoRefresh = kRefreshPeriod);

    OrderCard(PosController &controller, QString orderId, bool embedded, std::function<void()> changed = {},
              std::optional<std::chrono::milliseconds> autoRefresh = std::nullopt, kaldro::KaldroRoute *route = nullptr,
              QWidget *parent = nullptr);
    ~OrderCard() override;

    QString orderId() const { return orderId_; }
    // Another order drops the one shown at once and loads the new one; the same id does nothing.
    void setOrderId(const QString &orderId);
    const std::optional<Order> &order() const { return order_; }

    // Quiet: no failure is shown, and nothing is read while the controller is busy.
    QCoro::Task<void> reload();
    QCoro::Task<void> load();

    // As wide as a dialog may be: the dialog takes the room it is given.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *header(const Order &order);
    QWidget *body(const Order &order);
    QWidget *dueLine(const Order &order) const;
    QWidget *actions(const Order &order);
    QWidget *courierPanel(const Order &order);
    QWidget *box(const QString &heading, const QString &value, const QString &key, QWidget *below = nullptr);
    bool shown() const;
    void act(std::function<QCoro::Task<void>(QPointer<OrderCard>)> handler);
    QCoro::Task<void> afterAction();

    // handlers
    QCoro::Task<void> step(QCoro::Task<Order> operation, std::function<QString(const Order &)> done);
    QCoro::Task<void> pay();
    QCoro::Task<void> payRoad(Order shown);
    QCoro::Task<void> reschedule();
    // The note for an order sent to the kitchen from the card.
    static QString sentNote(const Order &sent);
    QCoro::Task<void> send();
    QCoro::Task<void> refund();
    QCoro::Task<void> startNow();
    QCoro::Task<void> complaint();
    QCoro::Task<void> noShow();
    QCoro::Task<void> cancel();
    QCoro::Task<void> print(QString kind);

    PosController &controller_;
    QString orderId_;
    bool embedded_;
    std::function<void()> changed_;
    std::optional<std::chrono::milliseconds> autoRefresh_;
    QPointer<kaldro::KaldroRoute> route_;
    std::optional<Order> order_;
    QTimer *timer_ = nullptr;
    bool started_ = false;
    bool acting_ = false;
    bool wideBody_ = false;
    bool wideBar_ = false;
    QBoxLayout *column_;
    QWidget *content_ = nullptr;
    QPointer<OrderPrintJobs> printJobs_;
    // outlives the rebuilds, so the delivery is read again only when the order moves
    QPointer<CourierDeliveryLoad> deliveryLoad_;
};

}  // namespace tolvu
