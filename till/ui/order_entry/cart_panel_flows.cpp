// The order-taking steps the screen shares with the cart panel, and the panel's plain dialogs.

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/cart_panel.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tolvu {

using namespace kaldro;

namespace {
constexpr int kUndoMs = 5000;
}

// The removal is started first and awaited last, so the new selection and the undo note appear
// while the server is still being asked. An index outside the cart does nothing, and neither the
// note nor the selection changes.
QCoro::Task<void> removeLineWithUndo(QWidget *screen, PosController *pos, int index,
                                     std::function<void(std::optional<int>)> select) {
    if (index < 0 || index >= pos->order().cart().size()) co_return;
    const QPointer<QWidget> shown(screen);
    // A full copy, since the cart loses the line below and the undo has to hand the same line
    // back.
    const CartLine removed = pos->order().cart()[index];
    // a line the server has not seen yet has no title in its copy of the order
    const QString title = pos->order().current() && pos->order().current()->items.size() > index
                              ? pos->order().current()->items[index].title()
                              : QString();
    QCoro::Task<void> removal = pos->order().removeLine(index);
    // Read after removeLine has been called and before it is awaited, so this counts on the line
    // leaving the cart at once. Removing index 2 of three lines leaves 2, and min(2, 1) selects
    // index 1, the new last line.
    const qsizetype left = pos->order().cart().size();
    if (select) select(left > 0 ? std::optional<int>(int(std::min<qsizetype>(index, left - 1))) : std::nullopt);
    if (KaldroNoteBar *bar = KaldroNoteBar::of(screen)) {
        bar->hideNote();
        bar->showNote({.text = s().lineRemoved(title),
                       .key = QStringLiteral("lineRemoved"),
                       .action = KaldroNoteAction{s().undoRemoveLine(), QStringLiteral("undoRemove"),
                                                  [shown, pos, index, removed, select] {
                                                      // The note can outlive the screen; the undo then
                                                      // does nothing, as guard would have no widget to
                                                      // show an error on.
                                                      if (!shown) return;
                                                      fireAndForget(guard(shown.data(),
                                                                          pos->order().restoreLine(index, removed)));
                                                      if (select) select(index);
                                                  }},
                       .durationMs = kUndoMs});
    }
    // A failure of the removal is reported here, after the selection has moved and the note is up.
    co_await guard(screen, std::move(removal));
}

namespace {

// Both buttons answer through the route: false keeps the order as it is, true asks for the move.
// Closing the dialog otherwise gives no value, which the caller treats like false.
QWidget *notAchievableContent(KaldroRoute *route, const QDateTime &achievable) {
    auto *back = new KaldroButton(s().common().back(), KaldroButtonKind::secondary);
    addKey(back, QStringLiteral("back"));
    back->setOnPressed([route] { route->pop(false); });
    auto *move = new KaldroButton(s().moveTo(hhmm(achievable)), KaldroButtonKind::main);
    addKey(move, QStringLiteral("moveToAchievable"));
    move->setOnPressed([route] { route->pop(true); });
    auto *frame = new KaldroDialogFrame({.title = s().cantMakeIt(),
                                         .subtitle = s().kitchenCanAt(hhmm(achievable)),
                                         .titleSize = 20,
                                         .footer = new KaldroButtonRow({back, move})});
    addKey(frame, QStringLiteral("notAchievable"));
    return frame;
}

}  // namespace

QCoro::Task<std::optional<Order>> acceptCurrentOrder(QWidget *screen, PosController *pos) {
    const QPointer<QWidget> shown(screen);
    // The exception is kept and handled after the try block, because C++ allows no co_await inside
    // a catch handler and the dialog has to be awaited.
    std::exception_ptr failure;
    std::optional<QDateTime> achievable;
    bool apiRefusal = false;
    try {
        co_return co_await pos->order().acceptCurrent();
    } catch (const ApiException &error) {
        apiRefusal = true;
        failure = std::current_exception();
        if (error.rule() == QStringLiteral("PREORDER_NOT_ACHIEVABLE")) {
            const QDateTime at = QDateTime::fromString(
                error.details().value(QStringLiteral("achievablePromisedAt")).toString(), Qt::ISODateWithMs);
            // a refusal without a readable time is shown as it came
            if (at.isValid()) achievable = at.toLocalTime();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen may have gone during the await, so from here on each await is followed by a test
    // of it before it is used again.
    if (!shown) co_return std::nullopt;
    if (!apiRefusal || !achievable) {
        showError(shown.data(), failure);
        co_return std::nullopt;
    }
    const QDateTime at = *achievable;
    RouteBuilder builder = [at](KaldroRoute *route) { return notAchievableContent(route, at); };
    const std::optional<bool> move = co_await showKaldroDialog<bool>(shown.data(), builder, true, 480);
    if (!move || !*move || !shown) co_return std::nullopt;
    // The order is set one minute past the time the kitchen gave: 18:40 in the refusal becomes
    // 18:41.
    const std::optional<Order> moved = co_await guard(shown.data(), pos->order().setTiming(at.addSecs(60)));
    if (!moved || !shown) co_return std::nullopt;
    // This second attempt goes through guard, so another refusal is shown as an error and no
    // second move is offered.
    co_return co_await guard(shown.data(), pos->order().acceptCurrent());
}

QCoro::Task<std::optional<Order>> sendAcceptedToKitchen(QWidget *screen, PosController *pos, Order accepted) {
    // the cashier may have started another order while the payment dialog was open
    const bool atTill = pos->order().current() && pos->order().current()->id == accepted.id;
    // The order is compared by id, as the till may hold a different order by now, or none.
    if (atTill) co_return co_await guard(screen, pos->order().sendCurrent());
    co_return co_await guard(screen, pos->placed().sendToProduction(accepted.id));
}

}  // namespace tolvu
