#pragma once
// How a placed order's state looks wherever it is shown: the colour of its status, the minutes
// it has waited and the badge of one that waits for acceptance. The board's rows and the order
// card both show them; they live here so the card need not include the board.

#include "ui_kit/widgets/status_blocks.h"

#include <QDateTime>
#include <QString>

namespace tolvu {

class PosController;

kaldro::KaldroStatus orderStatusColor(const QString &status);

// The minutes since (positive) or until (negative) an instant, whole and rounded toward zero.
qint64 wholeMinutesSince(const QDateTime &instant, const QDateTime &now);

// The badge of an order that waits for acceptance since the time given.
kaldro::StatusBadge *waitingBadge(const PosController &controller, const QDateTime &since, const QString &key);

}  // namespace tolvu
