/*
 * Builds the failures' texts and lengthens a JSON failure's path from the inside out, one
 * enclosing object at a time.
 */
#include "till/core/exceptions.h"

namespace tolvu {

TillException::TillException(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}

JsonReadError::JsonReadError(QString key, QString problem)
    : FormatError(QStringLiteral("JSON member \"%1\": %2").arg(key, problem)),
      key_(std::move(key)),
      problem_(std::move(problem)) {}

JsonReadError JsonReadError::under(const QString &parent) const {
    // "[2]" under "items" gives "items[2]"; "due" under "payment" gives "payment.due".
    const bool index = key_.startsWith(QLatin1Char('['));
    return JsonReadError(index ? parent + key_ : parent + QLatin1Char('.') + key_, problem_);
}

}  // namespace tolvu
