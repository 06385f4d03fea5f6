/*
 * Turns the server's operation records for an order into events and, on demand, into the text
 * lines shown for them. Reading checks the outer shape of each event but keeps the before, after
 * and details objects as raw JSON. Their fields are interpreted only when facts, became or was is
 * called with a text table, so a malformed amount inside them fails at that call and not during
 * the read. The event's kind selects which object and which keys are looked at, and became and was
 * share one formatter so both sides of a change read alike.
 */
#include "till/models/order_history.h"

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/core/money.h"
#include "till/models/order.h"

#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace tolvu {

namespace {

// Codes match exactly, letter case included; a kind spelled otherwise is treated like an unknown
// one.
bool isOneOf(const QString &kind, std::initializer_list<QStringView> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A key sent as null counts as missing, just like one not sent, while 0 counts as present:
// "amount": 0 still gets its line.
bool present(const json::Object &o, json::Key key) {
    const json::Value v = o.value(key.view());
    return !v.isUndefined() && !v.isNull();
}

// A free JSON value as text; numbers in their shortest exact form (1500, not 1500.0 or 1.5e3).
std::optional<QString> textForm(const QJsonValue &v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double:
            return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    // Reached for null and for a missing key alike, so callers need only one test for "no value".
    return std::nullopt;
}

// An amount written as text or as a number, shown with the currency sign; absent is zero.
// Anything present that is not an amount fails with Money's format error.
QString amountText(const json::Object &o, json::Key key) {
    // Booleans, arrays and objects also come out of textForm as text, so they reach Money::parse
    // and are refused there instead of passing for zero.
    const std::optional<QString> text = textForm(o.value(key.view()).toQJsonValue());
    return (text ? Money::parse(*text) : Money::zero).format(true);
}

// A number taken as a whole one (cut toward zero), or `absent`.
int wholeNumber(const json::Object &o, json::Key key, int absent) {
    const std::optional<qint64> n = json::optWholeNumber(o, key);
    if (!n) return absent;
    // The clamp comes before the narrowing because a bare cast would wrap: 4294967297 would turn
    // into 1, where this gives 2147483647.
    return int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An absent code is a null text: the code lists give their fallback for it.
QString code(const json::Object &o, json::Key key) { return json::optText(o, key).value_or(QString()); }

// Gives nothing both when the server sent no state and when the kind has no state to show, so a
// caller cannot tell the two apart.
std::optional<QString> stateText(const QString &kind, const std::optional<QJsonObject> &state, const Strings &t) {
    if (!state) return std::nullopt;
    const json::Object s(*state);
    if (isOneOf(kind, {u"ITEM_ADDED", u"ITEM_REMOVED", u"QUANTITY_CHANGED", u"PRICE_CHANGED"})) {
        // A state without a quantity counts as one piece, and a missing price shows as a zero
        // amount.
        return t.historyItemState(wholeNumber(s, "quantity", 1), amountText(s, "unitPrice"),
                                  amountText(s, "lineTotal"));
    }
    if (kind == u"DISCOUNT_CHANGED") {
        return t.historyDiscountState(amountText(s, "discountTotal"), amountText(s, "total"));
    }
    if (kind == u"PAYMENT_TYPE_CHANGED") {
        const std::optional<QString> method = json::optText(s, "method");
        // A state that names no method is still a state, the payment type not yet chosen, so it
        // gets words instead of an empty result.
        return method ? t.paymentMethod(*method) : t.historyNotChosen();
    }
    if (isOneOf(kind, {u"STATUS_CHANGED", u"CANCELLED"})) return t.orderStatus(code(s, "status"));
    return std::nullopt;
}

// "<payment type or method>, <amount>"
QString paymentLine(const json::Object &a, const Strings &t) {
    // value_or evaluates its argument first, so the method is looked up even when paymentType is
    // given, and the lookup has to accept a null code.
    const QString way = json::optText(a, "paymentType").value_or(t.paymentMethod(code(a, "method")));
    return t.historyPayment(way, amountText(a, "amount"));
}

}  // namespace

OperationItem OperationItem::fromJson(const json::Object &o) {
    OperationItem item;
    item.name = json::optText(o, "name").value_or(QString());
    item.sizeLabel = json::optText(o, "sizeLabel");
    item.modifiers = json::texts(o, "modifiers");
    return item;
}

QString OperationItem::title() const {
    // an order line's own rule
    OrderItem line;
    // Only the two fields the title is made of are filled in; borrowing the order line's method
    // keeps history and order wording the same when that rule changes.
    line.name = name;
    line.sizeLabel = sizeLabel;
    return line.title();
}

OrderOperationEvent OrderOperationEvent::fromJson(const json::Object &o) {
    OrderOperationEvent e;
    e.id = json::text(o, "id");
    e.kind = json::text(o, "kind");
    e.occurredAt = json::instant(o, "occurredAt");
    e.userName = json::optText(o, "userName");
    if (const auto item = json::optObject(o, "item")) {
        try {
            e.item = OperationItem::fromJson(*item);
        } catch (const JsonReadError &error) {
            // Adds the enclosing key to the error, which would otherwise name only a key inside
            // the item.
            throw error.under(QStringLiteral("item"));
        }
    }
    // kept as Qt's values: the dialog reads them long after this reply's document is gone
    const auto kept = [&](json::Key key) -> std::optional<QJsonObject> {
        const std::optional<json::Object> state = json::optObject(o, key);
        // Absent must stay distinct from an empty object: for ITEM_ADDED a missing state shows
        // nothing, while {} shows a quantity of 1 with zero amounts.
        if (!state) return std::nullopt;
        return state->toQJsonObject();
    };
    e.before = kept("before");
    e.after = kept("after");
    e.details = kept("details");
    e.reason = json::optText(o, "reason");
    e.comment = json::optText(o, "comment");
    return e;
}

QStringList OrderOperationEvent::facts(const Strings &t) const {
    // An empty object stands in for a missing one, so the reads below find no keys and take their
    // usual fallbacks.
    const json::Object a(after.value_or(QJsonObject()));
    const json::Object d(details.value_or(QJsonObject()));
    QStringList lines;
    if (isOneOf(kind, {u"PAYMENT", u"PARTIAL_PAYMENT"})) {
        lines.append(paymentLine(a, t));
        // paidTotal alone decides whether this line appears; if orderTotal is missing beside it,
        // the total is shown as zero.
        if (present(a, "paidTotal")) {
            lines.append(t.historyPaidOf(amountText(a, "paidTotal"), amountText(a, "orderTotal")));
        }
    } else if (kind == u"PAYMENT_FAILED") {
        lines.append(paymentLine(a, t));
    } else if (kind == u"REFUND") {
        lines.append(t.historyRefund(amountText(a, "amount"), code(a, "status") == u"FAILED"));
        const QString channel = code(a, "channel");
        // Other channels add no line, so an unfamiliar code is not shown to the user.
        if (isOneOf(channel, {u"SAME_METHOD", u"KASPI_TRANSFER"})) lines.append(t.refundChannel(channel));
    } else if (isOneOf(kind, {u"RECEIPT_PRINTED", u"RECEIPT_REPRINTED"})) {
        if (present(a, "reprintNo")) lines.append(t.historyReprintNo(wholeNumber(a, "reprintNo", 0)));
        lines.append(
            t.historyPrinter(json::optText(a, "printer").value_or(QString()), t.printJobStatus(code(a, "status"))));
    } else if (kind == u"DISCOUNT_CHANGED") {
        // The presence test comes first because amountText would turn a missing amount into zero,
        // and the line would then state a discount of nothing.
        const std::optional<QString> amount =
            present(d, "amount") ? std::optional<QString>(amountText(d, "amount")) : std::nullopt;
        // Any action but REMOVED, a missing one included, is passed as a discount being in force.
        lines.append(t.historyDiscountChange(code(d, "action") != u"REMOVED", amount, json::optText(d, "code"),
                                             json::optText(d, "kind"),
                                             textForm(d.value(QLatin1StringView("percent")).toQJsonValue())));
    } else if (kind == u"RISK_EVENT") {
        lines.append(t.historyRisk(code(d, "riskKind")));
        if (present(d, "amount")) lines.append(t.historyAmount(amountText(d, "amount")));
        if (present(d, "approvedBy")) lines.append(t.historyApproved());
    }
    return lines;
}

std::optional<QString> OrderOperationEvent::became(const Strings &t) const {
    // these record something done to the order, not a state it moved to
    if (isOneOf(kind, {u"PAYMENT", u"PARTIAL_PAYMENT", u"PAYMENT_FAILED", u"REFUND", u"RECEIPT_PRINTED",
                       u"RECEIPT_REPRINTED", u"ORDER_CREATED"})) {
        // Returning before stateText means that a branch added there for one of these kinds would
        // affect was but not became.
        return std::nullopt;
    }
    return stateText(kind, after, t);
}

std::optional<QString> OrderOperationEvent::was(const Strings &t) const { return stateText(kind, before, t); }

OrderOperationHistory OrderOperationHistory::fromJson(const json::Object &o) {
    json::integer(o, "orderNumber");  // required of the reply, not kept
    OrderOperationHistory h;
    h.itemsRecordedSince = json::optInstant(o, "itemsRecordedSince");
    h.items = json::list(o, "items", OrderOperationEvent::fromJson);
    return h;
}

}  // namespace tolvu
