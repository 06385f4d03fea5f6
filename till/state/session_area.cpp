// The device record and its token, the cashier's PIN sign-in and the opening of the branch,
// sign-out, the auto-lock, the cashier's rights read again, and the language sent to the server.

#include "till/state/session_area.h"

#include "till/api/operation_keys.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cmath>

namespace tolvu {

namespace {

// Lets refreshModules() compare roles by key. The order counts: the same keys in another order are
// a difference.
QStringList roleKeys(const QList<KaldroRoleName> &roles) {
    QStringList out;
    for (const KaldroRoleName &role : roles) out.append(role.key());
    return out;
}

// Refusals decided on the till take the same form as a 403 from the server, so callers need one
// handler for both.
ApiException forbidden(const QString &text, const Strings &strings) {
    return ApiException(403, QStringLiteral("FORBIDDEN"), text, QJsonObject(), std::nullopt, &strings);
}

}  // namespace

// The branch's id is the one field read without a fallback; a missing name becomes an empty
// string. Both the server's answer and the stored copy pass through here.
TillDevice TillDevice::fromJson(const QJsonObject &object) {
    TillDevice device;
    device.name = json::optText(object, "name").value_or(QString());
    device.restaurantId = json::text(object, "restaurantId");
    device.restaurantName = json::optText(object, "restaurantName").value_or(QString());
    return device;
}

// Text that is absent, is not a JSON object or cannot be read as a device gives nothing instead of
// an error. The till then keeps its token and asks the server for the record again.
std::optional<TillDevice> TillDevice::fromText(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject()) return std::nullopt;
    try {
        return fromJson(document.object());
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

// Writes the keys fromJson() reads, so the two must change together or a stored record is lost at
// the next start.
QString TillDevice::toJsonText() const {
    const OrderedJsonObject object = OrderedJsonObject()
                                         .insert(QStringLiteral("name"), name)
                                         .insert(QStringLiteral("restaurantId"), restaurantId)
                                         .insert(QStringLiteral("restaurantName"), restaurantName);
    return QString::fromUtf8(object.toJson());
}

// Gives "Till 1 · Centre" for a till named "Till 1" in the branch "Centre", and just "Till 1" when
// the branch's name is empty.
QString TillDevice::place() const {
    if (restaurantName.isEmpty()) return name;
    return name + QStringLiteral(" · ") + restaurantName;
}

SessionArea::SessionArea(PosCore &core, kaldro::NetworkJoin &networkJoin, CatalogueArea &catalogue, TillArea &till,
                         OrderArea &order, PlacedOrdersArea &placed, QObject *parent)
    : QObject(parent),
      core_(core),
      networkJoin_(&networkJoin),
      catalogue_(catalogue),
      till_(till),
      order_(order),
      placed_(placed) {}

bool SessionArea::lockTimerRunning() const { return lockTimer_ && lockTimer_->isActive(); }

// The first call starts the run and later ones wait for that same run, so startup and a quick PIN
// sign-in do not read the stores twice.
QCoro::Task<void> SessionArea::restoreDevice() {
    if (!restoring_) restoring_ = Completion<void>::run(runRestore());
    return restoring_->wait();
}

QCoro::Task<void> SessionArea::runRestore() {
    std::optional<QString> token;
    try {
        token = co_await core_.secrets_->read(QString(keys::secure::tillDeviceToken));
    } catch (...) {
        // a store that cannot be read: the till offers binding
        token.reset();
    }
    // The record means nothing without a token, so it is read only when there is one. The reverse
    // is allowed: a token with an unreadable record leaves device_ empty for refreshDevice() to
    // fill.
    std::optional<TillDevice> device;
    if (token) {
        try {
            device = TillDevice::fromText(co_await core_.prefs().read(QString(keys::prefs::tillDevice)));
        } catch (...) {
            device.reset();
        }
    }
    deviceToken_ = token;
    device_ = device;
    deviceRestored_ = true;
    notify();
    // The stored record is announced first and the server is asked in the background, so the
    // till's start does not wait for the network.
    if (deviceToken_) fireAndForget(refreshDevice());
}

QCoro::Task<void> SessionArea::refreshDevice() {
    if (!deviceToken_) co_return;
    // The token may be replaced or forgotten while the request runs, so the one sent is kept for
    // comparison once the answer is in.
    const QString sent = *deviceToken_;
    QJsonObject answer;
    // A catch block cannot contain co_await, so the refusal is only noted there and forgetDevice()
    // runs after it.
    bool revoked = false;
    try {
        answer = co_await core_.api().deviceMe(sent, onBranchEdge());
    } catch (const ApiException &error) {
        // Only a 401 counts as the token being refused. A 500, say, or no connection leaves the
        // binding and the stored record as they are.
        if (error.statusCode() != 401) co_return;
        revoked = true;
    } catch (const OfflineException &) {
        co_return;
    }
    if (deviceToken_ != sent) co_return;
    if (revoked) {
        co_await forgetDevice();
        co_return;
    }
    const TillDevice device = TillDevice::fromJson(answer);
    device_ = device;
    // Fills a gap only: a company set by a kept sign-in is not overwritten by the device's.
    if (!core_.companyId_) core_.companyId_ = json::optText(answer, "companyId");
    co_await core_.prefs().write(QString(keys::prefs::tillDevice), device.toJsonText());
    const std::optional<double> lockMinutes = json::optNumber(answer, "autoLockMinutes");
    // Fractions are cut off, so 5.9 locks after 5 minutes. A value of 0.5 becomes 0 and, like a
    // missing or negative one, turns the auto-lock off.
    const qint64 wholeMinutes = lockMinutes ? static_cast<qint64>(std::trunc(*lockMinutes)) : 0;
    if (wholeMinutes >= 1)
        autoLockAfter_ = std::chrono::minutes(wholeMinutes);
    else
        autoLockAfter_.reset();
    if (const std::optional<qint64> days = json::optWholeNumber(answer, "preorderMaxDays"))
        preorderMaxDays_ = static_cast<int>(*days);
    // Applies the new period to a cashier already signed in: the timer restarts with it, or stays
    // stopped when the lock was turned off.
    touched();
    notify();
    co_await keepDeviceEdge(sent, json::optText(answer, "branchEdgeUrl"),
                            json::optText(answer, "branchEdgeFingerprint"));
}

// Memory is cleared before the first wait, so a refreshDevice() still waiting for its answer finds
// another token and drops it. The stored copies go next, then the cashier is signed out, and
// deviceUnbound_ is raised last.
QCoro::Task<void> SessionArea::forgetDevice() {
    deviceToken_.reset();
    device_.reset();
    autoLockAfter_.reset();
    if (lockTimer_) lockTimer_->stop();
    // the socket was opened with the old token and would stay authenticated with it
    catalogue_.stopEvents();
    try {
        co_await core_.secrets_->write(QString(keys::secure::tillDeviceToken), std::nullopt);
    } catch (...) {
        // the server has refused the token already; a stale copy opens nothing
    }
    co_await core_.prefs().write(QString(keys::prefs::tillDevice), std::nullopt);
    co_await core_.prefs().write(QString(keys::prefs::tillEdgeUrl), std::nullopt);
    co_await core_.prefs().write(QString(keys::prefs::tillEdgeFingerprint), std::nullopt);
    // Either sign is enough: a session can exist before a cashier is recorded, as between the PIN
    // login and the reading of the profile.
    if (core_.userId_ || core_.api().session()) co_await logout();
    deviceUnbound_ = true;
    notify();
}

QCoro::Task<void> SessionArea::pinSignIn(QString pin) {
    // Without this wait a PIN typed right after the start could find no token although one is
    // stored.
    co_await restoreDevice();
    if (!device_) co_await refreshDevice();
    // Checked after the refresh because that may itself have forgotten the device. An unbound till
    // returns without an error.
    if (!deviceToken_) co_return;
    const QString token = *deviceToken_;
    std::exception_ptr failure;
    bool revoked = false;
    Session session;
    try {
        session = co_await pinAt(token, pin.trimmed());
    } catch (const ApiException &error) {
        // Both conditions are needed: a 401 with any other rule fails the sign-in but leaves the
        // till bound.
        revoked = error.statusCode() == 401 && error.rule() == QLatin1StringView("DEVICE_REVOKED");
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception was carried out of its handler so that the device can be forgotten first; the
    // caller still gets the original failure.
    if (failure) {
        if (revoked) co_await forgetDevice();
        std::rethrow_exception(failure);
    }
    // A second try for a missing record, since the server has just answered. signedIn() cannot
    // open a branch without it.
    if (!device_) co_await refreshDevice();
    co_await signedIn(session);
}

// Only a lost connection leads to the second address. A PIN the server refuses throws straight
// through and is not tried elsewhere.
QCoro::Task<Session> SessionArea::pinAt(QString deviceToken, QString pin) {
    std::exception_ptr offline;
    try {
        Session session = co_await core_.api().pinLogin(deviceToken, pin);
        co_return session;
    } catch (const OfflineException &) {
        offline = std::current_exception();
    }
    const std::optional<QString> other = co_await otherRoute();
    if (!other) std::rethrow_exception(offline);
    // Asked while the old address is still set, because setServerUrl() below changes what the till
    // is connected to.
    const bool toOwnEdge = !onBranchEdge();
    Session session = co_await core_.api().pinLogin(deviceToken, pin, *other);
    // The till moves only after the login there has succeeded; if that fails too, the address
    // stays as it was.
    core_.api().setServerUrl(*other);
    if (toOwnEdge && device_) {
        // The till now works on its own branch's edge: keep it as that branch's edge, or opening
        // the branch would take the till off it again (and fail while the internet is away).
        co_await core_.prefs().write(QString(keys::prefs::branchEdgeUrl), *other);
        co_await core_.prefs().write(QString(keys::prefs::branchEdgeRestaurant), device_->restaurantId);
    }
    co_return session;
}

// Clears who is signed in and their rights, but neither the company nor the branch. It does not
// notify, so the callers do that once the rest is done.
void SessionArea::dropCashier() {
    core_.userId_.reset();
    core_.cashierName_.reset();
    core_.permissions_.clear();
    core_.roles_.clear();
    core_.training_ = false;
}

QCoro::Task<void> SessionArea::signedIn(Session session) {
    if (session.mustChangePassword) {
        // The server has already opened a session at this point, so it is closed again before the
        // refusal is thrown.
        dropCashier();
        co_await core_.api().logout();
        notify();
        throw forbidden(core_.strings().mustChangePassword(), core_.strings());
    }
    // read it all first: a profile that does not read changes nothing
    const StaffProfile profile =
        StaffProfile::fromMe(json::answerObject(co_await core_.api().get(QStringLiteral("/me")), "/me"));
    co_await core_.language().signedIn(profile.language, languagePush());
    core_.language().setSendToServer(languagePush());

    core_.userId_ = profile.userId;
    // The order, branch, settings and menu of the previous sign-in go before the new cashier's
    // rights are set, so nothing of them carries over.
    order_.resetOrder();
    core_.restaurant_.reset();
    catalogue_.dropSettings();
    catalogue_.dropMenu();
    core_.cashierName_ = profile.displayName;
    core_.permissions_ = profile.permissions;
    core_.roles_ = profile.roles;
    loyaltyEnabled_ = profile.loyaltyEnabled;
    core_.modules_ = profile.modules;
    core_.training_ = profile.training;

    // Reads the permissions assigned just above, so this check cannot move ahead of them.
    if (!core_.canCreateOrders()) {
        // a refused sign-in leaves no cashier behind, and the key book keeps its owner
        dropCashier();
        co_await core_.api().logout();
        core_.language().setSendToServer({});
        notify();
        throw forbidden(core_.strings().noTillRight(), core_.strings());
    }
    // the company changes only with a kept sign-in: a refused one leaves the till's as it was
    core_.companyId_ = profile.companyId;
    // only a kept sign-in names the owner of the money-operation keys
    if (core_.companyId_) co_await core_.api().operationKeys()->signedIn(core_.companyId_);
    touched();
    // A branch can only be opened from the device record. Without one the sign-in is undone and
    // reported as a connection failure.
    if (!device_) {
        co_await logout();
        throw OfflineException(QStringLiteral("the till is not named yet"));
    }
    // A copy, because device_ may be reset or replaced during the waits that follow.
    const TillDevice device = *device_;
    const QJsonObject list = json::answerObject(co_await core_.api().get(QStringLiteral("/restaurants")), "/restaurants");
    // Starts from the device record, and the server's list only refines it: a branch missing from
    // the list still opens, under its recorded name and with no address.
    Restaurant restaurant{device.restaurantId, device.restaurantName, std::nullopt};
    for (const json::Object &item : json::objects(list, "items")) {
        if (item.value(QLatin1StringView("id")).toString() != device.restaurantId) continue;
        if (const std::optional<QString> name = json::optText(item, "name")) restaurant.name = *name;
        restaurant.address = json::optText(item, "address");
        break;
    }
    co_await selectRestaurant(restaurant);
}

// Opens a branch and, when that meant leaving another branch's edge, can undo the move. If opening
// then fails, the address, the previous branch and its catalogue return together, since restoring
// only some would mix two branches. The failure reaches the caller either way.
QCoro::Task<void> SessionArea::selectRestaurant(Restaurant restaurant) {
    if (returnEdgeRestaurant_ && *returnEdgeRestaurant_ != restaurant.id) stopEdgeReturn();
    const std::optional<QString> left = co_await offOtherBranchEdge(restaurant.id);
    const std::optional<Restaurant> previous = core_.restaurant_;
    // Must be taken before openRestaurant(), whose first steps drop the settings and reload the
    // menu.
    CatalogueArea::Kept previousCatalogue = catalogue_.kept();
    std::exception_ptr failure;
    try {
        co_await openRestaurant(restaurant);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (left) {
            core_.api().setServerUrl(*left);
            core_.restaurant_ = previous;
            catalogue_.restore(std::move(previousCatalogue));
            notify();
        }
        std::rethrow_exception(failure);
    }
    notify();
}

// The steps run one after another and the first failure skips the rest, so listening for events,
// the last step, begins only on a fully opened branch.
QCoro::Task<void> SessionArea::openRestaurant(Restaurant restaurant) {
    core_.restaurant_ = restaurant;
    catalogue_.dropSettings();
    co_await catalogue_.reloadMenu();
    co_await catalogue_.refreshBranch();
    catalogue_.dropSiteAccept();
    co_await catalogue_.refreshSiteAccept();
    co_await catalogue_.loadPaymentMethods(restaurant.id);
    co_await catalogue_.loadAggregators();
    co_await till_.refreshTillShift();
    co_await useBranchEdge(restaurant.id);
    co_await placed_.checkPaidNotSent();
    catalogue_.listenEvents();
}

QCoro::Task<void> SessionArea::logout() {
    stopEdgeReturn();
    if (lockTimer_) lockTimer_->stop();
    // The till locks at once: the session is dropped before the server is told, so an
    // unreachable server cannot keep the till looking signed in while the call waits.
    QCoro::Task<void> signOut = core_.api().logout();
    core_.userId_.reset();
    core_.restaurant_.reset();
    core_.language().setSendToServer({});
    till_.lowerShiftRequired();
    core_.cashierName_.reset();
    core_.roles_.clear();
    core_.training_ = false;
    catalogue_.dropMenu();
    order_.resetOrder();
    notify();
    // Awaited last, so a failure to reach the server comes to the caller only after the till is
    // locked and the screens were told.
    co_await std::move(signOut);
}

// Restarts the countdown from zero. With no lock period or no cashier the timer just stays
// stopped.
void SessionArea::touched() {
    if (lockTimer_) lockTimer_->stop();
    if (!autoLockAfter_ || !core_.cashierName_) return;
    if (!lockTimer_) {
        lockTimer_ = core_.timers().timer(*autoLockAfter_, this, true);
        connect(lockTimer_, &QTimer::timeout, this, &SessionArea::lockFired);
    }
    // The timer is created once and reused, so the period is set at each start; it may have
    // changed since the timer was made.
    lockTimer_->setInterval(core_.timers().real(*autoLockAfter_));
    lockTimer_->start();
}

void SessionArea::lockFired() {
    if (!core_.cashierName_) return;
    // Running work or a held lock postpones the sign-out by a whole new period: with 5 minutes
    // set, the next attempt comes 5 minutes later, not when the work ends.
    if (core_.busy() || lockHolds_ > 0) {
        touched();
        return;
    }
    fireAndForget(logout());
}

// Returns the count before this hold, so 0 means it is the first. Holds add up, and each needs its
// own releaseLock().
int SessionArea::holdLock() { return lockHolds_++; }

void SessionArea::releaseLock() {
    // The count stops at 0, so a surplus release cannot cancel a later hold. The countdown starts
    // afresh in either case.
    if (lockHolds_ > 0) --lockHolds_;
    touched();
}

// Reads the cashier's profile again and takes over modules, loyalty, permissions and roles
// together. When all four match what is held, nothing is announced and the screens are not
// redrawn. A failed read keeps the old rights.
QCoro::Task<void> SessionArea::refreshModules() {
    if (!core_.restaurant_) co_return;
    try {
        const StaffProfile profile =
            StaffProfile::fromMe(json::answerObject(co_await core_.api().get(QStringLiteral("/me")), "/me"));
        const QMap<QString, bool> &modules = profile.modules;
        const bool loyalty = profile.loyaltyEnabled;
        const QStringList &permissions = profile.permissions;
        const QList<KaldroRoleName> &roles = profile.roles;
        if (modules == core_.modules_ && loyalty == loyaltyEnabled_ && permissions == core_.permissions_ &&
            roleKeys(roles) == roleKeys(core_.roles_))
            co_return;
        core_.modules_ = modules;
        loyaltyEnabled_ = loyalty;
        core_.permissions_ = permissions;
        core_.roles_ = roles;
        notify();
    } catch (...) {
        // the next disabled-module answer asks again
    }
}

QCoro::Task<void> SessionArea::setOfflinePin(QString pin, QString password, std::optional<QString> code) {
    return core_.withBusy(putPin(QStringLiteral("/me/offline-pin"), std::move(pin), std::move(password), std::move(code)));
}

QCoro::Task<void> SessionArea::setApprovalPin(QString pin, QString password, std::optional<QString> code) {
    return core_.withBusy(putPin(QStringLiteral("/me/approval-pin"), std::move(pin), std::move(password), std::move(code)));
}

// Spaces around the PIN are removed, but the password goes out exactly as typed. The code's key is
// left out when there is none.
QCoro::Task<void> SessionArea::putPin(QString path, QString pin, QString password, std::optional<QString> code) {
    OrderedJsonObject body =
        OrderedJsonObject().insert(QStringLiteral("pin"), pin.trimmed()).insert(QStringLiteral("password"), password);
    if (code) body.insert(QStringLiteral("code"), *code);
    co_await core_.api().put(path, JsonBody(body));
}

QCoro::Task<void> SessionArea::languageChanged() {
    if (core_.restaurant_ && core_.api().session()) {
        // A copy, because a logout during the menu reload resets restaurant_ while the id is still
        // needed.
        const QString restaurantId = core_.restaurant_->id;
        try {
            co_await catalogue_.reloadMenu();
            co_await catalogue_.loadPaymentMethods(restaurantId);
            co_await till_.refreshTillShift();
        } catch (...) {
            // the screens keep what they had; the next change or open tries again
        }
    }
    // Reached without a branch and after a failed reload too, since the till's own texts have
    // changed in any case.
    notify();
}

QCoro::Task<void> SessionArea::sessionEnded() {
    // Several requests may report the same ended session. logout() clears userId_ before it waits,
    // so the later reports stop here.
    if (!core_.userId_) co_return;
    co_await logout();
    // Asks whether the device itself was refused: a 401 here unbinds the till, anything else
    // leaves it ready for the next PIN.
    co_await refreshDevice();
}

kaldro::KaldroLanguage::SendToServer SessionArea::languagePush() {
    // a plain function that starts a member task: the closure may be dropped while it runs
    return [this](QString code) { return pushLanguage(std::move(code)); };
}

QCoro::Task<void> SessionArea::pushLanguage(QString code) {
    // The language may change with no one signed in; there is then no profile to save it to.
    if (!core_.api().session()) co_return;
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("language"), code);
    co_await core_.api().put(QStringLiteral("/me/language"), JsonBody(body));
}

}  // namespace tolvu
