/*
 * Lets the till act in a courier's place on one delivery. DeliveryForCourier holds the delivery
 * record in delivery_, and sync() derives from it whether the panel shows, its state line and its
 * button. A button starts assign() or mark(), which takes a CourierHold, asks its question in a
 * dialog and passes the request to run(); run() stores the record the server answers and then
 * tells the owner. A dialog that is closed returns nothing, and then no request is sent.
 */
#include "till/ui/orders/courier_delivery.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/orders/orders_icons.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"


namespace tolvu {

using namespace kaldro::layouting;

using kaldro::addKey;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroButtonRow;
using kaldro::KaldroDialogFrame;
using kaldro::KaldroRoute;
using kaldro::ThemeData;

namespace {

constexpr int kReasonMin = 3;

// Empty when the delivery has no courier object or the courier has no name; sync() treats both as
// no courier.
QString courierName(const QJsonObject &delivery) {
    return delivery.value(u"courier").toObject().value(u"name").toString();
}

QWidget *column(std::vector<Item> items, int gap) {
    auto *box = new QWidget;
    Column{.spacing = gap, .items = std::move(items)}.attachTo(box);
    return box;
}

}  // namespace

// ---- the mark dialog ----

QCoro::Task<std::optional<CourierMark>> CourierMarkDialog::show(QWidget *screen, QString status, QStringList methods,
                                                                std::optional<QString> planned) {
    kaldro::RouteBuilder builder = [status, methods, planned](KaldroRoute *route) {
        return new CourierMarkDialog(route, status, methods, planned);
    };
    co_return co_await kaldro::showKaldroDialog<CourierMark>(screen, std::move(builder), true, kWidth + 48);
}

CourierMarkDialog::CourierMarkDialog(KaldroRoute *route, const QString &status, const QStringList &methods,
                                     const std::optional<QString> &planned, QWidget *parent)
    : QWidget(parent), route_(route), methods_(methods) {
    const Strings &s = Strings::of();
    // The announced method is preselected only if it is offered. Planned CASH with CARD as the
    // only method leaves method_ empty, so the cashier has to choose.
    if (planned && methods_.contains(*planned)) method_ = planned;
    std::vector<Item> body{plainText(s.markForCourierNote(), bodyStyle(14, 400, mutedInk))};
    reason_ = new DialogField(
        {.key = QStringLiteral("reason"), .label = s.reason(), .hint = s.markForCourierHint(), .maxLength = 500});
    connect(reason_, &DialogField::textChanged, this, [this] { sync(); });
    body.push_back(reason_);
    if (!methods_.isEmpty()) {
        body.push_back(plainText(s.guestPaidCourier(), bodyStyle(13, 600, mutedInk)));
        auto *chips = new QWidget;
        auto *flow = new kaldro::KaldroFlowLayout(chips, 8, 8);
        for (const QString &code : methods_) {
            // Sets the method rather than toggling it, so a second tap keeps the chip chosen; a
            // mistake is corrected by tapping another one.
            auto *chip = new TillChip(s.paymentMethod(code), [this, code] {
                method_ = code;
                sync();
            }, chips);
            // sync() finds the chosen chip by this name, so the prefix here and there must stay
            // the same.
            chip->setObjectName(QStringLiteral("paidBy-") + code);
            chips_.append(chip);
            flow->addWidget(chip);
        }
        body.push_back(chips);
    }
    QWidget *content = column(body, 12);
    auto *back = closingButton(route, s.common().back(), QStringLiteral("markBack"));
    back->setKind(KaldroButtonKind::text);
    confirm_ = new KaldroButton(s.confirm(), KaldroButtonKind::main);
    addKey(confirm_, QStringLiteral("confirmMark"));
    confirm_->setMinimumHeight(48);
    auto *frame = new KaldroDialogFrame({.title = status == u"DELIVERED" ? s.markDeliveredTitle() : s.markOnTheWayTitle(),
                                         .body = content,
                                         .titleSize = 20,
                                         .footer = new KaldroButtonRow({back, confirm_})});
    holdFrame(this, frame);
    if (route) route->setInitialFocus(reason_->editor());
    // Comes last because it reads reason_ and chips_ and sets the handler of confirm_, which must
    // all exist by now.
    sync();
}

// Counts the reason after trimming: " ab " has two characters left and fails, "abc" passes. A
// method is required only when methods were offered.
bool CourierMarkDialog::canConfirm() const {
    return reason_->text().trimmed().size() >= kReasonMin && (methods_.isEmpty() || method_.has_value());
}

void CourierMarkDialog::sync() {
    for (TillChip *chip : std::as_const(chips_))
        chip->setSelected(method_ && chip->objectName() == QStringLiteral("paidBy-") + *method_);
    const QPointer<CourierMarkDialog> self(this);
    // Confirm has a handler only while the input is complete. The handler asks canConfirm() again
    // and reads the fields at the moment of the press; the guarded pointers cover a dialog or
    // route that has gone by then.
    confirm_->setOnPressed(canConfirm() ? std::function<void()>([self] {
        if (!self || !self->route_ || !self->canConfirm()) return;
        self->route_->pop(CourierMark{self->reason_->text().trimmed(), self->method_});
    })
                                        : std::function<void()>());
}

// ---- the courier choice ----

QCoro::Task<std::optional<QString>> pickCourier(QWidget *screen, QList<QJsonObject> couriers) {
    kaldro::RouteBuilder builder = [couriers](KaldroRoute *route) -> QWidget * {
        const Strings &s = Strings::of();
        std::vector<Item> body;
        // An empty list still opens the dialog, with a note in place of the options; it can then
        // only be closed, which gives nothing.
        if (couriers.isEmpty()) {
            body.push_back(plainText(s.noCouriersOnShift(), bodyStyle(15, 400, mutedInk), QStringLiteral("noCouriers")));
        }
        const QPointer<KaldroRoute> shown(route);
        for (const QJsonObject &courier : couriers) {
            const QString id = courier.value(u"userId").toString();
            auto *option = new KaldroButton(courier.value(u"name").toString() + QStringLiteral(" \u00B7 ") +
                                                s.courierState(courier.value(u"status").toString()),
                                            KaldroButtonKind::row);
            addKey(option, QStringLiteral("courier-") + id);
            option->setOnPressed([shown, id] {
                if (shown) shown->pop(id);
            });
            body.push_back(option);
        }
        QWidget *content = column(body, 6);
        auto *holder = new QWidget;
        holdFrame(holder, new KaldroDialogFrame({.title = s.assignCourier(),
                                                 .body = content,
                                                 .titleSize = 20,
                                                 .onClose = [shown] {
                                                     if (shown) shown->pop();
                                                 }}));
        return holder;
    };
    co_return co_await kaldro::showKaldroDialog<QString>(screen, std::move(builder), true, 480);
}

// ---- the panel ----

DeliveryForCourier::DeliveryForCourier(PosController &controller, const Order &order, std::function<void()> onChanged,
                                       QWidget *parent)
    : QWidget(parent), controller_(controller), order_(order), onChanged_(std::move(onChanged)) {
    const Strings &s = Strings::of();
    setObjectName(QStringLiteral("deliveryForCourier"));
    state_ = plainText(QString(), [](const ThemeData &d) { return d.type.titleSmall.withWeight(600); },
                       QStringLiteral("deliveryState"));
    auto *buttons = new QWidget;
    auto *flow = new kaldro::KaldroFlowLayout(buttons, 8, 8);
    assign_ = new KaldroButton(s.assignCourier(), KaldroButtonKind::main, buttons);
    assign_->setIcon(icons::scooter());
    onTheWay_ = new KaldroButton(s.markOnTheWay(), KaldroButtonKind::secondary, buttons);
    delivered_ = new KaldroButton(s.markDelivered(), KaldroButtonKind::main, buttons);
    addKey(assign_, QStringLiteral("assignCourier"));
    addKey(onTheWay_, QStringLiteral("markOnTheWay"));
    addKey(delivered_, QStringLiteral("markDelivered"));
    sayLabel(assign_, &Strings::assignCourier);
    sayLabel(onTheWay_, &Strings::markOnTheWay);
    sayLabel(delivered_, &Strings::markDelivered);
    const QPointer<DeliveryForCourier> self(this);
    assign_->setOnPressed([self] {
        if (self) fireAndForget(self->assign());
    });
    onTheWay_->setOnPressed([self] {
        if (self) fireAndForget(self->mark(QStringLiteral("ON_THE_WAY")));
    });
    delivered_->setOnPressed([self] {
        if (self) fireAndForget(self->mark(QStringLiteral("DELIVERED")));
    });
    for (KaldroButton *b : {assign_, onTheWay_, delivered_}) {
        b->setMinimumHeight(52);
        flow->addWidget(b);
    }
    Column{.spacing = 10, .items = {state_, buttons}}.attachTo(this);
    // The enabled state of the buttons rests on courierActing(), which is not part of delivery_,
    // so the panel has to follow this signal as well.
    connect(&controller_.lookups(), &LookupsArea::changed, this, &DeliveryForCourier::sync);
    sync();
}

QCoro::Task<void> DeliveryForCourier::load() {
    QPointer<DeliveryForCourier> self(this);
    // Two layers: the outer optional is empty when the read failed, and the panel stays as it was;
    // the inner one is empty when the order has no delivery, and setDelivery() then hides the
    // panel.
    const std::optional<std::optional<QJsonObject>> read = co_await guard(this, controller_.lookups().orderDelivery(order_.id));
    if (!self || !read) co_return;
    self->setDelivery(*read);
}

void DeliveryForCourier::setDelivery(std::optional<QJsonObject> delivery) {
    delivery_ = std::move(delivery);
    sync();
}

// Only stores the order: nothing is read or redrawn. load() uses the new id and mark() the new
// announced payment at their next call.
void DeliveryForCourier::setOrder(const Order &order) { order_ = order; }

void DeliveryForCourier::sync() {
    setVisible(delivery_.has_value());
    if (!delivery_) return;
    const Strings &s = Strings::of();
    const QString status = delivery_->value(u"status").toString();
    const QString courier = courierName(*delivery_);
    state_->setText(s.deliveryStatus(status).value_or(status) + QStringLiteral(" \u00B7 ") +
                    (courier.isEmpty() ? s.noCourier() : courier));
    // One button at most: PENDING shows assign, ASSIGNED or PICKED_UP with a courier shows on the
    // way, ON_THE_WAY with a courier shows delivered. Any other status, or a missing courier past
    // PENDING, shows none.
    assign_->setVisible(status == u"PENDING");
    onTheWay_->setVisible(!courier.isEmpty() && (status == u"ASSIGNED" || status == u"PICKED_UP"));
    delivered_->setVisible(!courier.isEmpty() && status == u"ON_THE_WAY");
    // All three buttons are disabled as long as the lookups count an action on this delivery as
    // running.
    const bool free = !controller_.lookups().courierActing(delivery_->value(u"id").toString());
    for (KaldroButton *b : {assign_, onTheWay_, delivered_}) b->setEnabled(free);
}

namespace {
// The delivery's one courier action, held from the first question to the answer.
class CourierHold {
public:
    // The start can be refused; only a hold that was granted ends the action again.
    CourierHold(LookupsArea &area, QString deliveryId) : area_(&area), id_(std::move(deliveryId)) {
        held_ = area.startCourierAction(id_);
    }
    ~CourierHold() {
        // The area is a guarded pointer, because the hold lives across dialogs and requests and
        // the area may be gone by then.
        if (held_ && area_) area_->endCourierAction(id_);
    }
    // A copy would end the same action a second time.
    CourierHold(const CourierHold &) = delete;
    CourierHold &operator=(const CourierHold &) = delete;
    bool held() const { return held_; }

private:
    QPointer<LookupsArea> area_;
    QString id_;
    bool held_ = false;
};
}  // namespace

QCoro::Task<void> DeliveryForCourier::assign() {
    QPointer<DeliveryForCourier> self(this);
    if (!delivery_) co_return;
    // Copied, because setDelivery() may replace delivery_ while the dialog is open.
    const QString id = delivery_->value(u"id").toString();
    PosController *c = &controller_;
    // Lives until the coroutine ends, so each co_return below releases the delivery, after a
    // closed dialog or a failed read too. When the start is refused, nothing is asked.
    const CourierHold hold(c->lookups(), id);
    if (!hold.held()) co_return;
    const std::optional<QList<QJsonObject>> couriers = co_await guard(this, c->lookups().shiftCouriers());
    if (!self || !couriers) co_return;
    const std::optional<QString> chosen = co_await pickCourier(this, *couriers);
    if (!self || !chosen) co_return;
    co_await self->run(c->lookups().assignCourier(id, *chosen));
}

QCoro::Task<void> DeliveryForCourier::mark(QString status) {
    QPointer<DeliveryForCourier> self(this);
    if (!delivery_) co_return;
    const QString id = delivery_->value(u"id").toString();
    const bool paid = delivery_->value(u"payment").toObject().value(u"status").toString() == u"PAID";
    PosController *c = &controller_;
    const CourierHold hold(c->lookups(), id);
    if (!hold.held()) co_return;
    // The payment is asked only on DELIVERED for an unpaid delivery. ON_THE_WAY, or DELIVERED with
    // payment PAID, passes an empty list, so the dialog shows no chips and the mark carries no
    // method.
    const QStringList methods = status == u"DELIVERED" && !paid ? c->catalogue().courierMethods() : QStringList();
    const std::optional<CourierMark> marked =
        co_await CourierMarkDialog::show(this, status, methods, order_.intendedPaymentMethod);
    if (!self || !marked) co_return;
    co_await self->run(c->lookups().markForCourier(id, status, marked->reason, marked->method));
}

// Common end of both actions. A failed request leaves the shown delivery alone; a success replaces
// it with the server's record before onChanged_ runs, so the owner finds the new state in
// delivery().
QCoro::Task<void> DeliveryForCourier::run(QCoro::Task<QJsonObject> action) {
    QPointer<DeliveryForCourier> self(this);
    const std::optional<QJsonObject> record = co_await guard(this, std::move(action));
    if (!self || !record) co_return;
    self->setDelivery(*record);
    if (self->onChanged_) self->onChanged_();
}

}  // namespace tolvu
