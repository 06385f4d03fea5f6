// Parked drafts: orders left unfinished at the server, listed at the till to resume or discard;
// the start of a new order and the clean-up when the cashier leaves the order section.

#include "till/state/drafts_area.h"

#include "till/core/json_read.h"
#include "till/i18n/strings.h"

#include <algorithm>

namespace tolvu {

namespace {

constexpr qsizetype parkedLimit = 50;

bool given(const std::optional<QString> &text) { return text && !text->isEmpty(); }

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

DraftsArea::DraftsArea(PosCore &core, OrderArea &order, QObject *parent)
    : QObject(parent), core_(core), order_(order) {}

std::optional<Order> DraftsArea::emptyDraft() const {
    // a comment, the order type, the timing or a discount alone leave a draft empty
    const std::optional<Order> &current = order_.current();
    if (!current || current->status != QLatin1StringView("DRAFT")) return std::nullopt;
    const Order &order = *current;
    const bool aggregatorNumber = order.aggregatorOrder && given(order.aggregatorOrder->aggregatorOrderNo);
    if (!order_.cart().isEmpty() || !order.items.isEmpty() || given(order.customerId) || given(order.customerPhone) ||
        given(order.addressText) || aggregatorNumber)
        return std::nullopt;
    return order;
}

std::optional<Order> DraftsArea::unplacedDraft() const {
    const std::optional<Order> &current = order_.current();
    if (!current || current->status != QLatin1StringView("DRAFT") || current->training) return std::nullopt;
    if (order_.cart().isEmpty() && current->items.isEmpty()) return std::nullopt;
    return current;
}

QCoro::Task<void> DraftsArea::dropEmpty(std::optional<Order> draft) {
    if (!draft) co_return;
    try {
        co_await core_.api().post(PosCore::orderPath(draft->id) + QStringLiteral("/discard-draft"));
    } catch (...) {
        // it stays at the server and shows in the parked list at its next reload
        co_return;
    }
    parked_.removeIf([&](const OrderSummary &row) { return row.id == draft->id; });
    core_.setNotice(core_.strings().emptyDraftDeleted(int(draft->number)));
    notify();
}

QCoro::Task<void> DraftsArea::dropEmptyThenLoad(std::optional<Order> draft) {
    co_await dropEmpty(std::move(draft));
    co_await loadParked();
}

void DraftsArea::newOrder() {
    std::optional<Order> draft = emptyDraft();
    order_.resetOrder();
    fireAndForget(dropEmptyThenLoad(std::move(draft)));
    notify();
}

QCoro::Task<void> DraftsArea::leaveOrderScreen() {
    std::optional<Order> draft = emptyDraft();
    if (!draft) co_return;
    order_.resetOrder();
    notify();
    co_await dropEmpty(std::move(draft));
    co_await loadParked();
}

QCoro::Task<void> DraftsArea::loadParked() {
    if (!core_.restaurant()) co_return;
    const QString restaurantId = core_.restaurant()->id;
    // an older read answered late would bring back a draft deleted or resumed since
    const quint64 asked = ++parkedAsked_;
    try {
        const Query query{{QStringLiteral("restaurantId"), restaurantId},
                          {QStringLiteral("status"), QStringLiteral("DRAFT")},
                          {QStringLiteral("source"), QStringLiteral("POS,AGGREGATOR")},
                          {QStringLiteral("limit"), QString::number(parkedLimit)}};
        QList<OrderSummary> read =
            co_await core_.api().getItems(QStringLiteral("/orders"), query, OrderSummary::fromJson);
        if (!core_.restaurant() || core_.restaurant()->id != restaurantId || asked != parkedAsked_) co_return;
        QList<OrderSummary> rows;
        for (OrderSummary &row : read) {
            if (row.status != QLatin1StringView("DRAFT") || (order_.current() && row.id == order_.current()->id))
                continue;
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

QCoro::Task<void> DraftsArea::deleteDraft(QString id) {
    const auto discard = [this, id] { return deleteQueued(id); };
    return order_.serial(discard);
}

QCoro::Task<void> DraftsArea::deleteQueued(QString id) {
    co_await core_.api().post(PosCore::orderPath(id) + QStringLiteral("/discard-draft"));
    if (order_.current() && order_.current()->id == id) order_.resetOrder();
    parked_.removeIf([&](const OrderSummary &row) { return row.id == id; });
    notify();
    co_await loadParked();
}

QCoro::Task<Order> DraftsArea::resumeDraft(QString id) {
    const auto resume = [this, id] { return resumeQueued(id); };
    return order_.serial(resume);
}

QCoro::Task<Order> DraftsArea::resumeQueued(QString id) {
    std::optional<Order> empty = emptyDraft();
    const QJsonValue answer = co_await core_.api().post(PosCore::orderPath(id) + QStringLiteral("/resume"));
    const Order resumed = Order::fromJson(json::answerObject(answer, "/orders/{id}/resume"));
    if (empty && empty->id != resumed.id) fireAndForget(dropEmpty(std::move(empty)));

    QList<CartLine> lines;
    for (const OrderItem &item : resumed.items) lines.append(lineOf(item));
    order_.takeResumed(resumed, std::move(lines));

    co_await order_.loadAggregatorMenu();
    core_.setNotice(core_.strings().draftResumed(int(resumed.number)));
    notify();
    co_await loadParked();
    if (resumed.timing != QLatin1StringView("PREORDER")) co_await order_.quote();
    notify();
    if (onDraftResumed) {
        const std::function<void()> hook = onDraftResumed;
        hook();
    }
    co_return Order(resumed);
}

}  // namespace tolvu
