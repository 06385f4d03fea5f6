#pragma once
// The Inter faces bundled with the library: "Inter" as Debian ships it and
// "Inter Tabular", the same faces with tabular digits as their default ones (made at
// build time, since Qt 6.4 cannot switch the "tnum" feature on).

#include <QString>

namespace kaldro {

inline QString interFamily() { return QStringLiteral("Inter"); }
inline QString interTabularFamily() { return QStringLiteral("Inter Tabular"); }

// Registers the bundled faces with QFontDatabase once per process; true when all of them
// loaded. Needs a QGuiApplication.
bool loadKaldroFonts();

// Starts reading the system's font configuration on a thread of its own, so that the first
// loadKaldroFonts() finds it read instead of reading it then. Nothing where the platform keeps
// no such configuration.
void readFontConfigAhead();

}  // namespace kaldro
