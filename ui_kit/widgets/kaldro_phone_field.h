#pragma once
// The login field's phone rules (KaldroPhoneFormatter) on a real line edit.

class QLineEdit;

namespace kaldro {

class KaldroPhoneField {
public:
    // Applies KaldroPhoneFormatter::format to every edit the user makes in the field.
    static void attach(QLineEdit *field);
};

}  // namespace kaldro
