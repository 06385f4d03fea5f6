#pragma once
// The stand-in's demo network: its data, its state and the handlers of its endpoints. One
// thread, answers computed at once: every handler runs to its end before the next request.

#include "tools/standin/standin_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QWebSocket;

namespace tolvu::standin {

// Money in tiyn; texts on the wire ("1200.00").
using Tiyn = qint64;
QString amountText(Tiyn amount);
// A decimal text with at most two decimals; nothing for anything else.
std::optional<Tiyn> amountOf(const QJsonValue &value);
QString instantText(const QDateTime &at);
// Money in the words people read, as the till writes it: "20 000 ₸", "−1 400,50 ₸" (no-break
// spaces, a comma before tiyn, the minus sign U+2212).
QString moneyText(Tiyn amount);
// A moment as people read it: local time, "28.12.2026 14:05".
QString localTimeText(const QDateTime &at);
QString newId(const char *prefix);

struct Reply {
    int status = 200;
    QJsonValue body;  // undefined: no body
};

Reply ok(const QJsonValue &body);
Reply noContent();
// {"error": {"code", "message", "details"}}; rule goes into details.
Reply failure(int status, const QString &code, const QString &message, QJsonObject details = {});
Reply ruleFailure(int status, const QString &rule, const QString &message, QJsonObject details = {});
Reply invalidField(const QString &field, const QString &rule, const QString &message);
Reply notFound(const QString &what);
Reply forbidden(const QString &message);

struct Staff {
    QString id;
    QString login;
    QString phone;
    QString password;
    QString displayName;
    QString pin;
    QString roleCode;
    QString roleName;
    QStringList permissions;
    bool secondFactor = false;
    QString approvalPin;  // six digits an approver types at a till; none: approves nothing by PIN
    QString offlinePin;
};

struct Session {
    QString userId;
    QString refreshToken;
    std::optional<QString> deviceId;  // a PIN sign-in at this till
};

struct Device {
    QString id;
    QString token;
    QString name;
    QString kind;
    QString restaurantId;
};

struct Branch {
    QString id;
    QString name;
    QString address;
    bool active = true;
};

struct MenuModifierRec {
    QString id;
    QString groupId;
    QString name;
    QString kind;  // "ADD" or "EXCLUDE"
    Tiyn delta = 0;
    bool stopped = false;
};

struct SlotOptionRec {
    QString variantId;
    Tiyn delta = 0;
    bool isDefault = false;
};

struct SlotRec {
    QString id;
    QString name;
    QList<SlotOptionRec> options;
};

struct VariantRec {
    QString id;
    QString productId;
    QString name;
    QString sizeLabel;
    QString kind = QStringLiteral("SIMPLE");
    Tiyn price = 0;
    QString availability = QStringLiteral("ACTIVE");
    QString stopReason;
    QList<MenuModifierRec> modifiers;
    QList<SlotRec> slots;
};

struct ProductRec {
    QString id;
    QString categoryId;
    QString name;
    QString nameKk;
    QString description;
    QStringList variantIds;
};

struct CategoryRec {
    QString id;
    QString name;
    QStringList productIds;
};

struct PaymentTypeRec {
    QString id;
    QString name;
    QString kind;    // CASH, CARD, NO_REVENUE, PAYROLL
    QString method;  // CASH, CARD, KASPI, ...
    QString mode;    // IMMEDIATE or TERMINAL
    bool approvalRequired = false;
    QString instruction;
};

struct CashTypeRec {
    QString id;
    QString name;
    QString direction;  // IN or OUT
    QString counterpartyKind = QStringLiteral("NONE");
    bool branchSafe = false;
    bool commentRequired = false;
    std::optional<Tiyn> limit = std::nullopt;
    bool approvalRequired = false;
    bool photoMandatory = false;
    QString categoryName = {};
    QString description = {};
    bool sourceChoice = false;
};

struct ItemRec {
    QString id;
    QString variantId;
    QString name;
    QString sizeLabel;
    qint64 quantity = 1;
    Tiyn unitPrice = 0;
    QJsonArray modifiers;   // as the order answer lists them
    QJsonArray components;  // as the order answer lists them
    QString comment;
    QString stopListOverrideReason;
    QString productionStatus = QStringLiteral("PENDING");
    QString cancelOutcome;
    Tiyn refunded = 0;

    Tiyn total() const { return unitPrice * quantity; }
};

struct PaymentRec {
    QString id;
    QString orderId;
    QString method;
    QString paymentTypeId;
    QString paymentTypeName;
    QString kind;
    QString status;  // SUCCEEDED, PENDING, FAILED
    Tiyn amount = 0;
    std::optional<Tiyn> change;
    QString externalRef;
    QString instruction;
    QString failureReason;
    QString reason;
    QString byUserId;
    QString tillSessionId;
    Tiyn refunded = 0;
    QDateTime at;
};

struct RefundRec {
    QString id;
    QString paymentId;
    QString orderItemId;
    QString clientRefundId;
    Tiyn amount = 0;
    QString reason;
    QString channel;
    QString byUserId;
    QString tillSessionId;
    QDateTime at;
};

struct DiscountRec {
    QString id;
    QString kind;
    QString percent;
    Tiyn amount = 0;  // for a percent, worked out at each read
    QString reason;
    QString approvedByName;
    QString promoCode;
};

struct StatusRec {
    QString from;
    QString to;
    QString reason;
    QDateTime at;
};

struct OrderRec {
    QString id;
    qint64 number = 0;
    QString restaurantId;
    QString status = QStringLiteral("DRAFT");
    QString orderType = QStringLiteral("PICKUP");
    QString source = QStringLiteral("POS");
    QString timing = QStringLiteral("ASAP");
    QString paymentTiming = QStringLiteral("ON_RECEIPT");
    qint64 version = 1;
    QList<ItemRec> items;
    QList<PaymentRec> payments;
    QList<RefundRec> refunds;
    QList<DiscountRec> discounts;
    QList<StatusRec> history;
    QJsonObject fields;  // the patched fields kept as sent (comment, customer, deliveryAddress, ...)
    QJsonObject deliveryZone;         // as the order answer gives it; empty: none known
    std::optional<Tiyn> manualFee;    // a delivery price set by hand, with its reason
    QString manualFeeReason;
    std::optional<QDateTime> promisedAt;
    std::optional<QDateTime> kitchenTicketAt;
    std::optional<QDateTime> openedAtTill;
    QString cancelReason;
    QString createdBy;
    QDateTime createdAt;
    QString cancelledBy;
};

struct ApprovalRec {
    QString id;
    QString kind;
    QString orderId;
    QString restaurantId;
    QString status = QStringLiteral("PENDING");
    QJsonObject request;
    QString decisionComment;
    QString requestedBy;
    bool used = false;
    QDateTime at;
};

struct TillSessionRec {
    QString id;
    QString restaurantId;
    QString userId;
    QString status = QStringLiteral("OPEN");
    Tiyn openingCounted = 0;
    Tiyn previousClosing = 0;  // the last close's count
    Tiyn carried = 0;          // the till account's balance at opening: that count less the safe's part
    QString openingReason;
    std::optional<Tiyn> closingCounted;
    std::optional<Tiyn> closingDifference;
    QString closingReason;
    Tiyn toSafe = 0;           // moved to the branch safe at the close
    QString toSafeTypeId;
    QString deductionId;       // a shortage recorded against the cashier's pay
    QString draftsDecision;    // "KEEP" or "CANCEL", as the close carried it
    QDateTime openedAt;
    std::optional<QDateTime> closedAt;
};

struct CashOpRec {
    QString id;
    qint64 number = 0;
    QString restaurantId;
    QString typeId;
    QString typeName;
    QString direction;
    Tiyn amount = 0;
    QString comment;
    QString counterparty;
    QString byUserId;
    QString tillSessionId;
    int photos = 0;
    QDateTime at;
};

struct HandoverRec {
    QString id;
    QString fromSessionId;
    QString fromUserId;
    QString toUserId;
    Tiyn counted = 0;
    QString comment;
    QString status = QStringLiteral("PENDING");
};

struct PrinterRec {
    QString id;
    QString restaurantId;
    QString name;
    QString purpose;
    QString connection = QStringLiteral("NETWORK");
    QString address;
    qint64 paperWidth = 80;
    qint64 copies = 1;
    QString agentDeviceId;
    bool active = true;
    qint64 version = 1;
    // the printer itself as its agent last saw it; a printer without an agent on line reads offline
    QString status = QStringLiteral("ONLINE");
    QString statusDetail = {};
};

struct PrintJobRec {
    QString id;
    QString printerId;
    QString orderId;
    QString document;
    QString status = QStringLiteral("PENDING");
    qint64 attempts = 0;
    QString source = QStringLiteral("AUTO");
    qint64 reprintNo = 0;
    QString reason;
    QStringList lines;
    QJsonArray events;
    QDateTime createdAt;
    QString lastError;                  // as the agent wrote it
    std::optional<qint64> orderNumber;  // for a demo job whose order is not kept
    bool training = false;
};

// How a print agent device looks to the branch.
struct PrintAgentLook {
    bool active = true;
    bool online = false;
    QDateTime lastSeenAt;
};

// One request as the handlers see it.
struct Call {
    QByteArray method;
    QStringList segments;  // the path under the base, decoded: {"orders", "o-1", "payments"}
    QStringList args;      // the segments a route's "*" matched
    QUrlQuery query;
    QByteArray rawBody;
    QJsonObject body;      // the body when it is a JSON object
    QByteArray contentType;
    QByteArray authorization;
    std::optional<qint64> ifMatch;
    const Staff *user = nullptr;
    const Device *device = nullptr;
    QString accessToken;

    QString arg(int i) const { return args.value(i); }
    QString queryValue(const char *key) const;
    QString text(const char *key) const;
};

struct Network {
    // server: where realtime events go; none for the bare demo data.
    explicit Network(StandinServer *server);

    StandinServer *server;
    QString companyId = QStringLiteral("c-samal");
    QString networkId = QStringLiteral("net-samal");
    QString networkName = QStringLiteral("Самал");

    QList<Staff> staff;
    QList<Branch> branches;
    QList<CategoryRec> categories;
    QHash<QString, ProductRec> products;
    QHash<QString, VariantRec> variants;
    QJsonArray modifierGroups;
    QList<PaymentTypeRec> paymentTypes;
    QList<CashTypeRec> cashTypes;

    QHash<QString, Session> sessions;           // access token
    QHash<QString, QString> refreshTokens;      // refresh token -> access token
    QHash<QString, QString> challenges;         // challenge -> user id
    QList<Device> devices;
    QMap<QString, OrderRec> orders;
    QHash<QString, qint64> orderNumbers;        // per branch
    QMap<QString, ApprovalRec> approvals;
    QList<TillSessionRec> tillSessions;
    QList<CashOpRec> cashOps;
    QList<HandoverRec> handovers;
    QList<PrinterRec> printers;
    QList<PrintJobRec> printJobs;
    QHash<QString, QString> agentCodes;         // pairing code -> device id
    QList<QJsonObject> guestNotes;
    QHash<QString, bool> siteManual;            // branch -> manual accept
    bool sendOnPayment = false;                 // the till shifts' "send once paid"
    // Idempotency keys: the request they came with and the answer given.
    struct Kept {
        QByteArray fingerprint;
        Reply reply;
    };
    QHash<QString, Kept> kept;
    QStringList log;

    // ---- staff shifts and the check-in point (standin_till.cpp)
    QSet<QString> shiftsClosed;                 // staff whose shift is not open
    QString pointPairingCode;                   // the demo check-in point's one-time code
    void seedCheckinPoint();
    bool shiftRequiredFor(const Staff *user) const;
    // The till must be opened before the branch works: no open till session there.
    bool sessionRequiredAt(const QString &restaurantId);
    QStringList checkinBanner() const;

    // ---- cash area: suppliers, courier cash, the drawer (standin_cash.cpp)
    struct SupplierRec {
        QString id;
        QString name;
        QString phone;
    };
    struct SupplierItemRec {
        QString id;
        QString supplierId;
        QString kind;  // OPENING or INVOICE
        QString title;
        QString date;
        QString externalNo;
        Tiyn remaining = 0;
    };
    struct CourierCashRec {
        QString accountId;
        QString restaurantId;
        QString courierUserId;
        QString name;
        Tiyn balance = 0;
    };
    struct SettlementRec {
        QString id;
        QString restaurantId;
        QString courierUserId;
        QString courierName;
        QString method;
        Tiyn amount = 0;
        QString reference;
        QString status = QStringLiteral("PENDING");
        QDateTime createdAt;
    };
    QList<SupplierRec> suppliers;
    QList<SupplierItemRec> supplierItems;
    QList<CourierCashRec> courierCash;
    QList<SettlementRec> settlements;
    void seedCash();
    QJsonObject settlementJson(const SettlementRec &s) const;
    // The courier accounts of a branch, as financial accounts.
    void appendCourierAccounts(QJsonArray &items, const QString &restaurantId) const;
    Tiyn supplierBalance(const QString &supplierId) const;
    Reply tillSuppliers(Call &c);
    Reply supplierObligations(Call &c);
    Reply supplierOpenItems(Call &c);
    Reply paySupplier(Call &c);
    Reply cashSources(Call &c);
    Reply confirmSettlement(Call &c);
    Reply rejectSettlement(Call &c);
    // ---- printing (standin_print.cpp)
    QHash<QString, PrintAgentLook> printAgentLooks;  // device id
    void seedPrinting();

    // ---- demo data (standin_demo.cpp)
    void seed();
    QJsonObject menuJson(bool aggregator) const;
    QJsonObject paymentMethodsJson() const;
    QJsonObject cashTypeJson(const CashTypeRec &type) const;

    // ---- lookups
    const Staff *staffById(const QString &id) const;
    const Staff *staffByLogin(const QString &login) const;
    const Staff *staffByPin(const QString &pin) const;
    const Staff *staffByApprovalPin(const QString &pin) const;
    const Branch *branch(const QString &id) const;
    const Device *deviceByToken(const QString &token) const;
    const PaymentTypeRec *paymentType(const QString &idOrMethod) const;
    TillSessionRec *openTill(const QString &restaurantId);
    // An approval given with an operation: a PIN of a staff member who may approve, or an
    // approved request not used yet. Nothing when it holds; the refusal otherwise.
    std::optional<Reply> checkApproval(const QJsonValue &approval, const QString &orderId = {});

    // ---- sign-in and devices (standin_auth.cpp)
    Reply directorySignIn(Call &c);
    Reply directoryNetwork(Call &c);
    Reply networkConnect(Call &c);
    Reply login(Call &c);
    Reply secondFactor(Call &c);
    Reply secondFactorSetup(Call &c);
    Reply secondFactorConfirm(Call &c);
    Reply refresh(Call &c);
    Reply logout(Call &c);
    Reply password(Call &c);
    Reply me(Call &c);
    Reply meLanguage(Call &c);
    Reply mePin(Call &c);
    Reply networkTheme(Call &c);
    Reply pinLogin(Call &c);
    Reply deviceMe(Call &c);
    Reply bind(Call &c);
    Reply registerDevice(Call &c);
    Reply pair(Call &c);
    Reply shiftQr(Call &c);
    Reply health(Call &c);
    Reply appVersions(Call &c);
    QJsonObject tokensFor(const Staff &staff, std::optional<QString> deviceId);

    // ---- branch and catalogue (standin_auth.cpp)
    Reply restaurants(Call &c);
    Reply menu(Call &c);
    Reply popular(Call &c);
    Reply paymentMethods(Call &c);
    Reply aggregators(Call &c);
    Reply branchSettings(Call &c);
    Reply siteAccept(Call &c);
    Reply setSiteAccept(Call &c);
    Reply branchEdge(Call &c);
    Reply variantStop(Call &c);
    Reply categoryStop(Call &c);
    Reply modifierStop(Call &c);

    // ---- orders, payments, refunds, approvals (standin_orders.cpp)
    QJsonObject orderJson(const OrderRec &order) const;
    QJsonObject summaryJson(const OrderRec &order) const;
    // An order placed at the branch as though it had come in: see StandinServer::addOrder.
    QString addOrder(const QString &restaurantId, const QJsonObject &given);

    // ---- orders board (standin_board.cpp)
    void placeShiftOrders(const QString &restaurantId);
    QJsonObject paymentJson(const PaymentRec &payment) const;
    Tiyn subtotal(const OrderRec &order) const;
    Tiyn discountTotal(const OrderRec &order) const;
    Tiyn total(const OrderRec &order) const;
    Tiyn paidGross(const OrderRec &order) const;
    Tiyn pendingOf(const OrderRec &order) const;
    Tiyn refundedOf(const OrderRec &order) const;
    Tiyn dueOf(const OrderRec &order) const;
    OrderRec *orderFor(Call &c, Reply &refusal);
    std::optional<Reply> readItems(const QJsonValue &value, QList<ItemRec> &out);
    void changed(OrderRec &order, const QString &toStatus = {}, const QString &reason = {});
    void publishOrder(const OrderRec &order);
    QStringList documentLines(const OrderRec &order, const QString &document) const;

    Reply createOrder(Call &c);
    Reply listOrders(Call &c);
    Reply getOrder(Call &c);
    Reply patchOrder(Call &c);
    Reply putItems(Call &c);
    Reply addItems(Call &c);
    Reply ert(Call &c);
    // When the kitchen, with its queue, can have the order ready.
    QDateTime kitchenReadyAt(const OrderRec &order) const;
    Reply accept(Call &c);
    Reply sendToProduction(Call &c);
    Reply startNow(Call &c);
    Reply orderStep(Call &c);
    Reply cancelOrder(Call &c);
    Reply discardDraft(Call &c);
    Reply resume(Call &c);
    Reply paymentTiming(Call &c);
    Reply addDiscount(Call &c);
    Reply confirmDiscounts(Call &c);
    Reply removeDiscount(Call &c);
    Reply addPromo(Call &c);
    Reply removePromo(Call &c);
    Reply bonus(Call &c);
    Reply loyalty(Call &c);
    Reply orderHistory(Call &c);
    Reply openedAtTill(Call &c);
    Reply complaint(Call &c);
    Reply pay(Call &c);
    Reply paymentStep(Call &c);
    Reply refundBatch(Call &c);
    Reply fileApproval(Call &c);
    Reply getApproval(Call &c);
    Reply decideApproval(Call &c);
    Reply cancelReasons(Call &c);
    Reply orderDocument(Call &c);
    Reply printOrder(Call &c);
    Reply orderPrintJobs(Call &c);
    Reply unfinished(Call &c);

    // ---- cancellation, day close and history (standin_history.cpp; cancelOrder, orderHistory
    // and unfinished above are there too)
    // Moves the order and its record back by whole days, as if placed on an earlier day.
    bool ageOrder(const QString &orderId, int days);
    bool setLineStatus(const QString &orderId, int line, const QString &productionStatus);

    // ---- till, cash, reports (standin_till.cpp; printing in standin_print.cpp)
    QJsonObject tillSessionJson(const TillSessionRec &session, bool withReport) const;
    // the till tab: a report narrowed by the call's filters (orderType, paymentType, cashierUserId,
    // from, to) when one is given
    QJsonObject tillReportJson(const TillSessionRec &session, const Call *filters = nullptr) const;
    QJsonObject cashOpJson(const CashOpRec &op) const;
    QJsonObject printJobJson(const PrintJobRec &job) const;
    QJsonObject printerJson(const PrinterRec &printer) const;
    // The printer's agent is paired, switched on and on line.
    bool agentOnline(const PrinterRec &printer) const;
    Tiyn cashExpected(const TillSessionRec &session) const;
    // What the branch's till account holds: the open session's expected cash, else what the
    // last close left in the drawer, else the demo's float.
    Tiyn tillBalance(const QString &restaurantId) const;
    // The printed X or Z report: the session's figures in words, local times, money as people read it.
    QStringList tillReportLines(const TillSessionRec &session, const Call *filters) const;
    void queuePrint(const QString &restaurantId, const QString &purpose, const QString &orderId,
                    const QString &document, const QStringList &lines);

    Reply tillShift(Call &c);
    Reply pendingHandovers(Call &c);
    Reply handoverReceivers(Call &c);
    Reply shiftOpenRequest(Call &c);
    Reply openTillSession(Call &c);
    Reply closeTillSession(Call &c);
    Reply currentTillSession(Call &c);
    Reply tillSessionList(Call &c);
    Reply tillReport(Call &c);
    Reply printTillReport(Call &c);
    Reply tillOperations(Call &c);
    Reply tillMixup(Call &c);
    Reply handOver(Call &c);
    Reply answerHandover(Call &c);
    std::optional<Reply> handOverRefusal(const TillSessionRec &session, const Call &c) const;
    std::optional<Reply> takeRefusal(const HandoverRec &h, const Call &c) const;
    Reply cashOperationTypes(Call &c);
    Reply cashOperations(Call &c);
    Reply createCashOperation(Call &c);
    Reply cashPhoto(Call &c);
    Reply cashOperationPhoto(Call &c);
    Reply printCashSlip(Call &c);
    Reply cashApproval(Call &c);
    Reply drawer(Call &c);
    Reply emptyItems(Call &c);
    Reply tillEmployees(Call &c);
    Reply paymentReport(Call &c);
    Reply financialAccounts(Call &c);
    Reply courierSettlements(Call &c);
    Reply acceptCourierCash(Call &c);
    Reply printQueue(Call &c);
    Reply printJob(Call &c);
    Reply printJobStep(Call &c);
    Reply printAgents(Call &c);
    Reply printerList(Call &c);
    Reply createPrinter(Call &c);
    Reply updatePrinter(Call &c);
    Reply customers(Call &c);
    Reply guestNotesOf(Call &c);
    Reply addGuestNote(Call &c);

    // ---- delivery: zones, the zone map, places and tiles (standin_delivery.cpp)
    QString tileOrigin;                 // where the tiles are served: the server's own origin
    QHash<QString, QByteArray> tiles;   // drawn once each
    Reply deliveryZones(Call &c);
    Reply deliveryMap(Call &c);
    Reply geoLocate(Call &c);
    Reply geoSuggest(Call &c);
    QJsonArray savedAddresses(const QString &customerId) const;
    // The delivery data a change of the order carries, checked whole before any is kept; the
    // refusal otherwise. The address is kept with every part it came with and its one-line text;
    // saving it locates its zone (by its point, else by the address book) unless the zone was
    // chosen by hand.
    std::optional<Reply> takeDeliveryAddress(OrderRec &order, const QJsonValue &given);
    std::optional<Reply> takeDeliveryZone(OrderRec &order, const QJsonValue &zoneId, const QJsonValue &reason);
    std::optional<Reply> takeManualFee(OrderRec &order, const QJsonValue &fee, const QJsonValue &reason);
    // What the guest pays for delivery: the price set by hand, else the zone's fee; nothing for an
    // order the branch does not carry.
    Tiyn deliveryFee(const OrderRec &order) const;
    // The PNG of "/tiles/z/x/y.png"; nothing for another path or a tile outside the world.
    std::optional<QByteArray> tile(const QString &path);
    // ---- preorders, out-of-zone reasons, ready-time settings, couriers (standin_preorders.cpp)
    QMap<QString, QJsonObject> deliveries;      // order id -> its delivery
    // Scheduled preorders at the branch today, tomorrow and the day after.
    void seedPreorders(const QString &restaurantId);
    QJsonObject *deliveryById(const QString &id);
    Reply preorderRows(Call &c);
    Reply deliveryReasons(Call &c);
    Reply ertSettings(Call &c);
    Reply ertNorms(Call &c);
    Reply dispatchBoard(Call &c);
    Reply orderDeliveries(Call &c);
    Reply assignDelivery(Call &c);
    Reply markDelivery(Call &c);
};

}  // namespace tolvu::standin
