#pragma once
// The day totals: what the branch took today by payment method, with refunds and the amount to
// reconcile, overall and, when several cashiers worked, per cashier. It only reads, and asks
// afresh every time its content is built.

#include "till/models/payment_types.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QBoxLayout;

namespace kaldro {
class KaldroRoute;
}

namespace tolvu {

class PosController;

class PaymentReportDialog : public QWidget {
    Q_OBJECT
public:
    // Completes when the dialog is closed.
    static QCoro::Task<void> show(QWidget *context, PosController *controller);

    PaymentReportDialog(PosController &controller, kaldro::KaldroRoute *route, QWidget *parent = nullptr);
    ~PaymentReportDialog() override;

    // Below 600 scaled pixels of window the table becomes one block per method.
    static bool narrowAt(double windowWidth, double scale) { return windowWidth < 600 * scale; }
    bool narrow() const { return narrow_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> ask();
    void build();
    QWidget *table(const QList<MethodTotal> &methods) const;
    QWidget *blocks(const QList<MethodTotal> &methods) const;

    PosController &controller_;
    QPointer<kaldro::KaldroRoute> route_;
    QBoxLayout *body_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> window_;
    bool narrow_ = false;
    quint64 asked_ = 0;
    std::optional<PaymentReport> report_;
    std::exception_ptr failure_;
};

}  // namespace tolvu
