/*
 * Hands the open till to another cashier and, separately, withdraws a hand-over already sent. The
 * dialog builds its widgets once, then load() fetches the possible receivers and sync() decides
 * which of four views stands in their place. send() checks the count and the choice, freezes both
 * with the comment, and runs the request through the attempt; success closes the dialog with the
 * created hand-over. Chip presses, count edits, controller signals and the end of each request
 * lead back to sync(), so the screen is derived from the members in one place. HandoverCancel
 * takes the pending hand-over from the controller and needs no dialog.
 */
#include "till/ui/till_desk/handover_dialog.h"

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
#include "till/ui/common/till_field.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

namespace {

constexpr double kSendHeight = 56;

std::exception_ptr userText(const QString &text) { return std::make_exception_ptr(UserTextError(text)); }

// What one hand-over carries: a change of any of it is another operation.
QString offerBody(const QString &toUserId, Money counted, const QString &comment) {
    // The comment is trimmed, so "late" and "late " are one operation, while another receiver or
    // another sum makes a different one.
    return toUserId + u'\n' + counted.toApi() + u'\n' + comment.trimmed();
}

}  // namespace

// ---- opening ----

QCoro::Task<std::optional<TillHandover>> HandoverDialog::show(QWidget *context, PosController *controller,
                                                               QString sessionId) {
    RouteBuilder builder = [controller, sessionId](KaldroRoute *route) -> QWidget * {
        return new HandoverDialog(route, controller, sessionId);
    };
    co_return co_await showKaldroDialog<TillHandover>(context, std::move(builder), false, kMaxWidth);
}

HandoverDialog::HandoverDialog(KaldroRoute *route, PosController *controller, QString sessionId)
    : TillLockHold(controller),
      route_(route),
      controller_(controller),
      sessionId_(std::move(sessionId)),
      attempt_(MoneyAttempt::make(moneyOperation::handover)) {
    // Comes first: sync() and load() both use widgets made here, and the signals connected below
    // can call sync() as soon as they are connected.
    build();
    if (controller_) {
        connect(controller_, &PosCore::sharedChanged, this, &HandoverDialog::sync);
        connect(&controller_->till(), &TillArea::changed, this, &HandoverDialog::sync);
    }
    sync();
    fireAndForget(load());
}

HandoverDialog::~HandoverDialog() = default;

// False once the route is gone or closing, for example when the cashier left while a request was
// running; answers that arrive then are dropped.
bool HandoverDialog::shown() const { return route_ && !route_->isClosing(); }

QString HandoverDialog::attemptId() const { return attempt_->current(); }

void HandoverDialog::build() {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    auto *intro = plainText(s.handOverText(), [](const ThemeData &d) {
        TextStyle style = d.type.bodyMedium.withSize(15);
        style.height = 1.4;
        return style;
    });

    // The count can be typed before the receivers have arrived, since this field does not depend
    // on load().
    count_ = new CountField(s.countedInTill(), QStringLiteral("handoverCounted"), s.handOverCountHint());
    connect(count_, &CountField::edited, this, &HandoverDialog::sync);

    auto *who = new QWidget;
    Column{.spacing = 4,
           .items = {new KaldroSectionLabel(s.whoTakesTill()),
                     plainText(s.whoTakesTillHint(), bodyStyle(13, 400, mutedInk))}}
        .attachTo(who);

    // the receivers: one of a load error, a progress circle, the empty notice or the chips
    receiverViews_ = new QWidget;

    auto *errorRow = new QWidget;
    errorRow->setObjectName(QStringLiteral("handoverLoadError"));
    loadErrorText_ = plainText(QString(), bodyStyle(14, 400, problemInk));
    auto *retry = new KaldroButton(s.common().retry(), KaldroButtonKind::secondary);
    retry->setCompact(true);
    addKey(retry, QStringLiteral("handoverRetry"));
    retry->setOnPressed([this] { fireAndForget(load()); });
    Row{.spacing = 12,
        .items = {Cell{.item = loadErrorText_, .stretch = 1}, Cell{.item = retry, .align = Qt::AlignVCenter}}}
        .attachTo(errorRow);

    auto *progress = new KaldroCircularProgress;
    progress->setObjectName(QStringLiteral("handoverLoading"));

    auto *none = new KaldroNotice(KaldroStatus::attention, s.noReceivers(), s.noReceiversText(),
                                  deskIcons::personOff());
    addKey(none, QStringLiteral("handoverNoReceivers"));

    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("handoverReceivers"));
    chipRow_ = new KaldroFlowLayout(chips_, 8, 8);
    // sync() reaches the first three of these by layout position: 0 the error, 1 the progress, 2
    // the empty notice. Adding or moving an item here means changing the indexes there.
    Column{.items = {errorRow, Cell{.item = progress, .align = Qt::AlignLeft}, none, chips_}}.attachTo(receiverViews_);

    auto *commentLabel = new KaldroSectionLabel(s.countComment());
    comment_ = new DialogField({.key = QStringLiteral("handoverComment"),
                                .maxLength = kCommentMax,
                                .counter = true,
                                .minLines = 2,
                                .maxLines = 4});
    Column{.spacing = 16, .items = {intro, count_, who, receiverViews_, commentLabel, comment_}}.attachTo(body);

    send_ = new KaldroButton(s.handOverTill(), KaldroButtonKind::main);
    send_->setIcon(deskIcons::swap());
    send_->setMinimumHeight(int(kSendHeight));
    send_->setExpand(true);
    addKey(send_, QStringLiteral("handoverSend"));
    auto *footer = new KaldroButtonRow({send_}, {1});

    auto *frame = new KaldroDialogFrame({.title = s.handOverTill(),
                                         .body = body,
                                         .titleSize = 24,
                                         .footer = footer,
                                         .onClose = [this] {
                                             if (route_) route_->pop();
                                         }});
    addKey(frame, QStringLiteral("handoverDialog"));
    holdFrame(this, frame);
    // The count is the first thing to be typed, so the caret starts there.
    if (route_) route_->setInitialFocus(count_->edit());
}

// ---- state on screen ----

void HandoverDialog::syncReceivers() {
    // Before the first successful load this is an empty list, which leaves no chips.
    const QList<HandoverReceiver> list = receivers_.value_or(QList<HandoverReceiver>());
    // The chips are remade only when the number, order, ids or names differ. choose() runs from a
    // chip's own press and ends here; with an unchanged list that chip is kept and not deleted in
    // the middle of its own callback.
    bool same = chipList_.size() == list.size();
    for (qsizetype i = 0; same && i < list.size(); ++i)
        same = chipList_.at(i)->objectName() == QStringLiteral("handoverTo-") + list.at(i).userId &&
               chipList_.at(i)->label() == list.at(i).name;
    if (!same) {
        for (TillChip *chip : std::as_const(chipList_)) delete chip;
        chipList_.clear();
        for (const HandoverReceiver &receiver : list) {
            // the name is staff text: the chip paints it as it came
            auto *chip = new TillChip(receiver.name, [this, id = receiver.userId] { choose(id); }, chips_);
            addKey(chip, QStringLiteral("handoverTo-") + receiver.userId);
            chipRow_->addWidget(chip);
            chipList_.append(chip);
        }
    }
    // After the step above chipList_ and list have the same length and order, so one index serves
    // both. With nothing chosen no chip is selected.
    for (qsizetype i = 0; i < list.size(); ++i) chipList_.at(i)->setSelected(chosen_ == list.at(i).userId);
}

// Brings the view in line with receivers_, loadError_, chosen_ and sending_. A list once loaded
// wins over a later load error: the error and the progress show only while there is no list at
// all.
void HandoverDialog::sync() {
    const bool loaded = receivers_.has_value();
    const bool empty = loaded && receivers_->isEmpty();
    auto *views = receiverViews_->layout();
    views->itemAt(0)->widget()->setVisible(!loaded && loadError_);
    views->itemAt(1)->widget()->setVisible(!loaded && !loadError_);
    views->itemAt(2)->widget()->setVisible(empty);
    chips_->setVisible(loaded && !empty);
    if (loadError_) loadErrorText_->setText(errorMessage(loadError_, Strings::of()));
    syncReceivers();

    const bool busy = !controller_ || controller_->busy() || sending_;
    // A missing count or receiver does not take the action away: the press goes through and send()
    // says what is missing. Only a busy or absent controller, a running send, or a list that is
    // not loaded or is empty leaves the button without one.
    send_->setOnPressed(busy || !loaded || empty ? std::function<void()>() : [this] { fireAndForget(send()); });
}

// ---- the flows ----

void HandoverDialog::choose(const QString &userId) {
    // The running request was made for the receiver chosen at its start, so the chips must not
    // show another one meanwhile.
    if (sending_) return;
    chosen_ = userId;
    sync();
}

QCoro::Task<void> HandoverDialog::load() {
    if (!controller_) co_return;
    const QPointer<HandoverDialog> self(this);
    // Clearing the error before sync() swaps the error row for the progress circle when a retry
    // starts.
    loadError_ = nullptr;
    sync();
    std::optional<QList<HandoverReceiver>> list;
    std::exception_ptr failure;
    try {
        list = co_await controller_->till().handoverReceivers();
    } catch (...) {
        // Kept rather than handled on the spot, so that success and failure both pass the check
        // below before a member is touched.
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (list) {
        // receivers_ is replaced only on success; a failed reload keeps the earlier list.
        receivers_ = std::move(list);
        // a cashier no longer listed cannot be the one chosen
        const bool stillThere = std::any_of(receivers_->cbegin(), receivers_->cend(),
                                            [this](const HandoverReceiver &r) { return chosen_ == r.userId; });
        if (!stillThere) chosen_.reset();
    } else {
        loadError_ = failure;
    }
    sync();
}

QCoro::Task<void> HandoverDialog::send() {
    if (sending_ || !controller_) co_return;
    const Strings &s = Strings::of();
    // Nothing is sent until both checks pass, the count first: with neither filled in, the cashier
    // is told about the count only.
    const std::optional<Money> counted = count_->value();
    if (!counted) {
        count_->refuse(s.enterCounted());
        showFieldError(count_->edit(), s.enterCounted());
        co_return;
    }
    if (!chosen_) {
        showError(this, userText(s.chooseReceiver()));
        co_return;
    }
    const QPointer<HandoverDialog> self(this);
    const QString comment = comment_->text();
    const QPointer<PosController> c = controller_;
    // The values are copied into the function, so edits made in the dialog during the wait cannot
    // change what it sends. It holds no pointer to the dialog, and it checks the controller when
    // called, as that may be gone by then.
    std::function<QCoro::Task<TillHandover>(QString)> start = [c, session = sessionId_, to = *chosen_,
                                                               amount = *counted, comment](QString id) {
        if (!c) throw StateError(QStringLiteral("the till is gone"));
        return c->till().handOverTill(session, id, to, amount, comment);
    };
    std::function<TillHandover(const QJsonObject &)> read = [](const QJsonObject &o) {
        return TillHandover::fromJson(o);
    };
    // Set before sync(), which takes the button's action away, and before the wait, so a second
    // call returns at the top.
    sending_ = true;
    sync();
    // Built from the same values as the request above. The session comes first, so an equal count
    // and receiver in another session is another operation.
    const QStringList identity{sessionId_, offerBody(*chosen_, *counted, comment)};
    const std::optional<TillHandover> made =
        co_await guard(this, attempt_->send(this, c.data(), identity, std::move(start), std::move(read)));
    if (!self) co_return;
    sending_ = false;
    // Without a result the dialog stays open with the count, choice and comment as they were, so
    // pressing again sends the same values.
    if (made && shown()) {
        route_->pop(*made);
        co_return;
    }
    sync();
}

// ---- withdrawing a sent hand-over ----

HandoverCancel::HandoverCancel() : attempt_(MoneyAttempt::make(moneyOperation::handoverCancel)) {}

QString HandoverCancel::attemptId() const { return attempt_->current(); }

QCoro::Task<bool> HandoverCancel::run(QWidget *screen, PosController *controller) {
    // With no hand-over pending there is nothing to withdraw, and the answer is false without a
    // message.
    const std::optional<TillHandover> pending = controller ? controller->till().pendingHandover() : std::nullopt;
    if (!pending) co_return false;
    // The screen may close during the wait, so the note is shown only if it still exists. No
    // member is used after the wait either.
    const QPointer<QWidget> asked(screen);
    const QPointer<PosController> owner(controller);
    std::function<QCoro::Task<void>(QString)> start = [owner, handover = *pending](QString id) {
        if (!owner) throw StateError(QStringLiteral("the till is gone"));
        return owner->till().cancelHandover(handover, id);
    };
    // The hand-over's own id is the whole identity: a repeat for the same one matches, while a
    // later hand-over is a different operation.
    const QStringList identity{pending->id};
    const bool done = co_await guard(screen, attempt_->send(screen, controller, identity, std::move(start)));
    if (done && asked) showInfo(asked, Strings::of().handoverCancelled());
    co_return done;
}

}  // namespace tolvu
