#pragma once
// CashArea: money in and out of the drawer — cash operations with their lookups, photos and
// approval requests, the slip, the drawer, couriers' cash and supplier payments. The part of a
// supplier payment not put on an open item is an advance to the supplier.

#include "till/api/core_api.h"
#include "till/core/money.h"
#include "till/models/approval.h"
#include "till/models/till_records.h"
#include "till/printing/preview_printer.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvu {

class PosCore;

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

class CashArea : public QObject {
    Q_OBJECT
public:
    // A print request answered either as sent to printers or with the lines to show here.
    using PrintOrPreview = std::function<QCoro::Task<PrintResult>(QString path, JsonBody body, QString document)>;

    // The core must outlive the area; print: the owner's print-or-preview.
    CashArea(PosCore &core, PrintOrPreview print, QObject *parent = nullptr);

    // ---- lookups of the cash dialogs ----
    QCoro::Task<QList<CashOperationType>> cashOperationTypes();
    // The till's own calendar day.
    QCoro::Task<QList<CashOperation>> cashOperationsToday();
    // Accounts the money can come from, as the server gives them ("id", "name").
    QCoro::Task<QList<QJsonObject>> cashSources();
    QCoro::Task<QList<TillEmployee>> tillEmployees(QString text);
    QCoro::Task<QList<TillSupplier>> tillSuppliers(QString text);
    QCoro::Task<QList<SupplierObligation>> supplierObligations(QString supplierId);
    QCoro::Task<SupplierOpenItems> supplierOpenItems(QString supplierId);

    // ---- cash operations ----
    // The id of the remote approval request.
    QCoro::Task<QString> requestCashApproval(QString typeId, Money amount, QString reason);
    // The photo's id, for an operation whose type wants it before it is sent.
    QCoro::Task<QString> sendCashPhotoFirst(QByteArray bytes, QByteArray contentType);
    struct CashOperationDraft {
        QString attempt;
        QString typeId;
        Money amount;
        std::optional<QString> supplierId;
        std::optional<QString> employeeId;
        std::optional<QString> obligationId;
        QString comment;
        std::optional<Approval> approval;  // {"pin"} or {"requestId"}, as the approval dialog gives it
        std::optional<QString> photoId;
        std::optional<QString> sourceAccountId;
    };
    QCoro::Task<CashOperation> createCashOperation(CashOperationDraft draft);
    QCoro::Task<CashOperation> attachCashPhoto(QString operationId, QByteArray bytes, QByteArray contentType);
    QCoro::Task<PrintResult> printCashSlip(QString operationId);
    // The printers told to open their drawer.
    QCoro::Task<QStringList> openDrawer(QString attempt, QString reason,
                                        std::optional<QString> reasonCode = std::nullopt);

    // ---- supplier payments ----
    // A money operation under the payment's attempt; not busy.
    QCoro::Task<SupplierPaid> paySupplier(SupplierPayment payment);

    // ---- courier cash ----
    QCoro::Task<QList<CourierSettlement>> pendingCourierTransfers();
    QCoro::Task<CourierSettlement> confirmCourierTransfer(QString settlementId);
    QCoro::Task<CourierSettlement> rejectCourierTransfer(QString settlementId, QString reason);
    // One operation per courier and branch until it is answered: a retry after a lost answer
    // cannot take the same cash twice.
    QCoro::Task<CourierSettlement> acceptCourierCash(Money amount, QString courierUserId);

Q_SIGNALS:
    void changed();
    // A money operation that moves the till's cash ended, however it ended (a lost answer may
    // have moved it): whatever shows the till's figures reads them again.
    void cashMoved();

private:
    // Runs the operation, then tells of the cash it may have moved.
    template <typename T>
    QCoro::Task<T> moving(QCoro::Task<T> operation);

    PosCore &core_;
    PrintOrPreview print_;
};

}  // namespace tolvu
