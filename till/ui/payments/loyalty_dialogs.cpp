/*
 * Three dialogs for an order's loyalty data: the guest's phone, promotions with promo codes, and
 * bonuses. The phone dialog works locally and hands a cleaned number to its route. The other two
 * go through the controller's order: promotions stay open and reload the state after each change
 * of a code, while bonuses load once and close after one successful spend or return. In each
 * dialog a sync method derives the widgets from the current state, so it must run after that state
 * changes. Results that arrive when the dialog is gone or its route is closing are dropped.
 */
#include "till/ui/payments/loyalty_dialogs.h"

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>

namespace tolvu {

using namespace kaldro;

namespace {

constexpr double kPromotionsWidth = 420 + 48;
constexpr double kBonusWidth = 360 + 48;
constexpr double kPhoneWidth = 420 + 48;

KaldroIcon appliedIcon() {
    return KaldroIcon::fromPath(
        "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 15l-5-5 1.41-1.41L10 14.17l7.59-7.59"
        "L19 8l-9 9z");
}

KaldroIcon refusedIcon() {
    return KaldroIcon::fromPath(
        "M7 11v2h10v-2H7zm5-9C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 0-8-3.59-8-8s3.59"
        "-8 8-8 8 3.59 8 8-3.59 8-8 8z");
}

// Starts hidden; the dialog's sync shows it when there is an error and empties it when there is
// none.
KaldroText *errorLine() {
    auto *text = new KaldroText([](const ThemeData &d) { return d.type.bodyMedium.withColor(d.kaldro.problem.foreground); });
    text->setWordWrap(true);
    addKey(text, QStringLiteral("loyaltyError"));
    text->hide();
    return text;
}

KaldroText *bodyText(const QString &text = {}) {
    auto *label = new KaldroText(text, [](const ThemeData &d) { return d.type.bodyLarge; });
    label->setWordWrap(true);
    return label;
}

QProgressBar *thinProgress() {
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage, as the
    // length of a load is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    // The colours are set through the palette, which does not follow the theme by itself, so they
    // are worked out again when the theme changes.
    followTheme(bar, [bar] {
        QPalette p = bar->palette();
        const KaldroTheme theme = KaldroTheme::of(bar);
        p.setColor(QPalette::Highlight, theme.action());
        p.setColor(QPalette::Base, theme.neutrals.fill);
        p.setColor(QPalette::Window, theme.neutrals.fill);
        bar->setPalette(p);
    });
    return bar;
}

QWidget *dialogBody(std::vector<kaldro::layouting::Item> items) {
    auto *body = new QWidget;
    kaldro::layouting::Column{.spacing = 12, .items = std::move(items)}.attachTo(body);
    return body;
}

// The small cross that takes a code off the order.
class ChipDelete : public KaldroPressable {
public:
    ChipDelete() { setBorderRadius(14); }
    QSize sizeHint() const override { return {28, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        const QColor colour = isActive() ? theme.neutrals.secondary : theme.neutrals.faint;
        // The 16-pixel cross is centred in the 28-pixel square: (28 - 16) / 2 = 6 on each side. A
        // change of sizeHint needs a new offset here.
        KaldroIcon::close().paint(painter, QRectF(6, 6, 16, 16), colour);
    }
};

}  // namespace

// The failure's type can be read only by throwing it again. Being offline has its own text;
// anything else is swallowed by the empty handler, so that it does not leave this function, and
// goes on to errorMessage. The pointer must hold an exception.
QString loyaltyMessage(const std::exception_ptr &failure, const Strings &texts) {
    try {
        std::rethrow_exception(failure);
    } catch (const OfflineException &) {
        return texts.offline();
    } catch (...) {
    }
    return errorMessage(failure, texts);
}

// ---- the guest phone ----

std::optional<QString> GuestPhoneDialog::cleanPhone(const QString &text) {
    // Spaces, brackets and hyphens are accepted as typed and removed: "+7 (000) 000-00-00" becomes
    // "+70000000000". Any other extra character stays in and makes the match fail.
    QString cleaned;
    for (const QChar c : text)
        if (!c.isSpace() && c != u'(' && c != u')' && c != u'-') cleaned.append(c);
    // Exactly +7 and ten digits, twelve characters in all; a number that begins with 8 is refused,
    // not converted. The expression is static so that it is built once, although the check runs on
    // each change of the text.
    static const QRegularExpression phone(QStringLiteral("^\\+7\\d{10}$"));
    // \d would take other scripts' digits as well
    const bool ascii = std::all_of(cleaned.cbegin(), cleaned.cend(), [](QChar c) { return c.unicode() < 128; });
    if (!ascii || !phone.match(cleaned).hasMatch()) return std::nullopt;
    return cleaned;
}

QCoro::Task<std::optional<QString>> GuestPhoneDialog::show(QWidget *screen, std::optional<QString> phone,
                                                           bool loyaltyEnabled) {
    RouteBuilder builder = [phone, loyaltyEnabled](KaldroRoute *route) {
        return new GuestPhoneDialog(route, phone, loyaltyEnabled);
    };
    co_return co_await showKaldroDialog<QString>(screen, std::move(builder), true, kPhoneWidth);
}

GuestPhoneDialog::GuestPhoneDialog(KaldroRoute *route, const std::optional<QString> &phone, bool loyaltyEnabled)
    : route_(route) {
    const Strings &s = Strings::of();
    phone_ = new DialogField({.key = QStringLiteral("guestPhoneInput"),
                              .label = s.phone(),
                              .helper = loyaltyEnabled ? s.forBonusesAndCodes() : s.forCodes(),
                              .inputHints = Qt::ImhDialableCharactersOnly});
    // A missing or empty number starts the field with the prefix that cleanPhone demands. The text
    // is set before textChanged is connected, because sync needs the save button, which does not
    // exist yet.
    phone_->setText(phone && !phone->isEmpty() ? *phone : QStringLiteral("+7"));
    QWidget *body = dialogBody({phone_});
    auto *cancel = closingButton(route, s.common().cancel(), QStringLiteral("cancelGuestPhone"));
    save_ = new KaldroButton(s.common().save(), KaldroButtonKind::main);
    addKey(save_, QStringLiteral("saveGuestPhone"));
    connect(phone_, &DialogField::textChanged, this, [this] { sync(); });
    connect(phone_, &DialogField::returnPressed, this, [this] { save(); });
    auto *frame = new KaldroDialogFrame(
        {.title = s.guestPhone(), .body = body, .titleSize = 20, .footer = new KaldroButtonRow({cancel, save_})});
    holdFrame(this, frame);
    if (route) route->setInitialFocus(phone_->editor());
    // The starting text came in before the connection, so the button's state is worked out once by
    // hand: a valid number can be saved at once, a bare "+7" cannot.
    sync();
}

// Uses the same check as save, so the button has a handler exactly while save would accept the
// text.
void GuestPhoneDialog::sync() {
    save_->setOnPressed(cleanPhone(phone_->text()) ? std::function<void()>([this] { save(); })
                                                   : std::function<void()>());
}

void GuestPhoneDialog::save() {
    // The return key comes here without passing the button, so the text is checked again. The
    // route gets the cleaned number, not the text as typed.
    const std::optional<QString> phone = cleanPhone(phone_->text());
    if (phone && route_) route_->pop(*phone);
}

// ---- promotions and promo codes ----

QCoro::Task<void> PromotionsDialog::show(QWidget *screen, PosController *controller) {
    RouteBuilder builder = [controller](KaldroRoute *route) { return new PromotionsDialog(route, controller); };
    co_await openKaldroDialog(screen, std::move(builder), true, kPromotionsWidth);
}

PromotionsDialog::PromotionsDialog(KaldroRoute *route, PosController *controller)
    : route_(route), controller_(controller) {
    const Strings &s = Strings::of();
    using namespace kaldro::layouting;
    progress_ = thinProgress();
    empty_ = bodyText(s.noActivePromotions());
    // the rows and the code chips are put in by syncRows
    rows_ = new QWidget;
    Column{.spacing = 4}.attachTo(rows_);
    chips_ = new QWidget;
    // The stretch stays the last item for good; syncRows inserts the chips before it, which keeps
    // them to the left.
    Row{.spacing = 8, .items = {Stretch{}}}.attachTo(chips_);
    code_ = new DialogField({.key = QStringLiteral("promoCodeInput"),
                             .label = s.promoCode(),
                             .inputHints = Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText});
    // sync touches widgets created further down, such as the error line and the apply button, so
    // the field's text must not be changed before they exist.
    connect(code_, &DialogField::textChanged, this, [this] { sync(); });
    connect(code_, &DialogField::returnPressed, this, [this] {
        // not held back by busy: a second apply waits its turn at the controller
        if (code_->text().trimmed().size() >= kCodeMin) fireAndForget(apply());
    });
    errorText_ = errorLine();
    QWidget *body = dialogBody({progress_, empty_, rows_, chips_, code_, errorText_});

    auto *close = closingButton(route, s.common().close(), QStringLiteral("closePromotions"));
    apply_ = new KaldroButton(s.applyCode(), KaldroButtonKind::main);
    addKey(apply_, QStringLiteral("applyPromoCode"));
    auto *frame = new KaldroDialogFrame({.title = s.promotionsAndCode(),
                                         .body = body,
                                         .titleSize = 20,
                                         .footer = new KaldroButtonRow({close, apply_}, {}, 380)});
    holdFrame(this, frame);
    if (route) route->setInitialFocus(code_->editor());
    sync();
    // The first load uses the same path as a change, with no code to apply or remove.
    fireAndForget(run(Change::none, QString()));
}

// The widget can outlive the start of its closing, so a live pointer alone does not mean that the
// dialog is still open. A true result also means that route_ can be used.
bool PromotionsDialog::shown() const { return route_ && !route_->isClosing(); }

// Makes the change, if there is one, then loads the whole state anew instead of altering the old
// one. The code is taken by value because the coroutine goes on after the caller's string may be
// gone. On a failure the rows of the last loaded state stay, with the error below them.
QCoro::Task<void> PromotionsDialog::run(Change change, QString code) {
    const QPointer<PromotionsDialog> self(this);
    busy_ = true;
    // An earlier failure is cleared at the start; apply relies on this when it reads error_
    // afterwards to tell whether this run succeeded.
    error_.reset();
    sync();
    try {
        if (!controller_) co_return;
        if (change == Change::apply) co_await controller_->order().applyPromoCode(code);
        if (change == Change::remove) co_await controller_->order().removePromoCode(code);
        // Closing the dialog during the change does not undo it; only the reload and the display
        // are left out.
        if (!self || !shown()) co_return;
        if (!controller_) co_return;
        // Loaded into a local first, since this dialog may be deleted during the wait; the member
        // is written only after the check that follows.
        OrderLoyalty loaded = co_await controller_->order().loyalty();
        if (!self || !shown()) co_return;
        loyalty_ = std::move(loaded);
        // Tells sync that there is a new state, so that it rebuilds the rows. Without the count
        // the new data would be stored but not shown.
        ++loads_;
    } catch (...) {
        if (!self || !shown()) co_return;
        error_ = loyaltyMessage(std::current_exception(), Strings::of());
    }
    busy_ = false;
    sync();
}

// Checks the length itself, because the return key and the button both lead here. The code is read
// before the wait, so what is typed meanwhile does not change what is sent.
QCoro::Task<void> PromotionsDialog::apply() {
    const QString code = code_->text().trimmed();
    if (code.size() < kCodeMin || !controller_) co_return;
    const QPointer<PromotionsDialog> self(this);
    co_await run(Change::apply, code);
    // after a failure the code stays for correction
    if (self && shown() && !error_) code_->clear();
}

// Leaves the input field alone: a code being typed survives the removal of another.
QCoro::Task<void> PromotionsDialog::remove(QString code) { co_await run(Change::remove, code); }

void PromotionsDialog::syncRows() {
    using namespace kaldro::layouting;
    const Strings &s = Strings::of();
    // Deleting the widgets also removes them from the layout, but the list would keep dangling
    // pointers, so it has to be cleared as well.
    qDeleteAll(rowWidgets_);
    rowWidgets_.clear();
    const QList<PromotionDecision> promotions = loyalty_ ? loyalty_->promotions : QList<PromotionDecision>();
    for (const PromotionDecision &p : promotions) {
        auto *row = new QWidget;
        addKey(row, QStringLiteral("promo-") + p.name);
        // Copied out because the style functions below are kept and run again later, when p no
        // longer exists.
        const bool applied = p.applied;
        auto *mark = new KaldroIconView(applied ? appliedIcon() : refusedIcon(), 20, [applied](const KaldroTheme &t) {
            return applied ? t.success.foreground : t.neutrals.muted;
        });
        auto *name = bodyText(p.name);
        // An applied promotion ends in its amount with a minus sign in front, a refused one in its
        // reason; a refusal without a reason leaves this empty.
        QString end;
        if (p.applied)
            end = QString(QChar(0x2212)) + p.amount.format();
        else if (p.reason)
            end = s.promotionReason(*p.reason);
        auto *trailing = new KaldroText(end, [applied](const ThemeData &d) {
            return applied ? d.type.bodyLarge.withWeight(600) : d.type.bodyMedium.withColor(d.kaldro.neutrals.muted);
        });
        addKey(trailing, QStringLiteral("promoEnd"));
        trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A reason may be a long sentence and can wrap, while an amount stays on one line.
        trailing->setWordWrap(!applied);
        Row{.spacing = 10,
            .margins = {0, 4, 0, 4},
            .items = {Cell{.item = mark, .align = Qt::AlignVCenter}, Cell{.item = name, .stretch = 1}, trailing}}
            .attachTo(row);
        rows_->layout()->addWidget(row);
        rowWidgets_.append(row);
    }

    qDeleteAll(chipWidgets_);
    chipWidgets_.clear();
    // The crosses belong to the chips and were deleted with them, so this list is only cleared;
    // deleting its entries would free them twice.
    chipDeletes_.clear();
    const QStringList codes = loyalty_ ? loyalty_->promoCodes : QStringList();
    // The cast is unchecked and relies on chips_ having been given a Row in the constructor.
    auto *chipRow = static_cast<QBoxLayout *>(chips_->layout());
    for (const QString &code : codes) {
        auto *chip = new KaldroBox([](const ThemeData &d) {
            return KaldroBox::Look{.fill = d.kaldro.palette.soft,
                                   .radius = 16,
                                   .border = Border{.width = 1, .color = d.kaldro.neutrals.strongLine}};
        });
        addKey(chip, QStringLiteral("code-") + code);
        auto *label = new KaldroText(code, [](const ThemeData &d) { return d.type.labelLarge.withWeight(700); });
        auto *remove = new ChipDelete;
        addKey(remove, QStringLiteral("removeCode-") + code);
        Row{.spacing = 4, .margins = {12, 2, 4, 2}, .items = {label, remove}}.attachTo(chip);
        // Inserts just before the closing stretch: the first chip finds one item and goes to index
        // 0, the second finds two and goes to index 1. The codes thus keep their order.
        chipRow->insertWidget(chipRow->count() - 1, chip);
        chipWidgets_.append(chip);
        chipDeletes_.append(remove);
        // Lets sync find the code again, as it sets the handlers anew on each call without going
        // through the list of codes.
        remove->setProperty("code", code);
    }
}

void PromotionsDialog::sync() {
    // rows and chips are made anew only when a new state came in
    if (rowsShown_ != loads_) {
        // Typing in the code field also calls sync; comparing the counts spares the rows and chips
        // from being rebuilt at each keystroke.
        rowsShown_ = loads_;
        syncRows();
    }
    // The bar belongs to the first load. During later changes the old rows stay in view and only
    // the handlers are taken away.
    progress_->setVisible(!loyalty_ && busy_);
    empty_->setVisible(loyalty_ && loyalty_->promotions.isEmpty());
    chips_->setVisible(!chipWidgets_.isEmpty());
    for (KaldroPressable *remove : chipDeletes_) {
        const QString code = remove->property("code").toString();
        // While a run is under way the crosses have no handler, so a tap on one cannot start a
        // removal beside it. The code is captured by value, as the local ends with the loop.
        remove->setOnTap(busy_ ? std::function<void()>()
                               : std::function<void()>([this, code] { fireAndForget(this->remove(code)); }));
    }
    errorText_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));
    apply_->setOnPressed(!busy_ && code_->text().trimmed().size() >= kCodeMin
                             ? std::function<void()>([this] { fireAndForget(apply()); })
                             : std::function<void()>());
}

// ---- bonuses ----

QCoro::Task<std::optional<bool>> BonusDialog::show(QWidget *screen, PosController *controller) {
    // The route's result is true after a successful spend or return, which act hands over.
    RouteBuilder builder = [controller](KaldroRoute *route) { return new BonusDialog(route, controller); };
    co_return co_await showKaldroDialog<bool>(screen, std::move(builder), true, kBonusWidth);
}

BonusDialog::BonusDialog(KaldroRoute *route, PosController *controller) : route_(route), controller_(controller) {
    const Strings &s = Strings::of();
    progress_ = thinProgress();
    needsGuest_ = bodyText(s.bonusNeedsGuest());
    available_ = bodyText();
    available_->setStyle([](const ThemeData &d) { return d.type.titleMedium.withWeight(700); });
    addKey(available_, QStringLiteral("bonusAvailable"));
    max_ = bodyText();
    addKey(max_, QStringLiteral("bonusMax"));
    spent_ = bodyText();
    addKey(spent_, QStringLiteral("bonusSpent"));
    amount_ = new DialogField({.key = QStringLiteral("bonusAmount"),
                               .label = s.bonusToSpend(),
                               .inputHints = Qt::ImhFormattedNumbersOnly});
    // The connection is made before the buttons exist, so the amount must not be set until the
    // constructor has built them; load does that later.
    connect(amount_, &DialogField::textChanged, this, [this] { sync(); });
    errorText_ = errorLine();
    QWidget *body = dialogBody({progress_, needsGuest_, available_, max_, spent_, amount_, errorText_});

    auto *cancel = closingButton(route, s.common().cancel(), QStringLiteral("cancelBonusDialog"));
    return_ = new KaldroButton(s.returnBonuses(), KaldroButtonKind::row);
    addKey(return_, QStringLiteral("cancelBonus"));
    spend_ = new KaldroButton(s.spend(), KaldroButtonKind::main);
    addKey(spend_, QStringLiteral("spendBonus"));
    auto *frame = new KaldroDialogFrame({.title = s.payWithBonuses(),
                                         .body = body,
                                         .titleSize = 20,
                                         .footer = new KaldroButtonRow({cancel, return_, spend_}, {}, 360)});
    holdFrame(this, frame);
    sync();
    fireAndForget(load());
}

bool BonusDialog::shown() const { return route_ && !route_->isClosing(); }

// Spaces used to group digits are taken out before parsing, so "1 250" is read as "1250". Text
// that is no amount gives nothing, and sync then leaves the spend button without a handler.
std::optional<Money> BonusDialog::amount() const {
    QString text = amount_->text();
    text.removeIf([](QChar c) { return c.isSpace(); });
    return Money::tryInput(text);
}

QCoro::Task<void> BonusDialog::load() {
    const QPointer<BonusDialog> self(this);
    try {
        if (!controller_) co_return;
        OrderLoyalty loaded = co_await controller_->order().loyalty();
        if (!self || !shown()) co_return;
        // Offers the highest amount that can be spent as the starting value; a missing or zero
        // maximum leaves the field empty. This has to come before the move in the next line, which
        // empties loaded.
        if (loaded.bonusMax && *loaded.bonusMax > Money::zero) amount_->setText(loaded.bonusMax->toApi());
        loyalty_ = std::move(loaded);
    } catch (...) {
        if (!self || !shown()) co_return;
        error_ = loyaltyMessage(std::current_exception(), Strings::of());
    }
    // load does not set busy_, it only clears it, after a success as after a failure, so that the
    // buttons can work.
    busy_ = false;
    sync();
}

// One path for both buttons: an amount spends it, no amount takes the earlier spending back. A
// call while busy_ is set does nothing, so the two cannot overlap.
QCoro::Task<void> BonusDialog::act(std::optional<Money> amount) {
    if (busy_ || !controller_) co_return;
    const QPointer<BonusDialog> self(this);
    busy_ = true;
    error_.reset();
    sync();
    try {
        if (amount)
            co_await controller_->order().spendBonus(*amount);
        else
            co_await controller_->order().cancelBonusSpend();
        if (!self || !shown()) co_return;
        // busy_ is left set on this road, so no second action can start while the dialog closes.
        // After a failure it is cleared below and the dialog stays open for another try.
        route_->pop(true);
        co_return;
    } catch (...) {
        if (!self || !shown()) co_return;
        error_ = loyaltyMessage(std::current_exception(), Strings::of());
    }
    busy_ = false;
    sync();
}

void BonusDialog::sync() {
    const Strings &s = Strings::of();
    const bool loaded = loyalty_.has_value();
    // A loaded state without an available balance is the case in which the hint about the guest is
    // shown instead of the balance and the amount field. Before loading, neither appears.
    const bool known = loaded && loyalty_->bonusAvailable.has_value();
    progress_->setVisible(!loaded && busy_);
    needsGuest_->setVisible(loaded && !known);
    available_->setVisible(known);
    max_->setVisible(known && loyalty_->bonusMax.has_value());
    const bool spent = loaded && loyalty_->bonusSpent > Money::zero;
    spent_->setVisible(known && spent);
    amount_->setVisible(known);
    if (known) {
        available_->setText(s.bonusAvailable(loyalty_->bonusAvailable->format()));
        if (loyalty_->bonusMax) max_->setText(s.bonusMax(loyalty_->bonusMax->format()));
        spent_->setText(s.bonusSpent(loyalty_->bonusSpent.format()));
    }
    errorText_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));

    // Depends on the spent sum alone, not on known, so bonuses already spent can be returned even
    // when no balance came with the state.
    return_->setVisible(spent);
    return_->setOnPressed(busy_ ? std::function<void()>()
                                : std::function<void()>([this] { fireAndForget(act(std::nullopt)); }));
    // Visible while loading and hidden only once the state is known to lack a balance.
    spend_->setVisible(!(loaded && !known));
    const std::optional<Money> amount = known ? this->amount() : std::nullopt;
    // The amount is dereferenced only in the branch where it is present and at least Money(1). The
    // value is fixed in the handler, and a later edit of the field replaces the handler through
    // sync.
    spend_->setOnPressed(!busy_ && amount && *amount >= Money(1)
                             ? std::function<void()>([this, value = *amount] { fireAndForget(act(value)); })
                             : std::function<void()>());
}

}  // namespace tolvu
