#pragma once
// Cancelling a placed order from its card: the order read again, the reason asked, the fate of
// the food of lines being cooked or already prepared, an administrator's approval where the
// server wants one, and the card (and the board beside it) read again afterwards. An order that
// is already ready is cancelled with a write-off.

#include "till/ui/common/screen_functions.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvu {

class PosController;

// reload: the card's own read of the order (waited for); boardChanged: the board's reload
// when the card stands beside it (not waited for).
QCoro::Task<void> cancelFromCard(QWidget *card, PosController &pos, QString orderId, Refresh reload,
                                 std::function<void()> boardChanged);

// What to do with the products of lines already prepared: "RETURN_TO_STOCK", "WASTE", or
// nothing when the cashier went back. names: the lines' titles; empty ones are left out.
QCoro::Task<std::optional<QString>> askConsumed(QWidget *screen, QStringList names);

}  // namespace tolvu
