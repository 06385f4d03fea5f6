#pragma once
// The order card's print jobs in their least form: the order's jobs, one line each (document,
// printer, state), read when first shown and again when the card has asked for a print.

#include "till/printing/print_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvu {

class PosController;

class OrderJobsList : public QWidget {
    Q_OBJECT
public:
    OrderJobsList(PosController &controller, QString orderId, QWidget *parent = nullptr);

    // Never fails: a failed read shows that the print state is unknown.
    QCoro::Task<void> reload();
    const std::optional<QList<PrintJob>> &jobs() const { return jobs_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();

    PosController &controller_;
    QString orderId_;
    bool started_ = false;
    bool failed_ = false;
    std::optional<QList<PrintJob>> jobs_;
    QVBoxLayout *lines_;
    QWidget *content_ = nullptr;
};

}  // namespace tolvu
