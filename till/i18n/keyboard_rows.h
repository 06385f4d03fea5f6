#pragma once
// Language facts the menu search relies on: the Russian keyboard row under the Latin one, key
// for key, so a query typed in the wrong layout still finds the dish; and the one letter that
// search reads as another.

#include <QStringView>

namespace tolvu::keyboard {

inline constexpr QStringView kLatinRow = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
inline constexpr QStringView kCyrillicRow = u"йцукенгшщзхъфывапролджэячсмитьбюё";
static_assert(kLatinRow.size() == 33 && kCyrillicRow.size() == 33);

inline constexpr char16_t kYo = u'ё';  // read as kYe
inline constexpr char16_t kYe = u'е';

}  // namespace tolvu::keyboard
