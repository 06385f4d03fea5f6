// The lists the orders board, the preorders screen, the unfinished orders and the history
// dialog show; which guest-site orders this till has opened; and printing an order's receipt or
// kitchen ticket, shown on screen when the branch has no printer for it. Nothing here changes
// the current order, and nothing is cached: every call asks the server.

#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/models/order_history.h"
#include "till/state/pos_controller.h"

namespace tolvu {

namespace {

bool isSiteOrder(const OrderSummary &summary) { return summary.source == u"WEB" || summary.source == u"APP"; }

bool isClosed(const QString &status) {
    return status == u"COMPLETED" || status == u"DELIVERED" || status == u"CANCELLED" || status == u"RETURNED";
}

}  // namespace

QCoro::Task<QList<OrderSummary>> PosController::shiftOrders() {
    const Query query{{QStringLiteral("restaurantId"), openBranchId()},
                      {QStringLiteral("date"), QStringLiteral("today")},
                      {QStringLiteral("limit"), QStringLiteral("200")}};
    co_return co_await api_->getItems(QStringLiteral("/orders"), query, OrderSummary::fromJson);
}

QCoro::Task<QList<Preorder>> PosController::preorders() {
    const Query query{{QStringLiteral("restaurantId"), openBranchId()}};
    co_return co_await api_->getItems(QStringLiteral("/preorders"), query, Preorder::fromJson);
}

QCoro::Task<QList<UnfinishedOrder>> PosController::unfinishedOrders() {
    const QString path = branchPath(openBranchId(), "/unfinished-orders");
    co_return co_await api_->getItems(path, std::nullopt, UnfinishedOrder::fromJson);
}

QCoro::Task<OrderOperationHistory> PosController::orderHistory(QString orderId) {
    const QString path = orderPath(orderId, "/history");
    co_return OrderOperationHistory::fromJson(json::answerObject(co_await api_->get(path), "order history"));
}

bool PosController::isUnopenedSiteOrder(const OrderSummary &summary) const {
    return isSiteOrder(summary) && !summary.training && !summary.openedAtTill && !openedHere_.contains(summary.id) &&
           !isClosed(summary.status);
}

void PosController::markOpened(const OrderSummary &summary) {
    if (openedHere_.contains(summary.id)) return;
    openedHere_.append(summary.id);
    notify();
    // the mark here is what counts; the server's record only helps other tills and later runs
    if (isSiteOrder(summary) && !summary.openedAtTill)
        fireAndForget(api_->post(orderPath(summary.id, "/opened-at-till"), JsonBody()));
}

QCoro::Task<PrintResult> PosController::printDocument(QString orderId, QString document) {
    const QString path = orderPath(orderId, "/print");
    OrderedJsonObject request;
    request.insert(QStringLiteral("document"), document.toUpper());
    const JsonBody body(request);
    QJsonValue answer;
    bool noPrinter = false;
    try {
        answer = co_await api_->post(path, body);
    } catch (const ApiException &e) {
        if (e.rule() != u"NO_PRINTER") throw;
        noPrinter = true;
    }
    if (noPrinter) co_return co_await print_->preview(orderId, document);
    QStringList names;
    for (const PrintJob &job : json::list(json::answerObject(answer, "print jobs"), "items", PrintJob::fromJson))
        names.append(job.printerName);
    co_return PrintResult{true, strings().sentToPrint(names.join(QStringLiteral(", ")))};
}

}  // namespace tolvu
