#pragma once
// The phone rules of the administrator's login field.

#include <QString>

#include <optional>

namespace kaldro {

// "+7" and ten digits for a Kazakh number typed with 8, 7 or without the country code;
// "+" and 8 to 15 digits for a number typed with "+". Nothing for anything else.
std::optional<QString> normalizePhone(const QString &text);
// What goes to servers as the login: the normalized phone, else the trimmed text.
QString kaldroLoginOf(const QString &text);
// "+77071234567" as "+7 707 123 45 67"; every other text unchanged.
QString shownPhone(const QString &text);

// Turns a complete Kazakh number in the login field into its grouped form as it is typed,
// and leaves logins, foreign numbers and numbers still on their way alone. The field itself
// takes it through KaldroPhoneField (ui_kit/widgets/kaldro_phone_field.h).
class KaldroPhoneFormatter {
public:
    struct Value {
        QString text;
        int cursor = 0;
    };

    // The value to show after an edit from `before` to `after`.
    static Value format(const Value &before, const Value &after);
};

}  // namespace kaldro
