/*
 * Inline functions that each build an icon from SVG path data when called, so several sources can
 * include the header without sharing an object.
 */
#pragma once
// The icons of the preorder, out-of-zone, ready-time and courier screens.

#include "ui_kit/widgets/kaldro_icon.h"

namespace tolvu::icons {

inline kaldro::KaldroIcon calendar() {
    return kaldro::KaldroIcon::fromPath(
        "M20 3h-1V1h-2v2H7V1H5v2H4c-1.1 0-2 .9-2 2v16c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm0 18H4V8h16v13z");
}
// The path is one string split over adjacent literals, which C++ joins with nothing between. The
// space that ends the second piece must stay, or 3.18 and 3.18 would run together as 3.183.18 and
// the outline would change.
inline kaldro::KaldroIcon wrongLocation() {
    return kaldro::KaldroIcon::fromPath(
        "M12 6.5c1.38 0 2.5 1.12 2.5 2.5 0 .74-.33 1.39-.83 1.85l3.63 3.63c.98-1.86 1.7-3.8 1.7-5.48 0-3.87-3.13-7-7-7"
        "-1.98 0-3.76.83-5.04 2.15l3.19 3.19c.46-.52 1.11-.84 1.85-.84zm4.37 9.6l-4.63-4.63-.11-.11L3.27 3 2 4.27l3.18 "
        "3.18C5.07 7.95 5 8.47 5 9c0 5.25 7 13 7 13s1.67-1.85 3.38-4.35L18.73 21 20 19.73l-3.63-3.63z");
}
inline kaldro::KaldroIcon info() {
    return kaldro::KaldroIcon::fromPath(
        "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm1 15h-2v-6h2v6zm0-8h-2V7h2v2z");
}
inline kaldro::KaldroIcon scooter() {
    return kaldro::KaldroIcon::fromPath(
        "M19 7c0-1.1-.9-2-2-2h-3v2h3v2.65L13.52 14H10V9H6c-2.21 0-4 1.79-4 4v3h2c0 1.66 1.34 3 3 3s3-1.34 3-3h4.48L19 "
        "10.35V7zM7 17c-.55 0-1-.45-1-1h2c0 .55-.45 1-1 1zM5 6h5v2H5zm14 7c-1.66 0-3 1.34-3 3s1.34 3 3 3 3-1.34 3-3-1.34"
        "-3-3-3zm0 4c-.55 0-1-.45-1-1s.45-1 1-1 1 .45 1 1-.45 1-1 1z");
}

}  // namespace tolvu::icons
