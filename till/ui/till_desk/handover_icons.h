#pragma once
// The icons of the till hand-over: the swap of the offer and the banner, the person of the
// take, and the crossed-out person of an empty receivers list.

#include "ui_kit/widgets/kaldro_icon.h"

namespace tolvu::handoverIcons {

inline kaldro::KaldroIcon swap() {
    return kaldro::KaldroIcon::fromPath("M6.99 11L3 15l3.99 4v-3H14v-2H6.99v-3zM21 9l-3.99-4v3H10v2h7.01v3L21 9z");
}

inline kaldro::KaldroIcon personCheck() {
    return kaldro::KaldroIcon::fromPath(
        "M9 17l3-2.94c-.39-.04-.68-.06-1-.06-2.67 0-8 1.34-8 4v2h9l-3-3zm2-5c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 "
        "4 1.79 4 4 4m4.47 8.5L12 17l1.4-1.41 2.07 2.08 5.13-5.17 1.4 1.41-6.53 6.59z");
}

inline kaldro::KaldroIcon personOff() {
    return kaldro::KaldroIcon::fromPath(
        "M8.65 5.82C9.36 4.72 10.6 4 12 4c2.21 0 4 1.79 4 4 0 1.4-.72 2.64-1.82 3.35L8.65 5.82zM20 17.17c-.02-1.1-.63"
        "-2.11-1.61-2.62-.54-.28-1.13-.54-1.77-.76L20 17.17zm1.19 4.02L2.81 2.81 1.39 4.22l8.89 8.89c-1.81.23-3.39.79"
        "-4.67 1.45C4.61 15.07 4 16.1 4 17.22V20h13.17l2.61 2.61 1.41-1.42z");
}

}  // namespace tolvu::handoverIcons
