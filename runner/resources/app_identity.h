#pragma once
// The program's names and version, in one place: the version resource reads them, and the host
// gives the same names to Qt so the preferences live under the company's key (the registry on
// Windows, the user's configuration folder elsewhere). Plain macros: the resource compiler reads
// this file too.

#define TOLVU_COMPANY_NAME "Tolvu"
#define TOLVU_COMPANY_DOMAIN "tolvu.kz"
#define TOLVU_PRODUCT_NAME "Tolvu POS"
#define TOLVU_VERSION_TEXT "0.1.0+17"
#define TOLVU_VERSION_NUMBERS 0, 1, 0, 17
