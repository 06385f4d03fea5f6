/*
 * Takes one lock hold on the session at construction and gives it back at destruction, unless the
 * controller is null or already gone.
 */
#include "till/ui/till_desk/till_lock_hold.h"

#include "till/state/pos_controller.h"

namespace tolvu {

TillLockHold::TillLockHold(PosController *controller) : held_(controller) {
    if (held_) held_->session().holdLock();
}

TillLockHold::~TillLockHold() {
    if (held_) held_->session().releaseLock();
}

PosController *TillLockHold::held() const { return held_; }

}  // namespace tolvu
