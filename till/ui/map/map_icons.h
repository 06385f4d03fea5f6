/*
 * Each function hands a fixed SVG path string to KaldroIcon::fromPath and returns the icon by
 * value, with no shared state. The path carries neither size nor colour: whoever paints the icon
 * supplies both.
 */
#pragma once
// The outline icons of the map and of the delivery screens around it.

#include "ui_kit/widgets/kaldro_icon.h"

namespace tolvu::icons {

inline kaldro::KaldroIcon storefront() {
    return kaldro::KaldroIcon::fromPath("M20 4H4v2h16V4zm1 10v-2l-1-5H4l-1 5v2h1v6h10v-6h4v6h2v-6h1zm-9 4H6v-4h6v4z");
}

inline kaldro::KaldroIcon place() {
    return kaldro::KaldroIcon::fromPath(
        "M12 2C8.13 2 5 5.13 5 9c0 5.25 7 13 7 13s7-7.75 7-13c0-3.87-3.13-7-7-7zm0 9.5c-1.38 0-2.5-1.12-2.5-2.5s1.12"
        "-2.5 2.5-2.5 2.5 1.12 2.5 2.5-1.12 2.5-2.5 2.5z");
}

inline kaldro::KaldroIcon mapSheet() {
    return kaldro::KaldroIcon::fromPath(
        "M20.5 3l-.16.03L15 5.1 9 3 3.36 4.9c-.21.07-.36.25-.36.48V20.5c0 .28.22.5.5.5l.16-.03L9 18.9l6 2.1 5.64-1.9"
        "c.21-.07.36-.25.36-.48V3.5c0-.28-.22-.5-.5-.5zM15 19l-6-2.11V5l6 2.11V19z");
}

inline kaldro::KaldroIcon personAdd() {
    // The adjacent literals join into one path, so the space closing the first piece must stay:
    // without it "-8" and "1.34" would read as "-81.34".
    return kaldro::KaldroIcon::fromPath(
        "M15 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm-9-2V7H4v3H1v2h3v3h2v-3h3v-2H6zm9 4c-2.67 0-8 "
        "1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z");
}

}  // namespace tolvu::icons
