#pragma once
// The program's one self-update controller. It learns the server's minimum till version and
// environment word, reads the maker's update manifest, downloads a newer installer (https
// only, verified by its SHA-256, no larger than the manifest says), keeps it on disk and
// starts it on request or once at the next launch. It emits changed() after every change;
// the update scope and bars rebuild from its state. Nothing it does throws to its callers.
//
// It knows nothing of the till: start-up hands in the server address, the minimum-version
// query and, for a branch edge, a client that accepts the edge's certificate.

#include "ui_kit/core/timer_factory.h"
#include "ui_kit/update/app_version.h"
#include "ui_kit/update/windows_update_installer.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace kaldro {

enum class KaldroUpdateState { none, available, downloading, ready, installing, failed };

struct KaldroUpdateOptions {
    // The maker's manifest; only an https address is ever asked.
    QUrl manifestUrl;  // empty: the built-in address
    std::shared_ptr<WindowsUpdateInstaller> installer;  // empty: the real one
    const TimerFactory *timers = nullptr;                // empty: the system's
    // The client for the environment query; the till gives one that accepts its branch edge's
    // pinned certificate. Empty: the updater's own plain client.
    std::shared_ptr<QNetworkAccessManager> environmentClient;
    // Registers `onReturn`, to run on every return of the application to the foreground.
    // Empty: the application's own state changes.
    std::function<void(QObject *context, std::function<void()> onReturn)> listenForeground;
    std::chrono::milliseconds requestTimeout{5000};
    std::chrono::milliseconds downloadTimeout{600000};
};

class KaldroUpdate : public QObject {
    Q_OBJECT
public:
    using ServerUrl = std::function<QString()>;
    // The decoded JSON reply of the server's version query; throws on failure.
    using MinVersions = std::function<QCoro::Task<QJsonValue>()>;

    static inline const QString kApp = QStringLiteral("pos");
    static constexpr std::chrono::seconds kCheckPeriod{1800};
    static constexpr std::chrono::seconds kRetryPeriod{60};
    static constexpr std::chrono::seconds kLaunchWatchdog{120};

    // Builds the controller of a released build; starts nothing.
    static std::unique_ptr<KaldroUpdate> released(ServerUrl serverUrl, KaldroAppInfo appInfo, MinVersions minVersions,
                                                  KaldroUpdateOptions options = {});
    KaldroUpdate(ServerUrl serverUrl, KaldroAppInfo appInfo, MinVersions minVersions, KaldroUpdateOptions options);
    ~KaldroUpdate() override;

    // Before the first screen: takes a kept installer in hand, to offer or to start at launch.
    QCoro::Task<void> prepare();
    // Once the root view runs: starts a kept installer, or begins the checks. Once only.
    QCoro::Task<void> start();
    QCoro::Task<void> check();
    QCoro::Task<void> checkAgain();
    QCoro::Task<void> install();
    void later();
    void again();
    void hold();
    void release();

    KaldroUpdateState state() const { return state_; }
    bool installAtStart() const { return installAtStart_; }
    bool isLater() const { return later_; }
    int holdCount() const { return holds_; }
    bool checking() const { return checking_; }
    std::optional<QString> minimum() const { return minimum_; }
    std::optional<QString> environmentWord() const { return environment_; }
    QString version() const { return info_.version; }
    qint64 build() const { return info_.build; }
    const std::optional<KeptUpdate> &kept() const { return kept_; }
    bool listensForeground() const { return listening_; }

    bool enabled() const { return info_.build >= 1; }
    bool blocked() const;
    bool testServer() const { return environment_ && *environment_ != u"production"; }
    KaldroAppInfo info() const { return info_; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> askMinimum();
    QCoro::Task<void> askEnvironment();
    QCoro::Task<void> download(bool loud);
    void setState(KaldroUpdateState state);
    void listenForeground();
    void scheduleCheck(std::chrono::milliseconds after);
    void armWatchdog();
    void notifyLater();

    ServerUrl serverUrl_;
    KaldroAppInfo info_;
    MinVersions minVersions_;
    KaldroUpdateOptions options_;
    const TimerFactory *timers_;
    std::shared_ptr<QNetworkAccessManager> client_;
    std::shared_ptr<WindowsUpdateInstaller> installer_;

    KaldroUpdateState state_ = KaldroUpdateState::none;
    std::optional<KeptUpdate> kept_;
    bool installAtStart_ = false;
    bool later_ = false;
    int holds_ = 0;
    bool checking_ = false;
    bool started_ = false;
    bool listening_ = false;
    std::optional<QString> minimum_;
    std::optional<QString> environment_;
    std::optional<QString> environmentAddress_;
    QPointer<QTimer> nextCheck_;
    QPointer<QTimer> watchdog_;
};

}  // namespace kaldro
