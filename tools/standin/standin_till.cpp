// The till shift and till sessions, hand-overs, cash operations and reports.

#include "tools/standin/standin_network.h"

#include <QCryptographicHash>

namespace tolvu::standin {

namespace {

// The till tab's narrowing of a session's payments; what it leaves empty takes everything.
struct PaymentFilter {
    // An empty text or an invalid time means that field does not narrow anything, so a
    // default-built filter takes every payment.
    QString orderType, paymentType, cashier;
    QDateTime from, to;

    // A null call gives the empty filter, which is how a report without narrowing is made. For a
    // real call each key is looked up on its own, so one request may carry some keys in the query
    // and others in the body.
    static PaymentFilter of(const Call *c) {
        PaymentFilter f;
        if (!c) return f;
        // the report's read carries the filter in its query, its print in its body
        const auto value = [c](const char *key) {
            // The query wins when both places hold the key; an empty query value counts as absent
            // and falls through to the body.
            const QString inQuery = c->queryValue(key);
            return inQuery.isEmpty() ? c->text(key) : inQuery;
        };
        f.orderType = value("orderType");
        f.paymentType = value("paymentType");
        // The type may come under either key; "paymentTypeId" is read only when "paymentType" gave
        // nothing.
        if (f.paymentType.isEmpty()) f.paymentType = value("paymentTypeId");
        f.cashier = value("cashierUserId");
        // An absent or unreadable time parses to an invalid QDateTime, which leaves that end of
        // the range open instead of refusing the request.
        f.from = QDateTime::fromString(value("from"), Qt::ISODateWithMs);
        f.to = QDateTime::fromString(value("to"), Qt::ISODateWithMs);
        return f;
    }
    // Tells a narrowed report from a whole one. It tests the same five fields as takes() and
    // json(), so a new field has to be added in all three.
    bool any() const {
        return !orderType.isEmpty() || !paymentType.isEmpty() || !cashier.isEmpty() || from.isValid() || to.isValid();
    }
    // Every field that is set must match. The time range includes its start and excludes its end:
    // with 10:00 to 12:00 a payment at 10:00 is in and one at 12:00 is out, so adjoining ranges
    // never count a payment twice.
    bool takes(const OrderRec &o, const PaymentRec &p) const {
        return (orderType.isEmpty() || o.orderType == orderType) && (paymentType.isEmpty() || p.paymentTypeId == paymentType) &&
               (cashier.isEmpty() || p.byUserId == cashier) && (!from.isValid() || p.at >= from) &&
               (!to.isValid() || p.at < to);
    }
    // Echoes just the fields that are set, so the reader of a report sees what it was narrowed by.
    QJsonObject json() const {
        QJsonObject o;
        if (!orderType.isEmpty()) o.insert("orderType", orderType);
        if (!paymentType.isEmpty()) o.insert("paymentType", paymentType);
        if (!cashier.isEmpty()) o.insert("cashierUserId", cashier);
        if (from.isValid()) o.insert("from", instantText(from));
        if (to.isValid()) o.insert("to", instantText(to));
        return o;
    }
};

// The demo till's float: what a fresh branch's drawer holds before its first session.
constexpr Tiyn kFloat = 2000000;

// A movement as the report prints it: "+" before money in, U+2212 before money out.
QString signedMoneyText(Tiyn amount) { return amount > 0 ? u'+' + moneyText(amount) : moneyText(amount); }

}  // namespace

// ---- till sessions ----

Tiyn Network::tillBalance(const QString &restaurantId) const {
    // An open session answers at once with its running cash. Otherwise the walk goes to the end
    // and keeps the latest closed session, which relies on tillSessions staying in the order they
    // were opened.
    const TillSessionRec *last = nullptr;
    for (const TillSessionRec &s : tillSessions) {
        if (s.restaurantId != restaurantId) continue;
        if (s.status == u"OPEN") return cashExpected(s);
        if (s.closingCounted) last = &s;
    }
    // What went to the safe is no longer in the drawer: counted 50 000 with 30 000 moved to the
    // safe leaves 20 000 for the next session. A branch with no counted session yet starts from
    // the float.
    return last ? *last->closingCounted - last->toSafe : kFloat;
}

// The cash is worked out from the records on each call and stored nowhere, so whatever adds a
// payment, refund or cash operation only has to set its tillSessionId right. Opened with 20 000, a
// cash sale of 5 000, a refund of 1 000 and 3 000 taken out give 21 000.
Tiyn Network::cashExpected(const TillSessionRec &session) const {
    Tiyn cash = session.openingCounted;
    for (const OrderRec &o : orders) {
        for (const PaymentRec &p : o.payments)
            if (p.tillSessionId == session.id && p.kind == u"CASH" && p.status == u"SUCCEEDED") cash += p.amount;
        // A refund counts in the session that paid it out, not in the one that took the payment:
        // money given back today for yesterday's sale lowers today's drawer. The refund itself
        // does not say how it was paid, so its payment is looked up in the same order, and just
        // cash ones are subtracted.
        for (const RefundRec &r : o.refunds)
            if (r.tillSessionId == session.id)
                for (const PaymentRec &p : o.payments)
                    if (p.id == r.paymentId && p.kind == u"CASH") cash -= r.amount;
    }
    // Operations hold a positive amount and a direction; the sign is applied here.
    for (const CashOpRec &op : cashOps)
        if (op.tillSessionId == session.id) cash += op.direction == u"IN" ? op.amount : -op.amount;
    return cash;
}

// Builds the X or Z report as JSON for the till tab, the session's own JSON and the printed lines.
// The filter narrows only the payment rows and salesNet; cash operations, cash lines and the
// expected cash stay those of the whole session, since the drawer cannot be split by cashier or
// hour.
QJsonObject Network::tillReportJson(const TillSessionRec &session, const Call *filters) const {
    const PaymentFilter filter = PaymentFilter::of(filters);
    QJsonArray byType;
    Tiyn salesNet = 0;
    // One row for each payment type, in the order of paymentTypes, with the orders walked again
    // for each.
    for (const PaymentTypeRec &t : paymentTypes) {
        qint64 count = 0;
        Tiyn amount = 0, refunds = 0;
        for (const OrderRec &o : orders) {
            for (const PaymentRec &p : o.payments)
                if (p.tillSessionId == session.id && p.paymentTypeId == t.id && p.status == u"SUCCEEDED" &&
                    filter.takes(o, p)) {
                    ++count;
                    amount += p.amount;
                }
            // The filter is asked about the original payment, so a refund follows the cashier and
            // the time of the sale it undoes, while the session is the refund's own.
            for (const RefundRec &r : o.refunds)
                for (const PaymentRec &p : o.payments)
                    if (p.id == r.paymentId && p.paymentTypeId == t.id && r.tillSessionId == session.id &&
                        filter.takes(o, p))
                        refunds += r.amount;
        }
        // Only types with no movement are left out. A refund of an earlier session's payment still
        // makes a row with 0 payments and a negative net, for instance 0 taken, 1 000 refunded,
        // net -1 000.
        if (count == 0 && refunds == 0) continue;
        salesNet += amount - refunds;
        byType.append(QJsonObject{{"paymentTypeId", t.id},
                                  {"displayName", t.name},
                                  {"kind", t.kind},
                                  {"payments", count},
                                  {"amount", amountText(amount)},
                                  {"refunds", amountText(refunds)},
                                  {"net", amountText(amount - refunds)}});
    }
    QJsonArray cashOperations;
    Tiyn cashIn = 0, cashOut = 0;
    // Sums operations by type, and the type's direction decides which total they join. Both totals
    // feed the cash lines below, so types without operations may be skipped without changing them.
    for (const CashTypeRec &t : cashTypes) {
        qint64 count = 0;
        Tiyn amount = 0;
        for (const CashOpRec &op : cashOps)
            if (op.tillSessionId == session.id && op.typeId == t.id) {
                ++count;
                amount += op.amount;
            }
        if (count == 0) continue;
        (t.direction == u"IN" ? cashIn : cashOut) += amount;
        cashOperations.append(QJsonObject{{"typeId", t.id}, {"name", t.name}, {"direction", t.direction},
                                          {"operations", count}, {"amount", amountText(amount)}});
    }
    const Tiyn expected = cashExpected(session);
    // CASH_SALES is found by taking the other lines away from the expected cash. Opening 20 000,
    // expected 21 000, nothing in and 3 000 out give 21 000 - 20 000 - 0 + 3 000 = 4 000, that is
    // cash sales less cash refunds. The four lines therefore add up to the expected cash; an
    // operation whose type is not in cashTypes would end up in this line.
    const QJsonArray cashLines{
        QJsonObject{{"code", "OPENING"}, {"name", "На начало смены"}, {"amount", amountText(session.openingCounted)}},
        QJsonObject{{"code", "CASH_SALES"}, {"name", "Наличные продажи"},
                    {"amount", amountText(expected - session.openingCounted - cashIn + cashOut)}},
        QJsonObject{{"code", "CASH_IN"}, {"name", "Внесения"}, {"amount", amountText(cashIn)}},
        // money out of the drawer reads negative, as the till signs it
        QJsonObject{{"code", "CASH_OUT"}, {"name", "Изъятия"}, {"amount", amountText(-cashOut)}},
    };
    // who took the session's payments, for the cashier filter
    QJsonArray cashiers;
    // Keeps each cashier to one entry, in the order of their first payment found. The list ignores
    // the filter, so choosing one cashier does not remove the others from the choice.
    QStringList seen;
    for (const OrderRec &o : orders)
        for (const PaymentRec &p : o.payments)
            if (p.tillSessionId == session.id && !p.byUserId.isEmpty() && !seen.contains(p.byUserId))
                if (const Staff *who = staffById(p.byUserId)) {
                    // Marked as seen only once the staff record is found; payments by an unknown
                    // id add no entry.
                    seen << p.byUserId;
                    cashiers.append(QJsonObject{{"userId", who->id}, {"name", who->displayName}});
                }
    // The kind follows the session's status at this moment, so the report built at the end of
    // closeTillSession is already a Z.
    QJsonObject report{{"kind", session.status == u"OPEN" ? "X" : "Z"},
                       {"byType", byType},
                       {"salesNet", amountText(salesNet)},
                       {"cashOperations", cashOperations},
                       {"cashLines", cashLines},
                       {"cashExpected", amountText(expected)},
                       {"openingLeft", amountText(session.carried)},
                       {"cashiers", cashiers}};
    // The key is present just when something was narrowed; tillReportLines takes its presence as
    // the sign to mark the print as partial.
    if (filter.any()) report.insert("filters", filter.json());
    return report;
}

// The session as the till reads it. Fields that belong to closing are left out until they have a
// value. Asking for the report walks all orders once per payment type, so lists go without it.
QJsonObject Network::tillSessionJson(const TillSessionRec &s, bool withReport) const {
    const Staff *cashier = staffById(s.userId);
    QJsonObject o{{"id", s.id},
                  {"restaurantId", s.restaurantId},
                  {"status", s.status},
                  {"blind", false},
                  {"cashierName", cashier ? cashier->displayName : QString()},
                  {"openedAt", instantText(s.openedAt)},
                  {"openingCounted", amountText(s.openingCounted)},
                  {"openingDifference", amountText(s.openingCounted - s.carried)},
                  {"previousClosingCounted", amountText(s.previousClosing)}};
    if (!s.openingReason.isEmpty()) o.insert("openingReason", s.openingReason);
    if (s.closedAt) o.insert("closedAt", instantText(*s.closedAt));
    // An optional, not a number tested against zero: a drawer counted as empty must still show
    // closingCounted 0, and an exact count a difference of 0.
    if (s.closingCounted) o.insert("closingCounted", amountText(*s.closingCounted));
    if (s.closingDifference) o.insert("closingDifference", amountText(*s.closingDifference));
    if (!s.closingReason.isEmpty()) o.insert("closingReason", s.closingReason);
    if (s.toSafe > 0)
        o.insert("toSafe", QJsonObject{{"typeId", s.toSafeTypeId}, {"amount", amountText(s.toSafe)}});
    if (!s.deductionId.isEmpty()) o.insert("deductionId", s.deductionId);
    if (!s.draftsDecision.isEmpty()) o.insert("drafts", s.draftsDecision);
    if (withReport) o.insert("report", tillReportJson(s));
    return o;
}

// The till's reading of where it stands: whether this user's shift must be opened, whether the
// branch needs a till session, and who answers for the cash now.
Reply Network::tillShift(Call &c) {
    const QString id = c.arg(0);
    if (!branch(id)) return notFound(QStringLiteral("филиал"));
    const TillSessionRec *till = openTill(id);
    // One flag drives two fields: with the shift closed "required" is true and checkInAt is null;
    // with it open the check-in is given as one hour before the moment of reading, so it moves
    // with each read.
    const bool shiftClosed = shiftRequiredFor(c.user);
    QJsonObject o{{"required", shiftClosed},
                  {"sessionRequired", sessionRequiredAt(id)},
                  {"checkInAt", shiftClosed ? QJsonValue(QJsonValue::Null)
                                            : QJsonValue(instantText(QDateTime::currentDateTimeUtc().addSecs(-3600)))},
                  {"tillSession", till ? QJsonValue(QJsonObject{{"id", till->id}, {"status", till->status}})
                                       : QJsonValue(QJsonValue::Null)},
                  {"cashOverLimit", false},
                  {"sendOnPayment", sendOnPayment},
                  {"aggregatorPaymentOrdersOnly", false},
                  {"floatAmount", amountText(kFloat)}};
    // Custody follows the session's userId, which a confirmed hand-over changes, so the name here
    // may differ from whoever opened the till. The block is absent when no till is open.
    if (till)
        if (const Staff *holder = staffById(till->userId))
            o.insert("custody", QJsonObject{{"userId", holder->id}, {"name", holder->displayName},
                                            {"amount", amountText(cashExpected(*till))}});
    return ok(o);
}

Reply Network::pendingHandovers(Call &c) {
    QJsonArray items;
    for (const HandoverRec &h : handovers) {
        if (h.status != u"PENDING") continue;
        // A hand-over knows its session but not its branch, so the branch in the path is compared
        // through the session.
        const TillSessionRec *from = nullptr;
        for (const TillSessionRec &s : tillSessions)
            if (s.id == h.fromSessionId) from = &s;
        if (!from || from->restaurantId != c.arg(0)) continue;
        QJsonObject item{{"id", h.id},
                         {"fromSessionId", h.fromSessionId},
                         {"fromUserId", h.fromUserId},
                         {"fromName", staffById(h.fromUserId)->displayName},
                         {"toUserId", h.toUserId},
                         {"toName", staffById(h.toUserId)->displayName},
                         {"fromCounted", amountText(h.counted)},
                         {"status", h.status}};
        if (!h.comment.isEmpty()) item.insert("fromComment", h.comment);
        items.append(item);
    }
    return ok(QJsonObject{{"items", items}});
}

Reply Network::handoverReceivers(Call &c) {
    QJsonArray items;
    // Every staff member but the one asking, whatever their branch; handOver refuses the same
    // person again when the choice comes back.
    for (const Staff &s : staff)
        if (s.id != c.user->id) items.append(QJsonObject{{"userId", s.id}, {"name", s.displayName}});
    return ok(QJsonObject{{"items", items}});
}

Reply Network::shiftOpenRequest(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    // the demo's administrator says yes at once: the next till-shift read finds the shift open
    shiftsClosed.remove(c.user->id);
    // The answer still says PENDING although the shift is already open, so the till goes through
    // its usual waiting step and learns the outcome by reading tillShift.
    return Reply{201, QJsonObject{{"id", newId("sor")}, {"status", "PENDING"}}};
}

// Starts a session from the cashier's count. A count that differs from what should be in the
// drawer is accepted with or without a reason; the difference is only shown in the session's JSON.
Reply Network::openTillSession(Call &c) {
    const QString id = c.arg(0);
    if (!branch(id)) return notFound(QStringLiteral("филиал"));
    // One open session per branch: tillBalance stops at the first open one it meets, so a second
    // would be left out of the balance.
    if (openTill(id)) return ruleFailure(409, QStringLiteral("TILL_ALREADY_OPEN"), QStringLiteral("Касса уже открыта"));
    const std::optional<Tiyn> counted = amountOf(c.body.value(u"countedAmount"));
    // Zero is a valid count, an empty drawer; a missing, unreadable or negative amount is refused.
    if (!counted || *counted < 0) return invalidField("countedAmount", "isNumberString", "Укажите сумму в кассе");
    TillSessionRec s;
    s.id = newId("ts");
    s.restaurantId = id;
    s.userId = c.user->id;
    s.openingCounted = *counted;
    s.openingReason = c.text("reason").trimmed();
    // Read before the append, while the list holds just the earlier sessions. Afterwards
    // tillBalance could find this very session and return its own count, and the opening
    // difference would always be 0.
    s.carried = tillBalance(id);
    // The last match wins, giving the latest closing count. It is the full count before the safe
    // took its part, while carried is what remained: with 50 000 counted and 30 000 to the safe,
    // previousClosing is 50 000 and carried 20 000.
    for (const TillSessionRec &earlier : tillSessions)
        if (earlier.restaurantId == id && earlier.closingCounted) s.previousClosing = *earlier.closingCounted;
    s.openedAt = QDateTime::currentDateTimeUtc();
    tillSessions.append(s);
    return Reply{201, tillSessionJson(s, false)};
}

// Closes in two stages: every check comes first and returns without touching anything, then drafts
// and session are changed together. A refused request leaves the session open as it was, so the
// till can correct the field and send it again. New checks belong above the draft step.
Reply Network::closeTillSession(Call &c) {
    for (TillSessionRec &s : tillSessions) {
        if (s.id != c.arg(0)) continue;
        if (s.status != u"OPEN") return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Касса уже закрыта"));
        const std::optional<Tiyn> counted = amountOf(c.body.value(u"countedAmount"));
        if (!counted || *counted < 0) return invalidField("countedAmount", "isNumberString", "Укажите сумму в кассе");
        // Negative means cash is missing: 20 500 counted against 21 000 expected is -500. The
        // value is fixed here and stored, and its sign later decides on the deduction and the
        // printed wording.
        const Tiyn difference = *counted - cashExpected(s);
        const QString reason = c.text("reason").trimmed();
        // A reason of blanks counts as none. The refusal carries the difference, so the till can
        // show it while asking.
        if (difference != 0 && reason.isEmpty())
            return ruleFailure(422, QStringLiteral("CLOSING_REASON_REQUIRED"),
                               QStringLiteral("Расхождение %1: укажите причину").arg(signedMoneyText(difference)),
                               QJsonObject{{"difference", amountText(difference)}});
        // the float left in the drawer, the rest to the branch safe: a safe-out type, and no more
        // than was counted
        Tiyn toSafe = 0;
        QString safeType;
        // Without "toSafe" nothing is moved and the whole count stays in the drawer for the next
        // session.
        if (c.body.contains(u"toSafe")) {
            const QJsonObject given = c.body.value(u"toSafe").toObject();
            // safeType is filled only by a type that matches the id, goes to the branch safe and
            // takes money out; staying empty is therefore the sign of a wrong choice.
            for (const CashTypeRec &t : cashTypes)
                if (t.id == given.value(u"typeId").toString() && t.branchSafe && t.direction == u"OUT") safeType = t.id;
            if (safeType.isEmpty()) return invalidField("toSafe.typeId", "isIn", "Выберите вид изъятия в сейф");
            const std::optional<Tiyn> amount = amountOf(given.value(u"amount"));
            // The whole count may go to the safe, but not more: with 20 500 counted, 20 500 passes
            // and 20 501 is refused, which keeps the sum left for the next session from going
            // below zero.
            if (!amount || *amount <= 0 || *amount > *counted)
                return invalidField("toSafe.amount", "max", QStringLiteral("В сейф — не больше пересчитанного: %1").arg(moneyText(*counted)));
            toSafe = *amount;
        }
        const QString drafts = c.text("drafts");
        // Leaving the field out is allowed and is recorded as no decision; once sent it must be
        // one of the two words.
        if (c.body.contains(u"drafts") && drafts != u"KEEP" && drafts != u"CANCEL")
            return invalidField("drafts", "isIn", "Черновики: KEEP или CANCEL");
        // Cancels the drafts of the whole branch, whoever made them, with the closing reason
        // passed along. KEEP and no decision leave them alone.
        if (drafts == u"CANCEL")
            for (OrderRec &o : orders)
                if (o.restaurantId == s.restaurantId && o.status == u"DRAFT") changed(o, QStringLiteral("CANCELLED"), reason);
        // From here the session counts as closed: tillBalance starts using closingCounted less
        // toSafe, so both must be set whenever the status changes.
        s.status = QStringLiteral("CLOSED");
        s.closingCounted = *counted;
        s.closingDifference = difference;
        s.closingReason = reason;
        s.toSafe = toSafe;
        s.toSafeTypeId = safeType;
        s.draftsDecision = drafts;
        // the demo network holds a cashier to a shortage: it is recorded against their pay
        if (difference < 0) s.deductionId = newId("ded");
        s.closedAt = QDateTime::currentDateTimeUtc();
        // The fields are all in place by now, so the answer carries the finished Z report.
        return ok(tillSessionJson(s, true));
    }
    return notFound(QStringLiteral("кассовая смена"));
}

Reply Network::currentTillSession(Call &c) {
    // No open session is a normal answer, a null "session" with a success status, not a "not
    // found".
    const TillSessionRec *s = openTill(c.arg(0));
    // the open session comes with its X report, as the till tab shows it
    return ok(QJsonObject{{"session", s ? QJsonValue(tillSessionJson(*s, true)) : QJsonValue(QJsonValue::Null)}});
}

Reply Network::tillSessionList(Call &c) {
    QJsonArray items;
    // Newest first, by walking the list backwards. The index is signed, so an empty list starts at
    // -1 and the loop does not run.
    for (qsizetype i = tillSessions.size() - 1; i >= 0; --i)
        if (tillSessions[i].restaurantId == c.queryValue("restaurantId")) items.append(tillSessionJson(tillSessions[i], false));
    return ok(QJsonObject{{"items", items}});
}

Reply Network::tillReport(Call &c) {
    // The call itself is handed on as the source of the filter; a request without filter keys
    // gives the whole report.
    for (const TillSessionRec &s : tillSessions)
        if (s.id == c.arg(0)) return ok(tillReportJson(s, &c));
    return notFound(QStringLiteral("кассовая смена"));
}

// Turns the JSON report into text lines, so the print and the screen come from the same figures.
// Amounts are read back from their JSON text, with 0 for one that cannot be read.
QStringList Network::tillReportLines(const TillSessionRec &s, const Call *filters) const {
    const QJsonObject report = tillReportJson(s, filters);
    const bool closed = s.status != u"OPEN";
    const Branch *b = branch(s.restaurantId);
    const Staff *cashier = staffById(s.userId);
    const QString rule = QStringLiteral("--------------------------------");
    QStringList lines{closed ? QStringLiteral("Z-отчёт") : QStringLiteral("X-отчёт")};
    if (b) lines << b->name;
    if (cashier) lines << QStringLiteral("Кассир: %1").arg(cashier->displayName);
    lines << QStringLiteral("Смена открыта: %1").arg(localTimeText(s.openedAt));
    if (s.closedAt) lines << QStringLiteral("Смена закрыта: %1").arg(localTimeText(*s.closedAt));
    lines << QStringLiteral("Напечатано: %1").arg(localTimeText(QDateTime::currentDateTimeUtc()));
    // Warns on paper that the payment rows are a selection; the drawer figures further down still
    // cover the whole session.
    if (report.contains(u"filters")) lines << QStringLiteral("Отчёт по выбранному");
    lines << rule << QStringLiteral("По видам оплаты:");
    const QJsonArray byType = report.value(u"byType").toArray();
    if (byType.isEmpty()) lines << QStringLiteral("оплат нет");
    for (const QJsonValue &v : byType) {
        const QJsonObject t = v.toObject();
        // The row shows the net with the number of payments, and refunds are added only if there
        // were some: 5 000 taken and 1 000 given back read as 4 000, payments 1, refunds minus 1
        // 000.
        QString line = QStringLiteral("%1: %2 (оплат: %3)")
                           .arg(t.value(u"displayName").toString(), moneyText(amountOf(t.value(u"net")).value_or(0)))
                           .arg(t.value(u"payments").toInteger());
        if (const Tiyn refunds = amountOf(t.value(u"refunds")).value_or(0); refunds > 0)
            line += QStringLiteral(", возвраты %1").arg(moneyText(-refunds));
        lines << line;
    }
    lines << QStringLiteral("Всего за смену: %1").arg(moneyText(amountOf(report.value(u"salesNet")).value_or(0)));
    lines << rule;
    for (const QJsonValue &v : report.value(u"cashLines").toArray()) {
        const QJsonObject line = v.toObject();
        const Tiyn amount = amountOf(line.value(u"amount")).value_or(0);
        // The opening sum is a state of the drawer and is printed without a plus; the other lines
        // are movements and carry their sign.
        lines << QStringLiteral("%1: %2").arg(line.value(u"name").toString(),
                                              line.value(u"code").toString() == u"OPENING" ? moneyText(amount)
                                                                                         : signedMoneyText(amount));
    }
    const Tiyn expected = cashExpected(s);
    lines << QStringLiteral("Должно быть в кассе: %1").arg(moneyText(expected));
    if (closed && s.closingCounted) {
        // The difference stored at closing is preferred, so the print repeats what the cashier was
        // told then; it is worked out anew only if none was stored.
        const Tiyn difference = s.closingDifference.value_or(*s.closingCounted - expected);
        lines << QStringLiteral("Пересчитали: %1").arg(moneyText(*s.closingCounted));
        if (difference < 0)
            lines << QStringLiteral("Недостача: %1").arg(moneyText(difference));
        else if (difference > 0)
            lines << QStringLiteral("Излишек: %1").arg(signedMoneyText(difference));
        else
            lines << QStringLiteral("Расхождения нет");
        if (!s.closingReason.isEmpty()) lines << QStringLiteral("Причина: %1").arg(s.closingReason);
        if (!s.deductionId.isEmpty()) lines << QStringLiteral("Недостача удержана из зарплаты кассира");
        if (s.toSafe > 0) lines << QStringLiteral("В сейф филиала: %1").arg(moneyText(s.toSafe));
        // The same sum that tillBalance gives as the start of the next session.
        lines << QStringLiteral("Осталось в кассе: %1").arg(moneyText(*s.closingCounted - s.toSafe));
    }
    return lines;
}

Reply Network::printTillReport(Call &c) {
    // Nothing is sent to a printer here: "printed" is false and the lines go back in the answer.
    for (const TillSessionRec &s : tillSessions)
        if (s.id == c.arg(0))
            return ok(QJsonObject{{"printed", false}, {"lines", QJsonArray::fromStringList(tillReportLines(s, &c))}});
    return notFound(QStringLiteral("кассовая смена"));
}

Reply Network::tillOperations(Call &c) {
    // the row the cashier tapped: a payment type, or a cash line ("CASH_SALES", "CASH_IN", "CASH_OUT")
    const PaymentFilter filter = PaymentFilter::of(&c);
    // With no line named, the filter alone decides what is listed.
    const QString line = c.queryValue("line");
    // Payments are listed without a line or for CASH_SALES; in the second case the loop below
    // keeps just the cash ones.
    const bool payments = line.isEmpty() || line == u"CASH_SALES";
    // Cash movements have no order type, payment type or cashier to match, so any filter hides
    // them unless their line is named outright. CASH_IN lists only movements in; a line not known
    // here, such as OPENING, gives an empty list.
    const bool movements = (line.isEmpty() && !filter.any()) || line == u"CASH_IN" || line == u"CASH_OUT";
    QJsonArray items;
    // Refunds get no rows of their own, so these amounts add up to the gross sum, not the net.
    // Rows come order by order and movements follow after them; nothing is sorted by time.
    for (const OrderRec &o : orders)
        for (const PaymentRec &p : o.payments)
            if (payments && p.tillSessionId == c.arg(0) && p.status == u"SUCCEEDED" && filter.takes(o, p) &&
                (line.isEmpty() || p.kind == u"CASH"))
                items.append(QJsonObject{{"id", p.id},
                                         {"kind", "PAYMENT"},
                                         {"at", instantText(p.at)},
                                         {"title", QStringLiteral("Заказ №%1").arg(o.number)},
                                         {"detail", p.paymentTypeName},
                                         {"amount", amountText(p.amount)},
                                         {"orderId", o.id}});
    // Comparing the two conditions for equality covers both lines at once: for CASH_OUT the left
    // side is false, so it matches the operations whose direction is not IN. Money out is listed
    // as a negative amount.
    for (const CashOpRec &op : cashOps)
        if (movements && op.tillSessionId == c.arg(0) &&
            (line.isEmpty() || (line == u"CASH_IN") == (op.direction == u"IN")))
            items.append(QJsonObject{{"id", op.id},
                                     {"kind", "CASH_OPERATION"},
                                     {"at", instantText(op.at)},
                                     {"title", op.typeName},
                                     {"amount", amountText(op.direction == u"IN" ? op.amount : -op.amount)},
                                     {"comment", op.comment}});
    return ok(QJsonObject{{"items", items}});
}

// Any till gets an empty list in the usual "items" form.
Reply Network::tillMixup(Call &) { return ok(QJsonObject{{"items", QJsonArray{}}}); }

// Records the sender's count and the person meant to take the till. The session does not move yet:
// the sender stays responsible, and stays the session's userId, until answerHandover confirms.
Reply Network::handOver(Call &c) {
    for (const TillSessionRec &s : tillSessions) {
        if (s.id != c.arg(0)) continue;
        if (s.status != u"OPEN") return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Касса закрыта"));
        // Ownership and an already waiting hand-over are settled before the fields are looked at,
        // so a user who may not hand over gets that answer whatever they typed.
        if (std::optional<Reply> refused = handOverRefusal(s, c)) return *refused;
        const Staff *to = staffById(c.text("toUserId"));
        if (!to || to->id == c.user->id) return invalidField("toUserId", "isIn", "Выберите, кому передать кассу");
        const std::optional<Tiyn> counted = amountOf(c.body.value(u"countedAmount"));
        if (!counted || *counted < 0) return invalidField("countedAmount", "isNumberString", "Укажите сумму в кассе");
        // The values fill the record in the order of its members, so a member added in front of
        // the comment would shift them. The status is not given and starts at the record's
        // default.
        HandoverRec h{newId("ho"), s.id, c.user->id, to->id, *counted, c.text("comment").trimmed()};
        handovers.append(h);
        return Reply{201, QJsonObject{{"id", h.id},
                                      {"fromSessionId", h.fromSessionId},
                                      {"fromUserId", h.fromUserId},
                                      {"fromName", c.user->displayName},
                                      {"toUserId", to->id},
                                      {"toName", to->displayName},
                                      {"fromCounted", amountText(h.counted)},
                                      {"status", h.status}}};
    }
    return notFound(QStringLiteral("кассовая смена"));
}

// Only the cashier the till stands on hands it over, and one hand-over of a till waits at a time.
std::optional<Reply> Network::handOverRefusal(const TillSessionRec &session, const Call &c) const {
    if (session.userId != c.user->id) return forbidden(QStringLiteral("Кассу передаёт тот, за кем она числится"));
    // Decided hand-overs do not block: after a decline or a cancel the cashier may offer the till
    // again.
    for (const HandoverRec &h : handovers)
        if (h.fromSessionId == session.id && h.status == u"PENDING")
            return failure(409, QStringLiteral("HANDOVER_PENDING"), QStringLiteral("Передача этой кассы уже ждёт ответа"));
    return std::nullopt;
}

// The receiver's own count; one that differs from what is handed over needs a reason.
std::optional<Reply> Network::takeRefusal(const HandoverRec &h, const Call &c) const {
    const std::optional<Tiyn> counted = amountOf(c.body.value(u"countedAmount"));
    if (!counted || *counted < 0) return invalidField("countedAmount", "isNumberString", "Укажите сумму в кассе");
    // Compared with the sender's count, not with cashExpected: 20 900 against 21 000 handed over
    // needs a reason, but cash already missing before the hand-over shows up only when the session
    // is closed.
    if (*counted != h.counted && c.text("reason").trimmed().isEmpty())
        return invalidField("reason", "isNotEmpty", "Пересчёт не совпал с переданным: укажите причину");
    return std::nullopt;
}

// Settles a waiting hand-over; the path's third segment names the step. Cancelling belongs to the
// sender, the other steps to the receiver.
Reply Network::answerHandover(Call &c) {
    for (HandoverRec &h : handovers) {
        if (h.id != c.arg(0)) continue;
        // A decision is final. A repeated request, even the same one, meets this refusal and
        // cannot move the till twice.
        if (h.status != u"PENDING") return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Передача уже решена"));
        const QString step = c.segments.value(2);
        if (step == u"cancel") {
            if (c.user->id != h.fromUserId) return forbidden(QStringLiteral("Отменить может только передающий"));
            h.status = QStringLiteral("CANCELLED");
        } else {
            if (c.user->id != h.toUserId) return forbidden(QStringLiteral("Передача адресована другому сотруднику"));
            if (step == u"decline" && c.text("reason").trimmed().isEmpty())
                return invalidField("reason", "isNotEmpty", "Укажите причину");
            // Checked before the status changes, so a refused count leaves the hand-over waiting
            // and the receiver can send it again.
            if (step == u"confirm")
                if (std::optional<Reply> refused = takeRefusal(h, c)) return *refused;
            h.status = step == u"confirm" ? QStringLiteral("CONFIRMED") : QStringLiteral("DECLINED");
            // Only here does the till change hands. The session goes on with the same id, opening
            // count and payments; its userId decides who may hand it over next, whose name the
            // report prints and who has custody in tillShift.
            if (step == u"confirm")
                for (TillSessionRec &s : tillSessions)
                    if (s.id == h.fromSessionId) s.userId = h.toUserId;
        }
        return ok(QJsonObject{{"id", h.id}, {"status", h.status}});
    }
    return notFound(QStringLiteral("передача кассы"));
}

// ---- cash operations ----

QJsonObject Network::cashOpJson(const CashOpRec &op) const {
    const Staff *by = staffById(op.byUserId);
    QJsonArray photos;
    // The operation keeps just the number of photos, so their ids are built from its own id and a
    // position: two photos end in "-photo-0" and "-photo-1".
    for (int i = 0; i < op.photos; ++i) photos.append(QJsonObject{{"id", QStringLiteral("%1-photo-%2").arg(op.id).arg(i)}});
    QJsonObject o{{"id", op.id},
                  {"number", op.number},
                  {"typeName", op.typeName},
                  {"direction", op.direction},
                  {"amount", amountText(op.amount)},
                  {"status", "DONE"},
                  {"createdByName", by ? by->displayName : QString()},
                  {"occurredAt", instantText(op.at)},
                  {"photos", photos}};
    if (!op.comment.isEmpty()) o.insert("comment", op.comment);
    if (!op.counterparty.isEmpty()) o.insert("counterparty", op.counterparty);
    // The balance is the session's cash at the time of reading, not right after the operation, so
    // an older operation shows a new figure once more cash has moved.
    for (const TillSessionRec &s : tillSessions)
        if (s.id == op.tillSessionId) o.insert("tillBalance", amountText(cashExpected(s)));
    return o;
}

Reply Network::cashOperationTypes(Call &) {
    QJsonArray items;
    for (const CashTypeRec &t : cashTypes) items.append(cashTypeJson(t));
    return ok(QJsonObject{{"items", items}});
}

Reply Network::cashOperations(Call &c) {
    QJsonArray items;
    // Takes the branch's operations from all its sessions, oldest first.
    for (const CashOpRec &op : cashOps)
        if (op.restaurantId == c.queryValue("restaurantId")) items.append(cashOpJson(op));
    return ok(QJsonObject{{"items", items}});
}

// Checks the right, the type, the amount and what the type demands before it looks for the till,
// then records the operation. The drawer has no balance to update: cashExpected picks the
// operation up from the list.
Reply Network::createCashOperation(Call &c) {
    const QString restaurantId = c.arg(0);
    if (!branch(restaurantId)) return notFound(QStringLiteral("филиал"));
    if (!c.user->permissions.contains(QStringLiteral("cash.operation")))
        return forbidden(QStringLiteral("Нет права на кассовые операции"));
    const CashTypeRec *type = nullptr;
    for (const CashTypeRec &t : cashTypes)
        if (t.id == c.text("typeId")) type = &t;
    if (!type) return invalidField("typeId", "isIn", "Выберите вид операции");
    const std::optional<Tiyn> amount = amountOf(c.body.value(u"amount"));
    // The amount is positive for both directions; the type says whether it comes in or goes out.
    if (!amount || *amount <= 0) return invalidField("amount", "isNumberString", "Укажите сумму");
    if (type->commentRequired && c.text("comment").trimmed().isEmpty())
        return invalidField("comment", "isNotEmpty", "Для этой операции нужен комментарий");
    if (type->counterpartyKind == u"EMPLOYEE" && !staffById(c.text("employeeId")))
        return invalidField("employeeId", "isIn", "Выберите сотрудника");
    // Looked up for every type, but its absence matters only where the type demands a supplier.
    const SupplierRec *supplier = nullptr;
    for (const SupplierRec &s : suppliers)
        if (s.id == c.text("supplierId")) supplier = &s;
    if (type->counterpartyKind == u"SUPPLIER" && !supplier)
        return invalidField("supplierId", "isIn", "Выберите поставщика");
    if (type->photoMandatory && c.text("photoId").isEmpty())
        return ruleFailure(422, QStringLiteral("CASH_PHOTO_REQUIRED"), QStringLiteral("Нужно фото документа"));
    // A type without a limit never exceeds it, and the limit itself is still allowed: with 10 000
    // set, 10 000 passes and 10 001 needs approval.
    const bool overLimit = type->limit && *amount > *type->limit;
    // A user who may approve operations needs no approval from anyone else. For others
    // checkApproval returns the refusal to send, or nothing when the approval holds.
    if ((type->approvalRequired || overLimit) && !c.user->permissions.contains(QStringLiteral("operation.approve"))) {
        if (const auto refused = checkApproval(c.body.value(u"approval"))) return *refused;
    }
    // The operation must belong to an open session, or no report would count it.
    TillSessionRec *till = openTill(restaurantId);
    if (!till) return ruleFailure(422, QStringLiteral("TILL_SESSION_REQUIRED"), QStringLiteral("Сначала откройте кассу"));
    // The drawer cannot go below zero; taking out exactly what it holds is allowed.
    if (type->direction == u"OUT" && *amount > cashExpected(*till))
        return ruleFailure(422, QStringLiteral("NOT_ENOUGH_CASH"),
                           QStringLiteral("В кассе только %1").arg(moneyText(cashExpected(*till))));
    CashOpRec op;
    op.id = newId("co");
    // Numbers run through all branches by the length of the list, so they stay unique only while
    // operations are never removed.
    op.number = cashOps.size() + 1;
    op.restaurantId = restaurantId;
    op.typeId = type->id;
    op.typeName = type->name;
    op.direction = type->direction;
    op.amount = *amount;
    op.comment = c.text("comment").trimmed();
    if (const Staff *employee = staffById(c.text("employeeId"))) op.counterparty = employee->displayName;
    // Set after the employee, so the supplier's name stands if the request carries both.
    if (supplier) op.counterparty = supplier->name;
    // Paying a supplier's bill lowers what remains of it, stopping at zero: 8 000 paid on 5 000
    // leaves 0. The full amount still leaves the drawer.
    if (!c.text("obligationId").isEmpty())
        for (SupplierItemRec &item : supplierItems)
            if (item.id == c.text("obligationId")) item.remaining = std::max<Tiyn>(0, item.remaining - *amount);
    op.byUserId = c.user->id;
    op.tillSessionId = till->id;
    // A photo sent beforehand is counted as the first one; cashOperationPhoto adds to the count
    // later.
    op.photos = c.text("photoId").isEmpty() ? 0 : 1;
    op.at = QDateTime::currentDateTimeUtc();
    // Appended before the answer is built, so the tillBalance in it already includes this
    // operation.
    cashOps.append(op);
    return Reply{201, cashOpJson(op)};
}

Reply Network::cashPhoto(Call &c) {
    if (!c.contentType.startsWith("image/")) return invalidField("file", "isMimeType", "Нужна фотография");
    // The picture itself is not kept here; the till passes the id on as "photoId" when it creates
    // the operation.
    return Reply{201, QJsonObject{{"photoId", newId("ph")}}};
}

Reply Network::cashOperationPhoto(Call &c) {
    for (CashOpRec &op : cashOps)
        if (op.id == c.arg(0)) {
            if (!c.contentType.startsWith("image/")) return invalidField("file", "isMimeType", "Нужна фотография");
            // Adding a photo raises the count, and cashOpJson then lists one more id.
            ++op.photos;
            return ok(cashOpJson(op));
        }
    return notFound(QStringLiteral("кассовая операция"));
}

Reply Network::printCashSlip(Call &c) {
    // As with the till report, the slip's lines are returned for the caller and nothing is printed
    // here.
    for (const CashOpRec &op : cashOps)
        if (op.id == c.arg(0))
            return ok(QJsonObject{{"printed", false},
                                  {"lines", QJsonArray{QStringLiteral("%1 №%2").arg(op.typeName).arg(op.number),
                                                       QStringLiteral("Сумма: %1").arg(moneyText(op.amount)),
                                                       instantText(op.at)}}});
    return notFound(QStringLiteral("кассовая операция"));
}

Reply Network::cashApproval(Call &c) {
    ApprovalRec a;
    a.id = newId("apr");
    a.kind = QStringLiteral("CASH_OPERATION");
    a.restaurantId = c.arg(0);
    // The whole body is kept with the request, so whoever decides can see the operation it was
    // asked for. No cash moves and no till is needed at this point.
    a.request = c.body;
    a.requestedBy = c.user->id;
    a.at = QDateTime::currentDateTimeUtc();
    approvals.insert(a.id, a);
    return Reply{201, QJsonObject{{"id", a.id}, {"kind", a.kind}, {"status", a.status}}};
}

Reply Network::emptyItems(Call &) { return ok(QJsonObject{{"items", QJsonArray{}}}); }

Reply Network::tillEmployees(Call &c) {
    // Both sides are lowered, so case does not matter, and the text may stand anywhere in the
    // name. An empty search lists everyone.
    const QString q = c.queryValue("q").toLower();
    QJsonArray items;
    for (const Staff &s : staff)
        if (q.isEmpty() || s.displayName.toLower().contains(q))
            items.append(QJsonObject{{"id", s.id}, {"fullName", s.displayName}, {"position", s.roleName}});
    return ok(QJsonObject{{"items", items}});
}

// Totals the branch's successful payments by method, across all its till sessions. Refunds come
// from the sum kept on each payment, unlike the till report, which goes through the refund
// records.
Reply Network::paymentReport(Call &c) {
    const QString restaurantId = c.queryValue("restaurantId");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QMap<QString, QJsonObject> byMethod;
    Tiyn all = 0, net = 0;
    for (const OrderRec &o : orders) {
        if (o.restaurantId != restaurantId) continue;
        for (const PaymentRec &p : o.payments) {
            if (p.status != u"SUCCEEDED") continue;
            // The map's entry is the running total. A new method starts as an empty object whose
            // missing amounts read as 0; payments of 1 000 and 2 000 with 500 refunded end as
            // amount 3 000, refunds 500, net 2 500.
            QJsonObject &m = byMethod[p.method];
            const Tiyn amount = amountOf(m.value(u"amount")).value_or(0) + p.amount;
            const Tiyn refunds = amountOf(m.value(u"refunds")).value_or(0) + p.refunded;
            // The old payment count is read from the entry while the new object is being built,
            // before the assignment replaces it.
            m = QJsonObject{{"method", p.method},
                            {"payments", m.value(u"payments").toInt() + 1},
                            {"amount", amountText(amount)},
                            {"refunds", amountText(refunds)},
                            {"net", amountText(amount - refunds)}};
            all += p.amount;
            net += p.amount - p.refunded;
        }
    }
    QJsonArray methods;
    // The map is ordered by key, so methods come sorted by their code and not by first use.
    for (const QJsonObject &m : byMethod) methods.append(m);
    return ok(QJsonObject{{"businessDate", today},
                          {"methods", methods},
                          {"kaspiTransfers", amountText(0)},
                          {"amount", amountText(all)},
                          {"net", amountText(net)},
                          {"cashiers", QJsonArray{}}});
}

Reply Network::financialAccounts(Call &c) {
    QJsonArray items;
    const QString restaurantId = c.queryValue("restaurantId");
    // An unknown branch gives an empty list rather than an error.
    if (const Branch *b = branch(restaurantId)) {
        // The till's account shows the running cash while a session is open and what the last
        // closing left otherwise. The safe below is listed without a balance.
        items.append(QJsonObject{{"id", "fa-" + restaurantId + "-till"},
                                 {"name", QStringLiteral("Касса — %1").arg(b->name)},
                                 {"type", "CASH_REGISTER"},
                                 {"balance", amountText(tillBalance(restaurantId))}});
        items.append(QJsonObject{{"id", "fa-" + restaurantId + "-safe"}, {"name", "Сейф филиала"}, {"type", "SAFE"}});
        appendCourierAccounts(items, restaurantId);
    }
    return ok(QJsonObject{{"items", items}});
}

// ---- staff shifts and the check-in point ----

void Network::seedCheckinPoint() {
    // Needs the branches to be in place already, since the point is bound to the first of them.
    const Device point{newId("dev"), QString(), QStringLiteral("Точка отметки у входа"), QStringLiteral("CHECKIN_POINT"),
                       branches.first().id};
    devices.append(point);
    pointPairingCode = QStringLiteral("POINT-2026");
    // Ties the pairing code to the device's id, so the code leads to this point when it is
    // entered.
    agentCodes.insert(pointPairingCode, point.id);
}

// A shift counts as open unless the user is in shiftsClosed; without a user nothing is required.
bool Network::shiftRequiredFor(const Staff *user) const { return user && shiftsClosed.contains(user->id); }

bool Network::sessionRequiredAt(const QString &restaurantId) { return !openTill(restaurantId); }

// A new code every 30 s by the server's clock; the branch's name goes with it.
Reply Network::shiftQr(Call &c) {
    if (c.device->kind != u"CHECKIN_POINT") return forbidden(QStringLiteral("Устройство не точка отметки"));
    const Branch *b = branch(c.device->restaurantId);
    // Whole division numbers the half-minutes: second 95 falls in window 3, which runs from 90 to
    // 119, and refreshAt is then (3 + 1) * 30 = 120.
    const qint64 window = QDateTime::currentSecsSinceEpoch() / 30;
    // The code depends only on the branch and the window, so repeated reads within one window give
    // the same code and nothing has to be stored.
    const QByteArray seed = (c.device->restaurantId + u':' + QString::number(window)).toUtf8();
    // The first 16 hex digits, eight bytes of the digest, keep the QR text short.
    const QString code = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16));
    return ok(QJsonObject{{"qr", QStringLiteral("tolvu-shift:%1:%2").arg(c.device->restaurantId, code)},
                          {"restaurantId", c.device->restaurantId},
                          {"restaurantName", b ? b->name : QString()},
                          {"refreshAt", instantText(QDateTime::fromSecsSinceEpoch((window + 1) * 30, Qt::UTC))},
                          {"mode", "ROTATING"}});
}

QStringList Network::checkinBanner() const {
    // The code is set by seedCheckinPoint; before that the line ends empty.
    return {QStringLiteral("  check-in point code:    %1").arg(pointPairingCode)};
}

// ---- guests and delivery ----

Reply Network::customers(Call &c) {
    const QString phone = c.queryValue("phone");
    QJsonArray items;
    // One regular guest is known, by the exact phone text; any other number gets an empty list, as
    // a new guest would.
    if (phone == u"+77070000077")
        items.append(QJsonObject{{"id", "cu-regular"}, {"phone", phone}, {"name", "Постоянный гость"},
                                 {"addresses", savedAddresses(QStringLiteral("cu-regular"))}});
    return ok(QJsonObject{{"items", items}});
}

Reply Network::guestNotesOf(Call &c) {
    QJsonArray items;
    // Notes are stored as ready JSON, so the guest is matched by the customerId field inside each,
    // and they come oldest first.
    for (const QJsonObject &n : guestNotes)
        if (n.value(u"customerId").toString() == c.arg(0)) items.append(n);
    return ok(QJsonObject{{"items", items}});
}

Reply Network::addGuestNote(Call &c) {
    if (c.text("text").trimmed().isEmpty()) return invalidField("text", "isNotEmpty", "Напишите заметку");
    // The stored note and the answer are the same object, so the till shows at once what
    // guestNotesOf will return later.
    const QJsonObject note{{"id", newId("gn")},
                           {"customerId", c.arg(0)},
                           {"text", c.text("text").trimmed()},
                           {"authorName", c.user->displayName},
                           {"createdAt", instantText(QDateTime::currentDateTimeUtc())}};
    guestNotes.append(note);
    return Reply{201, note};
}

}  // namespace tolvu::standin
