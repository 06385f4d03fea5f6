#pragma once
// How a guest's order came in and how the guest means to pay, worded alike on every screen.

#include "ui_kit/i18n/kaldro_strings.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kaldro {

// The channel an order came from ("WEB" → "Сайт").
QString orderSourceLabel(const QString &source, const KaldroStrings &texts);

// The guest's intended way of payment; the courier's wording for a delivery order. Nothing
// when the guest named no method.
std::optional<QString> guestPaymentLabel(const std::optional<QString> &method, const QString &orderType, bool paid,
                                         const KaldroStrings &texts);

// Amounts of the guest's change note, in tiyn. tiyn() reads the server's decimal text ("42.5",
// "50.00"): digits, then a point and one or two digits; no sign, comma or separators.
std::optional<qint64> tiyn(const QString &text);
// "1 234,56 ₸" with no-break spaces, ",dd" only when there are tiyn. Never negative here.
QString tenge(qint64 tiyn);
// What the guest gets back when paying `cashChangeFrom` for `due`: nothing when either is no
// amount or the note does not cover the amount due.
std::optional<qint64> cashChangeTiyn(const QString &cashChangeFrom, const QString &due);

}  // namespace kaldro
