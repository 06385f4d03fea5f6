#pragma once
// The till's own updater, made quiet for root views in tests and pictures: it asks no manifest
// (its address is not https), keeps and starts nothing, and learns nothing of a server.

#include "ui_kit/update/kaldro_update.h"
#include "ui_kit/update/windows_update_installer.h"

#include <QJsonValue>

#include <memory>

namespace tolvu::test {

// Keeps nothing and starts nothing, whatever the machine holds.
class NoInstaller : public kaldro::WindowsUpdateInstaller {
public:
    QCoro::Task<void> keep(QString, kaldro::AppVersion, QByteArray) override { co_return; }
    QCoro::Task<std::optional<kaldro::KeptUpdate>> kept(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> tried(QString) override { co_return false; }
    QCoro::Task<void> forget(QString) override { co_return; }
    QCoro::Task<void> run(QByteArray, QString) override {
        ++runs;
        throw kaldro::UpdateFileError(QStringLiteral("no installer starts in a test"));
    }
    bool startsInstallers() const override { return false; }
    int runs = 0;
};

// The options that keep an updater off the network's maker and the disk.
inline kaldro::KaldroUpdateOptions quietOptions() {
    kaldro::KaldroUpdateOptions options;
    options.manifestUrl = QUrl(QStringLiteral("off"));
    options.installer = std::make_shared<NoInstaller>();
    options.listenForeground = [](QObject *, std::function<void()>) {};
    return options;
}

inline QCoro::Task<QJsonValue> noMinimumVersions() { co_return QJsonValue(); }

inline std::unique_ptr<kaldro::KaldroUpdate> quietUpdater() {
    return kaldro::KaldroUpdate::released([] { return QString(); }, kaldro::KaldroAppInfo::load(),
                                          [] { return noMinimumVersions(); }, quietOptions());
}

}  // namespace tolvu::test
