// The delivery dialog's flows: the loads at opening, the point and its zone, the guest lookup,
// the address suggestions and the save sequence.

#include "till/ui/orders/delivery_dialog.h"

#include "till/api/core_api.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/map/zone_map.h"
#include "till/ui/orders/map_picker.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QTimer>

namespace tolvu {

using namespace kaldro;

namespace {

// These two values tell where the current point came from. The difference matters in
// addressEdited(): typing in the address drops a kSuggest point but leaves a kManual one in place.
const QString kManual = QStringLiteral("MANUAL");
const QString kSuggest = QStringLiteral("SUGGEST");

// One suggestion: its text, where it comes from, and its zone or what to do.
QWidget *suggestionRow(const AddressSuggestion &s, const Strings &texts, std::function<void()> onTap) {
    auto *row = new KaldroPressable;
    row->setBorderRadius(10);
    auto *content = new QWidget;
    auto *title = new KaldroText(s.text, [](const ThemeData &d) { return d.type.bodyMedium.withWeight(600); });
    title->setWordWrap(true);
    // An ambiguous address says so here even if it also names a source; only without candidates is
    // the source, with its marks if there are any, put into words.
    const std::optional<QString> second = s.candidates ? std::optional<QString>(texts.addressInSeveralPlaces())
                                                       : texts.addressSource(s.source.value_or(QString()),
                                                                             s.marks ? std::optional<int>(int(*s.marks))
                                                                                     : std::nullopt);
    KaldroText *where = nullptr;
    if (second && !second->isEmpty())
        where = new KaldroText(*second, [](const ThemeData &d) {
            return d.type.bodySmall.withColor(d.kaldro.neutrals.secondary);
        });
    QString trailing;
    QColor colour;
    if (s.candidates) {
        trailing = texts.onMap();
    } else if (s.zone) {
        trailing = s.zone->name;
        colour = map::zoneColour(s.zone->color);
    } else {
        trailing = texts.outsideZones();
    }
    // A default QColor is invalid, so the secondary neutral is used unless the suggestion has a
    // zone with a valid colour.
    auto *end = new KaldroText(trailing, [colour](const ThemeData &d) {
        return d.type.bodySmall.withWeight(600).withColor(colour.isValid() ? colour : d.kaldro.neutrals.secondary);
    });
    using namespace kaldro::layouting;
    Row{.spacing = 10,
        .margins = {10, 8, 10, 8},
        .items = {Cell{.item = Column{.spacing = 2, .items = {title, where}}, .stretch = 1},
                  Cell{.item = end, .align = Qt::AlignVCenter}}}
        .attachTo(content);
    row->setChild(content);
    row->setOnTap(std::move(onTap));
    return row;
}

}  // namespace

// Takes over the zone list and the minimum order together. A failed load returns early and leaves
// zonesLoaded_ untouched, so an empty zones_ with the flag set means that there really are no
// zones, not that they are still to come.
QCoro::Task<void> DeliveryDialog::loadZones() {
    QPointer<DeliveryDialog> self(this);
    if (!controller_) co_return;
    const std::optional<DeliveryArea::DeliveryZones> loaded = co_await guard(this, controller_->delivery().deliveryZones());
    if (!self || !loaded) co_return;
    zones_ = loaded->zones;
    zonesLoaded_ = true;
    minOrder_ = loaded->minOrder;
    sync();
}

QCoro::Task<void> DeliveryDialog::loadMap() {
    QPointer<DeliveryDialog> self(this);
    if (!controller_) co_return;
    std::optional<DeliveryMap> loaded;
    try {
        loaded = co_await controller_->delivery().deliveryMap();
    } catch (...) {
        // no embedded map then; the picker loads the map itself and shows its own failure
    }
    if (!self || !loaded) co_return;
    branchMap_ = std::move(loaded);
    sync();
}

QCoro::Task<void> DeliveryDialog::pickOnMap() {
    QPointer<DeliveryDialog> self(this);
    if (!controller_) co_return;
    std::optional<GeoPoint> start = point_;
    // With no point yet, the picker opens at the first of the places an ambiguous address may
    // mean.
    if (!start && candidates_ && !candidates_->isEmpty()) start = candidates_->first();
    const std::optional<GeoPoint> chosen = co_await MapPickerDialog::show(this, controller_, start);
    // Closing the picker without a choice changes nothing; the former point and its zone stay.
    if (!self || !chosen) co_return;
    co_await usePoint(*chosen, kManual);
}

// Marking ends and the dialog is redrawn before the zone lookup starts, so the view does not wait
// for the answer.
void DeliveryDialog::placePoint(GeoPoint point) {
    marking_ = false;
    sync();
    fireAndForget(usePoint(point, kManual));
}

// Looks up the zone of a point and only then writes the point, its source and its zone together,
// so the fields never mix two places. Each call takes a new number from points_: if one call takes
// 5 and the next 6, the answer to 5 is dropped whenever it arrives. Other code that replaces or
// drops the point must raise points_ too.
QCoro::Task<void> DeliveryDialog::usePoint(GeoPoint point, QString source) {
    QPointer<DeliveryDialog> self(this);
    if (!controller_) co_return;
    const quint64 mine = ++points_;
    // Two levels of optional: the outer one is empty when the lookup failed, the inner one when it
    // succeeded but the point lies in no zone. zoneUnknown_ keeps the two apart after locatedZone_
    // has flattened them.
    const std::optional<std::optional<DeliveryZone>> answer = co_await guard(this, controller_->delivery().locate(point));
    // a later point owns the fields now: this answer would describe another place
    if (!self || mine != points_) co_return;
    point_ = point;
    pointSource_ = source;
    locatedZone_ = answer.value_or(std::nullopt);
    zoneUnknown_ = !answer;
    located_ = true;
    sync();
}

// ---- the guest ----

QCoro::Task<void> DeliveryDialog::find() {
    QPointer<DeliveryDialog> self(this);
    if (!controller_) co_return;
    const std::optional<std::optional<QJsonObject>> answer = co_await guard(this, controller_->lookups().findCustomer(field("phone")->text()));
    if (!self) co_return;
    // A failed lookup and an unknown phone number end alike here: no guest, and the customer id of
    // an earlier guest is cleared, so later suggestion requests do not carry it.
    const std::optional<QJsonObject> guest = answer.value_or(std::nullopt);
    customerId_ = guest ? std::optional<QString>(guest->value(u"id").toString()) : std::nullopt;
    if (guest) {
        // filling_ is up while the code itself writes the fields. It comes down before any
        // co_await, so it never stays up while the dialog waits.
        filling_ = true;
        field("phone")->setText(guest->value(u"phone").toString());
        field("name")->setText(guest->value(u"name").toString());
        filling_ = false;
        savedAddresses_.clear();
        for (const QJsonValue &a : guest->value(u"addresses").toArray())
            if (a.isObject()) savedAddresses_.append(a.toObject());
        // The first saved address goes straight into the form. Its zone lookup is awaited too, so
        // lookedUp_ is set only after that, and the dialog may be gone by then.
        if (!savedAddresses_.isEmpty()) {
            co_await useAddress(savedAddresses_.first());
            if (!self) co_return;
        }
    }
    lookedUp_ = true;
    sync();
}

// Puts a saved address into the form and, if it carries coordinates, hands them to usePoint() for
// the zone. The address is taken by value because the coroutine outlives the caller's expression.
QCoro::Task<void> DeliveryDialog::useAddress(QJsonObject address) {
    const auto value = [&address](const char *key) { return address.value(QLatin1StringView(key)).toString(); };
    filling_ = true;
    // A key that the address lacks yields an empty text, so nothing of the previous address
    // remains in these fields.
    for (const char *key : {"street", "house", "apartment", "entrance", "floor", "comment"})
        field(QString::fromLatin1(key))->setText(value(key));
    field("search")->clear();
    filling_ = false;
    // A search still waiting for its delay is called off, since the text it would read has just
    // been cleared.
    if (searchTimer_) searchTimer_->stop();
    candidates_.reset();
    if (address.contains(u"intercomStatus")) intercom_ = value("intercomStatus");
    sync();
    bool latOk = false, lngOk = false;
    // Going through QVariant accepts a coordinate as a JSON number or as numeric text such as
    // "43.25". Text that is no number leaves its flag false, and no lookup is made.
    const double lat = address.value(u"latitude").toVariant().toDouble(&latOk);
    const double lng = address.value(u"longitude").toVariant().toDouble(&lngOk);
    if (address.contains(u"latitude") && address.contains(u"longitude") && latOk && lngOk) {
        // A saved point without a source counts as set by hand, so later edits of the address do
        // not drop it.
        const QString source = value("pointSource").isEmpty() ? kManual : value("pointSource");
        co_await usePoint(GeoPoint{lat, lng}, source);
    }
}

// ---- address suggestions ----

void DeliveryDialog::search() {
    // Each call restarts the one timer, so a request goes out only after a pause in the calls. The
    // text is read when the timer fires, not when search() is called.
    if (!controller_) return;
    if (!searchTimer_) {
        searchTimer_ = controller_->timers().timer(kSuggestDelay, this, true);
        connect(searchTimer_, &QTimer::timeout, this, [this] { runSearch(field("search")->text()); });
    }
    searchTimer_->start();
}

void DeliveryDialog::runSearch(QString text) {
    // A static function keeps its arguments in the coroutine's own frame; a lambda's captures
    // would die with the lambda while the request is still running. Text, customer and number are
    // therefore fixed at the start.
    struct Run {
        static QCoro::Task<void> go(QPointer<DeliveryDialog> self, QString text, std::optional<QString> customer,
                                    quint64 mine) {
            if (!self || !self->controller_) co_return;
            const std::optional<QList<AddressSuggestion>> found =
                co_await guard(self.data(), self->controller_->delivery().suggestAddress(text, customer));
            // the list shows the answer of the newest request
            if (!self || mine != self->searches_) co_return;
            // A failed request empties the list rather than leaving suggestions for an older text.
            self->suggestions_ = found.value_or(QList<AddressSuggestion>());
            self->showSuggestions();
            self->sync();
        }
    };
    fireAndForget(Run::go(QPointer<DeliveryDialog>(this), std::move(text), customerId_, ++searches_));
}

// Rebuilds the rows from suggestions_. takeAt() hands over the layout item but not its widget, so
// the two are disposed of separately.
void DeliveryDialog::showSuggestions() {
    auto *list = static_cast<QBoxLayout *>(suggestionList_->layout());
    while (QLayoutItem *item = list->takeAt(0)) {
        // Deletion is deferred because a tap on a row reaches this loop through pickSuggestion(),
        // while that row's own handler is still running.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const Strings &s = Strings::of();
    for (qsizetype i = 0; i < suggestions_.size(); ++i) {
        // Each handler holds its own copy, as pickSuggestion() clears suggestions_ while still
        // reading from its argument.
        const AddressSuggestion suggestion = suggestions_[i];
        QWidget *row = suggestionRow(suggestion, s, [this, suggestion] { pickSuggestion(suggestion); });
        addKey(row, QStringLiteral("suggestion-%1").arg(i));
        list->addWidget(row);
    }
}

// Takes text, point and zone from the suggestion in one go, with no zone lookup of its own. A
// point without a zone thus counts as located outside the zones, just as its row said; without a
// point nothing is located.
void DeliveryDialog::pickSuggestion(const AddressSuggestion &suggestion) {
    filling_ = true;
    field("street")->setText(suggestion.street);
    field("house")->setText(suggestion.house.value_or(QString()));
    field("search")->setText(suggestion.text);
    filling_ = false;
    if (searchTimer_) searchTimer_->stop();
    ++searches_;  // an answer still on its way is for text no longer there
    suggestions_.clear();
    showSuggestions();
    ++points_;  // and so is a zone answer for an earlier point
    point_ = suggestion.point;
    pointSource_ = suggestion.point ? std::optional<QString>(kSuggest) : std::nullopt;
    locatedZone_ = suggestion.zone;
    located_ = suggestion.point.has_value();
    zoneUnknown_ = false;
    candidates_ = suggestion.candidates;
    sync();
}

// A suggested point belongs to the suggested text, so it goes once the text is changed, and
// raising points_ keeps a running lookup from bringing a point back. A point set by hand stays,
// but the list of possible places goes in either case.
void DeliveryDialog::addressEdited() {
    candidates_.reset();
    if (pointSource_ == kSuggest) {
        ++points_;
        point_.reset();
        pointSource_.reset();
        locatedZone_.reset();
        located_ = false;
        zoneUnknown_ = false;
    }
}

// ---- saving ----

QCoro::Task<void> DeliveryDialog::save() {
    QPointer<DeliveryDialog> self(this);
    // saving_ turns a second press into nothing while the first save is running.
    if (saving_ || !controller_) co_return;
    saving_ = true;
    sync();
    // The result is false when a step failed: the dialog then stays open with its entries and can
    // be saved again. On success the route is popped and there is nothing left to redraw.
    const bool saved = co_await guard(this, saveSteps());
    if (!self) co_return;
    saving_ = false;
    if (saved && route_) {
        route_->pop();
        co_return;
    }
    sync();
}

// Sends the form as separate calls: address, comment, zone, payment. Nothing is rolled back if a
// later call throws, but a repeated save skips the comment, zone and payment that the order
// already has. Every entry is read before the first co_await; after that only pos is used and
// checked, not the dialog.
QCoro::Task<void> DeliveryDialog::saveSteps() {
    QPointer<DeliveryDialog> self(this);
    QPointer<PosController> pos = controller_;
    DeliveryDetails details;
    details.phone = field("phone")->text().trimmed();
    details.name = field("name")->text().trimmed();
    details.street = field("street")->text().trimmed();
    details.house = field("house")->text().trimmed();
    details.apartment = field("apartment")->text().trimmed();
    details.entrance = field("entrance")->text().trimmed();
    details.floor = field("floor")->text().trimmed();
    details.comment = field("comment")->text().trimmed();
    details.point = point_;
    details.pointSource = pointSource_;
    details.intercomStatus = intercom_;
    const QString comment = orderComment_->edit()->text().trimmed();
    const bool manual = manualZone_;
    const std::optional<QString> manualId = manualZoneId_;
    const QString reason = zoneReason_->edit()->text().trimmed();
    const std::optional<QString> pays = guestPays_;
    const std::optional<Money> change = Money::tryInput(changeFrom_->edit()->text());
    const std::optional<QString> changeText = change ? std::optional<QString>(change->toApi()) : std::nullopt;

    co_await pos->order().setDelivery(details);
    if (!pos) co_return;
    // The order is read again after each call that may have changed it, since the next comparison
    // must see the new state, such as the zone that goes with the new address.
    std::optional<Order> order = pos->order().current();
    if (comment != (order ? order->comment.value_or(QString()) : QString())) {
        co_await pos->order().setComment(comment);
        if (!pos) co_return;
        order = pos->order().current();
    }
    const std::optional<DeliveryZone> zone = order ? order->deliveryZone : std::nullopt;
    if (manual) {
        // Equal ids are not enough: if the order got zone A by its address and the cashier picks A
        // by hand, the call is still made, because the order's zone is not yet a manual one.
        if (manualId && !(zone && zone->id == *manualId && zone->manual())) {
            co_await pos->order().setDeliveryZone(manualId, reason);
            if (!pos) co_return;
            order = pos->order().current();
        }
    } else if (zone && zone->manual()) {
        // The manual choice was switched off while the order still has a hand-set zone, so no zone
        // and no reason are sent in its place.
        co_await pos->order().setDeliveryZone(std::nullopt, std::nullopt);
        if (!pos) co_return;
        order = pos->order().current();
    }
    const std::optional<QString> intended = order ? order->intendedPaymentMethod : std::nullopt;
    const std::optional<QString> orderChange = order ? order->cashChangeFrom : std::nullopt;
    // The change amount counts only for cash: with card on both sides, a leftover amount in the
    // field does not cause a call.
    const bool samePayment = pays == intended && (pays != u"CASH" || changeText == orderChange);
    if (samePayment) co_return;
    try {
        co_await pos->order().setGuestPayment(pays.value_or(QString()), changeText);
    } catch (const ApiException &e) {
        // The earlier steps have already gone through at this point, so the message speaks of the
        // payment alone instead of a failed save.
        throw UserTextError(Strings::of().guestPaymentNotSaved(e.userMessage()));
    }
}

}  // namespace tolvu
