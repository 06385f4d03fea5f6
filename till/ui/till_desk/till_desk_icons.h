/*
 * Builds each icon anew from a fixed SVG path at every call and returns it by value, with no state
 * shared between the functions. They are inline so that several sources can include the header
 * without clashing definitions. All the coordinates lie within a 24 by 24 square, so a new path
 * needs the same scale to match the others in size. Long paths are split into adjacent literals
 * that are joined with nothing between them, so a space at a break is part of the data.
 */
#pragma once
// The outline icons of the till desk's screens: the gates, the check-in panel, the notices and
// the hand-over (its offer and banner, the take, an empty receivers list).

#include "ui_kit/widgets/kaldro_icon.h"

namespace tolvu::deskIcons {

// The last part cuts the inside of the body: from (18, 20) it runs round x 6 to 18 and y 10 to 20,
// two units inside the outer edge.
inline kaldro::KaldroIcon lockOpen() {
    return kaldro::KaldroIcon::fromPath(
        "M12 17c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm6-9h-1V6c0-2.76-2.24-5-5-5S7 3.24 7 6h1.9c0-1.71 1.39"
        "-3.1 3.1-3.1 1.71 0 3.1 1.39 3.1 3.1v2H6c-1.1 0-2 .9-2 2v10c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2V10c0-1.1-.9-2"
        "-2-2zm0 12H6V10h12v10z");
}

// The space that ends the first literal is needed: without it "c0" and "1.1" would join and read
// as the single number 01.1.
inline kaldro::KaldroIcon wallet() {
    return kaldro::KaldroIcon::fromPath(
        "M21 18v1c0 1.1-.9 2-2 2H5c-1.11 0-2-.9-2-2V5c0-1.1.89-2 2-2h14c1.1 0 2 .9 2 2v1h-9c-1.11 0-2 .9-2 2v8c0 "
        "1.1.89 2 2 2h9zm-9-2h10V8H12v8zm4-2.5c-.83 0-1.5-.67-1.5-1.5s.67-1.5 1.5-1.5 1.5.67 1.5 1.5-.67 1.5-1.5 1.5z");
}

inline kaldro::KaldroIcon visibilityOff() {
    return kaldro::KaldroIcon::fromPath(
        "M12 7c2.76 0 5 2.24 5 5 0 .65-.13 1.26-.36 1.83l2.92 2.92c1.51-1.26 2.7-2.89 3.43-4.75-1.73-4.39-6-7.5-11"
        "-7.5-1.4 0-2.74.25-3.98.7l2.16 2.16C10.74 7.13 11.35 7 12 7zM2 4.27l2.28 2.28.46.46C3.08 8.3 1.78 10.02 1 "
        "12c1.73 4.39 6 7.5 11 7.5 1.55 0 3.03-.3 4.38-.84l.42.42L19.73 22 21 20.73 3.27 3 2 4.27zM7.53 9.8l1.55 "
        "1.55c-.05.21-.08.43-.08.65 0 1.66 1.34 3 3 3 .22 0 .44-.03.65-.08l1.55 1.55c-.67.33-1.41.53-2.2.53-2.76 0"
        "-5-2.24-5-5 0-.79.2-1.53.53-2.2zm4.31-.78l3.15 3.15.02-.16c0-1.66-1.34-3-3-3l-.17.01z");
}

// Two arrows whose tips lie near the centre, at (13, 15) and (11, 9); each is the other turned
// half round about (12, 12).
inline kaldro::KaldroIcon compareArrows() {
    return kaldro::KaldroIcon::fromPath("M9.01 14H2v2h7.01v3L13 15l-3.99-4v3zm5.98-1v-3H22V8h-7.01V5L11 9l3.99 4z");
}

inline kaldro::KaldroIcon batteryAlert() {
    return kaldro::KaldroIcon::fromPath(
        "M15.67 4H14V2h-4v2H8.33C7.6 4 7 4.6 7 5.33v15.33C7 21.4 7.6 22 8.33 22h7.33c.74 0 1.34-.6 1.34-1.33V5.33C17 "
        "4.6 16.4 4 15.67 4zM13 18h-2v-2h2v2zm0-4h-2V9h2v5z");
}

inline kaldro::KaldroIcon person() {
    return kaldro::KaldroIcon::fromPath(
        "M12 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z");
}

inline kaldro::KaldroIcon qrCode() {
    return kaldro::KaldroIcon::fromPath(
        "M3 11h8V3H3v8zm2-6h4v4H5V5zM3 21h8v-8H3v8zm2-6h4v4H5v-4zM13 3v8h8V3h-8zm6 6h-4V5h4v4zM19 19h2v2h-2zM13 "
        "13h2v2h-2zM15 15h2v2h-2zM13 17h2v2h-2zM15 19h2v2h-2zM17 17h2v2h-2zM17 13h2v2h-2zM19 15h2v2h-2z");
}

inline kaldro::KaldroIcon link() {
    return kaldro::KaldroIcon::fromPath(
        "M3.9 12c0-1.71 1.39-3.1 3.1-3.1h4V7H7c-2.76 0-5 2.24-5 5s2.24 5 5 5h4v-1.9H7c-1.71 0-3.1-1.39-3.1-3.1zM8 "
        "13h8v-2H8v2zm9-6h-4v1.9h4c1.71 0 3.1 1.39 3.1 3.1s-1.39 3.1-3.1 3.1h-4V17h4c2.76 0 5-2.24 5-5s-2.24-5-5-5z");
}

// Unlike compareArrows(), the tips point outwards, to (3, 15) and (21, 9).
inline kaldro::KaldroIcon swap() {
    return kaldro::KaldroIcon::fromPath("M6.99 11L3 15l3.99 4v-3H14v-2H6.99v-3zM21 9l-3.99-4v3H10v2h7.01v3L21 9z");
}

// The head has no closing z, but its curves end where they began, at (11, 12), so the relative
// move after it still starts the tick at (15.47, 20.5).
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

// the till tab: a row that leads on, the remainder box, the keep-float option
inline kaldro::KaldroIcon chevronRight() { return kaldro::KaldroIcon::fromPath("M10 6 8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z"); }

inline kaldro::KaldroIcon inventory() {
    return kaldro::KaldroIcon::fromPath(
        "M20 2H4c-1 0-2 .9-2 2v3.01c0 .72.43 1.34 1 1.69V20c0 1.1 1.1 2 2 2h14c.9 0 2-.9 2-2V8.7c.57-.35 1-.97 1-1.69V4"
        "c0-1.1-1-2-2-2zm-1 18H5V9h14v11zm1-13H4V4h16v3zM9 12h6v2H9z");
}

// One break falls inside a number: "-.26." and "73" join to -.26 followed by .73, so a space added
// there would spoil the path.
inline kaldro::KaldroIcon savings() {
    return kaldro::KaldroIcon::fromPath(
        "M15 10c0-.55.45-1 1-1s1 .45 1 1-.45 1-1 1-1-.45-1-1zM8 9h5V7H8v2zm14-1.5v6.97l-2.82.94L17.5 21H12v-2h-2v2"
        "H4.5S2 12.54 2 9.5 4.46 4 7.5 4h5c.91-1.21 2.36-2 4-2 .83 0 1.5.67 1.5 1.5 0 .21-.04.4-.12.58-.14.34-.26."
        "73-.32 1.15l2.27 2.27H22zm-2 2h-1L15.5 6c0-.65.09-1.29.26-1.91-.97.25-1.76.97-2.09 1.91H7.5C5.57 6 4 7.57"
        " 4 9.5c0 1.88 1.22 6.65 2.01 9.5H8v-2h6v2h2.01l1.55-5.15 2.44-.82V9.5z");
}

}  // namespace tolvu::deskIcons
