// A sign-in locked for a while after too many tries.

#include "till/i18n/strings.h"

namespace tolvu {

// For 1 to 59 minutes; longer locks read through tooManyTriesFor.
QString Strings::tooManyTriesMinutes(int minutes) const {
    return QStringLiteral("Слишком много попыток, попробуйте через ") + ruCount(minutes, u"минуту", u"минуты", u"минут");
}
QString KkStrings::tooManyTriesMinutes(int minutes) const {
    return QStringLiteral("Әрекет тым көп, ") + QString::number(minutes) +
           QStringLiteral(" минуттан кейін қайталап көріңіз");
}

QString Strings::tooManyTriesFor(int minutes) const {
    return QStringLiteral("Слишком много попыток, попробуйте ") + common().inMinutes(minutes);
}
QString KkStrings::tooManyTriesFor(int minutes) const {
    return QStringLiteral("Әрекет тым көп, ") + common().inMinutes(minutes) + QStringLiteral(" қайталап көріңіз");
}

}  // namespace tolvu
