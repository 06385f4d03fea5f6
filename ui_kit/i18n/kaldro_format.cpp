/*
 * Keeps the ASCII digits and regroups them 1-3-3-2-2, so "8(701)1234567" reads "+8 701 123 45 67":
 * the leading digit is not rewritten.
 */
#include "ui_kit/i18n/kaldro_format.h"

namespace kaldro {

QString KaldroFormat::phone(const QString &text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') digits += c;
    if (digits.size() != 11) return text;
    const QChar gap(0x00A0);
    return u'+' + digits.left(1) + gap + digits.mid(1, 3) + gap + digits.mid(4, 3) + gap + digits.mid(7, 2) + gap +
           digits.mid(9, 2);
}

}  // namespace kaldro
