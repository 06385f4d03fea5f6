#pragma once
// The signed-in staff member as "/me" describes them: who, which rights and roles, which modules.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

// A role of the signed-in user as "/me" names it.
struct KaldroRoleName {
    QString code;
    QString name;
    std::optional<QString> nameKk;
    bool renamed = false;

    // The assignments of "roleAssignments" that are not revoked and whose role has a text code and
    // name, the first per code, in the answer's order. A missing or malformed list gives none.
    static QList<KaldroRoleName> fromMe(const QJsonObject &me);
    // What tells two role lists apart.
    QString key() const;
};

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
