/*
 * Turns a key event into a digit or a place in the top letter row. Both lookups ask three sources
 * in turn: the key code from Qt, the scan code on Windows and X11, and last the typed character,
 * searched in a row of layout characters. The first source that answers wins, and if none does the
 * result is empty.
 */
#include "ui_kit/widgets/kaldro_hot_keys.h"

#include "ui_kit/i18n/keyboard_rows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStringView>

namespace kaldro {

namespace {

using keyboard::kCyrillicTopRow;
using keyboard::kKazakhDigitRow;

bool onWindows() { return QGuiApplication::platformName() == QLatin1String("windows"); }
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The physical position from the platform's scan code, where the platform tells it.
std::optional<int> scanDigit(const QKeyEvent &event) {
    const quint32 code = event.nativeScanCode();
    // Zero means the event carries no scan code, so the caller goes on to the typed character.
    if (code == 0) return std::nullopt;
    // 0x02 gives 1 and 0x0A gives 9; 0x0B is the 0 key, which stands after the 9.
    if (onWindows() && code >= 0x02 && code <= 0x0B) return code == 0x0B ? 0 : int(code - 0x01);  // set 1
    if (onX11() && code >= 10 && code <= 19) return code == 19 ? 0 : int(code - 9);                // X key codes
    return std::nullopt;
}

std::optional<int> scanLetterRow(const QKeyEvent &event) {
    const quint32 code = event.nativeScanCode();
    if (code == 0) return std::nullopt;
    if (onWindows() && code >= 0x10 && code <= 0x19) return int(code - 0x10);
    // The row counts from 0 here: 24 gives 0 and 33 gives 9.
    if (onX11() && code >= 24 && code <= 33) return int(code - 24);
    return std::nullopt;
}

}  // namespace

std::optional<int> hotDigitOf(const QKeyEvent &event) {
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
    if (const auto scan = scanDigit(event)) return scan;
    // Lower case first, so that Shift or Caps Lock does not hide a letter from the search.
    const QString text = event.text().toLower();
    if (text.size() == 1) {
        // Index 0 is the key 1, and index 9, the last of the ten keys, is the key 0.
        if (const qsizetype at = kKazakhDigitRow.indexOf(text.front()); at >= 0) return at == 9 ? 0 : int(at + 1);
    }
    return std::nullopt;
}

std::optional<int> hotLetterRowIndexOf(const QKeyEvent &event) {
    static constexpr int kRow[] = {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T,
                                   Qt::Key_Y, Qt::Key_U, Qt::Key_I, Qt::Key_O, Qt::Key_P};
    for (int i = 0; i < 10; ++i)
        if (event.key() == kRow[i]) return i;
    if (const auto scan = scanLetterRow(event)) return scan;
    const QString text = event.text().toLower();
    if (text.size() == 1) {
        if (const qsizetype at = kCyrillicTopRow.indexOf(text.front()); at >= 0) return int(at);
    }
    return std::nullopt;
}

}  // namespace kaldro
