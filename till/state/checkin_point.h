#pragma once
// CheckinPoint: the till as the branch's staff check-in point. It has a device identity of its
// own (its token lives in the secure store only), fetches the branch's current check-in code and
// keeps it fresh on the server's schedule while a panel shows it, riding out short losses of
// connection. Emits changed() after every change.

#include "till/core/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace kaldro {
class KeyValueStore;
}

namespace tolvu {

class CoreApi;
using SettingsStore = kaldro::KeyValueStore;

// The check-in code the server issued.
struct PointCode {
    QString qr;
    QString restaurantId;
    QString restaurantName;  // empty when the server sends none
    QDateTime refreshAt;     // from when the server issues the next code
    bool isStatic = false;   // a printed branch code that never changes
    // The server's clock minus the till's when the answer was read; zero without a usable date.
    std::chrono::milliseconds clockOffset{0};

    // Reads the answer; the offset from the server's time (nothing: zero) against `now`.
    static PointCode fromJson(const QJsonObject &o, const std::optional<QDateTime> &serverTime, const QDateTime &now);

    // Whole seconds until refreshAt by the server's clock, rounded up, within 0…30.
    int secondsLeft(const QDateTime &now) const;
    // The server's time for a local instant.
    QDateTime serverTime(const QDateTime &now) const { return now.addMSecs(clockOffset.count()); }
};

enum class PointPairing {
    paired,
    notAPoint,      // the code is not a check-in point pairing code
    noSecureStore,  // the token could not be kept
};

class CheckinPoint : public QObject {
    Q_OBJECT
public:
    // Reads nothing and starts nothing. The client, timers and clock must outlive the point.
    CheckinPoint(CoreApi &api, std::shared_ptr<SettingsStore> secrets,
                 const TimerFactory &timers = TimerFactory::system(), const Clock &clock = Clock::system(),
                 QObject *parent = nullptr);
    ~CheckinPoint() override;

    bool paired() const { return token_.has_value(); }
    bool loaded() const { return loaded_; }
    const std::optional<PointCode> &code() const { return code_; }
    bool offline() const { return offline_; }
    bool shown() const { return shown_; }
    bool refreshPending() const;
    const Clock &clock() const { return *clock_; }

    // A panel shows the point: the stored token is read (first time only) and, when there is
    // one, the code is fetched at once.
    QCoro::Task<void> show();
    // No panel shows it any more: no refresh is scheduled; token and code stay.
    void hide();
    // Fails only on an answer it cannot read; refreshing then stops until shown or paired again.
    QCoro::Task<void> refresh();
    void forget();
    QCoro::Task<PointPairing> pair(QString code);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load();
    void keepOrDrop();
    void schedule(std::chrono::milliseconds delay);
    void cancelTimer();

    CoreApi *api_;
    std::shared_ptr<SettingsStore> secrets_;
    const TimerFactory *timers_;
    const Clock *clock_;
    std::optional<QString> token_;
    bool loaded_ = false;
    std::optional<PointCode> code_;
    bool offline_ = false;
    bool shown_ = false;
    QTimer *timer_ = nullptr;
};

}  // namespace tolvu
