#pragma once
// PosController: the owner of the till's areas, built on the shared rules of PosCore. Screens
// read its accessors (or an area's) when it emits changed() and call its operations; none of
// them talks to the server itself. The implementation is split by area: pos_controller_<area>.cpp
// for what still lives here, an area's own files for what has moved out.

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/core/json_read.h"
#include "till/core/settings_store.h"
#include "till/models/approval.h"
#include "till/models/cart_line.h"
#include "till/models/delivery_details.h"
#include "till/models/menu.h"
#include "till/models/order.h"
#include "till/models/order_history.h"
#include "till/models/order_lists.h"
#include "till/models/order_loyalty.h"
#include "till/models/payment_types.h"
#include "till/models/refund_plan.h"
#include "till/models/till_records.h"
#include "till/state/checkin_point.h"
#include "till/state/pos_core.h"
#include "till/state/pos_neighbours.h"
#include "till/state/print_area.h"
#include "till/state/screen_mode.h"
#include "ui_kit/connect/network_join.h"
#include "ui_kit/connect/phone_sign_in.h"
#include "ui_kit/connect/sign_in_flow.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/core/theme_choice.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace tolvu {

class Strings;
class TillRealtime;

// The till's device record, as the device profile names it and "tillDevice" keeps it.
struct TillDevice {
    QString name;
    QString restaurantId;
    QString restaurantName;

    static TillDevice fromJson(const QJsonObject &object);
    // Nothing for an absent text or one that does not read as a device record.
    static std::optional<TillDevice> fromText(const std::optional<QString> &text);
    QString toJsonText() const;
    // "name · branch", or the name alone without a branch name.
    QString place() const;
    bool operator==(const TillDevice &) const = default;
};

// The administrator signed in on an unbound till, and the branches offered for binding.
struct BindAdmin {
    QString name;
    QList<kaldro::KaldroBindBranch> branches;
};

class PosController : public PosCore {
    Q_OBJECT
public:
    // Calls nothing on the server and reads no store. The client, language and network join
    // must outlive the controller; timers: how long the controller's periods really last; clock:
    // "now" and "today" of the controller and of what it builds (it must outlive the controller).
    PosController(CoreApi &api, kaldro::KaldroLanguage &language, kaldro::NetworkJoin &networkJoin,
                  std::shared_ptr<SettingsStore> secrets, std::shared_ptr<PrefsStore> prefs,
                  const TimerFactory &timers = TimerFactory::system(), const Clock &clock = Clock::system(),
                  QObject *parent = nullptr);
    ~PosController() override;

    // ---- core ----
    kaldro::NetworkJoin &networkJoin() const { return *networkJoin_; }
    // Light, dark or the system's form; given by start-up, read by the root view. Null when none
    // was given (the form then stays as the theme service has it).
    kaldro::KaldroThemeChoice *themeChoice() const { return themeChoice_; }
    void setThemeChoice(kaldro::KaldroThemeChoice *choice) { themeChoice_ = choice; }
    PreviewPrinter &previewPrinter() { return print_->previewPrinter(); }
    // The print queue, the order's print jobs, printers and agents, and the in-app preview.
    PrintArea &print() { return *print_; }
    // The order screen's arrangement; built (and its restore started) on first use.
    PosScreenModeChoice &screenMode();

    // ---- payments and refunds ----
    // The change due from the last payment and the order's name shown with it; the main screen
    // shows them until the cashier has given the change.
    std::optional<Money> lastChange() const { return lastChange_; }
    std::optional<QString> lastChangeLabel() const { return lastChangeLabel_; }

    // A payment of a placed order under the order's persistent key, so that a repeat after a lost
    // answer is the same payment to the server. A payment type id stands in for the method in the
    // body; tendered: what the guest handed over, for cash. Fails with OperationRecorded when the
    // server already has it.
    QCoro::Task<Payment> pay(QString orderId, QString method, Money amount,
                             std::optional<Approval> approval = std::nullopt,
                             std::optional<QString> employeeId = std::nullopt,
                             std::optional<QString> changeLabel = std::nullopt,
                             std::optional<QString> paymentTypeId = std::nullopt,
                             std::optional<QString> reason = std::nullopt, QString externalRef = QString(),
                             std::optional<Money> tendered = std::nullopt);
    // The outside answer (terminal, transfer) to a pending payment.
    QCoro::Task<Payment> confirmPayment(QString paymentId, QString externalRef);
    QCoro::Task<Payment> failPayment(QString paymentId, QString reason);
    // Both give the id of the approval request filed.
    QCoro::Task<QString> requestNoRevenueApproval(QString orderId, QString paymentTypeId, Money amount, QString reason);
    QCoro::Task<QString> requestRefundApproval(QString orderId, QString channel, QList<RefundPart> parts,
                                               QString reason);

    struct RefundRequest {
        std::optional<Approval> approval;
        QString channel = QStringLiteral("SAME_METHOD");  // or "KASPI_TRANSFER"
        QString externalRef;
        // An approver signing the refund on this till: sent only with both.
        std::optional<QString> login;
        QList<RefundPart> parts;
        std::optional<QString> password;
        QString reason;
    };
    // The parts in one batch, each under its own persistent key, so that a repeat of a refund
    // whose answer was lost cannot pay back twice. Leaves the current order alone.
    QCoro::Task<Order> refundWithAdmin(QString orderId, RefundRequest refund);

    // ---- device and cashier session ----
    bool deviceRestored() const { return deviceRestored_; }
    std::optional<QString> deviceToken() const { return deviceToken_; }
    std::optional<TillDevice> device() const { return device_; }
    bool deviceUnbound() const { return deviceUnbound_; }
    int preorderMaxDays() const { return preorderMaxDays_; }
    std::optional<std::chrono::minutes> autoLockAfter() const { return autoLockAfter_; }
    int lockHolds() const { return lockHolds_; }
    bool loyaltyEnabled() const { return loyaltyEnabled_; }
    bool lockTimerRunning() const;

    // One run for every caller.
    QCoro::Task<void> restoreDevice();
    QCoro::Task<void> refreshDevice();
    QCoro::Task<void> pinSignIn(QString pin);
    QCoro::Task<void> selectRestaurant(Restaurant restaurant);
    QCoro::Task<void> logout();
    QCoro::Task<void> lock() { return logout(); }

    void touched();
    int holdLock();
    void releaseLock();

    QCoro::Task<void> refreshModules();


    // code: the second factor, when the cashier has one.
    QCoro::Task<void> setOfflinePin(QString pin, QString password, std::optional<QString> code);
    QCoro::Task<void> setApprovalPin(QString pin, QString password, std::optional<QString> code);

    // ---- till shift flags (read by the gates) ----
    bool shiftRequired() const { return shiftRequired_; }
    bool tillSessionRequired() const { return tillSessionRequired_; }
    bool coreUnreachable() const { return coreUnreachable_; }

    // ---- till shift and cash ----
    // Reads the open branch's till-shift state and its pending hand-over.
    QCoro::Task<void> refreshTillShift();
    std::optional<QDateTime> checkInAt() const { return checkInAt_; }
    std::optional<QString> tillSessionId() const { return tillSessionId_; }
    bool cashOverLimit() const { return cashOverLimit_; }
    bool sendOnPayment() const { return sendOnPayment_; }
    bool aggregatorPaymentOrdersOnly() const { return aggregatorPaymentOrdersOnly_; }
    std::optional<Money> floatAmount() const { return floatAmount_; }
    std::optional<TillCustody> custody() const { return custody_; }
    std::optional<TillHandover> pendingHandover() const { return pendingHandover_; }
    // The pending hand-over is addressed to the signed-in cashier.
    bool handoverToMe() const;
    bool shiftPollRunning() const;

    // Money operations take the calling dialog's attempt id: a repeat under the same attempt is
    // the same operation to the server until it is answered.
    QCoro::Task<void> askShiftOpen();
    QCoro::Task<TillSession> openTill(QString attempt, Money countedAmount, QString reason = {});
    struct TillClose {
        QString attempt;
        Money countedAmount;
        std::optional<QString> drafts;  // "KEEP" or "CANCEL", after the server named open drafts
        QString reason;
        std::optional<QString> safeTypeId;  // both or neither: the surplus moved to the branch safe
        std::optional<Money> toSafe;
    };
    QCoro::Task<TillSession> closeTill(QString sessionId, TillClose close);
    // After the cashier has seen the closing report.
    QCoro::Task<void> tillClosed();
    QCoro::Task<std::optional<TillSession>> currentTillSession();
    QCoro::Task<std::optional<TillSession>> lastTillSession();
    QCoro::Task<std::optional<CashOperationType>> safeOutType();

    QCoro::Task<TillReport> tillReport(QString sessionId, TillReportFilter filter = {});
    QCoro::Task<PrintResult> printTillReport(QString sessionId, TillReportFilter filter = {});
    QCoro::Task<QList<TillOperation>> tillOperations(QString sessionId, Query query);
    QCoro::Task<QList<TillMixupHint>> tillMixup(QString sessionId, Money counted);
    QCoro::Task<PaymentReport> paymentReport();
    QCoro::Task<QList<CashAccount>> cashAccounts();
    QCoro::Task<QList<MyTillCash>> myTillCash();

    QCoro::Task<QList<HandoverReceiver>> handoverReceivers();
    QCoro::Task<TillHandover> handOverTill(QString sessionId, QString attempt, QString toUserId, Money countedAmount,
                                           QString comment = {});
    QCoro::Task<void> confirmHandover(TillHandover handover, QString attempt, Money countedAmount,
                                      std::optional<QString> reason = std::nullopt);
    QCoro::Task<void> declineHandover(TillHandover handover, QString attempt, QString reason);
    QCoro::Task<void> cancelHandover(TillHandover handover, QString attempt);

    QCoro::Task<QList<CashOperationType>> cashOperationTypes();
    // The till's own calendar day.
    QCoro::Task<QList<CashOperation>> cashOperationsToday();
    // Accounts the money can come from, as the server gives them ("id", "name").
    QCoro::Task<QList<QJsonObject>> cashSources();
    QCoro::Task<QList<TillEmployee>> tillEmployees(QString text);
    QCoro::Task<QList<TillSupplier>> tillSuppliers(QString text);
    QCoro::Task<QList<SupplierObligation>> supplierObligations(QString supplierId);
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

    QCoro::Task<QList<CourierSettlement>> pendingCourierTransfers();
    QCoro::Task<CourierSettlement> confirmCourierTransfer(QString settlementId);
    QCoro::Task<CourierSettlement> rejectCourierTransfer(QString settlementId, QString reason);
    // One operation per courier and branch until it is answered: a retry after a lost answer
    // cannot take the same cash twice.
    QCoro::Task<CourierSettlement> acceptCourierCash(Money amount, QString courierUserId);

    // ---- device binding and administrator sign-in ----
    std::optional<BindAdmin> bindAdmin() const { return bindAdmin_; }
    std::optional<kaldro::KaldroLoginNetwork> adminNetwork() const { return adminNetwork_; }
    bool joinChosenNetwork() const { return joinChosenNetwork_; }

    // A new sign-in client for the administrator sign-in screen.
    kaldro::KaldroPhoneSignIn phoneSignIn() const;
    void adminServer(const kaldro::KaldroPhoneCode &step, bool join);
    QCoro::Task<void> adminSigned(kaldro::KaldroPhoneSigned step, bool join);
    QCoro::Task<void> loginWithCode(QString challenge, QString code);
    QCoro::Task<kaldro::KaldroTotpSetup> enrolSetup(QString challenge);
    QCoro::Task<QStringList> enrolConfirm(QString challenge, QString code);
    QCoro::Task<void> finishEnrol();
    QCoro::Task<void> setNewPassword(QString currentPassword, QString newPassword, std::optional<QString> code);
    // Fails with SecureStoreUnavailable when the device token cannot be kept.
    QCoro::Task<void> bindTill(QString restaurantId, QString name);
    QCoro::Task<void> adminLeave();
    void bindAgain();

    // ---- delivery, courier and guest lookups ----
    // None of these raises the busy flag; those that name the branch need an open one.
    struct DeliveryZones {
        Money minOrder;
        QList<DeliveryZone> zones;
    };
    QList<DeliveryReason> deliveryReasons() const { return deliveryReasons_; }

    QCoro::Task<DeliveryZones> deliveryZones();
    QCoro::Task<DeliveryMap> deliveryMap();
    // The zone that holds the point; nothing outside every zone.
    QCoro::Task<std::optional<DeliveryZone>> locate(GeoPoint point);
    // Under two characters (trimmed) the empty list, without asking.
    QCoro::Task<QList<AddressSuggestion>> suggestAddress(QString text,
                                                         std::optional<QString> customerId = std::nullopt);
    // The first guest with this phone, the phone sent as typed.
    QCoro::Task<std::optional<QJsonObject>> findCustomer(QString phone);
    // One load per guest while the current order lasts, shared by every caller; never fails
    // (a failed load gives nothing and is asked again next time).
    QCoro::Task<std::optional<QJsonObject>> guestNotes(QString customerId);
    QCoro::Task<QJsonObject> addGuestNote(QString customerId, QString text);
    QCoro::Task<std::optional<QJsonObject>> orderDelivery(QString orderId);
    // The couriers of the board who can take a delivery, in the server's order.
    QCoro::Task<QList<QJsonObject>> shiftCouriers();
    QCoro::Task<QJsonObject> assignCourier(QString deliveryId, QString courierUserId);
    // Every call is a new event for the server (a fresh client event id).
    QCoro::Task<QJsonObject> markForCourier(QString deliveryId, QString status, QString reason,
                                            std::optional<QString> method = std::nullopt);
    // Never fails: on any failure the last list loaded (empty at first).
    QCoro::Task<QList<DeliveryReason>> loadDeliveryReasons();
    QCoro::Task<QList<QJsonObject>> ertNorms();
    QCoro::Task<QJsonObject> ertSettings();

    // The staff check-in point of this till; built on first use, kept for the process.
    CheckinPoint &point();

    // ---- server routing, branch edge and link state ----
    struct EdgeAddress {
        QString url;
        QString fingerprint;
    };
    // The branch edge kept from the last run; a kept address that is not usable is removed.
    static QCoro::Task<std::optional<EdgeAddress>> keptEdge(std::shared_ptr<SettingsStore> prefs);

    bool onBranchEdge() const;
    std::optional<QString> returnEdgeUrl() const { return returnEdgeUrl_; }
    std::optional<QString> returnEdgeRestaurant() const { return returnEdgeRestaurant_; }
    bool edgeReturnRunning() const;

    QCoro::Task<void> checkNetworkServer();
    QCoro::Task<bool> followNetworkMove();
    QCoro::Task<bool> leaveSilentEdge();
    QCoro::Task<std::optional<QString>> signInServer();
    // Throws a FormatError with a text for the cashier when the address cannot be used.
    // A bound till that moves to a server its binding does not know forgets the device first.
    QCoro::Task<void> useServer(QString text);
    // Whether saving this address would forget the device (asked before saving); throws as useServer.
    QCoro::Task<bool> serverChangeForgetsDevice(QString text);
    QCoro::Task<void> connectByAddress();
    QCoro::Task<void> leaveNetwork();
    QCoro::Task<void> joinNetwork(kaldro::NetworkLink link);

    // ---- order lists, order documents and printing ----
    // Orders opened on this till since start (sign-out keeps them).
    QStringList openedHere() const { return openedHere_; }
    // The lists of the open branch, in the server's order; without one they fail before asking.
    QCoro::Task<QList<OrderSummary>> shiftOrders();
    QCoro::Task<QList<Preorder>> preorders();
    QCoro::Task<QList<UnfinishedOrder>> unfinishedOrders();
    QCoro::Task<OrderOperationHistory> orderHistory(QString orderId);
    // A guest-site or app order that no till has opened yet.
    bool isUnopenedSiteOrder(const OrderSummary &summary) const;
    // Marks the row opened here at once; tells the server without waiting, once.
    void markOpened(const OrderSummary &summary);
    // document: "receipt" or "kitchen". A branch without a printer for it gets the preview.
    QCoro::Task<PrintResult> printDocument(QString orderId, QString document);

    // ---- catalogue, branch settings and live updates ----
    const std::optional<Menu> &menu() const { return menu_; }
    // The menu's answer text as it came.
    std::optional<QString> menuText() const {
        return menuText_ ? std::optional<QString>(QString::fromUtf8(*menuText_)) : std::nullopt;
    }
    QStringList popular() const { return popular_; }
    const std::optional<Menu> &aggregatorMenu() const { return aggregatorMenu_; }
    QList<TillAggregator> aggregators() const { return aggregators_; }
    std::optional<QJsonObject> settings() const { return settings_; }
    QList<PaymentMethod> paymentMethods() const { return paymentMethods_; }
    QList<PaymentType> paymentTypes() const { return paymentTypes_; }
    QList<PaymentType> offeredPaymentTypes() const { return offeredPaymentTypes_; }
    QStringList courierMethods() const { return courierMethods_; }
    std::optional<bool> siteManual() const { return siteManual_; }
    int lateAfterMinutes() const { return lateAfterMinutes_; }
    bool canChangeSiteAccept() const { return canChangeSiteAccept_; }

    // Quiet: never fails, and an unchanged menu is neither read again nor announced.
    QCoro::Task<void> refreshMenu();
    // Fails when the request fails; without an open branch it is a state error.
    QCoro::Task<void> reloadMenu();
    QCoro::Task<void> reloadPopular();
    std::optional<TillAggregator> orderAggregatorInfo() const;
    // The menu the order screen sells from: the aggregator's view while the order is theirs.
    const Menu *saleMenu() const;
    QCoro::Task<void> refreshSettings();
    QCoro::Task<void> loadAggregators();
    QCoro::Task<void> refreshBranch();
    QCoro::Task<QJsonObject> branchSettings();
    bool printOnly() const;
    bool cashSlipPrint() const;
    QList<PaymentType> paymentTypesFor(const std::optional<Order> &order) const;
    QCoro::Task<void> refreshSiteAccept();
    // Whether the mode now is the one asked for.
    QCoro::Task<bool> setSiteManual(bool manual);
    QCoro::Task<void> setDishStop(QString variantId, std::optional<QString> reason, bool stop);
    // How many items the server changed.
    QCoro::Task<int> setCategoryStop(QString categoryId, std::optional<QString> reason, bool stop);
    QCoro::Task<void> setModifierStop(QString modifierId, std::optional<QString> reason, bool stop);

    // The realtime address for a server address: same host, port and query, "/realtime" appended.
    static QUrl realtimeUrl(const QString &serverUrl);
    bool eventsListening() const { return eventSubscription_ != nullptr; }
    bool eventsReconnecting() const;

    // ---- current order ----
    // The lines at the till, in the order shown: the till's own truth of them.
    const QList<CartLine> &cart() const { return cart_; }
    // The server's copy of the order at the till.
    const std::optional<Order> &current() const { return current_; }
    std::optional<QDateTime> ertAt() const { return ertAt_; }
    bool syncing() const { return syncing_; }
    QString orderType() const { return orderType_; }
    QString lastOrderType() const { return lastOrderType_; }
    std::optional<QString> pendingAggregator() const { return pendingAggregator_; }
    std::optional<QString> aggregatorOrderNo() const { return aggregatorOrderNo_; }

    // Set by the order screen: given the server's message, asks the cashier why the order is
    // taken outside opening hours; nothing when the cashier cancels or the screen is gone.
    std::function<QCoro::Task<std::optional<QString>>(QString message)> askOutsideHoursReason;

    // Cart changes show at once; on a draft they end when the server holds the cart.
    QCoro::Task<void> addLine(CartLine line);
    QCoro::Task<void> removeLine(int index);
    QCoro::Task<void> restoreLine(int index, CartLine line);
    QCoro::Task<void> changeQuantity(int index, int delta);
    // Never fails.
    QCoro::Task<void> syncCurrent(bool draftsToo = false);
    QCoro::Task<Order> refreshCurrent();
    QCoro::Task<Order> getOrder(QString id);
    QCoro::Task<Order> acceptCurrent();
    QCoro::Task<Order> sendCurrent();
    // Sends a placed order to the kitchen; the order at the till, when it is that one, leaves.
    QCoro::Task<Order> sendToProduction(QString orderId);
    // Clears the change shown after the last payment.
    void changeGiven();
    // The notice for an order that has left the till.
    static QString leftText(const Order &order, const Strings &texts);

    // ---- order attributes, discounts and loyalty; placed orders ----
    // Each attribute change waits its turn behind the cart's sync; most create the draft first.
    QCoro::Task<void> setComment(QString comment);
    QCoro::Task<void> setGuestPhone(QString phone);
    // Nothing: as soon as possible. Gives the order as it stands after the ready-time quote.
    QCoro::Task<Order> setTiming(std::optional<QDateTime> promisedAt);
    // "PREPAID" or "ON_RECEIPT"; without an order at the till nothing happens.
    QCoro::Task<void> setPaymentTiming(QString timing);
    // The type goes back to what it was when the server refuses it.
    QCoro::Task<void> setOrderType(QString type);
    // A placed order keeps its aggregator: nothing happens.
    QCoro::Task<void> setOrderAggregator(std::optional<QString> code);
    // Blank clears the number.
    QCoro::Task<void> setAggregatorOrderNo(QString number);
    QCoro::Task<void> setDelivery(DeliveryDetails details);
    QCoro::Task<void> setDeliveryZone(std::optional<QString> zoneId, std::optional<QString> reason = std::nullopt);
    // changeFrom: what the guest pays cash with; sent only with "CASH".
    QCoro::Task<void> setGuestPayment(QString method, std::optional<QString> changeFrom);
    QCoro::Task<void> setDeliveryFeeManual(std::optional<Money> fee, QString reason);

    // approval: what the approval dialog gives, sent as it is.
    QCoro::Task<void> addDiscount(std::optional<Money> amount, std::optional<QString> percent, QString reason,
                                  std::optional<Approval> approval = std::nullopt);
    // The id of the approval request filed; neither queued nor busy.
    QCoro::Task<QString> requestDiscountApproval(std::optional<Money> amount, std::optional<QString> percent,
                                                 QString reason);
    QCoro::Task<void> confirmDiscounts(std::optional<Approval> approval = std::nullopt);
    QCoro::Task<QString> requestConfirmDiscounts();
    QCoro::Task<void> removeDiscount(QString discountId);
    QCoro::Task<void> applyPromoCode(QString code);
    QCoro::Task<void> removePromoCode(QString code);
    QCoro::Task<void> spendBonus(Money amount);
    QCoro::Task<void> cancelBonusSpend();
    QCoro::Task<OrderLoyalty> loyalty();

    // What is still due on a placed order already partly paid (a line added after payment).
    std::optional<Money> extraDue() const;
    bool zonePicking() const;
    void setZonePicking(bool picking);
    bool canChooseAggregator() const;

    // The notice for an order sent to the kitchen.
    static QString sentText(const Order &order, const Strings &texts);
    QCoro::Task<Order> startNow(QString orderId);
    // The orders to send to the kitchen once paid, kept over restarts.
    QCoro::Task<void> sendAfterPayment(QString orderId);
    QCoro::Task<void> noSendAfterPayment(QString orderId);
    // Paid in full and still waiting for the kitchen; filled by checkPaidNotSent.
    const QList<Order> &paidNotSentOrders() const { return paidNotSentOrders_; }
    // Never fails.
    QCoro::Task<void> checkPaidNotSent();

    QCoro::Task<Order> markReady(QString orderId);
    QCoro::Task<Order> complete(QString orderId);
    QCoro::Task<Order> siteAccept(QString orderId);
    QCoro::Task<Order> reschedule(QString orderId, QDateTime promisedAt, QString reason);
    // complete: close the day by completing the order, else by cancelling it.
    QCoro::Task<Order> settleDay(QString orderId, bool complete, QString reason,
                                 std::optional<Approval> approval = std::nullopt);
    QCoro::Task<bool> complaint(Order order, QString text);
    QCoro::Task<bool> markNoShow(Order order);

    const QList<CancelReason> &cancelReasons() const { return cancelReasons_; }
    // Never fails: the list as last read (empty until one read succeeds).
    QCoro::Task<QList<CancelReason>> loadCancelReasons();
    // Order-line id and outcome ("NOT_USED", "WASTE"), sent in this order.
    using LineOutcomes = QList<std::pair<QString, QString>>;
    QCoro::Task<Order> cancel(QString orderId, QString reason, LineOutcomes outcomes,
                              std::optional<QString> consumed = std::nullopt,
                              std::optional<QString> reasonCode = std::nullopt);
    QCoro::Task<Order> cancelByReason(QString orderId, QString reasonId, QString reason,
                                      std::optional<Approval> approval = std::nullopt);
    // The id of the approval request filed.
    QCoro::Task<QString> requestCancelApproval(QString orderId, std::optional<QString> reasonId, QString reason);

    struct ApprovalState {
        QString status;  // "PENDING", "APPROVED", "REJECTED", "CANCELLED"
        std::optional<QString> comment;
    };
    QCoro::Task<ApprovalState> approvalRequest(QString requestId);
    // Never fails: a request left open simply expires at the server.
    QCoro::Task<void> cancelApprovalRequest(QString requestId);

    // ---- parked drafts ----
    const QList<OrderSummary> &parked() const { return parked_; }
    // Set by the order screen; called after a draft was resumed.
    std::function<void()> onDraftResumed;
    std::optional<Order> unplacedDraft() const;
    void newOrder();
    QCoro::Task<void> leaveOrderScreen();
    // Never fails.
    QCoro::Task<void> loadParked();
    QCoro::Task<void> deleteDraft(QString id);
    QCoro::Task<Order> resumeDraft(QString id);

private:
    void installClientCallbacks();

    // core
    QCoro::Task<void> languageChanged();
    QCoro::Task<void> sessionEnded();
    QCoro::Task<void> pushLanguage(QString code);
    kaldro::KaldroLanguage::SendToServer languagePush();

    // payments and refunds
    QCoro::Task<Payment> payOnce(QString orderId, OrderedJsonObject body, bool cash,
                                 std::optional<QString> changeLabel);
    QCoro::Task<Payment> postPaymentStep(QString paymentId, const char *step, OrderedJsonObject body);
    QCoro::Task<Order> sendRefund(QString orderId, RefundRequest refund);

    // session
    QCoro::Task<void> runRestore();
    QCoro::Task<void> forgetDevice();
    QCoro::Task<Session> pinAt(QString deviceToken, QString pin);
    QCoro::Task<void> signedIn(Session session);
    QCoro::Task<void> openRestaurant(Restaurant restaurant);
    // Drops the cashier's identity and rights (sign-out and a refused sign-in alike).
    void dropCashier();
    void lockFired();
    QCoro::Task<void> putPin(QString path, QString pin, QString password, std::optional<QString> code);

    // The payment methods and types of an opened branch.
    QCoro::Task<void> loadPaymentMethods(QString restaurantId);

    // catalogue
    std::optional<QString> aggregatorCode() const;
    QCoro::Task<void> loadAggregatorMenu();
    // Asks for the till menu and reads it off the UI thread; true when it took a new menu.
    QCoro::Task<bool> fetchMenu(bool forced);
    void applySiteAccept(const QJsonObject &answer);
    QCoro::Task<bool> putSiteManual(bool manual);
    QCoro::Task<QJsonValue> putStop(QString path, std::optional<QString> reason, bool stop);
    void listenEvents();
    void eventsLost();
    void onEvent(const QJsonObject &event);
    void resetOrder();
    void startShiftPoll();
    void lowerShiftRequired();

    // current order: the steps the order operations share
    // Runs `make()` after every operation queued before it; its failures reach only its caller.
    template <typename Make>
    auto serial(Make make) -> decltype(make());
    // Runs an operation on the order at the till, its server errors explained.
    template <typename T>
    QCoro::Task<T> onCurrent(QCoro::Task<T> operation);
    QCoro::Task<ApiException> explain(ApiException error);
    using OutsideHoursCall = std::function<QCoro::Task<QJsonValue>(std::optional<QString> reason)>;
    QCoro::Task<QJsonValue> withinHours(OutsideHoursCall call);
    QCoro::Task<void> mutate(std::function<void(QList<CartLine> &)> change);
    QCoro::Task<void> syncLoop();
    // lines: what to send; the cart as it stands when not given.
    QCoro::Task<void> syncItems(std::optional<QList<CartLine>> lines = std::nullopt);
    QCoro::Task<void> quote();
    QCoro::Task<void> ensureOrder(std::optional<QList<CartLine>> lines = std::nullopt);
    QCoro::Task<void> patch(OrderedJsonObject fields);
    void assertAggregator(const std::optional<QString> &code) const;
    QCoro::Task<void> addToPlaced(CartLine line);
    QCoro::Task<void> rereadCurrent(bool draftsToo);
    QCoro::Task<Order> acceptQueued();
    void absorb(const Order &order);
    // An answer that carries an order, taken as the current one unless the till left that order.
    bool takeCurrent(const QJsonValue &answer, quint64 generation, const char *what);
    // attributes and placed orders
    // Queued and busy: the draft first when `draftFirst`, then the fields patched.
    QCoro::Task<void> changeFields(OrderedJsonObject fields, bool draftFirst);
    QCoro::Task<void> patchFields(OrderedJsonObject fields, bool draftFirst);
    // A call on the order at the till whose answer is the order; queued and busy.
    using CurrentCall = std::function<QCoro::Task<QJsonValue>(QString orderId)>;
    QCoro::Task<void> onOrder(CurrentCall call, bool draftFirst, const char *what);
    QCoro::Task<void> orderCall(CurrentCall call, bool draftFirst, const char *what);
    QCoro::Task<void> typeQueued(QString type);
    QCoro::Task<void> aggregatorQueued(std::optional<QString> code);
    QCoro::Task<void> aggregatorNoQueued(std::optional<QString> number);
    QCoro::Task<Order> timingQueued(std::optional<QDateTime> promisedAt);
    QCoro::Task<void> paymentTimingQueued(QString timing);
    // The id of the order at the till; fails without one.
    QString currentId() const;
    QCoro::Task<QString> fileApproval(QString path, OrderedJsonObject body);
    QCoro::Task<Order> sendSteps(QString orderId);
    QCoro::Task<Order> startSteps(QString orderId);
    // Shows the kitchen document in the in-app preview when no kitchen print job exists; its
    // failures are dropped.
    QCoro::Task<void> previewIfUnprinted(Order order);
    // POST "/orders/{id}/<step>", the answer absorbed and given back.
    QCoro::Task<Order> orderStep(QString orderId, QString step, OrderedJsonObject body);
    QCoro::Task<QStringList> sendAfterPaymentSet();
    QCoro::Task<void> keepSendAfterPayment(QString orderId, bool keep);
    QCoro::Task<void> keepQueued(QString orderId, bool keep);
    // parked drafts
    std::optional<Order> emptyDraft() const;
    QCoro::Task<void> dropEmpty(std::optional<Order> draft);
    QCoro::Task<void> dropEmptyThenLoad(std::optional<Order> draft);
    QCoro::Task<void> deleteQueued(QString id);
    QCoro::Task<Order> resumeQueued(QString id);

    // till shift and cash
    void setShift(bool shiftRequired, bool coreUnreachable, bool force = false);
    void setShiftRequired(bool value) {
        shiftApplied_ = ++shiftStep_;
        setShift(value, false);
    }
    void setSessionRequired(bool value);
    void noCore();
    QCoro::Task<void> loadPendingHandover(QString restaurantId);
    // A print request answered either as sent to printers or with the lines to show here.
    QCoro::Task<PrintResult> printOrPreview(QString path, JsonBody body, QString document);
    QCoro::Task<TillSession> postTillOpen(QString restaurantId, QString attempt, Money countedAmount, QString reason);
    QCoro::Task<TillSession> postTillClose(QString sessionId, TillClose close);
    QCoro::Task<TillHandover> postHandOver(QString sessionId, QString attempt, QString toUserId, Money countedAmount,
                                           QString comment);
    QCoro::Task<void> answerHandover(QString handoverId, QString step, OrderedJsonObject body, QString operation);

    // binding
    QCoro::Task<void> adminSignedIn();

    // lookups
    struct GuestNotesLoad {
        quint64 id = 0;
        Completion<std::optional<QJsonObject>> notes;
    };
    QCoro::Task<void> loadGuestNotes(QString customerId, quint64 id, Completion<std::optional<QJsonObject>> notes);
    // The order reset empties the whole cache; a note, complaint or no-show drops one guest.
    void clearGuestNotes() { guestNotesCache_.clear(); }
    void dropGuestNotes(const QString &customerId) { guestNotesCache_.remove(customerId); }

    // routing
    bool chosen(const QString &restaurantId) const;
    std::optional<QString> networkServer() const;
    void tryEdgeAgain(QString address, QString restaurantId);
    QCoro::Task<void> backToEdge();
    void stopEdgeReturn();
    QCoro::Task<void> useBranchEdge(QString restaurantId);
    QCoro::Task<bool> onEdge(QString address, QString restaurantId, bool retry = false);
    QCoro::Task<std::optional<QString>> offOtherBranchEdge(QString restaurantId);
    QCoro::Task<std::optional<QString>> otherRoute();
    QCoro::Task<void> keepDeviceEdge(QString deviceToken, std::optional<QString> address,
                                     std::optional<QString> fingerprint);
    QCoro::Task<void> removeBranchEdge();
    QCoro::Task<bool> unknownToDevice(QString address);
    void linkLost();
    void linkBack();

    // given
    kaldro::KaldroThemeChoice *themeChoice_ = nullptr;
    kaldro::NetworkJoin *networkJoin_;
    std::unique_ptr<PrintArea> print_;
    std::unique_ptr<LanguageStore> screenModeStore_;
    PosScreenModeChoice *screenMode_ = nullptr;

    // device and cashier session
    std::optional<Completion<void>> restoring_;
    bool deviceRestored_ = false;
    std::optional<QString> deviceToken_;
    std::optional<TillDevice> device_;
    bool deviceUnbound_ = false;
    int preorderMaxDays_ = 60;
    std::optional<std::chrono::minutes> autoLockAfter_;
    QTimer *lockTimer_ = nullptr;
    int lockHolds_ = 0;
    bool loyaltyEnabled_ = false;

    // lookups and the check-in point
    QMap<QString, GuestNotesLoad> guestNotesCache_;
    quint64 guestNotesLoads_ = 0;
    CheckinPoint *point_ = nullptr;

    // device binding
    std::optional<BindAdmin> bindAdmin_;
    std::optional<kaldro::KaldroLoginNetwork> adminNetwork_;
    bool joinChosenNetwork_ = false;
    std::optional<QJsonObject> enrolTokens_;

    // routing
    std::optional<QString> returnEdgeUrl_;
    std::optional<QString> returnEdgeRestaurant_;
    QTimer *edgeReturnTimer_ = nullptr;

    // catalogue and branch settings (their loads fill these)
    std::optional<QJsonObject> settings_;
    std::optional<Menu> menu_;
    std::optional<QByteArray> menuText_;
    quint64 menuRequest_ = 0;
    std::optional<Menu> aggregatorMenu_;
    QStringList popular_;
    std::optional<bool> siteManual_;
    int lateAfterMinutes_ = 5;
    bool canChangeSiteAccept_ = false;
    QList<PaymentMethod> paymentMethods_;
    QList<PaymentType> paymentTypes_;
    QList<PaymentType> offeredPaymentTypes_;
    QStringList courierMethods_;
    QList<TillAggregator> aggregators_;
    std::unique_ptr<TillRealtime> eventSubscription_;
    QTimer *reconnectTimer_ = nullptr;
    QTimer *menuDebounce_ = nullptr;
    QTimer *settingsDebounce_ = nullptr;

    // current order, parked drafts, placed orders, payments
    QList<CartLine> cart_;
    std::optional<Order> current_;
    std::optional<QDateTime> ertAt_;
    std::optional<QList<CartLine>> syncedCart_;
    QList<OrderSummary> parked_;
    quint64 parkedAsked_ = 0;  // only the newest read of the parked list is taken
    QList<Order> paidNotSentOrders_;
    QList<CancelReason> cancelReasons_;
    QList<DeliveryReason> deliveryReasons_;
    std::optional<Money> lastChange_;
    std::optional<QString> lastChangeLabel_;
    QString orderType_ = QStringLiteral("PICKUP");
    QString lastOrderType_ = QStringLiteral("PICKUP");
    bool syncAgain_ = false;
    bool syncing_ = false;
    std::optional<QString> pendingAggregator_;
    std::optional<QString> aggregatorOrderNo_;
    bool zonePicking_ = false;
    QStringList openedHere_;
    SerialQueue serialQueue_;
    std::optional<Completion<void>> pendingSync_;
    // Counts the orders the till has let go of: an answer for an earlier one is not taken.
    quint64 orderGeneration_ = 0;
    // one change of the send-after-payment set at a time: each rewrites the whole preference
    SerialQueue sendAfterPaymentQueue_;

    // till shift
    bool shiftRequired_ = false;
    bool coreUnreachable_ = false;
    bool tillSessionRequired_ = false;
    std::optional<QString> tillSessionId_;
    bool cashOverLimit_ = false;
    bool sendOnPayment_ = false;
    bool aggregatorPaymentOrdersOnly_ = false;
    std::optional<QDateTime> checkInAt_;
    std::optional<Money> floatAmount_;
    std::optional<TillCustody> custody_;
    std::optional<TillHandover> pendingHandover_;
    QTimer *shiftPoll_ = nullptr;
    // Reads of the till shift overlap (the poll's ticks do not wait for each other): each read
    // and each change the till makes itself takes the next number, and a read's answer is
    // applied only when nothing newer has been applied since it was asked.
    quint64 shiftStep_ = 0;
    quint64 shiftApplied_ = 0;
};

template <typename Make>
auto PosController::serial(Make make) -> decltype(make()) {
    using T = typename decltype(make())::value_type;
    // the queue keeps the closure until the operation ends
    return serialQueue_.run([this, make = std::move(make)]() { return onCurrent<T>(make()); });
}

template <typename T>
QCoro::Task<T> PosController::onCurrent(QCoro::Task<T> operation) {
    std::optional<ApiException> failed;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            co_return;
        } else {
            co_return co_await std::move(operation);
        }
    } catch (const ApiException &error) {
        failed.emplace(error);
    }
    ApiException explained = co_await explain(std::move(*failed));
    throw explained;
}

}  // namespace tolvu
