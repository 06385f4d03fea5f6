/*
 * Reads an HTTP date by trying three anchored patterns in turn and handing the captured numbers to
 * one builder, which checks them as a real date and time in UTC and converts to local time. The
 * patterns check only the shape, so impossible values are caught in the builder. The weekday must
 * be a known name but is not compared with the date.
 */
#include "till/api/http_date.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvu {

namespace {
// An unknown name such as "Foo" passes the patterns, but indexOf gives -1, so the result is 0, a
// month QDate rejects.
int monthOf(const QString &name) {
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return int(months.indexOf(name)) + 1;
}

// QTime accepts seconds up to 59, so a leap second written as 60 gives nothing.
std::optional<QDateTime> utc(int year, int month, int day, int hour, int minute, int second) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC).toLocalTime();
}

// The groups hold at most four digits, so toInt cannot overflow; trimming drops the pad of an
// asctime day such as " 6".
int n(const QRegularExpressionMatch &m, int group) { return m.captured(group).trimmed().toInt(); }
}  // namespace

std::optional<QDateTime> parseHttpDate(QByteArrayView text, int currentYear) {
    static const QRegularExpression imf(QStringLiteral(
        "^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9]{2}) ([A-Z][a-z]{2}) ([0-9]{4}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) GMT$"));
    static const QRegularExpression rfc850(QStringLiteral(
        "^(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), ([0-9]{2})-([A-Z][a-z]{2})-([0-9]{2}) "
        "([0-9]{2}):([0-9]{2}):([0-9]{2}) GMT$"));
    static const QRegularExpression asctime(QStringLiteral(
        "^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) ([A-Z][a-z]{2}) ([0-9]{2}| [0-9]) ([0-9]{2}):([0-9]{2}):([0-9]{2}) "
        "([0-9]{4})$"));

    const QString s = QString::fromLatin1(text.data(), text.size()).trimmed();
    if (const auto m = imf.match(s); m.hasMatch())
        return utc(n(m, 3), monthOf(m.captured(2)), n(m, 1), n(m, 4), n(m, 5), n(m, 6));
    if (const auto m = rfc850.match(s); m.hasMatch()) {
        // The two digits are first put in the current century, then moved into the window around
        // it. With 2025, "94" gives 2094, past 2075, so 1994; "75" stays 2075. With 2060, "05"
        // gives 2005, not after 2010, so 2105.
        int year = (currentYear / 100) * 100 + n(m, 3);
        if (year > currentYear + 50) year -= 100;
        if (year <= currentYear - 50) year += 100;
        return utc(year, monthOf(m.captured(2)), n(m, 1), n(m, 4), n(m, 5), n(m, 6));
    }
    if (const auto m = asctime.match(s); m.hasMatch())
        return utc(n(m, 6), monthOf(m.captured(1)), n(m, 2), n(m, 3), n(m, 4), n(m, 5));
    return std::nullopt;
}

}  // namespace tolvu
