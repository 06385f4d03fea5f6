#pragma once
// The one reading of a delivery zone's colour text, for the map, its legend, the suggestions and
// the out-of-zone picker alike: the server writes "#rrggbb", but older back-office zones carry
// no "#" or an alpha pair in front, and each must look the same on every screen.

#include <QColor>
#include <QString>

#include <optional>

namespace tolvu {

// The first "#" dropped, the rest read as base 16, its low 24 bits an opaque colour; grey when
// it does not read.
QColor zoneColor(const QString &text);
// A zone without a colour is grey too.
QColor zoneColor(const std::optional<QString> &text);
QColor zoneGrey();

}  // namespace tolvu
