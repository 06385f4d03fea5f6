/*
 * Keeps a check-in point's code fresh while it is on screen. A device token, read once from the
 * settings store or gained by pairing, goes with each fetch; the answer becomes the shown code and
 * sets the timer for the next fetch. When a fetch fails, the code stays for a limited time and the
 * fetch is retried, but a 401 or 403 makes the point forget its token. The object may be destroyed
 * during a wait, so the coroutines check a QPointer before they touch members again.
 */
#include "till/state/checkin_point.h"

#include "till/api/core_api.h"
#include "till/core/json_read.h"
#include "till/core/settings_keys.h"
#include "till/core/settings_store.h"

#include <QPointer>
#include <QTimer>

namespace tolvu {

namespace {

constexpr std::chrono::milliseconds staticRefresh{60000};
constexpr std::chrono::milliseconds afterRefreshAt{300};
constexpr std::chrono::milliseconds lateRefresh{1000};
constexpr std::chrono::milliseconds retryAfter{5000};
// How long a rotating code may stay on screen past its refreshAt while the server is away.
constexpr qint64 staleAfterMs = 30000;

// A free function that holds its own share of the store, so the erase can finish after the
// CheckinPoint is gone.
QCoro::Task<void> eraseToken(std::shared_ptr<SettingsStore> secrets) {
    co_await secrets->write(QString(keys::secure::checkinPointToken), std::nullopt);
}

}  // namespace

PointCode PointCode::fromJson(const QJsonObject &o, const std::optional<QDateTime> &serverTime, const QDateTime &now) {
    PointCode code;
    code.qr = json::text(o, "qr");
    code.restaurantId = json::text(o, "restaurantId");
    code.restaurantName = json::optText(o, "restaurantName").value_or(QString());
    code.refreshAt = json::instant(o, "refreshAt");
    code.isStatic = o.value(QLatin1StringView("mode")) == QJsonValue(QStringLiteral("STATIC"));
    // Server time minus till time: with the server at 12:00:05 and the till at 12:00:00 the offset
    // is +5000 ms.
    if (serverTime) code.clockOffset = std::chrono::milliseconds(now.msecsTo(*serverTime));
    return code;
}

int PointCode::secondsLeft(const QDateTime &now) const {
    const qint64 ms = serverTime(now).msecsTo(refreshAt);
    if (ms <= 0) return 0;
    // Rounds up, so 1 ms left still shows 1 and zero appears only when the time is reached. The
    // result is capped: 45 seconds left show as 30.
    const qint64 seconds = (ms + 999) / 1000;
    return seconds > 30 ? 30 : static_cast<int>(seconds);
}

CheckinPoint::CheckinPoint(CoreApi &api, std::shared_ptr<SettingsStore> secrets, const TimerFactory &timers,
                           const Clock &clock, QObject *parent)
    : QObject(parent), api_(&api), secrets_(std::move(secrets)), timers_(&timers), clock_(&clock) {}

CheckinPoint::~CheckinPoint() = default;

bool CheckinPoint::refreshPending() const {
    return timer_ && timer_->isActive();
}

QCoro::Task<void> CheckinPoint::load() {
    if (loaded_) co_return;
    // Set before the wait, so a second call does not read the store again; it returns at once,
    // even if the first read is still running.
    loaded_ = true;
    QPointer<CheckinPoint> self(this);
    std::optional<QString> stored;
    try {
        stored = co_await secrets_->read(QString(keys::secure::checkinPointToken));
    } catch (...) {
        // an unreadable store: not paired
    }
    if (!self) co_return;
    // a pairing that ended while the store was read is newer than what it held
    if (!token_ && stored && !stored->isEmpty()) token_ = std::move(stored);
}

QCoro::Task<void> CheckinPoint::show() {
    shown_ = true;
    QPointer<CheckinPoint> self(this);
    co_await load();
    if (!self) co_return;
    // Sent before the fetch, so the screen learns whether a token exists without waiting for the
    // server.
    Q_EMIT changed();
    if (token_) co_await refresh();
}

// A fetch already under way still stores its code, but schedule() sets no timer while the point is
// hidden.
void CheckinPoint::hide() {
    shown_ = false;
    cancelTimer();
}

QCoro::Task<void> CheckinPoint::refresh() {
    if (!token_) co_return;
    const QString asked = *token_;
    QPointer<CheckinPoint> self(this);
    DeviceAnswer answer;
    bool refused = false;
    bool failed = false;
    try {
        answer = co_await api_->deviceGet(asked);
    } catch (const ApiException &e) {
        refused = e.statusCode() == 401 || e.statusCode() == 403;
        failed = true;
    } catch (const OfflineException &) {
        failed = true;
    }
    // forgotten or paired anew meanwhile: this outcome belongs to a token no longer in use
    if (!self || token_ != asked) co_return;
    // A refusal sets both flags, so it is tested first; otherwise a rejected token would be
    // retried every five seconds.
    if (refused) {
        forget();
        co_return;
    }
    if (failed) {
        keepOrDrop();
        co_return;
    }

    const QDateTime now = clock_->now();
    std::optional<PointCode> read;
    try {
        read = PointCode::fromJson(json::answerObject(answer.body, QStringLiteral("/shift-qr/current")), answer.serverTime, now);
    } catch (const FormatError &) {
        // an answer that does not read is no fresher than none: the code on screen ages out
    }
    if (!read) {
        keepOrDrop();
        co_return;
    }
    PointCode code = std::move(*read);
    std::chrono::milliseconds delay = staticRefresh;
    if (!code.isStatic) {
        // The wait is measured on the server's clock. With refreshAt 12 s ahead it is 12300 ms;
        // 200 ms past, 100 ms; 2 s past, it would be -1700 ms, so one second is used instead.
        delay = std::chrono::milliseconds(code.serverTime(now).msecsTo(code.refreshAt)) + afterRefreshAt;
        if (delay.count() < 0) delay = lateRefresh;
    }
    code_ = std::move(code);
    offline_ = false;
    Q_EMIT changed();
    schedule(delay);
}

void CheckinPoint::keepOrDrop() {
    offline_ = true;
    // A static code does not age out. A rotating one due at 12:00:00 is still kept at 12:00:30
    // server time and dropped at the first failure after that.
    if (code_ && !code_->isStatic) {
        const QDateTime serverNow = code_->serverTime(clock_->now());
        if (code_->refreshAt.msecsTo(serverNow) > staleAfterMs) code_.reset();
    }
    Q_EMIT changed();
    schedule(retryAfter);
}

void CheckinPoint::schedule(std::chrono::milliseconds delay) {
    cancelTimer();
    if (!shown_) return;
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, [this] { fireAndForget(refresh()); });
    }
    timer_->setInterval(timers_->real(delay));
    timer_->start();
}

void CheckinPoint::cancelTimer() {
    if (timer_) timer_->stop();
}

void CheckinPoint::forget() {
    cancelTimer();
    token_.reset();
    code_.reset();
    offline_ = false;
    // the stored token would otherwise come back at the next read of this run
    loaded_ = true;
    fireAndForget(eraseToken(secrets_));
    Q_EMIT changed();
}

QCoro::Task<PointPairing> CheckinPoint::pair(QString code) {
    QPointer<CheckinPoint> self(this);
    const std::shared_ptr<SettingsStore> secrets = secrets_;
    DevicePairing pairing;
    bool otherKind = false;
    try {
        pairing = co_await api_->pairDevice(code);
    } catch (const ApiException &e) {
        if (e.rule() != QStringLiteral("DEVICE_KIND_MISMATCH")) throw;
        otherKind = true;
    }
    if (otherKind) co_return PointPairing::notAPoint;
    // Checked before anything is stored, so the token of another kind of device never replaces the
    // point's own.
    if (json::optText(pairing.device, "kind") != QStringLiteral("CHECKIN_POINT")) co_return PointPairing::notAPoint;

    bool kept = true;
    try {
        co_await secrets->write(QString(keys::secure::checkinPointToken), pairing.token);
    } catch (...) {
        kept = false;
    }
    // The former token and code have not been touched yet, so a point that was already paired goes
    // on working with them.
    if (!kept) co_return PointPairing::noSecureStore;
    if (!self) throw StateError(QStringLiteral("the check-in point is gone"));
    // a refresh still due for the former token would race the one below
    cancelTimer();
    token_ = pairing.token;
    // Keeps a later load() from reading the store, as the token in memory is the current one.
    loaded_ = true;
    code_.reset();
    Q_EMIT changed();
    if (shown_) co_await refresh();
    co_return PointPairing::paired;
}

}  // namespace tolvu
