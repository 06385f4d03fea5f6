#pragma once
// What the controller takes from its neighbours: the role names of a signed-in user and the
// printing types.

#include "till/printing/preview_printer.h"
#include "till/printing/print_models.h"
#include "ui_kit/i18n/role_name.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

// The role names live with the shared texts that show them.
using kaldro::KaldroRoleName;

}  // namespace tolvu
