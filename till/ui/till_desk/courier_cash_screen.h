#pragma once
// What each courier of the branch holds and the transfers couriers reported, waiting for the
// till's check: the cashier takes a courier's cash into the till (one money operation per
// courier until answered), or confirms or rejects a reported transfer.

#include "till/models/till_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;

namespace tolvu {

class PosController;

class CourierCashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFormWidth = 720;

    CourierCashScreen(PosController *controller, bool embedded, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> accept(CashAccount account);
    QCoro::Task<void> confirm(CourierSettlement transfer);
    QCoro::Task<void> reject(CourierSettlement transfer);

    std::optional<QList<CashAccount>> accounts() const { return accounts_; }
    QList<CourierSettlement> transfers() const { return transfers_; }

    // The acceptance dialog: the amount as typed when confirmed, nothing when left.
    static QCoro::Task<std::optional<QString>> askAmount(QWidget *screen, CashAccount account);

private:
    void rebuild();

    QPointer<PosController> controller_;
    bool embedded_;
    std::optional<QList<CashAccount>> accounts_;
    QList<CourierSettlement> transfers_;
    bool failed_ = false;
    QBoxLayout *list_ = nullptr;
};

}  // namespace tolvu
