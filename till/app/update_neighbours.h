#pragma once
// The least that start-up and the root view need of the self-update module until it lands: the
// application information, an updater that counts its holds and checks nothing yet, the scope
// that lays the update bars over every screen (none to show yet) and the busy hold of the main
// screen. Replaced by the module itself when it lands.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvu {

struct KaldroAppInfo {
    QString version;
    int build = 0;
    QString installSource;
    QString bundleId;

    // Never fails.
    static QCoro::Task<KaldroAppInfo> load();
};

class KaldroUpdate : public QObject {
    Q_OBJECT
public:
    using ServerUrl = std::function<QString()>;
    using MinimumVersions = std::function<QCoro::Task<QJsonObject>()>;

    // Building it starts nothing.
    static std::unique_ptr<KaldroUpdate> released(ServerUrl serverUrl, KaldroAppInfo info,
                                                  MinimumVersions minimumVersions);

    const KaldroAppInfo &info() const { return info_; }
    QString serverUrl() const { return serverUrl_ ? serverUrl_() : QString(); }

    // Before the first screen: looks at a kept installer. Its failures are ignored.
    QCoro::Task<void> prepare();
    // Once per process: a kept installer or the periodic checks.
    QCoro::Task<void> start();
    bool started() const { return started_; }

    // While held the updater neither installs nor shows its required-update screen.
    void hold();
    void release();  // never below 0
    int holds() const { return holds_; }

Q_SIGNALS:
    void changed();

private:
    KaldroUpdate(ServerUrl serverUrl, KaldroAppInfo info, MinimumVersions minimumVersions);

    ServerUrl serverUrl_;
    KaldroAppInfo info_;
    MinimumVersions minimumVersions_;
    int holds_ = 0;
    bool started_ = false;
};

// The child with the test-server bar, the update bar and the update overlays over it; gives the
// updater to the views below.
class KaldroUpdateScope : public QWidget {
    Q_OBJECT
public:
    KaldroUpdateScope(KaldroUpdate &update, QWidget *parent = nullptr);

    static KaldroUpdate *of(const QWidget *widget);
    KaldroUpdate &update() const { return *update_; }

    // Shows this child below the bars; the one shown before is deleted.
    void setChild(QWidget *child);
    QWidget *child() const { return child_; }

private:
    QPointer<KaldroUpdate> update_;
    QPointer<QWidget> child_;
};

// Holds the updater while the flag is true; lets go when it turns false or this goes away.
class KaldroUpdateBusy {
public:
    explicit KaldroUpdateBusy(KaldroUpdate *update) : update_(update) {}
    ~KaldroUpdateBusy() { setBusy(false); }
    KaldroUpdateBusy(const KaldroUpdateBusy &) = delete;
    KaldroUpdateBusy &operator=(const KaldroUpdateBusy &) = delete;

    void setBusy(bool busy);
    bool busy() const { return busy_; }

private:
    QPointer<KaldroUpdate> update_;
    bool busy_ = false;
};

}  // namespace tolvu
