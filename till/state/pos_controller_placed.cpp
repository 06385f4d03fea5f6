// Orders that have left the cart: the kitchen send and early start, the status steps after it,
// cancellation with its reasons, approval requests, and the orders to send once paid.
// None of these waits for the current order's queue: they act on any order by its id.

#include "till/core/exceptions.h"
#include "till/core/instant.h"
#include "till/core/json_read.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tolvu {

namespace {

// Leaves the approval field out altogether when there is none, so a body without approval holds
// the reason alone.
OrderedJsonObject reasonBody(const QString &reason, const std::optional<Approval> &approval) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("reason"), reason);
    if (approval) body.insert(QStringLiteral("approval"), approval->toJson());
    return body;
}

}  // namespace

// ---- the kitchen ----

QString PosController::sentText(const Order &order, const Strings &texts) {
    const QString title = order.title(texts);
    // Training is tested first, so a training order gets its own wording even if it carries a
    // kitchen ticket time.
    if (order.training) return texts.trainingReady(title);
    if (!order.kitchenTicketAt) return texts.sentToKitchen(title);
    return texts.sentTicketAt(title, clockText(*order.kitchenTicketAt));
}

// The id is taken by value and moved on: a coroutine keeps its own copy of a value parameter,
// whereas a reference could dangle once the caller's string is gone.
QCoro::Task<Order> PosController::sendToProduction(QString orderId) { return withBusy(sendSteps(std::move(orderId))); }

// Only the post and the parsing of its answer can report a failed send. They come first, so on an
// error the mark, the waiting list and the open cart are left as they were.
QCoro::Task<Order> PosController::sendSteps(QString orderId) {
    const QJsonValue answer = co_await api_->post(orderPath(orderId) + QStringLiteral("/send-to-production"));
    const Order sent = Order::fromJson(json::answerObject(answer, "/orders/{id}/send-to-production"));
    try {
        co_await noSendAfterPayment(orderId);
    } catch (...) {
        // the kitchen has it: a stale mark is dropped by the next paid-not-sent check, and the
        // cashier must not be told the send failed
    }
    // checkPaidNotSent rebuilds this list as a whole. Until it next runs, the order just sent
    // would still be listed as waiting, so it is taken out here.
    paidNotSentOrders_.removeIf([&](const Order &order) { return order.id == orderId; });
    // Compared after the waits, because the cashier may have opened another order meanwhile. That
    // cart must not be cleared, and then no notice is set either.
    if (current_ && current_->id == orderId) {
        resetOrder();
        const Strings &texts = strings();
        notice_ = texts.sentLeft(sentText(sent, texts));
    }
    // A missing ticket time means the answer reported no kitchen ticket, so the cashier may need
    // the preview. Training orders never get one.
    if (!sent.training && !sent.kitchenTicketAt) co_await previewIfUnprinted(sent);
    co_return sent;
}

QCoro::Task<Order> PosController::startNow(QString orderId) { return withBusy(startSteps(std::move(orderId))); }

// This answer wraps the order in a field of its own beside a count of printed tickets, unlike the
// send, whose answer is the order itself. A missing count is read as 0, so with print-only on it
// leads to the preview check just as a reported 0 does; a count of 1 skips it.
QCoro::Task<Order> PosController::startSteps(QString orderId) {
    const QJsonObject answer = json::answerObject(
        co_await api_->post(orderPath(orderId) + QStringLiteral("/start-now")), "/orders/{id}/start-now");
    const Order order = json::record(answer, "order", Order::fromJson);
    const double printed = json::optNumber(answer, "printed").value_or(0);
    if (current_ && current_->id == orderId) resetOrder();
    if (!order.training && printOnly() && printed <= 0) co_await previewIfUnprinted(order);
    co_return order;
}

// The job list is asked first so that a kitchen ticket already queued is not shown a second time.
// A KITCHEN job counts whatever its state. If the list can't be read, the preview is skipped too.
QCoro::Task<void> PosController::previewIfUnprinted(Order order) {
    try {
        const QList<PrintJob> jobs = co_await print_->printJobs(order.id);
        for (const PrintJob &job : jobs)
            if (job.document == u"KITCHEN") co_return;
        co_await print_->preview(order.id, QStringLiteral("kitchen"));
    } catch (...) {
        // the order is in the kitchen's hands either way; the preview is only a help
    }
}

// ---- status steps ----

QCoro::Task<Order> PosController::orderStep(QString orderId, QString step, OrderedJsonObject body) {
    // The step is joined to the path as it stands, so it may hold a slash: "day-close/cancel"
    // gives the order's path followed by /day-close/cancel. Callers must pass fixed step names,
    // not typed text.
    const QJsonValue answer = co_await api_->post(orderPath(orderId) + QLatin1Char('/') + step, JsonBody(body));
    const Order order = Order::fromJson(json::answerObject(answer, "order step"));
    // Reached only once the post succeeded and its answer parsed, so a refused step leaves the
    // controller's own orders untouched.
    absorb(order);
    co_return order;
}

QCoro::Task<Order> PosController::markReady(QString orderId) {
    return withBusy(orderStep(std::move(orderId), QStringLiteral("ready-for-pickup"), OrderedJsonObject()));
}

QCoro::Task<Order> PosController::complete(QString orderId) {
    return withBusy(orderStep(std::move(orderId), QStringLiteral("complete"), OrderedJsonObject()));
}

QCoro::Task<Order> PosController::siteAccept(QString orderId) {
    return withBusy(orderStep(std::move(orderId), QStringLiteral("site-accept"), OrderedJsonObject()));
}

// The reason is sent exactly as given, even when empty; unlike the cancel methods, nothing is
// trimmed or left out here.
QCoro::Task<Order> PosController::reschedule(QString orderId, QDateTime promisedAt, QString reason) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("promisedAt"), instantText(promisedAt));
    body.insert(QStringLiteral("reason"), reason);
    return withBusy(orderStep(std::move(orderId), QStringLiteral("reschedule"), body));
}

QCoro::Task<Order> PosController::settleDay(QString orderId, bool complete, QString reason,
                                            std::optional<Approval> approval) {
    // The two outcomes differ in the path alone: reason and approval travel the same way whether
    // the order is completed or cancelled.
    const QString step = complete ? QStringLiteral("day-close/complete") : QStringLiteral("day-close/cancel");
    return withBusy(orderStep(std::move(orderId), step, reasonBody(reason, approval)));
}

// Gives true or throws, never false. The guest's notes are dropped only after the server took the
// complaint, and an order without a customer has none to drop.
QCoro::Task<bool> PosController::complaint(Order order, QString text) {
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("text"), text);
    co_await api_->post(orderPath(order.id) + QStringLiteral("/complaints"), JsonBody(body));
    if (order.customerId) dropGuestNotes(*order.customerId);
    co_return true;
}

QCoro::Task<bool> PosController::markNoShow(Order order) {
    co_await api_->post(orderPath(order.id) + QStringLiteral("/no-show"));
    if (order.customerId) dropGuestNotes(*order.customerId);
    co_return true;
}

// ---- cancellation ----

QCoro::Task<QList<CancelReason>> PosController::loadCancelReasons() {
    try {
        // The member is assigned after the wait has ended, so a failed request can't leave it
        // empty or half filled. The caller gets a list of its own, which a later load doesn't
        // change.
        cancelReasons_ =
            co_await api_->getItems(QStringLiteral("/cancel-reasons"), std::nullopt, CancelReason::fromJson);
        notify();
    } catch (...) {
        // the list read last time still serves
    }
    co_return QList<CancelReason>(cancelReasons_);
}

QCoro::Task<Order> PosController::cancel(QString orderId, QString reason, LineOutcomes outcomes,
                                         std::optional<QString> consumed, std::optional<QString> reasonCode) {
    OrderedJsonObject body;
    const QString trimmed = reason.trimmed();
    if (reasonCode) body.insert(QStringLiteral("reasonCode"), *reasonCode);
    // A reason code can stand alone, so blank text beside it is left out. Without a code the
    // reason field is always sent, even when trimming leaves it empty. For example, "  " with a
    // code sends just the code, and "  " without one sends an empty reason.
    if (!reasonCode || !trimmed.isEmpty()) body.insert(QStringLiteral("reason"), trimmed);
    // With no outcomes the items field is absent rather than an empty array.
    if (!outcomes.isEmpty()) {
        OrderedJsonArray items;
        for (const auto &[itemId, outcome] : outcomes)
            items.append(OrderedJsonObject()
                             .insert(QStringLiteral("itemId"), itemId)
                             .insert(QStringLiteral("outcome"), outcome));
        body.insert(QStringLiteral("items"), items);
    }
    if (consumed) body.insert(QStringLiteral("consumed"), *consumed);
    return withBusy(orderStep(std::move(orderId), QStringLiteral("cancel"), body));
}

// Posts to the same cancel step as cancel(), but names the reason by its id, which is always sent.
// Typed text is an optional addition, and an approval goes along when there is one.
QCoro::Task<Order> PosController::cancelByReason(QString orderId, QString reasonId, QString reason,
                                                 std::optional<Approval> approval) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("reasonId"), reasonId);
    const QString trimmed = reason.trimmed();
    if (!trimmed.isEmpty()) body.insert(QStringLiteral("reason"), trimmed);
    if (approval) body.insert(QStringLiteral("approval"), approval->toJson());
    return withBusy(orderStep(std::move(orderId), QStringLiteral("cancel"), body));
}

QCoro::Task<QString> PosController::requestCancelApproval(QString orderId, std::optional<QString> reasonId,
                                                          QString reason) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("kind"), QStringLiteral("ORDER_CANCEL"));
    if (reasonId) body.insert(QStringLiteral("reasonId"), *reasonId);
    const QString trimmed = reason.trimmed();
    // too short to say anything: the server words it as a cancel in the kitchen
    if (trimmed.size() < 3) {
        // The length is taken after trimming: " no " counts as 2 and sends the code, while "off"
        // counts as 3 and is sent as the reason. The two fields never go together, but a reason id
        // may accompany either.
        body.insert(QStringLiteral("reasonCode"), QStringLiteral("CANCEL_IN_KITCHEN"));
    } else {
        body.insert(QStringLiteral("reason"), trimmed);
    }
    return fileApproval(orderPath(orderId) + QStringLiteral("/approval-requests"), body);
}

// ---- approval requests ----

QCoro::Task<PosController::ApprovalState> PosController::approvalRequest(QString requestId) {
    const QString path = QStringLiteral("/approval-requests/") + pathSegment(requestId);
    const QJsonObject answer = json::answerObject(co_await api_->get(path), "/approval-requests/{id}");
    ApprovalState state;
    state.status = json::text(answer, "status");
    // The comment is optional in the answer, so a request can be polled before anybody has written
    // one.
    state.comment = json::optText(answer, "decisionComment");
    co_return state;
}

QCoro::Task<void> PosController::cancelApprovalRequest(QString requestId) {
    try {
        co_await api_->post(QStringLiteral("/approval-requests/") + pathSegment(requestId) + QStringLiteral("/cancel"));
    } catch (...) {
        // withdrawn or not, the dialog is closing
    }
}

// ---- sent once paid ----

QCoro::Task<QStringList> PosController::sendAfterPaymentSet() {
    // Reads the marks as a list of order ids in the order they were added, each id once:
    // ["a","b","a"] gives a, b. A failed read, text that isn't a JSON array, or a single entry
    // that isn't a string gives an empty list, so ["a",7] yields nothing rather than a.
    std::optional<QString> text;
    try {
        text = co_await prefs_->read(QString(keys::prefs::sendAfterPayment));
    } catch (...) {
        co_return QStringList();
    }
    if (!text) co_return QStringList();
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray()) co_return QStringList();
    QStringList ids;
    for (const QJsonValue &id : document.array()) {
        if (!id.isString()) co_return QStringList();
        if (!ids.contains(id.toString())) ids.append(id.toString());
    }
    co_return ids;
}

QCoro::Task<void> PosController::keepSendAfterPayment(QString orderId, bool keep) {
    // keepQueued reads the whole list, changes it and writes it back. If two runs overlapped on a
    // list of 1, one writing 1,2 and the other 1,3, one mark would be lost; hence the queue. All
    // changes to the marks should come through here.
    const auto change = [this, orderId, keep] { return keepQueued(orderId, keep); };
    return sendAfterPaymentQueue_.run(change);
}

QCoro::Task<void> PosController::keepQueued(QString orderId, bool keep) {
    QStringList ids = co_await sendAfterPaymentSet();
    // Covers both cases with nothing to do, adding a mark that is there and removing one that
    // isn't, and saves a write.
    if (keep == ids.contains(orderId)) co_return;
    if (keep) {
        ids.append(orderId);
    } else {
        ids.removeAll(orderId);
    }
    // An empty list is written as no value instead of "[]"; the reader takes a missing value as an
    // empty list.
    std::optional<QString> text;
    if (!ids.isEmpty())
        text = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
    co_await prefs_->write(QString(keys::prefs::sendAfterPayment), text);
}

QCoro::Task<void> PosController::sendAfterPayment(QString orderId) {
    return keepSendAfterPayment(std::move(orderId), true);
}

QCoro::Task<void> PosController::noSendAfterPayment(QString orderId) {
    return keepSendAfterPayment(std::move(orderId), false);
}

QCoro::Task<void> PosController::checkPaidNotSent() {
    const QStringList ids = co_await sendAfterPaymentSet();
    QList<Order> waiting;
    QStringList dropped;
    for (const QString &id : ids) {
        try {
            const Order order = co_await getOrder(id);
            // Both amounts must be below Money(1): due 0 with 5 still pending is not settled,
            // while a due below zero counts as settled.
            const bool settled = order.due < Money(1) && order.pending < Money(1);
            if (settled && order.status == QLatin1StringView("ACCEPTED") &&
                order.timing != QLatin1StringView("PREORDER") && !order.training) {
                waiting.append(order);
            } else {
                dropped.append(id);
            }
        } catch (const ApiException &error) {
            // These two answers mean the order can't be read by this till, and asking again would
            // bring the same. With any other error the id keeps its mark, though the order is
            // missing from the waiting list until a later check reads it.
            if (error.statusCode() == 403 || error.statusCode() == 404) dropped.append(id);
        } catch (...) {
            // unreachable or unreadable: asked again at the next check
        }
    }
    // Marks are removed after the loop, one by one through the queue, so one failed removal
    // doesn't stop the others.
    for (const QString &id : dropped) {
        try {
            co_await noSendAfterPayment(id);
        } catch (...) {
            // the mark stays and is looked at again next time
        }
    }
    // The list is replaced in one go at the end, so the former list stays in view while the orders
    // are being read.
    paidNotSentOrders_ = waiting;
    notify();
}

}  // namespace tolvu
