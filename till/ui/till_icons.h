/*
 * Hands out icons by value from plain functions, some only declared here and the rest built inline
 * from SVG path data.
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

inline kaldro::KaldroIcon hourglass() {
    // After a closing z, a relative m counts from the start of the subpath just closed: M6 2 then
    // m10 14.5 starts the next one at 16,16.5.
    return kaldro::KaldroIcon::fromPath(
        "M6 2v6h.01L6 8.01 10 12l-4 4 .01.01H6V22h12v-5.99h-.01L18 16l-4-4 4-3.99-.01-.01H18V2H6zm10 14.5V20H8v-3.5"
        "l4-4 4 4zm-4-5l-4-4V4h8v3.5l-4 4z");
}

inline kaldro::KaldroIcon shield() {
    return kaldro::KaldroIcon::fromPath(
        "M12 1L3 5v6c0 5.55 3.84 10.74 9 12 5.16-1.26 9-6.45 9-12V5l-9-4zm0 2.18l7 3.12v4.7c0 4.52-2.98 8.69-7 "
        "9.93-4.02-1.24-7-5.41-7-9.93V6.3l7-3.12z");
}

inline kaldro::KaldroIcon block() {
    // The literals are joined with nothing between them, so the space at the end of a piece
    // separates two numbers: without it ".63 4.9" would read as .634 and .9. A piece that starts
    // with a sign or a command letter needs none.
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

}  // namespace tolvu::icons
