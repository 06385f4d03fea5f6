/*
 * Reads ISO 8601 days and date-times with one hand-written cursor, a template so that UTF-16 text
 * and UTF-8 bytes share the code, and writes them through Qt. A parse goes left to right through
 * date, time and zone, handing the same Scanner on by reference. The first part that does not
 * match ends the whole parse with nothing, and so does text left over at the end.
 */
#include "till/core/instant.h"

#include <type_traits>

namespace tolvu {

namespace {
// A cursor over the text (UTF-16 or UTF-8 units: every character it takes is ASCII); every
// reader moves on only when it matched.
template <typename Text>
struct Scanner {
    Text text;
    qsizetype pos = 0;

    bool atEnd() const { return pos == qsizetype(text.size()); }
    int unit(qsizetype i) const {
        if constexpr (std::is_same_v<Text, QStringView>) {
            return text[i].unicode();
        } else {
            // Unsigned, since a byte above 0x7F could otherwise come out negative where char is
            // signed.
            return static_cast<unsigned char>(text[i]);
        }
    }
    bool peek(char16_t c) const { return pos < qsizetype(text.size()) && unit(pos) == c; }
    bool take(char16_t c) {
        if (!peek(c)) return false;
        ++pos;
        return true;
    }
    bool digitAt(qsizetype i) const { return i < qsizetype(text.size()) && unit(i) >= '0' && unit(i) <= '9'; }
    // exactly n digits
    std::optional<int> number(int n) {
        int value = 0;
        for (int k = 0; k < n; ++k) {
            // pos stays put until all n digits are seen; digitAt checks the end of the text
            // itself.
            if (!digitAt(pos + k)) return std::nullopt;
            value = value * 10 + (unit(pos + k) - '0');
        }
        pos += n;
        return value;
    }
};

template <typename Text>
std::optional<QDate> readDate(Scanner<Text> &s) {
    const auto y = s.number(4);
    if (!y || !s.take(u'-')) return std::nullopt;
    const auto m = s.number(2);
    if (!m || !s.take(u'-')) return std::nullopt;
    const auto d = s.number(2);
    if (!d) return std::nullopt;
    const QDate date(*y, *m, *d);
    // Digits alone are not enough: "2025-02-30" scans well but is no day.
    if (!date.isValid()) return std::nullopt;
    return date;
}

template <typename Text>
std::optional<QTime> readTime(Scanner<Text> &s) {
    const auto h = s.number(2);
    if (!h || !s.take(u':')) return std::nullopt;
    const auto mi = s.number(2);
    if (!mi) return std::nullopt;
    int sec = 0;
    int ms = 0;
    if (s.take(u':')) {
        const auto se = s.number(2);
        if (!se) return std::nullopt;
        sec = *se;
        if (s.take(u'.') || s.take(u',')) {
            if (!s.digitAt(s.pos)) return std::nullopt;
            int taken = 0;
            for (; s.digitAt(s.pos); ++s.pos) {
                // The loop still steps over the digit: ".123456" gives 123 ms and leaves the
                // cursor behind the 6.
                if (taken == 3) continue;  // finer than a millisecond
                ms = ms * 10 + (s.unit(s.pos) - '0');
                ++taken;
            }
            for (; taken < 3; ++taken) ms *= 10;  // ".5" is 500 ms
        }
    }
    const QTime time(*h, *mi, sec, ms);
    if (!time.isValid()) return std::nullopt;
    return time;
}
}  // namespace

namespace {
template <typename Text>
std::optional<QDateTime> readInstant(Text text, bool local) {
    Scanner<Text> s{text};
    const auto date = readDate(s);
    if (!date) return std::nullopt;
    // A bare date is local midnight, whatever `local` says.
    if (s.atEnd()) return QDateTime(*date, QTime(0, 0), Qt::LocalTime);
    if (!(s.take(u'T') || s.take(u't') || s.take(u' '))) return std::nullopt;
    const auto time = readTime(s);
    if (!time) return std::nullopt;
    if (s.atEnd()) return QDateTime(*date, *time, Qt::LocalTime);

    int offsetSeconds = 0;
    if (!(s.take(u'Z') || s.take(u'z'))) {
        const bool east = s.peek(u'+');
        if (!east && !s.peek(u'-')) return std::nullopt;
        ++s.pos;
        const auto hh = s.number(2);
        if (!hh || *hh > 23) return std::nullopt;
        int mm = 0;
        if (!s.atEnd()) {
            // The colon may be missing, but minutes must follow it: "+0530" and "+05:30" pass,
            // "+05:" fails.
            s.take(u':');
            const auto m = s.number(2);
            if (!m || *m > 59) return std::nullopt;
            mm = *m;
        }
        // The sign covers the minutes too: "-03:30" is -(10800 + 1800) = -12600 seconds.
        offsetSeconds = (east ? 1 : -1) * (*hh * 3600 + mm * 60);
    }
    if (!s.atEnd()) return std::nullopt;
    // from the count of milliseconds: no calendar work but the day's number
    constexpr qint64 kUnixDay = 2440588;  // the Julian day of 1970-01-01
    // An offset east is ahead of UTC, so it is subtracted: 1970-01-02T01:00+02:00 gives 86400000 +
    // 3600000 - 7200000 = 82800000, which is 23:00 UTC the day before.
    const qint64 ms = (date->toJulianDay() - kUnixDay) * 86'400'000 + time->msecsSinceStartOfDay() -
                      qint64(offsetSeconds) * 1000;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return local ? utc.toLocalTime() : utc;
}
}  // namespace

std::optional<QDateTime> parseInstant(QStringView text) { return readInstant(text, true); }

std::optional<QDateTime> parseInstantUtc(QStringView text) { return readInstant(text, false); }

std::optional<QDateTime> parseInstantUtf8(std::string_view text) { return readInstant(text, false); }

QString instantText(const QDateTime &instant) {
    // Converted first, because Qt writes the "Z" only for a UTC time; a local one would carry no
    // zone.
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

QString dayText(QDate day) {
    return day.toString(Qt::ISODate);
}

std::optional<QDate> parseDay(QStringView text) {
    Scanner<QStringView> s{text};
    const auto date = readDate(s);
    // readDate stops after the day, so a date-time is turned away here.
    if (!date || !s.atEnd()) return std::nullopt;
    return date;
}

}  // namespace tolvu
