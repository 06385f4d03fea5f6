/*
 * Turns a zone's colour text into an opaque colour, with one grey for text that is absent or
 * unreadable.
 */
#include "till/ui/common/zone_color.h"

namespace tolvu {

QColor zoneGrey() { return QColor(0x9E, 0x9E, 0x9E); }

QColor zoneColor(const QString &text) {
    QString digits = text;
    const qsizetype hash = digits.indexOf(u'#');
    if (hash >= 0) digits.remove(hash, 1);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok) return zoneGrey();
    // "#80FF0000" reads as 0x80FF0000; masking drops the 0x80 and gives red.
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor zoneColor(const std::optional<QString> &text) { return text ? zoneColor(*text) : zoneGrey(); }

}  // namespace tolvu
