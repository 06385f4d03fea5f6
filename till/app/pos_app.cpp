#include "till/app/pos_app.h"

#include "ui_kit/widgets/kaldro_progress.h"

#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/entry/login_screen.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/till_desk/cash_pickers.h"
#include "till/ui/till_desk/shift_required_screen.h"
#include "till/ui/till_desk/till_open_screen.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/network_theme.h"
#include "ui_kit/theme/theme_animation.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/update/update_scope.h"
#include "ui_kit/widgets/route_stack.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvu {

RootFacts RootFacts::of(const PosController &controller) {
    return RootFacts{
        .deviceRestored = controller.session().deviceRestored(),
        .deviceUnbound = controller.session().deviceUnbound(),
        .deviceToken = controller.session().deviceToken().has_value(),
        .bindAdmin = controller.session().bindAdmin().has_value(),
        .session = controller.api().session() != nullptr,
        .cashier = controller.cashierName().has_value(),
        .restaurant = controller.restaurant().has_value(),
        .shiftUnread = !controller.till().shiftRead(),
        .shiftRequired = controller.till().shiftRequired(),
        .tillSessionRequired = controller.till().tillSessionRequired(),
    };
}

RootScreen chooseRootScreen(const RootFacts &f) {
    if (!f.deviceRestored) return RootScreen::empty;
    if (f.deviceUnbound) return RootScreen::unbound;
    if (!f.deviceToken) return f.bindAdmin ? RootScreen::branchChoice : RootScreen::adminSignIn;
    if (!f.session || !f.cashier) return RootScreen::pin;
    // the main screen waits for the till shift: selling into a closed till fails at payment
    if (!f.restaurant || f.shiftUnread) return RootScreen::loading;
    if (f.shiftRequired) return RootScreen::shiftRequired;
    if (f.tillSessionRequired) return RootScreen::tillOpen;
    return RootScreen::main;
}

QString rootScreenKey(RootScreen row) {
    switch (row) {
        case RootScreen::empty: return QStringLiteral("emptyScreen");
        case RootScreen::unbound: return QStringLiteral("unboundScreen");
        case RootScreen::adminSignIn: return QStringLiteral("bindSignInScreen");
        case RootScreen::branchChoice: return QStringLiteral("bindPlaceScreen");
        case RootScreen::pin: return QStringLiteral("pinScreen");
        case RootScreen::loading: return QStringLiteral("loadingScreen");
        case RootScreen::shiftRequired: return QStringLiteral("shiftRequiredScreen");
        case RootScreen::tillOpen: return QStringLiteral("tillOpenScreen");
        case RootScreen::main: return QStringLiteral("posScreen");
    }
    return QString();
}

namespace {

// The network's theme as the server gives it; asked only for a signed-in cashier.
QCoro::Task<QJsonValue> fetchNetworkTheme(CoreApi *api) { co_return co_await api->get(QStringLiteral("/network-theme")); }

// Back to the default colours, as the administrator sign-in offers; nothing without a theme.
QCoro::Task<void> resetNetworkTheme(QPointer<kaldro::NetworkThemeController> theme) {
    if (theme) co_await theme->reset();
}

QWidget *plainPage(RootScreen row) {
    auto *page = new QWidget;
    page->setObjectName(rootScreenKey(row));
    return page;
}

QWidget *progressPage(RootScreen row) {
    auto *page = plainPage(row);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new kaldro::KaldroCircularProgress(page), 0, Qt::AlignCenter);
    return page;
}

}  // namespace

QWidget *rootPage(RootScreen row) { return row == RootScreen::loading ? progressPage(row) : plainPage(row); }

RootScreens RootScreens::placeholders() {
    RootScreens screens;
    for (int i = 0; i < kRootScreenCount; ++i) {
        const auto row = static_cast<RootScreen>(i);
        screens[row] = [row](const RootScreenArgs &) { return rootPage(row); };
    }
    return screens;
}

namespace {

// The entry screens word failures and show them as every other screen does; a bound till asks
// before it saves an address that would make it forget its device.
EntryFunctions entryFunctions(PosController *controller) {
    return EntryFunctions{
        .errorText = [](std::exception_ptr error, const Strings &texts) { return errorMessage(error, texts); },
        .showError = [](QWidget *screen, std::exception_ptr error) { showError(screen, error); },
        .forgetsDevice = [controller](QString address) { return controller->session().serverChangeForgetsDevice(address); },
    };
}

}  // namespace

RootScreens RootScreens::till() {
    RootScreens screens = placeholders();
    screens[RootScreen::unbound] = [](const RootScreenArgs &a) -> QWidget * {
        return new TillUnboundScreen(&a.controller);
    };
    screens[RootScreen::adminSignIn] = [](const RootScreenArgs &a) -> QWidget * {
        return new BindSignInScreen(&a.controller, a.resetNetworkTheme, entryFunctions(&a.controller));
    };
    screens[RootScreen::branchChoice] = [](const RootScreenArgs &a) -> QWidget * {
        return new BindPlaceScreen(&a.controller, a.controller.session().bindAdmin().value_or(BindAdmin{}), entryFunctions(&a.controller));
    };
    screens[RootScreen::pin] = [](const RootScreenArgs &a) -> QWidget * {
        return new TillPinScreen(&a.controller, entryFunctions(&a.controller));
    };
    screens[RootScreen::shiftRequired] = [](const RootScreenArgs &a) -> QWidget * {
        return new ShiftRequiredScreen(a.controller);
    };
    screens[RootScreen::tillOpen] = [](const RootScreenArgs &a) -> QWidget * { return new TillOpenScreen(a.controller); };
    screens[RootScreen::main] = [](const RootScreenArgs &a) -> QWidget * { return new PosScreen(a.controller); };
    for (const RootScreen row : {RootScreen::unbound, RootScreen::adminSignIn, RootScreen::branchChoice, RootScreen::pin}) {
        screens[row] = [make = screens[row], row](const RootScreenArgs &a) {
            QWidget *screen = make(a);
            screen->setObjectName(rootScreenKey(row));
            return screen;
        };
    }
    return screens;
}

WindowsHoldUpdate::WindowsHoldUpdate(kaldro::KaldroUpdate &update, QObject *parent)
    : QObject(parent), update_(&update) {}

WindowsHoldUpdate::~WindowsHoldUpdate() {
    if (update_)
        for (; holds_ > 0; --holds_) update_->release();
}

void WindowsHoldUpdate::watch(kaldro::RouteStack *routes) {
    if (routes == routes_) return;
    if (routes_) disconnect(routes_, nullptr, this, nullptr);
    routes_ = routes;
    if (routes_) connect(routes_, &kaldro::RouteStack::changed, this, &WindowsHoldUpdate::follow);
    follow();
}

void WindowsHoldUpdate::follow() {
    if (!update_) return;
    const int open = routes_ ? routes_->openCount() : 0;
    for (; holds_ < open; ++holds_) update_->hold();
    for (; holds_ > open; --holds_) update_->release();
}

PosApp::PosApp(PosController &controller, kaldro::NetworkThemeController *theme, kaldro::KaldroUpdate &update,
               RootScreens screens, QWidget *parent)
    : QWidget(parent),
      controller_(controller),
      theme_(theme),
      screens_(std::move(screens)),
      slot_(new QWidget),
      scope_(new kaldro::KaldroUpdateScope(&update, slot_, this)),
      windows_(new WindowsHoldUpdate(update, this)) {
    // the payment dialog's payroll road names its employee with the cash area's picker
    installPayrollPicker();
    setObjectName(QStringLiteral("posApp"));
    auto *fill = new QVBoxLayout(slot_);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope_);
    if (auto *service = kaldro::ThemeService::of(this))
        new kaldro::KaldroThemeAnimation(this, service, kaldro::KaldroThemeAnimation::kDurationMs);
    // Application-wide: the keys and presses re-arm the auto-lock even when a screen takes them.
    qApp->installEventFilter(this);
    connect(&controller_, &PosController::changed, this, &PosApp::changed);
    if (auto *choice = controller_.themeChoice())
        connect(choice, &kaldro::KaldroThemeChoice::changed, this, &PosApp::applyThemeChoice);
    // A cashier's sign-in fetches the network's colours, the sign-out drops them.
    CoreApi *api = &controller_.api();
    new kaldro::NetworkThemeBuilder(
        theme, &controller_,
        {.signedIn = [this] { return controller_.api().session() != nullptr && controller_.cashierName().has_value(); },
         .fetch = [api] { return fetchNetworkTheme(api); },
         .companyId = [this] { return controller_.companyId(); },
         .show = [this](const kaldro::NetworkTheme &wearing) { wear(wearing); }},
        this);
    controller_.previewPrinter().setPreview([self = QPointer<PosApp>(this)](const PrintDocument &document) {
        if (self) self->preview(document);
    });
    wasSignedIn_ = controller_.cashierName().has_value();
    sync();
    fireAndForget(controller_.session().restoreDevice());  // the one run shared with start-up
}

PosApp::~PosApp() {
    qApp->removeEventFilter(this);
    controller_.previewPrinter().setPreview({});
}

void PosApp::changed() {
    closeWindowsWhenLocked();
    sync();
}

void PosApp::sync() {
    const RootScreen kind = chooseRootScreen(RootFacts::of(controller_));
    const bool busy = kind == RootScreen::main && !controller_.order().cart().isEmpty();
    if (!hasScreen_ || kind != kind_) {
        // The old screen goes before the new one is made: no two screens listen at once.
        delete shown_.data();
        kind_ = kind;
        hasScreen_ = true;
        screen_ = takePrepared(kind);
        if (!screen_) screen_ = make(kind);
        // The main screen holds the updater while its cart has lines.
        if (kind == RootScreen::main) {
            cartHold_ = new kaldro::KaldroUpdateBusy(busy, screen_);
            shown_ = cartHold_;
        } else {
            shown_ = screen_;
        }
        slot_->layout()->addWidget(shown_);
    }
    if (cartHold_) cartHold_->setBusy(busy);
}

QWidget *PosApp::make(RootScreen row) {
    RootScreenArgs args{controller_, [theme = theme_] { return resetNetworkTheme(theme); }};
    return screens_[row] ? screens_[row](args) : rootPage(row);
}

QWidget *PosApp::prepare(RootScreen row) {
    if (hasScreen_ && kind_ == row) return screen_;
    delete prepared_.data();
    preparedKind_ = row;
    prepared_ = make(row);
    prepared_->setParent(slot_);
    prepared_->hide();
    // The style's polish is the same at any size; the layout waits for the screen's real size,
    // as a screen that fits its keys to the height must not be shown laid out for another.
    prepared_->ensurePolished();
    return prepared_;
}

QWidget *PosApp::takePrepared(RootScreen row) {
    QWidget *prepared = prepared_;
    prepared_ = nullptr;
    if (!prepared) return nullptr;
    if (preparedKind_ != row) {
        delete prepared;
        return nullptr;
    }
    prepared->show();
    return prepared;
}

// The network's palette in the theme service, in the form chosen; the service tells every widget.
void PosApp::wear(const kaldro::NetworkTheme &theme) {
    auto *service = kaldro::ThemeService::of(this);
    if (!service) return;
    service->setPalette(theme.palette);
    applyThemeChoice();
}

void PosApp::applyThemeChoice() {
    auto *service = kaldro::ThemeService::of(this);
    if (auto *choice = controller_.themeChoice(); service && choice) service->setBrightness(choice->themeMode());
}

void PosApp::closeWindowsWhenLocked() {
    const bool signedIn = controller_.cashierName().has_value();
    if (wasSignedIn_ && !signedIn) kaldro::RouteStack::of(this)->closeAll();
    wasSignedIn_ = signedIn;
}

bool PosApp::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            if (watched->isWidgetType()) controller_.session().touched();
            break;
        default:
            break;
    }
    return false;
}

void PosApp::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    watchRoutes();
}

// The stack is the main window's: looked up once the view stands in it.
void PosApp::watchRoutes() { windows_->watch(kaldro::RouteStack::of(this)); }

void PosApp::preview(const PrintDocument &document) {
    // Without a window to show it in, the printer only keeps the document.
    if (!showPreview_ || !isVisible()) return;
    showPreview_(window(), document);
}

}  // namespace tolvu
