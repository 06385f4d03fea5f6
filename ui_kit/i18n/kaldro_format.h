#pragma once
// Display forms of the shared package.

#include <QString>

namespace kaldro {

struct KaldroFormat {
    // Eleven digits, whatever stands between them, as "+7 701 123 45 67" with no-break
    // spaces; any other text unchanged.
    static QString phone(const QString &text);
};

}  // namespace kaldro
