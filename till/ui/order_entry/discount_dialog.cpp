/*
 * Collects an order discount and carries it through to the order. Edits in either field and
 * changes of mode end in sync(), which runs evaluate() on the current texts and gives the apply
 * button a handler only when they are valid, so the dialog closes with a value that has passed the
 * checks. runDiscount() then awaits the add; one particular rule from the server leads to the
 * approval dialog, other failures to an error message and a fresh read of the order. The cart may
 * go away during a wait, so it is checked again before the flow touches the screen.
 */
#include "till/ui/order_entry/discount_dialog.h"

#include "till/api/core_api.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/payments/approval_dialog.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QRegularExpression>

namespace tolvu {

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroRoute;
using namespace kaldro::layouting;

namespace {

// Lets a comma serve as the decimal sign: " 12,5 " becomes "12.5" before it is matched or parsed.
QString normalised(const QString &value) { return value.trimmed().replace(u',', u'.'); }

// Only ASCII digits: the server reads the percent as a decimal number.
const QRegularExpression &percentPattern() {
    // One to three digits, then optionally a point with one or two more: "100" and "12.5" match,
    // "12.", ".5" and "1234" do not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,2})?$"));
    return pattern;
}

// The non-breaking space keeps the number and its sign on one line. Amounts go through Money, so a
// chip reads like other formatted prices while its value stays plain digits.
QString chipLabel(DiscountDialog::Mode mode, const QString &value) {
    if (mode == DiscountDialog::Mode::percent) return value + QStringLiteral("\u00A0%");
    return Money::parse(value).format();
}

}  // namespace

// sync() compares these strings with the field's text character by character, so they must stay in
// the plain form a cashier would type, without grouping or a currency sign.
QStringList DiscountDialog::quickValues(Mode mode) {
    if (mode == Mode::percent) return {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20")};
    return {QStringLiteral("500"), QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("5000")};
}

// The reason is trimmed before it is measured, so spaces do not count: "  ab " has two characters
// and gives nothing. One branch fills percent and the other amount, which keeps the two exclusive.
std::optional<DiscountInput> DiscountDialog::evaluate(Mode mode, const QString &value, const QString &reason) {
    DiscountInput input;
    input.reason = reason.trimmed();
    if (input.reason.size() < kMinReason) return std::nullopt;
    const QString text = normalised(value);
    if (mode == Mode::percent) {
        if (!percentPattern().match(text).hasMatch()) return std::nullopt;
        input.percent = text;
    } else {
        // Text that is no amount and amounts under one tiyn, zero included, both give nothing.
        const std::optional<Money> amount = Money::tryInput(text);
        if (!amount || amount->tiyn() < 1) return std::nullopt;
        input.amount = amount;
    }
    return input;
}

// A set amount decides the form; otherwise the percent is shown as it was typed, so "12.5" keeps
// its point.
QString DiscountDialog::valueText(const DiscountInput &input) {
    if (input.amount) return input.amount->format();
    return input.percent.value_or(QString()) + QStringLiteral("\u00A0%");
}

QCoro::Task<std::optional<DiscountInput>> DiscountDialog::show(QWidget *screen) {
    kaldro::RouteBuilder builder = [](KaldroRoute *route) { return new DiscountDialog(route); };
    co_return co_await kaldro::showKaldroDialog<DiscountInput>(screen, builder, true, 560);
}

DiscountDialog::DiscountDialog(KaldroRoute *route) : route_(route) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;

    modes_ = new kaldro::KaldroSegmented({{.value = int(Mode::percent), .label = s.percent(), .key = QStringLiteral("discountMode-percent")},
                                          {.value = int(Mode::amount), .label = s.amountTenge(), .key = QStringLiteral("discountMode-amount")}},
                                         int(Mode::percent));
    modes_->setExpand(true);
    modes_->setOnChanged([this](const QVariant &value) { setMode(Mode(value.toInt())); });

    chipsBox_ = new QWidget;
    new kaldro::KaldroFlowLayout(chipsBox_, 8, 8);

    value_ = new DialogField({.key = QStringLiteral("discountValue"),
                              .label = s.discountPercent(),
                              .inputHints = Qt::ImhFormattedNumbersOnly});
    reason_ = new DialogField({.key = QStringLiteral("discountReason"), .label = s.reasonRequired()});
    Column{.spacing = 12, .items = {modes_, chipsBox_, value_, reason_}}.attachTo(body);
    connect(value_, &DialogField::textChanged, this, [this] { sync(); });
    connect(reason_, &DialogField::textChanged, this, [this] { sync(); });
    if (route) route->setInitialFocus(value_->editor());

    auto *cancel = closingButton(route, s.common().cancel(), QStringLiteral("cancelDiscount"));
    apply_ = new KaldroButton(s.apply(), KaldroButtonKind::main);
    kaldro::addKey(apply_, QStringLiteral("applyDiscount"));
    // The route may be gone by the time a close arrives; the guarded pointer turns that call into
    // nothing.
    const QPointer<KaldroRoute> closes(route);
    auto *frame = new kaldro::KaldroDialogFrame({.title = s.orderDiscount(),
                                                 .body = body,
                                                 .titleSize = 20,
                                                 .footer = new kaldro::KaldroButtonRow({cancel, apply_}, {}, 440),
                                                 .onClose = [closes] {
                                                     if (closes) closes->pop();
                                                 }});
    holdFrame(this, frame);
    // Comes last because setMode() fills the chips and ends in sync(), which uses value_, reason_
    // and apply_.
    setMode(Mode::percent);
}

// A new mode starts from an empty value; the reason stays.
void DiscountDialog::setMode(Mode mode) {
    // Stored first, since sync() takes both the validation rule and the list of quick values from
    // mode_.
    mode_ = mode;
    modes_->setSelected(int(mode));
    value_->setLabel(mode == Mode::percent ? Strings::of().discountPercent() : Strings::of().discountTenge());
    for (TillChip *chip : chips_) {
        // Detaching takes the old chip out of the box at once, so the new chips are laid out
        // alone; the deletion itself waits for the event loop.
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    chips_.clear();
    for (const QString &value : quickValues(mode)) {
        // The tap only writes the field; the selected mark is set by sync() from the field's text,
        // so typing "10" marks the same chip as tapping it.
        auto *chip = new TillChip(chipLabel(mode, value), [this, value] { value_->setText(value); }, chipsBox_);
        kaldro::addKey(chip, QStringLiteral("discountQuick-") + value);
        chipsBox_->layout()->addWidget(chip);
        chips_.append(chip);
    }
    value_->clear();
    // Called outright because clearing a field that is already empty need not report a change, and
    // the apply button must follow the new mode.
    sync();
}

void DiscountDialog::sync() {
    const QString typed = value_->text();
    const QStringList values = quickValues(mode_);
    // chips_ and values run in parallel, both made from quickValues() of the same mode. The match
    // is literal: "10" marks a chip, "10.0" marks none.
    for (qsizetype i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(typed == values[i]);
    const std::optional<DiscountInput> input = evaluate(mode_, typed, reason_->text());
    const QPointer<KaldroRoute> closes(route_);
    // The handler holds the input checked at this edit, so a press sends exactly what was
    // validated. Invalid texts leave an empty handler.
    apply_->setOnPressed(input ? std::function<void()>([closes, input] {
        if (closes) closes->pop(*input);
    })
                               : std::function<void()>());
}

// ---- the cart's flow ----

QCoro::Task<void> runDiscount(QWidget *cart, PosController *controller) {
    const QPointer<QWidget> shown(cart);
    const std::optional<DiscountInput> input = co_await DiscountDialog::show(cart);
    if (!input || !shown || !shown->isVisible()) co_return;
    // The failure is kept and dealt with after the handlers, because C++ does not allow co_await
    // inside a catch block.
    std::exception_ptr failure;
    bool needsApproval = false;
    QString kind;
    try {
        co_await controller->order().addDiscount(input->amount, input->percent, input->reason);
        co_return;
    } catch (const ApiException &error) {
        failure = std::current_exception();
        needsApproval = error.rule() == QStringLiteral("DISCOUNT_APPROVAL_REQUIRED");
        kind = error.details().value(QStringLiteral("kind")).toString();
    } catch (...) {
        failure = std::current_exception();
    }
    // The add was a second wait, so the cart is checked again before a message or dialog is placed
    // on it.
    if (!shown || !shown->isVisible()) co_return;
    if (!needsApproval) {
        showError(shown.data(), failure);
        // the server may have taken the discount before its answer was lost: the order read
        // again shows it, so the cart does not invite a second one (a failed read leaves it be)
        try {
            co_await controller->order().refreshCurrent();
        } catch (const std::exception &) {
        }
        co_return;
    }
    // the same three values go to the request and to the approved add
    const DiscountInput asked = *input;
    // Both calls hold their own copy of the values, since they are moved into the approval dialog
    // and run later.
    ApprovalDialog::RequestCall request = [controller, asked] {
        return controller->order().requestDiscountApproval(asked.amount, asked.percent, asked.reason);
    };
    ApprovalDialog::ConfirmCall confirm = [controller, asked](Approval approval) {
        return controller->order().addDiscount(asked.amount, asked.percent, asked.reason, std::move(approval));
    };
    const Strings &s = Strings::of();
    // The flag is true for a kind other than MANUAL_DISCOUNT, and also when the details carry no
    // kind, as the text is then empty.
    const QString text = s.discountToConfirm(kind != u"MANUAL_DISCOUNT", DiscountDialog::valueText(asked));
    co_await ApprovalDialog::show(shown.data(), controller, std::move(request), std::move(confirm),
                                  s.adminConfirmsDiscount(), text);
}

}  // namespace tolvu
