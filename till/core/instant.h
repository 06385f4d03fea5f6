#pragma once
// Instants and calendar days as the server writes them.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace tolvu {

// An ISO 8601 date or date-time: "T" or a blank before the time, seconds and a fraction of any
// length optional, then "Z", "+hh", "+hhmm", "+hh:mm" (or "-") or no zone (local time already).
// Gives the instant in local time, or nothing when the text is not such an instant.
// Fractions finer than a millisecond are cut off.
std::optional<QDateTime> parseInstant(QStringView text);
// The same, but an instant with its zone stays in UTC: reading many of them skips a local-time
// conversion each (the C library looks at the zone file every time). A text without a zone is
// still local time.
std::optional<QDateTime> parseInstantUtc(QStringView text);
// parseInstantUtc on UTF-8 bytes, as a reply holds them.
std::optional<QDateTime> parseInstantUtf8(std::string_view text);

// The server's form of an instant: UTC with milliseconds and "Z" ("2025-01-01T06:30:00.000Z").
QString instantText(const QDateTime &instant);

// A calendar day as "yyyy-MM-dd", and back (nothing for any other text or an impossible date).
QString dayText(QDate day);
std::optional<QDate> parseDay(QStringView text);

}  // namespace tolvu
