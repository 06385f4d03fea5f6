#pragma once
// The shared Kaldro UI library: brand, theme, widgets, sign-in, texts and updater
// shared by the network's desktop programs. It knows nothing of the till.

namespace kaldro {
inline constexpr const char *kLibraryName = "kaldro_ui";
const char *libraryVersion();
}  // namespace kaldro
