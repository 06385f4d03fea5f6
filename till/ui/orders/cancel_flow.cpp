/*
 * Runs the cancelling of a placed order as a chain of coroutines. cancelFromCard() packs the card,
 * the controller and the two callbacks into a Card that is passed by value from step to step.
 * runCancel() reads the order and picks a path: a ready order goes through cancelReady(), a choice
 * with a reason id through cancelByReason(), the rest through cancelWithLines(), which asks about
 * the food first. After a wait the steps test shown() before they use the card again, because the
 * widget can be destroyed meanwhile. A food question closed without an answer ends the flow.
 */
#include "till/ui/orders/cancel_flow.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/orders/cancel_dialog.h"
#include "till/ui/payments/approval_dialog.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QPointer>

#include <memory>

namespace tolvu {

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;

namespace {

const QString kApproval = QStringLiteral("APPROVAL_REQUIRED");
const QString kConsumedRequired = QStringLiteral("CONSUMED_OUTCOME_REQUIRED");

struct Answer {
    QString label;
    KaldroButtonKind kind;
    QString key;
    std::optional<QString> value;  // nothing: the button only closes
};

// A question answered by one of its buttons; nothing when it is closed otherwise.
QCoro::Task<std::optional<QString>> askAnswer(QWidget *screen, QString key, QString title, QString text,
                                              QList<Answer> answers) {
    kaldro::RouteBuilder builder = [key, title, text, answers](kaldro::KaldroRoute *route) -> QWidget * {
        QList<QWidget *> buttons;
        QList<int> shares;
        for (const Answer &a : answers) {
            auto *button = new KaldroButton(a.label, a.kind);
            kaldro::addKey(button, a.key);
            const std::optional<QString> value = a.value;
            button->setOnPressed([route, value] {
                // A second press while the dialog is already closing is dropped, so the route is
                // popped with one answer.
                if (route->isClosing()) return;
                if (value) route->pop(*value);
                else route->pop();
            });
            buttons << button;
            shares << 1;
        }
        auto *body = plainText(text, bodyStyle(15, 400));
        auto *frame = new kaldro::KaldroDialogFrame({.title = title,
                                                     .body = body,
                                                     .titleSize = 20,
                                                     .footer = new kaldro::KaldroButtonRow(buttons, shares),
                                                     .onClose = [route] { route->pop(); }});
        kaldro::addKey(frame, key);
        auto *dialog = new QWidget;
        holdFrame(dialog, frame);
        return dialog;
    };
    co_return co_await kaldro::showKaldroDialog<QString>(screen, std::move(builder));
}

// What the products of a line being cooked come to: "NOT_USED" or "WASTE".
QCoro::Task<std::optional<QString>> askLine(QWidget *screen, QString line) {
    const Strings &s = Strings::of();
    return askAnswer(screen, QStringLiteral("lineCooking"), s.lineCooking(line), s.whatWithProducts(),
                     {{s.notUsed(), KaldroButtonKind::secondary, QStringLiteral("lineNotUsed"), QStringLiteral("NOT_USED")},
                      {s.writeOff(), KaldroButtonKind::danger, QStringLiteral("lineWaste"), QStringLiteral("WASTE")}});
}

// The card being cancelled, by value in every step: the steps outlive no one they name.
struct Card {
    QPointer<QWidget> widget;
    // A plain pointer that is used after waits without a test, so the controller has to outlive
    // the flow.
    PosController *pos;
    Refresh reload;
    std::function<void()> boardChanged;

    bool shown() const { return !widget.isNull(); }
    CancellationArea &area() const { return pos->cancellation(); }
    QCoro::Task<void> reloaded() const {
        if (reload) co_await reload();
    }
    // After success: the note, the card read again, then the board.
    QCoro::Task<void> done(QString note) const {
        if (!shown()) co_return;
        showInfo(widget, note);
        co_await reloaded();
        if (shown() && boardChanged) boardChanged();
    }
    // A failure shown as every screen shows it (a recorded operation as recorded).
    QCoro::Task<void> failed(std::exception_ptr failure) const {
        // Puts the stored exception into a task again, so guard() meets it as if the call itself
        // had just failed.
        if (shown()) co_await guard(widget, rethrown(failure));
    }
};

// Tells three cases apart: nothing when the failure is not an ApiException, an empty string for an
// ApiException without a rule, and otherwise the rule itself. Rethrowing is how the type behind an
// exception_ptr is examined.
std::optional<QString> ruleOf(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.rule().value_or(QString());
    } catch (...) {
    }
    return std::nullopt;
}

// The approval dialog's confirm step. An already recorded cancel ends here as an ordinary return,
// with the record left in the shared slot for cancelByReason(); every other exception passes on to
// whoever awaits the task.
QCoro::Task<void> confirmByReason(PosController *pos, QString orderId, QString reasonId, QString text,
                                  std::shared_ptr<std::optional<OperationRecorded>> recorded, Approval approval) {
    try {
        co_await pos->cancellation().cancelByReason(orderId, reasonId, text, approval);
    } catch (const OperationRecorded &already) {
        // the server has this cancel: the dialog closes and the card shows what it holds
        recorded->emplace(already);
    }
}

// Sends the cancel without an approval first and opens the administrator's dialog only when the
// server answers APPROVAL_REQUIRED. Any other failure is shown, the card is read again and nothing
// more is asked.
QCoro::Task<void> cancelByReason(Card card, Order order, QString reasonId, QString text, QString note) {
    // Kept for after the handler, because C++ allows no co_await inside a catch block.
    std::exception_ptr failure;
    try {
        co_await card.area().cancelByReason(order.id, reasonId, text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return co_await card.done(note);
    const std::optional<QString> rule = ruleOf(failure);
    if (!rule || *rule != kApproval) {
        if (!rule && !card.shown()) co_return;
        co_await card.failed(failure);
        if (card.shown()) co_await card.reloaded();
        co_return;
    }
    if (!card.shown()) co_return;
    const Strings &s = Strings::of();
    PosController *pos = card.pos;
    const QString id = order.id;
    // Filled by confirm and read here after the dialog has closed. A filled slot means the server
    // had the cancel already, so it is not announced as a new success.
    auto recorded = std::make_shared<std::optional<OperationRecorded>>();
    ApprovalDialog::RequestCall request = [pos, id, reasonId, text] {
        return pos->cancellation().requestCancelApproval(id, reasonId, text);
    };
    ApprovalDialog::ConfirmCall confirm = [pos, id, reasonId, text, recorded](Approval approval) {
        return confirmByReason(pos, id, reasonId, text, recorded, approval);
    };
    const std::optional<bool> approved = co_await ApprovalDialog::show(card.widget, pos, request, confirm,
                                                                       s.adminConfirmsCancel(),
                                                                       s.cancelCookingOrder(order.title()));
    if (!card.shown()) co_return;
    if (approved && *approved && !*recorded) co_return co_await card.done(note);
    // Reached when the approval was refused or given up, or when the cancel was already recorded;
    // the card is read again in each case.
    if (*recorded) showOperationRecorded(card.widget, **recorded);
    co_await card.reloaded();
}

// No line questions are asked for a ready order. A choice with a reason id goes by that reason;
// otherwise cancel() gets an empty outcome list and WASTE for the food as a whole.
QCoro::Task<void> cancelReady(Card card, Order order, QList<CancelReason> reasons, QString title) {
    const std::optional<CancelChoice> choice =
        co_await CancelOrderDialog::show(card.widget, order, reasons, card.pos->timers());
    if (!choice || !card.shown()) co_return;
    const QString note = Strings::of().cancelledWrittenOff(title);
    if (choice->reasonId) co_return co_await cancelByReason(card, order, *choice->reasonId, choice->text, note);
    const std::optional<Order> cancelled = co_await guard(
        card.widget, card.area().cancel(order.id, choice->text, {}, QStringLiteral("WASTE"), choice->reasonCode));
    if (!card.shown()) co_return;
    // guard() gives nothing if the call failed, so the note appears only after success, while the
    // card and the board are read again either way.
    if (cancelled) showInfo(card.widget, note);
    co_await card.reloaded();
    if (card.shown() && card.boardChanged) card.boardChanged();
}

// Takes the names from the failure's details. A missing or wrongly typed items field reads as an
// empty array and gives an empty list, which askConsumed() turns into the question without names.
QStringList namesIn(const QJsonObject &details) {
    QStringList names;
    for (const QJsonValue &item : details.value(u"items").toArray()) {
        const QString name = item.toObject().value(u"name").toString();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

QCoro::Task<void> cancelWithLines(Card card, QString orderId, CancelChoice choice, QString title) {
    // Read again because the kitchen may have moved on while the reason dialog was open; the
    // questions below have to fit the lines as they are now.
    const std::optional<Order> again = co_await guard(card.widget, card.pos->order().getOrder(orderId));
    if (!again || !card.shown()) co_return;
    const Strings &s = Strings::of();
    // The order became ready in the meantime. The choice already made is dropped and cancelReady()
    // asks again, now for a write-off.
    if (again->status == u"READY_FOR_PICKUP") {
        showInfo(card.widget, s.alreadyReadyWriteOff(title));
        const QList<CancelReason> reasons = card.pos->placed().cancelReasons();
        co_return co_await cancelReady(card, *again, reasons, title);
    }
    CancellationArea::LineOutcomes outcomes;
    QStringList prepared;
    for (const OrderItem &item : again->items) {
        // Example: with lines READY, COOKING and COOKING, the first only lends its title to
        // prepared, the other two are asked about in turn, and outcomes ends with two entries.
        if (item.productionStatus == u"READY") prepared << item.title();
        if (item.productionStatus != u"COOKING") continue;
        const std::optional<QString> outcome = co_await askLine(card.widget, item.title());
        // One unanswered question gives up the whole cancel; nothing has been sent yet, so there
        // is nothing to undo.
        if (!outcome || !card.shown()) co_return;
        outcomes.append({item.id, *outcome});
    }
    std::optional<QString> consumed;
    if (again->hasConsumedLines()) {
        consumed = co_await askConsumed(card.widget, prepared);
        if (!consumed || !card.shown()) co_return;
    }
    // Runs at most twice. If the first cancel goes out without consumed and the server answers
    // CONSUMED_OUTCOME_REQUIRED, the cashier is asked, consumed becomes, say, WASTE, and the
    // second cancel carries it. From then on any failure leaves names empty and ends the loop.
    for (;;) {
        std::exception_ptr failure;
        try {
            co_await card.area().cancel(orderId, choice.text, outcomes, consumed, choice.reasonCode);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) co_return co_await card.done(s.orderCancelled(title));
        if (!card.shown()) co_return;
        std::optional<QStringList> names;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            if (e.rule() == kConsumedRequired && !consumed) names = namesIn(e.details());
        } catch (...) {
        }
        if (!names) {
            co_await card.failed(failure);
            if (card.shown()) co_await card.reloaded();
            co_return;
        }
        consumed = co_await askConsumed(card.widget, *names);
        if (!consumed || !card.shown()) co_return;
    }
}

QCoro::Task<void> runCancel(Card card, QString orderId) {
    const Strings &s = Strings::of();
    const std::optional<Order> fresh = co_await guard(card.widget, card.pos->order().getOrder(orderId));
    if (!fresh || !card.shown()) co_return;
    const QString title = fresh->title();
    if (!fresh->canCancel() || !card.pos->canCancelOrders()) {
        showInfo(card.widget, s.cantCancelNow(title, fresh->statusLabel()));
        co_return;
    }
    const QList<CancelReason> reasons = co_await card.area().loadCancelReasons();
    if (!card.shown()) co_return;
    if (fresh->status == u"READY_FOR_PICKUP") co_return co_await cancelReady(card, *fresh, reasons, title);
    const std::optional<CancelChoice> choice =
        co_await CancelOrderDialog::show(card.widget, *fresh, reasons, card.pos->timers());
    if (!choice || !card.shown()) co_return;
    if (choice->reasonId)
        co_return co_await cancelByReason(card, *fresh, *choice->reasonId, choice->text, s.orderCancelled(title));
    co_await cancelWithLines(card, fresh->id, *choice, title);
}

}  // namespace

QCoro::Task<std::optional<QString>> askConsumed(QWidget *screen, QStringList names) {
    const Strings &s = Strings::of();
    names.removeAll(QString());
    // Example: Soup, an empty name and Tea give "Soup, Tea", a blank line and the general text.
    const QString text = names.isEmpty() ? s.consumedText() : names.join(QStringLiteral(", ")) + QStringLiteral("\n\n") + s.consumedText();
    return askAnswer(screen, QStringLiteral("consumedOutcome"), s.consumedTitle(), text,
                     {{s.common().back(), KaldroButtonKind::text, QStringLiteral("back"), std::nullopt},
                      {s.noWriteOff(), KaldroButtonKind::secondary, QStringLiteral("consumedReturn"), QStringLiteral("RETURN_TO_STOCK")},
                      {s.writeOff(), KaldroButtonKind::danger, QStringLiteral("consumedWaste"), QStringLiteral("WASTE")}});
}

QCoro::Task<void> cancelFromCard(QWidget *card, PosController &pos, QString orderId, Refresh reload,
                                 std::function<void()> boardChanged) {
    // Not a coroutine itself: the arguments move into the parameters of runCancel(), which live as
    // long as that task does.
    return runCancel(Card{card, &pos, std::move(reload), std::move(boardChanged)}, std::move(orderId));
}

}  // namespace tolvu
