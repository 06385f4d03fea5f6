#pragma once
// UUID version 7: idempotency keys, attempt ids, client event ids.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolvu {

// A new UUID v7 for now: lower-case 8-4-4-4-12 text, random bits from the system's secure source.
QString uuidV7();
// The same for the given milliseconds since 1970-01-01 UTC (the low 48 bits are kept).
QString uuidV7(qint64 unixMs);
// When a UUID v7 text was made (milliseconds since 1970-01-01 UTC); nothing for any other text.
std::optional<qint64> uuidV7Time(QStringView text);

}  // namespace tolvu
