/*
 * Builds the refund dialog, keeps its widgets in step with a small set of fields, and sends the
 * refund. The constructor copies the order, picks the payment to start from, builds the widgets
 * once and calls sync; later choices and keystrokes change a field or a text and come back to
 * sync, which runs the planner again and decides what is visible and what can be pressed. Submit
 * copies the input before it first waits, then calls the server directly or goes through the
 * approval dialog. A success pops the route with the new order, which becomes the result of show;
 * a failure becomes error text and leaves the dialog open for another try.
 */
#include "till/ui/payments/refund_dialog.h"

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/ui/payments/approval_dialog.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

#include <memory>

namespace tolvu {

using namespace kaldro;

namespace {

// These strings are both the values of the channel tiles and the channel sent in the request. The
// first must equal the initial value of channel_ in the header, or the dialog would open with a
// channel that has no tile.
const QString kSameMethod = QStringLiteral("SAME_METHOD");
const QString kKaspiTransfer = QStringLiteral("KASPI_TRANSFER");
const QString kSeparator = QStringLiteral(" · ");

// The names of the methods, each once, in the order of the payments.
QStringList methodNames(const QList<Payment> &payments, const Strings &texts) {
    // Duplicates are judged by the displayed name, not by the method code, so two codes with one
    // label appear once. Payments by cash, card and cash give two names, cash first.
    QStringList names;
    for (const Payment &p : payments) {
        const QString name = texts.paymentMethod(p.method);
        if (!names.contains(name)) names.append(name);
    }
    return names;
}

QList<Payment> succeeded(const Order &order) {
    QList<Payment> out;
    for (const Payment &p : order.payments)
        if (p.succeeded()) out.append(p);
    return out;
}

// The size is captured by value because the style function may be called after this function has
// returned, for instance on a change of theme.
KaldroText *mutedText(const QString &text, double size) {
    auto *label = new KaldroText(text, [size](const ThemeData &d) {
        return d.type.bodyMedium.withSize(size).withColor(d.kaldro.neutrals.muted);
    });
    label->setWordWrap(true);
    return label;
}

KaldroText *problemText() {
    auto *label = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withColor(d.kaldro.problem.foreground);
    });
    label->setWordWrap(true);
    return label;
}

}  // namespace

// ---- texts of the dialog ----

QString RefundDialog::summary(const Order &order, const Strings &texts) {
    QStringList pieces{order.typeLabel(texts)};
    std::optional<QDateTime> handed;
    // The loop does not stop at a match, so the last matching change in the history wins: an order
    // with COMPLETED and later DELIVERED shows the time of DELIVERED. With no match the piece is
    // left out of the summary.
    for (const StatusChange &change : order.history)
        if (change.to == u"COMPLETED" || change.to == u"DELIVERED") handed = change.at;
    if (handed) pieces.append(texts.handedAt(hhmm(handed->toLocalTime())));
    const QStringList methods = methodNames(succeeded(order), texts);
    // An order without a succeeded payment has no method names, and the text gets nullopt instead
    // of an empty string, so it can be worded without a method.
    pieces.append(texts.paidVia(order.paid.format(),
                                methods.isEmpty() ? std::nullopt : std::optional<QString>(methods.join(u", "))));
    pieces.append(texts.canRefund(order.refundable().format()));
    return pieces.join(kSeparator);
}

QString RefundDialog::channelHint(const Order &order, const QString &channel, const Strings &texts) {
    if (channel == kKaspiTransfer) return texts.kaspiRefundHint();
    const QList<Payment> paid = succeeded(order);
    // The check for an empty list is needed because all_of is true for an empty range, which would
    // give an order without succeeded payments the cash hint. One card payment among cash ones is
    // enough for the terminal hint.
    const bool cashOnly = !paid.isEmpty() && std::all_of(paid.cbegin(), paid.cend(), [](const Payment &p) {
        return p.method == u"CASH";
    });
    return cashOnly ? texts.cashRefundHint() : texts.terminalRefundHint();
}

// Turns a stored exception into words by throwing it again and letting the catch clauses sort it
// by type. The pointer must not be null, since rethrowing a null one is undefined; submit calls
// this only after a failure was caught.
QString RefundDialog::failureText(const std::exception_ptr &failure, const Strings &texts) {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &) {
        return texts.refundRecorded();
    } catch (const ApiException &e) {
        // The rule is tested before the code, so a refusal that carries both APPROVER_INVALID and
        // FORBIDDEN is reported as a wrong approver and not as a missing right. Other server
        // refusals show their own message.
        if (e.rule() == u"APPROVER_INVALID") return texts.approverInvalid();
        if (e.code() == u"FORBIDDEN") return texts.noRefundRight();
        return e.userMessage();
    } catch (const OfflineException &) {
        return texts.noServerRefundSafe();
    } catch (...) {
    }
    return texts.refundFailed();
}

// ---- opening ----

QCoro::Task<std::optional<Order>> RefundDialog::show(QWidget *context, PosController *controller, Order order) {
    // The builder holds its own copy of the order, so the dialog can be made from it whenever the
    // route asks. The Order type given to showKaldroDialog matches the value that submit passes to
    // pop.
    RouteBuilder builder = [controller, order](KaldroRoute *route) {
        return new RefundDialog(route, controller, order);
    };
    co_return co_await showKaldroDialog<Order>(context, std::move(builder), true, kMaxWidth);
}

RefundDialog::RefundDialog(KaldroRoute *route, PosController *controller, Order order)
    : TillLockHold(controller), route_(route), controller_(controller), order_(std::move(order)) {
    // Payments with nothing left to return are dropped here, so the payment cards and the method
    // names beside the channel choice leave them out. The full list stays in order_, which is what
    // the planner gets.
    for (const Payment &p : order_.payments)
        if (p.refundable() > Money::zero) payments_.append(p);
    // the largest refundable first; the earliest among equals
    const Payment *best = nullptr;
    // The strict comparison keeps the earlier of two equals: refundable sums of 3000, 5000 and
    // 5000 choose the second payment. The pointer refers into payments_, so the list must not
    // change until the id has been copied. With no refundable payment preferred_ stays empty.
    for (const Payment &p : payments_)
        if (!best || p.refundable() > best->refundable()) best = &p;
    if (best) preferred_ = best->id;
    // The order matters: sync uses the widgets without checking them for null, so build has to
    // create them first.
    build();
    sync();
}

RefundDialog::~RefundDialog() = default;

// False both when the route has been destroyed, which clears the QPointer, and when it still
// exists but is already closing.
bool RefundDialog::shown() const { return route_ && !route_->isClosing(); }

void RefundDialog::close() {
    if (route_) route_->pop();
}

// ---- the plan ----

std::optional<QList<RefundPart>> RefundDialog::plan() const {
    // Invalid input is an ordinary state while the cashier types, so the planner's exception
    // becomes an empty result. Only RefundPlanException is treated this way; other exceptions pass
    // on to the caller.
    try {
        return planRefund(order_, Strings::of(), Money::tryInput(amount_->text()), marked_, preferred_, scope_);
    } catch (const RefundPlanException &) {
        return std::nullopt;
    }
}

// Runs the planner on the same inputs as plan, so for one state exactly one of the two has a
// value. A new planner input must be added to both, or the footer could show a total that does not
// fit its message.
std::optional<QString> RefundDialog::planError() const {
    try {
        planRefund(order_, Strings::of(), Money::tryInput(amount_->text()), marked_, preferred_, scope_);
    } catch (const RefundPlanException &e) {
        return e.message();
    }
    return std::nullopt;
}

// Decides whether the submit button works, and submit asks it again. The reason is counted without
// outer spaces, so " ab " has 2 characters and falls short of kReasonMin, which is 3. The password
// is not trimmed, so one made of spaces counts as filled in.
bool RefundDialog::ready() const {
    if (submitting_ || !plan()) return false;
    if (reason_->text().trimmed().size() < kReasonMin) return false;
    if (byPassword_ && (login_->text().trimmed().isEmpty() || password_->text().isEmpty())) return false;
    return true;
}

// ---- the cashier's choices ----

void RefundDialog::setScope(RefundScope scope) {
    if (submitting_) return;
    scope_ = scope;
    sync();
}

void RefundDialog::setPreferredPayment(const QString &paymentId) {
    if (submitting_) return;
    preferred_ = paymentId;
    sync();
}

void RefundDialog::toggleLine(const QString &lineId) {
    if (submitting_) return;
    // QSet::remove returns true when the id was present, so one call both unmarks a marked line
    // and detects an unmarked one that has to be inserted.
    if (!marked_.remove(lineId)) marked_.insert(lineId);
    sync();
}

void RefundDialog::setChannel(const QString &channel) {
    if (submitting_) return;
    channel_ = channel;
    sync();
}

void RefundDialog::chooseLoginRoad() {
    if (byPassword_) return;
    byPassword_ = true;
    // The login box is hidden until sync sees byPassword_, so it has to run before the focus is
    // set for the cursor to land in a visible field.
    sync();
    login_->editor()->setFocus(Qt::OtherFocusReason);
}

// ---- submitting ----

PaymentsArea::RefundRequest RefundDialog::request(const QList<RefundPart> &parts) const {
    // Login and password are filled in on the login road only. The approval is left unset here;
    // confirmRefund adds it once an administrator has approved.
    PaymentsArea::RefundRequest refund;
    refund.channel = channel_;
    refund.externalRef = reference_->text();
    if (byPassword_) {
        refund.login = login_->text();
        refund.password = password_->text();
    }
    refund.parts = parts;
    refund.reason = reason_->text();
    return refund;
}

QCoro::Task<void> RefundDialog::submit() {
    if (submitting_) co_return;
    const std::optional<QList<RefundPart>> parts = plan();
    // This must come before submitting_ is set, because ready is false during a submit. The flag
    // is then raised before the first co_await, so a second call meanwhile returns at the top.
    if (!parts || !ready()) co_return;
    submitting_ = true;
    error_.reset();
    // Only the latest recorded refund is forgotten here. recordedAll_ keeps the earlier ones, so
    // that newOperation can still release them after several attempts.
    recorded_.reset();
    sync();

    // The dialog or the controller may be destroyed during the waits below. These guards and the
    // copies of the request and order id live in the coroutine frame and stay usable without
    // touching a member.
    const QPointer<RefundDialog> self(this);
    const QPointer<PosController> controller = controller_;
    const PaymentsArea::RefundRequest refund = request(*parts);
    const QString orderId = order_.id;
    std::optional<Order> done;
    std::exception_ptr failure;
    try {
        // The approval dialog is used only when the cashier lacks the refund right and has not
        // taken the login road. With the right, or with a typed login, the request goes straight
        // to the server. If the controller is gone, neither branch runs and done stays empty.
        if (!byPassword_ && controller && !controller->canRefund()) {
            done = co_await confirmed(refund);
        } else if (controller) {
            done = co_await controller->payments().refundWithAdmin(orderId, refund);
        }
    } catch (...) {
        // The failure is stored and handled later, so that the check for a living dialog comes
        // before any member is used.
        failure = std::current_exception();
    }
    if (!self || !self->shown()) co_return;
    if (failure) {
        try {
            // Thrown again only to pick out OperationRecorded, which has to be kept for
            // newOperation. Other types are swallowed here because failureText words them just
            // below.
            std::rethrow_exception(failure);
        } catch (const OperationRecorded &recorded) {
            keepRecorded(recorded);
        } catch (...) {
        }
        submitting_ = false;
        error_ = failureText(failure, Strings::of());
        sync();
        co_return;
    }
    if (done) {
        // submitting_ stays true on success, so a click that arrives while the route closes cannot
        // start another refund.
        route_->pop(*done);
        co_return;
    }
    // Reached without an exception and without an order, for example when the approval dialog was
    // dismissed. If confirmRefund met a recorded refund on the way, it has set recorded_ through
    // keepRecorded, and the error shown here brings up the button for a new operation.
    submitting_ = false;
    if (recorded_) error_ = Strings::of().refundRecorded();
    sync();
}

// Sends the approved refund on behalf of the approval dialog. The parameters are taken by value so
// that they live in this coroutine's frame, whatever happens to the dialog or the calling lambda.
// The task returns no value, so the order travels back to confirmed through the shared done.
QCoro::Task<void> confirmRefund(QPointer<PosController> controller, QPointer<RefundDialog> dialog, QString orderId,
                                PaymentsArea::RefundRequest refund, Approval approval,
                                std::shared_ptr<std::optional<Order>> done) {
    if (!controller) throw StateError(QStringLiteral("the till has gone"));
    refund.approval = approval;
    try {
        done->emplace(co_await controller->payments().refundWithAdmin(orderId, refund));
    } catch (const OperationRecorded &recorded) {
        // The exception thrown below no longer carries the recorded operation, so it is handed to
        // the refund dialog first. That dialog may have gone during the wait, hence the check.
        if (dialog) dialog->keepRecorded(recorded);
        // the approval dialog shows an ApiException's own words
        throw ApiException(409, QStringLiteral("IDEMPOTENCY_KEY_REUSED"), Strings::of().refundRecorded(), {},
                           std::nullopt);
    }
}

namespace {

// Takes copies for the same reason as confirmRefund: the references of a caller could end while
// the request is still waiting.
QCoro::Task<QString> requestApproval(QPointer<PosController> controller, QString orderId, QString channel,
                                     QList<RefundPart> parts, QString reason) {
    if (!controller) throw StateError(QStringLiteral("the till has gone"));
    co_return co_await controller->payments().requestRefundApproval(orderId, channel, parts, reason);
}

Money sumOf(const QList<RefundPart> &parts) {
    Money sum;
    for (const RefundPart &part : parts) sum = sum + part.amount;
    return sum;
}

}  // namespace

QCoro::Task<std::optional<Order>> RefundDialog::confirmed(PaymentsArea::RefundRequest refund) {
    const QPointer<PosController> controller = controller_;
    const QPointer<RefundDialog> self(this);
    const QString orderId = order_.id;
    auto done = std::make_shared<std::optional<Order>>();
    // These lambdas are plain functions that start a free coroutine. If they were coroutines
    // themselves, their captures would belong to the lambda object and would dangle once it was
    // destroyed before the task finished.
    auto request = [controller, orderId, refund]() {
        return requestApproval(controller, orderId, refund.channel, refund.parts, refund.reason);
    };
    auto confirm = [controller, self, orderId, refund, done](Approval approval) {
        return confirmRefund(controller, self, orderId, refund, approval, done);
    };
    const Strings &s = Strings::of();
    // named, never temporaries of the awaited expression
    const ApprovalDialog::RequestCall requestCall = request;
    const ApprovalDialog::ConfirmCall confirmCall = confirm;
    const QString title = s.adminConfirmsRefund();
    const QString text = s.refundWhat(sumOf(refund.parts).format());
    const std::optional<bool> approved =
        co_await ApprovalDialog::show(this, controller.data(), requestCall, confirmCall, title, text);
    // The comparison is true only for an optional that holds true, so both a refusal and a dialog
    // closed without an answer give no order.
    if (approved == true) co_return *done;
    co_return std::nullopt;
}

void RefundDialog::keepRecorded(const OperationRecorded &recorded) {
    recorded_.emplace(recorded);
    recordedAll_.append(recorded);
}

QCoro::Task<void> RefundDialog::newOperation() {
    if (!recorded_) co_return;
    // The loop walks a copy, because the dialog and its list may disappear during a release. The
    // fields are cleared only after all releases have succeeded; if one fails, the whole list is
    // kept and the next press goes through it from the start.
    const QList<OperationRecorded> recorded = recordedAll_;
    const QPointer<RefundDialog> self(this);
    try {
        for (const OperationRecorded &one : recorded) co_await one.release();
    } catch (...) {
        // a key book that cannot be written keeps the refund recorded; the error stays
        co_return;
    }
    if (!self) co_return;
    recordedAll_.clear();
    recorded_.reset();
    error_.reset();
    sync();
}

// ---- building ----

void RefundDialog::build() {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    // C++ does not fix which of the two builders runs first, so neither may use a widget that the
    // other creates.
    new TwoColumnsLayout(buildLeft(), buildRight(),
                         {.from = kColumnsFrom, .firstShare = 11, .secondShare = 10, .across = 24, .stacked = 16},
                         body);
    frame_ = new KaldroDialogFrame({.title = s.refundOf(order_.named(s)),
                                    .body = body,
                                    .subtitle = summary(order_, s),
                                    .bodyPadding = QMarginsF(24, 16, 24, 16),
                                    .footer = buildFooter(),
                                    .onClose = [this] { close(); },
                                    .headerDivider = true});
    addKey(frame_, QStringLiteral("refundDialog"));
    holdFrame(this, frame_);
}

QWidget *RefundDialog::buildLeft() {
    using namespace kaldro::layouting;
    const Strings &s = Strings::of();
    auto *left = new QWidget;
    auto *whatLabel = new KaldroSectionLabel(s.whatToRefund());
    const QList<std::pair<RefundScope, QString>> scopes{{RefundScope::whole, s.refundWhole()},
                                                        {RefundScope::part, s.refundPart()},
                                                        {RefundScope::items, s.refundItems()}};
    QList<KaldroSegment> segments;
    for (const auto &[scope, label] : scopes) {
        // Takes what follows the first dot, so a name of the form Scope.part gives the key
        // refundScope-part. A name without a dot would leave the suffix empty and all three
        // segments with the same key.
        const QString name = toString(scope).section(u'.', 1);
        segments.append({.value = QVariant::fromValue(int(scope)), .label = label, .key = QStringLiteral("refundScope-") + name});
    }
    scopeControl_ = new KaldroSegmented(segments, int(scope_), [this](const QVariant &v) {
        setScope(RefundScope(v.toInt()));
    });
    scopeControl_->setExpand(true);
    addKey(scopeControl_, QStringLiteral("refundScope"));

    // Computed once, which suffices because order_ does not change while the dialog is open.
    Money all;
    for (const Payment &p : order_.payments) all = all + p.refundable();
    wholeText_ = new KaldroText(s.allRefundable(all.format()), [](const ThemeData &d) { return d.type.bodyLarge; });
    wholeText_->setWordWrap(true);

    amount_ = new DialogField({.key = QStringLiteral("refundAmount"),
                               .label = s.amountWholeTenge(),
                               .inputHints = Qt::ImhFormattedNumbersOnly});
    new AmountController(amount_->line());
    connect(amount_, &DialogField::textChanged, this, [this] { sync(); });

    linesBox_ = new QWidget;
    std::vector<Item> lines;
    for (const OrderItem &item : order_.items) {
        const QString id = item.id;
        // A line with less than Money(1) left gets an empty callback, so a tap cannot mark it.
        // syncLines uses the same limit for its already refunded text, and the two must stay
        // equal. Titles and texts are filled in there too.
        auto *card = new KaldroOptionCard({.mark = KaldroOptionMark::check},
                                          item.refundable >= Money(1) ? std::function<void()>([this, id] { toggleLine(id); })
                                                                      : std::function<void()>());
        addKey(card, QStringLiteral("refundItem-") + id);
        lineCards_.insert(id, card);
        lines.push_back(card);
    }
    Column{.spacing = 8, .items = lines}.attachTo(linesBox_);

    paymentsBox_ = new QWidget;
    std::vector<Item> pays{new KaldroSectionLabel(s.fromWhichPayment())};
    for (const Payment &p : payments_) {
        const QString id = p.id;
        auto *card = new KaldroOptionCard({.title = s.paymentMethod(p.method) + u' ' + p.amount.format(),
                                           .text = s.canRefund(p.refundable().format()),
                                           .mark = KaldroOptionMark::radio},
                                          [this, id] { setPreferredPayment(id); });
        addKey(card, QStringLiteral("refundPayment-") + id);
        paymentCards_.insert(id, card);
        pays.push_back(card);
    }
    Column{.spacing = 8, .margins = {0, 4, 0, 0}, .items = pays}.attachTo(paymentsBox_);

    auto *howLabel = new KaldroSectionLabel(s.howToRefund());
    // The names come from payments_, so a method whose payments are fully refunded is not offered
    // in this label. Without names the label is the bare text, with no separator at its end.
    const QStringList names = methodNames(payments_, s);
    const QString same = names.isEmpty() ? s.sameMethod() : s.sameMethod() + kSeparator + names.join(u", ");
    channelControl_ = new KaldroSegmented(
        {{.value = kSameMethod, .label = same, .key = QStringLiteral("refundSameMethod")},
         {.value = kKaspiTransfer, .label = s.byKaspiTransfer(), .key = QStringLiteral("refundKaspiTransfer")}},
        channel_, [this](const QVariant &v) { setChannel(v.toString()); });
    channelControl_->setExpand(true);
    addKey(channelControl_, QStringLiteral("refundChannel"));
    hint_ = mutedText(QString(), 13);
    // The controls of all three scopes stand in one column, and sync shows those that belong to
    // the chosen scope.
    Column{.spacing = 12,
           .items = {whatLabel, scopeControl_, wholeText_, amount_, linesBox_, paymentsBox_, Space{4}, howLabel,
                     channelControl_, hint_, Stretch{}}}
        .attachTo(left);
    return left;
}

QWidget *RefundDialog::buildRight() {
    using namespace kaldro::layouting;
    const Strings &s = Strings::of();
    auto *right = new QWidget;

    reason_ = new DialogField({.key = QStringLiteral("refundReason"),
                               .label = s.refundReasonRequired(),
                               .hint = s.refundReasonHint(),
                               .maxLength = kReasonMax,
                               .maxLines = 3});
    connect(reason_, &DialogField::textChanged, this, [this] { sync(); });
    reference_ = new DialogField({.key = QStringLiteral("refundReference"),
                                  .label = s.operationNumberOptional(),
                                  .hint = s.operationNumberHint()});

    auto *admin = new KaldroBox([](const ThemeData &d) {
        return KaldroBox::Look{.fill = d.kaldro.neutrals.page,
                               .radius = 16,
                               .border = Border{.width = 1, .color = d.kaldro.neutrals.line}};
    });
    auto *shield = new KaldroIconView(icons::shield(), 24, [](const KaldroTheme &t) { return t.neutrals.secondary; });
    auto *title = new KaldroText(s.adminConfirms(), [](const ThemeData &d) { return d.type.titleSmall; });
    title->setWordWrap(true);
    adminText_ = mutedText(QString(), 13);

    byPasswordButton_ = new KaldroButton(s.refundByPassword(), KaldroButtonKind::row);
    addKey(byPasswordButton_, QStringLiteral("refundByPassword"));
    byPasswordButton_->setOnPressed([this] { chooseLoginRoad(); });

    login_ = new DialogField({.key = QStringLiteral("refundAdminLogin"), .label = s.adminLogin()});
    password_ = new DialogField(
        {.key = QStringLiteral("refundAdminPassword"), .label = s.common().password(), .secret = true});
    // Both fields count in ready on the login road, so each keystroke has to refresh the submit
    // button.
    connect(login_, &DialogField::textChanged, this, [this] { sync(); });
    connect(password_, &DialogField::textChanged, this, [this] { sync(); });
    loginBox_ = new QWidget;
    new TwoColumnsLayout(login_, password_, {.from = kAdminRowFrom, .across = 10, .stacked = 10}, loginBox_);
    Column{.spacing = 10,
           .margins = {16, 14, 16, 16},
           .items = {Row{.spacing = 12,
                         .items = {Cell{.item = shield, .align = Qt::AlignTop},
                                   Cell{.item = Column{.spacing = 2, .items = {title, adminText_}}, .stretch = 1}}},
                     byPasswordButton_, loginBox_}}
        .attachTo(admin);

    errorText_ = problemText();
    addKey(errorText_, QStringLiteral("refundError"));
    newOperationButton_ = new KaldroButton(s.newOperation(), KaldroButtonKind::row);
    addKey(newOperationButton_, QStringLiteral("refundNewOperation"));
    newOperationButton_->setOnPressed([this] { fireAndForget(newOperation()); });
    Column{.spacing = 12,
           .items = {reason_, reference_, admin, errorText_, Cell{.item = newOperationButton_, .align = Qt::AlignLeft},
                     Stretch{}}}
        .attachTo(right);
    return right;
}

QWidget *RefundDialog::buildFooter() {
    using namespace kaldro::layouting;
    const Strings &s = Strings::of();
    auto *left = new QWidget;
    // The plan error and the total share this place: sync shows the error when there is no plan
    // and the total when there is one.
    planErrorText_ = problemText();
    planErrorText_->setMaximumWidth(420);
    addKey(planErrorText_, QStringLiteral("refundPlanError"));
    totalBox_ = new QWidget;
    addKey(totalBox_, QStringLiteral("refundTotal"));
    auto *toReturn = mutedText(s.toReturnToGuest(), 13);
    totalText_ = new KaldroText([](const ThemeData &d) { return d.type.headlineSmall.withSize(28).withWeight(700); });
    Column{.items = {toReturn, totalText_}}.attachTo(totalBox_);
    // the style's own spacing, as the footer always had
    Column{.spacing = 6, .items = {planErrorText_, totalBox_, Stretch{}}}.attachTo(left);

    back_ = new KaldroButton(s.common().back(), KaldroButtonKind::secondary);
    addKey(back_, QStringLiteral("refundBack"));
    submit_ = new KaldroButton(s.returnMoney(), KaldroButtonKind::main);
    addKey(submit_, QStringLiteral("refundSubmit"));
    submit_->setMinimumSize(220, 54);
    auto *buttons = new KaldroButtonRow({back_, submit_}, {}, 440);

    auto *footer = new QWidget;
    new TwoColumnsLayout(left, buttons, {.from = 600, .firstShare = 1, .secondShare = 2, .across = 16, .stacked = 12},
                         footer);
    return footer;
}

// ---- the one rebuild ----

void RefundDialog::syncLines() {
    const Strings &s = Strings::of();
    for (const OrderItem &item : order_.items) {
        KaldroOptionCard *card = lineCards_.value(item.id);
        if (!card) continue;
        // The line total stands in when the item has no paid total of its own. The quantity is
        // added to the title from 2 upwards, so a single piece shows its plain title.
        const Money paid = item.paidTotal.value_or(item.lineTotal);
        const QString title = item.quantity >= 2 ? item.title() + QStringLiteral(" × ") + QString::number(item.quantity)
                                                 : item.title();
        const QString text = item.refundable < Money(1)
                                 ? s.alreadyRefunded()
                                 : s.paidAmount(paid.format()) + kSeparator + s.canRefund(item.refundable.format());
        card->setFields({.title = title,
                         .text = text,
                         .trailing = paid.format(),
                         .selected = marked_.contains(item.id),
                         .mark = KaldroOptionMark::check});
    }
}

// Derives the whole view from the fields and texts and changes none of the dialog's choices, so it
// may be called at any time after build. It runs on keystrokes and calls the planner several
// times, so planning has to stay quick.
void RefundDialog::sync() {
    const Strings &s = Strings::of();
    scopeControl_->setSelected(int(scope_));
    wholeText_->setVisible(scope_ == RefundScope::whole);
    amount_->setVisible(scope_ == RefundScope::part);
    linesBox_->setVisible(scope_ == RefundScope::items);
    if (scope_ == RefundScope::items) syncLines();
    // The choice of payment is offered only for a partial or line refund with at least two
    // refundable payments; with one there is nothing to choose.
    paymentsBox_->setVisible(scope_ != RefundScope::whole && payments_.size() >= 2);
    for (auto it = paymentCards_.cbegin(); it != paymentCards_.cend(); ++it)
        it.value()->setSelected(preferred_ == it.key());
    channelControl_->setSelected(channel_);
    hint_->setText(channelHint(order_, channel_, s));

    adminText_->setText(byPassword_ ? s.adminConfirmsText() : s.adminConfirmsPinText());
    byPasswordButton_->setVisible(!byPassword_);
    loginBox_->setVisible(byPassword_);
    // Has to be worked out before the two lines below overwrite the old state. Submit hides the
    // error when it starts, so the same message after a second failure counts as new and is
    // scrolled to again, while typing under a standing error does not move the view.
    const bool newError = error_ && (errorText_->isHidden() || errorText_->text() != *error_);
    errorText_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));
    newOperationButton_->setVisible(error_.has_value() && recorded_.has_value());

    const std::optional<QList<RefundPart>> parts = plan();
    planErrorText_->setVisible(!parts);
    planErrorText_->setText(planError().value_or(QString()));
    totalBox_->setVisible(parts.has_value());
    if (parts) totalText_->setText(sumOf(*parts).format());

    submit_->setLabel(submitting_ ? s.refunding() : s.returnMoney());
    // An empty function is set when the input is not ready, so a press has nothing to call.
    submit_->setOnPressed(ready() ? std::function<void()>([this] { fireAndForget(submit()); }) : std::function<void()>());
    // During a submit both Back and the frame's close button lose their action, so the cashier
    // cannot leave through them before the answer arrives.
    const std::function<void()> closing = submitting_ ? std::function<void()>() : std::function<void()>([this] { close(); });
    back_->setOnPressed(closing);
    if (frame_ && frame_->closeButton()) frame_->closeButton()->setOnTap(closing);
    if (newError) {
        // the error stands under the administrator box, which may lie below the fold
        QTimer::singleShot(0, this, [this] {
            // The new operation button stands below the error, so when it is visible it is the
            // lower target to scroll to. The zero timer lets pending layout work run first, and
            // with this as its context the call is dropped if the dialog is destroyed.
            QWidget *last = newOperationButton_->isVisible() ? static_cast<QWidget *>(newOperationButton_) : errorText_;
            frame_->bodyArea()->ensureWidgetVisible(last, 0, 16);
        });
    }
}

void RefundDialog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const Strings &s = Strings::of();
    // Fits the full summary again from the start, never the text already shortened, so a dialog
    // that grows wider can get back words it lost when it was narrow.
    frame_->setSubtitle(dialogSubtitle(this, summary(order_, s), width() - 48 - KaldroCloseButton::kSize));
}

}  // namespace tolvu
