#pragma once
// The small dialogs in which the cashier finds the counterparty of a cash document by name: an
// employee (an advance, a payroll payment) or a supplier. Every change of the search text asks
// the server once; answers are shown in the order they arrive.

#include "till/models/till_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class QBoxLayout;

namespace kaldro {
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class PosController;
class TillField;

// The search field, the answer (a progress circle, the error, nobody found or the rows) and a
// cancel button; the kinds give the call and the rows.
class CounterpartyPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 520;
    static constexpr double kListHeight = 360;

    QCoro::Task<void> search();
    QString searchText() const;
    bool answered() const { return answered_; }

protected:
    CounterpartyPicker(kaldro::KaldroRoute *route, PosController *controller, const QString &title,
                       const QString &label, const QString &key);
    // Asks the server for the text; fills the rows of its answer and gives whether it was empty.
    virtual QCoro::Task<bool> ask(QString text) = 0;
    void build(QWidget *extra);
    bool shown() const;
    void finish();

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    QWidget *rows_ = nullptr;
    QBoxLayout *rowList_ = nullptr;
    void clearRows();

private:
    QString title_;
    QString label_;
    QString key_;
    TillField *field_ = nullptr;
    kaldro::KaldroText *status_ = nullptr;
    QWidget *progress_ = nullptr;
    QWidget *scroll_ = nullptr;
    std::exception_ptr error_;
    bool answered_ = false;
    bool empty_ = false;
    void sync();
};

class EmployeePicker : public CounterpartyPicker {
    Q_OBJECT
public:
    EmployeePicker(kaldro::KaldroRoute *route, PosController *controller, std::optional<QString> title);

protected:
    QCoro::Task<bool> ask(QString text) override;
};

class SupplierPicker : public CounterpartyPicker {
    Q_OBJECT
public:
    SupplierPicker(kaldro::KaldroRoute *route, PosController *controller, bool allowNew);

protected:
    QCoro::Task<bool> ask(QString text) override;
};

// The picker in its dialog, closed also by a tap outside; nothing when left.
QCoro::Task<std::optional<TillEmployee>> pickEmployee(QWidget *screen, PosController *controller,
                                                      std::optional<QString> title = std::nullopt);
QCoro::Task<std::optional<TillSupplier>> pickSupplier(QWidget *screen, PosController *controller, bool allowNew);

// The payment dialog's payroll road picks its employee here.
void installPayrollPicker();

}  // namespace tolvu
