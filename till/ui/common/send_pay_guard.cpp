/*
 * Creates the guard on first use as a direct child of the controller, which then owns it, and
 * numbers its flows from 1.
 */
#include "till/ui/common/send_pay_guard.h"

#include "till/state/pos_controller.h"

namespace tolvu {

SendPayGuard &SendPayGuard::of(PosController &controller) {
    auto *guard = controller.findChild<SendPayGuard *>(QString(), Qt::FindDirectChildrenOnly);
    if (!guard) guard = new SendPayGuard(&controller);
    return *guard;
}

std::optional<quint64> SendPayGuard::start() {
    if (running_) return std::nullopt;
    running_ = true;
    return ++count_;
}

void SendPayGuard::end(quint64 flow) {
    // Flow 1 ending after flow 2 has started finds count_ at 2 and changes nothing.
    if (flow == count_) running_ = false;
}

}  // namespace tolvu
