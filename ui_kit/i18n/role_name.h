#pragma once
// The roles of a signed-in user as the server states them in the profile ("/me"), shown in
// the current language: a system role by its own text unless the network renamed it.

#include "ui_kit/i18n/kaldro_strings.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kaldro {

struct KaldroRoleName {
    QString code;
    QString name;
    std::optional<QString> nameKk;
    bool renamed = false;

    // The assignments of "roleAssignments" that are not revoked and whose role has a text code
    // and name, the first per code, in the answer's order. Anything else gives none.
    static QList<KaldroRoleName> fromMe(const QJsonValue &answer);

    QString inLanguage(const KaldroStrings &table) const;
    // Every role's text, in order, joined with ", ".
    static QString join(const QList<KaldroRoleName> &roles, const KaldroStrings &table);

    // What tells two role lists apart.
    QString key() const;

    bool operator==(const KaldroRoleName &) const = default;
};

}  // namespace kaldro
