#pragma once
// SessionArea: who works at the till and through which server. The device record and its token,
// the cashier's PIN sign-in, the opening of the branch, sign-out and the auto-lock
// (session_area.cpp); the administrator's sign-in and the binding of the till (session_binding.cpp);
// the network's server, the branch edge and the link state (session_routing.cpp). Built by
// `PosController` on PosCore, whose cashier, branch and link it alone moves, with the catalogue,
// the till shift, the order at the till and the placed orders it opens or clears with a branch.

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/state/catalogue_area.h"
#include "till/state/order_area.h"
#include "till/state/placed_orders_area.h"
#include "till/state/pos_core.h"
#include "till/state/till_area.h"
#include "ui_kit/connect/network_join.h"
#include "ui_kit/connect/phone_sign_in.h"
#include "ui_kit/connect/sign_in_flow.h"
#include "ui_kit/i18n/kaldro_language.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace tolvu {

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

class SessionArea : public QObject {
    Q_OBJECT
public:
    // The network join must outlive the area.
    SessionArea(PosCore &core, kaldro::NetworkJoin &networkJoin, CatalogueArea &catalogue, TillArea &till,
                OrderArea &order, PlacedOrdersArea &placed, QObject *parent = nullptr);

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

    // The client's language moved: the open branch's texts are read again in it.
    QCoro::Task<void> languageChanged();
    // The server ended the session: the cashier is signed out and the device asked again.
    QCoro::Task<void> sessionEnded();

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

    // The client's failures and the server's answers move the link state.
    void linkLost();
    void linkBack();

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }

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

    // binding
    QCoro::Task<void> adminSignedIn();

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

    PosCore &core_;
    kaldro::NetworkJoin *networkJoin_;
    CatalogueArea &catalogue_;
    TillArea &till_;
    OrderArea &order_;
    PlacedOrdersArea &placed_;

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

    // device binding
    std::optional<BindAdmin> bindAdmin_;
    std::optional<kaldro::KaldroLoginNetwork> adminNetwork_;
    bool joinChosenNetwork_ = false;
    std::optional<QJsonObject> enrolTokens_;

    // routing
    std::optional<QString> returnEdgeUrl_;
    std::optional<QString> returnEdgeRestaurant_;
    QTimer *edgeReturnTimer_ = nullptr;
};

}  // namespace tolvu
