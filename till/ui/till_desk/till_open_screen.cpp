/*
 * Lets the cashier count the drawer and open a till session with that count. Two coroutines do the
 * work: load() fetches the balance and the last session, and open() checks the input and sends it.
 * Both leave their results in members, and sync() derives what is visible from those members, the
 * fields and the controller, so a change of state has to be followed by a sync(). Either coroutine
 * can outlive the widget, so each holds a QPointer to it and tests that after waiting before it
 * touches a member. The attempt object is made once and serves every press of the open button.
 */
#include "till/ui/till_desk/till_open_screen.h"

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
#include "till/ui/common/till_icons.h"
#include "till/ui/till_desk/till_closing.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QLineEdit>
#include <QScrollArea>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroNotice;
using kaldro::KaldroStatus;
using kaldro::KaldroText;

TillOpenScreen::TillOpenScreen(PosController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller), attempt_(MoneyAttempt::make(moneyOperation::tillOpen)) {
    setObjectName(QStringLiteral("tillOpenScreen"));
    build();
    connect(&controller_, &PosCore::sharedChanged, this, &TillOpenScreen::sync);
    connect(&controller_.session(), &SessionArea::changed, this, &TillOpenScreen::sync);
    connect(&controller_.till(), &TillArea::changed, this, &TillOpenScreen::sync);
    kaldro::followTexts(this, [this] { sync(); });
    sync();
    count_->edit()->setFocus();
    // Runs on its own after the constructor returns; the screen is usable meanwhile, with the
    // loading bar shown.
    fireAndForget(load());
}

// Hands back the row and, through the two pointers, its texts, both still empty: the label is
// filled by buildForm()'s text callback, the value by setRow(). The value's object name is the key
// plus "Value", so "tillFloat" gives "tillFloatValue".
QWidget *TillOpenScreen::valueRow(const QString &key, KaldroText **label, KaldroText **value) {
    auto *row = new QWidget;
    row->setObjectName(key);
    *label = plainText({}, bodyStyle(15, 400, mutedInk));
    *value = plainText({}, bodyStyle(16, 700), key + QStringLiteral("Value"));
    (*value)->setWordWrap(false);
    (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Row{.spacing = 6, .items = {Cell{.item = *label, .stretch = 1}, *value}}.attachTo(row);
    return row;
}

// Creates the widgets mostly without texts; the callback at the end sets those that depend on the
// language alone, while sync() sets those that also depend on amounts or names.
QWidget *TillOpenScreen::buildForm() {
    const Strings &t = Strings::of();
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("tillOpen"));
    auto *badge = new kaldro::StatusBadge(KaldroStatus::attention, t.tillClosed(), icons::lock());
    title_ = plainText({}, [this](const kaldro::ThemeData &d) {
        return d.type.headlineLarge.withSize(width() >= 600 ? 40 : 30).withWeight(700);
    });
    title_->setObjectName(QStringLiteral("tillOpenTitle"));
    auto *intro = plainText(
        {},
        [](const kaldro::ThemeData &d) {
            kaldro::TextStyle s = d.type.bodyLarge.withSize(17).withColor(d.kaldro.neutrals.muted);
            s.height = 1.45;
            return s;
        },
        QStringLiteral("tillOpenText"));

    loadingBar_ = new ThinBar(4);
    loadingBar_->setObjectName(QStringLiteral("tillOpenLoading"));

    auto *retry = new KaldroButton(QString(), KaldroButtonKind::text);
    retry->setObjectName(QStringLiteral("tillOpenRetry"));
    retry->setOnPressed([this] { fireAndForget(load()); });
    loadFailedNotice_ = new KaldroNotice(KaldroStatus::problem, {}, QString(), kaldro::KaldroIcon::cloudOff(), retry);
    loadFailedNotice_->setObjectName(QStringLiteral("tillOpenLoadFailed"));
    blindNotice_ = new KaldroNotice(KaldroStatus::info, {}, QString(), deskIcons::visibilityOff());
    blindNotice_->setObjectName(QStringLiteral("tillBlindCount"));
    custodyNotice_ = new KaldroNotice(KaldroStatus::info, {}, QString(), deskIcons::wallet());
    custodyNotice_->setObjectName(QStringLiteral("tillCustody"));

    KaldroText *systemLabel = nullptr;
    KaldroText *floatLabel = nullptr;
    KaldroText *lastLabel = nullptr;
    systemRow_ = valueRow(QStringLiteral("tillSystem"), &systemLabel, &systemValue_);
    floatRow_ = valueRow(QStringLiteral("tillFloat"), &floatLabel, &floatValue_);
    lastRow_ = valueRow(QStringLiteral("tillLastCount"), &lastLabel, &lastValue_);

    count_ = new CountField(QString(), QStringLiteral("tillOpenCounted"), QString());
    connect(count_, &CountField::edited, this, &TillOpenScreen::sync);
    // Enter reaches open() even while the button is disabled, which is why open() tests for a
    // running operation itself.
    connect(count_->edit(), &QLineEdit::returnPressed, this, [this] { fireAndForget(open()); });

    // Zero is only a starting value: sync() hides the box until there is a difference other than
    // zero.
    differenceBox_ = new DifferenceBox(Money::zero);
    differenceBox_->setObjectName(QStringLiteral("tillOpenDifference"));
    belowFloat_ = new KaldroNotice(KaldroStatus::attention, {}, QString(), icons::warning());
    belowFloat_->setObjectName(QStringLiteral("tillBelowFloat"));

    reasonHeading_ = new kaldro::KaldroSectionLabel(QString());
    reasonHeading_->setObjectName(QStringLiteral("tillOpenReasonHeading"));
    reason_ = new DialogField(DialogField::Options{
        .key = QStringLiteral("tillOpenReason"), .maxLength = kReasonMax, .counter = true});
    connect(reason_, &DialogField::textChanged, this, &TillOpenScreen::sync);
    // the heading stands for the field's label: as close to it as a label is
    auto *reasonBlock = new QWidget;
    // This makes reasonBlock the parent of reason_, and sync() relies on that when it hides the
    // block through parentWidget().
    Column{.items = {reasonHeading_, reason_}}.attachTo(reasonBlock);
    reasonHelp_ = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("tillOpenReasonHelp"));
    // Leaves room for three lines and 2 pixels more, so a long text from the server cannot push
    // the buttons far down; a line spacing of 18 gives 56.
    reasonHelp_->setMaximumHeight(reasonHelp_->fontMetrics().lineSpacing() * 3 + 2);

    save_ = new KaldroButton(QString(), KaldroButtonKind::main);
    save_->setObjectName(QStringLiteral("tillOpenSave"));
    save_->setIcon(deskIcons::lockOpen());
    save_->setMinimumSize(240, 54);
    save_->setOnPressed([this] { fireAndForget(open()); });
    orders_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    orders_->setObjectName(QStringLiteral("tillOpenOrders"));
    orders_->setIcon(icons::receipt());
    orders_->setOnPressed([this] { fireAndForget(openOrders()); });
    Column{.spacing = 16,
           .items = {Row{.items = {badge, Stretch{0}}}, title_, intro, loadingBar_, loadFailedNotice_, blindNotice_,
                     custodyNotice_, systemRow_, floatRow_, lastRow_, count_, differenceBox_, belowFloat_,
                     reasonBlock, reasonHelp_, wrappingRow({save_, orders_}, 12, 10)}}
        .attachTo(form);

    // The local pointers are captured by copy because the callback runs again after buildForm()
    // has returned; references to them would dangle.
    kaldro::followTexts(form, [=, this] {
        const Strings &s = Strings::of();
        title_->setText(s.openTill());
        intro->setText(s.openTillText());
        badge->setText(s.tillClosed());
        retry->setLabel(kaldro::KaldroStrings::of().retry());
        loadFailedNotice_->setTitle(s.balanceNotLoaded());
        loadFailedNotice_->setText(s.balanceNotLoadedText());
        blindNotice_->setTitle(s.blindCount());
        blindNotice_->setText(s.blindOpenText());
        custodyNotice_->setText(s.cashMovesToYou());
        systemLabel->setText(s.bySystem());
        floatLabel->setText(s.tillFloat());
        lastLabel->setText(s.lastCount());
        count_->setLabel(s.countedInTill());
        belowFloat_->setTitle(s.belowFloat());
        reasonHeading_->setText(s.differenceReasonRequired());
        save_->setLabel(s.openTillButton());
        orders_->setLabel(s.ordersAndReceipts());
    });
    return form;
}

void TillOpenScreen::build() {
    bar_ = new BranchTopBar(controller_);
    auto *card = new kaldro::KaldroCard(buildForm(), QMargins(24, 24, 24, 24));
    // Below this width the card's stretch of 100 against 1 on each side gives it nearly the whole
    // row. Above it the rest is shared by the sides, which centres the card: in a row of 968 the
    // card takes 640 and each side 164.
    card->setMaximumWidth(int(kMaxWidth));
    auto *content = new QWidget;
    Column{.margins = Margins::symmetric(16, 24),
           .items = {Row{.items = {Stretch{1}, Cell{.item = card, .stretch = 100}, Stretch{1}}}, Stretch{0}}}
        .attachTo(content);
    area_ = kaldro::kaldroScrollArea(content);
    area_->setWidgetResizable(true);
    Column{.items = {bar_, Cell{.item = area_, .stretch = 1}}}.attachTo(this);
}

void TillOpenScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The title's size follows this widget's width, 40 from 600 up and 30 below, so its style has
    // to be worked out again on a resize.
    title_->restyle();
}

QString TillOpenScreen::attempt() const { return attempt_->current(); }

std::optional<Money> TillOpenScreen::counted() const { return count_->value(); }

// Count minus balance, so a shortage is negative: 95 counted against 100 gives -5. It is empty
// without a count, without a known balance (blind, or not loaded yet), and when the subtraction
// leaves the money range.
std::optional<Money> TillOpenScreen::difference() const {
    const std::optional<Money> c = counted();
    if (!c || !system_) return std::nullopt;
    return c->checkedMinus(*system_);
}

// Singles out the last of difference()'s empty cases: both amounts are there, yet the subtraction
// fails.
bool TillOpenScreen::countTooLarge() const {
    const std::optional<Money> c = counted();
    return c && system_ && !c->checkedMinus(*system_);
}

// A blind count has no difference to go by, so there only the server can ask for a reason. Once it
// has, serverReason_ stays set and a reason is required for as long as this screen lives, even if
// the count is changed.
bool TillOpenScreen::reasonNeeded() const {
    const std::optional<Money> d = difference();
    return (d && *d != Money::zero) || serverReason_.has_value();
}

// Measured against the float, not the system balance: a float of 200 and a count of 150 give 50,
// while a count equal to the float or above it gives nothing.
std::optional<Money> TillOpenScreen::shortfall() const {
    const std::optional<Money> floatAmount = controller_.till().floatAmount();
    const std::optional<Money> c = counted();
    if (!floatAmount || !c || *c >= *floatAmount) return std::nullopt;
    return floatAmount->checkedMinus(*c);
}

void TillOpenScreen::setRow(QWidget *row, KaldroText *value, const std::optional<Money> &amount) {
    row->setVisible(amount.has_value());
    if (amount) value->setText(amount->format());
}

void TillOpenScreen::sync() {
    const Strings &t = Strings::of();
    loadingBar_->setVisible(loading_);
    loadFailedNotice_->setVisible(loadFailed_);
    blindNotice_->setVisible(blind_);

    // Custody held by the signed-in user is dropped here, since the notice is about cash that is
    // on somebody else.
    std::optional<TillCustody> custody = controller_.till().custody();
    if (custody && custody->userId == controller_.userId()) custody.reset();
    custodyNotice_->setVisible(custody.has_value());
    if (custody)
        custodyNotice_->setTitle(
            t.cashOn(custody->name, custody->amount ? std::optional<QString>(custody->amount->format()) : std::nullopt));

    setRow(systemRow_, systemValue_, system_);
    setRow(floatRow_, floatValue_, controller_.till().floatAmount());
    setRow(lastRow_, lastValue_, lastSession_ ? lastSession_->closingCounted : std::nullopt);

    // Refused only if the field carries no refusal yet, so that repeated syncs do not set it
    // again.
    if (countTooLarge() && !count_->refusal()) count_->refuse(t.amountTooLarge());
    const std::optional<Money> d = difference();
    differenceBox_->setVisible(d && *d != Money::zero);
    if (d && *d != Money::zero) differenceBox_->setDifference(*d);

    const std::optional<Money> below = shortfall();
    belowFloat_->setVisible(below.has_value());
    if (below) belowFloat_->setText(t.belowFloatText(below->format()));

    const bool needed = reasonNeeded();
    // The same field has two uses: a required reason under its heading, or an optional comment
    // under its own label during a blind count. With a visible balance and no difference it is
    // hidden, unless the server has asked for a reason.
    const bool comment = blind_ && !needed;
    reasonHeading_->setVisible(needed);
    reason_->setVisible(needed || comment);
    reason_->parentWidget()->setVisible(needed || comment);  // the block with its heading
    reason_->setLabel(comment ? t.countComment() : QString());
    // The server's words appear only while no difference can be worked out here.
    const bool help = needed && serverReason_ && !d;
    reasonHelp_->setVisible(help);
    if (help) reasonHelp_->setText(*serverReason_);

    // Only a busy controller disables the button; a missing count or reason is answered by open()
    // with an error at the field.
    save_->setEnabled(!controller_.busy());
}

QCoro::Task<void> TillOpenScreen::load() {
    const QPointer<TillOpenScreen> self(this);
    loading_ = true;
    loadFailed_ = false;
    sync();
    // Kept as a local because the second request and the one for an unseen close start after a
    // wait, when the widget, and controller_ with it, may be gone.
    PosController *controller = &controller_;
    try {
        const QList<CashAccount> accounts = co_await controller->till().cashAccounts();
        const std::optional<TillSession> last = co_await controller->till().lastTillSession();
        // Nothing is stored until both answers are in, so a failure of the second request cannot
        // leave a new balance beside an old session.
        if (!self) co_return;
        QList<CashAccount> registers;
        for (const CashAccount &a : accounts)
            if (a.type == u"CASH_REGISTER") registers << a;
        // One register with a hidden balance makes the whole count blind, even if others show
        // theirs. Otherwise the first register's balance is used, and no register at all counts as
        // zero.
        blind_ = std::any_of(registers.cbegin(), registers.cend(), [](const CashAccount &a) { return a.balanceHidden; });
        system_ = blind_ ? std::nullopt : std::optional<Money>(registers.isEmpty() ? Money::zero : registers.first().balance);
        lastSession_ = last;
        loading_ = false;
    } catch (...) {
        if (!self) co_return;
        loading_ = false;
        // The balance and session from an earlier load stay as they were; after a failed first
        // load there is no balance, and difference() stays empty.
        loadFailed_ = true;
    }
    sync();
    // a close whose answer went with the session: its Z report comes first, as after a plain close
    std::optional<TillSession> unseen;
    try {
        unseen = co_await controller->till().unseenClose();
    } catch (...) {
        // asked again when this screen loads next
    }
    // Reached after a failed load too, as the two requests do not depend on each other. The report
    // is started without waiting, so load() ends here.
    if (self && unseen) fireAndForget(showZReportThenClosed(window(), controller, *unseen));
}

// The count and the reason stand on separate lines so that they cannot run together, and spaces
// around the reason do not make a different body.
QString TillOpenScreen::bodyOf(Money counted) const { return counted.toApi() + u'\n' + reason_->text().trimmed(); }

QCoro::Task<void> TillOpenScreen::open() {
    // The flag covers this screen's own request, busy() whatever else the controller is doing; a
    // second press during either does nothing.
    if (opening_ || controller_.busy()) co_return;
    const Strings &t = Strings::of();
    const std::optional<Money> amount = counted();
    if (!amount) {
        showFieldError(count_->edit(), t.enterCounted());
        co_return;
    }
    // This has to come before the reason check: with such a count difference() is empty, so
    // reasonNeeded() could be false and the count would be sent.
    if (countTooLarge()) {
        count_->refuse(t.amountTooLarge());
        co_return;
    }
    // Length is taken after trimming, so " ab " counts as 2 and is refused while "abc" passes. The
    // server's own wording is shown if it has asked, otherwise the general mismatch text.
    if (reasonNeeded() && reason_->text().trimmed().size() < kMinReason) {
        showFieldError(reason_->editor(), serverReason_.value_or(t.countMismatch()));
        co_return;
    }
    // a different body under a key whose answer was lost would be refused as a reused key
    const QStringList identity{controller_.openBranchId(), bodyOf(*amount)};
    PosController *c = &controller_;
    const Money counted = *amount;
    const QString reason = reason_->text();
    // Captures copies and the controller, not this, so the request does not depend on the widget's
    // fields. The operation's id comes in as a parameter, since the attempt supplies it.
    std::function<QCoro::Task<TillSession>(QString)> start = [c, counted, reason](QString id) {
        return c->till().openTill(id, counted, reason);
    };
    std::function<TillSession(const QJsonObject &)> read = [](const QJsonObject &o) {
        return TillSession::fromJson(o);
    };

    const QPointer<TillOpenScreen> self(this);
    opening_ = true;
    std::exception_ptr failure;
    try {
        co_await attempt_->send(this, c, identity, std::move(start), std::move(read));
    } catch (...) {
        // A catch block may not contain co_await, so the exception is kept and dealt with below,
        // where guard() can be awaited.
        failure = std::current_exception();
    }
    if (!self) co_return;
    opening_ = false;
    if (!failure) co_return;
    // A demand for a reason is not treated as an error: its text is stored, sync() brings up the
    // heading and field, and the next press needs at least three characters there.
    if (const std::optional<QString> asked = reasonAsked(failure)) {
        serverReason_ = *asked;
        sync();
        co_return;
    }
    // Other failures are thrown again inside guard(). The screen may be gone by the time that
    // ends, hence the second test of self.
    co_await guard(this, rethrown(failure));
    if (self) sync();
}

QCoro::Task<void> TillOpenScreen::openOrders() { co_await openOrdersPage(this, &controller_); }

}  // namespace tolvu
