/*
 * Reads order lists and histories through the core's API client, remembers which orders this till
 * has opened, and asks the server to print order documents. A list call takes the branch open at
 * that moment and has the client build one model from each item. The opened ids live only in
 * memory: markOpened adds to them and isUnopenedSiteOrder consults them, so a row stops counting
 * as unopened before the server has answered. Printing turns to the injected preview for one
 * particular refusal and lets other failures reach the caller.
 */
#include "till/state/order_lists_area.h"

#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"

namespace tolvu {

namespace {

bool isSiteOrder(const OrderSummary &summary) { return summary.source == u"WEB" || summary.source == u"APP"; }

// A status outside these four, even one this till does not know, counts as still open.
bool isClosed(const QString &status) {
    return status == u"COMPLETED" || status == u"DELIVERED" || status == u"CANCELLED" || status == u"RETURNED";
}

}  // namespace

OrderListsArea::OrderListsArea(PosCore &core, Preview preview, QObject *parent)
    : QObject(parent), core_(core), preview_(std::move(preview)) {}

QCoro::Task<QList<OrderSummary>> OrderListsArea::shiftOrders() {
    // The word "today" goes out as it is; this till's clock is not consulted for the day.
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()},
                      {QStringLiteral("date"), QStringLiteral("today")},
                      {QStringLiteral("limit"), QStringLiteral("200")}};
    co_return co_await core_.api().getItems(QStringLiteral("/orders"), query, OrderSummary::fromJson);
}

QCoro::Task<QList<Preorder>> OrderListsArea::preorders() {
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()}};
    co_return co_await core_.api().getItems(QStringLiteral("/preorders"), query, Preorder::fromJson);
}

QString OrderListsArea::reader() const {
    const std::optional<Restaurant> branch = core_.restaurant();
    const std::optional<QString> user = core_.userId();
    // User "u7" at branch "b2" reads as "u7@b2", so the text differs as soon as either of them
    // does.
    if (!branch || !user) return QString();
    return *user + u'@' + branch->id;
}

QCoro::Task<QList<UnfinishedOrder>> OrderListsArea::unfinishedOrders() {
    const QString path = PosCore::branchPath(core_.openBranchId(), "/unfinished-orders");
    co_return co_await core_.api().getItems(path, std::nullopt, UnfinishedOrder::fromJson);
}

QCoro::Task<OrderOperationHistory> OrderListsArea::orderHistory(QString orderId) {
    const QString path = PosCore::orderPath(orderId, "/history");
    // a long history is read off the UI thread
    const QByteArray text = co_await core_.api().getText(path);
    // named: GCC 12 mishandles a lambda made inside the awaiting expression
    auto read = [text, path] {
        // Works on its own copies of the text and path, so no member of this object is touched off
        // the UI thread.
        return OrderOperationHistory::fromJson(json::answerObject(json::parse(text, path), "order history"));
    };
    co_return co_await onWorker(std::move(read));
}

bool OrderListsArea::isUnopenedSiteOrder(const OrderSummary &summary) const {
    // Both marks are needed: a list read before the server recorded the opening still carries
    // openedAtTill as false, and the local ids cover that gap.
    return isSiteOrder(summary) && !summary.training && !summary.openedAtTill && !openedHere_.contains(summary.id) &&
           !isClosed(summary.status);
}

void OrderListsArea::markOpened(const OrderSummary &summary) {
    if (openedHere_.contains(summary.id)) return;
    // Added before the signal, so a listener that asks isUnopenedSiteOrder again already gets
    // false.
    openedHere_.append(summary.id);
    Q_EMIT changed();
    // the mark here is what counts; the server's record only helps other tills and later runs
    if (isSiteOrder(summary) && !summary.openedAtTill)
        fireAndForget(core_.api().post(PosCore::orderPath(summary.id, "/opened-at-till"), JsonBody()));
}

QCoro::Task<PrintResult> OrderListsArea::printDocument(QString orderId, QString document) {
    const QString path = PosCore::orderPath(orderId, "/print");
    OrderedJsonObject request;
    // The server gets "RECEIPT" for "receipt"; the preview below gets the caller's own spelling.
    request.insert(QStringLiteral("document"), document.toUpper());
    const JsonBody body(request);
    QJsonValue answer;
    // C++ forbids co_await inside a catch handler, so the handler only sets this flag and the
    // preview is awaited after it.
    bool noPrinter = false;
    try {
        answer = co_await core_.api().post(path, body);
    } catch (const ApiException &e) {
        if (e.rule() != u"NO_PRINTER") throw;
        noPrinter = true;
    }
    if (noPrinter) co_return co_await preview_(orderId, document);
    QStringList names;
    // Jobs on "Bar" and "Grill" give "Bar, Grill"; two jobs on one printer name it twice.
    for (const PrintJob &job : json::list(json::answerObject(answer, "print jobs"), "items", PrintJob::fromJson))
        names.append(job.printerName);
    co_return PrintResult{true, core_.strings().sentToPrint(names.join(QStringLiteral(", ")))};
}

}  // namespace tolvu
