/*
 * Puts the shared entry screens inside till widgets and answers them from the controller. Each
 * constructor fills a fields struct with texts and callbacks, creates the shared screen and then
 * follows the session's changed signal to refresh it. Callbacks start session coroutines; what
 * these throw becomes a reply through signInFailure, pinReplyOf or bindReplyOf, or goes to
 * showError. Saving an address on a bound till can stop for a question before the address is used.
 * The controller is kept as a plain pointer, so it must outlive callbacks and coroutines, while a
 * screen that may go during an await is held by QPointer.
 */
#include "till/ui/entry/login_screen.h"

#include "till/api/core_api.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "ui_kit/connect/screens/kaldro_bind_screens.h"
#include "ui_kit/connect/screens/kaldro_connection_settings.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_network_mark.h"
#include "ui_kit/connect/screens/kaldro_sign_in_screen.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"

#include <algorithm>
#include <cmath>

namespace tolvu {

namespace {

using kaldro::KaldroSignInFailed;

// The longest PIN pause taken from a server: a day; the screen is gone long before.
constexpr double kMaxPauseSeconds = 24 * 60 * 60;

void fill(QWidget *owner, QWidget *screen) { kaldro::layouting::Column{.items = {screen}}.attachTo(owner); }

QString tillTitle(const PosController *controller) { return controller->strings().appTitle(); }

// Drops the "was an address saved" flag so the task can be launched as one without a result; an
// exception still passes through.
QCoro::Task<void> ignoreFlag(QCoro::Task<bool> task) { co_await std::move(task); }

// The failure is kept and shown only after the handler has ended. The context is tested at that
// point because the screen may be deleted while adminLeave is suspended; the failure is then
// dropped without a message.
QCoro::Task<void> otherPerson(QPointer<QWidget> context, PosController *c, EntryFunctions f) {
    std::exception_ptr error;
    try {
        co_await c->session().adminLeave();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && context && f.showError) f.showError(context, error);
}

// Gives a session call that is not awaited the task type that onCode must return. QCoro starts a
// task at once, so the call has already been made when the caller receives the task.
QCoro::Task<void> adminServer(PosController *controller, kaldro::KaldroPhoneCode step, bool join) {
    controller->session().adminServer(step, join);
    co_return;
}

// Builds the steps that may follow the first attempt. They run after signIn has returned, so they
// hold copies of everything but the controller, and branchFlag goes along so that a later offline
// failure is worded like one of the first attempt.
kaldro::KaldroSignInOperations operationsFor(PosController *c, EntryFunctions f, QString password, bool branchFlag) {
    kaldro::KaldroSignInOperations ops;
    ops.failureOf = [c, f, branchFlag](std::exception_ptr error) {
        return signInFailure(error, c->strings(), c->strings().common(), branchFlag, f);
    };
    // The password typed at sign-in is captured because the session wants it again next to the new
    // one.
    ops.setNewPassword = [c, password](QString newPassword, std::optional<QString> code) {
        return c->session().setNewPassword(password, std::move(newPassword), std::move(code));
    };
    ops.enrolSetup = [c](QString challenge) { return c->session().enrolSetup(std::move(challenge)); };
    ops.enrolConfirm = [c](QString challenge, QString code) { return c->session().enrolConfirm(std::move(challenge), std::move(code)); };
    ops.finishEnrol = [c] { return c->session().finishEnrol(); };
    ops.loginWithCode = [c](QString challenge, QString code) {
        return c->session().loginWithCode(std::move(challenge), std::move(code));
    };
    return ops;
}

// The link and the typed server decide both flags. With a link, joinFlag is true and branchFlag
// false, whatever the server; with a server and no link it is the reverse; with neither, joinFlag
// is true and branchFlag false. The flags are thus always opposite.
kaldro::KaldroSignInNext signIn(PosController *c, EntryFunctions f, QString login, QString password,
                                std::optional<QString> server) {
    const std::optional<kaldro::NetworkLink> link = c->networkJoin().link();
    // A server typed by hand without a network: the administrator's network is not joined at
    // binding, and a silent server is the branch's computer.
    const bool joinFlag = !(server && !link);
    const bool branchFlag = !link && server.has_value();
    // The link's own id is optional too, so a joined till may still pass no network id.
    const std::optional<QString> networkId = link ? link->networkId : std::nullopt;
    std::function<QCoro::Task<void>(kaldro::KaldroPhoneSigned)> onSigned = [c, joinFlag](kaldro::KaldroPhoneSigned step) {
        return c->session().adminSigned(std::move(step), joinFlag);
    };
    std::function<QCoro::Task<void>(kaldro::KaldroPhoneCode)> onCode = [c, joinFlag](kaldro::KaldroPhoneCode step) {
        return adminServer(c, std::move(step), joinFlag);
    };
    // The password is not moved here: operationsFor reads it in the same argument list, and C++
    // does not fix the order in which arguments are evaluated.
    return kaldro::kaldroPhoneSignIn(c->session().phoneSignIn(), login, password, networkId, server, c->strings().common(),
                                     std::move(onSigned), std::move(onCode),
                                     operationsFor(c, std::move(f), password, branchFlag));
}

// The server is fetched before anything else because signIn derives its flags from it. Login and
// password are taken by value so that they live in the coroutine's frame while signInServer is
// suspended.
kaldro::KaldroSignInNext submitAt(PosController *c, EntryFunctions f, QString login, QString password) {
    const std::optional<QString> server = co_await c->session().signInServer();
    co_return co_await signIn(c, std::move(f), std::move(login), std::move(password), server);
}

// An empty reply means that the sign-in raised nothing. Whatever it throws is caught and becomes a
// reply, so a refused PIN reaches the screen as a value and not as an exception.
QCoro::Task<std::optional<kaldro::KaldroPinReply>> pinAnswer(PosController *c, EntryFunctions f, QString pin) {
    std::exception_ptr error;
    try {
        co_await c->session().pinSignIn(std::move(pin));
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return std::nullopt;
    co_return pinReplyOf(error, c->strings(), f);
}

// Works as pinAnswer does, but the reply is a plain text: empty when the till was bound, otherwise
// the words of bindReplyOf.
QCoro::Task<std::optional<QString>> bindAnswer(PosController *c, EntryFunctions f, QString branchId, QString name) {
    std::exception_ptr error;
    try {
        co_await c->session().bindTill(std::move(branchId), std::move(name));
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return std::nullopt;
    co_return bindReplyOf(error, c->strings(), f);
}

}  // namespace

// The four texts are copied before the first suspension, so neither the builder nor the open
// dialog depends on the texts reference. Each button pops its bool through the route, and that
// value becomes the awaited answer.
QCoro::Task<bool> confirmUnbind(QWidget *context, const Strings &texts) {
    const QString title = texts.unbindOnSaveTitle();
    const QString text = texts.unbindOnSaveText();
    const QString confirm = texts.unbindOnSaveConfirm();
    const QString cancel = texts.common().cancel();
    kaldro::RouteBuilder builder = [title, text, confirm, cancel](kaldro::KaldroRoute *route) -> QWidget * {
            auto *body = new kaldro::KaldroText(text, [](const kaldro::ThemeData &d) {
                kaldro::TextStyle s = d.type.bodyMedium.withSize(15).withColor(d.kaldro.neutrals.ink);
                s.height = 1.4;
                return s;
            });
            body->setWordWrap(true);
            auto *no = new kaldro::KaldroButton(cancel, kaldro::KaldroButtonKind::secondary);
            no->setObjectName(QStringLiteral("keepDevice"));
            no->setOnPressed([route] { route->pop(false); });
            auto *yes = new kaldro::KaldroButton(confirm, kaldro::KaldroButtonKind::danger);
            yes->setObjectName(QStringLiteral("confirmUnbind"));
            yes->setOnPressed([route] { route->pop(true); });
            kaldro::KaldroDialogFrameFields fields;
            fields.title = title;
            fields.body = body;
            fields.footer = new kaldro::KaldroButtonRow({no, yes});
            return new kaldro::KaldroDialogFrame(std::move(fields));
        };
    const std::optional<bool> answer = co_await kaldro::showKaldroDialog<bool>(context, std::move(builder), true, 480);
    co_return answer.value_or(false);
}

namespace {

// Gives nothing when the address was taken and the connection made, otherwise the text to show.
// The question comes before useServer, so a no leaves the address as it was. Only FormatError is
// handled here; other failures go on to saveAddress.
QCoro::Task<std::optional<QString>> applyAddress(QPointer<QWidget> context, PosController *c, EntryFunctions f,
                                                 QString text) {
    const Strings &texts = c->strings();
    // A till without a device token has nothing to forget and goes straight to useServer.
    if (c->session().deviceToken()) {
        std::optional<QString> refused;
        bool forgets = true;
        if (f.forgetsDevice) {
            try {
                forgets = co_await f.forgetsDevice(text);
            } catch (const FormatError &e) {
                refused = e.message();
            }
        }
        // A malformed address is reported before the question, so nobody is asked to confirm an
        // address that cannot be saved.
        if (refused) co_return refused;
        if (forgets) {
            // With the screen gone there is nobody to ask, which counts as a no: the address is
            // not saved.
            const bool yes = context ? co_await confirmUnbind(context, texts) : false;
            if (!yes) co_return texts.addressNotSaved();
        }
    }
    std::optional<QString> malformed;
    try {
        // FormatError is caught here again because an unbound till, or one without forgetsDevice,
        // arrives with the text still unchecked.
        co_await c->session().useServer(text);
    } catch (const FormatError &e) {
        malformed = e.message();
    }
    if (malformed) co_return malformed;
    // Runs only after useServer has accepted the address. If connecting fails, the user sees an
    // error text although useServer has already completed.
    co_await c->session().connectByAddress();
    co_return std::nullopt;
}

// Every failure of saving is said under the field in its own words, not only a malformed address.
QCoro::Task<std::optional<QString>> saveAddress(QPointer<QWidget> context, PosController *c, EntryFunctions f,
                                                QString text) {
    std::exception_ptr error;
    try {
        // The await must stay inside the try: handing the inner task back unawaited would let its
        // exception pass by this handler.
        co_return co_await applyAddress(context, c, f, std::move(text));
    } catch (...) {
        error = std::current_exception();
    }
    co_return f.errorText(error, c->strings());
}

QCoro::Task<bool> openSettings(QPointer<QWidget> context, PosController *c, EntryFunctions f) {
    if (!context) co_return false;
    // On a joined network the settings open with an empty address; otherwise they show the one the
    // client uses now.
    const QString address = c->networkJoin().link() ? QString() : c->api().serverUrl();
    // The save may run long after this call, so it carries the QPointer, and applyAddress tests it
    // before asking.
    kaldro::KaldroSaveAddress save = [context, c, f](QString text) { return saveAddress(context, c, f, std::move(text)); };
    co_return co_await kaldro::openKaldroConnectionSettings(context, address, &c->language(), std::move(save),
                                                            kaldro::TolvuApp::pos, tillTitle(c));
}

// Asks, leaves the network, then resets the theme, in that order: if leaveNetwork throws, the
// theme stays as it is. After a yes the screen is tested again, and if it has gone meanwhile the
// network is not left.
QCoro::Task<void> leave(QPointer<QWidget> context, PosController *c, std::function<QCoro::Task<void>()> resetTheme,
                        EntryFunctions f) {
    const std::optional<kaldro::NetworkLink> link = c->networkJoin().link();
    // Without a link the question is asked with no network name.
    const std::optional<QString> name = link ? std::optional<QString>(link->name) : std::nullopt;
    const bool yes = co_await kaldro::confirmLeaveNetwork(context, name);
    if (!yes || !context) co_return;
    std::exception_ptr error;
    try {
        co_await c->session().leaveNetwork();
        if (resetTheme) co_await resetTheme();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && context && f.showError) f.showError(context, error);
}

}  // namespace

// Rethrows the stored failure to sort it by type. Offline, an expired challenge and refused
// entries each set a flag of their own; everything else, such as status 500 without a rule, falls
// through to errorText with all flags false.
KaldroSignInFailed signInFailure(std::exception_ptr error, const Strings &tillTexts,
                                 const kaldro::KaldroStrings &sharedTexts, bool branchFlag,
                                 const EntryFunctions &functions) {
    try {
        std::rethrow_exception(error);
    } catch (const OfflineException &) {
        // A silent server is the branch's own computer when branchFlag is set, so the text names
        // the branch instead of the service.
        return KaldroSignInFailed{branchFlag ? sharedTexts.branchSilent() : sharedTexts.cannotReachTolvu(), false, true,
                                  false};
    } catch (const ApiException &e) {
        const QString rule = e.rule().value_or(QString());
        // Must be tested before the status: an expired challenge that also came with 401 would
        // otherwise get the flag of a refused entry.
        if (rule == u"SECOND_FACTOR_CHALLENGE_EXPIRED") return KaldroSignInFailed{e.userMessage(), false, false, true};
        if (e.statusCode() == 401 || rule == u"ACCOUNT_LOCKED" || e.code() == u"VALIDATION_FAILED")
            return KaldroSignInFailed{e.userMessage(), true, false, false};
    } catch (...) {
    }
    return KaldroSignInFailed{functions.errorText(error, tillTexts), false, false, false};
}

// The server's own message is shown for each ApiException except a pause, which becomes a waiting
// time. Types not named here go to errorText.
kaldro::KaldroPinReply pinReplyOf(std::exception_ptr error, const Strings &tillTexts, const EntryFunctions &functions) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.rule() == u"PIN_PAUSED") {
            // Rounded up so that a fraction of a second is not cut off: 12.2 gives 13, -5 gives 0
            // and 1e12 gives 86400. A missing or non-numeric value gives 60, and so does NaN,
            // which clamp would let through to the cast.
            const QJsonValue seconds = e.details().value(QLatin1StringView("retryAfterSeconds"));
            // bounded before the cast: a wild number would not fit it
            const double wait = seconds.isDouble() && !std::isnan(seconds.toDouble())
                                    ? std::ceil(std::clamp(seconds.toDouble(), 0.0, kMaxPauseSeconds))
                                    : 60;
            return kaldro::KaldroPinPaused{std::chrono::seconds(qint64(wait))};
        }
        return kaldro::KaldroPinFailed{e.userMessage()};
    } catch (const OfflineException &) {
        return kaldro::KaldroPinFailed{tillTexts.common().noConnection()};
    } catch (...) {
    }
    return kaldro::KaldroPinFailed{functions.errorText(error, tillTexts)};
}

// Only an unavailable secure store has its own text here; the untouched exception pointer is
// passed on, so errorText can still inspect any other type.
QString bindReplyOf(std::exception_ptr error, const Strings &tillTexts, const EntryFunctions &functions) {
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreUnavailable &) {
        return tillTexts.secureStore();
    } catch (...) {
    }
    return functions.errorText(error, tillTexts);
}

kaldro::KaldroSignInNext submit(PosController *controller, EntryFunctions functions, QString login, QString password) {
    return submitAt(controller, std::move(functions), std::move(login), std::move(password));
}

// The raw pointer is wrapped while the widget is still alive; from then on the coroutine sees null
// once the widget is deleted.
QCoro::Task<bool> openConnectionSettings(QWidget *context, PosController *controller, EntryFunctions functions) {
    return openSettings(QPointer<QWidget>(context), controller, std::move(functions));
}

// Wraps the context for the same reason as openConnectionSettings; an empty resetTheme is allowed
// and skipped.
QCoro::Task<void> notMine(QWidget *context, PosController *controller, std::function<QCoro::Task<void>()> resetTheme,
                          EntryFunctions functions) {
    return leave(QPointer<QWidget>(context), controller, std::move(resetTheme), std::move(functions));
}

// The callbacks that sync installs later need resetTheme and the functions, so both are kept as
// members.
BindSignInScreen::BindSignInScreen(PosController *controller, std::function<QCoro::Task<void>()> resetTheme,
                                   EntryFunctions functions, QWidget *parent)
    : QWidget(parent), controller_(controller), resetTheme_(std::move(resetTheme)), functions_(std::move(functions)) {
    kaldro::KaldroSignInScreenFields fields;
    fields.title = tillTitle(controller);
    // Copies the member, as the parameter was moved from in the initialiser list. Capturing no
    // this keeps a running sign-in independent of the widget.
    fields.submit = [controller, f = functions_](QString login, QString password) {
        return submit(controller, f, std::move(login), std::move(password));
    };
    fields.service = [this] { kaldro::kaldroLaunch(ignoreFlag(openConnectionSettings(this, controller_, functions_))); };
    fields.language = &controller->language();
    screen_ = new kaldro::KaldroSignInScreen(std::move(fields), this);
    fill(this, screen_);
    // Connected only after screen_ is set, because sync uses it at once. With this as the
    // receiver, Qt drops the connection when the widget is destroyed.
    connect(&controller->session(), &SessionArea::changed, this, &BindSignInScreen::sync);
    kaldro::followTexts(this, [this] { sync(); });
}

void BindSignInScreen::sync() {
    const kaldro::KaldroStrings &t = controller_->strings().common();
    const std::optional<kaldro::NetworkLink> link = controller_->networkJoin().link();
    screen_->setHeading(t.bindTill(), t.bindIntro());
    screen_->setNetwork(link);
    // The action exists only while there is a network to leave; the empty function below takes it
    // away again.
    if (link)
        screen_->setNotMine([this] { kaldro::kaldroLaunch(notMine(this, controller_, resetTheme_, functions_)); });
    else
        screen_->setNotMine({});
}

// admin is read only during construction; later changes of the administrator arrive through sync.
// The functions are copied into the callbacks, so no member is needed for them.
BindPlaceScreen::BindPlaceScreen(PosController *controller, const BindAdmin &admin, EntryFunctions functions,
                                 QWidget *parent)
    : QWidget(parent), controller_(controller) {
    const kaldro::KaldroStrings &t = controller->strings().common();
    kaldro::KaldroBindPlaceScreenFields fields;
    fields.title = tillTitle(controller);
    fields.heading = t.bindTill();
    fields.adminName = admin.name;
    fields.branches = admin.branches;
    fields.nameLabel = t.tillName();
    fields.nameHint = t.tillNameHint();
    fields.language = &controller->language();
    fields.onBind = [controller, functions](QString branchId, QString name) {
        return bindAnswer(controller, functions, std::move(branchId), std::move(name));
    };
    // Launched without anyone awaiting it, so the screen goes along as a QPointer in case it is
    // deleted before adminLeave ends.
    fields.onOtherPerson = [this, controller, functions] {
        kaldro::kaldroLaunch(otherPerson(QPointer<QWidget>(this), controller, functions));
    };
    screen_ = new kaldro::KaldroBindPlaceScreen(std::move(fields), this);
    fill(this, screen_);
    connect(&controller->session(), &SessionArea::changed, this, &BindPlaceScreen::sync);
    // Only texts that depend on the language are set here; the name and branches come from the
    // session and belong to sync.
    kaldro::followTexts(this, [this] {
        const kaldro::KaldroStrings &t = controller_->strings().common();
        screen_->setTexts(t.bindTill(), t.tillName(), t.tillNameHint());
    });
}

// While the session has no administrator, the screen keeps the last name and branches.
void BindPlaceScreen::sync() {
    if (const std::optional<BindAdmin> admin = controller_->session().bindAdmin()) {
        screen_->setAdminName(admin->name);
        screen_->setBranches(admin->branches);
    }
}

TillPinScreen::TillPinScreen(PosController *controller, EntryFunctions functions, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    kaldro::KaldroPinScreenFields fields;
    fields.title = tillTitle(controller);
    fields.language = &controller->language();
    fields.onPin = [controller, functions](QString pin) { return pinAnswer(controller, functions, std::move(pin)); };
    fields.errorText = [controller, functions](std::exception_ptr e) { return functions.errorText(e, controller->strings()); };
    fields.onService = [this, functions] {
        kaldro::kaldroLaunch(ignoreFlag(openConnectionSettings(this, controller_, functions)));
    };
    screen_ = new kaldro::KaldroPinScreen(std::move(fields), this);
    fill(this, screen_);
    connect(&controller->session(), &SessionArea::changed, this, &TillPinScreen::sync);
    // Fills in place, link and note for the first showing; later updates come with the session's
    // signal.
    sync();
}

void TillPinScreen::sync() {
    const std::optional<TillDevice> device = controller_->session().device();
    screen_->setPlace(device ? std::optional<QString>(device->place()) : std::nullopt);
    screen_->setLink(controller_->networkJoin().link());
    const std::optional<QString> notice = controller_->notice();
    const QString edge = controller_->strings().edgeNotice();
    // Only the edge notice is shown here, recognised by comparing its text in the current
    // language; any other notice clears the note.
    screen_->setNote(notice && *notice == edge ? std::optional<QString>(edge) : std::nullopt);
}

TillUnboundScreen::TillUnboundScreen(PosController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    kaldro::KaldroUnboundScreenFields fields;
    fields.title = tillTitle(controller);
    fields.heading = controller->strings().common().tillUnbound();
    fields.language = &controller->language();
    fields.onBindAgain = [controller] { controller->session().bindAgain(); };
    screen_ = new kaldro::KaldroUnboundScreen(std::move(fields), this);
    fill(this, screen_);
    // One lambda serves both session and language changes and fetches the text anew each time, so
    // the heading follows the current table.
    const auto heading = [this] { screen_->setHeading(controller_->strings().common().tillUnbound()); };
    connect(&controller->session(), &SessionArea::changed, this, heading);
    kaldro::followTexts(this, heading);
}

}  // namespace tolvu
