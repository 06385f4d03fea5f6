/*
 * Turns two short strings into a completed order as the server's JSON would carry it, then reads
 * that JSON into an Order. The order's totals come from the payments alone; the lines only fill
 * its items, so the two need not add up to the same sum.
 */
#include "tests/support/refund_orders.h"

#include "till/core/money.h"

#include <QJsonArray>
#include <QStringList>

namespace tolvu::test {

QJsonObject refundOrderJson(const QString &payments, const QString &lines) {
    QJsonArray pays;
    Money paid;
    // Fields are told apart by position and one space each: a payment needs its first three, and a
    // doubled space would shift the rest.
    for (const QString &shape : payments.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = shape.trimmed().split(u' ');
        const QStringList amounts = f[2].split(u'-');
        const QString status = f.size() > 3 ? f[3] : QStringLiteral("SUCCEEDED");
        pays.append(QJsonObject{{"id", f[0]},
                                {"method", f[1]},
                                {"status", status},
                                {"amount", amounts[0]},
                                {"refunded", amounts.value(1, "0")}});
        // Only succeeded payments count, at their full amount even if partly refunded: "p-1 CASH
        // 3000; p-2 CARD 5000-1000; p-3 CARD 700 PENDING" gives 8000.
        if (status == u"SUCCEEDED") paid = paid + Money::parse(amounts[0]);
    }
    static const char *const names[] = {"Лагман с говядиной", "Морс клюквенный", "Самса с тыквой", "Чай чёрный"};
    QJsonArray items;
    int n = 0;
    for (const QString &shape : lines.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = shape.trimmed().split(u' ');
        // A quantity is the fourth field, so the refundable amount must be written before it.
        // Names repeat from the fifth line on.
        items.append(QJsonObject{{"id", f[0]},
                                 {"productVariantId", "v-" + f[0]},
                                 {"name", QString::fromUtf8(names[n++ % 4])},
                                 {"quantity", f.size() > 3 ? f[3].toInt() : 1},
                                 {"unitPrice", f[1]},
                                 {"lineTotal", f[1]},
                                 {"paidTotal", f[1]},
                                 {"refundable", f.size() > 2 ? f[2] : f[1]}});
    }
    // Total and paid are the same sum, which keeps the fixed due of 0 true.
    return QJsonObject{
        {"id", "o-1"},
        {"number", 128},
        {"status", "COMPLETED"},
        {"orderType", "PICKUP"},
        {"source", "POS"},
        {"version", 3},
        {"subtotal", paid.toApi()},
        {"discountTotal", "0"},
        {"deliveryFee", "0"},
        {"total", paid.toApi()},
        {"payment",
         QJsonObject{{"status", "PAID"}, {"paid", paid.toApi()}, {"pending", "0"}, {"due", "0"}, {"refundDue", "0"}}},
        {"createdAt", "2026-03-07T09:00:00Z"},
        {"history", QJsonArray{QJsonObject{{"from", "READY"}, {"to", "COMPLETED"}, {"at", "2026-03-07T09:42:00Z"}}}},
        {"payments", pays},
        {"items", items}};
}

Order refundOrder(const QString &payments, const QString &lines) {
    return Order::fromJson(refundOrderJson(payments, lines));
}

}  // namespace tolvu::test
