/*
 * Builds one patch from the dialog's fields, with the guest and the address as two nested objects.
 */
#include "till/models/delivery_details.h"

namespace tolvu {

OrderedJsonObject DeliveryDetails::toPatch() const {
    OrderedJsonObject customer;
    // Phone, street and house are sent even when empty; the other texts are left out then, so an
    // emptied field is not sent as cleared.
    customer.insert(QStringLiteral("phone"), phone);
    if (!name.isEmpty()) customer.insert(QStringLiteral("name"), name);

    OrderedJsonObject address;
    address.insert(QStringLiteral("street"), street);
    address.insert(QStringLiteral("house"), house);
    const auto unlessEmpty = [&address](const char *key, const QString &value) {
        if (!value.isEmpty()) address.insert(QString::fromLatin1(key), value);
    };
    unlessEmpty("apartment", apartment);
    unlessEmpty("entrance", entrance);
    unlessEmpty("floor", floor);
    unlessEmpty("comment", comment);
    // Both coordinates come from one optional point, so neither is sent without the other, and the
    // source depends on them.
    if (point) {
        address.insert(QStringLiteral("latitude"), point->latText());
        address.insert(QStringLiteral("longitude"), point->lngText());
        if (pointSource) address.insert(QStringLiteral("pointSource"), *pointSource);
    }
    if (intercomStatus) address.insert(QStringLiteral("intercomStatus"), *intercomStatus);

    return OrderedJsonObject()
        .insert(QStringLiteral("customer"), customer)
        .insert(QStringLiteral("deliveryAddress"), address);
}

}  // namespace tolvu
