// The cash area of the stand-in: suppliers with their open items and payments, the accounts
// money can come from, the drawer, and couriers' cash with their reported transfers.

#include "tools/standin/standin_network.h"

#include <QRegularExpression>

namespace tolvu::standin {

namespace {

// Keeps supplier debts and couriers' cash in lists held by Network and answers the till's requests
// from them. Sums are whole Tiyn, 100 to a tenge, and become text only in replies. A supplier's
// balance is not stored: it is summed from the remaining amounts of the supplier's items, so a
// payment changes it by lowering items or adding a negative one. Handlers that move money make
// their checks first and change the lists afterwards, so a refused request leaves them as they
// were. Supplier payments and accepted courier cash are also written to cashOps under the open
// till session.
Tiyn tenge(qint64 whole) { return whole * 100; }

}  // namespace

// Cash types are appended to what the list already holds, while the other lists are replaced. A
// second call would therefore add the three types again but leave single copies of the suppliers,
// items and accounts.
void Network::seedCash() {
    // This is the seeded type that paySupplier accepts, since it looks for the SUPPLIER
    // counterparty as well as the id. Its limit is 300000 tenge, kept as 30000000 Tiyn.
    cashTypes.append(CashTypeRec{"ct-supplier", "Оплата поставщику", "OUT", "SUPPLIER", false, false, tenge(300000),
                                 false, false, "Закупки", "Поставщику за товар по накладной"});
    cashTypes.append(CashTypeRec{"ct-receipt", "Хозяйственные расходы", "OUT", "NONE", false, false, std::nullopt,
                                 false, true, "Хозтовары"});
    cashTypes.append(CashTypeRec{
        "ct-return-in", "Возврат подотчёта", "IN", "NONE", false, false, std::nullopt, false, false, {}, {}, true});
    suppliers = {
        SupplierRec{"sp-water", "ООО «Таза Су»", "+77015550101"},
        SupplierRec{"sp-milk", "ТОО «Молочный двор»", "+77015550202"},
        SupplierRec{"sp-bread", "ИП Бекова (хлеб)", "+77015550303"},
    };
    // The water supplier starts with 4000 + 12500 = 16500 tenge owed, of which only the invoice
    // shows among its obligations. The bread supplier has no items, so its balance is zero.
    supplierItems = {
        SupplierItemRec{"sd-open-water", "sp-water", "OPENING", "Начальный остаток", "2026-01-01", {}, tenge(4000)},
        SupplierItemRec{"sd-water-17", "sp-water", "INVOICE", "Накладная", "2026-03-02", "17", tenge(12500)},
        SupplierItemRec{"sd-milk-5", "sp-milk", "INVOICE", "Накладная", "2026-03-04", "5", tenge(36000)},
    };
    courierCash = {
        CourierCashRec{"fa-r-abay-courier-erlan", "r-abay", "u-courier-erlan", "Ерлан Нуров", tenge(12500)},
        CourierCashRec{"fa-r-abay-courier-asel", "r-abay", "u-courier-asel", "Асель Каримова", 0},
    };
    // The transfer is PENDING, the one status that can still be confirmed or rejected, and was
    // created 1800 seconds, or half an hour, ago.
    settlements = {
        SettlementRec{"cs-kaspi-1", "r-abay", "u-courier-asel", "Асель Каримова", "KASPI_GOLD_TRANSFER", tenge(8400),
                      "KG-5521", "PENDING", QDateTime::currentDateTimeUtc().addSecs(-1800)},
    };
}

QJsonObject Network::settlementJson(const SettlementRec &s) const {
    QJsonObject o{{"id", s.id},
                  {"courierUserId", s.courierUserId},
                  {"courierName", s.courierName},
                  {"method", s.method},
                  {"amount", amountText(s.amount)},
                  {"status", s.status},
                  {"createdAt", instantText(s.createdAt)}};
    // Cash handed to the till gets no reference in acceptCourierCash, so the key is absent there
    // instead of empty.
    if (!s.reference.isEmpty()) o.insert("reference", s.reference);
    return o;
}

// Adds to the caller's array and keeps what is already in it. Accounts with a zero balance are
// listed too.
void Network::appendCourierAccounts(QJsonArray &items, const QString &restaurantId) const {
    for (const CourierCashRec &a : courierCash)
        if (a.restaurantId == restaurantId)
            items.append(QJsonObject{{"id", a.accountId},
                                     {"name", a.name},
                                     {"type", "COURIER_CASH"},
                                     {"holderUserId", a.courierUserId},
                                     {"balance", amountText(a.balance)}});
}

// The sum is signed. With 16500 tenge open and an advance item of -3500, the result is 13000; a
// supplier with advances alone comes out negative, and one without items gives 0.
Tiyn Network::supplierBalance(const QString &supplierId) const {
    Tiyn owed = 0;
    for (const SupplierItemRec &item : supplierItems)
        if (item.supplierId == supplierId) owed += item.remaining;
    return owed;
}

// ---- suppliers ----

Reply Network::tillSuppliers(Call &c) {
    // An empty query lists every supplier. Otherwise both sides are lowercased and the query may
    // stand anywhere in the name.
    const QString q = c.queryValue("q").toLower();
    QJsonArray items;
    for (const SupplierRec &s : suppliers)
        if (q.isEmpty() || s.name.toLower().contains(q)) items.append(QJsonObject{{"id", s.id}, {"name", s.name}});
    return ok(QJsonObject{{"items", items}});
}

// Lists invoices that still need paying. Opening lines are left out by kind, while advances and
// fully paid items drop out because their remaining amount is not above zero.
Reply Network::supplierObligations(Call &c) {
    QJsonArray items;
    for (const SupplierItemRec &item : supplierItems)
        if (item.supplierId == c.arg(1) && item.kind != u"OPENING" && item.remaining > 0)
            items.append(QJsonObject{{"id", item.id},
                                     {"title", item.title + QStringLiteral(" № ") + item.externalNo},
                                     {"remaining", amountText(item.remaining)},
                                     {"dueDate", item.date}});
    return ok(QJsonObject{{"items", items}});
}

// Unlike supplierObligations, this includes opening lines. Advances are not listed but do count in
// the balance, so the balance can be lower than the sum of the rows.
Reply Network::supplierOpenItems(Call &c) {
    QJsonArray items;
    for (const SupplierItemRec &item : supplierItems) {
        if (item.supplierId != c.arg(1) || item.remaining <= 0) continue;
        // A record keeps only what is left to pay, so both amount and remaining carry that figure,
        // even after a partial payment.
        QJsonObject o{{"kind", item.kind},
                      {"id", item.id},
                      {"title", item.title},
                      {"date", item.date},
                      {"amount", amountText(item.remaining)},
                      {"remaining", amountText(item.remaining)}};
        if (!item.externalNo.isEmpty()) o.insert("externalNo", item.externalNo);
        items.append(o);
    }
    return ok(QJsonObject{{"items", items}, {"balance", amountText(supplierBalance(c.arg(1)))}});
}

// Takes cash from the open till for a known or a new supplier. The amount is split into parts put
// on open items and a rest kept as an advance. Checks run from the request's fields to approval,
// then the till and the allocations, and the first failure decides the reply.
Reply Network::paySupplier(Call &c) {
    const QString restaurantId = c.arg(0);
    if (!branch(restaurantId)) return notFound(QStringLiteral("филиал"));
    if (!c.user->permissions.contains(QStringLiteral("cash.operation")))
        return forbidden(QStringLiteral("Нет права на кассовые операции"));
    // Both the id and the SUPPLIER counterparty must match, so another withdrawal type cannot be
    // used here even if its id exists.
    const CashTypeRec *type = nullptr;
    for (const CashTypeRec &t : cashTypes)
        if (t.id == c.text("typeId") && t.counterpartyKind == u"SUPPLIER") type = &t;
    if (!type) return invalidField("typeId", "isIn", "Выберите тип изъятия");
    const std::optional<Tiyn> amount = amountOf(c.body.value(u"amount"));
    if (!amount || *amount <= 0) return invalidField("amount", "isNumberString", "Укажите сумму");
    // A known supplierId wins when both it and newSupplier are sent, and no supplier is added
    // then. The photo and phone checks below still apply, because they look only at whether
    // newSupplier is filled.
    const QJsonObject fresh = c.body.value(u"newSupplier").toObject();
    const SupplierRec *known = nullptr;
    for (const SupplierRec &s : suppliers)
        if (s.id == c.text("supplierId")) known = &s;
    if (!known && fresh.isEmpty()) return invalidField("supplierId", "isIn", "Выберите поставщика");
    if (!fresh.isEmpty() && c.text("photoId").isEmpty())
        return ruleFailure(422, QStringLiteral("CASH_PHOTO_REQUIRED"), QStringLiteral("Нужно фото чека"));
    if (!fresh.isEmpty() &&
        !QRegularExpression(QStringLiteral("^\\+7\\d{10}$")).match(fresh.value(u"phone").toString()).hasMatch())
        return invalidField("newSupplier.phone", "matches", "Телефон: +7 и 10 цифр");
    // The limit itself is still allowed: with 300000 tenge, a payment of 300000 passes and one
    // Tiyn more needs approval. A user who holds operation.approve needs none from anyone else.
    const bool overLimit = type->limit && *amount > *type->limit;
    if ((type->approvalRequired || overLimit) && !c.user->permissions.contains(QStringLiteral("operation.approve"))) {
        if (const auto refused = checkApproval(c.body.value(u"approval"))) return *refused;
    }
    TillSessionRec *till = openTill(restaurantId);
    if (!till)
        return ruleFailure(422, QStringLiteral("TILL_SESSION_REQUIRED"), QStringLiteral("Сначала откройте кассу"));
    // Paying out exactly the expected cash is allowed and would empty the drawer.
    if (*amount > cashExpected(*till))
        return ruleFailure(422, QStringLiteral("NOT_ENOUGH_CASH"),
                           QStringLiteral("В кассе только %1").arg(moneyText(cashExpected(*till))));
    // every allocation is checked before any is applied
    Tiyn allocated = 0;
    // The pointers lead into supplierItems, so they must be used before anything is appended to
    // that list: an append may move its elements.
    QList<QPair<SupplierItemRec *, Tiyn>> parts;
    const QJsonArray allocations = c.body.value(u"allocations").toArray();
    for (qsizetype n = 0; n < allocations.size(); ++n) {
        const QJsonObject a = allocations[n].toObject();
        // The presence of documentId decides, not its value; openingLineId is read only when that
        // key is absent.
        const QString id =
            a.contains(u"documentId") ? a.value(u"documentId").toString() : a.value(u"openingLineId").toString();
        SupplierItemRec *item = nullptr;
        // Requires a known supplier who owns the item. For a new supplier nothing matches, so any
        // allocation is refused and the payment can only be an advance.
        for (SupplierItemRec &i : supplierItems)
            if (i.id == id && known && i.supplierId == known->id) item = &i;
        const std::optional<Tiyn> part = amountOf(a.value(u"amount"));
        if (!item) return invalidField(QStringLiteral("allocations.%1").arg(n), "isIn", "Нет такой накладной");
        if (!part || *part <= 0 || *part > item->remaining)
            return invalidField(QStringLiteral("allocations.%1.amount").arg(n), "max",
                                "Больше, чем осталось оплатить по накладной");
        allocated += *part;
        parts.append({item, *part});
    }
    // Allocations may add up to less than the payment but not to more.
    if (allocated > *amount) return invalidField("amount", "min", "Сумма меньше выбранного по накладным");
    // A copy is taken, so the code below works the same way for a stored supplier and for one just
    // added.
    SupplierRec supplier;
    if (known) {
        supplier = *known;
    } else {
        supplier =
            SupplierRec{newId("sp"), fresh.value(u"name").toString().trimmed(), fresh.value(u"phone").toString()};
        suppliers.append(supplier);
    }
    // Must stay ahead of the append below, which could leave the pointers in parts dangling.
    for (const auto &[item, part] : parts) item->remaining -= part;
    // the part not put on an item is an advance: a negative opening line
    const Tiyn advance = *amount - allocated;
    // Paying 20000 tenge with 12500 put on an invoice leaves 7500, stored as an item with -750000
    // Tiyn remaining. When the allocations cover the whole amount, no item is added.
    if (advance > 0)
        supplierItems.append(SupplierItemRec{
            newId("sd"), supplier.id, "ADVANCE", "Аванс", QDate::currentDate().toString(Qt::ISODate), {}, -advance});
    CashOpRec op;
    op.id = newId("co");
    // Numbers run on from the length of the list, across all branches, so this must be read before
    // the append.
    op.number = cashOps.size() + 1;
    op.restaurantId = restaurantId;
    op.typeId = type->id;
    op.typeName = type->name;
    op.direction = QStringLiteral("OUT");
    op.amount = *amount;
    op.comment = c.text("comment").trimmed();
    op.counterparty = supplier.name;
    op.byUserId = c.user->id;
    op.tillSessionId = till->id;
    op.photos = c.text("photoId").isEmpty() ? 0 : 1;
    op.at = QDateTime::currentDateTimeUtc();
    cashOps.append(op);
    // The balance is summed only now, after the items were lowered and the advance added, so it is
    // the balance after this payment.
    return Reply{201, QJsonObject{{"transactionId", op.id},
                                  {"supplierName", supplier.name},
                                  {"newSupplier", !known},
                                  {"advance", amountText(advance)},
                                  {"balance", amountText(supplierBalance(supplier.id))},
                                  {"training", false},
                                  {"cashOperation", cashOpJson(op)}}};
}

Reply Network::cashSources(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    // The safe's id is built from the branch id, for example fa-r-abay-safe, while the bank
    // account is the same for each branch.
    return ok(
        QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "fa-" + c.arg(0) + "-safe"}, {"name", "Сейф филиала"}},
                                         QJsonObject{{"id", "fa-bank"}, {"name", "Расчётный счёт"}}}}});
}

// ---- the drawer ----

Reply Network::drawer(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    // Either a free-text reason or a reason code is enough.
    if (c.text("reason").isEmpty() && c.text("reasonCode").isEmpty())
        return invalidField("reason", "isNotEmpty", "Укажите, зачем открыть ящик");
    // a drawer hangs on a receipt printer
    QJsonArray names;
    for (const PrinterRec &p : printers)
        if (p.restaurantId == c.arg(0) && p.active && p.purpose == u"RECEIPT") names.append(p.name);
    // When the branch has no active receipt printer the reply is still ok, with an empty list.
    return ok(QJsonObject{{"printers", names}});
}

// ---- courier cash ----

Reply Network::courierSettlements(Call &c) {
    QJsonArray items;
    // The branch must match exactly, while an empty status means settlements of any status.
    for (const SettlementRec &s : settlements)
        if (s.restaurantId == c.queryValue("restaurantId") &&
            (c.queryValue("status").isEmpty() || s.status == c.queryValue("status")))
            items.append(settlementJson(s));
    return ok(QJsonObject{{"items", items}});
}

// Records cash a courier hands in. It is CONFIRMED at once, so it never goes through
// confirmSettlement or rejectSettlement.
Reply Network::acceptCourierCash(Call &c) {
    const QString restaurantId = c.text("restaurantId");
    CourierCashRec *account = nullptr;
    for (CourierCashRec &a : courierCash)
        if (a.courierUserId == c.text("courierUserId") && a.restaurantId == restaurantId) account = &a;
    const Staff *courier = staffById(c.text("courierUserId"));
    // A courier without a cash account is accepted if the staff list knows them. Past this line at
    // least one of the two pointers is set, which the choice of courierName below relies on.
    if (!account && !courier) return invalidField("courierUserId", "isIn", "Нет такого курьера");
    const std::optional<Tiyn> amount = amountOf(c.body.value(u"amount"));
    if (!amount || *amount <= 0) return invalidField("amount", "isNumberString", "Укажите сумму");
    // With an account, no more than its balance can be handed in: up to 12500 tenge for the first
    // seeded courier and nothing for the second, whose balance is 0. Without an account there is
    // no balance to compare with.
    if (account && *amount > account->balance)
        return ruleFailure(422, QStringLiteral("AMOUNT_EXCEEDS_BALANCE"),
                           QStringLiteral("У курьера на руках только %1").arg(moneyText(account->balance)));
    SettlementRec s;
    s.id = newId("cs");
    s.restaurantId = restaurantId;
    s.courierUserId = c.text("courierUserId");
    s.courierName = account ? account->name : courier->displayName;
    s.method = QStringLiteral("CASH_TO_TILL");
    s.amount = *amount;
    s.status = QStringLiteral("CONFIRMED");
    s.createdAt = QDateTime::currentDateTimeUtc();
    settlements.append(s);
    if (account) account->balance -= *amount;
    // An open till is not required, unlike in paySupplier. Without one the settlement and the
    // lower balance stand, but no cash operation is written.
    if (TillSessionRec *till = openTill(restaurantId)) {
        CashOpRec op;
        op.id = newId("co");
        op.number = cashOps.size() + 1;
        op.restaurantId = restaurantId;
        op.typeId = QStringLiteral("courier-cash");
        op.typeName = QStringLiteral("Наличные курьера");
        op.direction = QStringLiteral("IN");
        op.amount = *amount;
        op.counterparty = s.courierName;
        op.byUserId = c.user->id;
        op.tillSessionId = till->id;
        op.at = s.createdAt;
        cashOps.append(op);
    }
    return Reply{201, settlementJson(s)};
}

// Confirming a transfer lowers the courier's cash balance by its amount. If the courier has no
// account in that branch, only the status changes.
Reply Network::confirmSettlement(Call &c) {
    for (SettlementRec &s : settlements)
        if (s.id == c.arg(0)) {
            // Stops a repeated confirmation from taking the amount off the balance twice.
            if (s.status != u"PENDING")
                return ruleFailure(422, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Перевод уже проверен"));
            s.status = QStringLiteral("CONFIRMED");
            for (CourierCashRec &a : courierCash)
                if (a.courierUserId == s.courierUserId && a.restaurantId == s.restaurantId) a.balance -= s.amount;
            return ok(settlementJson(s));
        }
    return notFound(QStringLiteral("перевод"));
}

Reply Network::rejectSettlement(Call &c) {
    // Trimmed before counting, so spaces do not make up the three characters. This is checked
    // before the lookup, so a short reason is reported even for an unknown id.
    if (c.text("reason").trimmed().size() < 3) return invalidField("reason", "minLength", "Укажите причину");
    for (SettlementRec &s : settlements)
        if (s.id == c.arg(0)) {
            if (s.status != u"PENDING")
                return ruleFailure(422, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Перевод уже проверен"));
            // The balance is left alone: a rejected transfer does not reduce what the courier
            // holds.
            s.status = QStringLiteral("REJECTED");
            return ok(settlementJson(s));
        }
    return notFound(QStringLiteral("перевод"));
}

}  // namespace tolvu::standin
