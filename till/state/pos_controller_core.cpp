// The owner builds each area on the ones it needs and passes their changes on.

#include "till/state/pos_controller.h"

#include "till/api/operation_keys.h"
#include "till/api/realtime_io.h"
#include "till/core/exceptions.h"

namespace tolvu {

// Wires the till's areas together in two ways. An area taken by reference, such as order_ for
// drafts_, has to exist already, which fixes the order of construction. An area needed later or in
// a circle is reached through a lambda that captures this and reads the member when it is called.
// Errors, lost links and ended sessions reported by the API client come in through callbacks and
// end in session_ or till_. The check-in point and the screen mode choice are made on first use
// instead.
PosController::PosController(CoreApi &api, kaldro::KaldroLanguage &language, kaldro::NetworkJoin &networkJoin,
                             std::shared_ptr<SettingsStore> secrets, std::shared_ptr<PrefsStore> prefs,
                             const TimerFactory &timers, const Clock &clock, QObject *parent)
    : PosCore(api, language, std::move(secrets), std::move(prefs), timers, clock, parent),
      networkJoin_(&networkJoin),
      cash_(std::make_unique<CashArea>(*this, [this](QString path, JsonBody body, QString document) {
          // At this point print_ and the other areas are not built yet, so CashArea gets a
          // function to keep and call later, not a reference to what does the printing.
          return printOrPreview(std::move(path), std::move(body), std::move(document));
      })) {
    connect(cash_.get(), &CashArea::changed, this, &PosController::changed);
    print_ = std::make_unique<PrintArea>(*this);
    connect(print_.get(), &PrintArea::changed, this, &PosController::changed);
    payments_ = std::make_unique<PaymentsArea>(*this);
    // till_ is created further down. The lambda looks it up when cash moves, so PaymentsArea must
    // not call this while the constructor is still running.
    payments_->cashMoved = [this] { fireAndForget(till_->refreshTillShift()); };
    order_ = std::make_unique<OrderArea>(*this, *payments_);
    drafts_ = std::make_unique<DraftsArea>(*this, *order_);
    // Several of these functions lead to areas that do not exist yet (catalogue_, placed_,
    // lookups_). They have to capture this; a copy of the pointer taken here would stay unset
    // after the area is built.
    OrderArea::Neighbours neighbours;
    neighbours.loadAggregatorMenu = [this] { return catalogue_->loadAggregatorMenu(); };
    neighbours.hasAggregators = [this] { return !catalogue_->aggregators().isEmpty(); };
    neighbours.menuStale = [this] { fireAndForget(catalogue_->refreshMenu()); };
    neighbours.settingsStale = [this] { fireAndForget(catalogue_->refreshSettings()); };
    neighbours.sendToProduction = [this](QString orderId) { return placed_->sendToProduction(std::move(orderId)); };
    neighbours.newOrder = [this] { drafts_->newOrder(); };
    // Guest notes and the aggregator menu are held by other areas but belong to the order being
    // dropped, so a reset has to clear them there too.
    neighbours.orderReset = [this] {
        lookups_->clearGuestNotes();
        catalogue_->dropAggregatorMenu();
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
        .linkBack = [this] { session_->linkBack(); },
        .loadParked = [this] { return drafts_->loadParked(); },
        .printOrPreview = [this](QString path, JsonBody body,
                                 QString document) { return printOrPreview(std::move(path), std::move(body), std::move(document)); },
        .cashOperationTypes = [this] { return cash_->cashOperationTypes(); },
    };
    till_ = new TillArea(*this, std::move(tillNeighbours), this);
    connect(till_, &TillArea::changed, this, &PosController::changed);
    // Both dereferences happen now, so order_ and till_ must be built before this line. The
    // session is built after the catalogue and is therefore reached through functions.
    catalogue_ = new CatalogueArea(*this, *order_, *till_,
                                   CatalogueArea::Neighbours{
                                       .refreshModules = [this] { return session_->refreshModules(); },
                                       .deviceToken = [this] { return session_->deviceToken(); },
                                   },
                                   this);
    connect(catalogue_, &CatalogueArea::changed, this, &PosController::changed);
    // Takes four areas by reference and so follows all of them. The catalogue and the till call
    // back into it through lambdas, which is what breaks the circle.
    session_ = new SessionArea(*this, networkJoin, *catalogue_, *till_, *order_, *placed_, this);
    connect(session_, &SessionArea::changed, this, &PosController::changed);
    delivery_ = new DeliveryArea(*this, this);
    lookups_ = new LookupsArea(*this, this);
    connect(lookups_, &LookupsArea::changed, this, &PosController::changed);
    preordersArea_ = new PreordersArea(*lists_,
                                       PreordersArea::ReadyTimeReads{
                                           .settings = [this] { return lookups_->ertSettings(); },
                                           .norms = [this] { return lookups_->ertNorms(); },
                                           .branch = [this] { return catalogue_->branchSettings(); },
                                       },
                                       this);
    connect(preordersArea_, &PreordersArea::changed, this, &PosCore::changed);
    cancellation_ = new CancellationArea(*placed_, *lists_, this);
    connect(cancellation_, &CancellationArea::changed, this, &PosController::changed);
    connect(payments_.get(), &PaymentsArea::changed, this, &PosController::changed);
    // The prefs argument was moved into the base class in the initializer list, so the member has
    // to be used here.
    api_->setOperationKeys(std::make_shared<OperationKeys>(prefs_));
    api_->setLanguage(language_);
    connect(language_, &kaldro::KaldroLanguage::changed, this, [this] { fireAndForget(session_->languageChanged()); });
    // Comes after session_ and till_ are set, because the callbacks dereference both without a
    // check.
    installClientCallbacks();
    connect(delivery_, &DeliveryArea::changed, this, &PosController::changed);
}

PosController::~PosController() {
    // the client outlives the controller and must not call into it any more
    api_->onError = nullptr;
    // Each callback set in installClientCallbacks captures this, so one added there needs a
    // matching line here.
    api_->onOffline = nullptr;
    api_->onSessionEnded = nullptr;
    api_->onModuleDisabled = nullptr;
}

void PosController::installClientCallbacks() {
    api_->onModuleDisabled = [this] { fireAndForget(session_->refreshModules()); };
    api_->onError = [this](const ApiException &error) {
        const std::optional<QString> rule = error.rule();
        if (rule == QLatin1StringView("SHIFT_REQUIRED"))
            till_->setShiftRequired(true);
        else if (rule == QLatin1StringView("TILL_SESSION_REQUIRED"))
            till_->setSessionRequired(true);
        // Tested apart from the rules above because code and rule are separate fields: one error
        // can set a till flag and also report the lost link.
        if (error.code() == QLatin1StringView("OFFLINE_UNAVAILABLE") ||
            error.code() == QLatin1StringView("OFFLINE_UNCERTAIN"))
            session_->linkLost();
    };
    api_->onOffline = [this] {
        session_->linkLost();
        // The edge is checked after linkLost has run, so the decision rests on the state that call
        // leaves behind.
        if (session_->onBranchEdge()) fireAndForget(session_->leaveSilentEdge());
    };
    api_->onSessionEnded = [this] { fireAndForget(session_->sessionEnded()); };
}

CheckinPoint &PosController::point() {
    // Created on the first call and parented to the controller; later calls return the same
    // object.
    if (!point_) point_ = new CheckinPoint(*api_, secrets_, *timers_, *clock_, this);
    return *point_;
}

PosScreenModeChoice &PosController::screenMode() {
    if (!screenMode_) {
        // The choice is handed a reference to this store, so the store is made first and kept as a
        // member.
        screenModeStore_ = std::make_unique<LanguageStore>(*prefs_);
        screenMode_ = new PosScreenModeChoice(*screenModeStore_, this);
    }
    return *screenMode_;
}

}  // namespace tolvu
