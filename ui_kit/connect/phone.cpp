/*
 * Brings typed phone numbers to one "+digits" form, and shows Kazakh ones in groups.
 * normalizePhone() is the base of the rest: the login falls back to the plain text when it gives
 * nothing, and the formatter regroups a field's text when its result has the Kazakh form.
 */
#include "ui_kit/connect/phone.h"

#include <algorithm>
#include <memory>

namespace kaldro {

namespace {

// QChar::isDigit() would also accept the digits of other scripts, which must not get into a stored
// number.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// "+7" and exactly ten digits.
bool isKazakhForm(const QString &text) {
    if (text.size() != 12 || !text.startsWith(u"+7")) return false;
    for (int i = 2; i < text.size(); ++i)
        if (!isAsciiDigit(text[i])) return false;
    return true;
}

}  // namespace

std::optional<QString> normalizePhone(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    QString digits;
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (isAsciiDigit(c)) {
            digits += c;
        } else if (c == u'+') {
            // A plus is allowed as the first character only.
            if (i != 0) return std::nullopt;
        } else if (!c.isSpace() && c != u'(' && c != u')' && c != u'-' && c != u'.') {
            return std::nullopt;
        }
    }
    if (!trimmed.startsWith(u'+')) {
        // A leading 8 or 7 is the trunk or country digit and is replaced: 87000000000 gives
        // +77000000000.
        if (digits.size() == 11 && (digits.startsWith(u'8') || digits.startsWith(u'7')))
            return QStringLiteral("+7") + digits.right(10);
        if (digits.size() == 10) return QStringLiteral("+7") + digits;
        return std::nullopt;
    }
    // With a plus the country is open, so only length and first digit are checked; a lone "+"
    // fails with zero digits.
    if (digits.size() < 8 || digits.size() > 15 || digits.startsWith(u'0')) return std::nullopt;
    return QStringLiteral("+") + digits;
}

QString kaldroLoginOf(const QString &text) {
    return normalizePhone(text).value_or(text.trimmed());
}

QString shownPhone(const QString &text) {
    if (!isKazakhForm(text)) return text;
    // +77000000000 is cut at 2, 5, 8 and 10 into "+7 700 000 00 00".
    return QStringLiteral("+7 ") + text.mid(2, 3) + u' ' + text.mid(5, 3) + u' ' + text.mid(8, 2) + u' ' +
           text.mid(10, 2);
}

KaldroPhoneFormatter::Value KaldroPhoneFormatter::format(const Value &, const Value &after) {
    const std::optional<QString> phone = normalizePhone(after.text);
    if (!phone || !isKazakhForm(*phone)) return after;
    // Ten digits without "+" may still become an eleven-digit number starting with 8.
    const QString trimmed = after.text.trimmed();
    const auto digitCount = std::count_if(trimmed.cbegin(), trimmed.cend(), isAsciiDigit);
    // For example, 8700000000 already normalizes to +78700000000; regrouping it now would spoil
    // the number before its last digit is typed.
    if (!trimmed.startsWith(u'+') && digitCount == 10) return after;
    const QString shown = shownPhone(*phone);
    // Text that is already grouped goes back as it came, which leaves the caret where the user put
    // it.
    if (shown == after.text) return after;
    return Value{shown, static_cast<int>(shown.size())};
}

}  // namespace kaldro
