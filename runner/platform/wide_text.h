#pragma once
// UTF-16 to UTF-8 with the rules the host program applies to its arguments.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvu::platform {

inline constexpr std::size_t kMaxWideTextUnits = 32767;

// At most kMaxWideTextUnits units are converted (longer texts are cut there); a text
// holding an unpaired surrogate gives an empty text, as does an empty one.
std::string ToUtf8(std::u16string_view wide);

}  // namespace tolvu::platform
