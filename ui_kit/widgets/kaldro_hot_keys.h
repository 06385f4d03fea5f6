#pragma once
// Hot keys by the key's place on the keyboard, not by the letter it types: the digit row
// (which types letters in the Kazakh layout), the numeric keypad and the top letter row
// (which types Cyrillic in the Russian and Kazakh layouts) mean the same on every layout.

#include <optional>

class QKeyEvent;

namespace kaldro {

// 0 to 9 for the keys of the digit row and of the numeric keypad; nothing for any other key.
std::optional<int> hotDigitOf(const QKeyEvent &event);
// 0 to 9 for the keys Q W E R T Y U I O P of the top letter row; nothing for any other key.
std::optional<int> hotLetterRowIndexOf(const QKeyEvent &event);

}  // namespace kaldro
