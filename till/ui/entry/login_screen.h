#pragma once
// The till's side of the shared entry screens: the administrator's sign-in, the branch choice,
// the PIN screen and the unbound notice, each shown by the root view from the controller's
// state and fed from it; and the functions that turn the controller's failures into the
// replies those screens expect.

#include "ui_kit/connect/screens/kaldro_pin_screen.h"
#include "ui_kit/connect/sign_in_flow.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace kaldro {
class KaldroBindPlaceScreen;
class KaldroSignInScreen;
class KaldroStrings;
class KaldroUnboundScreen;
}  // namespace kaldro

namespace tolvu {

class PosController;
class Strings;
struct BindAdmin;

// What the wrappers take from the till's screen functions and the controller's routing rules.
struct EntryFunctions {
    // The user text of any failure in that table's language (the till's errorMessage).
    std::function<QString(std::exception_ptr, const Strings &)> errorText;
    // Shows a failed guarded action over the screen (the till's showError).
    std::function<void(QWidget *, std::exception_ptr)> showError;
    // Whether saving the address would make the bound till forget its device; fails with a
    // FormatError as useServer does. Without it every change on a bound till asks first.
    std::function<QCoro::Task<bool>(QString address)> forgetsDevice;
};

// The sign-in's failure text and flags for a failure of the controller.
kaldro::KaldroSignInFailed signInFailure(std::exception_ptr error, const Strings &tillTexts,
                                         const kaldro::KaldroStrings &sharedTexts, bool branchFlag,
                                         const EntryFunctions &functions);
// The PIN screen's answer to a failed PIN sign-in.
kaldro::KaldroPinReply pinReplyOf(std::exception_ptr error, const Strings &tillTexts, const EntryFunctions &functions);
// The branch choice's text for a failed binding.
QString bindReplyOf(std::exception_ptr error, const Strings &tillTexts, const EntryFunctions &functions);

// The first attempt of the sign-in screen: the shared phone sign-in flow on the controller.
kaldro::KaldroSignInNext submit(PosController *controller, EntryFunctions functions, QString login, QString password);

// The connection settings over the entry screen; true when an address was saved. On a bound
// till a save that would forget the device says so and waits for a yes first.
QCoro::Task<bool> openConnectionSettings(QWidget *context, PosController *controller, EntryFunctions functions);

// Asks whether to save an address that makes the bound till forget its device; no answer
// counts as no.
QCoro::Task<bool> confirmUnbind(QWidget *context, const Strings &texts);

// Leaves the joined network after the leave sheet's yes; failures show over the screen.
QCoro::Task<void> notMine(QWidget *context, PosController *controller, std::function<QCoro::Task<void>()> resetTheme,
                          EntryFunctions functions);

class BindSignInScreen : public QWidget {
    Q_OBJECT
public:
    BindSignInScreen(PosController *controller, std::function<QCoro::Task<void>()> resetTheme, EntryFunctions functions,
                     QWidget *parent = nullptr);
    kaldro::KaldroSignInScreen *screen() const { return screen_; }

private:
    void sync();
    PosController *controller_;
    std::function<QCoro::Task<void>()> resetTheme_;
    EntryFunctions functions_;
    kaldro::KaldroSignInScreen *screen_;
};

class BindPlaceScreen : public QWidget {
    Q_OBJECT
public:
    BindPlaceScreen(PosController *controller, const BindAdmin &admin, EntryFunctions functions,
                    QWidget *parent = nullptr);
    kaldro::KaldroBindPlaceScreen *screen() const { return screen_; }

private:
    void sync();
    PosController *controller_;
    kaldro::KaldroBindPlaceScreen *screen_;
};

class TillPinScreen : public QWidget {
    Q_OBJECT
public:
    TillPinScreen(PosController *controller, EntryFunctions functions, QWidget *parent = nullptr);
    kaldro::KaldroPinScreen *screen() const { return screen_; }

private:
    void sync();
    PosController *controller_;
    kaldro::KaldroPinScreen *screen_;
};

class TillUnboundScreen : public QWidget {
    Q_OBJECT
public:
    explicit TillUnboundScreen(PosController *controller, QWidget *parent = nullptr);
    kaldro::KaldroUnboundScreen *screen() const { return screen_; }

private:
    PosController *controller_;
    kaldro::KaldroUnboundScreen *screen_;
};

}  // namespace tolvu
