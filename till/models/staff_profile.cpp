/*
 * Builds the signed-in user's profile in one pass over the "/me" answer, drawing on its "user"
 * object, its top level and its "features" object.
 */
#include "till/models/staff_profile.h"

#include "till/core/json_read.h"

#include <QJsonValue>

namespace tolvu {

StaffProfile StaffProfile::fromMe(const QJsonObject &me) {
    const json::Object user = json::object(me, "user");
    StaffProfile profile;
    profile.userId = json::text(user, "id");
    profile.companyId = json::optText(user, "companyId");
    profile.displayName = json::optText(user, "displayName");
    // The login stands in only when "displayName" gave nothing; with neither, the name stays
    // unset.
    if (!profile.displayName) profile.displayName = json::optText(user, "login");
    profile.language = json::optText(me, "language").value_or(QString());
    profile.permissions = json::texts(me, "permissions");
    profile.roles = KaldroRoleName::fromMe(QJsonValue(me));
    // toObject() turns a missing or non-object value into an empty object, so without "features"
    // the module map stays empty and loyalty stays off.
    const QJsonObject features = me.value(QLatin1StringView("features")).toObject();
    const QJsonObject modules = features.value(QLatin1StringView("modules")).toObject();
    for (auto it = modules.begin(); it != modules.end(); ++it)
        if (it.value().isBool()) profile.modules.insert(it.key(), it.value().toBool());
    // Only a JSON true switches this on; the text "true" or the number 1 compares unequal.
    profile.loyaltyEnabled = features.value(QLatin1StringView("loyaltyEnabled")) == QJsonValue(true);
    profile.training = json::flag(me, "training");
    return profile;
}

}  // namespace tolvu
