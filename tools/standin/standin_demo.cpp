// The demo network: a small café chain with two branches, its staff, its menu (sizes,
// modifiers, combos), its payment and cash-operation types and its printers.

#include "tools/standin/standin_network.h"

namespace tolvu::standin {

namespace {

// Fills a Network with its starting data in memory, turns the menu, payment types and cash types
// into JSON, and answers lookups by id, login, PIN or token. The constructor runs seed first; the
// helpers inside it link categories, products and variants by id, so menuJson can later walk from
// a category down to a variant's modifiers and combo slots. The lookups return pointers into the
// Network's own lists, or null when nothing matches. checkApproval builds on them to decide
// whether an operation has been approved, and it spends an approval request once it has accepted
// it.
const QStringList kAllRights{
    "order.create",   "order.cancel",   "order.site_accept", "order.history.view",  "kitchen.start_now",
    "delivery.status.for_courier",      "delivery.price.manual",                    "discount.apply",
    "refund.create",  "cash.operation", "stoplist.manage",   "assembly.override",   "operation.approve",
    "device.manage",
};
// Among the rights left out here is operation.approve, so a cashier's cancellation of an order
// already in the kitchen can need checkApproval. Rights are compared as exact strings.
const QStringList kCashierRights{
    "order.create", "order.cancel", "order.site_accept", "order.history.view",
    "kitchen.start_now", "discount.apply", "cash.operation", "stoplist.manage",
};

// Prices are kept in tiyn, a hundred to the tenge, so that sums stay in whole numbers: tg(1100)
// gives 110000. Zero needs no conversion, which is why free modifiers are written as a bare 0.
Tiyn tg(qint64 tenge) { return tenge * 100; }

}  // namespace

// The seeding runs once, when the object is made. seed appends to categories, so a second run on
// the same Network would list its categories twice.
Network::Network(StandinServer *server) : server(server) {
    seed();
    seedCheckinPoint();
    seedPrinting();
}

void Network::seed() {
    // The rows are filled by position, so a new field in the middle of Staff would shift the
    // values after it. Of these three people u-admin alone holds operation.approve, the right
    // checkApproval looks for behind a PIN.
    staff = {
        Staff{"u-admin", "aigerim", "+77010000001", "samal-demo", "Айгерим Садыкова", "1111", "ADMIN",
              "Администратор", kAllRights, true, "111111", ""},
        Staff{"u-cashier", "daniyar", "+77010000002", "samal-demo", "Данияр Ахметов", "2222", "CASHIER", "Кассир",
              kCashierRights, false, "", ""},
        Staff{"u-cashier2", "madina", "+77010000003", "samal-demo", "Мадина Ержанова", "3333", "CASHIER", "Кассир",
              kCashierRights, false, "", ""},
    };
    // These ids are what branch() compares and what the printers below refer to.
    branches = {
        Branch{"r-abay", "Самал на Абая", "Алматы, пр. Абая, 52", true},
        Branch{"r-dostyk", "Самал на Достык", "Алматы, пр. Достык, 91", true},
        Branch{"r-old", "Самал на Жибек Жолы (закрыт)", "Алматы, ул. Жибек Жолы, 12", false},
    };

    // Modifiers point at these groups by id, and menuJson sends the array as it stands. A
    // minSelect of 0 makes a group optional and maxSelect caps the choice: up to three syrups, but
    // one milk. g-remove sets no maxSelect, so it goes out without an upper bound.
    modifierGroups = QJsonArray{
        QJsonObject{{"id", "g-milk"}, {"name", "Молоко"}, {"minSelect", 0}, {"maxSelect", 1}},
        QJsonObject{{"id", "g-syrup"}, {"name", "Сироп"}, {"minSelect", 0}, {"maxSelect", 3}},
        QJsonObject{{"id", "g-extra"}, {"name", "Добавки"}, {"minSelect", 0}, {"maxSelect", 2}},
        QJsonObject{{"id", "g-sauce"}, {"name", "Соус"}, {"minSelect", 0}, {"maxSelect", 1}},
        QJsonObject{{"id", "g-remove"}, {"name", "Убрать"}, {"minSelect", 0}},
    };
    // Shared by the coffee variants. Later lines pick single entries by index, so the order
    // matters: 0 is oat milk, 1 coconut milk, 3 vanilla syrup and 7 cinnamon. A row inserted in
    // the middle would silently change what the espresso and the matcha offer.
    const QList<MenuModifierRec> coffeeModifiers{
        {"m-oat", "g-milk", "Овсяное молоко", "ADD", tg(300)},
        {"m-coconut", "g-milk", "Кокосовое молоко", "ADD", tg(350)},
        {"m-lactosefree", "g-milk", "Безлактозное молоко", "ADD", tg(250)},
        {"m-vanilla", "g-syrup", "Ванильный сироп", "ADD", tg(200)},
        {"m-caramel", "g-syrup", "Карамельный сироп", "ADD", tg(200)},
        {"m-hazelnut", "g-syrup", "Сироп «Лесной орех»", "ADD", tg(200)},
        {"m-shot", "g-extra", "Дополнительный эспрессо", "ADD", tg(400)},
        {"m-cinnamon", "g-extra", "Корица", "ADD", 0},
    };

    QString category;
    // The lambda writes to category by reference, and addProduct reads it from there. A category
    // must therefore be added before its products; otherwise categories.last() would be called on
    // an empty list.
    const auto addCategory = [this, &category](const char *id, const char *name) {
        category = QString::fromLatin1(id);
        categories.append(CategoryRec{category, QString::fromUtf8(name), {}});
    };
    const auto addProduct = [this, &category](const char *id, const char *name, const char *nameKk,
                                              const char *description) {
        ProductRec p{QString::fromLatin1(id), category, QString::fromUtf8(name), QString::fromUtf8(nameKk),
                     QString::fromUtf8(description), {}};
        // A product lives in two places: the record under its id in products, and the id in the
        // current category's list, which sets its place on the menu. The id is returned for the
        // addVariant calls that follow.
        products.insert(p.id, p);
        categories.last().productIds.append(p.id);
        return p.id;
    };
    // The reference returned is to the stored record, so a caller can still set a stop reason or
    // combo slots after the insertion. Finish with it before adding another variant, as the uses
    // below do, since a later insertion may move the record.
    const auto addVariant = [this](const QString &product, const char *id, const char *size, Tiyn price,
                                   QList<MenuModifierRec> modifiers = {}) -> VariantRec & {
        VariantRec v;
        v.id = QString::fromLatin1(id);
        v.productId = product;
        // The product must have been added already: on a missing id this operator[] would create
        // an empty product, and the variant would get an empty name.
        v.name = products[product].name;
        v.sizeLabel = QString::fromUtf8(size);
        v.price = price;
        v.modifiers = std::move(modifiers);
        products[product].variantIds.append(v.id);
        // Variant ids must be unique across the whole menu. A repeated id would replace the
        // earlier record here, while both products would still list it.
        return variants.insert(v.id, v).value();
    };

    addCategory("cat-coffee", "Кофе");
    QString p = addProduct("p-cappuccino", "Капучино", "Капучино", "Эспрессо и взбитое молоко");
    addVariant(p, "v-cappuccino-250", "250 мл", tg(1100), coffeeModifiers);
    addVariant(p, "v-cappuccino-350", "350 мл", tg(1400), coffeeModifiers);
    addVariant(p, "v-cappuccino-450", "450 мл", tg(1700), coffeeModifiers);
    p = addProduct("p-latte", "Латте", "Латте", "Больше молока, мягкий вкус");
    addVariant(p, "v-latte-350", "350 мл", tg(1500), coffeeModifiers);
    addVariant(p, "v-latte-450", "450 мл", tg(1800), coffeeModifiers);
    p = addProduct("p-americano", "Американо", "Американо", "");
    addVariant(p, "v-americano-250", "250 мл", tg(900), coffeeModifiers);
    addVariant(p, "v-americano-350", "350 мл", tg(1100), coffeeModifiers);
    p = addProduct("p-espresso", "Эспрессо", "Эспрессо", "");
    // Espresso offers cinnamon alone, entry 7 of the coffee list.
    addVariant(p, "v-espresso", "30 мл", tg(700), {coffeeModifiers[7]});
    p = addProduct("p-raf", "Раф лавандовый", "Лаванда рафы", "Сливки, ваниль и лаванда");
    VariantRec &raf = addVariant(p, "v-raf-350", "350 мл", tg(1900));
    // Changing the stored record through the reference is enough to stop the variant: menuJson
    // then reports it as not sellable and adds the reason.
    raf.availability = QStringLiteral("STOP_LIST");
    raf.stopReason = QStringLiteral("Закончился лавандовый сироп");

    addCategory("cat-drinks", "Чай и напитки");
    p = addProduct("p-tea", "Чай чёрный с чабрецом", "Жебір шөбі қосылған қара шай", "");
    addVariant(p, "v-tea-500", "500 мл", tg(900));
    p = addProduct("p-matcha", "Матча латте", "Матча латте", "");
    // Oat milk, coconut milk and vanilla syrup, picked by their place in the coffee list.
    addVariant(p, "v-matcha-350", "350 мл", tg(1900), {coffeeModifiers[0], coffeeModifiers[1], coffeeModifiers[3]});
    p = addProduct("p-lemonade", "Лимонад манго-маракуйя", "Манго-маракуйя лимонады", "");
    addVariant(p, "v-lemonade-400", "400 мл", tg(1500));
    p = addProduct("p-juice", "Апельсиновый фреш", "Апельсин шырыны", "Свежевыжатый");
    addVariant(p, "v-juice-300", "300 мл", tg(1800));

    addCategory("cat-bakery", "Выпечка и десерты");
    p = addProduct("p-croissant", "Круассан классический", "Классикалық круассан", "");
    // An empty size keeps sizeLabel out of the menu JSON, and a combo option for this variant
    // shows the name without a trailing space.
    addVariant(p, "v-croissant", "", tg(900));
    p = addProduct("p-almond", "Круассан с миндалём", "Бадам қосылған круассан", "");
    addVariant(p, "v-almond", "", tg(1300));
    p = addProduct("p-cinnabon", "Синнабон", "Синнабон", "Булочка с корицей и сливочным кремом");
    addVariant(p, "v-cinnabon", "", tg(1200));
    p = addProduct("p-cheesecake", "Чизкейк «Сан-Себастьян»", "«Сан-Себастьян» чизкейгі", "");
    addVariant(p, "v-cheesecake", "", tg(1900));

    addCategory("cat-breakfast", "Завтраки и сэндвичи");
    p = addProduct("p-syrniki", "Сырники со сметаной", "Қаймақ қосылған сырниктер", "Подаём до 12:00");
    // Lines that take something away are EXCLUDE modifiers in g-remove at no charge; additions are
    // ADD modifiers with a surcharge. The two kinds sit in one list and are told apart by kind and
    // group.
    addVariant(p, "v-syrniki", "3 шт", tg(2200),
               {{"m-no-sourcream", "g-remove", "Без сметаны", "EXCLUDE", 0},
                {"m-berry", "g-sauce", "Ягодный соус", "ADD", tg(300)},
                {"m-condensed", "g-sauce", "Сгущёнка", "ADD", tg(250)}});
    p = addProduct("p-sandwich", "Сэндвич с курицей", "Тауық еті қосылған сэндвич", "");
    addVariant(p, "v-sandwich", "", tg(2400),
               {{"m-no-onion", "g-remove", "Без лука", "EXCLUDE", 0},
                {"m-no-sauce", "g-remove", "Без соуса", "EXCLUDE", 0},
                {"m-cheese", "g-extra", "Двойной сыр", "ADD", tg(400)}});
    p = addProduct("p-avotoast", "Авокадо-тост", "Авокадо-тост", "С яйцом пашот");
    addVariant(p, "v-avotoast", "", tg(2600), {{"m-no-egg", "g-remove", "Без яйца", "EXCLUDE", 0}});
    p = addProduct("p-omelette", "Омлет с сыром", "Ірімшік қосылған омлет", "");
    addVariant(p, "v-omelette", "", tg(2100));

    addCategory("cat-combo", "Комбо");
    p = addProduct("p-combo-morning", "Комбо «Утро»", "«Таң» комбосы", "Кофе и выпечка");
    VariantRec &morning = addVariant(p, "v-combo-morning", "", tg(1800));
    morning.kind = QStringLiteral("COMBO");
    // Options name variants by id, and menuJson looks up their names and stop states there, so the
    // ids must match existing variants exactly. The middle number is a surcharge: by these figures
    // the latte and the cinnabon bring the combo to 1800 + 300 + 200 = 2300 tenge.
    morning.slots = {
        SlotRec{"s-morning-drink", "Напиток",
                {{"v-cappuccino-250", 0, true}, {"v-latte-350", tg(300)}, {"v-americano-250", 0}}},
        SlotRec{"s-morning-bakery", "Выпечка", {{"v-croissant", 0, true}, {"v-cinnabon", tg(200)}}},
    };
    p = addProduct("p-combo-lunch", "Комбо «Обед»", "«Түскі ас» комбосы", "Сэндвич или тост и напиток");
    VariantRec &lunch = addVariant(p, "v-combo-lunch", "", tg(3500));
    lunch.kind = QStringLiteral("COMBO");
    lunch.slots = {
        SlotRec{"s-lunch-main", "Основное", {{"v-sandwich", 0, true}, {"v-avotoast", tg(200)}}},
        SlotRec{"s-lunch-drink", "Напиток", {{"v-lemonade-400", 0, true}, {"v-tea-500", 0}, {"v-americano-350", 0}}},
    };

    // a dish whose base must be chosen, in two sizes, with optional sauce and extras
    modifierGroups.append(QJsonObject{{"id", "g-base"}, {"name", "Основа"}, {"minSelect", 1}, {"maxSelect", 1}});
    addCategory("cat-bowls", "Боулы");
    p = addProduct("p-bowl", "Боул с курицей", "Тауық еті қосылған боул", "Основа на выбор");
    const QList<MenuModifierRec> bowlModifiers{
        {"m-base-rice", "g-base", "Рис", "ADD", 0},
        {"m-base-quinoa", "g-base", "Киноа", "ADD", tg(200)},
        {"m-base-greens", "g-base", "Микс салата", "ADD", 0},
        {"m-bowl-teriyaki", "g-sauce", "Соус терияки", "ADD", tg(150)},
        {"m-bowl-egg", "g-extra", "Яйцо", "ADD", tg(250)},
        {"m-bowl-avocado", "g-extra", "Авокадо", "ADD", tg(450)},
    };
    addVariant(p, "v-bowl-regular", "Стандарт", tg(2800), bowlModifiers);
    addVariant(p, "v-bowl-large", "Большой", tg(3400), bowlModifiers);

    // The order counts: paymentType returns the first row whose method matches, and
    // paymentMethodsJson lists the rows in this order.
    paymentTypes = {
        PaymentTypeRec{"pt-cash", "Наличные", "CASH", "CASH", "IMMEDIATE", false, ""},
        PaymentTypeRec{"pt-card", "Банковская карта", "CARD", "CARD", "IMMEDIATE", false, ""},
        PaymentTypeRec{"pt-kaspi", "QR-оплата", "CARD", "KASPI", "TERMINAL", false,
                       "Покажите гостю QR-код на терминале и дождитесь оплаты"},
        PaymentTypeRec{"pt-staff", "Питание сотрудников", "PAYROLL", "PAYROLL", "IMMEDIATE", false, ""},
        PaymentTypeRec{"pt-treat", "Угощение от заведения", "NO_REVENUE", "NO_REVENUE", "IMMEDIATE", true, ""},
    };
    // Rows that stop early leave the remaining fields at their defaults. The advance payment
    // passes std::nullopt to reach the field after the limit without setting one.
    cashTypes = {
        CashTypeRec{"ct-change-in", "Размен", "IN"},
        CashTypeRec{"ct-collection", "Инкассация", "OUT", "NONE", false, false, tg(500000)},
        CashTypeRec{"ct-supplies", "Покупка расходников", "OUT", "NONE", false, true, tg(20000)},
        CashTypeRec{"ct-salary", "Выплата аванса", "OUT", "EMPLOYEE", false, true, std::nullopt, true},
        CashTypeRec{"ct-safe-out", "В сейф филиала", "OUT", "NONE", true},
    };
    printers = {
        PrinterRec{"pr-abay-kitchen", "r-abay", "Кухня", "KITCHEN", "NETWORK", "192.168.1.50:9100", 80, 1, "", true, 1},
        PrinterRec{"pr-dostyk-kitchen", "r-dostyk", "Кухня", "KITCHEN", "NETWORK", "192.168.2.50:9100", 80, 1, "",
                   true, 1},
    };
    // Called last, when staff, branches and cash types are already in place.
    seedCash();
}

// With aggregator set, the variant's own price is raised and a flag added, while modifier and slot
// surcharges stay as they are. The price is worked out in whole tiyn: 12345 * 11 / 10 gives 13579,
// adding 50 gives 13629, and dividing and multiplying by 100 leaves 13600, or 136 tenge. The 50 is
// what makes the division round to the nearest tenge instead of down.
QJsonObject Network::menuJson(bool aggregator) const {
    QJsonArray cats;
    for (const CategoryRec &c : categories) {
        QJsonArray prods;
        for (const QString &pid : c.productIds) {
            // In a const method operator[] returns a copy and inserts nothing; the const reference
            // keeps that copy alive for the loop body. An unknown id would give an empty record
            // here.
            const ProductRec &p = products[pid];
            QJsonArray vars;
            for (const QString &vid : p.variantIds) {
                const VariantRec &v = variants[vid];
                QJsonArray mods;
                for (const MenuModifierRec &m : v.modifiers)
                    mods.append(QJsonObject{{"id", m.id},
                                            {"groupId", m.groupId},
                                            {"name", m.name},
                                            {"kind", m.kind},
                                            {"priceDelta", amountText(m.delta)},
                                            {"isDefault", false},
                                            {"availability", m.stopped ? "STOP_LIST" : "ACTIVE"}});
                QJsonArray slots;
                for (const SlotRec &s : v.slots) {
                    QJsonArray options;
                    for (const SlotOptionRec &o : s.options) {
                        // Name and sellable come from the variant behind the option, so stopping a
                        // drink also closes it inside combos. The combo itself stays sellable,
                        // because that depends on its own availability.
                        const VariantRec &ov = variants[o.variantId];
                        const QString title = ov.sizeLabel.isEmpty() ? ov.name : ov.name + u' ' + ov.sizeLabel;
                        options.append(QJsonObject{{"productVariantId", o.variantId},
                                                   {"name", title},
                                                   {"priceDelta", amountText(o.delta)},
                                                   {"isDefault", o.isDefault},
                                                   {"sellable", ov.availability == u"ACTIVE"}});
                    }
                    slots.append(QJsonObject{{"id", s.id}, {"name", s.name}, {"quantity", 1}, {"options", options}});
                }
                // the aggregator's prices are a tenth higher, rounded to whole tenge
                const Tiyn price = aggregator ? (v.price * 11 / 10 + 50) / 100 * 100 : v.price;
                QJsonObject variant{{"id", v.id},
                                    {"name", v.name},
                                    {"kind", v.kind},
                                    {"price", amountText(price)},
                                    {"availability", v.availability},
                                    {"sellable", v.availability == u"ACTIVE"},
                                    {"modifiers", mods},
                                    {"slots", slots}};
                if (!v.sizeLabel.isEmpty()) variant.insert("sizeLabel", v.sizeLabel);
                // The two stop fields are present just for a stopped variant, so a client can't
                // read a leftover reason on an active one.
                if (v.availability == u"STOP_LIST") {
                    variant.insert("stopReason", v.stopReason);
                    variant.insert("stopKind", "MANUAL");
                }
                if (aggregator) variant.insert("aggregatorPrice", true);
                vars.append(variant);
            }
            QJsonObject product{{"id", p.id}, {"name", p.name}, {"nameKk", p.nameKk}, {"variants", vars}};
            if (!p.description.isEmpty()) product.insert("description", p.description);
            prods.append(product);
        }
        cats.append(QJsonObject{{"id", c.id}, {"name", c.name}, {"products", prods}});
    }
    return QJsonObject{{"categories", cats}, {"modifierGroups", modifierGroups}};
}

// Gives two views of the same rows: types holds the full list, while items holds a short form of
// the cash and card kinds. Staff meals and treats are of other kinds, so they appear in types
// alone.
QJsonObject Network::paymentMethodsJson() const {
    QJsonArray methods;
    QJsonArray types;
    for (const PaymentTypeRec &t : paymentTypes) {
        QJsonObject type{{"id", t.id},         {"name", t.name}, {"displayName", t.name},
                         {"kind", t.kind},     {"method", t.method}, {"mode", t.mode},
                         {"combinable", true}, {"approvalRequired", t.approvalRequired}};
        if (!t.instruction.isEmpty()) type.insert("instruction", t.instruction);
        types.append(type);
        if (t.kind == u"CASH" || t.kind == u"CARD") {
            QJsonObject method{{"method", t.method}, {"mode", t.mode}};
            if (!t.instruction.isEmpty()) method.insert("instruction", t.instruction);
            methods.append(method);
        }
    }
    return QJsonObject{{"items", methods}, {"types", types}, {"courier", QJsonArray{"CASH", "CARD"}}};
}

QJsonObject Network::cashTypeJson(const CashTypeRec &t) const {
    QJsonObject o{{"id", t.id},
                  {"name", t.name},
                  {"direction", t.direction},
                  {"counterpartyKind", t.counterpartyKind},
                  {"branchSafe", t.branchSafe},
                  {"commentRequired", t.commentRequired},
                  {"approvalRequired", t.approvalRequired},
                  {"photoMandatory", t.photoMandatory},
                  {"sourceChoice", t.sourceChoice}};
    // The limit is optional, so a missing key means there is none. A limit of zero would still be
    // sent.
    if (t.limit) o.insert("amountLimit", amountText(*t.limit));
    if (!t.categoryName.isEmpty()) o.insert("categoryName", t.categoryName);
    if (!t.description.isEmpty()) o.insert("description", t.description);
    return o;
}

// ---- lookups ----

const Staff *Network::staffById(const QString &id) const {
    // The pointer leads into the staff list itself, so it must not be kept across a change to that
    // list.
    for (const Staff &s : staff)
        if (s.id == id) return &s;
    return nullptr;
}

// Accepts either the phone or the login name, compared exactly, with no trimming or change of
// case.
const Staff *Network::staffByLogin(const QString &login) const {
    for (const Staff &s : staff)
        if (s.phone == login || s.login == login) return &s;
    return nullptr;
}

// The empty check matters because a person without a PIN holds an empty string, which an empty
// input would otherwise match.
const Staff *Network::staffByPin(const QString &pin) const {
    for (const Staff &s : staff)
        if (!pin.isEmpty() && s.pin == pin) return &s;
    return nullptr;
}

const Staff *Network::staffByApprovalPin(const QString &pin) const {
    for (const Staff &s : staff)
        if (!pin.isEmpty() && s.approvalPin == pin) return &s;
    return nullptr;
}

const Branch *Network::branch(const QString &id) const {
    for (const Branch &b : branches)
        if (b.id == id) return &b;
    return nullptr;
}

// An empty token finds nothing, even if a device with an empty token is in the list.
const Device *Network::deviceByToken(const QString &token) const {
    for (const Device &d : devices)
        if (!token.isEmpty() && d.token == token) return &d;
    return nullptr;
}

// Ids are tried over the whole list before methods, so a row's id wins over another row's equal
// method. When several rows share a method, the first one seeded is returned.
const PaymentTypeRec *Network::paymentType(const QString &idOrMethod) const {
    for (const PaymentTypeRec &t : paymentTypes)
        if (t.id == idOrMethod) return &t;
    for (const PaymentTypeRec &t : paymentTypes)
        if (t.method == idOrMethod) return &t;
    return nullptr;
}

// Returns a pointer the caller can write through, to the first open session of the branch, or null
// when no till is open there.
TillSessionRec *Network::openTill(const QString &restaurantId) {
    for (TillSessionRec &s : tillSessions)
        if (s.restaurantId == restaurantId && s.status == u"OPEN") return &s;
    return nullptr;
}

// An empty result means approved; a Reply is the refusal to send back. A value that isn't an
// object turns into an empty one and ends in APPROVAL_REQUIRED at the bottom.
std::optional<Reply> Network::checkApproval(const QJsonValue &approval, const QString &orderId) {
    const QJsonObject a = approval.toObject();
    // A PIN given as a string decides the matter by itself, even when it is empty or wrong: a
    // requestId sent along with it is not looked at.
    if (a.value(u"pin").isString()) {
        const Staff *approver = staffByApprovalPin(a.value(u"pin").toString());
        if (!approver || !approver->permissions.contains(QStringLiteral("operation.approve")))
            return ruleFailure(403, QStringLiteral("APPROVAL_INVALID"), QStringLiteral("Неверный PIN подтверждения"));
        return std::nullopt;
    }
    if (a.value(u"requestId").isString()) {
        // The order is compared just when both sides name one, so a request made without an order
        // can serve for any. A request for order A is refused for order B.
        const auto it = approvals.find(a.value(u"requestId").toString());
        if (it == approvals.end() || it->status != u"APPROVED" || it->used ||
            (!orderId.isEmpty() && !it->orderId.isEmpty() && it->orderId != orderId))
            return ruleFailure(403, QStringLiteral("APPROVAL_INVALID"), QStringLiteral("Запрос не подтверждён"));
        // Marked after the checks have passed, so a refused attempt doesn't use the request up,
        // while a second use of an accepted one is refused.
        it->used = true;
        return std::nullopt;
    }
    return ruleFailure(403, QStringLiteral("APPROVAL_REQUIRED"), QStringLiteral("Нужно подтверждение администратора"));
}

}  // namespace tolvu::standin
