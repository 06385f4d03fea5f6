/*
 * Reads the system's wall clock and shares one default Clock.
 */
#include "till/core/clock.h"

namespace tolvu {

QDateTime Clock::now() const {
    return QDateTime::currentDateTime();
}

const Clock &Clock::system() {
    static const Clock clock;
    return clock;
}

}  // namespace tolvu
