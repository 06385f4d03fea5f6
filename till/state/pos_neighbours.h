#pragma once
// The least the controller needs of its neighbours: the printing types come from their own
// module through here, the staff profile (role names included) from the models.

#include "till/models/staff_profile.h"
#include "till/printing/preview_printer.h"
#include "till/printing/print_models.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {}  // namespace tolvu
