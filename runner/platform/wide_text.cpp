/*
 * Turns UTF-16 into UTF-8 one code point at a time: ToUtf8 joins each surrogate pair into a single
 * value, and append writes that value as one to four bytes. A lone surrogate of either half ends
 * the conversion at once and drops what was already written.
 */
#include "runner/platform/wide_text.h"

namespace tolvu::platform {

namespace {
bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::string ToUtf8(std::u16string_view wide) {
    if (wide.size() > kMaxWideTextUnits) wide = wide.substr(0, kMaxWideTextUnits);
    std::string out;
    // A single unit needs at most three bytes and a pair takes four for its two units, so the text
    // never outgrows this.
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        if (isHigh(u)) {
            if (i + 1 >= wide.size() || !isLow(wide[i + 1])) return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, written as F0 9F 98 80.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
            append(out, cp);
            ++i;
        } else if (isLow(u)) {
            return {};
        } else {
            append(out, u);
        }
    }
    return out;
}

}  // namespace tolvu::platform
