#include "till/app/startup.h"

#include "runner/host_interface.h"
#include "till/app/pos_app.h"
#include "till/core/async.h"
#include "till/api/pinned_client_io.h"
#include "till/core/settings_keys.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/connect/screens/kaldro_pin_screen.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/theme/theme_service.h"

#include <QLayout>
#include <QNetworkAccessManager>
#include <QPointer>

namespace tolvu {

QString chooseBaseAddress(const std::optional<QString> &runAddress,
                          const std::optional<SessionArea::EdgeAddress> &edge,
                          const std::optional<kaldro::NetworkLink> &link, const std::optional<QString> &coreUrl) {
    if (runAddress) return *runAddress;
    if (edge) return edge->url;
    if (link) return link->serverUrl;
    if (coreUrl) return *coreUrl;
    return developmentServerUrl();
}

QCoro::Task<void> startUp(StartupSteps &steps) {
    steps.buildSecureStore();
    steps.initToolkit();
    steps.openPrefs();
    const std::optional<QString> coreUrl = co_await steps.readCoreUrl();
    const std::optional<kaldro::NetworkLink> link = co_await steps.restoreLink();
    steps.buildJoin(link);
    co_await steps.restoreNetworkTheme();
    std::optional<SessionArea::EdgeAddress> edge;
    if (link) edge = co_await steps.keptEdge();
    co_await steps.restoreLanguage();
    co_await steps.restoreThemeChoice();
    const std::optional<QString> given = steps.runAddress();
    // The edge's certificate belongs to the edge's address only.
    const bool onEdge = edge && !given;
    steps.buildApi(chooseBaseAddress(given, edge, link, coreUrl),
                   onEdge ? std::optional<QString>(edge->fingerprint) : std::nullopt);
    steps.buildController();
    co_await steps.loadAppInfo();
    steps.buildUpdater();
    co_await steps.prepareUpdater();
    co_await steps.prepareRoot();
    co_await steps.restoreDevice();
    steps.showRoot();
    fireAndForget(steps.startUpdater());
    fireAndForget(steps.checkServer());
}

TillStartup::TillStartup(host::HostInterface *host, QWidget *root) : host_(host), root_(root) {}

// The view goes before the controller it reads.
TillStartup::~TillStartup() { delete app_.data(); }

// The theme and its faces are made ready with the first screen; the system's font
// configuration is read meanwhile, while start-up goes on and the window shows.
void TillStartup::initToolkit() { kaldro::readFontConfigAhead(); }

void TillStartup::openPrefs() {
    prefs_ = std::make_shared<PrefsStore>();
    store_ = std::make_shared<LanguageStore>(*prefs_);
}

QCoro::Task<std::optional<QString>> TillStartup::readCoreUrl() {
    co_return co_await prefs_->read(QString(keys::prefs::coreUrl));
}

// The directory's and the connectivity check's addresses are read from the same preferences
// with the link: built in unless a deployment (or scripts/run) names others.
QCoro::Task<std::optional<kaldro::NetworkLink>> TillStartup::restoreLink() {
    endpoints_ = co_await kaldro::ConnectEndpoints::read(store_);
    co_return co_await kaldro::NetworkJoin::restore(store_);
}

void TillStartup::buildJoin(std::optional<kaldro::NetworkLink> link) {
    join_ = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(endpoints_), store_,
                                                  std::move(link));
}

QCoro::Task<void> TillStartup::restoreNetworkTheme() {
    theme_ = std::make_unique<kaldro::NetworkThemeController>(store_);
    co_await theme_->restore();
}

QCoro::Task<std::optional<SessionArea::EdgeAddress>> TillStartup::keptEdge() {
    co_return co_await SessionArea::keptEdge(prefs_);
}

QCoro::Task<void> TillStartup::restoreLanguage() {
    language_ = co_await kaldro::KaldroLanguage::restore(store_);
    kaldro::TextScope::instance().follow(language_.get());
}

// Another store over the same preferences, as the language has its own.
QCoro::Task<void> TillStartup::restoreThemeChoice() {
    themeChoice_ = co_await kaldro::KaldroThemeChoice::restore(std::make_shared<LanguageStore>(*prefs_));
}

std::optional<QString> TillStartup::runAddress() {
    const QString given = qEnvironmentVariable(kRunServerVariable).trimmed();
    return given.isEmpty() ? std::nullopt : std::optional<QString>(given);
}

void TillStartup::buildApi(QString baseUrl, std::optional<QString> fingerprint) {
    api_ = std::make_unique<CoreApi>(std::move(baseUrl), std::move(fingerprint));
}

// The device token decides the first screen, and the keychain is slow to answer: its read runs
// on the keychain's thread while the rest of the till is built.
void TillStartup::buildSecureStore() {
    secrets_ = std::make_shared<SecureStore>(host_ ? host_->plugins().secureStorage() : nullptr);
    secrets_->readAhead(QString(keys::secure::tillDeviceToken));
}

void TillStartup::buildController() {
    controller_ = std::make_unique<PosController>(*api_, *language_, *join_, secrets_, prefs_);
    controller_->setThemeChoice(themeChoice_.get());
}

QCoro::Task<void> TillStartup::loadAppInfo() {
    info_ = kaldro::KaldroAppInfo::load();
    co_return;
}

namespace {
QCoro::Task<QJsonValue> minimumVersions(CoreApi *api) { co_return co_await api->get(QStringLiteral("/version")); }
}  // namespace

std::unique_ptr<kaldro::KaldroUpdate> tillUpdater(CoreApi &api, kaldro::KaldroAppInfo info,
                                                  kaldro::KaldroUpdateOptions options) {
    CoreApi *client = &api;
    if (!options.environmentClient)
        options.environmentClient = std::shared_ptr<QNetworkAccessManager>(pinnedClient([client] { return client->pin(); }));
    return kaldro::KaldroUpdate::released([client] { return client->serverUrl(); }, std::move(info),
                                          [client] { return minimumVersions(client); }, std::move(options));
}

std::optional<QUrl> TillStartup::runManifest() {
    if (!qEnvironmentVariableIsSet(kRunManifestVariable)) return std::nullopt;
    const QString given = qEnvironmentVariable(kRunManifestVariable).trimmed();
    // An empty value must not bring the built-in address back.
    return QUrl(given.isEmpty() ? QStringLiteral("off") : given);
}

void TillStartup::buildUpdater() {
    kaldro::KaldroUpdateOptions options;
    if (const auto manifest = runManifest()) options.manifestUrl = *manifest;
    update_ = tillUpdater(*api_, info_, std::move(options));
}

QCoro::Task<void> TillStartup::prepareUpdater() {
    try {
        co_await update_->prepare();
    } catch (...) {
        // the updater's own business: a kept installer that cannot be looked at is left
    }
}

QCoro::Task<void> TillStartup::prepareRoot() {
    const QString token(keys::secure::tillDeviceToken);
    // The window's first, blank frame goes out before the view is built.
    while (root_ && !root_->isVisible() && secrets_->awaitingAhead(token)) co_await NextTurn{root_};
    if (root_) co_await NextTurn{root_};
    if (!root_ || !secrets_->awaitingAhead(token)) co_return;
    app_ = makeApp();
    app_->hide();
    QWidget *screen = app_->prepare(RootScreen::pin);
    // the keys' faces and icon in the turns left, so that the first paint does not load them
    QPointer<kaldro::KaldroPinScreen> pin = qobject_cast<kaldro::KaldroPinScreen *>(screen);
    if (!pin) pin = screen->findChild<kaldro::KaldroPinScreen *>();
    while (root_ && pin && secrets_->awaitingAhead(token) && pin->readyNextKey()) co_await NextTurn{root_};
}

QCoro::Task<void> TillStartup::restoreDevice() { co_await controller_->session().restoreDevice(); }

PosApp *TillStartup::makeApp() {
    // the service registers the faces
    if (!kaldro::ThemeService::of(root_)) new kaldro::ThemeService(root_);
    auto *app = new PosApp(*controller_, theme_.get(), *update_, RootScreens::till(), root_);
    app->setShowPreview([](QWidget *context, const PrintDocument &document) {
        fireAndForget(showPrintPreview(context, document));
    });
    return app;
}

void TillStartup::showRoot() {
    if (!root_) return;
    if (!app_) app_ = makeApp();
    root_->layout()->addWidget(app_);
    app_->show();
}

QCoro::Task<void> TillStartup::startUpdater() { co_await update_->start(); }

QCoro::Task<void> TillStartup::checkServer() { co_await controller_->session().checkNetworkServer(); }

}  // namespace tolvu
