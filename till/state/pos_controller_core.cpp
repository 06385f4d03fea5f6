#include "till/state/pos_controller.h"

#include "till/api/operation_keys.h"
#include "till/api/realtime_io.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"

#include <QJsonDocument>
#include <QTimer>

namespace tolvu {

TillDevice TillDevice::fromJson(const QJsonObject &object) {
    TillDevice device;
    device.name = json::optText(object, "name").value_or(QString());
    device.restaurantId = json::text(object, "restaurantId");
    device.restaurantName = json::optText(object, "restaurantName").value_or(QString());
    return device;
}

std::optional<TillDevice> TillDevice::fromText(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject()) return std::nullopt;
    try {
        return fromJson(document.object());
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

QString TillDevice::toJsonText() const {
    const OrderedJsonObject object = OrderedJsonObject()
                                         .insert(QStringLiteral("name"), name)
                                         .insert(QStringLiteral("restaurantId"), restaurantId)
                                         .insert(QStringLiteral("restaurantName"), restaurantName);
    return QString::fromUtf8(object.toJson());
}

QString TillDevice::place() const {
    if (restaurantName.isEmpty()) return name;
    return name + QStringLiteral(" · ") + restaurantName;
}

PosController::PosController(CoreApi &api, kaldro::KaldroLanguage &language, kaldro::NetworkJoin &networkJoin,
                             std::shared_ptr<SettingsStore> secrets, std::shared_ptr<PrefsStore> prefs,
                             const TimerFactory &timers, const Clock &clock, QObject *parent)
    : PosCore(api, language, std::move(secrets), std::move(prefs), timers, clock, parent),
      networkJoin_(&networkJoin),
      cash_(std::make_unique<CashArea>(*this, [this](QString path, JsonBody body, QString document) {
          return printOrPreview(std::move(path), std::move(body), std::move(document));
      })) {
    connect(cash_.get(), &CashArea::changed, this, &PosController::changed);
    print_ = std::make_unique<PrintArea>(*this);
    connect(print_.get(), &PrintArea::changed, this, &PosController::changed);
    payments_ = std::make_unique<PaymentsArea>(*this);
    payments_->cashMoved = [this] { fireAndForget(till_->refreshTillShift()); };
    order_ = std::make_unique<OrderArea>(*this, *payments_);
    drafts_ = std::make_unique<DraftsArea>(*this, *order_);
    OrderArea::Neighbours neighbours;
    neighbours.loadAggregatorMenu = [this] { return loadAggregatorMenu(); };
    neighbours.hasAggregators = [this] { return !aggregators_.isEmpty(); };
    neighbours.menuStale = [this] { fireAndForget(refreshMenu()); };
    neighbours.settingsStale = [this] { fireAndForget(refreshSettings()); };
    neighbours.sendToProduction = [this](QString orderId) { return placed_->sendToProduction(std::move(orderId)); };
    neighbours.newOrder = [this] { drafts_->newOrder(); };
    neighbours.orderReset = [this] {
        clearGuestNotes();
        aggregatorMenu_.reset();
    };
    order_->setNeighbours(std::move(neighbours));
    placed_ = new PlacedOrdersArea(*this, placedNeighbours(), this);
    lists_ = new OrderListsArea(
        *this, [this](QString orderId, QString document) { return print_->preview(std::move(orderId), std::move(document)); },
        this);
    connect(placed_, &PlacedOrdersArea::changed, this, &PosCore::changed);
    connect(lists_, &OrderListsArea::changed, this, &PosCore::changed);
    // the screens not yet listening to the areas refresh on the owner's signal
    connect(order_.get(), &OrderArea::changed, this, &PosController::changed);
    connect(drafts_.get(), &DraftsArea::changed, this, &PosController::changed);
    TillArea::Neighbours tillNeighbours{
        .linkBack = [this] { linkBack(); },
        .loadParked = [this] { return drafts_->loadParked(); },
        .printOrPreview = [this](QString path, JsonBody body,
                                 QString document) { return printOrPreview(std::move(path), std::move(body), std::move(document)); },
        .cashOperationTypes = [this] { return cash_->cashOperationTypes(); },
    };
    till_ = new TillArea(*this, std::move(tillNeighbours), this);
    connect(till_, &TillArea::changed, this, &PosController::changed);
    delivery_ = new DeliveryArea(*this, this);
    preordersArea_ = new PreordersArea(*lists_,
                                       PreordersArea::ReadyTimeReads{
                                           .settings = [this] { return ertSettings(); },
                                           .norms = [this] { return ertNorms(); },
                                           .branch = [this] { return branchSettings(); },
                                       },
                                       this);
    connect(preordersArea_, &PreordersArea::changed, this, &PosCore::changed);
    cancellation_ = new CancellationArea(*placed_, *lists_, this);
    connect(cancellation_, &CancellationArea::changed, this, &PosController::changed);
    connect(payments_.get(), &PaymentsArea::changed, this, &PosController::changed);
    api_->setOperationKeys(std::make_shared<OperationKeys>(prefs_));
    api_->setLanguage(language_);
    connect(language_, &kaldro::KaldroLanguage::changed, this, [this] { fireAndForget(languageChanged()); });
    installClientCallbacks();
    connect(delivery_, &DeliveryArea::changed, this, &PosController::changed);
}

PosController::~PosController() {
    // the client outlives the controller and must not call into it any more
    api_->onError = nullptr;
    api_->onOffline = nullptr;
    api_->onSessionEnded = nullptr;
    api_->onModuleDisabled = nullptr;
}

void PosController::installClientCallbacks() {
    api_->onModuleDisabled = [this] { fireAndForget(refreshModules()); };
    api_->onError = [this](const ApiException &error) {
        const std::optional<QString> rule = error.rule();
        if (rule == QLatin1StringView("SHIFT_REQUIRED"))
            till_->setShiftRequired(true);
        else if (rule == QLatin1StringView("TILL_SESSION_REQUIRED"))
            till_->setSessionRequired(true);
        if (error.code() == QLatin1StringView("OFFLINE_UNAVAILABLE") ||
            error.code() == QLatin1StringView("OFFLINE_UNCERTAIN"))
            linkLost();
    };
    api_->onOffline = [this] {
        linkLost();
        if (onBranchEdge()) fireAndForget(leaveSilentEdge());
    };
    api_->onSessionEnded = [this] { fireAndForget(sessionEnded()); };
}

PosScreenModeChoice &PosController::screenMode() {
    if (!screenMode_) {
        screenModeStore_ = std::make_unique<LanguageStore>(*prefs_);
        screenMode_ = new PosScreenModeChoice(*screenModeStore_, this);
    }
    return *screenMode_;
}


QCoro::Task<void> PosController::languageChanged() {
    if (restaurant_ && api_->session()) {
        const QString restaurantId = restaurant_->id;
        try {
            co_await reloadMenu();
            co_await loadPaymentMethods(restaurantId);
            co_await till_->refreshTillShift();
        } catch (...) {
            // the screens keep what they had; the next change or open tries again
        }
    }
    notify();
}

QCoro::Task<void> PosController::sessionEnded() {
    if (!userId_) co_return;
    co_await logout();
    co_await refreshDevice();
}

kaldro::KaldroLanguage::SendToServer PosController::languagePush() {
    // a plain function that starts a member task: the closure may be dropped while it runs
    return [this](QString code) { return pushLanguage(std::move(code)); };
}

QCoro::Task<void> PosController::pushLanguage(QString code) {
    if (!api_->session()) co_return;
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("language"), code);
    co_await api_->put(QStringLiteral("/me/language"), JsonBody(body));
}



}  // namespace tolvu
