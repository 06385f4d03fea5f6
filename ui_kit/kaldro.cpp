/*
 * Returns the library version as a string literal, valid throughout the run.
 */
#include "ui_kit/kaldro.h"

namespace kaldro {
const char *libraryVersion() { return "0.1.0"; }
}  // namespace kaldro
