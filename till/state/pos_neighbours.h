#pragma once
// The least the controller needs of its neighbours that are not built yet: the role names of a
// signed-in user. Each is replaced by its own module when that lands; the printing types come
// from their own module through here.

#include "till/printing/preview_printer.h"
#include "till/printing/print_models.h"

#include <QJsonObject>
#include <QList>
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

}  // namespace tolvu
