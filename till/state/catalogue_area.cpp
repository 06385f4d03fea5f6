// The open branch's catalogue and settings, the site-accept mode, stop lists, and the realtime
// events that reload them.

#include "till/state/catalogue_area.h"

#include "till/api/realtime_io.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

namespace tolvu {

namespace {

// Each matching event restarts this wait, so three events 100 ms apart lead to one reload, 300 ms
// after the last.
constexpr std::chrono::milliseconds eventQuiet{300};
// The wait between a lost stream and the next attempt to open one.
constexpr std::chrono::milliseconds reconnectAfter{5000};

// Reads a menu answer (on a worker: a big menu takes a while); nothing when its text is `seen`.
std::optional<Menu> readMenu(const QByteArray &text, const std::optional<QByteArray> &seen) {
    // The bytes are compared before any parsing, so an unchanged menu costs one comparison. An
    // empty result means "same text"; with no `seen` the menu is read whatever it holds.
    if (seen && *seen == text) return std::nullopt;
    const QString what = QStringLiteral("/menu");
    Menu menu = Menu::fromJson(json::answerObject(json::parse(text, what), what));
    menu.searchIndex();  // made here, so that no keystroke waits for it on the UI thread
    return menu;
}

// Shared by the till menu ("POS") and the aggregator's view ("AGGREGATOR"), whose caller appends
// the aggregator's code as a third parameter.
Query menuQuery(const QString &restaurantId, const char *channel) {
    return Query{{QStringLiteral("restaurantId"), restaurantId},
                 {QStringLiteral("channel"), QString::fromLatin1(channel)}};
}

// loadPaymentMethods() leaves such entries out of the methods and the offered types, but keeps
// them in paymentTypes_.
bool isCallback(const QString &mode) { return mode == u"CALLBACK"; }

}  // namespace

CatalogueArea::CatalogueArea(PosCore &core, const OrderArea &order, const TillArea &till, Neighbours neighbours,
                             QObject *parent)
    : QObject(parent), core_(core), order_(order), till_(till), neighbours_(std::move(neighbours)) {}

// Defined here because the header only forward-declares TillRealtime, and the unique_ptr needs the
// full type to delete it.
CatalogueArea::~CatalogueArea() = default;

// The menu and its text go back as a pair, since a quiet refresh judges the menu by the text. One
// signal follows once all three are in place.
void CatalogueArea::restore(Kept kept) {
    settings_ = std::move(kept.settings);
    menuText_ = std::move(kept.menuText);
    menu_ = std::move(kept.menu);
    notify();
}

// Both go together: a text left behind would match the next quiet answer, and the till would stay
// without a menu. No signal is sent from here.
void CatalogueArea::dropMenu() {
    menu_.reset();
    menuText_.reset();
}

// ---- menu ----

QCoro::Task<bool> CatalogueArea::fetchMenu(bool forced) {
    // The branch and the request number are fixed before the first wait, as either can change
    // during it. If request 4 starts while 3 is waiting, 3 finds menuRequest_ at 4 and gives up,
    // whichever answer arrives first.
    const QString asked = core_.restaurant()->id;
    const quint64 request = ++menuRequest_;
    const Query query = menuQuery(asked, "POS");
    const QByteArray text = co_await core_.api().getText(QStringLiteral("/menu"), query);
    // the cashier signed out or opened another branch meanwhile: that menu is not theirs; and a
    // newer request's answer wins over this one
    const auto current = [&] { return core_.restaurant() && core_.restaurant()->id == asked && menuRequest_ == request; };
    if (!current()) co_return false;
    // a quiet refresh neither reads nor announces an unchanged text
    const std::optional<QByteArray> seen = forced ? std::nullopt : menuText_;
    // Handed over in a box: the worker's outcome keeps a copy of its result until the event that
    // brought it back is gone, and a copy of the menu itself would be the last to free some of it.
    using Read = std::shared_ptr<std::optional<Menu>>;
    // The lambda holds its own copies of both texts, so the worker reads no member that the UI
    // thread may change meanwhile.
    auto read = [text, seen] { return std::make_shared<std::optional<Menu>>(readMenu(text, seen)); };  // named: see async.h
    const Read box = co_await onWorker(std::move(read));
    // Reading on the worker was a second wait, so the branch and the request number are checked
    // again. An empty box means the text was the one already held.
    if (!current() || !*box) co_return false;
    std::optional<QByteArray> formerText = std::exchange(menuText_, text);
    std::optional<Menu> former = std::exchange(menu_, std::move(**box));
    // A moved-from optional still holds a value; the reset destroys it, so whoever shares the box
    // later has nothing left to free.
    box->reset();
    notify();
    // a big menu's many small parts, and the text it was read from, are freed on a worker too
    // (a screen still holding the former menu keeps its share)
    auto drop = [former = std::move(former), formerText = std::move(formerText)]() mutable {
        former.reset();
        formerText.reset();
    };
    fireAndForget(onWorker(std::move(drop)));
    co_return true;
}

QCoro::Task<void> CatalogueArea::refreshMenu() {
    if (!core_.restaurant()) co_return;
    try {
        co_await fetchMenu(false);
    } catch (...) {
        // the till keeps selling from the menu it has
    }
    // Runs even when the till menu was unchanged or its request failed, because the aggregator's
    // view comes from a request of its own.
    if (aggregatorCode()) co_await loadAggregatorMenu();
}

// Forced: the text is read and announced even when it equals the one held, and a failure reaches
// the caller.
QCoro::Task<void> CatalogueArea::reloadMenu() {
    core_.openBranchId();  // fails when no branch is open
    const bool took = co_await fetchMenu(true);
    // False here means the answer was overtaken by a newer request or another branch. The popular
    // row loads on its own, since its failures are swallowed there and need no one waiting.
    if (took) fireAndForget(reloadPopular());
}

QCoro::Task<void> CatalogueArea::reloadPopular() {
    if (!core_.restaurant()) co_return;
    const QString asked = core_.restaurant()->id;
    try {
        const Query query{{QStringLiteral("restaurantId"), asked}};
        const QList<QJsonObject> items = co_await core_.api().getItems(QStringLiteral("/menu/popular"), query);
        QStringList ids;
        for (const QJsonObject &item : items) ids.append(json::text(item, "productId"));
        // These ids belong to the branch they were asked for; after a sign-out or a change of
        // branch they are thrown away.
        if (!core_.restaurant() || core_.restaurant()->id != asked) co_return;
        popular_ = ids;
        notify();
    } catch (...) {
        // the popular row keeps what it showed
    }
}

// An order at the till decides alone: if it is not an aggregator's, the result is nothing, even
// with an aggregator pending. The pending choice counts only while there is no order.
std::optional<QString> CatalogueArea::aggregatorCode() const {
    const std::optional<Order> &current = order_.current();
    if (current) {
        if (!current->aggregatorOrder) return std::nullopt;
        return current->aggregatorOrder->aggregator;
    }
    return order_.pendingAggregator();
}

// Looks in the loaded list first. If the code is not there, for instance because the list was not
// loaded yet, the title comes from the order, and without an order the code serves as its own
// title.
std::optional<TillAggregator> CatalogueArea::orderAggregatorInfo() const {
    const std::optional<QString> code = aggregatorCode();
    if (!code) return std::nullopt;
    for (const TillAggregator &aggregator : aggregators_)
        if (aggregator.code == *code) return aggregator;
    const std::optional<Order> &current = order_.current();
    const QString title = current && current->aggregatorOrder ? current->aggregatorOrder->title : *code;
    return TillAggregator{*code, title};
}

// Falls back to the till menu while the aggregator's view is not loaded, and gives null when there
// is no menu either. The pointer leads into a member that a reload or a drop replaces, so do not
// keep it across a co_await.
const Menu *CatalogueArea::saleMenu() const {
    if (aggregatorCode() && aggregatorMenu_) return &*aggregatorMenu_;
    return menu_ ? &*menu_ : nullptr;
}

QCoro::Task<void> CatalogueArea::loadAggregatorMenu() {
    const std::optional<QString> code = aggregatorCode();
    // The view is built on top of the till menu, so without one there is nothing to build from and
    // no request is made.
    if (!code || !core_.restaurant() || !menu_) {
        aggregatorMenu_.reset();
        co_return;
    }
    const QString restaurantId = core_.restaurant()->id;
    // A copy, because menu_ may be dropped or replaced while the request is under way.
    const Menu seen = *menu_;
    try {
        Query query = menuQuery(restaurantId, "AGGREGATOR");
        query.append({QStringLiteral("aggregator"), *code});
        const QJsonObject answer = json::answerObject(co_await core_.api().get(QStringLiteral("/menu"), query), "/menu");
        // Both the order's aggregator and the branch must still be the ones asked for; otherwise
        // the answer describes a menu for another sale and is ignored.
        if (aggregatorCode() != code || !core_.restaurant() || core_.restaurant()->id != restaurantId) co_return;
        const TillAggregator info = orderAggregatorInfo().value_or(TillAggregator{*code, *code});
        const QString note = core_.strings().hiddenAtAggregator(info.code, info.title);
        // Prefers the menu held now, which a reload may have renewed during the request; the copy
        // is used only if that menu was dropped.
        aggregatorMenu_ = (menu_ ? *menu_ : seen).forAggregator(answer, note);
    } catch (...) {
        // the order screen falls back to the till menu
        aggregatorMenu_.reset();
    }
    notify();
}

// ---- settings and payment methods ----

QCoro::Task<void> CatalogueArea::refreshSettings() {
    // The steps run one after another, and the branch is checked again between them, so that a
    // refresh begun for one branch does not go on loading for the next.
    if (!core_.restaurant()) co_return;
    const QString opened = core_.restaurant()->id;
    const auto stillOpen = [this, opened] { return core_.restaurant() && core_.restaurant()->id == opened; };
    co_await neighbours_.refreshModules();
    try {
        co_await loadPaymentMethods(opened);
        if (stillOpen()) notify();
    } catch (...) {
        // the till keeps the payment types it had
    }
    // These two catch their own failures, so they stand outside the try, and they run even when
    // the payment methods could not be loaded.
    if (stillOpen()) co_await loadAggregators();
    if (stillOpen()) co_await refreshBranch();
}

// Everything is built in local lists and stored at the end with no wait in between, so a failed or
// unreadable answer leaves the four former lists whole. It sends no changed(); that is left to the
// caller.
QCoro::Task<void> CatalogueArea::loadPaymentMethods(QString restaurantId) {
    const Query query{{QStringLiteral("restaurantId"), restaurantId}};
    const QJsonObject answer =
        json::answerObject(co_await core_.api().get(QStringLiteral("/payment-methods"), query), "/payment-methods");
    QList<PaymentMethod> methods;
    for (const PaymentMethod &method : json::list(answer, "items", PaymentMethod::fromJson))
        if (!isCallback(method.mode)) methods.append(method);
    QStringList courier;
    // The key's presence decides, not its contents: an empty "courier" list leaves couriers no
    // method, while a missing key gives them every method kept above.
    if (answer.contains(QLatin1StringView("courier"))) {
        courier = json::texts(answer, "courier");
    } else {
        for (const PaymentMethod &method : methods) courier.append(method.method);
    }
    QList<PaymentType> types;
    // Same rule as for couriers: without "types" in the answer, one type is made from each kept
    // method.
    if (answer.contains(QLatin1StringView("types"))) {
        types = json::list(answer, "types", PaymentType::fromJson);
    } else {
        for (const PaymentMethod &method : methods) types.append(PaymentType::ofMethod(method, core_.strings()));
    }
    // paymentTypes_ keeps the full list, callback types included; only this one is meant for
    // offering to the cashier.
    QList<PaymentType> offered;
    for (const PaymentType &type : types)
        if (!isCallback(type.mode)) offered.append(type);
    paymentMethods_ = methods;
    courierMethods_ = courier;
    paymentTypes_ = types;
    offeredPaymentTypes_ = offered;
}

QCoro::Task<void> CatalogueArea::loadAggregators() {
    // The query names no branch, so the branch is remembered here and compared afterwards. Two
    // empty values are equal, so a list loaded with no branch open is kept if none was opened
    // meanwhile.
    const std::optional<QString> opened = core_.restaurant() ? std::optional<QString>(core_.restaurant()->id) : std::nullopt;
    try {
        const Query query{{QStringLiteral("till"), QStringLiteral("true")}};
        QList<TillAggregator> aggregators =
            co_await core_.api().getItems(QStringLiteral("/aggregators"), query, TillAggregator::fromJson);
        const std::optional<QString> now = core_.restaurant() ? std::optional<QString>(core_.restaurant()->id) : std::nullopt;
        if (now != opened) co_return;
        aggregators_ = aggregators;
        notify();
    } catch (...) {
        // the aggregator choice keeps what it offered
    }
}

// Only reads and returns; storing and announcing the settings is left to refreshBranch().
QCoro::Task<QJsonObject> CatalogueArea::branchSettings() {
    const QString path = PosCore::branchPath(core_.openBranchId(), "/settings");
    co_return json::answerObject(co_await core_.api().get(path), "branch settings");
}

QCoro::Task<void> CatalogueArea::refreshBranch() {
    try {
        QJsonObject settings = co_await branchSettings();
        settings_ = std::move(settings);
        notify();
    } catch (...) {
        // the till keeps the settings it had
    }
}

// False until settings have been read. Either setting is enough: with orderReadyBy "TILL" the
// answer is true whatever the kitchen mode. A missing key reads as an empty string and matches
// nothing.
bool CatalogueArea::printOnly() const {
    if (!settings_) return false;
    const QString kitchenMode = settings_->value(QLatin1StringView("kitchenMode")).toString();
    return kitchenMode == u"PRINT_ONLY" || kitchenMode == u"MIXED" ||
           settings_->value(QLatin1StringView("orderReadyBy")).toString() == u"TILL";
}

bool CatalogueArea::cashSlipPrint() const { return settings_ && json::flag(*settings_, "cashSlipPrint"); }

// Types of kind "AGGREGATOR" are left out only when the shift's rule is on and the order is not
// from an aggregator. No order at all counts as not from one.
QList<PaymentType> CatalogueArea::paymentTypesFor(const std::optional<Order> &order) const {
    if (!till_.aggregatorPaymentOrdersOnly() || (order && order->source == u"AGGREGATOR")) return offeredPaymentTypes_;
    QList<PaymentType> out;
    for (const PaymentType &type : offeredPaymentTypes_)
        if (type.kind != u"AGGREGATOR") out.append(type);
    return out;
}

// ---- site-accept mode ----

void CatalogueArea::applySiteAccept(const QJsonObject &answer) {
    siteManual_ = json::optBoolean(answer, "manual");
    // An answer without this number keeps the former value, 5 at the start, whereas the other two
    // fields are overwritten by each answer.
    if (const std::optional<qint64> late = json::optWholeNumber(answer, "lateAfterMinutes"))
        lateAfterMinutes_ = int(*late);
    canChangeSiteAccept_ = json::flag(answer, "canChange");
    notify();
}

QCoro::Task<void> CatalogueArea::refreshSiteAccept() {
    if (!core_.restaurant()) co_return;
    try {
        const QString path = PosCore::branchPath(core_.restaurant()->id, "/site-accept-mode");
        applySiteAccept(json::answerObject(co_await core_.api().get(path), "site-accept mode"));
    } catch (...) {
        // the switch keeps its state until the next read
    }
}

QCoro::Task<bool> CatalogueArea::setSiteManual(bool manual) { return core_.withBusy(putSiteManual(manual)); }

QCoro::Task<bool> CatalogueArea::putSiteManual(bool manual) {
    const QString path = PosCore::branchPath(core_.openBranchId(), "/site-accept-mode");
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("manual"), manual);
    applySiteAccept(json::answerObject(co_await core_.api().put(path, JsonBody(body)), "site-accept mode"));
    // Compares with what the server answered, not with what was sent. An unknown mode equals
    // neither true nor false, so it gives false.
    co_return siteManual_ == manual;
}

// ---- stop lists ----

QCoro::Task<QJsonValue> CatalogueArea::putStop(QString path, std::optional<QString> reason, bool stop) {
    OrderedJsonObject body =
        OrderedJsonObject()
            .insert(QStringLiteral("restaurantId"), core_.openBranchId())
            .insert(QStringLiteral("status"), stop ? QStringLiteral("STOP_LIST") : QStringLiteral("ACTIVE"));
    if (reason) body.insert(QStringLiteral("reason"), *reason);
    const QJsonValue answer = co_await core_.api().put(path, JsonBody(body));
    // Awaited before the answer is handed on, so the caller resumes with the reloaded menu in
    // place, unless a newer request or another branch overtook it.
    co_await reloadMenu();
    co_return answer;
}

QCoro::Task<void> CatalogueArea::setDishStop(QString variantId, std::optional<QString> reason, bool stop) {
    const QString path =
        QStringLiteral("/product-variants/") + pathSegment(variantId) + QStringLiteral("/availability");
    co_await putStop(path, std::move(reason), stop);
}

QCoro::Task<int> CatalogueArea::setCategoryStop(QString categoryId, std::optional<QString> reason, bool stop) {
    const QString path =
        QStringLiteral("/menu-categories/") + pathSegment(categoryId) + QStringLiteral("/availability");
    const QJsonValue answer = co_await putStop(path, std::move(reason), stop);
    const QJsonValue changed = answer.toObject().value(QLatin1StringView("changed"));
    // Counts the entries of the "changed" array; an answer without such an array counts as 0.
    co_return changed.isArray() ? int(changed.toArray().size()) : 0;
}

QCoro::Task<void> CatalogueArea::setModifierStop(QString modifierId, std::optional<QString> reason, bool stop) {
    const QString path = QStringLiteral("/modifiers/") + pathSegment(modifierId) + QStringLiteral("/availability");
    co_await putStop(path, std::move(reason), stop);
}

// ---- live updates ----

QUrl CatalogueArea::realtimeUrl(const QString &serverUrl) {
    QUrl url(serverUrl);
    // Only the scheme and the path are set, so host, port and query stay as they were. Slashes at
    // the end are cut first: "/api//" becomes "/api/realtime", and an empty path "/realtime".
    url.setScheme(url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + QStringLiteral("/realtime"));
    return url;
}

bool CatalogueArea::eventsReconnecting() const { return reconnectTimer_ && reconnectTimer_->isActive(); }

void CatalogueArea::listenEvents() {
    const std::optional<QString> token = neighbours_.deviceToken();
    if (!token || eventSubscription_) return;
    CoreApi *api = &core_.api();
    // Asks the api for the pin at each call instead of copying it now, so a pin that changes later
    // is still picked up. It holds a bare pointer, so the api must outlive the stream.
    PinSource pin = [api] { return api->pin(); };
    eventSubscription_ = tillRealtime(realtimeUrl(api->serverUrl()), *token, std::move(pin));
    connect(eventSubscription_.get(), &TillRealtime::received, this, &CatalogueArea::onEvent);
    connect(eventSubscription_.get(), &TillRealtime::ended, this, [this] { eventsLost(); });
    // Started last, with both signals connected, so that neither an early event nor an early end
    // is missed.
    eventSubscription_->start();
}

// Destroys the stream on the spot, so it must not be called from one of the stream's own signals;
// eventsLost() covers that case.
void CatalogueArea::stopEvents() {
    if (!eventSubscription_) return;
    eventSubscription_->stop();
    eventSubscription_.reset();
}

void CatalogueArea::eventsLost() {
    // the stream is inside its own signal: let it finish before it goes
    if (eventSubscription_) eventSubscription_.release()->deleteLater();
    // Releasing the stream has emptied eventSubscription_, without which listenEvents() would
    // return at its guard when this timer fires. The timer is made once and reused, so its signal
    // is connected a single time.
    if (!reconnectTimer_) {
        reconnectTimer_ = core_.timers().timer(reconnectAfter, this, true);
        connect(reconnectTimer_, &QTimer::timeout, this, [this] { listenEvents(); });
    }
    reconnectTimer_->start();
}

void CatalogueArea::onEvent(const QJsonObject &event) {
    if (event.value(QLatin1StringView("type")).toString() != u"event") return;
    // Events of other branches are ignored, as are those that come while no branch is open.
    if (!core_.restaurant() || event.value(QLatin1StringView("restaurantId")).toString() != core_.restaurant()->id) return;
    const QString name = event.value(QLatin1StringView("event")).toString();
    static const QStringList menuEvents{QStringLiteral("ProductAvailabilityChanged"),
                                        QStringLiteral("ModifierAvailabilityChanged"),
                                        QStringLiteral("ProductCompositionChanged"), QStringLiteral("PriceChanged")};
    static const QStringList settingsEvents{QStringLiteral("PaymentTypeChanged"), QStringLiteral("HoursChanged")};
    if (menuEvents.contains(name)) {
        // Starting a running timer begins its wait again, which merges a burst into one reload.
        // Menu and settings have separate timers, so events of one kind do not put off the other's
        // reload.
        if (!menuDebounce_) {
            menuDebounce_ = core_.timers().timer(eventQuiet, this, true);
            connect(menuDebounce_, &QTimer::timeout, this, [this] { fireAndForget(refreshMenu()); });
        }
        menuDebounce_->start();
    } else if (settingsEvents.contains(name)) {
        if (!settingsDebounce_) {
            settingsDebounce_ = core_.timers().timer(eventQuiet, this, true);
            connect(settingsDebounce_, &QTimer::timeout, this, [this] { fireAndForget(refreshSettings()); });
        }
        settingsDebounce_->start();
    }
}

}  // namespace tolvu
