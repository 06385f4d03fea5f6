/*
 * Gives the till's icons as functions that each return a KaldroIcon by value. The first group is
 * only declared; the rest are inline and build their icon from SVG path data on each call, so
 * several sources can include them. The outlines are drawn on a grid of 24 units.
 */
#pragma once
// The outline icons of the main till screen's bars, banners and chips, and of the money
// dialogs' notices.

#include "ui_kit/widgets/kaldro_icon.h"

namespace tolvu::icons {

kaldro::KaldroIcon school();
kaldro::KaldroIcon kitchen();
kaldro::KaldroIcon payments();
kaldro::KaldroIcon alarm();
kaldro::KaldroIcon warning();
kaldro::KaldroIcon language();
kaldro::KaldroIcon print();
kaldro::KaldroIcon lock();
kaldro::KaldroIcon moreVertical();
kaldro::KaldroIcon receipt();
kaldro::KaldroIcon menuBook();
kaldro::KaldroIcon basket();
kaldro::KaldroIcon back();
kaldro::KaldroIcon search();
kaldro::KaldroIcon deleteOutline();
kaldro::KaldroIcon errorOutline();

// Adjacent string literals join without a space, so a path may be split only where the next piece
// begins with a command letter or a sign, or where a space is kept before the break.
inline kaldro::KaldroIcon hourglass() {
    return kaldro::KaldroIcon::fromPath(
        "M6 2v6h.01L6 8.01 10 12l-4 4 .01.01H6V22h12v-5.99h-.01L18 16l-4-4 4-3.99-.01-.01H18V2H6zm10 14.5V20H8v-3.5"
        "l4-4 4 4zm-4-5l-4-4V4h8v3.5l-4 4z");
}

// After z the pen is back at the start of the closed outline, here 12,1, so m0 2.18 begins the
// inner outline at 12,3.18. Moving the first point moves the inner outline too.
inline kaldro::KaldroIcon shield() {
    return kaldro::KaldroIcon::fromPath(
        "M12 1L3 5v6c0 5.55 3.84 10.74 9 12 5.16-1.26 9-6.45 9-12V5l-9-4zm0 2.18l7 3.12v4.7c0 4.52-2.98 8.69-7 "
        "9.93-4.02-1.24-7-5.41-7-9.93V6.3l7-3.12z");
}

inline kaldro::KaldroIcon block() {
    return kaldro::KaldroIcon::fromPath(
        "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zM4 12c0-4.42 3.58-8 8-8 1.85 0 3.55.63 "
        "4.9 1.69L5.69 16.9C4.63 15.55 4 13.85 4 12zm8 8c-1.85 0-3.55-.63-4.9-1.69L18.31 7.1C19.37 8.45 20 10.15 "
        "20 12c0 4.42-3.58 8-8 8z");
}

inline kaldro::KaldroIcon badge() {
    return kaldro::KaldroIcon::fromPath(
        "M20 7h-5V4c0-1.1-.9-2-2-2h-2c-1.1 0-2 .9-2 2v3H4c-1.1 0-2 .9-2 2v11c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V9c0-1.1"
        "-.9-2-2-2zM9 12c.83 0 1.5.67 1.5 1.5S9.83 15 9 15s-1.5-.67-1.5-1.5S8.17 12 9 12zm3 6H6v-.75c0-1 2-1.5 3-1.5"
        "s3 .5 3 1.5V18zm1-9h-2V4h2v5zm5 8.25h-4V16h4v1.25zm0-2.5h-4V13.5h4v1.25z");
}

inline kaldro::KaldroIcon totals() { return kaldro::KaldroIcon::fromPath("M5 9.2h3V19H5zM10.6 5h2.8v14h-2.8zm5.6 8H19v6h-2.8z"); }

inline kaldro::KaldroIcon history() {
    return kaldro::KaldroIcon::fromPath(
        "M13 3c-4.97 0-9 4.03-9 9H1l3.89 3.89.07.14L9 12H6c0-3.87 3.13-7 7-7s7 3.13 7 7-3.13 7-7 7c-1.93 0-3.68-.79"
        "-4.94-2.06l-1.42 1.42C8.27 19.99 10.51 21 13 21c4.97 0 9-4.03 9-9s-4.03-9-9-9zm-1 5v5l4.28 2.54.72-1.21-3.5"
        "-2.08V8H12z");
}

inline kaldro::KaldroIcon edit() {
    return kaldro::KaldroIcon::fromPath(
        "M3 17.25V21h3.75L17.81 9.94l-3.75-3.75L3 17.25zM20.71 7.04c.39-.39.39-1.02 0-1.41l-2.34-2.34c-.39-.39-1.02"
        "-.39-1.41 0l-1.83 1.83 3.75 3.75 1.83-1.83z");
}

// A triangle from 8,5 down to 8,19 and across to its tip at 19,12; z draws the third side.
inline kaldro::KaldroIcon play() { return kaldro::KaldroIcon::fromPath("M8 5v14l11-7z"); }

inline kaldro::KaldroIcon ticket() {
    return kaldro::KaldroIcon::fromPath(
        "M22 10V6c0-1.11-.9-2-2-2H4c-1.1 0-1.99.89-1.99 2v4c1.1 0 1.99.9 1.99 2s-.89 2-2 2v4c0 1.1.9 2 2 2h16c1.1 0 "
        "2-.9 2-2v-4c-1.1 0-2-.9-2-2s.9-2 2-2zm-2-1.46c-1.19.69-2 1.99-2 3.46s.81 2.77 2 3.46V18H4v-2.54c1.19-.69 "
        "2-1.99 2-3.46 0-1.48-.8-2.77-1.99-3.46L4 6h16v2.54z");
}

}  // namespace tolvu::icons
