// Which server the till talks to: the network's, a typed address or the branch edge, the return to
// the edge after it fell silent, and the link state the client's failures move.

#include "till/state/session_area.h"

#include "till/api/server_address.h"
#include "till/core/json_read.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"

#include <QTimer>

namespace tolvu {

namespace {

// The till is moved between the network's server and the branch edge here. No flag records the
// route: onBranchEdge compares the client's current address with the link's, so setServerUrl is
// the switch itself. useBranchEdge goes to the edge of the open branch, leaveSilentEdge falls back
// when that edge stops answering, and tryEdgeAgain starts a 60-second timer whose ticks try the
// edge again through backToEdge. Other runs can act during an await, so the switching methods
// check the user, branch or address again before they move the till.
constexpr std::chrono::seconds edgeReturnPeriod{60};

bool isHttps(const QString &address) { return address.startsWith(QLatin1StringView("https://")); }

// The normalised edge address when both halves are there and it can be used, else nothing.
std::optional<QString> usableEdge(const std::optional<QString> &address, const std::optional<QString> &fingerprint) {
    // A fingerprint needs a certificate to be compared with, so a plain http address is refused
    // even when both halves are present.
    if (!address || !fingerprint || !isHttps(*address)) return std::nullopt;
    try {
        return normalizeServerUrl(*address);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

}  // namespace

QCoro::Task<std::optional<SessionArea::EdgeAddress>> SessionArea::keptEdge(std::shared_ptr<SettingsStore> prefs) {
    const std::optional<QString> url = co_await prefs->read(QString(keys::prefs::branchEdgeUrl));
    const std::optional<QString> fingerprint = co_await prefs->read(QString(keys::prefs::branchEdgeFingerprint));
    if (url && fingerprint && isHttps(*url)) co_return EdgeAddress{*url, *fingerprint};
    if (url) {
        co_await prefs->write(QString(keys::prefs::branchEdgeUrl), std::nullopt);
        co_await prefs->write(QString(keys::prefs::branchEdgeRestaurant), std::nullopt);
    }
    co_return std::nullopt;
}

std::optional<QString> SessionArea::networkServer() const {
    const std::optional<kaldro::NetworkLink> &link = networkJoin_->link();
    if (!link) return std::nullopt;
    return link->serverUrl;
}

bool SessionArea::onBranchEdge() const {
    const std::optional<QString> server = networkServer();
    // Without a network link the answer is false, whatever address was typed. With a link the
    // texts are compared exactly, so any address other than the link's counts as the edge.
    return server && core_.api().serverUrl() != *server;
}

bool SessionArea::edgeReturnRunning() const { return edgeReturnTimer_ && edgeReturnTimer_->isActive(); }

bool SessionArea::chosen(const QString &restaurantId) const {
    return core_.userId_ && core_.restaurant_ && core_.restaurant_->id == restaurantId;
}

QCoro::Task<void> SessionArea::checkNetworkServer() {
    if (!networkJoin_->link()) co_return;
    // A coroutine cannot co_await inside a catch handler, so the flag carries the offline case out
    // to where followNetworkMove can be awaited. Other failures end the check without changing the
    // route.
    bool offline = false;
    try {
        co_await core_.api().get(QStringLiteral("/health"));
    } catch (const OfflineException &) {
        offline = true;
    } catch (...) {
        co_return;
    }
    if (offline) {
        co_await followNetworkMove();
        co_return;
    }
    // On the edge, /health was answered by the edge and says nothing of the network's server, so
    // the code is refreshed only on the direct route.
    if (!onBranchEdge()) co_await networkJoin_->refreshCode();
}

// True means the till has moved to another server. On the edge the move is a fall back to the
// network's server; otherwise the join is asked for a new address, which is also kept as coreUrl
// for signInServer.
QCoro::Task<bool> SessionArea::followNetworkMove() {
    if (onBranchEdge()) co_return co_await leaveSilentEdge();
    const std::optional<QString> moved = co_await networkJoin_->followMove();
    if (!moved) co_return false;
    core_.api().setServerUrl(*moved);
    co_await core_.prefs().write(QString(keys::prefs::coreUrl), *moved);
    notify();
    co_return true;
}

// Two probes decide: the edge must be silent and the network's server must answer. If both are
// silent the till stays, since the other route would not help.
QCoro::Task<bool> SessionArea::leaveSilentEdge() {
    if (!networkJoin_->link() || !onBranchEdge()) co_return false;
    const QString edge = core_.api().serverUrl();
    if (co_await core_.api().answers(edge)) co_return false;
    const std::optional<QString> server = networkServer();
    if (!server || !(co_await core_.api().answers(*server))) co_return false;
    // another run may have moved the till while the probes waited
    if (core_.api().serverUrl() != edge) co_return !onBranchEdge();
    // The link is read again because it may have changed or gone during the probes.
    const std::optional<QString> central = networkServer();
    if (!central) co_return false;
    core_.api().setServerUrl(*central);
    // With no branch open, the branch stored beside the edge address says whom the return is for.
    // If neither is known, no return is scheduled.
    std::optional<QString> returnTo;
    if (core_.restaurant_)
        returnTo = core_.restaurant_->id;
    else
        returnTo = co_await core_.prefs().read(QString(keys::prefs::branchEdgeRestaurant));
    if (returnTo) tryEdgeAgain(edge, *returnTo);
    core_.notice_ = core_.strings().edgeNotice();
    notify();
    if (core_.restaurant_) fireAndForget(till_.refreshTillShift());
    co_return true;
}

void SessionArea::tryEdgeAgain(QString address, QString restaurantId) {
    returnEdgeUrl_ = std::move(address);
    returnEdgeRestaurant_ = std::move(restaurantId);
    // The address and branch above are replaced even while the timer runs, but the timer is not
    // restarted, so repeated calls cannot keep pushing the next attempt back.
    if (edgeReturnRunning()) return;
    if (!edgeReturnTimer_) {
        edgeReturnTimer_ = core_.timers().timer(edgeReturnPeriod, this);
        connect(edgeReturnTimer_, &QTimer::timeout, this, [this] { fireAndForget(backToEdge()); });
    }
    edgeReturnTimer_->start();
}

QCoro::Task<void> SessionArea::backToEdge() {
    if (returnEdgeUrl_ && returnEdgeRestaurant_ && !onBranchEdge()) {
        // onEdge takes its arguments by value, so they survive stopEdgeReturn clearing these
        // members. A failed attempt leaves both members set and does not stop the timer.
        co_await onEdge(*returnEdgeUrl_, *returnEdgeRestaurant_, true);
        co_return;
    }
    stopEdgeReturn();
}

void SessionArea::stopEdgeReturn() {
    if (edgeReturnTimer_) edgeReturnTimer_->stop();
    returnEdgeUrl_.reset();
    returnEdgeRestaurant_.reset();
}

QCoro::Task<void> SessionArea::removeBranchEdge() {
    co_await core_.prefs().write(QString(keys::prefs::branchEdgeUrl), std::nullopt);
    co_await core_.prefs().write(QString(keys::prefs::branchEdgeRestaurant), std::nullopt);
}

QCoro::Task<void> SessionArea::useBranchEdge(QString restaurantId) {
    if (!networkJoin_->link() || onBranchEdge()) co_return;
    std::optional<QJsonObject> answer;
    try {
        const QString path = PosCore::branchPath(restaurantId, "/branch-edge");
        answer = json::answerObject(co_await core_.api().get(path), "branch edge");
    } catch (...) {
        answer.reset();
    }
    // The cashier may have signed out or opened another branch during the request; the answer is
    // then of no use.
    if (!chosen(restaurantId)) co_return;
    if (!answer) {
        const std::optional<QString> url = co_await core_.prefs().read(QString(keys::prefs::branchEdgeUrl));
        const std::optional<QString> stored = co_await core_.prefs().read(QString(keys::prefs::branchEdgeRestaurant));
        if (!chosen(restaurantId)) co_return;
        // With no answer, only an edge kept for this very branch is worth retrying. If "b1" is
        // stored and "b2" is being opened, the stored edge is removed; if "b1" is being opened
        // again, its url goes to the timer.
        if (stored != restaurantId)
            co_await removeBranchEdge();
        else if (url)
            tryEdgeAgain(*url, restaurantId);
        co_return;
    }
    const QJsonValue urlValue = answer->value(QLatin1StringView("url"));
    const QJsonValue fingerprintValue = answer->value(QLatin1StringView("fingerprint"));
    const std::optional<QString> url = urlValue.isString() ? std::optional<QString>(urlValue.toString()) : std::nullopt;
    std::optional<QString> fingerprint =
        fingerprintValue.isString() ? std::optional<QString>(fingerprintValue.toString()) : std::nullopt;
    const std::optional<QString> address = usableEdge(url, fingerprint);
    // An unusable address takes its fingerprint with it, so the pin and the stored fingerprint are
    // both cleared below.
    if (!address) fingerprint.reset();
    // The pin must be set before onEdge makes the first request to this address.
    core_.api().setPinnedFingerprint(fingerprint, address.value_or(QString()));
    co_await core_.prefs().write(QString(keys::prefs::branchEdgeFingerprint), fingerprint);
    if (!address) {
        stopEdgeReturn();
        co_await removeBranchEdge();
        co_return;
    }
    const std::optional<QString> stored = co_await core_.prefs().read(QString(keys::prefs::branchEdgeRestaurant));
    if (!chosen(restaurantId)) co_return;
    // onEdge stores the new address only on success, so another branch's address is removed first;
    // otherwise a failed attempt would leave it behind.
    if (stored != restaurantId) co_await removeBranchEdge();
    const bool on = co_await onEdge(*address, restaurantId);
    // onEdge also returns false when the cashier or branch changed while it waited, and then no
    // return may be scheduled.
    if (!on && chosen(restaurantId)) tryEdgeAgain(*address, restaurantId);
}

QCoro::Task<bool> SessionArea::onEdge(QString address, QString restaurantId, bool retry) {
    if (!core_.userId_) co_return false;
    const QString user = *core_.userId_;
    const std::optional<QString> there = co_await core_.api().userAt(address);
    // The edge must recognise the session as the same user. If "u7" is signed in here, an answer
    // of "u9" or none at all keeps the till where it is.
    if (there != user) co_return false;
    if (core_.userId_ != user || !chosen(restaurantId)) co_return false;
    // A timed attempt is dropped if its target was replaced or cleared while it waited. The first
    // attempt from useBranchEdge has no such target to compare with.
    if (retry && (returnEdgeUrl_ != address || returnEdgeRestaurant_ != restaurantId)) co_return false;
    if (onBranchEdge()) co_return true;
    core_.api().setServerUrl(address);
    stopEdgeReturn();
    co_await core_.prefs().write(QString(keys::prefs::branchEdgeUrl), address);
    co_await core_.prefs().write(QString(keys::prefs::branchEdgeRestaurant), restaurantId);
    // Only the fallback notice set by leaveSilentEdge is taken down; a different notice stays.
    if (core_.notice_ == core_.strings().edgeNotice()) core_.notice_.reset();
    notify();
    if (core_.restaurant_) fireAndForget(till_.refreshTillShift());
    co_return true;
}

// Returns the edge address that was left, or nothing when the till did not move. An edge stored
// for the requested branch is kept.
QCoro::Task<std::optional<QString>> SessionArea::offOtherBranchEdge(QString restaurantId) {
    if (!networkJoin_->link() || !onBranchEdge()) co_return std::nullopt;
    const std::optional<QString> stored = co_await core_.prefs().read(QString(keys::prefs::branchEdgeRestaurant));
    if (stored == restaurantId) co_return std::nullopt;
    const std::optional<QString> server = networkServer();
    // This throws before anything is changed, so the till stays on its current edge.
    if (!server || !(co_await core_.api().answers(*server))) throw UserTextError(core_.strings().otherBranchOffline());
    const QString left = core_.api().serverUrl();
    if (returnEdgeRestaurant_ && *returnEdgeRestaurant_ != restaurantId) stopEdgeReturn();
    core_.api().setServerUrl(*server);
    co_return left;
}

// Gives the route the till is not using: the network's server while on the edge, otherwise the
// edge kept for the device. In the second case the pin is set before the address is returned,
// ready for the caller's request.
QCoro::Task<std::optional<QString>> SessionArea::otherRoute() {
    if (!networkJoin_->link()) co_return std::nullopt;
    if (onBranchEdge()) co_return networkServer();
    const std::optional<QString> url = co_await core_.prefs().read(QString(keys::prefs::tillEdgeUrl));
    const std::optional<QString> fingerprint = co_await core_.prefs().read(QString(keys::prefs::tillEdgeFingerprint));
    if (!url || !fingerprint) co_return std::nullopt;
    core_.api().setPinnedFingerprint(*fingerprint, *url);
    co_return url;
}

QCoro::Task<void> SessionArea::keepDeviceEdge(QString deviceToken, std::optional<QString> address,
                                                std::optional<QString> fingerprint) {
    if (!networkJoin_->link()) co_return;
    const std::optional<QString> usable = usableEdge(address, fingerprint);
    // Address and fingerprint are kept or cleared as a pair, so an unusable address also erases
    // what was stored earlier.
    const std::optional<QString> keptFingerprint = usable ? fingerprint : std::nullopt;
    co_await core_.prefs().write(QString(keys::prefs::tillEdgeUrl), usable);
    co_await core_.prefs().write(QString(keys::prefs::tillEdgeFingerprint), keptFingerprint);
    if (!usable || onBranchEdge()) co_return;
    core_.api().setPinnedFingerprint(keptFingerprint, *usable);
    try {
        co_await core_.api().deviceMe(deviceToken, true, *usable);
    } catch (...) {
        // only an announcement: the edge learns of the till at its next answer
    }
}

QCoro::Task<std::optional<QString>> SessionArea::signInServer() {
    if (const std::optional<QString> server = networkServer()) co_return server;
    co_return co_await core_.prefs().read(QString(keys::prefs::coreUrl));
}

QCoro::Task<bool> SessionArea::serverChangeForgetsDevice(QString text) {
    co_return co_await unknownToDevice(normalizeServerUrl(text, core_.strings()));
}

// The device token and the next cashier's PIN go only to the servers the binding trusts: the
// network's (or the one the till was bound on) and the edges known for its branch.
QCoro::Task<bool> SessionArea::unknownToDevice(QString address) {
    // Without a device token there is no binding to forget, so any address is acceptable.
    if (!deviceToken_) co_return false;
    QList<std::optional<QString>> known{core_.api().serverUrl(), returnEdgeUrl_};
    if (const auto &link = networkJoin_->link()) known.append(link->serverUrl);
    for (const QLatin1StringView key : {keys::prefs::coreUrl, keys::prefs::branchEdgeUrl, keys::prefs::tillEdgeUrl})
        known.append(co_await core_.prefs().read(QString(key)));
    // Absent entries are skipped and one match of origin is enough.
    for (const std::optional<QString> &each : known)
        if (each && sameOrigin(*each, address)) co_return false;
    co_return true;
}

QCoro::Task<void> SessionArea::useServer(QString text) {
    const QString address = normalizeServerUrl(text, core_.strings());
    const std::optional<QString> stored = co_await core_.prefs().read(QString(keys::prefs::coreUrl));
    // Both addresses must match before the call can be skipped. On the edge, coreUrl may already
    // equal the typed address while the client still talks to the edge, and the switch is then
    // still needed.
    if (address == core_.api().serverUrl() && stored == address) co_return;
    // This check must come before coreUrl is overwritten, or the new address would count as known.
    // Forgetting the device before the switch also keeps the old token from being carried to the
    // new server.
    if (co_await unknownToDevice(address)) co_await forgetDevice();
    core_.api().setServerUrl(address);
    co_await core_.prefs().write(QString(keys::prefs::coreUrl), address);
    notify();
}

QCoro::Task<void> SessionArea::connectByAddress() {
    co_await networkJoin_->manual();
    notify();
}

QCoro::Task<void> SessionArea::leaveNetwork() {
    // Sign-out comes first, while the client still has the server's address.
    if (core_.api().session()) co_await logout();
    co_await core_.prefs().write(QString(keys::prefs::coreUrl), std::nullopt);
    co_await core_.prefs().write(QString(keys::prefs::networkLink), std::nullopt);
    co_await removeBranchEdge();
    core_.api().setServerUrl(QString());
    networkJoin_->left();
    notify();
}

QCoro::Task<void> SessionArea::joinNetwork(kaldro::NetworkLink link) {
    // The address is copied out because the link is moved away on the next line.
    const QString server = link.serverUrl;
    co_await networkJoin_->joined(std::move(link));
    core_.api().setServerUrl(server);
    co_await core_.prefs().write(QString(keys::prefs::coreUrl), server);
    notify();
}

void SessionArea::linkLost() {
    // Only the first of a run of failures passes, so the shift poll is started and listeners are
    // told once per outage.
    if (!core_.linkUp_) return;
    core_.linkUp_ = false;
    if (core_.restaurant_) till_.startShiftPoll();
    notify();
}

// Only the flag changes here; the poll that linkLost started is not stopped by this method.
void SessionArea::linkBack() {
    if (core_.linkUp_) return;
    core_.linkUp_ = true;
    notify();
}

}  // namespace tolvu
