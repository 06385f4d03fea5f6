#pragma once
// PosCore: the rules every area of the till shares, kept once below the areas — the client,
// texts, timers and clock, the busy flag and its wrapper, the open branch and its guard, the
// cashier's rights and the link state. `PosController` is built on it and hands it to each
// area it owns; an area reaches its neighbours only through what it was given.

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/core/settings_store.h"
#include "till/models/staff_profile.h"
#include "ui_kit/i18n/kaldro_language.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvu {

class Strings;

// The opened branch.
struct Restaurant {
    QString id;
    QString name;
    std::optional<QString> address;
    bool operator==(const Restaurant &) const = default;
};

class PosCore : public QObject {
    Q_OBJECT
public:
    // The client, language, timers and clock must outlive the core.
    PosCore(CoreApi &api, kaldro::KaldroLanguage &language, std::shared_ptr<SettingsStore> secrets,
            std::shared_ptr<PrefsStore> prefs, const TimerFactory &timers, const Clock &clock,
            QObject *parent = nullptr);

    CoreApi &api() const { return *api_; }
    const Clock &clock() const { return *clock_; }
    kaldro::KaldroLanguage &language() const { return *language_; }
    PrefsStore &prefs() const { return *prefs_; }
    // The till's timers: screens and areas that poll take theirs from here, so tests run them fast.
    const TimerFactory &timers() const { return *timers_; }
    // The till texts of the current language.
    const Strings &strings() const;

    // "/orders/", the id as one path segment, and the tail.
    static QString orderPath(const QString &id, const char *tail = "");
    // "/restaurants/", the branch's id as one path segment, and the tail.
    static QString branchPath(const QString &restaurantId, const char *tail = "");
    std::optional<Restaurant> restaurant() const { return restaurant_; }
    // The open branch's id; a state error without one.
    QString openBranchId() const;

    // The signed-in cashier (nothing while no one is signed in).
    std::optional<QString> userId() const { return userId_; }
    std::optional<QString> cashierName() const { return cashierName_; }
    std::optional<QString> companyId() const { return companyId_; }
    QList<KaldroRoleName> roles() const { return roles_; }
    QMap<QString, bool> modules() const { return modules_; }
    bool training() const { return training_; }
    QStringList permissions() const { return permissions_; }
    bool hasPermission(const char *code) const { return permissions_.contains(QLatin1StringView(code)); }
    bool canCreateOrders() const { return hasPermission("order.create"); }
    bool canCancelOrders() const { return hasPermission("order.cancel"); }
    bool canAcceptOrders() const { return hasPermission("order.site_accept"); }
    bool canViewOrderHistory() const { return hasPermission("order.history.view"); }
    bool canStartNow() const { return hasPermission("kitchen.start_now"); }
    bool canMarkForCourier() const { return hasPermission("delivery.status.for_courier"); }
    bool canManualDeliveryPrice() const { return hasPermission("delivery.price.manual"); }
    bool canDiscount() const { return hasPermission("discount.apply"); }
    bool canRefund() const { return hasPermission("refund.create"); }
    bool canCashOperation() const { return hasPermission("cash.operation"); }
    bool canManageStopList() const { return hasPermission("stoplist.manage"); }
    bool canSettleDays() const { return hasPermission("assembly.override"); }
    bool canApprove() const { return hasPermission("operation.approve"); }
    bool canManageDevices() const { return hasPermission("device.manage"); }
    // A module the server does not list counts as enabled.
    bool hasModule(const QString &key) const { return modules_.value(key, true); }

    // Whether the server answered the last time it was asked (the realtime link and the client's
    // own failures move it).
    bool linkUp() const { return linkUp_; }

    bool busy() const { return busy_; }
    // Raises the busy flag around `action` and lowers it on every exit; the first of two
    // overlapping operations to end lowers it.
    template <typename T>
    QCoro::Task<T> withBusy(QCoro::Task<T> action);

    std::optional<QString> notice() const { return notice_; }
    std::optional<QString> takeNotice();
    // An area leaves the cashier a notice; it shows with the area's next change.
    void setNotice(std::optional<QString> notice) { notice_ = std::move(notice); }

Q_SIGNALS:
    // Something of the till moved: the busy flag, or (passed on by the owner) any area's state.
    void changed();
    // The busy flag moved. The cashier, the branch, rights and the link move with the session's
    // changed(); a notice shows with the next change of the area that left it.
    void sharedChanged();

protected:
    // The session signs the cashier in and out, opens the branch and follows the link: the one
    // area that moves the shared state below.
    friend class SessionArea;

    void notify() {
        Q_EMIT sharedChanged();
        Q_EMIT changed();
    }

    CoreApi *api_;
    kaldro::KaldroLanguage *language_;
    std::shared_ptr<SettingsStore> secrets_;
    std::shared_ptr<PrefsStore> prefs_;
    const TimerFactory *timers_;
    const Clock *clock_;
    bool busy_ = false;
    std::optional<Restaurant> restaurant_;
    std::optional<QString> userId_;
    std::optional<QString> cashierName_;
    std::optional<QString> companyId_;
    QStringList permissions_;
    QList<KaldroRoleName> roles_;
    QMap<QString, bool> modules_;
    bool training_ = false;
    bool linkUp_ = true;
    std::optional<QString> notice_;
};

template <typename T>
QCoro::Task<T> PosCore::withBusy(QCoro::Task<T> action) {
    busy_ = true;
    notify();
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(action);
        } else {
            T result = co_await std::move(action);
            busy_ = false;
            notify();
            co_return result;
        }
    } catch (...) {
        busy_ = false;
        notify();
        throw;
    }
    if constexpr (std::is_void_v<T>) {
        busy_ = false;
        notify();
    }
}

}  // namespace tolvu
