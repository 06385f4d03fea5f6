#pragma once
// What stands behind the till's numbers: the session's operations behind one report row, each
// cash movement's facts, and the card of an order; and the cash operation's own details with
// its slip reprint. Both list their rows only as they scroll into view: a day can hold
// thousands of operations.

#include "till/api/core_api.h"
#include "till/core/money.h"
#include "till/models/till_records.h"
#include "till/models/till_report.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace kaldro {
class KaldroLazyList;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class PosController;

// "+" before a positive amount, "−" (U+2212) before the absolute value of a negative one, no
// sign for zero.
QString signedMoney(Money money);
// "05.03": day and month of the time as given, two digits each.
QString dayMonth(const QDateTime &time);

class TillOperationsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 560;

    // Completes when the dialog is closed.
    static QCoro::Task<void> show(QWidget *context, PosController *controller, Query query, QString sessionId,
                                  QString title);

    TillOperationsDialog(kaldro::KaldroRoute *route, PosController *controller, Query query, QString sessionId,
                         QString title, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    // The facts of that operation instead of the list; nothing to go back to the list.
    void select(std::optional<int> index);
    std::optional<QList<TillOperation>> operations() const { return operations_; }
    kaldro::KaldroLazyList *list() const { return list_; }

private:
    void sync();
    QWidget *rowFor(int index);
    QCoro::Task<void> openOrder(QString orderId);

    kaldro::KaldroRoute *route_;
    QPointer<PosController> controller_;
    Query query_;
    QString sessionId_;
    QString title_;
    std::optional<QList<TillOperation>> operations_;
    std::exception_ptr failure_;
    std::optional<int> selected_;

    QWidget *back_;
    kaldro::KaldroText *heading_;
    kaldro::KaldroText *count_;
    QWidget *failed_;
    kaldro::KaldroText *failedText_;
    QWidget *progress_;
    kaldro::KaldroLazyList *list_;
    QWidget *factsHost_;
    QWidget *facts_ = nullptr;
};

// The facts of one cash operation with its reprint; `onChanged` after the operation changed.
// Completes when the dialog is closed.
QCoro::Task<void> showCashOperation(QWidget *context, PosController *controller, CashOperation operation,
                                    std::function<void()> onChanged);

}  // namespace tolvu
