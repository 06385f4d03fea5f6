#pragma once
// The operation history of one order: who did what and when, with the state before and after
// each change. The dialog reads the history when it opens, on retry and when the language
// changes; a refusal of the right has a notice of its own, any other failure its text and a
// retry. Loads are not queued: each one that ends replaces what is shown.

#include "till/models/order.h"
#include "till/models/order_history.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QBoxLayout;

namespace kaldro {
class KaldroLazyColumn;
class KaldroRoute;
}

namespace tolvu {

class PosController;

// The events of a loaded history, one under the other, made as they come into view; a history
// given again keeps the rows of the events it still has.
class OrderHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTimeColumn = 52;

    // today: the till's date, under which an event shows its time alone.
    OrderHistoryView(const OrderOperationHistory &history, QDate today, QWidget *parent = nullptr);
    // Throws what building the view would throw (an event whose values do not read), before any
    // widget is made.
    static void check(const OrderOperationHistory &history);
    void setHistory(const OrderOperationHistory &history, QDate today);
    kaldro::KaldroLazyColumn *events() const { return events_; }

private:
    QWidget *eventRow(const OrderOperationEvent &event, bool last) const;

    QList<OrderOperationEvent> items_;
    QDate today_;
    QBoxLayout *column_;
    QWidget *head_ = nullptr;
    kaldro::KaldroLazyColumn *events_;
};

class OrderHistoryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 720;

    // Completes when the dialog is closed.
    static QCoro::Task<void> show(QWidget *screen, PosController *controller, Order order);

    OrderHistoryDialog(kaldro::KaldroRoute *route, PosController &controller, Order order);

    QCoro::Task<void> load();
    const std::optional<OrderOperationHistory> &history() const { return history_; }
    bool failed() const { return bool(failure_); }

private:
    void sync();
    QWidget *failureView() const;

    kaldro::KaldroRoute *route_;
    PosController &controller_;
    Order order_;
    std::optional<OrderOperationHistory> history_;
    std::exception_ptr failure_;
    QBoxLayout *content_;
    QWidget *shown_ = nullptr;
};

}  // namespace tolvu
