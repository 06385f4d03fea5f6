/*
 * Turns a handful of amounts into the JSON a till tab reads and registers it on a PosTill's fake
 * server. A test sets the fields first and then calls serve, which builds the replies on the spot,
 * so a field changed afterwards does not reach replies already registered. Amounts are kept as
 * whole tiyn and leave as decimal strings through money. The totals are computed from the fields,
 * while some figures, such as the cash refund of 3500.00, are fixed text that the sums around them
 * have to match. The ids ts-1 and fa-1 tie the replies to one another.
 */
#pragma once
// A day at the till as the server reports it, for the till tab's tests, pictures and benchmark:
// an open session whose report adds up (its payment-type rows to the shift total, its cash lines
// to the expected cash), the day's payments by method, the till account, today's cash movements
// and the operations behind a row. Every answer is built from the same few numbers.

#include "tests/support/fake_core.h"
#include "tests/support/pos_till.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace tolvu::test {

// A day made without arguments is complete, and a changed amount carries through the totals: with
// cashSales at 4600000, expected() becomes 5900000 and salesNet() 9595000.
struct TillTabDay {
    // tiyn
    qint64 opening = 2000000;      // the float counted at the opening
    // Already net of refunds; the reports add 350000 back to get the gross cash payments.
    qint64 cashSales = 4550000;    // cash payments less cash refunds
    qint64 cardSales = 3120000;
    qint64 kaspiSales = 1875000;
    qint64 cashIn = 500000;
    qint64 cashOut = 1200000;
    // Leaves cashExpected out of the report and is passed on in the session; the cash lines stay
    // as they are.
    bool blind = false;
    bool open = true;  // a session is open
    int operations = 12;  // behind each drill-down, and today's cash movements
    // Listed in the shift report only; dayReport sends an empty list.
    QJsonArray cashiers = QJsonArray{QJsonObject{{"userId", "u-1"}, {"name", "Айгерим"}},
                                     QJsonObject{{"userId", "u-2"}, {"name", "Данияр"}}};

    // Formats tiyn with two decimals: 2000000 gives "20000.00" and -1200000 gives "-12000.00". The
    // sign is written apart from the digits, because -5 / 100 is 0 and would lose it; this way -5
    // gives "-0.05".
    static QString money(qint64 tiyn) {
        const qint64 a = tiyn < 0 ? -tiyn : tiyn;
        return QStringLiteral("%1%2.%3").arg(tiyn < 0 ? "-" : "").arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
    }
    // With the defaults 2000000 + 4550000 + 500000 - 1200000 = 5850000, or "58500.00". The cash
    // lines of the report add up to the same sum, so a new cash field belongs in both places.
    qint64 expected() const { return opening + cashSales + cashIn - cashOut; }
    // With the defaults 9545000, or "95450.00", the sum of the net column of the report's three
    // payment types.
    qint64 salesNet() const { return cashSales + cardSales + kaspiSales; }

    QJsonObject report(bool filtered = false) const {
        // In the cash row the 350000 added to the amount is the refund of "3500.00" in tiyn, so
        // 49000.00 less 3500.00 leaves the net 45500.00; change the two together. The rows differ
        // in their keys on purpose of variety in the data: the card has no atDoor, Kaspi QR has no
        // paymentTypeId, and the second category has no amount.
        QJsonObject r{
            {"kind", "X"},
            {"cashOperations", QJsonArray{QJsonObject{{"typeId", "ct-in"}, {"name", "Размен"}, {"direction", "IN"},
                                                      {"operations", 1}, {"amount", money(cashIn)}}}},
            {"byType", QJsonArray{QJsonObject{{"paymentTypeId", "pt-cash"}, {"displayName", "Наличные"}, {"kind", "CASH"},
                                              {"payments", 41}, {"amount", money(cashSales + 350000)},
                                              {"atDoor", "0.00"}, {"refunds", "3500.00"}, {"net", money(cashSales)}},
                                  QJsonObject{{"paymentTypeId", "pt-card"}, {"displayName", "Карта Halyk"},
                                              {"kind", "CARD"}, {"payments", 22}, {"amount", money(cardSales)}, {"refunds", "0.00"}, {"net", money(cardSales)}},
                                  QJsonObject{{"displayName", "Kaspi QR"}, {"kind", "QR"}, {"payments", 15},
                                              {"amount", money(kaspiSales)}, {"atDoor", "4000.00"},
                                              {"refunds", "0.00"}, {"net", money(kaspiSales)}}}},
            {"salesNet", money(salesNet())},
            {"kaspiTransfers", QJsonObject{{"amount", "1500.00"}}},
            {"noRevenue", QJsonObject{{"orders", 2}, {"cost", "2400.00"}}},
            {"cashLines", QJsonArray{QJsonObject{{"code", "OPENING"}, {"name", "На начало смены"}, {"amount", money(opening)}},
                                     QJsonObject{{"code", "CASH_SALES"}, {"name", "Наличные продажи"}, {"amount", money(cashSales)}},
                                     QJsonObject{{"code", "CASH_IN"}, {"name", "Внесения"}, {"amount", money(cashIn)}},
                                     QJsonObject{{"code", "CASH_OUT"}, {"name", "Изъятия"}, {"amount", money(-cashOut)}},
                                     QJsonObject{{"code", "CORRECTION"}, {"name", "Исправления"}, {"amount", "0.00"}}}},
            {"openingLeft", money(opening)},
            {"byCategory", QJsonArray{QJsonObject{{"categoryId", "c-1"}, {"name", "Бургеры"}, {"quantity", 34},
                                                  {"amount", "61200.00"}},
                                      QJsonObject{{"categoryId", "c-2"}, {"name", "Подарки"}, {"quantity", 3}}}},
            {"cashiers", cashiers}};
        // A blind report has no cashExpected key at all, rather than a null or a zero.
        if (!blind) r.insert("cashExpected", money(expected()));
        // Only marks the report as filtered; the figures are the same as without a filter.
        if (filtered) r.insert("filters", QJsonObject{{"orderType", "DELIVERY"}});
        return r;
    }
    // The default id is the one in the paths that serve registers, so a session with another id
    // has no report, operations or mixup reply there.
    QJsonObject session(const char *id = "ts-1") const {
        return QJsonObject{{"id", id}, {"status", "OPEN"}, {"blind", blind}, {"openedAt", "2026-12-21T04:10:00Z"},
                           {"report", report()}, {"mixupHints", QJsonArray{}}};
    }
    // Covers cash and card only, so its net is 76700.00 where the shift's salesNet is 95450.00,
    // and kaspiSales has no effect here. The gross amount, 80200.00, is the sum of the two rows:
    // 49000.00 and 31200.00.
    QJsonObject dayReport() const {
        return QJsonObject{
            {"businessDate", "2026-12-21"},
            {"methods", QJsonArray{QJsonObject{{"method", "CASH"}, {"payments", 41}, {"amount", money(cashSales + 350000)},
                                               {"refunds", "3500.00"}, {"net", money(cashSales)}},
                                   QJsonObject{{"method", "CARD"}, {"payments", 22}, {"amount", money(cardSales)},
                                               {"refunds", "0.00"}, {"net", money(cardSales)}}}},
            {"kaspiTransfers", "0.00"},
            {"amount", money(cashSales + cardSales + 350000)},
            {"net", money(cashSales + cardSales)},
            {"cashiers", QJsonArray{}}};
    }
    // Rows are made from their index and are not tied to cashIn or cashOut. Even rows bring cash
    // in and odd rows take it out; row 1 is the one reversed and the one that requires a photo, so
    // it takes at least two operations to have it. Row 1 also shows the amount rule: 10000 + 100
    // tiyn is "101.00". The minutes wrap after 60 rows.
    QJsonArray cashOperations() const {
        QJsonArray items;
        for (int i = 0; i < operations; ++i)
            items.append(QJsonObject{{"id", QStringLiteral("co-%1").arg(i)},
                                     {"typeName", i % 2 ? "Инкассация" : "Размен"},
                                     {"direction", i % 2 ? "OUT" : "IN"},
                                     {"amount", money(10000 + i * 100)},
                                     {"status", i == 1 ? "REVERSED" : "DONE"},
                                     {"occurredAt", QStringLiteral("2026-12-21T05:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))},
                                     {"createdByName", "Айгерим"},
                                     {"photoRequired", i == 1},
                                     {"number", 100 + i}});
        return items;
    }
    // Every third row, starting with row 0, is a cash operation of -200.00; the others are orders
    // of 1500.00. The default 12 rows hold four cash operations and eight orders.
    QJsonArray tillOperations() const {
        QJsonArray items;
        for (int i = 0; i < operations; ++i)
            items.append(QJsonObject{{"id", QStringLiteral("op-%1").arg(i)},
                                     {"kind", i % 3 ? "ORDER" : "CASH_OPERATION"},
                                     {"at", QStringLiteral("2026-12-21T06:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))},
                                     {"title", i % 3 ? QStringLiteral("Заказ №%1").arg(200 + i) : QStringLiteral("Размен")},
                                     {"detail", "Наличные"},
                                     {"amount", money(i % 3 ? 150000 : -20000)},
                                     {"byName", "Айгерим"}});
        // Only order rows get an orderId (o-1, o-2, o-4 and so on); cash operations go without the
        // key.
        for (int i = 0; i < items.size(); ++i)
            if (i % 3) {
                QJsonObject o = items[i].toObject();
                o.insert("orderId", QStringLiteral("o-%1").arg(i));
                // toObject gives a copy, so the changed object has to be put back into the array.
                items[i] = o;
            }
        return items;
    }

    // The till's server answers the tab's reads with this day.
    void serve(PosTill &till) const {
        // A closed till answers with an empty object here and with a null session below; the
        // remaining replies are registered either way.
        till.shiftAnswer = FakeResponse::json(
            open ? QJsonObject{{"tillSession", QJsonObject{{"id", "ts-1"}}}, {"floatAmount", "20000.00"}} : QJsonObject{});
        till.core.on("GET", at("/restaurants/r-1/till-sessions/current"),
                     FakeResponse::json(QJsonObject{{"session", open ? QJsonValue(session()) : QJsonValue::Null}}));
        till.core.on("GET", at("/reports/payments-by-method"), FakeResponse::json(dayReport()));
        // The account's balance is the expected cash, so it moves with the same fields as the
        // report. The custody reply further down names the same account, fa-1, but carries the
        // opening float.
        till.core.on("GET", at("/financial-accounts"),
                     FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "fa-1"}, {"name", "Касса зала"},
                                                                                     {"type", "CASH_REGISTER"},
                                                                                     {"balance", money(expected())}}}}}));
        till.core.on("GET", at("/cash-operations"), FakeResponse::json(QJsonObject{{"items", cashOperations()}}));
        till.core.on("GET", at("/till-custody/mine"),
                     FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"restaurantId", "r-1"},
                                                                                     {"accountId", "fa-1"},
                                                                                     {"accountName", "Касса зала"},
                                                                                     {"amount", money(opening)}}}}}));
        till.core.on("GET", at("/cash-operation-types"),
                     FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "ct-safe"}, {"name", "В сейф"},
                                                                                     {"direction", "OUT"},
                                                                                     {"branchSafe", true}}}}}));
        // This path serves the filtered form, while the current session above carries the
        // unfiltered one.
        till.core.on("GET", at("/till-sessions/ts-1/report"), FakeResponse::json(report(true)));
        till.core.on("GET", at("/till-sessions/ts-1/operations"), FakeResponse::json(QJsonObject{{"items", tillOperations()}}));
        till.core.on("GET", at("/till-sessions/ts-1/mixup"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        // the couriers' column: no transfer waits
        till.core.on("GET", at("/courier-cash-settlements"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    }
};

}  // namespace tolvu::test
