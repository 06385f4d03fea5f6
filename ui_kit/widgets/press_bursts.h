#pragma once
// The bursts of presses on the application (a double or triple click, a finger's drift
// allowed): a control and the route stack both date what came on screen by them, so that a
// press begun before a control or its dialog appeared is not taken by it.

#include <QtGlobal>

namespace kaldro {

// The number of the press burst going on (0 before any press).
quint64 pressBurst();
// Starts counting, before the first press reaches any widget.
void watchPressBursts();

}  // namespace kaldro
