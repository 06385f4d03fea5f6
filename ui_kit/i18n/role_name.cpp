/*
 * Turns the role assignments of a profile answer into a list of roles and picks the text each one
 * shows. Parsing drops whatever is malformed, revoked or repeated, so the text functions work on
 * checked values and only the Kazakh name may be absent. The language is not stored with a role:
 * the table passed in decides it at every call.
 */
#include "ui_kit/i18n/role_name.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace kaldro {

QList<KaldroRoleName> KaldroRoleName::fromMe(const QJsonValue &answer) {
    QList<KaldroRoleName> out;
    const QJsonValue list = answer.toObject().value(QLatin1StringView("roleAssignments"));
    if (!list.isArray()) return out;
    QSet<QString> taken;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject()) continue;
        const QJsonObject assignment = entry.toObject();
        const QJsonValue revoked = assignment.value(QLatin1StringView("revokedAt"));
        // A missing key and an explicit null both mean "not revoked"; any other value, even false
        // or an empty string, drops the assignment.
        if (!revoked.isUndefined() && !revoked.isNull()) continue;
        const QJsonValue role = assignment.value(QLatin1StringView("role"));
        if (!role.isObject()) continue;
        const QJsonObject fields = role.toObject();
        const QJsonValue code = fields.value(QLatin1StringView("code"));
        const QJsonValue name = fields.value(QLatin1StringView("name"));
        if (!code.isString() || !name.isString() || taken.contains(code.toString())) continue;
        // Marked only after all checks, so a revoked or malformed entry does not block a later
        // good one with the same code.
        taken.insert(code.toString());
        KaldroRoleName r;
        r.code = code.toString();
        r.name = name.toString();
        const QJsonValue kk = fields.value(QLatin1StringView("nameKk"));
        if (kk.isString()) r.nameKk = kk.toString();
        const QJsonValue renamed = fields.value(QLatin1StringView("renamed"));
        r.renamed = renamed.isBool() && renamed.toBool();
        out.append(r);
    }
    return out;
}

QString KaldroRoleName::inLanguage(const KaldroStrings &table) const {
    if (!renamed) {
        if (const std::optional<QString> system = table.systemRoleName(code)) return *system;
    }
    // A blank Kazakh name counts as none and falls through to name.
    if (table.langCode() == u"kk" && nameKk && !nameKk->trimmed().isEmpty()) return *nameKk;
    return name;
}

QString KaldroRoleName::join(const QList<KaldroRoleName> &roles, const KaldroStrings &table) {
    QStringList texts;
    texts.reserve(roles.size());
    for (const KaldroRoleName &role : roles) texts.append(role.inLanguage(table));
    return texts.join(QStringLiteral(", "));
}

QString KaldroRoleName::key() const {
    return QStringList{code, name, nameKk.value_or(QString()), renamed ? QStringLiteral("1") : QStringLiteral("0")}
        .join(QLatin1Char('|'));
}

}  // namespace kaldro
