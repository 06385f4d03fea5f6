#pragma once
// Paying a supplier from the drawer: the supplier's open items, and the payment with its share
// put on each of them. The part of a payment not put on an item is an advance to the supplier.

#include "till/models/approval.h"
#include "till/core/money.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tolvu {

class PosController;

// A document of a supplier still to be paid, or the supplier's opening balance.
struct SupplierOpenItem {
    QString kind;  // "OPENING" for the opening balance line, else a document
    QString id;
    QString title;
    QString date;  // YYYY-MM-DD
    std::optional<QString> externalNo;
    Money remaining;

    static SupplierOpenItem fromJson(const QJsonObject &o);

    bool opening() const { return kind == u"OPENING"; }
    // "DD.MM" of a YYYY-MM-DD date; any other date as it stands.
    QString day() const;
};

struct SupplierOpenItems {
    QList<SupplierOpenItem> items;

    static SupplierOpenItems fromJson(const QJsonObject &o);
};

struct SupplierPaid {
    QString transactionId;
    QString supplierName;
    Money balance;  // the supplier's balance after the payment
    bool training = false;
    std::optional<qint64> number;  // of the cash operation, when one was made

    static SupplierPaid fromJson(const QJsonObject &o);
};

struct SupplierAllocation {
    SupplierOpenItem item;
    Money amount;
};

// A supplier the cashier typed in.
struct NewSupplier {
    QString name;
    QString phone;  // "+7" and ten digits
};

struct SupplierPayment {
    QString attempt;  // the dialog's attempt id
    QString typeId;   // the cash-operation type that pays suppliers
    Money amount;
    std::optional<QString> supplierId;       // an existing supplier
    std::optional<NewSupplier> newSupplier;  // or a new one
    QList<SupplierAllocation> allocations;
    std::optional<QString> photoId;
    QString comment;
    std::optional<Approval> approval;
};

// Operations over the controller: they go through its client and its open branch.
class SupplierPayments {
public:
    static QCoro::Task<SupplierOpenItems> supplierOpenItems(PosController &pos, QString supplierId);
    // A money operation under the payment's attempt; not busy.
    static QCoro::Task<SupplierPaid> paySupplier(PosController &pos, SupplierPayment payment);
};

}  // namespace tolvu
