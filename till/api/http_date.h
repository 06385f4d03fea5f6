#pragma once
// HTTP dates ("Date" headers) in the three forms a server may send: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime
// ("Sun Nov  6 08:49:37 1994").

#include "till/core/clock.h"

#include <QByteArrayView>
#include <QDateTime>

#include <optional>

namespace tolvu {

// The instant in local time, or nothing when the text is none of the three forms or no real date.
// An RFC 850 year that would lie more than 50 years after `currentYear` is taken a century earlier.
std::optional<QDateTime> parseHttpDate(QByteArrayView text, int currentYear = Clock::system().today().year());

}  // namespace tolvu
