/*
 * Builds version 7 UUIDs from a millisecond time and random bits, and reads the time back out of
 * such a text.
 */
#include "till/api/uuid.h"

#include "till/core/clock.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <array>

namespace tolvu {

QString uuidV7() { return uuidV7(Clock::system().now().toMSecsSinceEpoch()); }

QString uuidV7(qint64 unixMs) {
    std::array<quint32, 4> words;
    // system(): the operating system's cryptographic source; global() is only seeded from it
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    std::array<quint8, 16> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = quint8(words[i / 4] >> (8 * (i % 4)));

    const quint64 ms = quint64(unixMs);
    // The time overwrites the first six bytes, highest byte first, so texts sort by time.
    // 0x0123456789AB starts the text "01234567-89ab-7".
    for (int i = 0; i < 6; ++i) bytes[size_t(i)] = quint8(ms >> (8 * (5 - i)));
    // The high four bits become version 7, the digit uuidV7Time() looks for; the next line sets
    // the variant bits to 10.
    bytes[6] = quint8(0x70 | (bytes[6] & 0x0F));
    bytes[8] = quint8(0x80 | (bytes[8] & 0x3F));

    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString out(36, Qt::Uninitialized);
    QChar *p = out.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = u'-';
        *p++ = QChar(hex[bytes[i] >> 4]);
        *p++ = QChar(hex[bytes[i] & 0x0F]);
    }
    return out;
}

std::optional<qint64> uuidV7Time(QStringView text) {
    if (text.size() != 36 || text[8] != u'-' || text[13] != u'-' || text[14] != u'7') return std::nullopt;
    bool read = false;
    const qint64 high = text.left(8).toLongLong(&read, 16);
    if (!read) return std::nullopt;
    const qint64 low = text.mid(9, 4).toLongLong(&read, 16);
    if (!read) return std::nullopt;
    // The first eight digits are the upper 32 bits and the next four the lower 16, undoing the
    // split above.
    return (high << 16) | low;
}

}  // namespace tolvu
