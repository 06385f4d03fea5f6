#pragma once
// The till's cash drawer over its life: sessions and their closing figures, hand-overs between
// cashiers, who holds the cash, the branch's cash accounts, cash operations and their types,
// couriers' cash awaiting confirmation, and the people and suppliers an operation can name.

#include "till/core/json_value.h"
#include "till/core/money.h"
#include "till/i18n/strings.h"
#include "till/models/till_report.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tolvu {

// A payment whose amount nearly equals the surplus found at closing: probably taken under
// the wrong payment type.
struct TillMixupHint {
    QString paymentId;
    QString orderId;
    qint64 orderNo = 0;
    QString paymentTypeName;
    Money amount;
    Money surplus;
    QDateTime at;

    static TillMixupHint fromJson(const json::Object &o);
};

struct TillSession {
    QString id;
    QString status;      // "NEEDS_REVIEW": the difference is above what is allowed
    bool blind = false;  // the till is not told what the drawer should hold
    QDateTime openedAt;
    std::optional<Money> closingCounted;
    std::optional<Money> closingDifference;  // counted less expected
    std::optional<QString> deductionId;      // a shortage taken from the cashier's pay
    std::optional<TillReport> report;
    QList<TillMixupHint> mixupHints;

    static TillSession fromJson(const json::Object &o);
};

// A hand-over waiting for the receiving cashier's answer.
struct TillHandover {
    QString id;
    QString fromUserId;
    QString fromName;
    QString toUserId;
    QString toName;
    Money fromCounted;
    Money handedOver;  // the counted amount when the server gives none
    std::optional<QString> fromComment;

    static TillHandover fromJson(const json::Object &o);
};

struct HandoverReceiver {
    QString userId;
    QString name;

    static HandoverReceiver fromJson(const json::Object &o);
};

// Who holds the till's cash now.
struct TillCustody {
    QString userId;
    QString name;
    std::optional<Money> amount;

    static TillCustody fromJson(const json::Object &o);
};

// The branch's till-shift state ("/restaurants/{id}/till-shift"), read whole before any of it is used.
struct TillShiftState {
    bool required = false;  // the cashier's shift must be opened first
    std::optional<QDateTime> checkInAt;
    std::optional<QString> tillSessionId;  // "tillSession"."id" when a session is open
    bool cashOverLimit = false;
    bool sendOnPayment = false;
    bool aggregatorPaymentOrdersOnly = false;
    bool sessionRequired = false;
    std::optional<Money> floatAmount;
    std::optional<TillCustody> custody;

    static TillShiftState fromJson(const json::Object &o);
};

// Cash in the signed-in user's custody.
struct MyTillCash {
    QString accountId;
    QString accountName;
    Money amount;

    // Also requires "restaurantId", which the controller tests on the reply's elements to keep
    // the open branch's only.
    static MyTillCash fromJson(const json::Object &o);
};

struct CashAccount {
    QString id;
    QString displayName;
    QString type;  // "CASH_REGISTER" or "COURIER_CASH"
    std::optional<QString> holderUserId;
    bool balanceHidden = false;  // the server does not show this user the balance
    Money balance;

    bool operator==(const CashAccount &) const = default;
    static CashAccount fromJson(const json::Object &o);
};

struct CashOperation {
    QString id;
    QString typeName;
    QString direction;  // "IN" or "OUT"
    Money amount;
    QString status;  // "REVERSED" marks a reversed operation
    std::optional<QString> counterparty;
    std::optional<QString> comment;
    QString createdByName;
    QDateTime occurredAt;
    bool training = false;
    std::optional<Money> tillBalance;  // the drawer after the operation
    std::optional<qint64> number;
    bool photoRequired = false;
    qint64 photoCount = 0;

    static CashOperation fromJson(const json::Object &o);

    // The document's photo is expected and none is attached yet.
    bool lacksPhoto() const;
};

struct CashOperationType {
    QString id;
    QString name;
    bool sourceChoice = false;  // the cashier picks the account the money comes from
    QString direction;
    QString counterpartyKind;  // "NONE", "EMPLOYEE" or "SUPPLIER"
    std::optional<QString> categoryName;
    std::optional<QString> accountName;
    bool branchSafe = false;
    std::optional<Money> amountLimit;
    bool commentRequired = false;
    std::optional<QString> description;
    bool photoMandatory = false;  // before the operation is sent
    bool approvalRequired = false;

    static CashOperationType fromJson(const json::Object &o);

    bool out() const;
    // Where the money goes to or comes from, for the type's hint line ("" when nowhere known).
    QString where(const Strings &texts = Strings::of()) const;
};

// A courier's hand-over of collected cash, waiting for the till to confirm it.
struct CourierSettlement {
    QString id;
    QString courierName;
    QString method;
    Money amount;
    std::optional<QString> reference;
    QDateTime createdAt;

    static CourierSettlement fromJson(const json::Object &o);
};

struct TillEmployee {
    QString id;
    QString fullName;
    std::optional<QString> position;

    static TillEmployee fromJson(const json::Object &o);
};

// An empty id stands for a new supplier typed in by the cashier.
struct TillSupplier {
    QString id;
    QString name;

    static TillSupplier fromJson(const json::Object &o);
};

struct SupplierObligation {
    QString id;
    QString title;
    Money remaining;

    static SupplierObligation fromJson(const json::Object &o);
};

}  // namespace tolvu
