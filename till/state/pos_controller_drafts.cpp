// Parked drafts: orders left unfinished at the server, listed at the till to resume or discard;
// the start of a new order and the clean-up when the cashier leaves the order section.

#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

#include <algorithm>

namespace tolvu {

namespace {

// Keeps the parked list in step with the order on screen. Starting a new order or leaving the
// screen first takes a copy of an empty draft, then resets the till, then discards that draft at
// the server and reloads the list. Resuming goes the other way: the server answers first, and then
// its order replaces the cart and current_. Resuming and deleting wait in the same queue as the
// cart's syncs, while the discards of empty drafts run outside it.
constexpr qsizetype parkedLimit = 50;

// An absent text and an empty one count the same, so a phone number typed and then erased does not
// keep a draft alive.
bool given(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// Turns a server item back into a cart line, so that a resumed order can be edited and sent again
// through the ordinary cart sync.
CartLine lineOf(const OrderItem &item) {
    CartLine line;
    line.productVariantId = item.productVariantId;
    line.quantity = item.quantity;
    line.modifierIds = item.modifierIds;
    line.components = item.components;
    line.comment = item.comment;
    line.stopListOverrideReason = item.stopListOverrideReason;
    return line;
}

}  // namespace

// Returns a copy, because callers reset current_ and still need the id. The cart and the server's
// items are both checked: a line just tapped is in cart_ while items is still empty.
std::optional<Order> PosController::emptyDraft() const {
    // a comment, the order type, the timing or a discount alone leave a draft empty
    if (!current_ || current_->status != QLatin1StringView("DRAFT")) return std::nullopt;
    const Order &order = *current_;
    const bool aggregatorNumber = order.aggregatorOrder && given(order.aggregatorOrder->aggregatorOrderNo);
    if (!cart_.isEmpty() || !order.items.isEmpty() || given(order.customerId) || given(order.customerPhone) ||
        given(order.addressText) || aggregatorNumber)
        return std::nullopt;
    return order;
}

// Not the opposite of emptyDraft: a draft with a phone number but no lines is returned by neither.
std::optional<Order> PosController::unplacedDraft() const {
    if (!current_ || current_->status != QLatin1StringView("DRAFT") || current_->training) return std::nullopt;
    if (cart_.isEmpty() && current_->items.isEmpty()) return std::nullopt;
    return current_;
}

// Does not pass a failed discard on, so callers can go on to reload. The notice and the removal
// from the list wait for the server's answer.
QCoro::Task<void> PosController::dropEmpty(std::optional<Order> draft) {
    if (!draft) co_return;
    try {
        co_await api_->post(orderPath(draft->id) + QStringLiteral("/discard-draft"));
    } catch (...) {
        // it stays at the server and shows in the parked list at its next reload
        co_return;
    }
    parked_.removeIf([&](const OrderSummary &row) { return row.id == draft->id; });
    notice_ = strings().emptyDraftDeleted(int(draft->number));
    notify();
}

// The reload waits for the discard; side by side, the list could still bring back the draft being
// dropped.
QCoro::Task<void> PosController::dropEmptyThenLoad(std::optional<Order> draft) {
    co_await dropEmpty(std::move(draft));
    co_await loadParked();
}

void PosController::newOrder() {
    // Must come before resetOrder, which clears the order this reads.
    std::optional<Order> draft = emptyDraft();
    resetOrder();
    fireAndForget(dropEmptyThenLoad(std::move(draft)));
    notify();
}

QCoro::Task<void> PosController::leaveOrderScreen() {
    std::optional<Order> draft = emptyDraft();
    // A draft with content stays open as it is, whereas newOrder resets the till in either case.
    if (!draft) co_return;
    resetOrder();
    notify();
    co_await dropEmpty(std::move(draft));
    co_await loadParked();
}

QCoro::Task<void> PosController::loadParked() {
    if (!restaurant_) co_return;
    const QString restaurantId = restaurant_->id;
    // an older read answered late would bring back a draft deleted or resumed since
    const quint64 asked = ++parkedAsked_;
    try {
        const Query query{{QStringLiteral("restaurantId"), restaurantId},
                          {QStringLiteral("status"), QStringLiteral("DRAFT")},
                          {QStringLiteral("source"), QStringLiteral("POS,AGGREGATOR")},
                          {QStringLiteral("limit"), QString::number(parkedLimit)}};
        QList<OrderSummary> read = co_await api_->getItems(QStringLiteral("/orders"), query, OrderSummary::fromJson);
        // If read 4 answers after read 5 was asked, parkedAsked_ is 5 and answer 4 is dropped,
        // even if read 5 then fails. An answer for a branch no longer open is dropped too.
        if (!restaurant_ || restaurant_->id != restaurantId || asked != parkedAsked_) co_return;
        QList<OrderSummary> rows;
        for (OrderSummary &row : read) {
            // The order on screen is itself a draft at the server and would otherwise be listed as
            // parked as well.
            if (row.status != QLatin1StringView("DRAFT") || (current_ && row.id == current_->id)) continue;
            rows.append(std::move(row));
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const OrderSummary &a, const OrderSummary &b) { return a.createdAt > b.createdAt; });
        if (rows.size() > parkedLimit) rows.resize(parkedLimit);
        parked_ = std::move(rows);
        notify();
    } catch (...) {
        // the list keeps what it showed
    }
}

// Queued so that the discard does not cut into a sync of the same order.
QCoro::Task<void> PosController::deleteDraft(QString id) {
    const auto discard = [this, id] { return deleteQueued(id); };
    return serial(discard);
}

QCoro::Task<void> PosController::deleteQueued(QString id) {
    // A refusal reaches the caller here, before anything on the till has changed.
    co_await api_->post(orderPath(id) + QStringLiteral("/discard-draft"));
    if (current_ && current_->id == id) resetOrder();
    parked_.removeIf([&](const OrderSummary &row) { return row.id == id; });
    notify();
    co_await loadParked();
}

QCoro::Task<Order> PosController::resumeDraft(QString id) {
    const auto resume = [this, id] { return resumeQueued(id); };
    return serial(resume);
}

QCoro::Task<Order> PosController::resumeQueued(QString id) {
    std::optional<Order> empty = emptyDraft();
    const QJsonValue answer = co_await api_->post(orderPath(id) + QStringLiteral("/resume"));
    const Order resumed = Order::fromJson(json::answerObject(answer, "/orders/{id}/resume"));
    // Dropped only once the resume has succeeded. The id check covers resuming the very draft that
    // is on screen, which must not be discarded.
    if (empty && empty->id != resumed.id) fireAndForget(dropEmpty(std::move(empty)));

    QList<CartLine> lines;
    for (const OrderItem &item : resumed.items) lines.append(lineOf(item));
    cart_ = std::move(lines);
    current_ = resumed;
    orderType_ = resumed.orderType;
    ertAt_.reset();
    // The old cart must not remain as a rollback target, and no pass may stay pending for it.
    syncedCart_.reset();
    syncAgain_ = false;

    co_await loadAggregatorMenu();
    notice_ = strings().draftResumed(int(resumed.number));
    notify();
    // current_ is already the resumed order, so this reload leaves it out of the parked list.
    co_await loadParked();
    if (resumed.timing != QLatin1StringView("PREORDER")) co_await quote();
    notify();
    if (onDraftResumed) {
        // Called through a copy, so the hook may replace or clear itself while it runs.
        const std::function<void()> hook = onDraftResumed;
        hook();
    }
    co_return Order(resumed);
}

}  // namespace tolvu
