#include "till/models/staff_profile.h"

#include "till/core/json_read.h"

#include <QJsonArray>
#include <QSet>

namespace tolvu {

QList<KaldroRoleName> KaldroRoleName::fromMe(const QJsonObject &me) {
    QList<KaldroRoleName> out;
    const QJsonValue list = me.value(QLatin1StringView("roleAssignments"));
    if (!list.isArray()) return out;
    QSet<QString> seen;
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject assignment = entry.toObject();
        const QJsonValue revoked = assignment.value(QLatin1StringView("revokedAt"));
        if (!revoked.isUndefined() && !revoked.isNull()) continue;
        const QJsonObject role = assignment.value(QLatin1StringView("role")).toObject();
        const QJsonValue code = role.value(QLatin1StringView("code"));
        const QJsonValue name = role.value(QLatin1StringView("name"));
        if (!code.isString() || !name.isString() || seen.contains(code.toString())) continue;
        seen.insert(code.toString());
        KaldroRoleName r;
        r.code = code.toString();
        r.name = name.toString();
        const QJsonValue kk = role.value(QLatin1StringView("nameKk"));
        if (kk.isString()) r.nameKk = kk.toString();
        r.renamed = role.value(QLatin1StringView("renamed")).toBool(false) == true &&
                    role.value(QLatin1StringView("renamed")).isBool();
        out.append(r);
    }
    return out;
}

QString KaldroRoleName::key() const {
    return QStringList{code, name, nameKk.value_or(QString()), renamed ? QStringLiteral("1") : QStringLiteral("0")}
        .join(QLatin1Char('|'));
}

StaffProfile StaffProfile::fromMe(const QJsonObject &me) {
    const json::Object user = json::object(me, "user");
    StaffProfile profile;
    profile.userId = json::text(user, "id");
    profile.companyId = json::optText(user, "companyId");
    profile.displayName = json::optText(user, "displayName");
    if (!profile.displayName) profile.displayName = json::optText(user, "login");
    profile.language = json::optText(me, "language").value_or(QString());
    profile.permissions = json::texts(me, "permissions");
    profile.roles = KaldroRoleName::fromMe(me);
    const QJsonObject features = me.value(QLatin1StringView("features")).toObject();
    const QJsonObject modules = features.value(QLatin1StringView("modules")).toObject();
    for (auto it = modules.begin(); it != modules.end(); ++it)
        if (it.value().isBool()) profile.modules.insert(it.key(), it.value().toBool());
    profile.loyaltyEnabled = features.value(QLatin1StringView("loyaltyEnabled")) == QJsonValue(true);
    profile.training = json::flag(me, "training");
    return profile;
}

}  // namespace tolvu
