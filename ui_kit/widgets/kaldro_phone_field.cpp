#include "ui_kit/widgets/kaldro_phone_field.h"

#include "ui_kit/connect/phone.h"

#include <QLineEdit>

#include <memory>

namespace kaldro {

void KaldroPhoneField::attach(QLineEdit *field) {
    using Value = KaldroPhoneFormatter::Value;
    // textEdited carries only the user's edits, so setting the text here does not come back.
    auto before = std::make_shared<Value>(Value{field->text(), field->cursorPosition()});
    QObject::connect(field, &QLineEdit::textEdited, field, [field, before](const QString &text) {
        const Value shown = KaldroPhoneFormatter::format(*before, Value{text, field->cursorPosition()});
        if (shown.text != text) {
            field->setText(shown.text);
            field->setCursorPosition(shown.cursor);
        }
        *before = Value{field->text(), field->cursorPosition()};
    });
}

}  // namespace kaldro
