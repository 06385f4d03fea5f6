#pragma once
// Helpers of the self-update tests: a LOCALAPPDATA of the test's own, and versions of given bytes.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "ui_kit/update/app_version.h"
#include "ui_kit/update/kaldro_update.h"
#include "ui_kit/update/update_scope.h"
#include "ui_kit/update/windows_update_installer.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace tolvu::test {

// LOCALAPPDATA pointed at a fresh folder while the helper lives.
class LocalAppData {
public:
    LocalAppData() { qputenv("LOCALAPPDATA", dir_.path().toUtf8()); }
    ~LocalAppData() { qunsetenv("LOCALAPPDATA"); }
    QString updates() const { return dir_.path() + QStringLiteral("/Tolvu/updates/pos"); }
    QStringList files() const { return QDir(updates()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    bool write(const QString &name, const QByteArray &bytes) const {
        QDir().mkpath(updates());
        QFile f(updates() + u'/' + name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir dir_;
};

// The manifest entry of an installer of these bytes.
inline QJsonObject versionJson(const QByteArray &bytes, const QString &version, qint64 build, const QString &url) {
    return QJsonObject{{"version", version},
                       {"build", build},
                       {"url", url},
                       {"size", bytes.size()},
                       {"sha256", kaldro::sha256Hex(bytes)},
                       {"date", "2026-03-01T10:00:00Z"}};
}

inline kaldro::AppVersion versionOf(const QByteArray &bytes, const QString &url, const QString &version = "0.2.0",
                                    qint64 build = 20) {
    return *kaldro::AppVersion::fromJson(versionJson(bytes, version, build, url));
}

// The real store; the start of an installer is recorded (or refused) in place of Windows'.
class StandInInstaller : public kaldro::WindowsUpdateInstaller {
public:
    QCoro::Task<void> run(QByteArray bytes, QString fileName) override {
        runs.append({bytes, fileName});
        if (refuseRun) throw kaldro::UpdateFileError(QStringLiteral("refused"));
        co_return;
    }
    QCoro::Task<bool> tried(QString app) override {
        if (refuseTried) co_return false;
        co_return co_await WindowsUpdateInstaller::tried(app);
    }
    bool startsInstallers() const override { return starts; }

    QList<QPair<QByteArray, QString>> runs;
    bool refuseRun = false;
    bool refuseTried = false;
    bool starts = true;
};

// An updater brought into a state by its own operations, for screens: with a kept installer
// (tried or to start at launch), a minimum above the running version, an environment word.
struct UpdateStage {
    enum class Kept { none, tried, atLaunch };
    Kept kept = Kept::none;
    QString minimum = {};      // empty: none
    QString environment = {};  // empty: none
    qint64 build = 17;
    bool install = false;      // then install() runs
    bool refuseRun = false;
    int holds = 0;
    bool later = false;
};

namespace detail {
inline QCoro::Task<QJsonValue> replyWith(QJsonValue reply) {
    co_return reply;
}
}  // namespace detail

// Lives as long as `owner`. The LOCALAPPDATA in use when it is called holds the kept installer.
inline kaldro::KaldroUpdate *stageUpdate(const UpdateStage &stage, QObject *owner) {
    using namespace kaldro;
    auto installer = std::make_shared<StandInInstaller>();
    installer->refuseRun = stage.refuseRun;
    const QByteArray bytes = "MZ stand-in installer";
    await(installer->forget(KaldroUpdate::kApp));
    if (stage.kept != UpdateStage::Kept::none) {
        await(installer->keep(KaldroUpdate::kApp, versionOf(bytes, QStringLiteral("https://dl.example/setup.exe")), bytes));
        if (stage.kept == UpdateStage::Kept::tried) await(installer->tried(KaldroUpdate::kApp));
    }
    KaldroUpdateOptions options;
    options.manifestUrl = QUrl(QStringLiteral("https://127.0.0.1:1/manifest.json"));  // nobody there
    options.installer = installer;
    options.listenForeground = [](QObject *, std::function<void()>) {};
    KaldroAppInfo info = KaldroAppInfo::load();
    info.build = stage.build;
    const QJsonObject reply{{"minAppVersions", QJsonObject{{"pos", stage.minimum}}}};
    QString serverUrl;
    if (!stage.environment.isEmpty()) {
        auto *core = new FakeCore(owner);
        if (core->listen()) serverUrl = core->url(QStringLiteral("/api/v1")).toString();
        core->on("GET", "/.well-known/kaldro-environment",
                 FakeResponse{.status = 200, .headers = {}, .body = stage.environment.toUtf8()});
    }
    auto made = KaldroUpdate::released([serverUrl] { return serverUrl; }, info,
                                       [reply] { return detail::replyWith(reply); }, std::move(options));
    KaldroUpdate *update = made.release();
    update->setParent(owner);
    await(update->prepare());
    if (!stage.minimum.isEmpty() || !stage.environment.isEmpty()) await(update->check());
    if (stage.install) await(update->install());
    for (int i = 0; i < stage.holds; ++i) update->hold();
    if (stage.later) update->later();
    return update;
}

// An updater that only tells the program's version: it asks nothing and is never started.
inline kaldro::KaldroUpdate *versionOnlyUpdate(const QString &version, qint64 build, QObject *owner) {
    using namespace kaldro;
    KaldroAppInfo info;
    info.version = version;
    info.build = build;
    KaldroUpdateOptions options;
    options.manifestUrl = QUrl(QStringLiteral("https://127.0.0.1:1/manifest.json"));  // nobody there
    options.installer = std::make_shared<StandInInstaller>();
    auto *update = new KaldroUpdate([] { return QString(); }, info,
                                    []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }, options);
    update->setParent(owner);
    return update;
}

// An update scope of `update` in `window`, wrapping an empty page: what the window's content and
// its dialogs find as theirs.
inline kaldro::KaldroUpdateScope *scopeIn(QWidget *window, kaldro::KaldroUpdate *update) {
    auto *scope = new kaldro::KaldroUpdateScope(update, new QWidget, window);
    scope->lower();
    return scope;
}

}  // namespace tolvu::test
