/*
 * Runs the update cycle as coroutines on one object. prepare() looks at the installer kept on
 * disk, and start() either launches it or begins the checks; each check asks the server's minimum,
 * then its environment word, then the manifest, and once started plans the next one. A download
 * ends in kept_ and the ready state, from which install() runs it. The object may be destroyed
 * while a coroutine waits, so the methods hold a QPointer to themselves and test it after a wait
 * before touching members again.
 */
#include "ui_kit/update/kaldro_update.h"

#include "ui_kit/connect/connect_http.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace kaldro {

namespace {

// The maker's download service.
const QString kManifestAddress = QStringLiteral("https://updates.tolvu.app/pos/manifest.json");
const QString kEnvironmentPath = QStringLiteral("/.well-known/kaldro-environment");

bool isHttps(const QUrl &url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

// A task that may outlast its time: the first of its end and the time-out wakes the waiter.
struct Race {
    std::optional<QJsonValue> value;
    // Also set when the query threw, with value left empty; after a time-out it is still false.
    bool finished = false;
    std::coroutine_handle<> waiter;

    void wake() {
        // The handle is taken out before resuming, so whichever of answer and time-out comes
        // second finds nothing to wake. Resuming the same wait twice would be undefined.
        if (const auto handle = std::exchange(waiter, {})) handle.resume();
    }
};

// Both parameters are taken by value because askMinimum does not await this task: after a time-out
// it goes on alone and needs its own query and its own share of the race.
QCoro::Task<void> runRace(KaldroUpdate::MinVersions call, std::shared_ptr<Race> race) {
    try {
        race->value = co_await call();
    } catch (...) {
        // a failed query counts as no answer
    }
    race->finished = true;
    race->wake();
}

struct RaceAwaiter {
    Race *race;
    QTimer *timer;
    // A query that ended during the call itself needs no wait.
    bool await_ready() const noexcept { return race->finished; }
    void await_suspend(std::coroutine_handle<> waiter) {
        // Stored before the timer starts, so that either way of waking finds it.
        race->waiter = waiter;
        Race *r = race;
        QObject::connect(timer, &QTimer::timeout, timer, [r] { r->wake(); });
        timer->start();
    }
    void await_resume() const noexcept {}
};

std::optional<QJsonValue> answered(std::shared_ptr<Race> race) {
    // No answer means a time-out, a query that threw, or a null or undefined reply. askMinimum
    // treats them alike.
    if (!race->finished || !race->value) return std::nullopt;
    if (race->value->isNull() || race->value->isUndefined()) return std::nullopt;
    return race->value;
}

std::optional<QString> minimumOf(const QJsonValue &reply) {
    // toObject() gives an empty object for any other kind of value, so a wrong shape at any depth
    // ends as "not a string" below.
    const QJsonValue value = reply.toObject().value(QLatin1StringView("minAppVersions")).toObject().value(
        QLatin1StringView("pos"));
    if (!value.isString() || !isAppVersionText(value.toString())) return std::nullopt;
    return value.toString();
}

std::optional<QString> environmentWordOf(const QByteArray &body) {
    // One lower-case letter and up to 31 more characters: "test-2\n" is trimmed and passes, while
    // "Test" or an HTML page gives no word.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_-]{0,31}")));
    const QString word = QString::fromUtf8(body).trimmed();
    if (!pattern.match(word).hasMatch()) return std::nullopt;
    return word;
}

void listenToApplication(QObject *context, std::function<void()> onReturn) {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application there is no foreground to return to, and nothing is registered.
    if (!app) return;
    auto active = std::make_shared<bool>(QGuiApplication::applicationState() == Qt::ApplicationActive);
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context,
                     [active, onReturn = std::move(onReturn)](Qt::ApplicationState state) {
                         const bool now = state == Qt::ApplicationActive;
                         // Only the change from inactive to active counts; a repeated active state
                         // does not start another check. Shared ownership keeps the last state
                         // alive with the connection.
                         if (now && !*active) onReturn();
                         *active = now;
                     });
}

}  // namespace

std::unique_ptr<KaldroUpdate> KaldroUpdate::released(ServerUrl serverUrl, KaldroAppInfo appInfo,
                                                     MinVersions minVersions, KaldroUpdateOptions options) {
    return std::make_unique<KaldroUpdate>(std::move(serverUrl), std::move(appInfo), std::move(minVersions),
                                          std::move(options));
}

KaldroUpdate::KaldroUpdate(ServerUrl serverUrl, KaldroAppInfo appInfo, MinVersions minVersions,
                           KaldroUpdateOptions options)
    : serverUrl_(std::move(serverUrl)),
      info_(std::move(appInfo)),
      minVersions_(std::move(minVersions)),
      options_(std::move(options)),
      timers_(options_.timers ? options_.timers : &TimerFactory::system()),
      client_(connect::makeManager()),
      installer_(options_.installer ? options_.installer : std::make_shared<WindowsUpdateInstaller>()) {
    // The defaults go into options_ itself, so later code reads it without testing for empty. The
    // environment query then shares the updater's client unless another was given.
    if (options_.manifestUrl.isEmpty()) options_.manifestUrl = QUrl(kManifestAddress);
    if (!options_.environmentClient) options_.environmentClient = client_;
    if (!options_.listenForeground) options_.listenForeground = listenToApplication;
}

KaldroUpdate::~KaldroUpdate() = default;

// Needs both a known minimum and a known own version; being equal is enough to run. With minimum
// 0.2, version 0.1.0 is blocked and 0.2.0 is not.
bool KaldroUpdate::blocked() const {
    return minimum_ && !info_.version.isEmpty() && compareAppVersions(info_.version, *minimum_) == -1;
}

void KaldroUpdate::setState(KaldroUpdateState state) {
    state_ = state;
    Q_EMIT changed();
}

// Sets state_ directly, without changed(), as it is meant to run before any screen shows the
// state.
QCoro::Task<void> KaldroUpdate::prepare() {
    if (!enabled()) co_return;
    QPointer<KaldroUpdate> self(this);
    auto installer = installer_;
    try {
        auto found = co_await installer->kept(kApp);
        if (!self || !found) co_return;
        // A kept installer that has done its work is no longer newer than the running build, so it
        // is deleted here, as is one whose bytes no longer match their digest.
        if (found->version.isNewerThan(info_.version, info_.build) && found->version.matches(found->bytes)) {
            // Off Windows nothing starts by itself: the installer is only offered.
            const bool startNow = !found->tried && installer->startsInstallers();
            kept_ = std::move(found);
            installAtStart_ = startNow;
            state_ = startNow ? KaldroUpdateState::installing : KaldroUpdateState::ready;
        } else {
            co_await installer->forget(kApp);
        }
    } catch (...) {
        // a kept installer that cannot be read is no installer
    }
}

QCoro::Task<void> KaldroUpdate::start() {
    if (started_) co_return;
    // Set before the first wait, so a second call made meanwhile returns at once. It also allows
    // check() to plan its successor.
    started_ = true;
    QPointer<KaldroUpdate> self(this);
    auto installer = installer_;
    if (installAtStart_ && kept_) {
        // A copy, so the bytes handed to run() do not depend on kept_ during the wait.
        const KeptUpdate launch = *kept_;
        // Without the mark the next launch would start it again, and again.
        const bool marked = co_await installer->tried(kApp);
        if (!self) co_return;
        // If the mark could not be written the installer is not started, only offered.
        if (marked) {
            kept_->tried = true;
            try {
                co_await installer->run(launch.bytes, launch.version.fileName());
                if (!self) co_return;
                // The checks do not begin on this path, since the installer is expected to replace
                // the program; the watchdog begins them if the program is still running.
                armWatchdog();
                co_return;
            } catch (...) {
                if (!self) co_return;
            }
        }
        // Reached when the mark was not made or the launch threw: the installer stays on offer and
        // the normal checks begin.
        installAtStart_ = false;
        setState(KaldroUpdateState::ready);
    }
    listenForeground();
    co_await check();
}

// Ends the installing state 120 seconds after a launch that has not closed the program. Until then
// download() and install() both return at once because of that state.
void KaldroUpdate::armWatchdog() {
    watchdog_ = timers_->timer(kLaunchWatchdog, this, true);
    connect(watchdog_, &QTimer::timeout, this, [this] {
        watchdog_->deleteLater();
        installAtStart_ = false;
        setState(KaldroUpdateState::ready);
        // start() returned before registering the listener, so the first check is made here.
        if (!listening_) {
            listenForeground();
            check();
        }
    });
    watchdog_->start();
}

void KaldroUpdate::listenForeground() {
    if (listening_) return;
    listening_ = true;
    options_.listenForeground(this, [this] { check(); });
}

void KaldroUpdate::scheduleCheck(std::chrono::milliseconds after) {
    nextCheck_ = timers_->timer(after, this, true);
    // The handler keeps its own pointer because nextCheck_ may name a later timer by the time this
    // one fires.
    QTimer *timer = nextCheck_;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        check();
    });
    timer->start();
}

// The planned check is dropped first, so that one caused by a return to the foreground or by the
// user takes its place. The steps run one after another.
QCoro::Task<void> KaldroUpdate::check() {
    if (nextCheck_) {
        nextCheck_->stop();
        nextCheck_->deleteLater();
        nextCheck_ = nullptr;
    }
    QPointer<KaldroUpdate> self(this);
    const bool serverAnswered = co_await askMinimum();
    if (!self) co_return;
    co_await askEnvironment();
    if (!self) co_return;
    co_await download(false);
    if (!self) co_return;
    // Only the server's answer sets the pace: 1800 seconds after a reply, 60 without one, whatever
    // the manifest query gave. A check made before start() plans nothing.
    if (started_) scheduleCheck(serverAnswered ? kCheckPeriod : kRetryPeriod);
}

// Returns whether the server answered, not whether it named a minimum: a reply without a usable
// one still counts as an answer.
QCoro::Task<bool> KaldroUpdate::askMinimum() {
    QPointer<KaldroUpdate> self(this);
    auto race = std::make_shared<Race>();
    // Starts at once and runs up to its first wait; the task is dropped on purpose, since the race
    // carries the result.
    runRace(minVersions_, race);
    if (!race->finished) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(options_.requestTimeout);
        RaceAwaiter awaiter{race.get(), &timer};
        co_await awaiter;
    }
    if (!self) co_return false;
    const auto reply = answered(race);
    race->waiter = {};
    const std::optional<QString> minimum = reply ? minimumOf(*reply) : std::nullopt;
    if (minimum != minimum_) {
        minimum_ = minimum;
        Q_EMIT changed();
    }
    co_return reply.has_value();
}

// Three outcomes: a status 200 with a valid word sets it, another answer clears it, and a failed
// exchange with the same address keeps what is known.
QCoro::Task<void> KaldroUpdate::askEnvironment() {
    QPointer<KaldroUpdate> self(this);
    const QString text = serverUrl_ ? serverUrl_() : QString();
    const QUrl server(text, QUrl::StrictMode);
    const bool usable = server.isValid() && (server.scheme() == u"https" || server.scheme() == u"http") &&
                        !server.host().isEmpty();
    std::optional<QString> word;
    if (usable) {
        QUrl address = server;
        address.setPath(kEnvironmentPath);
        connect::HttpCall call{.method = "GET", .url = address, .headers = {}, .body = {},
                               .timeout = options_.requestTimeout, .oneTimeout = true};
        auto client = options_.environmentClient;
        const connect::HttpAnswer answer = co_await connect::exchange(client.get(), std::move(call));
        if (!self) co_return;
        // A short loss of the network must not drop the word; after a change of address the old
        // word says nothing of the new server, so it is cleared.
        if (answer.failed() && environmentAddress_ == text) co_return;
        if (!answer.failed() && answer.status == 200) word = environmentWordOf(answer.body);
    }
    environmentAddress_ = server.isValid() ? std::optional<QString>(text) : std::nullopt;
    if (word != environment_) {
        environment_ = word;
        Q_EMIT changed();
    }
}

// loud is for a user who is waiting: each failure then shows as failed. A quiet run, made by
// check(), puts the earlier state back, so a ready installer stays on offer.
QCoro::Task<void> KaldroUpdate::download(bool loud) {
    if (!enabled()) co_return;
    if (state_ == KaldroUpdateState::downloading || state_ == KaldroUpdateState::installing) co_return;
    const KaldroUpdateState previous = state_;
    QPointer<KaldroUpdate> self(this);
    auto client = client_;
    auto installer = installer_;
    // A quiet failure before the downloading state was entered has nothing to undo and emits
    // nothing.
    const auto failed = [&] {
        if (state_ == KaldroUpdateState::downloading || loud)
            setState(loud ? KaldroUpdateState::failed : previous);
    };
    try {
        std::optional<AppVersion> latest;
        bool reached = false;
        if (isHttps(options_.manifestUrl)) {
            connect::HttpCall call{.method = "GET", .url = options_.manifestUrl, .headers = {}, .body = {},
                                   .timeout = options_.requestTimeout, .oneTimeout = true};
            const connect::HttpAnswer answer = co_await connect::exchange(client.get(), std::move(call));
            if (!self) co_return;
            reached = !answer.failed();
            if (reached && answer.status == 200) latest = AppVersion::latestOf(answer.body, kApp);
        }
        // Only a failed exchange counts as not reached; a 404 counts as reached and ends below as
        // "no newer version".
        if (!reached) {
            failed();
            co_return;
        }
        // An installer over plain http is no installer of ours.
        if (!latest || !latest->isNewerThan(info_.version, info_.build) || !isHttps(latest->url)) {
            if (loud) setState(KaldroUpdateState::failed);
            co_return;
        }
        // The same digest means the same installer, so the periodic checks do not fetch it again.
        if (kept_ && kept_->version.sha256 == latest->sha256) co_return;

        setState(KaldroUpdateState::downloading);
        // The manifest's size is passed as the limit for the body, and the digest below settles
        // whether the content is right.
        connect::HttpCall call{.method = "GET", .url = latest->url, .headers = {}, .body = {},
                               .timeout = options_.downloadTimeout, .maxBody = latest->size, .oneTimeout = true};
        const connect::HttpAnswer answer = co_await connect::exchange(client.get(), std::move(call));
        if (!self) co_return;
        if (answer.failed()) {
            failed();
            co_return;
        }
        if (answer.status == 200 && latest->matches(answer.body)) {
            // Disk first, memory second: if keep() throws, kept_ is left as it was and the catch
            // restores the state or shows the failure.
            co_await installer->keep(kApp, *latest, answer.body);
            if (!self) co_return;
            kept_ = KeptUpdate{.version = *latest, .bytes = answer.body, .tried = false};
            setState(KaldroUpdateState::ready);
            co_return;
        }
        setState(loud ? KaldroUpdateState::failed : previous);
    } catch (...) {
        // failed() works on this object, so it may run only while the object exists.
        if (self) failed();
    }
}

// Refused while anyone holds, or while a download or launch is under way. With nothing kept it
// downloads first, loudly, so that a failure is shown.
QCoro::Task<void> KaldroUpdate::install() {
    if (holds_ > 0 || state_ == KaldroUpdateState::downloading || state_ == KaldroUpdateState::installing) co_return;
    QPointer<KaldroUpdate> self(this);
    auto installer = installer_;
    if (!kept_) {
        co_await download(true);
        // Tested again because a hold may have begun during the download; the installer then stays
        // ready for a later request.
        if (!self || !kept_ || holds_ > 0) co_return;
    }
    // A copy, so a check that replaces kept_ cannot change what is being started.
    const KeptUpdate update = *kept_;
    // The digest is checked once more just before running; on a mismatch both the copy in memory
    // and the one on disk are given up.
    if (!update.version.matches(update.bytes)) {
        kept_.reset();
        co_await installer->forget(kApp);
        if (!self) co_return;
        setState(KaldroUpdateState::failed);
        co_return;
    }
    setState(KaldroUpdateState::installing);
    try {
        co_await installer->run(update.bytes, update.version.fileName());
    } catch (...) {
        if (self) setState(KaldroUpdateState::failed);
    }
}

// checking_ marks only a check asked for here; the timed and foreground ones do not set it. The
// second changed() tells listeners it is over.
QCoro::Task<void> KaldroUpdate::checkAgain() {
    if (checking_) co_return;
    QPointer<KaldroUpdate> self(this);
    checking_ = true;
    Q_EMIT changed();
    co_await check();
    if (!self) co_return;
    checking_ = false;
    Q_EMIT changed();
}

void KaldroUpdate::later() {
    later_ = true;
    Q_EMIT changed();
}

// Leaves the failed state: back to the offer if an installer is kept, otherwise to nothing.
void KaldroUpdate::again() {
    setState(kept_ ? KaldroUpdateState::ready : KaldroUpdateState::none);
}

void KaldroUpdate::notifyLater() {
    // Holders call in while screens are being built: tell the listeners after that step.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
}

// Holds are counted and listeners hear only of the first and the last: after two holds and one
// release the count is 1 and install() still refuses.
void KaldroUpdate::hold() {
    if (holds_++ == 0) notifyLater();
}

// A release too many is ignored, so the count cannot go below 0 and cancel out a later hold.
void KaldroUpdate::release() {
    if (holds_ == 0) return;
    if (--holds_ == 0) notifyLater();
}

}  // namespace kaldro
