/*
 * Lets a cashier accept or refuse a till handed over by someone else, and shows the strip that
 * offers it. The strip opens the dialog with a copy of the pending handover; the dialog compares
 * the cashier's count with the handed over sum and asks for a reason when they differ. Taking and
 * declining are separate flows that share one running flag, so neither starts while the other is
 * sending. Each sends through its own money attempt and closes the route with true for taken or
 * false for declined, while the close control pops no value.
 */
#include "till/ui/till_desk/take_till_dialog.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/count_field.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/money_attempt.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QResizeEvent>

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

namespace {

constexpr double kTakeHeight = 56;
constexpr double kDeclineHeight = 48;

// Wraps a plain text as an exception so that it can go through the same showError path as real
// failures.
std::exception_ptr userText(const QString &text) { return std::make_exception_ptr(UserTextError(text)); }

// Answers false for a null context, so a dialog built without a route gets the smaller title.
bool wideWindow(const QWidget *context) {
    return context && context->window() && context->window()->width() >= TakeTillDialog::kMaxWidth;
}

// The help under a reason field, whose own line counts the characters.
KaldroText *helpLine(const QString &text) {
    auto *line = new KaldroText(text, [](const ThemeData &d) { return d.input.helper; });
    line->setWordWrap(true);
    return line;
}

// The decline's own small dialog: yes with the reason as it was typed, or nothing.
struct DeclineAnswer {
    QString reason;
};

// Pops the text exactly as typed, and nothing when closed. The minimum length is not checked here
// but in decline(), after this dialog has gone.
QWidget *declineDialog(KaldroRoute *route, const QString &startReason) {
    const Strings &s = Strings::of();
    auto *content = new QWidget;
    auto *field = new DialogField({.key = QStringLiteral("declineReason"),
                                   .label = s.declineHandoverReason(),
                                   .maxLength = TakeTillDialog::kReasonMax,
                                   .counter = true,
                                   .minLines = 2,
                                   .maxLines = 4});
    field->setText(startReason);
    auto *body = new QWidget;
    Column{.items = {field, helpLine(s.declineHandoverHint())}}.attachTo(body);
    auto *confirm = new KaldroButton(s.declineHandover(), KaldroButtonKind::main);
    confirm->setMinimumHeight(int(kTakeHeight));
    confirm->setExpand(true);
    addKey(confirm, QStringLiteral("declineConfirm"));
    // The handlers hold a guarded pointer, since the route is a separate object that may be gone
    // by the time one of them runs.
    const QPointer<KaldroRoute> closes(route);
    confirm->setOnPressed([closes, field] {
        if (closes) closes->pop(DeclineAnswer{field->text()});
    });
    auto *frame = new KaldroDialogFrame({.title = s.declineHandoverTitle(),
                                         .body = body,
                                         .titleSize = 20,
                                         .footer = new KaldroButtonRow({confirm}, {1}),
                                         .onClose = [closes] {
                                             if (closes) closes->pop();
                                         }});
    addKey(frame, QStringLiteral("declineDialog"));
    holdFrame(content, frame);
    if (route) route->setInitialFocus(field->editor());
    return content;
}

}  // namespace

// ---- opening ----

QCoro::Task<std::optional<bool>> TakeTillDialog::show(QWidget *context, PosController *controller,
                                                      TillHandover handover) {
    // The handover is captured by value, so the builder does not depend on the caller's object
    // when it runs.
    RouteBuilder builder = [controller, handover](KaldroRoute *route) -> QWidget * {
        return new TakeTillDialog(route, controller, handover);
    };
    co_return co_await showKaldroDialog<bool>(context, std::move(builder), false, kMaxWidth);
}

// The dialog works on its own copy of the handover, so later changes in the till area do not alter
// the sums it shows or sends. Taking and declining get separate attempts because they are
// different operations.
TakeTillDialog::TakeTillDialog(KaldroRoute *route, PosController *controller, TillHandover handover)
    : TillLockHold(controller),
      route_(route),
      controller_(controller),
      handover_(std::move(handover)),
      takeAttempt_(MoneyAttempt::make(moneyOperation::handoverConfirm)),
      declineAttempt_(MoneyAttempt::make(moneyOperation::handoverDecline)) {
    // build() must come before the connections and the first sync(), because sync() dereferences
    // the widgets made there.
    build();
    if (controller_) {
        connect(controller_, &PosCore::sharedChanged, this, &TakeTillDialog::sync);
        connect(&controller_->till(), &TillArea::changed, this, &TakeTillDialog::sync);
    }
    sync();
}

TakeTillDialog::~TakeTillDialog() = default;

// Checked before popping after a wait: the route may have been destroyed or have begun closing in
// the meantime.
bool TakeTillDialog::shown() const { return route_ && !route_->isClosing(); }

QString TakeTillDialog::takeAttemptId() const { return takeAttempt_->current(); }
QString TakeTillDialog::declineAttemptId() const { return declineAttempt_->current(); }

// Without a hint the second item is null, so this relies on Column accepting null items, as
// build() does for its optional rows.
QWidget *TakeTillDialog::amountRow(const QString &key, const QString &title, const std::optional<QString> &hint,
                                   Money amount) {
    auto *row = new QWidget;
    row->setObjectName(key);
    Row{.spacing = 12,
        .items = {Cell{.item = Column{.spacing = 2,
                                      .items = {plainText(title, bodyStyle(15, 500)),
                                                hint ? plainText(*hint, bodyStyle(14, 400, mutedInk)) : nullptr}},
                       .stretch = 1},
                  Cell{.item = plainText(amount.format(), bodyStyle(18, 700)),
                       .align = Qt::AlignRight | Qt::AlignVCenter}}}
        .attachTo(row);
    return row;
}

void TakeTillDialog::build() {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    auto *intro = plainText(s.takeTillText(), [](const ThemeData &d) {
        TextStyle style = d.type.bodyMedium.withSize(15);
        style.height = 1.4;
        return style;
    });
    auto *handed =
        amountRow(QStringLiteral("takeHandedOver"), s.handedOver(), s.handedOverHint(), handover_.handedOver);
    // The previous cashier's own count gets a row only when it differs from the sum handed over:
    // 480 counted against 500 handed over shows both, 500 against 500 shows one.
    QWidget *counted =
        handover_.fromCounted != handover_.handedOver
            ? amountRow(QStringLiteral("takeFromCounted"), s.countedAtHandover(), std::nullopt, handover_.fromCounted)
            : nullptr;
    QWidget *block = nullptr;
    // A comment of nothing but spaces counts as none; any other is shown untrimmed.
    if (handover_.fromComment && !handover_.fromComment->trimmed().isEmpty()) {
        block = new QWidget;
        block->setObjectName(QStringLiteral("takeFromComment"));
        Column{.spacing = 2,
               .items = {plainText(s.comment(), bodyStyle(14, 400, mutedInk)),
                         plainText(*handover_.fromComment, bodyStyle(15, 400))}}
            .attachTo(block);
    }

    count_ = new CountField(s.countedInTill(), QStringLiteral("takeCounted"), s.takeCountHint());
    // Only the count drives sync(). The reason field needs no such connection because its text is
    // read when take() runs.
    connect(count_, &CountField::edited, this, &TakeTillDialog::sync);

    // Zero is just a starting value; the box stays hidden until sync() finds a real difference.
    difference_ = new DifferenceBox(Money::zero);
    addKey(difference_, QStringLiteral("takeDifference"));

    reasonBlock_ = new QWidget;
    auto *reasonLabel = new KaldroSectionLabel(s.differenceReasonRequired());
    reason_ = new DialogField(
        {.key = QStringLiteral("takeReason"), .maxLength = kReasonMax, .counter = true, .minLines = 2, .maxLines = 4});
    reasonHelp_ = helpLine(s.takeReasonHint());
    addKey(reasonHelp_, QStringLiteral("takeReasonHelp"));
    Column{.items = {reasonLabel, reason_, reasonHelp_}}.attachTo(reasonBlock_);
    Column{.spacing = 16, .items = {intro, handed, counted, block, count_, difference_, reasonBlock_}}.attachTo(body);

    take_ = new KaldroButton(s.takeTill(), KaldroButtonKind::main);
    take_->setIcon(deskIcons::personCheck());
    take_->setMinimumHeight(int(kTakeHeight));
    take_->setExpand(true);
    addKey(take_, QStringLiteral("takeTill"));
    decline_ = new KaldroButton(s.declineHandover(), KaldroButtonKind::text);
    decline_->setMinimumHeight(int(kDeclineHeight));
    decline_->setExpand(true);
    addKey(decline_, QStringLiteral("declineTill"));
    auto *footer = new QWidget;
    Column{.spacing = 4, .items = {take_, decline_}}.attachTo(footer);

    // The title size is chosen once, from the window's width at build time, and does not follow
    // later resizing.
    auto *frame = new KaldroDialogFrame({.title = s.takeTillFrom(handover_.fromName),
                                         .body = body,
                                         .titleSize = wideWindow(route_) ? 24.0 : 20.0,
                                         .footer = footer,
                                         .onClose = [this] {
                                             // Popping without a value lets the caller tell a
                                             // plain close from a decline, which pops false.
                                             if (route_) route_->pop();
                                         }});
    addKey(frame, QStringLiteral("takeTillDialog"));
    holdFrame(this, frame);
    if (route_) route_->setInitialFocus(count_->edit());
}

// ---- what the count gives ----

std::optional<Money> TakeTillDialog::counted() const {
    const std::optional<Money> value = count_->value();
    if (!value) return std::nullopt;
    try {
        // a count whose difference leaves the money range is beyond it as well
        (void)(*value - handover_.handedOver);
    } catch (const TillException &) {
        return std::nullopt;
    }
    return value;
}

// Signed, count minus handed over: 95 counted against 100 gives -5, and 103 gives 3. The
// subtraction cannot throw here because counted() has already tried the same one.
std::optional<Money> TakeTillDialog::difference() const {
    const std::optional<Money> value = counted();
    if (!value) return std::nullopt;
    return *value - handover_.handedOver;
}

// A reason is needed for any nonzero difference, or once the server has asked for one. After that
// the field stays even if the count is edited to match, since the stored request does not depend
// on the count.
bool TakeTillDialog::reasonNeeded() const {
    const std::optional<Money> diff = difference();
    return (diff && *diff != Money::zero) || serverReason_.has_value();
}

// Brings every changing part in line with the count and the controller. It runs after each edit,
// on each controller or till change, and whenever running_ flips, so it must stay cheap and free
// of side effects on the input.
void TakeTillDialog::sync() {
    const std::optional<Money> diff = difference();
    const bool shows = diff && *diff != Money::zero;
    if (shows) difference_->setDifference(*diff);
    difference_->setVisible(shows);
    reasonBlock_->setVisible(reasonNeeded());
    // The server's own wording, once received, replaces the standard hint.
    reasonHelp_->setText(serverReason_.value_or(Strings::of().takeReasonHint()));

    // A missing controller counts as busy, which leaves both buttons with an empty handler.
    const bool busy = !controller_ || controller_->busy() || running_;
    take_->setOnPressed(busy ? std::function<void()>() : [this] { fireAndForget(take()); });
    decline_->setOnPressed(busy ? std::function<void()>() : [this] { fireAndForget(decline()); });
    updateGeometry();
}

// ---- the flows ----

QCoro::Task<void> TakeTillDialog::take() {
    if (running_ || !controller_) co_return;
    const Strings &s = Strings::of();
    const std::optional<Money> value = counted();
    if (!value) {
        count_->refuse(s.enterCounted());
        showFieldError(count_->edit(), s.enterCounted());
        co_return;
    }
    const bool needed = reasonNeeded();
    const QString typed = reason_->text();
    // Length is measured without outer spaces, so padding cannot reach the minimum. The message is
    // the server's request if there is one, otherwise the mismatch text.
    if (needed && typed.trimmed().size() < kReasonMin) {
        showFieldError(reason_->editor(), serverReason_.value_or(s.countMismatch()));
        co_return;
    }
    // A reason typed for an earlier count is dropped when it is no longer needed: after 95 against
    // 100 is corrected to 100, the hidden text is not sent.
    const std::optional<QString> reason = needed ? std::optional<QString>(typed) : std::nullopt;
    // The identity describes what is being sent. The plus sign marks a reason as present, since a
    // null QString compares equal to an empty one; trimming keeps a stray outer space from making
    // it look different.
    const QStringList identity{handover_.id, value->toApi(),
                               reason ? QStringLiteral("+") + reason->trimmed() : QString()};
    const QPointer<PosController> c = controller_;
    // Captures copies and a guarded controller, never the dialog, so the send does not touch a
    // dialog that has closed.
    std::function<QCoro::Task<void>(QString)> start = [c, handover = handover_, amount = *value, reason](QString id) {
        if (!c) throw StateError(QStringLiteral("the till is gone"));
        return c->till().confirmHandover(handover, id, amount, reason);
    };

    const QPointer<TakeTillDialog> self(this);
    running_ = true;
    sync();
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the guard below has to be awaited.
    std::exception_ptr failure;
    try {
        co_await takeAttempt_->send(this, c.data(), identity, std::move(start));
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    running_ = false;
    if (!failure) {
        if (shown()) route_->pop(true);
        co_return;
    }
    // A failure that asks for a reason is not final: the dialog stays open, keeps the text for the
    // field's help line and lets the cashier try again.
    if (const std::optional<QString> asked = reasonAsked(failure)) {
        if (shown()) {
            serverReason_ = *asked;
            sync();
            showError(this, userText(*asked));
        }
        co_return;
    }
    sync();
    co_await guard(this, rethrown(failure));
}

// Asks for the reason in a small dialog of its own, then sends. running_ is not set while that
// dialog is open, only once there is an answer to send.
QCoro::Task<void> TakeTillDialog::decline() {
    if (running_ || !controller_) co_return;
    const Strings &s = Strings::of();
    const QPointer<TakeTillDialog> self(this);
    // Starts from the reason of a send whose outcome stayed unknown, so confirming it unchanged
    // repeats the same identity.
    const QString start = declineKept_.value_or(QString());
    RouteBuilder builder = [start](KaldroRoute *route) { return declineDialog(route, start); };
    const std::optional<DeclineAnswer> answer =
        co_await showKaldroDialog<DeclineAnswer>(this, std::move(builder), true, kDeclineWidth);
    // Covers three endings of the wait: the question closed without an answer, this dialog
    // destroyed, or its route already closing.
    if (!answer || !self || !shown()) co_return;
    if (answer->reason.trimmed().size() < kReasonMin) {
        showError(this, userText(s.declineHandoverReason()));
        co_return;
    }
    // Checked again because a flow may have started while the question was open.
    if (running_) co_return;
    const QPointer<PosController> c = controller_;
    // The identity uses the trimmed reason, while the request below carries the text as typed.
    const QStringList identity{handover_.id, answer->reason.trimmed()};
    std::function<QCoro::Task<void>(QString)> send = [c, handover = handover_, reason = answer->reason](QString id) {
        if (!c) throw StateError(QStringLiteral("the till is gone"));
        return c->till().declineHandover(handover, id, reason);
    };
    running_ = true;
    sync();
    std::exception_ptr failure;
    try {
        co_await declineAttempt_->send(this, c.data(), identity, std::move(send));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    running_ = false;
    // Kept only while it is unclear whether the decline went through; a success or a definite
    // failure clears it, and the next question starts empty.
    declineKept_ = outcomeUnknown(failure) ? std::optional<QString>(answer->reason) : std::nullopt;
    if (!failure) {
        if (shown()) {
            // The window is fetched before the pop, because the message has to appear on it once
            // this dialog is closing.
            const QPointer<QWidget> screen(window());
            route_->pop(false);
            if (screen) showInfo(screen, s.handoverDeclined(handover_.fromName));
        }
        co_return;
    }
    sync();
    co_await guard(this, rethrown(failure));
}

// ---- the banner ----

TakeTillBanner::TakeTillBanner(PosController &controller, QWidget *parent) : QWidget(parent), controller_(controller) {
    // The controller is held by reference and must outlive the banner.
    addKey(this, QStringLiteral("takeTillOffer"));
    auto *box = new KaldroBox([](const ThemeData &d) { return KaldroBox::Look{d.kaldro.info.background, 0, {}}; });
    // the banner's parts are placed by arrange(): one row when wide, two when narrow
    grid_ = Grid{.columnSpacing = 10, .rowSpacing = 2, .margins = {.left = 16, .top = 6, .right = 12, .bottom = 6}}
                .attachTo(box);
    Column{.items = {box}}.attachTo(this);
    icon_ = new KaldroIconView(deskIcons::swap(), 20, [](const KaldroTheme &t) { return t.info.foreground; });
    text_ = new KaldroText([](const ThemeData &d) { return d.type.bodyMedium.withColor(d.kaldro.info.foreground); });
    text_->setWordWrap(true);
    // a text button in the strip's own ink
    button_ = new KaldroPressable;
    button_->setBorderRadius(20);
    button_->setFocusPolicy(Qt::NoFocus);
    buttonText_ = new KaldroText(Strings::of().takeTill(), [](const ThemeData &d) {
        return d.type.bodyMedium.withWeight(600).withColor(d.kaldro.info.foreground);
    });
    buttonText_->setContentsMargins(12, 10, 12, 10);
    button_->setChild(buttonText_);
    addKey(button_, QStringLiteral("takeTillOpen"));
    button_->setOnTap([this] { fireAndForget(open()); });
    // A first layout is needed before any resize event arrives; the empty grid makes arrange() run
    // whatever oneRow_ holds.
    arrange(true);
    connect(&controller_.till(), &TillArea::changed, this, &TakeTillBanner::sync);
    sync();
}

// Does nothing when the layout already matches, so repeated resize events cost little. Otherwise
// the three widgets are taken out and placed again; removeWidget() only detaches them from the
// grid and does not delete them.
void TakeTillBanner::arrange(bool oneRow) {
    if (oneRow == oneRow_ && grid_->count() > 0) return;
    oneRow_ = oneRow;
    grid_->removeWidget(icon_);
    grid_->removeWidget(text_);
    grid_->removeWidget(button_);
    grid_->addWidget(icon_, 0, 0, Qt::AlignVCenter);
    grid_->addWidget(text_, 0, 1);
    grid_->setColumnStretch(1, 1);
    if (oneRow)
        grid_->addWidget(button_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    else
        grid_->addWidget(button_, 1, 0, 1, 2, Qt::AlignRight);
}

void TakeTillBanner::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The threshold grows with the interface scale: at 1.5 the banner needs one and a half times
    // the width to stay in one row.
    arrange(event->size().width() >= kOneRowFrom * uiScale(this));
}

// With no pending handover the name is empty; showing or hiding the banner is not done here. The
// tap handler is empty while a dialog is open.
void TakeTillBanner::sync() {
    const std::optional<TillHandover> handover = controller_.till().pendingHandover();
    text_->setText(Strings::of().takeTillFrom(handover ? handover->fromName : QString()));
    buttonText_->setText(Strings::of().takeTill());
    button_->setOnTap(opening_ ? std::function<void()>() : [this] { fireAndForget(open()); });
}

// opening_ is set before the first wait, so a second tap cannot open another dialog for the same
// handover.
QCoro::Task<void> TakeTillBanner::open() {
    const std::optional<TillHandover> handover = controller_.till().pendingHandover();
    if (opening_ || !handover) co_return;
    const QPointer<TakeTillBanner> self(this);
    opening_ = true;
    sync();
    const std::optional<bool> taken = co_await TakeTillDialog::show(this, &controller_, *handover);
    if (!self) co_return;
    opening_ = false;
    sync();
    // True only for a taken till. A plain close gives no value and a decline gives false; the
    // decline has already shown its own message.
    if (taken == true) showInfo(this, Strings::of().tillTaken());
}

}  // namespace tolvu
