#pragma once
// Paid orders to refund, for the refund dialog's tests and pictures: payments written
// "p-1 CASH 3000" (succeeded), "p-2 CARD 5000-1000" (1,000 of it refunded already) or
// "p-3 CARD 700 PENDING"; lines "i-1 2500" (paid and refundable), "i-2 1200 0" (nothing left
// to refund) or "i-3 900 900 3" (a quantity of 3). Both separated by semicolons.

#include "till/models/order.h"

#include <QJsonObject>
#include <QString>

namespace tolvu::test {

QJsonObject refundOrderJson(const QString &payments, const QString &lines = {});
Order refundOrder(const QString &payments, const QString &lines = {});

}  // namespace tolvu::test
