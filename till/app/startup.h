#pragma once
// The start-up road: the till's long-lived objects built in their fixed order, the bound device
// restored, then the root view shown. Each step is a member of StartupSteps so the order can be
// checked without the platform; TillStartup is the real one.

#include "till/app/pos_app.h"
#include "till/secure_store.h"
#include "till/state/pos_controller.h"
#include "ui_kit/core/theme_choice.h"
#include "ui_kit/theme/network_theme.h"
#include "ui_kit/update/kaldro_update.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tolvu {

namespace host {
class HostInterface;
}

// The server the till talks to at start when nothing else is known: this computer.
inline QString developmentServerUrl() { return QStringLiteral("http://localhost:3000/api/v1"); }

// The environment variable that points one run of the till at a server (scripts/run sets it to
// the stand-in); nothing of it is stored.
inline constexpr auto kRunServerVariable = "TOLVU_CORE_URL";

// The environment variable that gives one run of the till another update manifest: an https
// address in place of the built-in one; anything else (scripts/run and the tests say "off")
// means no manifest is asked at all, so nothing is ever downloaded.
inline constexpr auto kRunManifestVariable = "TOLVU_UPDATE_MANIFEST";

// The till's updater over the client: the client's address at each call, the server's minimum
// versions through the client (with the session's token when one is held), and the environment
// word asked through a client that accepts the branch edge's pinned certificate.
std::unique_ptr<kaldro::KaldroUpdate> tillUpdater(CoreApi &api, kaldro::KaldroAppInfo info,
                                                  kaldro::KaldroUpdateOptions options = {});

// The first present wins: the address given for this run, the kept edge, the network link's
// server, "coreUrl", the development server.
QString chooseBaseAddress(const std::optional<QString> &runAddress,
                          const std::optional<SessionArea::EdgeAddress> &edge,
                          const std::optional<kaldro::NetworkLink> &link, const std::optional<QString> &coreUrl);

class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    // First: it begins the reads that take longest.
    virtual void buildSecureStore() = 0;
    virtual void initToolkit() = 0;
    virtual void openPrefs() = 0;
    virtual QCoro::Task<std::optional<QString>> readCoreUrl() = 0;
    virtual QCoro::Task<std::optional<kaldro::NetworkLink>> restoreLink() = 0;
    virtual void buildJoin(std::optional<kaldro::NetworkLink> link) = 0;
    virtual QCoro::Task<void> restoreNetworkTheme() = 0;
    virtual QCoro::Task<std::optional<SessionArea::EdgeAddress>> keptEdge() = 0;
    virtual QCoro::Task<void> restoreLanguage() = 0;
    virtual QCoro::Task<void> restoreThemeChoice() = 0;
    // The server address given for this run only; nothing by default.
    virtual std::optional<QString> runAddress() { return std::nullopt; }
    virtual void buildApi(QString baseUrl, std::optional<QString> fingerprint) = 0;
    virtual void buildController() = 0;
    virtual QCoro::Task<void> loadAppInfo() = 0;
    virtual void buildUpdater() = 0;
    virtual QCoro::Task<void> prepareUpdater() = 0;
    // While the keychain answers: the root view made ahead, shown by nothing yet.
    virtual QCoro::Task<void> prepareRoot() = 0;
    virtual QCoro::Task<void> restoreDevice() = 0;
    virtual void showRoot() = 0;
    // Neither of these is awaited: they run on after start-up has ended.
    virtual QCoro::Task<void> startUpdater() = 0;
    virtual QCoro::Task<void> checkServer() = 0;
};

// Every awaited step ends before the next begins. A failure of the preferences ends it.
QCoro::Task<void> startUp(StartupSteps &steps);

// The real steps. The objects live as long as this; `root` is the host's root view, which
// receives PosApp once the device is restored.
class TillStartup final : public StartupSteps {
public:
    TillStartup(host::HostInterface *host, QWidget *root);
    ~TillStartup() override;

    void buildSecureStore() override;
    void initToolkit() override;
    void openPrefs() override;
    QCoro::Task<std::optional<QString>> readCoreUrl() override;
    QCoro::Task<std::optional<kaldro::NetworkLink>> restoreLink() override;
    void buildJoin(std::optional<kaldro::NetworkLink> link) override;
    QCoro::Task<void> restoreNetworkTheme() override;
    QCoro::Task<std::optional<SessionArea::EdgeAddress>> keptEdge() override;
    QCoro::Task<void> restoreLanguage() override;
    QCoro::Task<void> restoreThemeChoice() override;
    // kRunServerVariable when it holds a text that is not blank.
    std::optional<QString> runAddress() override;
    // kRunManifestVariable's value, when it is set.
    static std::optional<QUrl> runManifest();
    void buildApi(QString baseUrl, std::optional<QString> fingerprint) override;
    void buildController() override;
    QCoro::Task<void> loadAppInfo() override;
    void buildUpdater() override;
    QCoro::Task<void> prepareUpdater() override;
    // Builds the view and its PIN screen, hidden, once the host's window stands, unless the
    // keychain has answered by then: a bound till's first screen is ready when it answers.
    QCoro::Task<void> prepareRoot() override;
    QCoro::Task<void> restoreDevice() override;
    void showRoot() override;
    QCoro::Task<void> startUpdater() override;
    QCoro::Task<void> checkServer() override;

    PosController *controller() const { return controller_.get(); }
    CoreApi *api() const { return api_.get(); }
    PosApp *app() const { return app_; }
    kaldro::KaldroUpdate *update() const { return update_.get(); }

private:
    PosApp *makeApp();

    host::HostInterface *host_;
    QPointer<QWidget> root_;
    std::shared_ptr<PrefsStore> prefs_;
    std::shared_ptr<LanguageStore> store_;
    kaldro::ConnectEndpoints endpoints_ = kaldro::ConnectEndpoints::builtIn();
    std::unique_ptr<kaldro::NetworkJoin> join_;
    std::unique_ptr<kaldro::NetworkThemeController> theme_;
    std::unique_ptr<kaldro::KaldroLanguage> language_;
    std::unique_ptr<kaldro::KaldroThemeChoice> themeChoice_;
    std::unique_ptr<CoreApi> api_;
    std::shared_ptr<SecureStore> secrets_;
    std::unique_ptr<PosController> controller_;
    kaldro::KaldroAppInfo info_;
    std::unique_ptr<kaldro::KaldroUpdate> update_;
    QPointer<PosApp> app_;
};

}  // namespace tolvu
