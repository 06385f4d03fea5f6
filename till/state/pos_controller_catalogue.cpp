// The open branch's catalogue and settings, the site-accept mode, stop lists, and the realtime
// events that reload them.

#include "till/api/realtime_io.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

namespace tolvu {

namespace {

// How long menu or settings events must stay quiet before the reload. Each event restarts the
// wait: events at 0, 100 and 200 ms lead to a reload at 500 ms, not to three of them.
constexpr std::chrono::milliseconds eventQuiet{300};
// The pause between the end of the event stream and the next attempt to open it, so that a server
// that is down is not called in a tight loop.
constexpr std::chrono::milliseconds reconnectAfter{5000};

// Reads a menu answer (on a worker: a big menu takes a while); nothing when its text is `seen`.
std::optional<Menu> readMenu(const QByteArray &text, const std::optional<QByteArray> &seen) {
    // The raw bytes are compared, which spares the parsing when nothing changed. An unreadable
    // text is a different matter: it throws and does not come back as nullopt.
    if (seen && *seen == text) return std::nullopt;
    const QString what = QStringLiteral("/menu");
    Menu menu = Menu::fromJson(json::answerObject(json::parse(text, what), what));
    menu.searchIndex();  // made here, so that no keystroke waits for it on the UI thread
    return menu;
}

Query menuQuery(const QString &restaurantId, const char *channel) {
    return Query{{QStringLiteral("restaurantId"), restaurantId},
                 {QStringLiteral("channel"), QString::fromLatin1(channel)}};
}

bool isCallback(const QString &mode) { return mode == u"CALLBACK"; }

}  // namespace

// ---- menu ----

QCoro::Task<bool> PosController::fetchMenu(bool forced) {
    // Returns true only when a new menu was put in place; an outdated or unchanged answer gives
    // false, and a failed request throws. restaurant_ is read without a check, so callers must
    // make sure that a branch is open.
    const QString asked = restaurant_->id;
    // The number tells overlapping requests apart. If request 4 is still under way when 5 starts,
    // menuRequest_ is 5, and the answer to 4 is dropped whichever arrives first.
    const quint64 request = ++menuRequest_;
    const Query query = menuQuery(asked, "POS");
    const QByteArray text = co_await api_->getText(QStringLiteral("/menu"), query);
    // the cashier signed out or opened another branch meanwhile: that menu is not theirs; and a
    // newer request's answer wins over this one
    const auto current = [&] { return restaurant_ && restaurant_->id == asked && menuRequest_ == request; };
    if (!current()) co_return false;
    // a quiet refresh neither reads nor announces an unchanged text
    const std::optional<QByteArray> seen = forced ? std::nullopt : menuText_;
    auto read = [text, seen] { return readMenu(text, seen); };  // named: see async.h
    std::optional<Menu> menu = co_await onWorker(std::move(read));
    // Checked a second time because the parsing on the worker is another wait, during which the
    // branch or the newest request may have changed.
    if (!current() || !menu) co_return false;
    // The text is remembered only once its menu has been read and accepted. Were it stored
    // earlier, a text that failed to parse would count as already seen at the next quiet refresh.
    menuText_ = text;
    std::optional<Menu> former = std::exchange(menu_, std::move(*menu));
    notify();
    // a big menu's many small parts are freed on a worker too (a screen still holding the former
    // menu keeps its share)
    auto drop = [former = std::move(former)]() mutable { former.reset(); };
    // Nobody waits for the freeing: the new menu is already in place and announced.
    fireAndForget(onWorker(std::move(drop)));
    co_return true;
}

QCoro::Task<void> PosController::refreshMenu() {
    if (!restaurant_) co_return;
    try {
        co_await fetchMenu(false);
    } catch (...) {
        // the till keeps selling from the menu it has
    }
    // The aggregator's menu comes from a query of its own, so it is fetched even when the till's
    // menu came back unchanged or failed to load.
    if (aggregatorCode()) co_await loadAggregatorMenu();
}

QCoro::Task<void> PosController::reloadMenu() {
    openBranchId();  // fails when no branch is open
    // Forced, so the menu is read and announced even if its text is the same. Unlike in
    // refreshMenu, a failure reaches the caller.
    const bool took = co_await fetchMenu(true);
    // The popular row is loaded in the background, so the caller gets the menu without waiting for
    // it, and only when this request's menu was the one taken.
    if (took) fireAndForget(reloadPopular());
}

QCoro::Task<void> PosController::reloadPopular() {
    if (!restaurant_) co_return;
    const QString asked = restaurant_->id;
    try {
        const Query query{{QStringLiteral("restaurantId"), asked}};
        const QList<QJsonObject> items = co_await api_->getItems(QStringLiteral("/menu/popular"), query);
        // The ids are gathered aside and stored in one go after the branch check. An item that
        // cannot be read therefore leaves the whole former row in place, not a part of the new
        // one.
        QStringList ids;
        for (const QJsonObject &item : items) ids.append(json::text(item, "productId"));
        if (!restaurant_ || restaurant_->id != asked) co_return;
        popular_ = ids;
        notify();
    } catch (...) {
        // the popular row keeps what it showed
    }
}

std::optional<QString> PosController::aggregatorCode() const {
    const std::optional<Order> &current = order_->current();
    // An existing order decides alone: if it has no aggregator the result is nullopt, even when a
    // pending choice is set. The pending choice counts only while there is no order.
    if (current) {
        if (!current->aggregatorOrder) return std::nullopt;
        return current->aggregatorOrder->aggregator;
    }
    return order_->pendingAggregator();
}

std::optional<TillAggregator> PosController::orderAggregatorInfo() const {
    const std::optional<QString> code = aggregatorCode();
    if (!code) return std::nullopt;
    for (const TillAggregator &aggregator : aggregators_)
        if (aggregator.code == *code) return aggregator;
    // The order's aggregator may be absent from the offered list. The title is then taken from the
    // order, and when there is no order the code itself serves as the title, so a known code
    // always yields something to show.
    const std::optional<Order> &current = order_->current();
    const QString title = current && current->aggregatorOrder ? current->aggregatorOrder->title : *code;
    return TillAggregator{*code, title};
}

const Menu *PosController::saleMenu() const {
    // Falls back to the till's menu while the aggregator's is not loaded, and to null when there
    // is neither. The pointer leads into the controller's own member, which a reload replaces or
    // clears, so it must not be kept across a wait.
    if (aggregatorCode() && aggregatorMenu_) return &*aggregatorMenu_;
    return menu_ ? &*menu_ : nullptr;
}

QCoro::Task<void> PosController::loadAggregatorMenu() {
    const std::optional<QString> code = aggregatorCode();
    // The aggregator's menu is built from the till's, so without menu_ there is nothing to build
    // on. Clearing it here also sends saleMenu back to the till's menu once no aggregator is
    // chosen.
    if (!code || !restaurant_ || !menu_) {
        aggregatorMenu_.reset();
        co_return;
    }
    const QString restaurantId = restaurant_->id;
    // A copy is kept because menu_ may be emptied while the request is under way. When it is still
    // there, the current one is used below, so a menu refreshed meanwhile is not lost.
    const Menu seen = *menu_;
    try {
        Query query = menuQuery(restaurantId, "AGGREGATOR");
        query.append({QStringLiteral("aggregator"), *code});
        const QJsonObject answer = json::answerObject(co_await api_->get(QStringLiteral("/menu"), query), "/menu");
        // If the choice or the branch changed during the request, the answer belongs to neither,
        // and aggregatorMenu_ is left to whoever made the change.
        if (aggregatorCode() != code || !restaurant_ || restaurant_->id != restaurantId) co_return;
        const TillAggregator info = orderAggregatorInfo().value_or(TillAggregator{*code, *code});
        const QString note = strings().hiddenAtAggregator(info.code, info.title);
        aggregatorMenu_ = (menu_ ? *menu_ : seen).forAggregator(answer, note);
    } catch (...) {
        // the order screen falls back to the till menu
        aggregatorMenu_.reset();
    }
    // Reached after a failure too, because dropping the aggregator's menu changes what saleMenu
    // returns and the screen has to follow.
    notify();
}

// ---- settings and payment methods ----

QCoro::Task<void> PosController::refreshSettings() {
    if (!restaurant_) co_return;
    const QString opened = restaurant_->id;
    const auto stillOpen = [this, opened] { return restaurant_ && restaurant_->id == opened; };
    co_await refreshModules();
    try {
        co_await loadPaymentMethods(opened);
        if (stillOpen()) notify();
    } catch (...) {
        // the till keeps the payment types it had
    }
    // Each load begins only if the same branch is still open after the wait before it.
    // loadAggregators and refreshBranch catch their own errors, so a failure in the first does not
    // keep the second from running.
    if (stillOpen()) co_await loadAggregators();
    if (stillOpen()) co_await refreshBranch();
}

QCoro::Task<void> PosController::loadPaymentMethods(QString restaurantId) {
    const Query query{{QStringLiteral("restaurantId"), restaurantId}};
    const QJsonObject answer =
        json::answerObject(co_await api_->get(QStringLiteral("/payment-methods"), query), "/payment-methods");
    QList<PaymentMethod> methods;
    for (const PaymentMethod &method : json::list(answer, "items", PaymentMethod::fromJson))
        if (!isCallback(method.mode)) methods.append(method);
    QStringList courier;
    // A "courier" key that is present is taken at its word, so an empty list means no methods for
    // couriers. Only when the key is missing do all methods left after the CALLBACK filter count.
    if (answer.contains(QLatin1StringView("courier"))) {
        courier = json::texts(answer, "courier");
    } else {
        for (const PaymentMethod &method : methods) courier.append(method.method);
    }
    QList<PaymentType> types;
    // Without a "types" key one payment type is made from each remaining method, so the rest of
    // the till can work with types alone.
    if (answer.contains(QLatin1StringView("types"))) {
        types = json::list(answer, "types", PaymentType::fromJson);
    } else {
        for (const PaymentMethod &method : methods) types.append(PaymentType::ofMethod(method, strings()));
    }
    // Two lists are kept: paymentTypes_ holds every type, offeredPaymentTypes_ leaves out the
    // CALLBACK ones. Of four types with one CALLBACK, the first has four entries and the second
    // three.
    QList<PaymentType> offered;
    for (const PaymentType &type : types)
        if (!isCallback(type.mode)) offered.append(type);
    // The members are set together at the end, with no wait between them. A request or parse that
    // fails earlier leaves all four as they were, so they never mix two answers.
    paymentMethods_ = methods;
    courierMethods_ = courier;
    paymentTypes_ = types;
    offeredPaymentTypes_ = offered;
}

QCoro::Task<void> PosController::loadAggregators() {
    // The branch is compared as an optional, so this also works with no branch open: nullopt
    // before and after counts as unchanged. If a branch was opened, closed or switched during the
    // request, the answer is dropped.
    const std::optional<QString> opened = restaurant_ ? std::optional<QString>(restaurant_->id) : std::nullopt;
    try {
        const Query query{{QStringLiteral("till"), QStringLiteral("true")}};
        QList<TillAggregator> aggregators =
            co_await api_->getItems(QStringLiteral("/aggregators"), query, TillAggregator::fromJson);
        const std::optional<QString> now = restaurant_ ? std::optional<QString>(restaurant_->id) : std::nullopt;
        if (now != opened) co_return;
        aggregators_ = aggregators;
        notify();
    } catch (...) {
        // the aggregator choice keeps what it offered
    }
}

QCoro::Task<QJsonObject> PosController::branchSettings() {
    const QString path = branchPath(openBranchId(), "/settings");
    co_return json::answerObject(co_await api_->get(path), "branch settings");
}

QCoro::Task<void> PosController::refreshBranch() {
    try {
        QJsonObject settings = co_await branchSettings();
        settings_ = std::move(settings);
        notify();
    } catch (...) {
        // the till keeps the settings it had
    }
}

bool PosController::printOnly() const {
    // Until the settings have been read the answer is false. After that any one of three values is
    // enough: kitchenMode PRINT_ONLY, kitchenMode MIXED, or orderReadyBy TILL. A missing key reads
    // as an empty string and matches none.
    if (!settings_) return false;
    const QString kitchenMode = settings_->value(QLatin1StringView("kitchenMode")).toString();
    return kitchenMode == u"PRINT_ONLY" || kitchenMode == u"MIXED" ||
           settings_->value(QLatin1StringView("orderReadyBy")).toString() == u"TILL";
}

bool PosController::cashSlipPrint() const { return settings_ && json::flag(*settings_, "cashSlipPrint"); }

QList<PaymentType> PosController::paymentTypesFor(const std::optional<Order> &order) const {
    // Types of kind AGGREGATOR are held back only when the till restricts them and the order did
    // not come from an aggregator. A missing order counts as not coming from one, so under that
    // restriction they are left out for it as well.
    if (!till_->aggregatorPaymentOrdersOnly() || (order && order->source == u"AGGREGATOR")) return offeredPaymentTypes_;
    QList<PaymentType> out;
    for (const PaymentType &type : offeredPaymentTypes_)
        if (type.kind != u"AGGREGATOR") out.append(type);
    return out;
}

// ---- site-accept mode ----

void PosController::applySiteAccept(const QJsonObject &answer) {
    // The manual state is overwritten by every answer, while lateAfterMinutes_ keeps its former
    // value when the answer has none.
    siteManual_ = json::optBoolean(answer, "manual");
    if (const std::optional<qint64> late = json::optWholeNumber(answer, "lateAfterMinutes"))
        lateAfterMinutes_ = int(*late);
    canChangeSiteAccept_ = json::flag(answer, "canChange");
    notify();
}

QCoro::Task<void> PosController::refreshSiteAccept() {
    if (!restaurant_) co_return;
    try {
        const QString path = branchPath(restaurant_->id, "/site-accept-mode");
        applySiteAccept(json::answerObject(co_await api_->get(path), "site-accept mode"));
    } catch (...) {
        // the switch keeps its state until the next read
    }
}

QCoro::Task<bool> PosController::setSiteManual(bool manual) { return withBusy(putSiteManual(manual)); }

QCoro::Task<bool> PosController::putSiteManual(bool manual) {
    const QString path = branchPath(openBranchId(), "/site-accept-mode");
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("manual"), manual);
    applySiteAccept(json::answerObject(co_await api_->put(path, JsonBody(body)), "site-accept mode"));
    // The result compares the state the server reported with the one asked for, so a request that
    // went through can still return false.
    co_return siteManual_ == manual;
}

// ---- stop lists ----

QCoro::Task<QJsonValue> PosController::putStop(QString path, std::optional<QString> reason, bool stop) {
    // The same body serves dishes, categories and modifiers; only the path differs. The status is
    // always written out, so lifting a stop is an explicit ACTIVE.
    OrderedJsonObject body =
        OrderedJsonObject()
            .insert(QStringLiteral("restaurantId"), openBranchId())
            .insert(QStringLiteral("status"), stop ? QStringLiteral("STOP_LIST") : QStringLiteral("ACTIVE"));
    if (reason) body.insert(QStringLiteral("reason"), *reason);
    const QJsonValue answer = co_await api_->put(path, JsonBody(body));
    // The menu is reloaded before the answer is returned, so the caller goes on with a menu
    // fetched after the change. An error in the reload also surfaces here, although the PUT has
    // already been answered.
    co_await reloadMenu();
    co_return answer;
}

QCoro::Task<void> PosController::setDishStop(QString variantId, std::optional<QString> reason, bool stop) {
    const QString path =
        QStringLiteral("/product-variants/") + pathSegment(variantId) + QStringLiteral("/availability");
    co_await putStop(path, std::move(reason), stop);
}

QCoro::Task<int> PosController::setCategoryStop(QString categoryId, std::optional<QString> reason, bool stop) {
    const QString path =
        QStringLiteral("/menu-categories/") + pathSegment(categoryId) + QStringLiteral("/availability");
    const QJsonValue answer = co_await putStop(path, std::move(reason), stop);
    // The count is the length of the "changed" array: two entries give 2. An answer without such
    // an array gives 0, not an error.
    const QJsonValue changed = answer.toObject().value(QLatin1StringView("changed"));
    co_return changed.isArray() ? int(changed.toArray().size()) : 0;
}

QCoro::Task<void> PosController::setModifierStop(QString modifierId, std::optional<QString> reason, bool stop) {
    const QString path = QStringLiteral("/modifiers/") + pathSegment(modifierId) + QStringLiteral("/availability");
    co_await putStop(path, std::move(reason), stop);
}

// ---- live updates ----

QUrl PosController::realtimeUrl(const QString &serverUrl) {
    QUrl url(serverUrl);
    // The socket is encrypted exactly when the server's own address is: https becomes wss, and
    // anything else becomes ws.
    url.setScheme(url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    // Trailing slashes were cut so that none doubles up: a path of "/api//" becomes
    // "/api/realtime", and an empty one becomes "/realtime".
    url.setPath(path + QStringLiteral("/realtime"));
    return url;
}

bool PosController::eventsReconnecting() const { return reconnectTimer_ && reconnectTimer_->isActive(); }

void PosController::listenEvents() {
    // Needs the device token, and there is at most one stream at a time, so calling this again
    // while one exists does nothing.
    if (!deviceToken_ || eventSubscription_) return;
    CoreApi *api = api_;
    // A function is passed and not the pin itself, so the pin is asked for whenever the stream
    // needs it and not fixed now.
    PinSource pin = [api] { return api->pin(); };
    eventSubscription_ = tillRealtime(realtimeUrl(api_->serverUrl()), *deviceToken_, std::move(pin));
    // Both signals are connected before start(), so nothing sent early in the stream's life is
    // missed.
    connect(eventSubscription_.get(), &TillRealtime::received, this, &PosController::onEvent);
    connect(eventSubscription_.get(), &TillRealtime::ended, this, [this] { eventsLost(); });
    eventSubscription_->start();
}

void PosController::eventsLost() {
    // the stream is inside its own signal: let it finish before it goes
    if (eventSubscription_) eventSubscription_.release()->deleteLater();
    // The timer is made and connected once and reused afterwards; connecting it at each loss would
    // call listenEvents several times per timeout. Since release() left eventSubscription_ empty,
    // the guard in listenEvents lets the new attempt through.
    if (!reconnectTimer_) {
        reconnectTimer_ = timers_->timer(reconnectAfter, this, true);
        connect(reconnectTimer_, &QTimer::timeout, this, [this] { listenEvents(); });
    }
    reconnectTimer_->start();
}

void PosController::onEvent(const QJsonObject &event) {
    // Only messages of type "event" for the open branch pass; anything else, including events of
    // other branches, is ignored without an error.
    if (event.value(QLatin1StringView("type")).toString() != u"event") return;
    if (!restaurant_ || event.value(QLatin1StringView("restaurantId")).toString() != restaurant_->id) return;
    const QString name = event.value(QLatin1StringView("event")).toString();
    static const QStringList menuEvents{QStringLiteral("ProductAvailabilityChanged"),
                                        QStringLiteral("ModifierAvailabilityChanged"),
                                        QStringLiteral("ProductCompositionChanged"), QStringLiteral("PriceChanged")};
    static const QStringList settingsEvents{QStringLiteral("PaymentTypeChanged"), QStringLiteral("HoursChanged")};
    if (menuEvents.contains(name)) {
        // The timer is created at the first event and restarted by each later one, which puts off
        // the reload until the burst is over. Menu and settings have separate timers, so a run of
        // price changes does not delay a settings reload.
        if (!menuDebounce_) {
            menuDebounce_ = timers_->timer(eventQuiet, this, true);
            connect(menuDebounce_, &QTimer::timeout, this, [this] { fireAndForget(refreshMenu()); });
        }
        menuDebounce_->start();
    } else if (settingsEvents.contains(name)) {
        if (!settingsDebounce_) {
            settingsDebounce_ = timers_->timer(eventQuiet, this, true);
            connect(settingsDebounce_, &QTimer::timeout, this, [this] { fireAndForget(refreshSettings()); });
        }
        settingsDebounce_->start();
    }
}

}  // namespace tolvu
