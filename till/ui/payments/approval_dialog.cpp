/*
 * Gets an administrator's approval in one of two ways: a PIN typed here, or a request sent to the
 * server and polled until it is decided. Both end in confirm(), which runs the caller's call and
 * closes the dialog with true once that succeeds; a failure is shown and the dialog stays.
 * requestId_ picks the PIN or the waiting view, and sync() sets the widgets from the state, so a
 * step that changes what is shown must call it. The coroutines test a QPointer after waiting,
 * since the dialog may be gone by then.
 */
#include "till/ui/payments/approval_dialog.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace tolvu {

using namespace kaldro;

namespace {

// Masks with "•" whatever the platform's own password character.

bool wideWindow(const QWidget *screen) {
    return screen && screen->window() && screen->window()->width() >= ApprovalDialog::kMaxWidth;
}

}  // namespace

QCoro::Task<std::optional<bool>> ApprovalDialog::show(QWidget *screen, PosController *controller, RequestCall request,
                                                      ConfirmCall confirm, QString title, QString text) {
    RouteBuilder builder = [controller, request, confirm, title, text](KaldroRoute *route) -> QWidget * {
        return new ApprovalDialog(route, controller, request, confirm, title, text);
    };
    co_return co_await showKaldroDialog<bool>(screen, std::move(builder), false, kMaxWidth);
}

ApprovalDialog::ApprovalDialog(KaldroRoute *route, PosController *controller, RequestCall request,
                               ConfirmCall confirm, QString title, QString text)
    : route_(route), controller_(controller), request_(std::move(request)), confirm_(std::move(confirm)) {
    const Strings &s = Strings::of();
    // the card takes its whole width (600 at most), the same in the PIN and the waiting view
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    using namespace kaldro::layouting;
    auto *body = new QWidget;

    // Both views are built now and shown in turn by sync(), so digits typed before a request are
    // still there when the waiting ends.
    pinView_ = new QWidget;
    auto *pinLabel = new KaldroSectionLabel(s.adminPin());
    auto *box = new TillInputBox;
    pin_ = box->edit();
    addKey(pin_, QStringLiteral("approvalPin"));
    pin_->setMaxLength(kPinLength);
    pin_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), pin_));
    pin_->setInputMethodHints(Qt::ImhDigitsOnly);
    maskSecret(pin_);
    pin_->setPlaceholderText(s.adminEntersPin());
    // a PIN begun but short says why the confirm button waits
    pinDigits_ = new KaldroText(s.approvalPinDigits(), [](const ThemeData &d) { return d.input.helper; });
    addKey(pinDigits_, QStringLiteral("approvalPinDigits"));
    Column{.spacing = 8, .items = {pinLabel, box, pinDigits_}}.attachTo(pinView_);

    waitingView_ = new QWidget;
    addKey(waitingView_, QStringLiteral("approvalWaiting"));
    auto *hourglass =
        new KaldroIconView(icons::hourglass(), 24, [](const KaldroTheme &t) { return t.info.foreground; });
    auto *sent = new KaldroText(s.requestSent(), [](const ThemeData &d) { return d.type.bodyLarge; });
    sent->setWordWrap(true);
    Row{.spacing = 14,
        .items = {Cell{.item = hourglass, .align = Qt::AlignVCenter}, Cell{.item = sent, .stretch = 1}}}
        .attachTo(waitingView_);

    error_line_ = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withColor(d.kaldro.problem.foreground);
    });
    addKey(error_line_, QStringLiteral("approvalError"));
    error_line_->setWordWrap(true);
    error_line_->setContentsMargins(0, 12, 0, 0);
    Column{.items = {pinView_, waitingView_, error_line_}}.attachTo(body);

    ask_ = new KaldroButton(s.askInBusiness(), KaldroButtonKind::secondary);
    addKey(ask_, QStringLiteral("approvalAsk"));
    confirmButton_ = new KaldroButton(s.confirm(), KaldroButtonKind::main);
    addKey(confirmButton_, QStringLiteral("approvalConfirm"));
    if (controller_) confirmButton_->setSettle(KaldroPressable::kCommitSettle, controller_->timers());
    withdraw_ = new KaldroButton(s.cancelRequest(), KaldroButtonKind::secondary);
    addKey(withdraw_, QStringLiteral("approvalWithdraw"));
    withdraw_->setOnPressed([this] { withdraw(); });
    auto *footer = new QWidget;
    // the style's own spacing, as the footer always had
    Column{.spacing = 6,
           .items = {new KaldroButtonRow({ask_, confirmButton_}, {1, 1}, 0), new KaldroButtonRow({withdraw_})}}
        .attachTo(footer);

    frame_ = new KaldroDialogFrame({.title = title,
                                    .body = body,
                                    .subtitle = text,
                                    .titleSize = wideWindow(route) ? 24.0 : 20.0,
                                    .footer = footer,
                                    .onClose = [this] { closeDialog(); }});
    addKey(frame_, QStringLiteral("approvalDialog"));
    Column{.spacing = 6, .items = {frame_}}.attachTo(this);

    connect(pin_, &QLineEdit::textChanged, this, [this] { sync(); });
    connect(pin_, &QLineEdit::returnPressed, this, [this] { pinEntered(); });
    if (route_) route_->setInitialFocus(pin_);
    // Sets the first state; it comes last because it reaches the frame, the buttons and both
    // views.
    sync();
}

ApprovalDialog::~ApprovalDialog() {
    // the poll ends with the dialog; a pending request is left to expire at the server
    stopPoll();
    // Clearing a typed PIN emits textChanged and so runs sync() once more, which works here
    // because the child widgets are deleted after this body, by QWidget's destructor.
    pin_->clear();
}

bool ApprovalDialog::polling() const { return poll_ && poll_->isActive(); }

bool ApprovalDialog::pinComplete() const {
    const QString text = pin_->text();
    if (text.size() != kPinLength) return false;
    for (const QChar c : text)
        if (!c.isDigit()) return false;
    return true;
}

// Serves the Enter key as well as the button. The key is not switched off by sync(), so the PIN
// and busy_ are tested again here.
void ApprovalDialog::pinEntered() {
    if (pinComplete() && !busy_) fireAndForget(confirm(Approval::byPin(pin_->text())));
}

void ApprovalDialog::sync() {
    // A request id, set when the server has taken the request, is what switches the views; busy_
    // alone does not.
    const bool waiting = requestId_.has_value();
    pinView_->setVisible(!waiting);
    waitingView_->setVisible(waiting);
    error_line_->setVisible(error_.has_value());
    error_line_->setText(error_.value_or(QString()));
    pinDigits_->setVisible(!pin_->text().isEmpty() && !pinComplete());
    ask_->setVisible(!waiting);
    confirmButton_->setVisible(!waiting);
    withdraw_->setVisible(waiting);
    ask_->setOnPressed(busy_ ? std::function<void()>() : [this] { fireAndForget(ask()); });
    confirmButton_->setOnPressed(!busy_ && pinComplete() ? [this] { pinEntered(); } : std::function<void()>());
    // while a confirmation runs the dialog stays: the operation may be done and its outcome
    // would be lost; an ask's late id is simply withdrawn
    if (KaldroCloseButton *close = frame_->closeButton())
        close->setOnTap(confirming_ ? std::function<void()>() : [this] { closeDialog(); });
    updateGeometry();
}

void ApprovalDialog::stopPoll() {
    if (poll_) poll_->stop();
}

// withdraw() comes before the pop, so the poll has stopped and the cancelling of a pending request
// is under way when the route closes.
void ApprovalDialog::closeDialog() {
    if (confirming_) return;
    withdraw();
    if (route_) route_->pop(false);
}

// The id is copied out and cleared before the server is told, so the answer to a check already on
// its way no longer matches requestId_ and is dropped. From the PIN view there is no id, and
// nothing is sent.
void ApprovalDialog::withdraw() {
    stopPoll();
    const std::optional<QString> id = requestId_;
    requestId_.reset();
    sync();
    if (id && controller_) fireAndForget(controller_->placed().cancelApprovalRequest(*id));
}

// ApiException brings its own text and a recorded operation a fixed one; anything else, a null
// pointer included, reads as no connection to the server.
QString ApprovalDialog::failureText(const std::exception_ptr &failure) const {
    const Strings &s = Strings::of();
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.userMessage();
    } catch (const OperationRecorded &) {
        return s.operationRecorded();
    } catch (...) {
    }
    return s.noServerTryAgain();
}

QCoro::Task<void> ApprovalDialog::ask() {
    if (busy_ || !controller_) co_return;
    const QPointer<ApprovalDialog> self(this);
    // Held apart from the member because the late id below may have to be withdrawn when the
    // dialog is already destroyed.
    const QPointer<PosController> controller = controller_;
    busy_ = true;
    error_.reset();
    sync();
    std::optional<QString> id;
    std::exception_ptr failure;
    try {
        id = co_await request_();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !route_ || route_->isClosing()) {
        // closed meanwhile: the request nobody waits for is withdrawn
        if (id && controller) fireAndForget(controller->placed().cancelApprovalRequest(*id));
        co_return;
    }
    busy_ = false;
    if (id) {
        requestId_ = id;
        // The timer is made once and started again for later requests; the first check comes one
        // kPollPeriod after the request is accepted.
        if (!poll_) {
            poll_ = controller_->timers().timer(kPollPeriod, this);
            connect(poll_, &QTimer::timeout, this, [this] { fireAndForget(check()); });
        }
        poll_->start();
    } else {
        error_ = failureText(failure);
    }
    sync();
}

// One tick of the poll. checking_ drops a tick that comes while the last answer is still awaited,
// and confirmedId_ keeps an approved request from starting its operation twice.
QCoro::Task<void> ApprovalDialog::check() {
    if (!requestId_ || busy_ || checking_ || !controller_) co_return;
    const QString id = *requestId_;
    if (confirmedId_ == id) co_return;
    const QPointer<ApprovalDialog> self(this);
    checking_ = true;
    std::optional<PlacedOrdersArea::ApprovalState> state;
    try {
        state = co_await controller_->placed().approvalRequest(id);
    } catch (...) {
        // a failed poll is silent; the next tick asks again
    }
    if (!self) co_return;
    // Reset before the returns below, or one failed poll would block the later ticks.
    checking_ = false;
    if (!state || !route_ || route_->isClosing()) co_return;
    // the answer is about the request still awaited, and its operation has not been started
    if (requestId_ != id || busy_ || confirmedId_ == id) co_return;
    const Strings &s = Strings::of();
    // The poll stops and the id is marked before the operation runs. requestId_ stays, so a failed
    // confirmation leaves the waiting view with the error, and withdraw() leads back to the PIN.
    if (state->status == u"APPROVED") {
        stopPoll();
        confirmedId_ = id;
        co_await confirm(Approval::byRequest(id));
    } else if (state->status == u"REJECTED") {
        // Without an id the PIN view returns, with the refusal's text below it, and the PIN can be
        // typed or a new request sent.
        stopPoll();
        requestId_.reset();
        error_ = state->comment ? s.adminRefusedWhy(*state->comment) : s.adminRefused();
        sync();
    } else if (state->status == u"CANCELLED") {
        // A cancellation at the server is told as an expiry. Other statuses match no branch, so
        // the poll goes on.
        stopPoll();
        requestId_.reset();
        error_ = s.requestExpired();
        sync();
    }
}

QCoro::Task<void> ApprovalDialog::confirm(Approval approval) {
    if (busy_) co_return;
    const QPointer<ApprovalDialog> self(this);
    busy_ = true;
    // Set beside busy_ because ask() also makes the dialog busy but lets it be closed, while a
    // confirmation holds it open.
    confirming_ = true;
    error_.reset();
    sync();
    std::exception_ptr failure;
    try {
        co_await confirm_(approval);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    busy_ = false;
    confirming_ = false;
    if (!failure) {
        if (route_ && !route_->isClosing()) route_->pop(true);
        co_return;
    }
    // The PIN is left in its field, so after a failure the same digits can be sent again.
    error_ = failureText(failure);
    sync();
}

}  // namespace tolvu
