/*
 * Builds the dialog that asks why a placed order is being cancelled and turns one picked chip plus
 * the typed words into a CancelChoice. The free functions hold the rules and know nothing of
 * widgets; the dialog feeds them its selection, text and order state. A tap goes through pick()
 * and an edit of the field goes straight to sync(), which refreshes the chips, the field's label
 * and the confirm button from selected_ and the text. Confirming runs take(), which pops the route
 * with the choice, and show() hands that to its caller. The constructor builds chips, field and
 * button before its first sync(), and resizeEvent() puts the chips into their grid.
 */
#include "till/ui/orders/cancel_dialog.h"

#include "till/i18n/strings.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/i18n/guest_order_labels.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QGridLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvu {

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroStatus;
using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

namespace {

const QString kOther = QStringLiteral("OTHER");
// Counted in UTF-16 units after trimming, so "  ab " has 2 and is too short, while "abc" passes.
constexpr int kMinText = 3;

struct ChipMetrics {
    int horizontal = 8;
    int vertical = 10;
    int gap = 8;
    double radius = 12;
};
constexpr ChipMetrics kChip{};

}  // namespace

// A reason as an outlined button: its name and, for a reason that writes off, a note below.
class ReasonChip : public kaldro::KaldroPressable {
public:
    ReasonChip(const QString &value, const QString &label, const std::optional<QString> &note)
        : value_(value) {
        setBorderRadius(kChip.radius);
        // Tapping a chip leaves the keyboard focus where it is, so the cashier can go on typing in
        // the field.
        setFocusPolicy(Qt::NoFocus);
        auto *inner = new QWidget;
        auto *name = plainText(label, [](const ThemeData &d) { return d.type.labelLarge.withSize(14).withColor(d.kaldro.neutrals.ink); });
        name->setAlignment(Qt::AlignCenter);
        KaldroText *below = nullptr;
        if (note) {
            below = plainText(*note, [](const ThemeData &d) { return d.type.bodySmall.withSize(12).withColor(problemInk(d)); });
            below->setAlignment(Qt::AlignCenter);
        }
        Column{.margins = Margins::symmetric(kChip.horizontal, kChip.vertical),
               .items = {name, When{.shown = below != nullptr, .items = {below}}}}
            .attachTo(inner);
        // The mouse skips the content and its labels, so a press anywhere on the chip lands on the
        // chip itself.
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);
        setChild(inner);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QString value() const { return value_; }
    void setSelected(bool selected) {
        // sync() sets the chips again after each edit of the text; leaving early here spares a
        // repaint when nothing changed.
        if (selected == selected_) return;
        selected_ = selected;
        update();
    }
    bool isSelected() const { return selected_; }

protected:
    void paintContent(QPainter &painter) override {
        const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
        const double width = selected_ ? 2 : 1;
        // The box is inset by half the border's width, 1 when selected and 0.5 otherwise, so a
        // line centred on its edge stays within the widget.
        const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        kaldro::paintBox(painter, box, t.neutrals.surface, borderRadius(),
                         kaldro::Border{.width = width, .color = selected_ ? t.neutrals.ink : t.neutrals.line});
    }

private:
    QString value_;
    bool selected_ = false;
};

QStringList fixedCancelCodes() {
    return {QStringLiteral("GUEST_NO_SHOW"), QStringLiteral("GUEST_REFUSED"), QStringLiteral("ORDER_MISTAKE"), kOther};
}

// Keeps the order of the given list. The result can be shorter than the input, so a caller that
// must know whether the branch has reasons looks at the unfiltered list.
QList<CancelReason> fittingCancelReasons(const QList<CancelReason> &reasons, bool kitchenStarted) {
    if (!kitchenStarted) return reasons;
    QList<CancelReason> fitting;
    std::copy_if(reasons.cbegin(), reasons.cend(), std::back_inserter(fitting),
                 [](const CancelReason &r) { return r.writeOff; });
    return fitting;
}

// Which set of rules applies depends on the whole reasons list, before filtering. With branch
// reasons a selected one is required and the words are optional. Without them, no selection and
// "no" gives nothing, as 2 characters are too few; "left" gives a choice with the text alone;
// GUEST_REFUSED with an empty field gives the code and an empty text.
std::optional<CancelChoice> cancelChoiceOf(const QList<CancelReason> &reasons, bool kitchenStarted,
                                           const std::optional<QString> &selected, const QString &text) {
    const QString words = text.trimmed();
    if (!reasons.isEmpty()) {
        if (!selected) return std::nullopt;
        const QList<CancelReason> fitting = fittingCancelReasons(reasons, kitchenStarted);
        // The id is checked against the reasons that fit now, so one that writes nothing off is
        // refused once the kitchen has started, even if it is in the branch's list.
        const bool known = std::any_of(fitting.cbegin(), fitting.cend(),
                                       [&](const CancelReason &r) { return r.id == *selected; });
        if (!known) return std::nullopt;
        return CancelChoice{.reasonId = *selected, .text = words};
    }
    // No chip and the OTHER chip mean the same: the words are the reason, so they must be long
    // enough, and no code is passed on.
    if (!selected || *selected == kOther) {
        if (words.size() < kMinText) return std::nullopt;
        return CancelChoice{.text = words};
    }
    return CancelChoice{.reasonCode = *selected, .text = words};
}

QCoro::Task<std::optional<CancelChoice>> CancelOrderDialog::show(QWidget *screen, Order order,
                                                                 QList<CancelReason> reasons,
                                                                 const kaldro::TimerFactory &timers) {
    // The builder copies the order and the reasons but keeps just a pointer to the timer factory,
    // so the caller's factory has to live at least until the dialog has been built.
    const kaldro::TimerFactory *clock = &timers;
    kaldro::RouteBuilder builder = [order, reasons, clock](kaldro::KaldroRoute *route) -> QWidget * {
        return new CancelOrderDialog(route, order, reasons, *clock);
    };
    co_return co_await kaldro::showKaldroDialog<CancelChoice>(screen, std::move(builder), true, kMaxWidth);
}

// ready_ and kitchen_ are worked out once from the dialog's own copy of the order and don't follow
// later changes. They read order_, not the moved-from parameter, which relies on order_ being
// declared before them. A ready order counts as started in the kitchen whatever kitchenStarted()
// says.
CancelOrderDialog::CancelOrderDialog(kaldro::KaldroRoute *route, Order order, QList<CancelReason> reasons,
                                     const kaldro::TimerFactory &timers)
    : route_(route), order_(std::move(order)), reasons_(std::move(reasons)),
      ready_(order_.status == u"READY_FOR_PICKUP"), kitchen_(ready_ || order_.kitchenStarted()) {
    const Strings &s = Strings::of();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    field_ = new DialogField({.key = QStringLiteral("reason"),
                              .hint = s.cancelHint(),
                              .maxLength = kTextLimit,
                              .maxLines = 3});
    // sync() uses confirm_, which is created further down, so the field's text must not change
    // before that.
    connect(field_, &DialogField::textChanged, this, [this] { sync(); });

    auto *money = plainText(order_.paid <= Money(0) ? s.noMoneyBack() : s.moneyNotBack(order_.paid.format()),
                            [](const ThemeData &d) { return d.type.bodySmall.withSize(13).withColor(d.kaldro.neutrals.secondary); },
                            QStringLiteral("cancelMoney"));

    QWidget *warning = notice();
    auto *body = new QWidget;
    // The items are built whether or not their When is shown, hence the null pointers for a part
    // that is left out. chips() also fills chips_ and chipGrid_ here, which sync() and
    // resizeEvent() rely on.
    Column{.items = {When{.shown = warning != nullptr, .items = {warning, Space{16}}},
                     new kaldro::KaldroSectionLabel(s.reasonRequired()),
                     chips(),
                     Space{14},
                     field_,
                     When{.shown = ready_,
                          .items = {Space{14}, ready_ ? new kaldro::KaldroSectionLabel(s.whatWritesOff()) : nullptr,
                                    ready_ ? writeOffList() : nullptr}},
                     Space{10},
                     money}}
        .attachTo(body);

    auto *back = closingButton(route_, s.common().back(), QStringLiteral("back"));
    confirm_ = new KaldroButton(ready_ ? s.cancelAndWriteOff() : s.cancelOrder(), KaldroButtonKind::danger);
    kaldro::addKey(confirm_, ready_ ? QStringLiteral("cancelReadyWaste") : QStringLiteral("confirmCancel"));
    confirm_->setSettle(kaldro::KaldroPressable::kCommitSettle, timers);

    const QString title = order_.training ? s.cancelNamed(order_.named()) : s.cancelNumber(int(order_.number), ready_);
    // Closing from the frame pops the route without a value, so show() ends with an empty
    // optional.
    frame_ = new kaldro::KaldroDialogFrame({.title = title,
                                            .body = body,
                                            .subtitle = subtitle(),
                                            .titleSize = 24,
                                            .footer = new kaldro::KaldroButtonRow({back, confirm_}, {1, 3}),
                                            .onClose = [route] { route->pop(); }});
    kaldro::addKey(frame_, ready_ ? QStringLiteral("cancelReadyConfirm") : QStringLiteral("cancelDialog"));
    holdFrame(this, frame_);
    route_->setInitialFocus(field_->editor());
    // Sets the field's first label and leaves the confirm button without a handler, since an empty
    // field with no chip selected is no choice.
    sync();
}

QString CancelOrderDialog::subtitle() const {
    const Strings &s = Strings::of();
    QString channel = order_.aggregatorOrder ? order_.aggregatorOrder->label(s) : QString();
    // An aggregator order whose label is empty falls back to the order's source, like an order
    // with no aggregator.
    if (channel.isEmpty()) channel = kaldro::orderSourceLabel(order_.source, s.common());
    QStringList parts{channel, order_.typeLabel(s), order_.statusLabel(s),
                      order_.paid <= Money(0) ? s.notPaid() : s.paidAmount(order_.paid.format()), order_.total.format()};
    // Empty parts go before joining, so no separator is left standing beside a gap.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Gives one notice at most, or null. Ready comes first because kitchen_ is also true then. The
// kitchen notice needs branch reasons, since the fixed codes are not narrowed when the kitchen has
// started.
QWidget *CancelOrderDialog::notice() const {
    const Strings &s = Strings::of();
    if (ready_) return new kaldro::KaldroNotice(KaldroStatus::problem, s.readyWillWriteOff(), s.readyWillWriteOffText(), icons::warning());
    if (!reasons_.isEmpty() && kitchen_)
        return new kaldro::KaldroNotice(KaldroStatus::attention, s.kitchenStartedTitle(), s.kitchenStartedText(), icons::kitchen());
    return nullptr;
}

// Appends to chips_, so it must run once per dialog. The chips' values are reason ids or fixed
// codes, the same values cancelChoiceOf() compares with.
QWidget *CancelOrderDialog::chips() {
    const Strings &s = Strings::of();
    if (!reasons_.isEmpty()) {
        for (const CancelReason &r : fittingCancelReasons(reasons_, kitchen_))
            chips_.append(new ReasonChip(r.id, r.name, r.writeOff ? std::optional<QString>(s.withWriteOff()) : std::nullopt));
    } else {
        for (const QString &code : fixedCancelCodes()) chips_.append(new ReasonChip(code, s.readyReason(code), std::nullopt));
    }
    chipGrid_ = new QWidget;
    // the chips are placed by resizeEvent, which knows how many columns fit
    Grid{.columnSpacing = kChip.gap, .rowSpacing = kChip.gap}.attachTo(chipGrid_);
    for (ReasonChip *chip : chips_) {
        // the server's reasons are keyed by their label, the fixed ones by their code
        kaldro::addKey(chip, QStringLiteral("cancelReason-") +
                                 (reasons_.isEmpty() ? chip->value() : [&] {
                                     for (const CancelReason &r : reasons_)
                                         if (r.id == chip->value()) return r.name;
                                     return chip->value();
                                 }()));
        const QString value = chip->value();
        // The chip doesn't mark itself; pick() changes selected_ and sync() passes the result back
        // to the chips.
        chip->setOnTap([this, value] { pick(value); });
    }
    return chipGrid_;
}

QWidget *CancelOrderDialog::writeOffList() const {
    const Strings &s = Strings::of();
    auto *card = new kaldro::KaldroBox([](const ThemeData &d) {
        return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.surface,
                                       .radius = 12,
                                       .border = kaldro::Border{.width = 1, .color = d.kaldro.neutrals.line}};
    });
    std::vector<Item> rows;
    for (qsizetype i = 0; i < order_.items.size(); ++i) {
        const OrderItem &item = order_.items[i];
        // The line goes above each item but the first, so three items give two lines and none at
        // the card's edges.
        if (i > 0) {
            auto *rule = new kaldro::KaldroBox([](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
            rule->setFixedHeight(1);
            rows.emplace_back(rule);
        }
        auto *row = new QWidget;
        auto *name = plainText(item.title() + QStringLiteral(" \u00D7 ") + QString::number(item.quantity), bodyStyle(14, 500));
        Row{.spacing = 8,
            .margins = Margins::symmetric(14, 10),
            .items = {Cell{.item = name, .stretch = 1}, new kaldro::KaldroPill(s.writeOffBadge(), KaldroStatus::problem)}}
            .attachTo(row);
        rows.emplace_back(row);
    }
    Column{.items = rows}.attachTo(card);
    return card;
}

void CancelOrderDialog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A resize can arrive before the constructor has made the frame.
    if (frame_) frame_->setSubtitle(dialogSubtitle(this, subtitle(), width()));
    auto *grid = qobject_cast<QGridLayout *>(chipGrid_->layout());
    // Until the grid has a width of its own, the dialog's width less 48 stands in for it: 760
    // gives 712.
    const double inner = std::max(1, chipGrid_->width() > 0 ? chipGrid_->width() : width() - 48);
    // As many columns as fit at the chip width times the text scale, from 1 to 4. At scale 1, 500
    // / 170 is 2.9 and gives 2; at scale 1.5 a chip needs 255, so 712 gives 2 instead of 4.
    const int columns = std::clamp(int(std::floor(inner / (kChipWidth * kaldro::uiScale(this)))), 1, 4);
    // columns_ starts at 0 and the count is at least 1, so the first resize always places the
    // chips.
    if (columns == columns_) return;
    columns_ = columns;
    for (ReasonChip *chip : chips_) grid->removeWidget(chip);
    // Columns no longer used get their stretch back to 0; otherwise going from 4 to 2 would leave
    // two empty columns taking half the width.
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row: with 3 columns, chip 5 goes to row 1, column 2.
    for (qsizetype i = 0; i < chips_.size(); ++i) grid->addWidget(chips_[i], int(i / columns), int(i % columns));
}

// One reason at a time; tapping the selected chip again clears it, which may take the confirm
// button's handler away.
void CancelOrderDialog::pick(const QString &value) {
    if (selected_ == value) selected_.reset();
    else selected_ = value;
    sync();
}

std::optional<CancelChoice> CancelOrderDialog::choice() const {
    return cancelChoiceOf(reasons_, kitchen_, selected_, field_->text());
}

void CancelOrderDialog::sync() {
    const Strings &s = Strings::of();
    for (ReasonChip *chip : chips_) chip->setSelected(selected_ == chip->value());
    // True when the words themselves are the reason, the same case in which cancelChoiceOf() asks
    // for a minimum length. The label has to follow that rule.
    const bool own = reasons_.isEmpty() && (!selected_ || *selected_ == kOther);
    field_->setLabel(!reasons_.isEmpty() ? s.moreOptional() : own ? s.reasonOwnWords() : s.details());
    // The button has a handler just while there is a choice to give, and after take() a late
    // sync() can't put it back.
    confirm_->setOnPressed(choice() && !taken_ ? std::function<void()>([this] { take(); }) : std::function<void()>());
}

// The choice is worked out afresh at the press. taken_ is set before the pop, so a press that
// comes in during it returns at the check and the route is given one result.
void CancelOrderDialog::take() {
    const std::optional<CancelChoice> given = choice();
    if (taken_ || !given || route_->isClosing()) return;
    taken_ = true;
    confirm_->setOnPressed({});
    route_->pop(*given);
}

}  // namespace tolvu
