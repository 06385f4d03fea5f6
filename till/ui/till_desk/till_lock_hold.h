#pragma once
// What a money dialog takes on so that the idle auto-lock waits while it is open: one hold on
// the controller from the dialog's opening to its end. Declare it as the dialog's first base
// after QWidget (or its first member) so that the hold comes before the dialog's own opening
// work and the release after its own clean-up.

#include <QPointer>

namespace tolvu {

class PosController;

class TillLockHold {
public:
    explicit TillLockHold(PosController *controller);
    ~TillLockHold();
    TillLockHold(const TillLockHold &) = delete;
    TillLockHold &operator=(const TillLockHold &) = delete;

    // The controller the hold was taken on; it never changes.
    PosController *held() const;

private:
    const QPointer<PosController> held_;
};

}  // namespace tolvu
