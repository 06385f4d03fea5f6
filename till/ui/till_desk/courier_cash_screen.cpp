/*
 * Shows the cash each courier holds and the transfers waiting for a check, and lets the cashier
 * take cash into the till or confirm or reject a transfer. The load step fetches the accounts,
 * then the transfers, and rebuild draws the whole list afresh from what is held. Buttons in the
 * rows start accept, confirm or reject, and each of these loads again after success, so new
 * balances come from the server and are not worked out here. The actions are coroutines that can
 * outlive the screen, so a guarded pointer to it is checked before its members are used after a
 * wait.
 */
#include "till/ui/till_desk/courier_cash_screen.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QScrollArea>

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

namespace {

KaldroText::Style smallMuted() { return bodyStyle(13, 400, mutedInk); }

QWidget *card(const QString &key, const std::vector<Item> &items) {
    auto *box = new KaldroBox([](const ThemeData &d) {
        return KaldroBox::Look{.fill = d.kaldro.neutrals.surface, .radius = 14, .border = {1, d.kaldro.neutrals.line}};
    });
    box->setObjectName(key);
    Column{.spacing = 8, .margins = Margins::symmetric(16, 12), .items = items}.attachTo(box);
    return box;
}

// The acceptance dialog's body: the field and its two actions.
class AcceptBody : public QWidget {
public:
    AcceptBody(KaldroRoute *route, const CashAccount &account) : route_(route) {
        const Strings &s = Strings::of();
        auto *body = new QWidget;
        field_ = new TillField(s.amountOnHand(account.balance.format()), QStringLiteral("handoverAmount"));
        // The label carries the display form, the field the plain one, which accept reads back as
        // money. The whole balance is the starting value, so a full handover needs no typing.
        field_->edit()->setText(account.balance.toApi());
        field_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        Column{.items = {field_}}.attachTo(body);
        auto *cancel = new KaldroButton(s.common().cancel(), KaldroButtonKind::text);
        cancel->setOnPressed([this] {
            if (route_ && !route_->isClosing()) route_->pop();
        });
        auto *ok = new KaldroButton(s.acceptToTill(), KaldroButtonKind::main);
        addKey(ok, QStringLiteral("confirmHandover"));
        ok->setOnPressed([this] {
            // The text leaves as typed and is parsed in accept. Cancel pops without a value, which
            // accept takes as no amount.
            if (route_ && !route_->isClosing()) route_->pop(field_->edit()->text());
        });
        auto *frame = new KaldroDialogFrame({.title = s.acceptFrom(account.displayName),
                                             .body = body,
                                             .footer = new KaldroButtonRow({cancel, ok}, {1, 1})});
        holdFrame(this, frame);
        if (route_) route_->setInitialFocus(field_->edit());
    }

private:
    QPointer<KaldroRoute> route_;
    TillField *field_;
};

}  // namespace

CourierCashScreen::CourierCashScreen(PosController *controller, bool embedded, QWidget *parent)
    : QWidget(parent), controller_(controller), embedded_(embedded) {
    setObjectName(QStringLiteral("courierCashScreen"));
    auto *content = new QWidget;
    // Embedded, the host sets the width and there are no side margins; standing alone, the form is
    // capped and keeps 16 on either side.
    if (!embedded_) content->setMaximumWidth(int(kFormWidth));
    list_ = Column{.spacing = 12, .margins = Margins::symmetric(embedded_ ? 0 : 16, 12)}.attachTo(content);
    auto *holder = new QWidget;
    // as wide as the form may be, centred
    Row{.items = {Stretch{1}, Cell{.item = content, .stretch = 100}, Stretch{1}}}.attachTo(holder);
    // see-through, so that it stands on the card (or page) it is put on
    Column{.items = {kaldroScrollArea(holder)}}.attachTo(this);
    // The texts are made in rebuild, and load ends in it, so a reload also brings the screen into
    // the new language.
    new ReloadOnLanguage(this, controller_ ? &controller_->language() : nullptr, [this] { fireAndForget(load()); });
    // With no accounts held yet this draws the progress circle, which stays until load has its
    // answers.
    rebuild();
    fireAndForget(load());
}

void CourierCashScreen::rebuild() {
    const Strings &s = Strings::of();
    // The closing stretch goes too; it has no widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The failure view is for a screen that has never had accounts. Once some are held, a failed
    // reload leaves them on view.
    if (!accounts_ && failed_) {
        auto *failed = new QWidget;
        failed->setObjectName(QStringLiteral("courierCashFailed"));
        auto *text = plainText(s.courierCashFailed(), bodyStyle(15, 400));
        auto *retry = new KaldroButton(s.common().retry(), KaldroButtonKind::secondary);
        addKey(retry, QStringLiteral("courierCashRetry"));
        retry->setOnPressed([this] { fireAndForget(load()); });
        // the spacing and margins a bare layout takes from the style
        Column{.spacing = 6, .margins = Margins::all(9), .items = {text, Cell{.item = retry, .align = Qt::AlignLeft}}}
            .attachTo(failed);
        list_->addWidget(failed);
        return;
    }
    if (!accounts_) {
        list_->addWidget(new KaldroCircularProgress, 0, Qt::AlignHCenter);
        return;
    }
    std::optional<CashAccount> till;
    QList<CashAccount> couriers;
    for (const CashAccount &a : std::as_const(*accounts_)) {
        // The first CASH_REGISTER account stands for the till and later ones are passed over;
        // accounts of other types, couriers aside, are not shown.
        if (a.type == u"CASH_REGISTER" && !till) till = a;
        if (a.type == u"COURIER_CASH") couriers.append(a);
    }
    // The till's own balance appears just on the standalone screen, and not when the account is
    // marked as hidden.
    if (!embedded_ && till && !till->balanceHidden) {
        list_->addWidget(
            card(QStringLiteral("tillBalance"),
                 {Row{.spacing = 8,
                      .items = {Cell{.item = plainText(till->displayName, bodyStyle(15, 600)), .stretch = 1},
                                plainText(till->balance.format(), bodyStyle(15, 700))}}}));
    }
    if (couriers.isEmpty()) list_->addWidget(plainText(s.noCourierAccounts(), smallMuted()));
    for (const CashAccount &a : std::as_const(couriers)) {
        // Strictly above zero: 12500.00 gives the attention badge and an accept button, 0.00 the
        // success badge and no button, so take stays null.
        const bool holds = a.balance > Money::zero;
        auto *name = plainText(a.displayName, bodyStyle(15, 600));
        auto *badge = new StatusBadge(holds ? KaldroStatus::attention : KaldroStatus::success,
                                      holds ? s.onHand(a.balance.format()) : s.handedAll());
        KaldroButton *take = nullptr;
        if (holds) {
            take = new KaldroButton(s.acceptToTillAmount(a.balance.format()), KaldroButtonKind::secondary);
            addKey(take, QStringLiteral("acceptCourierCash-") + a.id);
            // Accepting needs the holder's user id, and a till for the cash to go into. Without
            // either the button is still drawn but gets no press handler.
            if (till && a.holderUserId) take->setOnPressed([this, a] { fireAndForget(accept(a)); });
        }
        list_->addWidget(card(QStringLiteral("courierCash-") + a.id,
                              {Row{.spacing = 8, .items = {Cell{.item = name, .stretch = 1}, badge}}, take}));
    }
    list_->addWidget(new KaldroSectionLabel(s.kaspiGoldTransfers()));
    if (transfers_.isEmpty()) list_->addWidget(plainText(s.noPendingTransfers(), smallMuted()));
    for (const CourierSettlement &t : std::as_const(transfers_)) {
        auto *who = plainText(t.courierName + QStringLiteral(" \u00B7 ") + t.amount.format(), bodyStyle(15, 600));
        auto *badge = new StatusBadge(KaldroStatus::attention, s.awaitsCheck());
        QString line = s.settlementMethod(t.method) + QStringLiteral(" \u00B7 ") + s.markedAt(hhmm(t.createdAt));
        // The reference is optional, and an empty one is left out as well, so the line never ends
        // in a bare dot.
        if (t.reference && !t.reference->isEmpty()) line += QStringLiteral(" \u00B7 ") + *t.reference;
        auto *how = plainText(line, smallMuted());
        auto *no = new KaldroButton(s.notArrived(), KaldroButtonKind::danger);
        addKey(no, QStringLiteral("rejectTransfer-") + t.id);
        // The handlers keep their own copy of the transfer, because load can replace transfers_
        // and delete this row while the action is still running.
        no->setOnPressed([this, t] { fireAndForget(reject(t)); });
        auto *yes = new KaldroButton(s.moneyArrived(), KaldroButtonKind::secondary);
        addKey(yes, QStringLiteral("confirmTransfer-") + t.id);
        yes->setOnPressed([this, t] { fireAndForget(confirm(t)); });
        list_->addWidget(card(QStringLiteral("transfer-") + t.id,
                              {Row{.spacing = 8, .items = {Cell{.item = who, .stretch = 1}, badge}}, how,
                               new KaldroButtonRow({no, yes}, {1, 1}, 0)}));
    }
    list_->addWidget(plainText(s.untilConfirmed(), smallMuted()));
    // Takes up the spare height, so the cards stay together at the top.
    list_->addStretch(1);
}

QCoro::Task<void> CourierCashScreen::load() {
    if (!controller_) co_return;
    const QPointer<CourierCashScreen> self(this);
    // The two calls are guarded one by one, so when one fails the answer of the other is still
    // used.
    const std::optional<QList<CashAccount>> accounts = co_await guard(this, controller_->till().cashAccounts());
    if (!self) co_return;
    const std::optional<QList<CourierSettlement>> transfers =
        co_await guard(this, controller_->cash().pendingCourierTransfers());
    if (!self) co_return;
    // Worked out before accounts_ is renewed. A first load that fails gives true; a failure with
    // accounts already held gives false, and so does any load that brings accounts.
    failed_ = !accounts && !accounts_;
    if (accounts) accounts_ = accounts;
    if (transfers) transfers_ = *transfers;
    rebuild();
}

QCoro::Task<std::optional<QString>> CourierCashScreen::askAmount(QWidget *screen, CashAccount account) {
    // The account is captured by value, so the dialog does not depend on the list it came from,
    // which a reload may replace meanwhile.
    RouteBuilder builder = [account](KaldroRoute *route) -> QWidget * { return new AcceptBody(route, account); };
    co_return co_await showKaldroDialog<QString>(screen, std::move(builder), true, 480);
}

QCoro::Task<void> CourierCashScreen::accept(CashAccount account) {
    const QPointer<CourierCashScreen> self(this);
    const std::optional<QString> typed = co_await askAmount(this, account);
    // The dialog can stay open for long, so the screen and the controller are checked again. The
    // holder is checked because its id is dereferenced below.
    if (!self || !typed || !controller_ || !account.holderUserId) co_return;
    // the prefilled text is the server's form ("12500.00"): a point reads as well as a comma
    const std::optional<Money> amount = Money::tryInput(*typed);
    // Text that does not read as money ends here, before a call to the server.
    if (!amount) co_return;
    const std::optional<CourierSettlement> taken =
        co_await guard(this, controller_->cash().acceptCourierCash(*amount, *account.holderUserId),
                       refreshOf(this, &CourierCashScreen::load));
    if (!self || !taken) co_return;
    // The sum told is the one in the server's answer, not the one typed.
    showInfo(this, Strings::of().acceptedAmount(taken->amount.format()));
    co_await load();
}

QCoro::Task<void> CourierCashScreen::confirm(CourierSettlement transfer) {
    const QPointer<CourierCashScreen> self(this);
    const std::optional<CourierSettlement> done =
        co_await guard(this, controller_->cash().confirmCourierTransfer(transfer.id));
    if (!self || !done) co_return;
    // The transfer is a by-value parameter kept in the coroutine's frame, so its amount and name
    // still hold after the wait.
    showInfo(this, Strings::of().transferConfirmed(transfer.amount.format(), transfer.courierName));
    co_await load();
}

QCoro::Task<void> CourierCashScreen::reject(CourierSettlement transfer) {
    const QPointer<CourierCashScreen> self(this);
    const Strings &s = Strings::of();
    const std::optional<QString> reason = co_await askReason(
        this, s.rejectTransfer(transfer.amount.format(), transfer.courierName), s.rejectTransferHint());
    // Leaving the question without a reason sends nothing, and the transfer stays as it was.
    if (!self || !reason || !controller_) co_return;
    const std::optional<CourierSettlement> done =
        co_await guard(this, controller_->cash().rejectCourierTransfer(transfer.id, *reason));
    if (!self || !done) co_return;
    showInfo(this, s.transferRejected());
    // The row is not removed by hand: it goes when the server no longer lists the transfer as
    // pending.
    co_await load();
}

}  // namespace tolvu
