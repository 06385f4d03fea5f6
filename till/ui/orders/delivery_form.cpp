/*
 * Derives the dialog's answers from the fields of one DeliveryForm without changing them. A zone
 * picked by hand goes before the zone of the point, and that before the zone of the order; the
 * total rests on this choice, and the change check and change steps rest on the total. valid()
 * gathers the reasons to refuse a save, while zoneLine() puts the zone's state into words. Nothing
 * is cached, so the methods can be called in any order.
 */
#include "till/ui/orders/delivery_form.h"

#include "till/i18n/strings.h"

namespace tolvu {

namespace {
const QString kManual = QStringLiteral("MANUAL");
const QString kManualZone = QStringLiteral("MANUAL_ZONE");
const QString kDot = QStringLiteral(" \u00B7 ");

QString feeText(const DeliveryZone &zone) { return zone.name + kDot + zone.fee.format(); }
}  // namespace

std::optional<DeliveryZone> DeliveryForm::zoneNow() const {
    if (manualZone) {
        for (const DeliveryZone &z : zones)
            if (manualZoneId && z.id == *manualZoneId) return z;
        // A manual choice that is missing or not in the list gives no zone; it does not fall back
        // to the point or the order.
        return std::nullopt;
    }
    if (located) return locatedZone;
    return order ? order->deliveryZone : std::nullopt;
}

std::optional<Money> DeliveryForm::totalWithDelivery() const {
    const std::optional<DeliveryZone> zone = zoneNow();
    if (!order || !zone) return std::nullopt;
    if (order->aggregatorCourier()) return order->total;
    // The order's total already contains its old fee, so that is swapped for the new one: 6300
    // with a fee of 500 and a zone fee of 800 gives 6600.
    return order->total - order->deliveryFee + zone->fee;
}

bool DeliveryForm::changeTooSmall() const {
    if (guestPays != u"CASH") return false;
    const std::optional<Money> amount = Money::tryInput(changeFrom);
    const std::optional<Money> total = totalWithDelivery();
    // An amount that cannot be read, or an unknown total, is not held against the form; an exact
    // amount passes.
    return amount && total && *amount < *total;
}

QList<Money> DeliveryForm::changeSteps() const {
    std::optional<Money> base = totalWithDelivery();
    if (!base && order) base = order->total;
    const qint64 tenge = base ? base->tiyn() / 100 : 0;
    QList<Money> out;
    for (const qint64 step : {qint64(5000), qint64(10000), qint64(20000)}) {
        // Gives the next multiple strictly above the total: 7300 gives 10000, 10000 and 20000, and
        // the repeat is dropped. An exact 5000 gives 10000 for the first step.
        const Money amount(step * ((tenge + step) / step) * 100);
        if (!out.contains(amount)) out.append(amount);
    }
    return out;
}

bool DeliveryForm::zoneKnown() const {
    if (manualZone) return manualZoneId.has_value();
    if (located) return locatedZone.has_value();
    return order && order->deliveryZone;
}

bool DeliveryForm::addressDoubt() const { return candidates && pointSource != kManual && !manualZone; }

// The order of the cases matters: each line relies on those above having returned, and locatedZone
// is read only once it is known to be set.
QString DeliveryForm::zoneLine(const Strings &s) const {
    if (manualZone) return s.zoneManualReason();
    if (candidates && pointSource != kManual) return s.addressInPlaces(int(candidates->size()));
    if (located && zoneUnknown) return s.zoneNotDetermined();
    if (located && !locatedZone) return s.pointOutsideZones();
    if (located) return s.zoneByPoint(feeText(*locatedZone) + locatedZone->matchNote(s));
    if (!order || !order->deliveryZone) return s.zoneOnSave();
    const DeliveryZone &zone = *order->deliveryZone;
    return s.zoneIs(feeText(zone) + (zone.source == kManualZone ? s.byHand() : zone.matchNote(s)));
}

// An unknown zone does not block saving; unresolved candidates do, until a point is set by hand or
// a zone is chosen manually.
bool DeliveryForm::valid() const {
    if (phone.trimmed().size() < 10) return false;
    if (street.trimmed().isEmpty() || house.trimmed().isEmpty()) return false;
    if (candidates && pointSource != kManual && !manualZone) return false;
    if (manualZone && (!manualZoneId || zoneReason.trimmed().size() < 3)) return false;
    return !changeTooSmall();
}

QString DeliveryForm::courierLabel(const QString &method, const QStringList &methods, const Strings &s) {
    // The two cards get their own labels only when both are on offer; otherwise one general card
    // label is enough.
    const bool bothCards = methods.contains(QStringLiteral("HALYK")) && methods.contains(QStringLiteral("CARD"));
    if (method == u"HALYK" && bothCards) return s.halykToCourier();
    if (method == u"CARD" && bothCards) return s.cardToCourier();
    if (method == u"HALYK" || method == u"CARD") return s.common().cardTo(true);
    if (method == u"KASPI") return QStringLiteral("Kaspi QR");
    return s.paymentMethod(method);
}

QString DeliveryForm::addressLabel(const QJsonObject &address, const Strings &s) {
    const auto value = [&address](const char *key) { return address.value(QLatin1StringView(key)).toString(); };
    QStringList parts{value("street") + QStringLiteral(", ") + value("house")};
    if (!value("apartment").isEmpty()) parts << s.apartmentShort(value("apartment"));
    if (!value("entrance").isEmpty()) parts << s.entrance() + u' ' + value("entrance");
    if (!value("floor").isEmpty()) parts << s.floor() + u' ' + value("floor");
    return parts.join(kDot);
}

}  // namespace tolvu
