#pragma once
// How a guest's order came in and how the guest means to pay, worded alike on every screen.

#include "ui_kit/i18n/kaldro_strings.h"

#include <QString>

#include <optional>

namespace kaldro {

// The channel an order came from ("WEB" → "Сайт").
QString orderSourceLabel(const QString &source, const KaldroStrings &texts);

// The guest's intended way of payment; the courier's wording for a delivery order. Nothing
// when the guest named no method.
std::optional<QString> guestPaymentLabel(const std::optional<QString> &method, const QString &orderType, bool paid,
                                         const KaldroStrings &texts);

}  // namespace kaldro
