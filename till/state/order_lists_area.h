#pragma once
// The lists the orders board, the preorders screen, the unfinished orders and the history
// dialog show; which guest-site orders this till has opened; and printing an order's receipt or
// kitchen ticket, shown on screen when the branch has no printer for it. Nothing here changes
// the current order, and nothing is cached: every call asks the server.

#include "till/models/order_history.h"
#include "till/models/order_lists.h"
#include "till/printing/preview_printer.h"
#include "till/printing/print_models.h"
#include "till/state/pos_core.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvu {

class OrderListsArea : public QObject {
    Q_OBJECT
public:
    // Fetches an order's document ("kitchen", "receipt") and shows it in the preview.
    using Preview = std::function<QCoro::Task<PrintResult>(QString orderId, QString document)>;

    OrderListsArea(PosCore &core, Preview preview, QObject *parent = nullptr);

    // Orders opened on this till since start (sign-out keeps them).
    QStringList openedHere() const { return openedHere_; }
    // The lists of the open branch, in the server's order; without one they fail before asking.
    QCoro::Task<QList<OrderSummary>> shiftOrders();
    QCoro::Task<QList<Preorder>> preorders();
    QCoro::Task<QList<UnfinishedOrder>> unfinishedOrders();
    // Who reads the lists now: the signed-in cashier at the open branch; empty without either.
    QString reader() const;
    QCoro::Task<OrderOperationHistory> orderHistory(QString orderId);
    // A guest-site or app order that no till has opened yet.
    bool isUnopenedSiteOrder(const OrderSummary &summary) const;
    // Marks the row opened here at once; tells the server without waiting, once.
    void markOpened(const OrderSummary &summary);
    // document: "receipt" or "kitchen". A branch without a printer for it gets the preview.
    QCoro::Task<PrintResult> printDocument(QString orderId, QString document);

Q_SIGNALS:
    // The orders opened here moved.
    void changed();

private:
    PosCore &core_;
    Preview preview_;
    QStringList openedHere_;
};

}  // namespace tolvu
