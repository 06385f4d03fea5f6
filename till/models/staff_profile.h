#pragma once
// The signed-in staff member as "/me" describes them: who, which rights and roles, which modules.

#include "ui_kit/i18n/role_name.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

// The roles live with the shared texts that show them.
using kaldro::KaldroRoleName;

// The profile of "/me". "user" with its "id" is required; the rest takes its default.
struct StaffProfile {
    QString userId;
    std::optional<QString> companyId;
    std::optional<QString> displayName;  // "displayName", else "login"
    QString language;                    // empty when the profile names none
    QStringList permissions;
    QList<KaldroRoleName> roles;
    QMap<QString, bool> modules;  // "features"."modules": the members that are true or false
    bool loyaltyEnabled = false;
    bool training = false;

    static StaffProfile fromMe(const QJsonObject &me);
};

}  // namespace tolvu
