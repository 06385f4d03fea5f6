#pragma once
// Language facts of the keyboards: the Russian keyboard row under the Latin one, key for key
// (a query typed in the wrong layout still finds the dish, and hot keys of the top letter row
// work in any layout); the digit row of the Kazakh layout; and the one letter that search
// reads as another.

#include <QStringView>

namespace kaldro::keyboard {

inline constexpr QStringView kLatinRow = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
inline constexpr QStringView kCyrillicRow = u"йцукенгшщзхъфывапролджэячсмитьбюё";
static_assert(kLatinRow.size() == 33 && kCyrillicRow.size() == 33);
// The top letter row, Q to P, as the Russian and the Kazakh layouts type it (the two share it).
inline constexpr QStringView kCyrillicTopRow = kCyrillicRow.first(10);

// The digit row of the Kazakh layout, 1 to 9 and 0. Its comma and full stop (on 5 and 6) stand
// as U+FFFF: other layouts type them on other keys, so only the scan code tells those two.
inline constexpr QStringView kKazakhDigitRow = u"әіңғ\uffff\uffffүұқө";
static_assert(kKazakhDigitRow.size() == 10);

inline constexpr char16_t kYo = u'ё';  // read as kYe
inline constexpr char16_t kYe = u'е';

}  // namespace kaldro::keyboard
