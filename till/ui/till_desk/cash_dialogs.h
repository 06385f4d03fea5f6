#pragma once
// The cash dialogs of the till, one entry each, for the till tab, the main screen's banner and
// its more-menu: they open the dialog, wait for it and tell the cashier the outcome.

#include "till/models/till_records.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace tolvu {

class PosController;

// A cash withdrawal or deposit; the operation the server recorded, nothing when none was.
QCoro::Task<std::optional<CashOperation>> runCashInOut(QWidget *screen, PosController *controller);
// Opens the drawer without a sale and says whether a printer was told to open it; whether one was.
QCoro::Task<bool> runOpenDrawer(QWidget *screen, PosController *controller);
// Pays a supplier from the drawer; whether a payment was recorded.
QCoro::Task<bool> runSupplierPayment(QWidget *screen, PosController *controller);

}  // namespace tolvu
