#pragma once
// PosApp, the root view: wears the network's theme and the chosen light or dark form; shows the one screen that the controller's state calls for, swapping it
// only when that choice changes; re-arms the auto-lock on every key and pointer press; closes
// every dialog and pushed page when the cashier is signed out; holds the updater while a pop-up
// is open or the main screen's cart has lines; shows printed documents on screen; cross-fades
// to new colours.

#include "ui_kit/update/kaldro_update.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace kaldro {
class KaldroUpdateBusy;
class KaldroUpdateScope;
class NetworkThemeController;
struct NetworkTheme;
class RouteStack;
}

namespace tolvu {

class PosController;
struct PrintDocument;

// The rows of the screen choice, in the order they are tried.
enum class RootScreen { empty, unbound, adminSignIn, branchChoice, pin, loading, shiftRequired, tillOpen, main };
inline constexpr int kRootScreenCount = 9;

// What the choice reads of the controller.
struct RootFacts {
    bool deviceRestored = false;
    bool deviceUnbound = false;
    bool deviceToken = false;
    bool bindAdmin = false;
    bool session = false;  // the client holds one
    bool cashier = false;  // a cashier's name is known
    bool restaurant = false;
    bool shiftUnread = false;  // the open branch's till-shift state is not read yet
    bool shiftRequired = false;
    bool tillSessionRequired = false;

    static RootFacts of(const PosController &controller);
};

// First match wins.
RootScreen chooseRootScreen(const RootFacts &facts);

struct RootScreenArgs {
    PosController &controller;
    // Back to the default network theme (the administrator sign-in offers it).
    std::function<QCoro::Task<void>()> resetNetworkTheme;
};

// One function per row; each makes a new screen.
struct RootScreens {
    using Make = std::function<QWidget *(const RootScreenArgs &)>;
    std::array<Make, kRootScreenCount> make;

    Make &operator[](RootScreen row) { return make[static_cast<size_t>(row)]; }
    const Make &operator[](RootScreen row) const { return make[static_cast<size_t>(row)]; }

    // A plain page per row, keyed by the row's name: the screens not built yet.
    static RootScreens placeholders();
    // The till's screens where they exist, placeholders elsewhere.
    static RootScreens till();
};

// The key of a row's screen ("pinScreen", "posScreen" ...).
QString rootScreenKey(RootScreen row);
// The root's own page for a row: blank, or the centred progress indicator while the branch loads.
QWidget *rootPage(RootScreen row);

// The root's watch on the route stack: one hold on the updater for every open pop-up (dialog,
// sheet, menu); pages do not count, so a dialog put in another's place keeps exactly one.
class WindowsHoldUpdate : public QObject {
    Q_OBJECT
public:
    WindowsHoldUpdate(kaldro::KaldroUpdate &update, QObject *parent = nullptr);
    ~WindowsHoldUpdate() override;

    // Follows this stack from now on (the last one given).
    void watch(kaldro::RouteStack *routes);
    int holds() const { return holds_; }

private:
    void follow();

    QPointer<kaldro::KaldroUpdate> update_;
    QPointer<kaldro::RouteStack> routes_;
    int holds_ = 0;
};

class PosApp : public QWidget {
    Q_OBJECT
public:
    using ShowPreview = std::function<void(QWidget *context, const PrintDocument &document)>;

    // The controller, the network theme and the updater outlive the view. theme may be null:
    // the default colours then stay.
    PosApp(PosController &controller, kaldro::NetworkThemeController *theme, kaldro::KaldroUpdate &update,
           RootScreens screens = RootScreens::till(), QWidget *parent = nullptr);
    ~PosApp() override;

    RootScreen screenKind() const { return kind_; }
    QWidget *screen() const { return screen_; }
    // The update scope around every screen.
    kaldro::KaldroUpdateScope *scope() const { return scope_; }
    // How a printed document is shown; nothing shows it until set.
    void setShowPreview(ShowPreview show) { showPreview_ = std::move(show); }

    // The screen choice against the controller's state now.
    void sync();

    // Makes the screen of `row` now, hidden, while the shown one still stands: the next swap
    // takes it if it is to `row`, and drops it otherwise.
    QWidget *prepare(RootScreen row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void changed();
    QWidget *make(RootScreen row);
    QWidget *takePrepared(RootScreen row);
    void closeWindowsWhenLocked();
    void watchRoutes();
    void preview(const PrintDocument &document);
    void wear(const kaldro::NetworkTheme &theme);
    void applyThemeChoice();

    PosController &controller_;
    QPointer<kaldro::NetworkThemeController> theme_;
    RootScreens screens_;
    ShowPreview showPreview_;
    QWidget *slot_;  // the scope's child: where the screen stands
    kaldro::KaldroUpdateScope *scope_;
    QPointer<QWidget> screen_;
    QPointer<QWidget> shown_;  // the screen, or its busy wrapper
    QPointer<QWidget> prepared_;
    RootScreen preparedKind_ = RootScreen::empty;
    QPointer<kaldro::KaldroUpdateBusy> cartHold_;
    WindowsHoldUpdate *windows_;
    RootScreen kind_ = RootScreen::empty;
    bool hasScreen_ = false;
    bool wasSignedIn_ = false;
};

}  // namespace tolvu
