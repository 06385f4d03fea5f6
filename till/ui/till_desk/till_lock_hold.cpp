#include "till/ui/till_desk/till_lock_hold.h"

#include "till/state/pos_controller.h"

namespace tolvu {

TillLockHold::TillLockHold(PosController *controller) : held_(controller) {
    if (held_) held_->holdLock();
}

TillLockHold::~TillLockHold() {
    if (held_) held_->releaseLock();
}

PosController *TillLockHold::held() const { return held_; }

}  // namespace tolvu
