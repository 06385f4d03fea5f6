/*
 * Takes the till from a stored device token to an open branch, and back out again. pinSignIn waits
 * for restoreDevice, pinAt trades the PIN for a session, and signedIn loads the profile, checks it
 * and ends in selectRestaurant. What is known about the device, the cashier and the branch lives
 * in members that several coroutines change, so values are copied or checked again around a wait.
 * logout clears the cashier and the branch, whether it is called directly or by the auto-lock
 * timer, while forgetDevice also drops the device binding.
 */
#include "till/state/pos_controller.h"

#include "till/api/operation_keys.h"
#include "till/api/realtime_io.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"

#include <QJsonArray>
#include <QTimer>

#include <cmath>

namespace tolvu {

namespace {

// Lets refreshModules compare two role lists by their keys; order counts, so the same roles in
// another order read as a change.
QStringList roleKeys(const QList<KaldroRoleName> &roles) {
    QStringList out;
    for (const KaldroRoleName &role : roles) out.append(role.key());
    return out;
}

// Shapes the till's own refusal as a 403 ApiException, so callers handle it like one that came
// from the server.
ApiException forbidden(const QString &text, const Strings &strings) {
    return ApiException(403, QStringLiteral("FORBIDDEN"), text, QJsonObject(), std::nullopt, &strings);
}

}  // namespace

bool PosController::lockTimerRunning() const { return lockTimer_ && lockTimer_->isActive(); }

// Callers share one run: the first starts runRestore, and later ones wait on the same Completion
// instead of reading the stores again.
QCoro::Task<void> PosController::restoreDevice() {
    if (!restoring_) restoring_ = Completion<void>::run(runRestore());
    return restoring_->wait();
}

QCoro::Task<void> PosController::runRestore() {
    std::optional<QString> token;
    try {
        token = co_await secrets_->read(QString(keys::secure::tillDeviceToken));
    } catch (...) {
        // a store that cannot be read: the till offers binding
        token.reset();
    }
    std::optional<TillDevice> device;
    // The device record is read only beside a token. If its text does not parse, the token still
    // stands and pinSignIn asks the server for the record.
    if (token) {
        try {
            device = TillDevice::fromText(co_await prefs_->read(QString(keys::prefs::tillDevice)));
        } catch (...) {
            device.reset();
        }
    }
    // Both members are set together after the last read, so nothing running during the waits sees
    // a token without its device record.
    deviceToken_ = token;
    device_ = device;
    deviceRestored_ = true;
    notify();
    // Not awaited: a restore finishes from local storage alone, without waiting for the network.
    if (deviceToken_) fireAndForget(refreshDevice());
}

// Brings the device record and its settings up to date. A 401 unbinds the till; another refusal or
// a lost connection leaves the stored binding as it was.
QCoro::Task<void> PosController::refreshDevice() {
    if (!deviceToken_) co_return;
    const QString sent = *deviceToken_;
    QJsonObject answer;
    bool revoked = false;
    try {
        answer = co_await api_->deviceMe(sent, onBranchEdge());
    } catch (const ApiException &error) {
        if (error.statusCode() != 401) co_return;
        revoked = true;
    } catch (const OfflineException &) {
        co_return;
    }
    // The token may have been dropped or replaced during the wait, and an answer for the old one
    // must not touch the new binding.
    if (deviceToken_ != sent) co_return;
    // C++ does not allow co_await inside a catch block, so the handler only sets the flag and the
    // unbinding happens here.
    if (revoked) {
        co_await forgetDevice();
        co_return;
    }
    const TillDevice device = TillDevice::fromJson(answer);
    device_ = device;
    if (!companyId_) companyId_ = json::optText(answer, "companyId");
    co_await prefs_->write(QString(keys::prefs::tillDevice), device.toJsonText());
    const std::optional<double> lockMinutes = json::optNumber(answer, "autoLockMinutes");
    // Cut down to whole minutes: 5.7 gives 5, while 0.9 or a missing value gives 0 and switches
    // the auto-lock off.
    const qint64 wholeMinutes = lockMinutes ? static_cast<qint64>(std::trunc(*lockMinutes)) : 0;
    if (wholeMinutes >= 1)
        autoLockAfter_ = std::chrono::minutes(wholeMinutes);
    else
        autoLockAfter_.reset();
    if (const std::optional<qint64> days = json::optWholeNumber(answer, "preorderMaxDays"))
        preorderMaxDays_ = static_cast<int>(*days);
    // Puts the new period into force at once, or stops a running timer if the auto-lock has just
    // been switched off.
    touched();
    notify();
    co_await keepDeviceEdge(sent, json::optText(answer, "branchEdgeUrl"),
                            json::optText(answer, "branchEdgeFingerprint"));
}

// Clears the binding in memory before the first wait, so a refreshDevice still under way finds its
// token gone and drops its answer. The stored copies follow, then the cashier is signed out.
QCoro::Task<void> PosController::forgetDevice() {
    deviceToken_.reset();
    device_.reset();
    autoLockAfter_.reset();
    if (lockTimer_) lockTimer_->stop();
    // the socket was opened with the old token and would stay authenticated with it
    if (eventSubscription_) {
        eventSubscription_->stop();
        eventSubscription_.reset();
    }
    try {
        co_await secrets_->write(QString(keys::secure::tillDeviceToken), std::nullopt);
    } catch (...) {
        // the server has refused the token already; a stale copy opens nothing
    }
    co_await prefs_->write(QString(keys::prefs::tillDevice), std::nullopt);
    co_await prefs_->write(QString(keys::prefs::tillEdgeUrl), std::nullopt);
    co_await prefs_->write(QString(keys::prefs::tillEdgeFingerprint), std::nullopt);
    if (userId_ || api_->session()) co_await logout();
    deviceUnbound_ = true;
    notify();
}

QCoro::Task<void> PosController::pinSignIn(QString pin) {
    co_await restoreDevice();
    // Covers a token whose device record could not be read. This call may also find the token
    // revoked and drop it, hence the check after it.
    if (!device_) co_await refreshDevice();
    if (!deviceToken_) co_return;
    const QString token = *deviceToken_;
    std::exception_ptr failure;
    bool revoked = false;
    Session session;
    try {
        session = co_await pinAt(token, pin.trimmed());
    } catch (const ApiException &error) {
        // Only a 401 with this rule unbinds the till; any other refused sign-in is passed on with
        // the binding intact.
        revoked = error.statusCode() == 401 && error.rule() == QLatin1StringView("DEVICE_REVOKED");
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (revoked) co_await forgetDevice();
        std::rethrow_exception(failure);
    }
    // A second try at naming the device, as pinAt may have moved the till to a server that
    // answers. signedIn turns the cashier away if there is still no record.
    if (!device_) co_await refreshDevice();
    co_await signedIn(session);
}

// Tries the current server first and the other route only when that one is offline. A refusal from
// a server that was reached is final and is not tried elsewhere.
QCoro::Task<Session> PosController::pinAt(QString deviceToken, QString pin) {
    std::exception_ptr offline;
    try {
        Session session = co_await api_->pinLogin(deviceToken, pin);
        co_return session;
    } catch (const OfflineException &) {
        offline = std::current_exception();
    }
    const std::optional<QString> other = co_await otherRoute();
    if (!other) std::rethrow_exception(offline);
    // Taken before setServerUrl below, because it describes the route the till was on when the
    // sign-in began.
    const bool toOwnEdge = !onBranchEdge();
    Session session = co_await api_->pinLogin(deviceToken, pin, *other);
    // Switched only after the login there succeeded; a failed second try leaves the server address
    // alone.
    api_->setServerUrl(*other);
    if (toOwnEdge && device_) {
        // The till now works on its own branch's edge: keep it as that branch's edge, or opening
        // the branch would take the till off it again (and fail while the internet is away).
        co_await prefs_->write(QString(keys::prefs::branchEdgeUrl), *other);
        co_await prefs_->write(QString(keys::prefs::branchEdgeRestaurant), device_->restaurantId);
    }
    co_return session;
}

// Clears the cashier's own fields but neither the server session nor the branch, so both refusals
// in signedIn pair it with api_->logout().
void PosController::dropCashier() {
    userId_.reset();
    cashierName_.reset();
    permissions_.clear();
    roles_.clear();
    training_ = false;
}

QCoro::Task<void> PosController::signedIn(Session session) {
    if (session.mustChangePassword) {
        dropCashier();
        co_await api_->logout();
        notify();
        throw forbidden(strings().mustChangePassword(), strings());
    }
    // read it all first: a profile that does not read changes nothing
    const StaffProfile profile =
        StaffProfile::fromMe(json::answerObject(co_await api_->get(QStringLiteral("/me")), "/me"));
    co_await language_->signedIn(profile.language, languagePush());
    language_->setSendToServer(languagePush());

    userId_ = profile.userId;
    order_->resetOrder();
    restaurant_.reset();
    settings_.reset();
    menu_.reset();
    menuText_.reset();
    cashierName_ = profile.displayName;
    permissions_ = profile.permissions;
    roles_ = profile.roles;
    loyaltyEnabled_ = profile.loyaltyEnabled;
    modules_ = profile.modules;
    training_ = profile.training;

    if (!canCreateOrders()) {
        // a refused sign-in leaves no cashier behind, and the key book keeps its owner
        dropCashier();
        co_await api_->logout();
        language_->setSendToServer({});
        notify();
        throw forbidden(strings().noTillRight(), strings());
    }
    // the company changes only with a kept sign-in: a refused one leaves the till's as it was
    companyId_ = profile.companyId;
    // only a kept sign-in names the owner of the money-operation keys
    if (companyId_) co_await api_->operationKeys()->signedIn(companyId_);
    // Has to follow cashierName_ being set, since touched() starts no countdown without a cashier.
    touched();
    // Without a device record there is no branch to open, so the finished sign-in is undone and
    // reported as being offline.
    if (!device_) {
        co_await logout();
        throw OfflineException(QStringLiteral("the till is not named yet"));
    }
    // A copy, because a device refresh may replace or clear device_ while the list is on its way.
    const TillDevice device = *device_;
    const QJsonObject list = json::answerObject(co_await api_->get(QStringLiteral("/restaurants")), "/restaurants");
    // The device's own record is the fallback: a branch absent from the list still opens, under
    // the stored name and with no address.
    Restaurant restaurant{device.restaurantId, device.restaurantName, std::nullopt};
    for (const json::Object &item : json::objects(list, "items")) {
        if (item.value(QLatin1StringView("id")).toString() != device.restaurantId) continue;
        if (const std::optional<QString> name = json::optText(item, "name")) restaurant.name = *name;
        restaurant.address = json::optText(item, "address");
        break;
    }
    co_await selectRestaurant(restaurant);
}

// Opens a branch and, if that fails after the till left another branch's edge, returns to the old
// server address together with the branch, settings and menu that belong to it.
QCoro::Task<void> PosController::selectRestaurant(Restaurant restaurant) {
    if (returnEdgeRestaurant_ && *returnEdgeRestaurant_ != restaurant.id) stopEdgeReturn();
    const std::optional<QString> left = co_await offOtherBranchEdge(restaurant.id);
    const std::optional<Restaurant> previous = restaurant_;
    const std::optional<QJsonObject> previousSettings = settings_;
    const std::optional<QByteArray> previousMenuText = menuText_;
    const std::optional<Menu> previousMenu = menu_;
    std::exception_ptr failure;
    try {
        co_await openRestaurant(restaurant);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (left) {
            api_->setServerUrl(*left);
            restaurant_ = previous;
            settings_ = previousSettings;
            menuText_ = previousMenuText;
            menu_ = previousMenu;
            notify();
        }
        std::rethrow_exception(failure);
    }
    notify();
}

// restaurant_ is set first because later steps depend on it; refreshTillShift, for one, returns at
// once without it. A step that throws skips the rest and leaves the rollback to selectRestaurant.
QCoro::Task<void> PosController::openRestaurant(Restaurant restaurant) {
    restaurant_ = restaurant;
    settings_.reset();
    co_await reloadMenu();
    co_await refreshBranch();
    siteManual_.reset();
    co_await refreshSiteAccept();
    co_await loadPaymentMethods(restaurant.id);
    co_await loadAggregators();
    co_await till_->refreshTillShift();
    co_await useBranchEdge(restaurant.id);
    co_await placed_->checkPaidNotSent();
    listenEvents();
}

QCoro::Task<void> PosController::logout() {
    stopEdgeReturn();
    if (lockTimer_) lockTimer_->stop();
    // The till locks at once: the session is dropped before the server is told, so an
    // unreachable server cannot keep the till looking signed in while the call waits.
    QCoro::Task<void> signOut = api_->logout();
    userId_.reset();
    restaurant_.reset();
    language_->setSendToServer({});
    till_->lowerShiftRequired();
    cashierName_.reset();
    roles_.clear();
    training_ = false;
    menu_.reset();
    menuText_.reset();
    order_->resetOrder();
    notify();
    // A QCoro task starts when it is called, so the sign-out is already under way. A failure in it
    // reaches the caller after the till's state has been cleared.
    co_await std::move(signOut);
}

// Restarts the auto-lock countdown. Stopping comes first, so that with no period or no cashier the
// timer stays off.
void PosController::touched() {
    if (lockTimer_) lockTimer_->stop();
    if (!autoLockAfter_ || !cashierName_) return;
    if (!lockTimer_) {
        lockTimer_ = timers_->timer(*autoLockAfter_, this, true);
        connect(lockTimer_, &QTimer::timeout, this, &PosController::lockFired);
    }
    // Set on every restart because refreshDevice may have changed the period since the timer was
    // made.
    lockTimer_->setInterval(timers_->real(*autoLockAfter_));
    lockTimer_->start();
}

void PosController::lockFired() {
    if (!cashierName_) return;
    // A running operation or a hold buys a whole new period: with 5 minutes set, the next attempt
    // comes 5 minutes later, not when the work ends.
    if (busy_ || lockHolds_ > 0) {
        touched();
        return;
    }
    fireAndForget(logout());
}

// Returns the count from before this hold: 0 for the first, 1 for a second on top of it.
int PosController::holdLock() { return lockHolds_++; }

// The count never drops below zero. The countdown restarts even while other holds remain, as
// lockFired checks them itself.
void PosController::releaseLock() {
    if (lockHolds_ > 0) --lockHolds_;
    touched();
}

// Reads the profile again and notifies only if modules, loyalty, permissions or roles differ from
// what the till holds.
QCoro::Task<void> PosController::refreshModules() {
    if (!restaurant_) co_return;
    try {
        const StaffProfile profile =
            StaffProfile::fromMe(json::answerObject(co_await api_->get(QStringLiteral("/me")), "/me"));
        const QMap<QString, bool> &modules = profile.modules;
        const bool loyalty = profile.loyaltyEnabled;
        const QStringList &permissions = profile.permissions;
        const QList<KaldroRoleName> &roles = profile.roles;
        if (modules == modules_ && loyalty == loyaltyEnabled_ && permissions == permissions_ &&
            roleKeys(roles) == roleKeys(roles_))
            co_return;
        modules_ = modules;
        loyaltyEnabled_ = loyalty;
        permissions_ = permissions;
        roles_ = roles;
        notify();
    } catch (...) {
        // the next disabled-module answer asks again
    }
}

QCoro::Task<void> PosController::setOfflinePin(QString pin, QString password, std::optional<QString> code) {
    return withBusy(putPin(QStringLiteral("/me/offline-pin"), std::move(pin), std::move(password), std::move(code)));
}

QCoro::Task<void> PosController::setApprovalPin(QString pin, QString password, std::optional<QString> code) {
    return withBusy(putPin(QStringLiteral("/me/approval-pin"), std::move(pin), std::move(password), std::move(code)));
}

// The PIN is trimmed but the password goes exactly as typed, since spaces may be part of it.
// Without a code the key is left out.
QCoro::Task<void> PosController::putPin(QString path, QString pin, QString password, std::optional<QString> code) {
    OrderedJsonObject body =
        OrderedJsonObject().insert(QStringLiteral("pin"), pin.trimmed()).insert(QStringLiteral("password"), password);
    if (code) body.insert(QStringLiteral("code"), *code);
    co_await api_->put(path, JsonBody(body));
}

}  // namespace tolvu
