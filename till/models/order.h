#pragma once
// An order as the server returns it, with its parts, and the rules and labels the rest of the
// till asks instead of testing codes itself. Records never change after reading: a changed
// order is read again from the server's reply and replaces the old value as a whole.
// Labels take the text table of the language current at the call and never keep it.

#include "till/core/json_value.h"
#include "till/i18n/strings.h"
#include "till/models/cart_line.h"
#include "till/core/money.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvu {

struct OrderItem {
    QString id;
    QString productVariantId;
    QString name;
    std::optional<QString> sizeLabel;
    qint64 quantity = 0;
    Money lineTotal;
    QStringList modifierNames;  // every chosen modifier, in order
    QStringList excludedNames;  // the modifiers that take an ingredient away, each name once
    QStringList modifierIds;    // the ids of those that carry one, in order
    QStringList componentNames;
    QList<ComboComponent> components;  // the slots whose slot and dish ids are both given
    std::optional<QString> stopListOverrideReason;
    bool aggregatorPriceMissing = false;
    std::optional<QString> comment;
    QString productionStatus;  // "PENDING" when the server gives none
    std::optional<QString> cancelOutcome;
    std::optional<Money> paidTotal;
    Money refundable;

    static OrderItem fromJson(const json::Object &o);

    // The name, with the size after it unless the name already holds it; the size keeps
    // together on one line.
    QString title() const;
};

struct Payment {
    QString id;
    QString method;
    std::optional<QString> paymentTypeName;
    std::optional<QString> reason;
    QString status;  // "SUCCEEDED", "PENDING", anything else failed
    Money amount;
    std::optional<Money> change;
    std::optional<QString> externalRef;  // the terminal's receipt
    std::optional<QString> instruction;
    Money refunded;

    static Payment fromJson(const json::Object &o);

    bool pending() const;
    bool succeeded() const;
    // What can still go back to the guest: nothing unless the payment went through, and never
    // below zero.
    Money refundable() const;
    QString label(const Strings &texts = Strings::of()) const;
};

struct Refund {
    QString id;
    std::optional<QString> orderItemId;
    Money amount;
    QString reason;
    QString channel;  // "SAME_METHOD" when the server gives none

    static Refund fromJson(const json::Object &o);
};

struct OrderDiscount {
    QString id;
    QString kind;                    // "MANUAL" when the server gives none
    std::optional<QString> percent;  // as the server writes it
    Money amount;
    QString reason;
    std::optional<QString> approvedByName;

    static OrderDiscount fromJson(const json::Object &o);
};

struct DeliveryZone {
    QString id;
    QString name;
    std::optional<QString> color;  // "#rrggbb"
    Money fee;
    std::optional<QString> source;
    std::optional<QString> reason;
    std::optional<QString> match;
    std::optional<qint64> toleranceM;

    static DeliveryZone fromJson(const json::Object &o);

    bool manual() const;
    // How the address was matched, to follow the zone's name ("" when plainly inside).
    QString matchNote(const Strings &texts = Strings::of()) const;
};

struct StatusChange {
    std::optional<QString> from;
    QString to;
    std::optional<QString> reason;
    QDateTime at;

    static StatusChange fromJson(const json::Object &o);
};

struct RenumberedFrom {
    qint64 number = 0;
    bool offline = false;  // the earlier number was a temporary one given without a link

    static RenumberedFrom fromJson(const json::Object &o);
};

struct OrderErt {
    QDateTime ertAt;
    std::optional<QDateTime> targetReadyAt;
    std::optional<QDateTime> releaseAt;
    std::optional<QDateTime> releasedAt;
    std::optional<QDateTime> deliveryEtaAt;
    bool late = false;
    qint64 lateMinutes = 0;

    static OrderErt fromJson(const json::Object &o);

    QString summary(const Strings &texts = Strings::of()) const;
};

struct PromotionHeld {
    QString reason;
    QStringList names;

    static PromotionHeld fromJson(const json::Object &o);

    // The promotions wait for a manual discount to be confirmed (else the discount keeps them out).
    bool waits() const;
    QString line(const Strings &texts = Strings::of()) const;
    QString text(const Strings &texts = Strings::of()) const;
};

struct AggregatorOrder {
    QString aggregator;
    QString title;
    std::optional<QString> aggregatorOrderNo;

    // Only an order the server marks as a manual aggregator order has one.
    static std::optional<AggregatorOrder> fromJson(const json::Object &o);

    QString label(const Strings &texts = Strings::of()) const;
};

struct StationProgress {
    QString name;
    qint64 ready = 0;
    qint64 total = 0;

    static StationProgress fromJson(const json::Object &o);
};

// The server's verdict on cancelling.
struct OrderCancel {
    bool allowed = false;
    std::optional<QString> reason;
};

struct ManualDeliveryFee {
    Money amount;
    QString reason;
};

struct Order {
    QString id;
    qint64 number = 0;
    QString status;
    QString orderType;
    QString source;
    std::optional<AggregatorOrder> aggregatorOrder;
    std::optional<QDateTime> awaitingAcceptSince;
    std::optional<QDateTime> kitchenStartAt;
    std::optional<QDateTime> dueAt;
    std::optional<QDateTime> kitchenTicketAt;
    std::optional<RenumberedFrom> renumberedFrom;
    QString timing;
    QString paymentTiming;
    bool handedAtTill = false;
    qint64 version = 0;
    QList<OrderItem> items;
    Money subtotal;
    Money discountTotal;
    Money deliveryFee;
    std::optional<QString> deliveryCourier;
    Money total;
    QString paymentStatus;
    Money paid;
    Money pending;
    Money due;
    Money refundDue;
    QList<Payment> payments;
    QList<Refund> refunds;
    std::optional<OrderCancel> cancel;
    QList<OrderDiscount> discounts;
    std::optional<DeliveryZone> deliveryZone;
    std::optional<ManualDeliveryFee> deliveryFeeManual;
    QList<StatusChange> history;
    std::optional<QString> customerId;
    std::optional<QString> customerPhone;
    std::optional<QString> customerName;
    std::optional<QString> addressText;
    std::optional<QString> intercomStatus;
    std::optional<QString> comment;
    std::optional<QString> menuScheduleNote;
    std::optional<QString> intendedPaymentMethod;
    std::optional<QString> cashChangeFrom;  // the amount text the guest will pay cash with
    std::optional<QString> cancelReason;
    std::optional<PromotionHeld> promotionHeld;
    std::optional<QString> returnReason;
    std::optional<QString> returnOutcome;
    std::optional<QString> returnOutcomeReason;
    std::optional<QDateTime> promisedAt;
    std::optional<OrderErt> ert;
    QDateTime createdAt;
    std::optional<QString> stage;
    bool training = false;
    QList<StationProgress> stations;

    static Order fromJson(const json::Object &o);

    // Rules.
    bool isDraft() const;
    bool canSend() const;
    bool onCheckout() const;
    bool canCancel() const;
    bool canComplete() const;
    bool waitsForStart() const;
    bool needsPaymentBeforeProduction() const;
    bool canPay() const;
    bool paidInFull() const;
    bool canRefund() const;
    bool kitchenStarted() const;
    bool hasConsumedLines() const;
    bool aggregatorCourier() const;
    bool needsDeliveryZone() const;
    bool showsCashChange() const;

    Money refundable() const;
    // The server's reason when it refuses a cancel (which may itself be absent).
    std::optional<QString> cancelBlockedReason() const;

    // Labels.
    QString title(const Strings &texts = Strings::of()) const;
    QString named(const Strings &texts = Strings::of()) const;
    QString statusLabel(const Strings &texts = Strings::of()) const;
    QString typeLabel(const Strings &texts = Strings::of()) const;
    QString channelLabel(const Strings &texts = Strings::of()) const;
};

// The controller and the screens share an order read once.
using OrderPtr = std::shared_ptr<const Order>;

// The status line of an order or a list row: the kitchen stage, when the server gives one,
// speaks louder than the status.
QString orderStageLabel(const QString &status, const QString &orderType, const std::optional<QString> &stage,
                        const QList<StationProgress> &stations, const Strings &texts = Strings::of());

// Where the order came from and, when the guest named one, how the guest pays.
QString guestChannelLabel(const QString &source, const std::optional<QString> &paymentMethod, const QString &orderType,
                          bool paid, const Strings &texts = Strings::of());

// Two-digit hour and minute of local time, as the till shows times of day.
QString clockText(const QDateTime &instant);

}  // namespace tolvu
