#pragma once
// DraftsArea: the parked drafts, orders left unfinished at the server and listed at the till to
// resume or discard, with the start of a new order and the clean-up when the cashier leaves the
// order section (drafts_area.cpp). Built by `PosController` on PosCore and the order at the till,
// whose queue its operations take their turn in.

#include "till/models/order.h"
#include "till/models/order_lists.h"
#include "till/state/order_area.h"
#include "till/state/pos_core.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvu {

class DraftsArea : public QObject {
    Q_OBJECT
public:
    DraftsArea(PosCore &core, OrderArea &order, QObject *parent = nullptr);

    const QList<OrderSummary> &parked() const { return parked_; }
    // Set by the order screen; called after a draft was resumed.
    std::function<void()> onDraftResumed;
    std::optional<Order> unplacedDraft() const;
    void newOrder();
    QCoro::Task<void> leaveOrderScreen();
    // Never fails.
    QCoro::Task<void> loadParked();
    QCoro::Task<void> deleteDraft(QString id);
    QCoro::Task<Order> resumeDraft(QString id);

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }

    std::optional<Order> emptyDraft() const;
    QCoro::Task<void> dropEmpty(std::optional<Order> draft);
    QCoro::Task<void> dropEmptyThenLoad(std::optional<Order> draft);
    QCoro::Task<void> deleteQueued(QString id);
    QCoro::Task<Order> resumeQueued(QString id);

    PosCore &core_;
    OrderArea &order_;
    QList<OrderSummary> parked_;
    quint64 parkedAsked_ = 0;  // only the newest read of the parked list is taken
};

}  // namespace tolvu
