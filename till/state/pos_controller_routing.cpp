/*
 * Moves the till between the network's central server and the edge server of the chosen branch,
 * keeping the addresses and fingerprints this needs in the settings. useBranchEdge learns the edge
 * and onEdge switches to it; leaveSilentEdge falls back to the central server and starts a timer
 * whose backToEdge tries the edge again. No flag says which side is in use: it follows from
 * comparing the current address with the link's. User, restaurant or address can change during any
 * wait, so they are checked again before a switch. The last methods bind the till to a server or
 * network, or release it.
 */
#include "till/state/pos_controller.h"

#include "till/api/server_address.h"
#include "till/core/json_read.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"

#include <QTimer>

namespace tolvu {

namespace {

constexpr std::chrono::seconds edgeReturnPeriod{60};

bool isHttps(const QString &address) { return address.startsWith(QLatin1StringView("https://")); }

// The normalised edge address when both halves are there and it can be used, else nothing.
std::optional<QString> usableEdge(const std::optional<QString> &address, const std::optional<QString> &fingerprint) {
    if (!address || !fingerprint || !isHttps(*address)) return std::nullopt;
    try {
        return normalizeServerUrl(*address);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

}  // namespace

// Uses no controller state, only the store it is given; holding that by shared_ptr keeps it alive
// across the waits.
QCoro::Task<std::optional<PosController::EdgeAddress>> PosController::keptEdge(std::shared_ptr<SettingsStore> prefs) {
    const std::optional<QString> url = co_await prefs->read(QString(keys::prefs::branchEdgeUrl));
    const std::optional<QString> fingerprint = co_await prefs->read(QString(keys::prefs::branchEdgeFingerprint));
    if (url && fingerprint && isHttps(*url)) co_return EdgeAddress{*url, *fingerprint};
    // An address without a fingerprint or without https can't be used, so it is cleared along with
    // its restaurant. The stored fingerprint is left.
    if (url) {
        co_await prefs->write(QString(keys::prefs::branchEdgeUrl), std::nullopt);
        co_await prefs->write(QString(keys::prefs::branchEdgeRestaurant), std::nullopt);
    }
    co_return std::nullopt;
}

std::optional<QString> PosController::networkServer() const {
    const std::optional<kaldro::NetworkLink> &link = networkJoin_->link();
    if (!link) return std::nullopt;
    return link->serverUrl;
}

bool PosController::onBranchEdge() const {
    const std::optional<QString> server = networkServer();
    // Any address that differs from the link's counts as an edge, by exact text, so both must be
    // kept in the same normalised form. Without a link the answer is always false.
    return server && api_->serverUrl() != *server;
}

bool PosController::edgeReturnRunning() const { return edgeReturnTimer_ && edgeReturnTimer_->isActive(); }

// Asked again after waits to see that somebody is still signed in and the same restaurant is still
// selected.
bool PosController::chosen(const QString &restaurantId) const {
    return userId_ && restaurant_ && restaurant_->id == restaurantId;
}

QCoro::Task<void> PosController::checkNetworkServer() {
    if (!networkJoin_->link()) co_return;
    // The loss is noted in a flag because C++ doesn't allow co_await inside a catch block. A
    // server that answers with an error has been reached, so only the offline case leads to a
    // move.
    bool offline = false;
    try {
        co_await api_->get(QStringLiteral("/health"));
    } catch (const OfflineException &) {
        offline = true;
    } catch (...) {
        co_return;
    }
    if (offline) {
        co_await followNetworkMove();
        co_return;
    }
    if (!onBranchEdge()) co_await networkJoin_->refreshCode();
}

// On an edge, moving means going back to the central server. On the central server it means
// looking for the address that server has moved to. True means the till is now on another address
// or, after a wait, was already moved off the edge.
QCoro::Task<bool> PosController::followNetworkMove() {
    if (onBranchEdge()) co_return co_await leaveSilentEdge();
    const std::optional<QString> moved = co_await networkJoin_->followMove();
    if (!moved) co_return false;
    api_->setServerUrl(*moved);
    co_await prefs_->write(QString(keys::prefs::coreUrl), *moved);
    notify();
    co_return true;
}

QCoro::Task<bool> PosController::leaveSilentEdge() {
    if (!networkJoin_->link() || !onBranchEdge()) co_return false;
    const QString edge = api_->serverUrl();
    // One failed request isn't enough to leave: the edge is probed again, and the central server
    // must answer too. If neither answers, the till stays where it is.
    if (co_await api_->answers(edge)) co_return false;
    const std::optional<QString> server = networkServer();
    if (!server || !(co_await api_->answers(*server))) co_return false;
    // another run may have moved the till while the probes waited
    if (api_->serverUrl() != edge) co_return !onBranchEdge();
    // Read again because the link may have changed or gone during the probes.
    const std::optional<QString> central = networkServer();
    if (!central) co_return false;
    api_->setServerUrl(*central);
    std::optional<QString> returnTo;
    // With no restaurant selected, as before sign-in, the one stored with the edge is used. If
    // that is missing too, no return is planned.
    if (restaurant_)
        returnTo = restaurant_->id;
    else
        returnTo = co_await prefs_->read(QString(keys::prefs::branchEdgeRestaurant));
    if (returnTo) tryEdgeAgain(edge, *returnTo);
    notice_ = strings().edgeNotice();
    notify();
    // Not waited for, so the switch is reported at once and a slow shift refresh can't hold it up.
    if (restaurant_) fireAndForget(till_->refreshTillShift());
    co_return true;
}

void PosController::tryEdgeAgain(QString address, QString restaurantId) {
    returnEdgeUrl_ = std::move(address);
    returnEdgeRestaurant_ = std::move(restaurantId);
    // A running timer takes up the new target without starting over: a call 50 seconds into the
    // period is tried 10 seconds later.
    if (edgeReturnRunning()) return;
    // Created and connected once, then reused; connecting again at each call would start several
    // tries per tick.
    if (!edgeReturnTimer_) {
        edgeReturnTimer_ = timers_->timer(edgeReturnPeriod, this);
        connect(edgeReturnTimer_, &QTimer::timeout, this, [this] { fireAndForget(backToEdge()); });
    }
    edgeReturnTimer_->start();
}

QCoro::Task<void> PosController::backToEdge() {
    if (returnEdgeUrl_ && returnEdgeRestaurant_ && !onBranchEdge()) {
        // A failed try leaves the timer running for the next tick, and success stops it inside
        // onEdge. Both values are passed as copies, which matters because stopEdgeReturn clears
        // these members while onEdge still needs them.
        co_await onEdge(*returnEdgeUrl_, *returnEdgeRestaurant_, true);
        co_return;
    }
    stopEdgeReturn();
}

void PosController::stopEdgeReturn() {
    if (edgeReturnTimer_) edgeReturnTimer_->stop();
    returnEdgeUrl_.reset();
    returnEdgeRestaurant_.reset();
}

// Leaves the fingerprint alone: useBranchEdge may have written a new one just before calling this.
QCoro::Task<void> PosController::removeBranchEdge() {
    co_await prefs_->write(QString(keys::prefs::branchEdgeUrl), std::nullopt);
    co_await prefs_->write(QString(keys::prefs::branchEdgeRestaurant), std::nullopt);
}

QCoro::Task<void> PosController::useBranchEdge(QString restaurantId) {
    if (!networkJoin_->link() || onBranchEdge()) co_return;
    std::optional<QJsonObject> answer;
    try {
        const QString path = branchPath(restaurantId, "/branch-edge");
        answer = json::answerObject(co_await api_->get(path), "branch edge");
    } catch (...) {
        answer.reset();
    }
    if (!chosen(restaurantId)) co_return;
    // The central server couldn't tell, so the stored edge is the only lead. It is tried later if
    // it belongs to this restaurant and cleared if it belongs to another.
    if (!answer) {
        const std::optional<QString> url = co_await prefs_->read(QString(keys::prefs::branchEdgeUrl));
        const std::optional<QString> stored = co_await prefs_->read(QString(keys::prefs::branchEdgeRestaurant));
        if (!chosen(restaurantId)) co_return;
        if (stored != restaurantId)
            co_await removeBranchEdge();
        else if (url)
            tryEdgeAgain(*url, restaurantId);
        co_return;
    }
    const QJsonValue urlValue = answer->value(QLatin1StringView("url"));
    const QJsonValue fingerprintValue = answer->value(QLatin1StringView("fingerprint"));
    // A field that is null or not a string counts as missing, which ends in the branch having no
    // usable edge.
    const std::optional<QString> url = urlValue.isString() ? std::optional<QString>(urlValue.toString()) : std::nullopt;
    std::optional<QString> fingerprint =
        fingerprintValue.isString() ? std::optional<QString>(fingerprintValue.toString()) : std::nullopt;
    const std::optional<QString> address = usableEdge(url, fingerprint);
    if (!address) fingerprint.reset();
    // Pinned before onEdge makes its first request to the edge, and cleared when there is no
    // usable address.
    api_->setPinnedFingerprint(fingerprint, address.value_or(QString()));
    co_await prefs_->write(QString(keys::prefs::branchEdgeFingerprint), fingerprint);
    if (!address) {
        stopEdgeReturn();
        co_await removeBranchEdge();
        co_return;
    }
    const std::optional<QString> stored = co_await prefs_->read(QString(keys::prefs::branchEdgeRestaurant));
    if (!chosen(restaurantId)) co_return;
    // Another branch's edge is removed before the try, so a failure doesn't leave that address
    // stored while this restaurant is selected.
    if (stored != restaurantId) co_await removeBranchEdge();
    const bool on = co_await onEdge(*address, restaurantId);
    if (!on && chosen(restaurantId)) tryEdgeAgain(*address, restaurantId);
}

QCoro::Task<bool> PosController::onEdge(QString address, QString restaurantId, bool retry) {
    if (!userId_) co_return false;
    const QString user = *userId_;
    const std::optional<QString> there = co_await api_->userAt(address);
    // The edge must name the same user as the one signed in here; no answer or a different user
    // leaves the till where it is.
    if (there != user) co_return false;
    if (userId_ != user || !chosen(restaurantId)) co_return false;
    // The timer's target may have been replaced or cancelled during the request, and a late answer
    // must not bring the old one back.
    if (retry && (returnEdgeUrl_ != address || returnEdgeRestaurant_ != restaurantId)) co_return false;
    if (onBranchEdge()) co_return true;
    api_->setServerUrl(address);
    stopEdgeReturn();
    co_await prefs_->write(QString(keys::prefs::branchEdgeUrl), address);
    co_await prefs_->write(QString(keys::prefs::branchEdgeRestaurant), restaurantId);
    // Only the notice about leaving the edge is taken away; any other message stays.
    if (notice_ == strings().edgeNotice()) notice_.reset();
    notify();
    if (restaurant_) fireAndForget(till_->refreshTillShift());
    co_return true;
}

// Gives the address that was left, or nothing if no switch was needed. If the central server
// doesn't answer it throws before anything has changed. An edge with no stored restaurant is
// treated as another branch's.
QCoro::Task<std::optional<QString>> PosController::offOtherBranchEdge(QString restaurantId) {
    if (!networkJoin_->link() || !onBranchEdge()) co_return std::nullopt;
    const std::optional<QString> stored = co_await prefs_->read(QString(keys::prefs::branchEdgeRestaurant));
    if (stored == restaurantId) co_return std::nullopt;
    const std::optional<QString> server = networkServer();
    if (!server || !(co_await api_->answers(*server))) throw UserTextError(strings().otherBranchOffline());
    const QString left = api_->serverUrl();
    if (returnEdgeRestaurant_ && *returnEdgeRestaurant_ != restaurantId) stopEdgeReturn();
    api_->setServerUrl(*server);
    co_return left;
}

// From an edge the other route is the central server. From the central server it is the edge saved
// by keepDeviceEdge, whose keys are separate from the branch edge's, and it is pinned before it is
// handed out.
QCoro::Task<std::optional<QString>> PosController::otherRoute() {
    if (!networkJoin_->link()) co_return std::nullopt;
    if (onBranchEdge()) co_return networkServer();
    const std::optional<QString> url = co_await prefs_->read(QString(keys::prefs::tillEdgeUrl));
    const std::optional<QString> fingerprint = co_await prefs_->read(QString(keys::prefs::tillEdgeFingerprint));
    if (!url || !fingerprint) co_return std::nullopt;
    api_->setPinnedFingerprint(*fingerprint, *url);
    co_return url;
}

QCoro::Task<void> PosController::keepDeviceEdge(QString deviceToken, std::optional<QString> address,
                                                std::optional<QString> fingerprint) {
    if (!networkJoin_->link()) co_return;
    const std::optional<QString> usable = usableEdge(address, fingerprint);
    // Address and fingerprint are kept or cleared as a pair, so a later read never finds half of a
    // new one.
    const std::optional<QString> keptFingerprint = usable ? fingerprint : std::nullopt;
    co_await prefs_->write(QString(keys::prefs::tillEdgeUrl), usable);
    co_await prefs_->write(QString(keys::prefs::tillEdgeFingerprint), keptFingerprint);
    if (!usable || onBranchEdge()) co_return;
    api_->setPinnedFingerprint(keptFingerprint, *usable);
    try {
        co_await api_->deviceMe(deviceToken, true, *usable);
    } catch (...) {
        // only an announcement: the edge learns of the till at its next answer
    }
}

QCoro::Task<std::optional<QString>> PosController::signInServer() {
    // The link's server wins over the stored address, and an edge in use is never given here.
    if (const std::optional<QString> server = networkServer()) co_return server;
    co_return co_await prefs_->read(QString(keys::prefs::coreUrl));
}

QCoro::Task<bool> PosController::serverChangeForgetsDevice(QString text) {
    co_return co_await unknownToDevice(normalizeServerUrl(text, strings()));
}

// The device token and the next cashier's PIN go only to the servers the binding trusts: the
// network's (or the one the till was bound on) and the edges known for its branch.
QCoro::Task<bool> PosController::unknownToDevice(QString address) {
    // With no device token there is nothing to forget, so any address passes.
    if (!deviceToken_) co_return false;
    // Some entries may be empty, such as the return edge when none is planned; the comparison
    // below skips them. One match by origin is enough, so a different path on the same server is
    // still known.
    QList<std::optional<QString>> known{api_->serverUrl(), returnEdgeUrl_};
    if (const auto &link = networkJoin_->link()) known.append(link->serverUrl);
    for (const QLatin1StringView key : {keys::prefs::coreUrl, keys::prefs::branchEdgeUrl, keys::prefs::tillEdgeUrl})
        known.append(co_await prefs_->read(QString(key)));
    for (const std::optional<QString> &each : known)
        if (each && sameOrigin(*each, address)) co_return false;
    co_return true;
}

QCoro::Task<void> PosController::useServer(QString text) {
    const QString address = normalizeServerUrl(text, strings());
    const std::optional<QString> stored = co_await prefs_->read(QString(keys::prefs::coreUrl));
    // Both must match: while the till is on an edge, entering the stored address still switches it
    // over.
    if (address == api_->serverUrl() && stored == address) co_return;
    // The device is forgotten before the address changes, so its token is no longer held when
    // requests start going to the new server.
    if (co_await unknownToDevice(address)) co_await forgetDevice();
    api_->setServerUrl(address);
    co_await prefs_->write(QString(keys::prefs::coreUrl), address);
    notify();
}

QCoro::Task<void> PosController::connectByAddress() {
    co_await networkJoin_->manual();
    notify();
}

QCoro::Task<void> PosController::leaveNetwork() {
    // Signing out comes first, while the server address is still set.
    if (api_->session()) co_await logout();
    co_await prefs_->write(QString(keys::prefs::coreUrl), std::nullopt);
    co_await prefs_->write(QString(keys::prefs::networkLink), std::nullopt);
    co_await removeBranchEdge();
    api_->setServerUrl(QString());
    networkJoin_->left();
    notify();
}

QCoro::Task<void> PosController::joinNetwork(kaldro::NetworkLink link) {
    // Copied first, because the link is moved away on the next line.
    const QString server = link.serverUrl;
    co_await networkJoin_->joined(std::move(link));
    api_->setServerUrl(server);
    co_await prefs_->write(QString(keys::prefs::coreUrl), server);
    notify();
}

void PosController::linkLost() {
    // Acts only on the change from up to down, so repeated reports neither start the poll again
    // nor notify.
    if (!linkUp_) return;
    linkUp_ = false;
    if (restaurant_) till_->startShiftPoll();
    notify();
}

void PosController::linkBack() {
    if (linkUp_) return;
    linkUp_ = true;
    notify();
}

}  // namespace tolvu
