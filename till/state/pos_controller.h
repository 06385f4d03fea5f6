#pragma once
// PosController: the owner of the till's areas, built on the shared rules of PosCore. It builds
// each area, hands it out and passes on its changed(); screens read an area (or what is still
// here) and call its operations; none of them talks to the server itself. The areas live in files
// of their own: the order at the till in order_area.* and order_attributes.cpp, the parked drafts
// in drafts_area.*, payments and refunds in payments_area.*. What is still here is split as
// pos_controller_<area>.cpp.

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
#include "till/state/cancellation_area.h"
#include "till/state/cash_area.h"
#include "till/state/checkin_point.h"
#include "till/state/delivery_area.h"
#include "till/state/drafts_area.h"
#include "till/state/order_area.h"
#include "till/state/order_lists_area.h"
#include "till/state/payments_area.h"
#include "till/state/placed_orders_area.h"
#include "till/state/pos_core.h"
#include "till/state/pos_neighbours.h"
#include "till/state/preorders_area.h"
#include "till/state/print_area.h"
#include "till/state/screen_mode.h"
#include "till/state/till_area.h"
#include "ui_kit/connect/network_join.h"
#include "ui_kit/connect/phone_sign_in.h"
#include "ui_kit/connect/sign_in_flow.h"
#include "ui_kit/core/theme_choice.h"
#include "ui_kit/i18n/kaldro_language.h"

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

    // ---- areas ----
    OrderArea &order() { return *order_; }
    const OrderArea &order() const { return *order_; }
    DraftsArea &drafts() { return *drafts_; }
    const DraftsArea &drafts() const { return *drafts_; }
    PlacedOrdersArea &placed() { return *placed_; }
    const PlacedOrdersArea &placed() const { return *placed_; }
    OrderListsArea &lists() { return *lists_; }
    const OrderListsArea &lists() const { return *lists_; }
    PaymentsArea &payments() { return *payments_; }
    const PaymentsArea &payments() const { return *payments_; }

    // ---- core ----
    kaldro::NetworkJoin &networkJoin() const { return *networkJoin_; }
    // Light, dark or the system's form; given by start-up, read by the root view. Null when none
    // was given (the form then stays as the theme service has it).
    kaldro::KaldroThemeChoice *themeChoice() const { return themeChoice_; }
    void setThemeChoice(kaldro::KaldroThemeChoice *choice) { themeChoice_ = choice; }
    PreviewPrinter &previewPrinter() { return print_->previewPrinter(); }
    // The print queue, the order's print jobs, printers and agents, and the in-app preview.
    PrintArea &print() { return *print_; }
    // Cancelling placed orders, closing earlier days' orders, an order's history.
    CancellationArea &cancellation() { return *cancellation_; }
    // The order screen's arrangement; built (and its restore started) on first use.
    PosScreenModeChoice &screenMode();
    // The preorders list and the ready-time settings.
    PreordersArea &preordersArea() { return *preordersArea_; }

    // Cash in and out, the drawer, supplier payments and couriers' cash.
    CashArea &cash() { return *cash_; }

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

    // ---- till shift, sessions, hand-overs and the till reports ----
    TillArea &till() { return *till_; }
    const TillArea &till() const { return *till_; }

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
    // The zones, the zone map, the zone of a point and address suggestions.
    DeliveryArea &delivery() { return *delivery_; }
    QList<DeliveryReason> deliveryReasons() const { return deliveryReasons_; }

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


private:
    void installClientCallbacks();

    // core
    QCoro::Task<void> languageChanged();
    QCoro::Task<void> sessionEnded();
    QCoro::Task<void> pushLanguage(QString code);
    kaldro::KaldroLanguage::SendToServer languagePush();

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

    // Shows the kitchen document in the in-app preview when no kitchen print job exists; its
    // failures are dropped.
    QCoro::Task<void> previewIfUnprinted(Order order);
    // till reports and cash slips
    // A print request answered either as sent to printers or with the lines to show here.
    QCoro::Task<PrintResult> printOrPreview(QString path, JsonBody body, QString document);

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

    // the areas, each built on those before it (and gone before them)
    std::unique_ptr<PaymentsArea> payments_;
    std::unique_ptr<OrderArea> order_;
    std::unique_ptr<DraftsArea> drafts_;
    PlacedOrdersArea::Neighbours placedNeighbours();
    PlacedOrdersArea *placed_;
    OrderListsArea *lists_;

    // given
    kaldro::KaldroThemeChoice *themeChoice_ = nullptr;
    kaldro::NetworkJoin *networkJoin_;
    std::unique_ptr<CashArea> cash_;
    PreordersArea *preordersArea_;
    std::unique_ptr<PrintArea> print_;
    std::unique_ptr<LanguageStore> screenModeStore_;
    PosScreenModeChoice *screenMode_ = nullptr;
    CancellationArea *cancellation_;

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
    DeliveryArea *delivery_;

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

    // lookups
    QList<DeliveryReason> deliveryReasons_;

    // till shift
    TillArea *till_;
};

}  // namespace tolvu
