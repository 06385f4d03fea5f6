#pragma once
// Cyrillic capitals that look like Latin ones, position for position: a network code typed on
// the Russian layout still reads as the code it looks like.

namespace kaldro::lookalike {

inline constexpr char16_t kCyrillic[] = u"АВЕКМНРСТХУ";
inline constexpr char16_t kLatin[] = u"ABEKMHPCTXY";
static_assert(sizeof(kCyrillic) == sizeof(kLatin));

}  // namespace kaldro::lookalike
