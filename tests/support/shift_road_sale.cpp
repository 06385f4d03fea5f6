// The selling half of the shift road: each order made as a cashier makes it, through the menu,
// the dish choice and the cart — sizes, modifiers (a required base among them), combos, a
// quantity raised, a line taken out again, a discount, and some orders parked as drafts and
// resumed before they are paid. The seed picks what each order gets.

#include "tests/support/shift_road.h"

#include "till/state/drafts_area.h"
#include "till/state/order_area.h"
#include "till/state/pos_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

namespace tolvu::test {

namespace {

// As the road's own steps: long enough for faults and their retries on a loaded machine.
constexpr int kWait = 8000;

struct PlainDish {
    const char *category;
    const char *variant;
};
const PlainDish kPlain[] = {{"cat-coffee", "v-espresso"},   {"cat-bakery", "v-croissant"}, {"cat-bakery", "v-cinnabon"},
                            {"cat-bakery", "v-cheesecake"}, {"cat-drinks", "v-tea-500"},  {"cat-breakfast", "v-omelette"}};
// Sizes picked on the menu itself.
const char *const kSized[] = {"v-cappuccino-250", "v-cappuccino-350", "v-cappuccino-450", "v-latte-350",
                              "v-latte-450",      "v-americano-250",  "v-americano-350"};
const char *const kBases[] = {"m-base-rice", "m-base-quinoa", "m-base-greens"};
const char *const kBowlExtras[] = {"m-bowl-teriyaki", "m-bowl-egg", "m-bowl-avocado"};

struct ComboSlot {
    const char *slot;
    QList<const char *> options;
};
struct Combo {
    const char *variant;
    QList<ComboSlot> slots;
};
const Combo kCombos[] = {
    {"v-combo-morning",
     {{"s-morning-drink", {"v-cappuccino-250", "v-latte-350", "v-americano-250"}},
      {"s-morning-bakery", {"v-croissant", "v-cinnabon"}}}},
    {"v-combo-lunch",
     {{"s-lunch-main", {"v-sandwich", "v-avotoast"}}, {"s-lunch-drink", {"v-lemonade-400", "v-tea-500", "v-americano-350"}}}},
};

QString latin(const char *text) { return QString::fromLatin1(text); }

bool synced(const OrderArea &order) { return order.current() && !order.syncing() && !order.cart().isEmpty(); }

}  // namespace

// Every kind of dish in turn, the rest by the seed.
ShiftRoad::Sale ShiftRoad::saleOf(int index) const {
    QRandomGenerator dice(plan_.seed ^ (quint32(index) * 2654435761u));
    const auto pick = [&dice](int n) { return int(dice.bounded(quint32(n))); };
    Sale sale;
    sale.index = index;
    sale.dish = Sale::Dish(index % 4);
    switch (sale.dish) {
        case Sale::Dish::plain: {
            const PlainDish &d = kPlain[pick(int(std::size(kPlain)))];
            sale.category = latin(d.category);
            sale.variant = QStringLiteral("variant-") + latin(d.variant);
            break;
        }
        case Sale::Dish::sized:
            sale.category = QStringLiteral("cat-coffee");
            sale.variant = QStringLiteral("variant-") + latin(kSized[pick(int(std::size(kSized)))]);
            break;
        case Sale::Dish::modified: {
            sale.category = QStringLiteral("cat-bowls");
            const bool large = pick(2) == 1;
            sale.variant = QStringLiteral("variant-v-bowl-regular");
            if (large) sale.size = QStringLiteral("size-v-bowl-large");
            sale.baseFirst = pick(3) == 0;
            sale.options.append(QStringLiteral("modifier-") + latin(kBases[pick(int(std::size(kBases)))]));
            for (const char *extra : kBowlExtras)
                if (pick(2) == 1) sale.options.append(QStringLiteral("modifier-") + latin(extra));
            break;
        }
        case Sale::Dish::combo: {
            const Combo &combo = kCombos[pick(int(std::size(kCombos)))];
            sale.category = QStringLiteral("cat-combo");
            sale.variant = QStringLiteral("variant-") + latin(combo.variant);
            for (const ComboSlot &slot : combo.slots)
                sale.options.append(QStringLiteral("slot-") + latin(slot.slot) + u'-' +
                                    latin(slot.options[pick(int(slot.options.size()))]));
            break;
        }
    }
    sale.enter = pick(2) == 1;
    if (pick(3) == 0) {
        const PlainDish &second = kPlain[pick(int(std::size(kPlain)))];
        sale.secondCategory = latin(second.category);
        sale.second = QStringLiteral("variant-") + latin(second.variant);
    }
    sale.more = pick(3) == 0;
    sale.removes = pick(4) == 0;
    sale.discounted = pick(4) == 0;
    // the last order is never left parked: nothing would resume it
    sale.parks = index + 1 < plan_.orders && pick(6) == 0;
    return sale;
}

// One dish from the menu: its category, then its control (a double click now and then, as a
// cashier's hurried tap; a second line of the same dish merges into the first).
bool ShiftRoad::addDish(const QString &category, const QString &key) {
    if (!QTest::qWaitFor([this, &category] { return click(QStringLiteral("category-") + category); }, kWait)) return false;
    if (QTest::qWaitFor([this, &key] { return click(key); }, kWait)) return true;
    note(QStringLiteral("no %1 on the menu").arg(key));
    return false;
}

// The dish choice (the panel beside the cart, or the sheet): the size, a required base, the
// optional extras or the combo's parts, then add.
bool ShiftRoad::chooseDish(const Sale &sale) {
    if (!QTest::qWaitFor([this] { return seen(QStringLiteral("addToCart")); }, kWait)) {
        note(QStringLiteral("no dish choice"));
        return false;
    }
    if (!sale.size.isEmpty() && !clickWhenLive(sale.size)) return false;
    const qsizetype lines = pos().order().cart().size();
    if (sale.baseFirst && sale.dish == Sale::Dish::modified) {
        // without its base the dish stays in the choice, by button and by Enter alike
        const bool sheet = seen(QStringLiteral("dishSheet"));
        if (!sheet) key(Qt::Key_Return);
        QCoreApplication::processEvents();
        if (live(QStringLiteral("addToCart")) || !seen(QStringLiteral("addToCart")) || pos().order().cart().size() != lines)
            figures_.differences.append(QStringLiteral("order %1: added without its required base").arg(sale.index));
    }
    for (const QString &option : sale.options)
        if (!clickWhenLive(option)) return false;
    const bool sheet = seen(QStringLiteral("dishSheet"));
    if (sale.enter && !sheet) {
        key(Qt::Key_Return, true);  // a held Enter adds once
    } else {
        click(QStringLiteral("addToCart"));
    }
    const qsizetype from = server_.requestLog().size();
    if (!QTest::qWaitFor([&] { return (pos().order().cart().size() > lines && !live(QStringLiteral("addToCart"))) || cartRefused(from); },
                         kWait) ||
        pos().order().cart().size() <= lines)
        return false;
    ++figures_.sales[sale.dish == Sale::Dish::combo ? QStringLiteral("combos") : QStringLiteral("modifiers")];
    if (!sale.size.isEmpty()) ++figures_.sales[QStringLiteral("sizes")];
    return true;
}

// The order's lines: the first dish (through its choice where it has one) and perhaps a second.
bool ShiftRoad::buildOrder(const Sale &sale) {
    note(QStringLiteral("order %1: %2").arg(sale.index).arg(sale.variant));
    if (!addDish(sale.category, sale.variant)) return false;
    if (sale.dish == Sale::Dish::modified || sale.dish == Sale::Dish::combo) {
        if (!chooseDish(sale)) return false;
    } else if (sale.dish == Sale::Dish::sized) {
        ++figures_.sales[QStringLiteral("sizes")];
    }
    if (!sale.second.isEmpty()) {
        (void)QTest::qWaitFor([this] { return synced(pos().order()); }, kWait);
        if (!addDish(sale.secondCategory, sale.second)) return false;
    }
    return true;
}

// Once the cart's lines are at the server: the quantity raised, a line taken out again, the
// discount. Each at most once for the order, whatever retries follow.
bool ShiftRoad::shapeCart(const Sale &sale) {
    if (shapedIndex_ == sale.index) return true;
    shapedIndex_ = sale.index;
    OrderArea &order = pos().order();
    if (sale.more) {
        const qint64 before = order.cart().value(0).quantity;
        note(QStringLiteral("quantity up"));
        if (clickWhenLive(QStringLiteral("inc-0")) &&
            QTest::qWaitFor([&order, before] { return synced(order) && order.cart().value(0).quantity == before + 1; }, kWait))
            ++figures_.sales[QStringLiteral("quantities")];
    }
    if (sale.removes) {
        note(QStringLiteral("line out"));
        const qsizetype lines = order.cart().size();
        const PlainDish &extra = kPlain[sale.index % int(std::size(kPlain))];
        // a dish of its own line: one the cart does not hold yet
        bool fresh = true;
        for (const CartLine &l : order.cart()) fresh = fresh && l.productVariantId != latin(extra.variant);
        const qsizetype from = server_.requestLog().size();
        // the cart's sync refused: the line goes, and the cashier leaves it at that
        const QString put = QStringLiteral("PUT /api/v1/orders/%1/items -> ").arg(order.current()->id);
        const auto refused = [&] {
            const QStringList sent = loggedSince(from, put);
            return !order.syncing() && !sent.isEmpty() && failedAnswer(sent.last());
        };
        if (fresh && addDish(latin(extra.category), QStringLiteral("variant-") + latin(extra.variant)) &&
            QTest::qWaitFor([&] { return (synced(order) && order.cart().size() == lines + 1) || refused(); }, kWait) &&
            order.cart().size() == lines + 1 &&
            clickWhenLive(QStringLiteral("dec-%1").arg(lines)) &&
            QTest::qWaitFor([&order, lines] { return synced(order) && order.cart().size() == lines; }, kWait))
            ++figures_.sales[QStringLiteral("lines removed")];
        else
            note(QStringLiteral("line not out: %1 lines of %2, %3").arg(order.cart().size()).arg(lines).arg(server_.requestLog().mid(from).join(u'|')));
    }
    (void)QTest::qWaitFor([&order] { return synced(order); }, kWait);
    if (sale.discounted) discount();
    return synced(order);
}

// Ten per cent for a regular guest through the discount dialog. After a failure shown on the
// till it is tried again only when the server did not act on it: a second would be a second
// discount, and the order's next read shows one the server took.
bool ShiftRoad::discount() {
    OrderArea &order = pos().order();
    const auto shown = [&order] { return synced(order) && !order.current()->discounts.isEmpty(); };
    const QString path = QStringLiteral("POST /api/v1/orders/%1/discounts -> ").arg(order.current()->id);
    for (int attempt = 0; attempt < 3 && !shown(); ++attempt) {
        note(QStringLiteral("discount"));
        const qsizetype from = server_.requestLog().size();
        if (!live(QStringLiteral("discount")) && !click(QStringLiteral("discountAndPromo"))) return false;
        if (!clickWhenLive(QStringLiteral("discount")) || !clickWhenLive(QStringLiteral("discountQuick-10")) ||
            !type(QStringLiteral("discountReason"), QStringLiteral("VIP guest")) ||
            !clickWhenLive(QStringLiteral("applyDiscount")))
            return false;
        // answered, or failed on the till
        if (!QTest::qWaitFor([&] { return shown() || (!loggedSince(from, path).isEmpty() && !pos().busy()); }, kWait))
            return false;
        if (shown()) break;
        closeNotices();
        // acted on at the server, its answer lost (a retry of the same call may have failed
        // after it): the order's next read shows it
        if (loggedSince(from, path).filter(path + u'2').isEmpty()) continue;
        (void)QTest::qWaitFor(shown, kWait);
        break;
    }
    if (!shown()) return false;
    ++figures_.sales[QStringLiteral("discounts")];
    return true;
}

// A new order over the one in the cart: it stays at the server as a draft in the parked list.
bool ShiftRoad::park() {
    OrderArea &order = pos().order();
    const QString id = order.current()->id;
    note(QStringLiteral("park %1").arg(id));
    if (!clickWhenLive(QStringLiteral("newOrder"))) return false;
    if (!QTest::qWaitFor([&order, &id] { return !order.current() || order.current()->id != id; }, kWait)) return false;
    parkedId_ = id;
    ++figures_.sales[QStringLiteral("parked")];
    return true;
}

// The parked draft back at the till from the parked list, then paid.
bool ShiftRoad::payParked() {
    const auto resolved = [this] {
        parkedIndex_ = -1;
        parkedId_.clear();
        return true;
    };
    inHand_.clear();
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!reachMain()) return false;
        closeNotices();
        if (foundPaid()) return resolved();
        if (!clearPaid()) continue;
        OrderArea &order = pos().order();
        const QString id = parkedId_;
        if (!order.current() || order.current()->id != id) {
            // placed by a payment that a lost session cut short, it is no draft to resume: the
            // cashier finds it in the shift's list and pays it from its card
            if (statusOnServer(id) != u"DRAFT") {
                inHand_ = id;
                if (foundPaid()) return resolved();
                note(QStringLiteral("parked %1 left placed").arg(id));
                ++figures_.ordersLeft;
                leftSeen_.insert(id);
                return resolved();
            }
            note(QStringLiteral("resume %1").arg(id));
            if (!clickWhenLive(QStringLiteral("parkedDrafts")) || !clickWhenLive(QStringLiteral("parked-") + id) ||
                !QTest::qWaitFor([&order, &id] { return order.current() && order.current()->id == id && synced(order); }, kWait))
                continue;
            ++figures_.sales[QStringLiteral("resumed")];
        }
        if (pay(parkedIndex_, false)) return resolved();
        ++figures_.retries;
    }
    note(QStringLiteral("parked order %1 never paid").arg(parkedId_));
    return false;
}

QStringList ShiftRoad::loggedSince(qsizetype from, const QString &prefix) const {
    const QStringList &log = server_.requestLog();
    QStringList out;
    for (qsizetype i = from; i < log.size(); ++i)
        if (log[i].startsWith(prefix)) out.append(log[i]);
    return out;
}

bool ShiftRoad::failedAnswer(const QString &line) {
    const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
    if (arrow < 0 || line.mid(arrow + 4, 1) != u"2") return true;
    return line.contains(QStringLiteral("(fault:")) && !line.contains(QStringLiteral("realtime cut"));
}

// The cart's last sync since `from` failed on the till's side, and nothing is on its way.
bool ShiftRoad::cartRefused(qsizetype from) const {
    if (pos().order().syncing()) return false;
    const QStringList &log = server_.requestLog();
    for (qsizetype i = log.size() - 1; i >= from; --i) {
        const QString &line = log[i];
        if (line.startsWith(QStringLiteral("POST /api/v1/orders -> ")) ||
            (line.startsWith(QStringLiteral("PUT /api/v1/orders/")) && line.contains(QStringLiteral("/items -> "))))
            return failedAnswer(line);
    }
    return false;
}

QString ShiftRoad::statusOnServer(const QString &orderId) const {
    for (const QJsonValue &v : server_.ledger().value(u"orders").toArray())
        if (v.toObject().value(u"id").toString() == orderId) return v.toObject().value(u"status").toString();
    return {};
}

// A paid order stays at the till until the next begins.
bool ShiftRoad::clearPaid() {
    OrderArea &order = pos().order();
    const std::optional<Order> &held = order.current();
    if (!held || held->paymentStatus != u"PAID") return true;
    paidSeen_.insert(held->id);
    if (!clickWhenLive(QStringLiteral("newOrder"))) return false;
    return QTest::qWaitFor([&order] { return !order.current() || order.current()->items.isEmpty(); }, kWait);
}

QString ShiftRoad::saleSummary() const {
    QStringList sales, paid;
    for (auto it = figures_.sales.cbegin(); it != figures_.sales.cend(); ++it) sales << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    for (auto it = figures_.paidBy.cbegin(); it != figures_.paidBy.cend(); ++it) paid << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return QStringLiteral("sold: %1; paid: %2").arg(sales.join(QStringLiteral(", ")), paid.join(QStringLiteral(", ")));
}

}  // namespace tolvu::test
