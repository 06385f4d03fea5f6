/*
 * Runs the payment dialog for one order: it loads the order, lets the cashier pick a payment type
 * and an amount, sends the payment, and stays open until nothing is due or pending. reload()
 * fetches the order, apply() copies it into the fields and the summary, and sync() derives what is
 * visible, labelled and enabled from order_, chosen_ and the field texts. take() wraps
 * takeSteps(), which checks the input, sends, goes through the approval dialog when the server
 * asks for it, and then reloads. A pending payment is settled by settle() before another can be
 * taken, and taking_ keeps the two from overlapping. The syncing_ flag stops text changes made by
 * the code from re-entering sync(). Code that resumes after a wait must check that the dialog and
 * its route are still there before it touches members.
 */
#include "till/ui/payments/payment_dialog.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/state/screen_mode.h"
#include "till/ui/payments/approval_dialog.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/cash_change_note.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_keypad.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QtNumeric>
#include <QStyle>

#include <algorithm>
#include <memory>

namespace tolvu {

using namespace kaldro;

namespace payment_detail {

// Chips in rows that wrap at the width they are given.
class FlowRow : public QWidget {
public:
    // The gap stands both between chips in a line and between the lines.
    static constexpr int kGap = 8;
    explicit FlowRow(QWidget *parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Replaces the list but does not delete the chips of the former one; the caller does that
    // first and must call this right after, or the row would go on placing deleted widgets.
    void setItems(QList<QWidget *> items) {
        items_ = std::move(items);
        for (QWidget *w : items_) {
            w->setParent(this);
            // Setting a parent hides a widget, so each chip has to be shown again.
            w->show();
        }
        relayout();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures only: the same walk as relayout(), with nothing moved.
    int heightForWidth(int width) const override { return place(width, false); }
    // The preferred width is that of all visible chips on one line. The last chip adds a gap too
    // many, which is taken off again; with no chips that would give -8, hence the lower bound of
    // 0. The height is that of the present width, not of the preferred one.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget *item : items_)
            if (!item->isHidden()) w += item->sizeHint().width() + kGap;
        return QSize(std::max(0, w - kGap), place(std::max(1, width()), false));
    }
    // A minimum width of 0 lets a layout squeeze the row below its one-line width, which is what
    // makes it wrap.
    QSize minimumSizeHint() const override { return QSize(0, place(std::max(1, width()), false)); }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    bool event(QEvent *e) override {
        // The row has no QLayout, so a chip that changes its size or visibility reaches it as a
        // LayoutRequest. Without this the chips would keep their old places and the parent the old
        // height.
        if (e->type() == QEvent::LayoutRequest) {
            relayout();
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    void relayout() { place(width(), true); }
    // Walks the visible chips from left to right, breaks the line when the next one does not fit,
    // and returns the height used. With width 200 and chips 90, 90 and 60 wide and 30 high, the
    // first two stand at x 0 and 98; the third would end at 256, so it goes to y 38, and the
    // result is 68.
    int place(int width, bool move) const {
        int x = 0, y = 0, line = 0;
        for (QWidget *item : items_) {
            if (item->isHidden()) continue;
            // A chip wider than the whole row is narrowed to it. Together with the x > 0 test
            // below, such a chip takes a line of its own without leaving an empty line above it.
            const QSize size = item->sizeHint().boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + kGap;
                line = 0;
            }
            if (move) item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + kGap;
            line = std::max(line, size.height());
        }
        // No visible chip means no height at all, so an empty row takes no space.
        return line == 0 ? 0 : y + line;
    }
    QList<QWidget *> items_;
};

// The change to give, in the attention colours; the compact form on one line.
class ChangeBox : public KaldroBox {
public:
    explicit ChangeBox(QWidget *parent = nullptr)
        : KaldroBox([](const ThemeData &d) { return Look{.fill = d.kaldro.attention.background, .radius = 14}; },
                    parent) {
        addKey(this, QStringLiteral("changeBox"));
        label_ = new KaldroText([](const ThemeData &d) {
            return d.type.labelLarge.withColor(d.kaldro.attention.foreground);
        });
        value_ = new KaldroText([](const ThemeData &d) {
            return d.type.titleLarge.withWeight(700).withColor(d.kaldro.attention.foreground);
        });
        addKey(value_, QStringLiteral("changeHint"));
        // setCompact turns the column into a row and sets its margins and spacing
        layout_ = kaldro::layouting::Column{.items = {label_, value_}}.attachTo(this);
        setCompact(false);
    }
    // Switches the one layout between column and row, so it can be called at any time after
    // layout_ is set. In the row the value is pushed to the right edge, away from its label.
    void setCompact(bool compact) {
        layout_->setDirection(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        layout_->setContentsMargins(14, compact ? 8 : 12, 14, compact ? 8 : 12);
        layout_->setSpacing(compact ? 12 : 2);
        value_->setAlignment(compact ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
    }
    void setTexts(const QString &label, const QString &value) {
        label_->setText(label);
        value_->setText(value);
    }
    QString value() const { return value_->text(); }

private:
    QBoxLayout *layout_;
    KaldroText *label_;
    KaldroText *value_;
};

// The progress indicator: a turning arc (still when motion is off).
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(40, 40);
        spin_ = new QVariantAnimation(this);
        spin_->setStartValue(0.0);
        spin_->setEndValue(360.0);
        // A loop count of -1 repeats the turn until the widget is destroyed.
        spin_->setLoopCount(-1);
        spin_->setDuration(Motion::duration(1000));
        connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            angle_ = v.toDouble();
            update();
        });
        // With motion off the duration comes out as 0 and the animation is not started; angle_
        // stays 0 and the arc is drawn standing still.
        if (spin_->duration() > 0) spin_->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(KaldroTheme::of(this).action(), 4);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated angle turns
        // the arc clockwise: at 90 degrees it starts at -1440. The span of 270 * 16 leaves a
        // quarter of the ring open, and the inset of 4 keeps the 4 wide pen inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), int(-angle_ * 16), 270 * 16);
    }

private:
    QVariantAnimation *spin_;
    double angle_ = 0;
};

}  // namespace payment_detail

using payment_detail::ChangeBox;
using payment_detail::FlowRow;

namespace {

// The segment value that stands for the group of special types instead of one type.
// segmentTapped() tests for it before it looks among the types.
const QString kOthers = QStringLiteral("_others");

// One picker shared by all payment dialogs of the process, made on first use. It is empty until
// setEmployeePicker() is called, and pickEmployee() does nothing while it is empty.
PaymentDialog::EmployeePick &employeePicker() {
    static PaymentDialog::EmployeePick pick;
    return pick;
}

// A no-revenue payment's approval is asked only for a type the server knows by id.
const QString kApprovalRequired = QStringLiteral("APPROVAL_REQUIRED");

// The form written into the amount fields, from which Money::tryInput reads the amounts back.
QString plain(Money amount) { return amount.format(false); }

// Wraps a text of our own as an exception, so that showError can present a failed check in the
// same way as a failed call.
std::exception_ptr userText(const QString &text) { return std::make_exception_ptr(UserTextError(text)); }

KaldroText *text(KaldroText::Style style, QWidget *parent = nullptr) {
    auto *label = new KaldroText(std::move(style), parent);
    label->setWordWrap(true);
    return label;
}

// The colour is looked up in the theme data each time the style is applied, not fixed when the
// label is made.
KaldroText::Style secondaryStyle(bool small) {
    return [small](const ThemeData &d) {
        return (small ? d.type.bodySmall : d.type.bodyMedium).withColor(d.kaldro.neutrals.secondary);
    };
}

QWidget *divider() {
    auto *line = new KaldroBox([](const ThemeData &d) { return KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
    line->setFixedHeight(1);
    return line;
}

// A label on the left and an amount on the right, both wrapping when they do not fit.
QWidget *amountRow(const QString &label, const QString &value, KaldroText::Style style, const QString &key = {}) {
    using namespace kaldro::layouting;
    auto *row = new QWidget;
    auto *left = text(style);
    left->setText(label);
    auto *right = text(style);
    right->setText(value);
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    if (!key.isEmpty()) addKey(right, key);
    Row{.spacing = 12, .margins = {0, 2, 0, 2}, .items = {Cell{.item = left, .stretch = 1}, right}}.attachTo(row);
    return row;
}

}  // namespace

// What one take sends, fixed when it starts.
struct PaymentDialog::SendArgs {
    QString orderId;
    QString method;
    Money amount;
    std::optional<QString> employeeId;
    std::optional<QString> changeLabel;
    std::optional<QString> typeId;
    std::optional<QString> reason;
    QString reference;
    // Empty for a type not paid in cash, and also when the field holds no readable amount; the
    // payment is sent all the same.
    std::optional<Money> tendered;
    bool approvable = false;  // a no-revenue type with an id: its refusal asks for an approval
};

namespace {

QCoro::Task<Payment> send(QPointer<PosController> controller, PaymentDialog::SendArgs args,
                          std::optional<Approval> approval);

}  // namespace

void PaymentDialog::setEmployeePicker(EmployeePick pick) { employeePicker() = std::move(pick); }

// The result is what closeWith() pops: the last loaded order from the close button of the loaded
// page, even when part of it is still due, and nothing from the failed page.
QCoro::Task<std::optional<Order>> PaymentDialog::show(QWidget *screen, PosController *controller, QString orderId) {
    RouteBuilder builder = [controller, orderId](KaldroRoute *route) -> QWidget * {
        return new PaymentDialog(route, controller, orderId);
    };
    co_return co_await showKaldroDialog<Order>(screen, std::move(builder), false, kMaxWidth);
}

// ---- pure rules ----

QString PaymentDialog::keypadText(const QString &text, const QString &key, bool fresh) {
    // Whole tenge: the digits before a decimal separator; a fraction is dropped, never run in.
    QString whole;
    // Only digits before the separator are kept, so "1 500,50" is read as "1500" and the key 7
    // makes it "15007". With fresh set the old text is dropped and the same key gives "7".
    bool fraction = false;
    for (const QChar c : text) {
        if (c == u',' || c == u'.') {
            fraction = true;
            break;
        }
        if (c.isDigit()) whole.append(c);
    }
    const bool back = key == u"back";
    // The back key ignores fresh: it edits what is shown instead of starting a new number.
    const QString start = fresh && !back ? QString() : whole;
    QString result;
    if (back) {
        // When a fraction was dropped, that is already the whole step back: "1500,50" becomes
        // "1500", and only the next back gives "150". On an empty text the result stays empty.
        result = fraction ? start : start.left(std::max<qsizetype>(0, start.size() - 1));
    } else {
        // Leading zeros are stripped below while more than one character remains: "0" and 5 give
        // "5", while "0" and 0 stay "0".
        result = start + key;
    }
    while (result.size() > 1 && result.front() == u'0') result.remove(0, 1);
    return result;
}

// Suggests sums a guest may hand over: the next multiple of each banknote above the amount. For
// 3200 the notes give 4000, 4000, 5000, 10000 and 20000, so 4000, 5000, 10000 and 20000 are
// offered. For 5000 they give 6000, 6000, 10000, 10000 and 20000, so three remain. An exact
// multiple is not offered itself; the no-change chip covers that case.
QList<Money> PaymentDialog::quickAmounts(const QString &amountText, Money open) {
    // A field that is empty or holds no readable amount falls back to what is still open on the
    // order.
    const Money base = Money::tryInput(amountText).value_or(open);
    // Amounts are kept in tiyn, 100 to a tenge; the banknote steps are counted in whole tenge.
    const qint64 whole = base.tiyn() / 100;
    QList<Money> out;
    for (const qint64 note : {1000, 2000, 5000, 10000, 20000}) {
        // a banknote sum beyond what an amount can hold is not offered
        qint64 above = 0;
        qint64 tiyn = 0;
        if (qAddOverflow(whole, note, &above) || qMulOverflow(above / note * note, qint64(100), &tiyn)) continue;
        const Money candidate(tiyn);
        if (candidate > base && !out.contains(candidate)) out.append(candidate);
    }
    return out.mid(0, 4);
}

// The type selected when the order is first loaded. An aggregator order takes only the aggregator
// default; if there is none, choosing() asks the cashier. Otherwise the order of preference is the
// method the guest announced, a type of kind CASH, the first money type, and then the first type
// of any kind.
std::optional<PaymentType> PaymentDialog::firstChoice(const Order &order, const QList<PaymentType> &types) {
    if (order.aggregatorOrder) return aggregatorPaymentDefault(types);
    QList<PaymentType> money;
    for (const PaymentType &type : types)
        if (type.money()) money.append(type);
    if (order.intendedPaymentMethod)
        for (const PaymentType &type : money)
            if (type.method == *order.intendedPaymentMethod) return type;
    for (const PaymentType &type : money)
        if (type.kind == u"CASH") return type;
    if (!money.isEmpty()) return money.first();
    if (!types.isEmpty()) return types.first();
    return std::nullopt;
}

// ---- derived values ----

QList<PaymentType> PaymentDialog::types() const {
    return controller_ ? controller_->catalogue().paymentTypesFor(order_) : QList<PaymentType>();
}
// False while no type is chosen, like payroll() below, so callers that got true may read chosen_
// without a check of their own.
bool PaymentDialog::noRevenue() const { return chosen_ && chosen_->kind == u"NO_REVENUE"; }
bool PaymentDialog::payroll() const { return chosen_ && chosen_->kind == u"PAYROLL"; }
std::optional<PaymentType> PaymentDialog::terminal() const {
    if (chosen_ && chosen_->mode == u"TERMINAL") return chosen_;
    return std::nullopt;
}
// True as well while nothing is chosen. It goes by the method and not by the kind, so a type of
// another kind that is sent as CASH also counts; takeLabel() therefore tests no-revenue, payroll
// and terminal before it.
bool PaymentDialog::cash() const { return !chosen_ || chosen_->method == u"CASH"; }
// The due sum still contains pending payments, so they are taken off: 5000 due with 2000 pending
// leaves 3000 to take.
Money PaymentDialog::open() const { return order_ ? order_->due - order_->pending : Money::zero; }
// The first pending payment is enough, since canTake() refuses a new payment while there is one.
std::optional<Payment> PaymentDialog::pending() const {
    if (order_)
        for (const Payment &payment : order_->payments)
            if (payment.status == u"PENDING") return payment;
    return std::nullopt;
}
// A pending payment counts as a paid part as well as a succeeded one; payments in other states do
// not. It decides whether types that cannot be combined are still on offer.
bool PaymentDialog::paidPart() const {
    if (order_)
        for (const Payment &payment : order_->payments)
            if (payment.status == u"SUCCEEDED" || payment.status == u"PENDING") return true;
    return false;
}
// True when the cashier has yet to pick a type: the group of special types is open, or an
// aggregator order came without a default.
bool PaymentDialog::choosing() const { return !chosen_ && (othersOpen_ || (order_ && order_->aggregatorOrder)); }
// The field the keypad writes to, which is kept apart from the keyboard focus. For cash it is the
// received sum, unless the cashier tapped the amount field; for other types it is the amount.
QLineEdit *PaymentDialog::typed() const { return cash() && !keypadOnAmount_ ? tendered_->edit() : amount_->edit(); }
bool PaymentDialog::canTake() const { return order_ && order_->canPay() && !pending(); }
// The one gate for the button, for Enter and for take() itself. A running take or settle, or a
// busy controller, closes it.
bool PaymentDialog::takeEnabled() const {
    return canTake() && chosen_ && !taking_ && controller_ && !controller_->busy();
}

// Nothing when either field is unreadable or the guest gave too little; an exact sum gives zero,
// which is a value. 5000 given for 3200 gives 1800.
std::optional<Money> PaymentDialog::changeHint() const {
    const std::optional<Money> amount = Money::tryInput(amount_->edit()->text());
    const std::optional<Money> given = Money::tryInput(tendered_->edit()->text());
    if (!amount || !given || *given < *amount) return std::nullopt;
    return *given - *amount;
}

// A type without an id is known only by its method, so the name comes from the translated texts.
QString PaymentDialog::typeName(const PaymentType &type) const {
    return type.id ? type.displayName : Strings::of().paymentMethod(type.method);
}

QString PaymentDialog::takeLabel() const {
    const Strings &s = Strings::of();
    if (!chosen_) return s.choosePaymentType();
    const std::optional<Money> amount = Money::tryInput(amount_->edit()->text());
    // The sum brings its own leading blank, so the label has no stray one when the field holds no
    // amount.
    const QString sum = amount ? u' ' + amount->format() : QString();
    if (noRevenue()) return s.closeNoRevenue(sum);
    if (payroll()) return s.onSalaryAmount(sum);
    if (terminal()) return s.paidBy(typeName(*chosen_), sum);
    if (cash()) return s.takeCash(sum);
    return s.takeBy(typeName(*chosen_), sum);
}

// Identifies a type in the segments, the chips and the selection. All of them must use this same
// value, or a tap would not find its type.
QString PaymentDialog::segmentValue(const PaymentType &type) { return type.id.value_or(type.method); }

// A widget key that stays readable where it can: the only money type with method CASH gets
// "method-CASH". When two money types share a method that key would be ambiguous, so each gets
// "type-" with its segment value.
QString PaymentDialog::typeKey(const PaymentType &type) const {
    int same = 0;
    for (const PaymentType &other : types())
        if (other.money() && other.method == type.method) ++same;
    return same <= 1 ? QStringLiteral("method-") + type.method : QStringLiteral("type-") + segmentValue(type);
}

// ---- building ----

PaymentDialog::PaymentDialog(KaldroRoute *route, PosController *controller, QString orderId)
    : TillLockHold(controller), route_(route), controller_(controller), orderId_(std::move(orderId)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    build();
    // The dialog can be built without a controller; it then has no catalogue and loads nothing.
    // Using this as the context ends the connections together with the dialog.
    if (controller_) {
        connect(controller_, &PosCore::sharedChanged, this, [this] { sync(); });
        connect(&controller_->catalogue(), &CatalogueArea::changed, this, [this] { sync(); });
        connect(&controller_->payments(), &PaymentsArea::changed, this, [this] { sync(); });
    }
    // Shows the loading page first. The constructor cannot wait, so the load runs on by itself and
    // ends in apply() or on the failed page.
    sync();
    fireAndForget(reload());
}

PaymentDialog::~PaymentDialog() = default;

// Makes the three pages, of which sync() shows one at a time, and the widgets of the loaded page,
// most of them hidden or empty until an order is there. Layouts that are refilled later are kept
// in members.
void PaymentDialog::build() {
    using namespace kaldro::layouting;
    const Strings &s = Strings::of();

    // before the first load: the progress indicator, or the failure with retry and close
    loadingPage_ = new QWidget;
    loadingPage_->setFixedHeight(200);
    auto *progress = new payment_detail::ProgressRing;
    addKey(progress, QStringLiteral("paymentLoading"));
    // the style's own child margins and spacing, as the page always had
    Column{.spacing = 6, .margins = Margins::all(9), .items = {Cell{.item = progress, .align = Qt::AlignCenter}}}
        .attachTo(loadingPage_);

    failedPage_ = new QWidget;
    // There is no order to hand back from this page, so it closes with nothing.
    auto *failedClose = new KaldroCloseButton([this] { closeWith(std::nullopt); });
    addKey(failedClose, QStringLiteral("closePayment"));
    failedColumn_ = Column{.spacing = 6,
                           .margins = {24, 16, 16, 24},
                           .items = {Row{.spacing = 6, .items = {Stretch{1}, failedClose}}}}
                        .attachTo(failedPage_);

    loadedPage_ = new QWidget;
    Column{.spacing = 6, .items = {loadingPage_, failedPage_, loadedPage_}}.attachTo(this);

    // the side panel
    side_ = new QWidget;
    // The amount rows depend on the width of this panel and not on that of the dialog.
    // eventFilter() therefore calls arrangeAmount() on each resize of the panel, when it already
    // has its new size.
    side_->installEventFilter(this);
    title_ = text([](const ThemeData &d) { return d.type.headlineSmall.withWeight(700); });
    // Hands back the order as last loaded, so the caller sees payments taken before the dialog was
    // closed early.
    close_ = new KaldroCloseButton([this] { closeWith(order_); });
    addKey(close_, QStringLiteral("closePayment"));
    guestChoice_ = text(secondaryStyle(false));
    addKey(guestChoice_, QStringLiteral("guestChoice"));
    cashNote_ = new CashChangeNote(QString(), QString());

    takingBox_ = new QWidget;
    // Starts without segments; syncSegments() fills it once the types are known.
    segments_ = new KaldroSegmented({}, {}, [this](const QVariant &value) { segmentTapped(value); });
    addKey(segments_, QStringLiteral("paymentMethods"));
    segments_->setHeight(52);
    segments_->setExpand(true);
    specialChips_ = new FlowRow;
    addKey(specialChips_, QStringLiteral("specialTypes"));
    notCombinable_ = text(secondaryStyle(false));
    notCombinable_->setText(s.notCombinableHint());
    addKey(notCombinable_, QStringLiteral("notCombinableHint"));
    noRevenueHint_ = text([](const ThemeData &d) { return d.type.bodyMedium; });
    addKey(noRevenueHint_, QStringLiteral("noRevenueHint"));
    adminConfirms_ = new QWidget;
    addKey(adminConfirms_, QStringLiteral("noRevenueAdminConfirms"));
    auto *adminText = text([](const ThemeData &d) { return d.type.bodyMedium; });
    adminText->setText(s.noRevenueAdminConfirms());
    Row{.spacing = 8,
        .items = {Cell{.item = new KaldroIconView(icons::shield(), 20,
                                                  [](const KaldroTheme &t) { return t.info.foreground; }),
                       .align = Qt::AlignTop},
                  Cell{.item = adminText, .stretch = 1}}}
        .attachTo(adminConfirms_);
    limitNotice_ = new KaldroNotice(KaldroStatus::problem, QString(), s.overTypeLimit(), icons::block());
    reason_ = new TillField(s.reasonRequired(), QStringLiteral("noRevenueReason"));
    reason_->edit()->setPlaceholderText(s.toWhomAndWhy());
    reason_->showCounter(500);
    connect(reason_->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    connect(reason_->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    // The filter drops the repeats of a held Enter, so a field whose Enter submits needs it as
    // well as the connection.
    reason_->edit()->installEventFilter(this);
    employeeButton_ = new KaldroButton(s.chooseEmployee(), KaldroButtonKind::secondary);
    employeeButton_->setIcon(icons::badge());
    addKey(employeeButton_, QStringLiteral("payrollEmployee"));
    employeeButton_->setOnPressed([this] { fireAndForget(pickEmployee()); });
    terminalHint_ = text(secondaryStyle(false));
    addKey(terminalHint_, QStringLiteral("terminalHint"));
    choosingHint_ = text([](const ThemeData &d) { return d.type.bodyMedium; });
    addKey(choosingHint_, QStringLiteral("otherTypesHint"));

    // the amount rows are filled by arrangeAmount, which knows the width
    amountBlock_ = new QWidget;
    amountRow_ = Row{.spacing = 12}.build();
    tenderedRow_ = Row{.spacing = 12}.build();
    // Both fields get amountBlock_ as parent at once, because they are in no layout until
    // arrangeAmount() places them.
    amount_ = new TillField(s.thisPaymentAmount(), QStringLiteral("paymentAmount"), amountBlock_);
    tendered_ = new TillField(s.receivedFromGuest(), QStringLiteral("paymentTendered"), amountBlock_);
    for (TillField *field : {amount_, tendered_}) {
        field->box()->setLarge(true);
        field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        new AmountController(field->edit());
        // Each change of text goes through sync(), since the take label, the change and the chips
        // all depend on these two fields.
        connect(field->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
        connect(field->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
        field->edit()->installEventFilter(this);
    }
    // A tap on either field also points the on-screen keypad at it.
    amount_->box()->setOnTap([this] { point(true); });
    tendered_->box()->setOnTap([this] { point(false); });
    wholeRestButton_ = new KaldroButton(s.wholeRest(), KaldroButtonKind::secondary, amountBlock_);
    addKey(wholeRestButton_, QStringLiteral("wholeRest"));
    wholeRestButton_->setOnPressed([this] { wholeRest(); });
    changeBox_ = new ChangeBox(amountBlock_);
    chips_ = new FlowRow(amountBlock_);
    // Does the same as wholeRestButton_ and carries the same key. arrangeAmount() makes one of the
    // two visible and hides the other, depending on the room.
    wholeRestChip_ = new TillChip(s.wholeRest(), [this] { wholeRest(); }, chips_);
    addKey(wholeRestChip_, QStringLiteral("wholeRest"));
    // Copies the amount into the received sum, which makes the change zero, and leaves the keypad
    // ready to start a new received sum.
    noChangeChip_ = new TillChip(s.noChangeChip(), [this] {
        tendered_->edit()->setText(amount_->edit()->text());
        keypadOnAmount_ = false;
        fresh_ = true;
        sync();
    }, chips_);
    addKey(noChangeChip_, QStringLiteral("noChange"));
    Column{.spacing = 12, .items = {amountRow_, tenderedRow_, chips_}}.attachTo(amountBlock_);

    reference_ = new TillField(s.checkNumberIfAny(), QStringLiteral("paymentReference"));
    connect(reference_->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    reference_->edit()->installEventFilter(this);
    keypad_ = new KaldroKeypad([this](const QString &k) { key(k); }, 52, [this] { clearTyped(); });
    // Kept because syncKeypad() exchanges the keypad inside this column.
    takingColumn_ =
        Column{.spacing = 14,
               .items = {segments_, specialChips_, notCombinable_, noRevenueHint_, adminConfirms_, limitNotice_,
                         reason_, employeeButton_, terminalHint_, choosingHint_, amountBlock_, reference_, keypad_}}
            .attachTo(takingBox_);

    paidNotice_ = new KaldroNotice(KaldroStatus::success, s.paidInFull(), std::nullopt, KaldroIcon::check());

    pendingBox_ = new QWidget;
    pendingNotice_ = new KaldroNotice(KaldroStatus::attention, QString(), QString(), icons::hourglass());
    // Shares its key with reference_. The two are not on view together: the pending box shows only
    // while a payment is pending, the taking box only while none is.
    pendingReference_ = new TillField(s.checkNumberOptional(), QStringLiteral("paymentReference"));
    failButton_ = new KaldroButton(s.didNotGoThrough(), KaldroButtonKind::secondary);
    addKey(failButton_, QStringLiteral("failPayment"));
    confirmButton_ = new KaldroButton(s.confirm(), KaldroButtonKind::main);
    addKey(confirmButton_, QStringLiteral("confirmPayment"));
    if (controller_) confirmButton_->setSettle(KaldroPressable::kCommitSettle, controller_->timers());
    failButton_->setExpand(true);
    confirmButton_->setExpand(true);
    Column{.spacing = 14,
           .items = {pendingNotice_, pendingReference_,
                     Row{.spacing = 12,
                         .items = {Cell{.item = failButton_, .stretch = 1}, Cell{.item = confirmButton_, .stretch = 1}}}}}
        .attachTo(pendingBox_);

    Column{.spacing = 14,
           .margins = {24, 20, 20, 20},
           .items = {Row{.spacing = 14,
                         .items = {Cell{.item = title_, .stretch = 1}, Cell{.item = close_, .align = Qt::AlignTop}}},
                     guestChoice_, cashNote_, takingBox_, paidNotice_, pendingBox_, Stretch{1}}}
        .attachTo(side_);

    // the summary panel, filled by rebuildSummary
    summary_ = new KaldroBox([](const ThemeData &d) { return KaldroBox::Look{.fill = d.kaldro.neutrals.page}; });
    summaryColumn_ = Column{.spacing = 8, .margins = Margins::all(24)}.attachTo(summary_);

    // the take button and the narrow layout's foot
    take_ = new KaldroButton(s.choosePaymentType(), KaldroButtonKind::main);
    addKey(take_, QStringLiteral("takePayment"));
    take_->setMinimumSize(64, 56);
    // submit() asks the button whether it is still settling, so that Enter cannot start a take on
    // top of a press.
    if (controller_) take_->setSettle(KaldroPressable::kCommitSettle, controller_->timers());
    take_->setExpand(true);
    // The narrow layout shows the change here in the foot, where it stays in sight while the
    // column scrolls; arrangeAmount() hides changeBox_ there.
    footChange_ = new ChangeBox;
    footChange_->setCompact(true);

    // Wide: the summary scrolls by itself at the left, the side panel and the take button at
    // the right. Narrow: the summary follows the side panel in one scrolling column and the
    // take button stands in the foot. The widgets move between the two; none is made again.
    sideHolder_ = new QWidget;
    Column{.items = {side_}}.attachTo(sideHolder_);
    summaryHolder_ = new QWidget;
    Column{.spacing = 6, .items = {summary_}}.attachTo(summaryHolder_);
    sideScroll_ = kaldroScrollArea(sideHolder_);
    summaryScroll_ = kaldroScrollArea(summaryHolder_);
    // The summary keeps its width, so the side panel takes up whatever the dialog gains or loses.
    summaryScroll_->setFixedWidth(int(kSummaryWidth));
    foot_ = new QWidget;
    Column{.spacing = 10, .margins = {20, 10, 20, 20}, .items = {footChange_, take_}}.attachTo(foot_);
    wideSideColumn_ = new QWidget;
    Column{.items = {Cell{.item = sideScroll_, .stretch = 1}, foot_}}.attachTo(wideSideColumn_);
    Row{.items = {summaryScroll_, Cell{.item = wideSideColumn_, .stretch = 1}}}.attachTo(loadedPage_);
}

// The height depends on the page shown, so whoever switches pages must call updateGeometry(), as
// apply() and reload() do. The failed page takes at least 300 and more when its text needs it.
int PaymentDialog::heightForWidth(int width) const {
    if (!order_) {
        if (loadFailure_) return std::max(300, heightAt(failedPage_, width));
        return 200;
    }
    // the loaded dialog takes all the height it is given: its panels scroll
    return 100000;
}

QSize PaymentDialog::sizeHint() const { return QSize(int(kMaxWidth), heightForWidth(int(kMaxWidth))); }

void PaymentDialog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool PaymentDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == side_ && event->type() == QEvent::Resize) arrangeAmount();
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        // an Enter held down takes once: its repeats, after a split payment's reload, would
        // take the rest as well
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- layouts ----

void PaymentDialog::arrange() {
    // Before the first load there is nothing to arrange; apply() calls this again as soon as
    // order_ is set.
    if (!order_) return;
    const double scale = uiScale(this);
    // The thresholds grow with the interface scale, so larger text switches to the narrow layout
    // earlier.
    const bool wide = width() >= kWideFrom * scale;
    const bool shortSide = wide && height() < kTallFrom * scale;
    // arranged_ makes the first pass place the summary even if the wide_ flag already has the
    // right value.
    const bool changed = !arranged_ || wide != wide_;
    const bool heightChanged = shortSide != short_;
    wide_ = wide;
    short_ = shortSide;
    if (changed) {
        arranged_ = true;
        // Moving widgets between parents can cost the focused field its focus. It is given back
        // only if the focus was inside this dialog, so none is taken from another window.
        QWidget *focused = QApplication::focusWidget();
        const bool keep = focused && isAncestorOf(focused);
        if (wide) {
            // Adding the widget to another layout also changes its parent, which hides it; that is
            // why it is shown again below.
            summaryHolder_->layout()->addWidget(summary_);
        } else {
            sideHolder_->layout()->addWidget(summary_);
        }
        summary_->show();
        summaryScroll_->setVisible(wide);
        foot_->layout()->setContentsMargins(24, 10, 20, 20);
        if (keep && focused) focused->setFocus();
    }
    // wide_ and short_ must be set by now, because sync() reaches arrangeAmount() and
    // syncKeypad(), which read them.
    if (changed || heightChanged) sync();
}

void PaymentDialog::arrangeAmount() {
    // Places the amount widgets by the inner width of the side panel. A low, wide dialog with cash
    // and 520 or more puts amount, received sum and change in one row. Otherwise the whole-rest
    // button stands beside the amount from 420, and the change beside the received sum from 460.
    // At scale 1 and a width of 440 the first pair is side by side and the second stacked.
    const double scale = uiScale(this);
    const int margins = side_->layout()->contentsMargins().left() + side_->layout()->contentsMargins().right();
    const double w = side_->width() - margins;
    const bool isCash = cash();
    const bool row3 = isCash && short_ && w >= 520 * scale;
    const bool changeBelow = !wide_;
    // Deletes only the layout items. The widgets remain children of amountBlock_ and are added
    // again below in their new order.
    for (QBoxLayout *row : {amountRow_, tenderedRow_})
        while (QLayoutItem *item = row->takeAt(0)) delete item;
    if (row3) {
        amountRow_->setDirection(QBoxLayout::LeftToRight);
        amountRow_->addWidget(amount_, 1);
        amountRow_->addWidget(tendered_, 1);
        amountRow_->addWidget(changeBox_, 1);
    } else {
        amountRow_->setDirection(w >= 420 * scale ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        amountRow_->addWidget(amount_, 1);
        amountRow_->addWidget(wholeRestButton_, 0, w >= 420 * scale ? Qt::AlignBottom : Qt::Alignment());
        if (isCash) {
            tenderedRow_->setDirection(!changeBelow && w >= 460 * scale ? QBoxLayout::LeftToRight
                                                                         : QBoxLayout::TopToBottom);
            tenderedRow_->addWidget(tendered_, 1);
            if (!changeBelow) tenderedRow_->addWidget(changeBox_, 1);
        }
    }
    wholeRestButton_->setVisible(!row3);
    wholeRestChip_->setVisible(row3);
    tendered_->setVisible(isCash);
    changeBox_->setVisible(isCash && (row3 || !changeBelow));
    chips_->setVisible(isCash);
    chips_->updateGeometry();
}

// ---- state changes ----

void PaymentDialog::apply(const Order &loaded) {
    // Tells the first load from a later one. Only the first chooses a type; after that the choice
    // of the cashier is kept, so a split payment goes on with the same type.
    const bool first = !order_;
    order_ = loaded;
    loadFailure_.reset();
    // The fields are rewritten one after another, and each change would call sync() on a
    // half-filled form; the flag holds it off until they all agree.
    syncing_ = true;
    const Money due = open();
    // Money(1) is one tiyn, the smallest amount, so the field stays empty when nothing is left to
    // take.
    amount_->edit()->setText(due < Money(1) ? QString() : plain(due));
    tendered_->edit()->clear();
    // Cleared on each load, so the check number of one part of a split payment is not sent with
    // the next.
    reference_->edit()->clear();
    pendingReference_->edit()->clear();
    fresh_ = true;
    if (first) chosen_ = firstChoice(loaded, types());
    // The amount field is hidden for a no-revenue type, but takeSteps() still reads the amount
    // from it, so it has to be filled.
    if (noRevenue()) amount_->edit()->setText(plain(loaded.due));
    // Starts the received sum with the one noted on the order, which gives the change at once; a
    // note that cannot be read as an amount is passed over.
    if (cash() && loaded.showsCashChange() && loaded.cashChangeFrom)
        if (const std::optional<Money> from = Money::tryInput(*loaded.cashChangeFrom)) tendered_->edit()->setText(plain(*from));
    syncing_ = false;
    rebuildSummary();
    // The first order switches from the fixed loading height to the full one, so the parent has to
    // ask for the size again.
    if (first) updateGeometry();
    arrange();
    // arrange() syncs only when the layout changed, so the new order needs a call of its own.
    sync();
}

void PaymentDialog::choose(const PaymentType &type) {
    chosen_ = type;
    // A special type keeps its group of chips open, while a money type closes it.
    othersOpen_ = !type.money();
    keypadOnAmount_ = false;
    fresh_ = true;
    // The field is hidden for this kind, so the cashier cannot fill it; the whole open sum is
    // written in, without a sync() in between.
    if (type.kind == u"NO_REVENUE") {
        syncing_ = true;
        amount_->edit()->setText(plain(open()));
        syncing_ = false;
    }
    arrangeAmount();
    sync();
}

void PaymentDialog::segmentTapped(const QVariant &value) {
    if (value.toString() == kOthers) {
        // Opening the group drops the current choice, which switches the take button off until one
        // of the chips is tapped.
        othersOpen_ = true;
        chosen_.reset();
        sync();
        return;
    }
    // A value that is no longer among the types, because the catalogue changed meanwhile, has no
    // effect.
    for (const PaymentType &type : types())
        if (type.money() && segmentValue(type) == value.toString()) return choose(type);
}

void PaymentDialog::point(bool onAmount) {
    keypadOnAmount_ = onAmount;
    // The next digit starts a new number instead of adding to the one shown.
    fresh_ = true;
}

void PaymentDialog::key(const QString &key) {
    QLineEdit *target = typed();
    const QString next = keypadText(target->text(), key, fresh_);
    // fresh_ holds for a single key. It is reset before the text is set, because setText() runs
    // sync() at once.
    fresh_ = false;
    target->setText(next);
}

void PaymentDialog::clearTyped() {
    typed()->clear();
    fresh_ = false;
}

void PaymentDialog::wholeRest() {
    // Qt sends no textChanged when the text stays the same, so the sync() below is needed for the
    // case where the rest was already entered.
    amount_->edit()->setText(plain(open()));
    keypadOnAmount_ = false;
    fresh_ = true;
    sync();
}

void PaymentDialog::submit() {
    // Enter takes only what the button would take, and never a second time
    if (takeEnabled() && !take_->settling()) fireAndForget(take());
}

void PaymentDialog::closeWith(std::optional<Order> order) {
    // The route can be gone or already closing when a coroutine gets here late; popping it again
    // is avoided.
    if (!route_ || route_->isClosing()) return;
    if (order) {
        route_->pop(*order);
    } else {
        route_->pop();
    }
}

QCoro::Task<void> PaymentDialog::pickEmployee() {
    const EmployeePick pick = employeePicker();
    if (!pick) co_return;
    // The dialog can be closed while the picker is open, so it is watched across the wait. If
    // nothing is picked, the employee chosen before stays.
    const QPointer<PaymentDialog> self(this);
    const std::optional<TillEmployee> picked = co_await pick(this, controller_);
    if (!self || !picked) co_return;
    employee_ = picked;
    sync();
}

// ---- loading ----

QCoro::Task<void> PaymentDialog::reload() {
    if (!controller_) co_return;
    const QPointer<PaymentDialog> self(this);
    // The retry button looks at this flag, so a second tap does not start another load.
    loading_ = true;
    std::optional<Order> loaded;
    // Kept aside rather than shown in the handler, because the dialog must first be known to have
    // outlived the wait.
    std::exception_ptr failure;
    try {
        loaded = co_await controller_->order().getOrder(orderId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    loading_ = false;
    if (failure) {
        showError(this, failure);
        // Only a failed first load leads to the failed page. Later failures are shown as a message
        // over the order already loaded, which stays as it was.
        if (!order_) {
            loadFailure_ = errorMessage(failure, Strings::of());
            sync();
            updateGeometry();
        }
        co_return;
    }
    // loaded has a value here, since a call without an order ended in the handler above.
    if (route_ && !route_->isClosing()) apply(*loaded);
}

// ---- taking ----

namespace {

// Arguments come by value, so the coroutine holds its own copies across the wait; a reference
// could outlive the dialog that made it. The controller is watched because it too can go away
// before the call starts.
QCoro::Task<Payment> send(QPointer<PosController> controller, PaymentDialog::SendArgs args,
                          std::optional<Approval> approval) {
    if (!controller) throw StateError(QStringLiteral("no controller"));
    co_return co_await controller->payments().pay(args.orderId, args.method, args.amount, approval, args.employeeId,
                                                  args.changeLabel, args.typeId, args.reason, args.reference,
                                                  args.tendered);
}

// The first send: nothing when the server asks for an approval first.
QCoro::Task<std::optional<Payment>> sendOrAsk(QPointer<PosController> controller, PaymentDialog::SendArgs args) {
    try {
        co_return co_await send(controller, args, std::nullopt);
    } catch (const ApiException &e) {
        // Only the demand for an approval, and only for a type that can be approved, is turned
        // into an empty result; all other refusals go on to the caller.
        if (!args.approvable || e.rule() != kApprovalRequired) throw;
    }
    co_return std::nullopt;
}

// Shared by takeSteps() and the confirm call, which can outlive each other. The approval dialog
// may confirm more than once, so both results can be set; takeSteps() then goes by the payment.
struct Approved {
    std::optional<Payment> payment;
    std::optional<OperationRecorded> recorded;
    std::function<void()> reread;  // the dialog's order, read again
};

// The approval dialog's confirm call; it keeps what came of it for the take.
QCoro::Task<void> sendApproved(QPointer<PosController> controller, PaymentDialog::SendArgs args, Approval approval,
                               std::shared_ptr<Approved> outcome) {
    try {
        outcome->payment = co_await send(controller, args, approval);
    } catch (const OperationRecorded &recorded) {
        // a failure all the same: the approval dialog says so in its error line and stays,
        // while the order under it is read again
        outcome->recorded.emplace(recorded);
        if (outcome->reread) outcome->reread();
        throw;
    }
}

}  // namespace

QCoro::Task<void> PaymentDialog::take() {
    // Checked again here, since the state may have changed between the sync() that enabled the
    // button and the press.
    if (!takeEnabled()) co_return;
    const QPointer<PaymentDialog> self(this);
    // Set around takeSteps() and not inside it, so that its many early returns need not reset the
    // flag. Until then takeEnabled() is false for the button and for Enter.
    taking_ = true;
    sync();
    co_await takeSteps();
    if (!self) co_return;
    taking_ = false;
    sync();
}

// The order of steps matters: the input is checked before anything is sent, the approval dialog
// opens only if the first send asked for it, and the order is reloaded before deciding whether to
// close. Called only from take(), which has made sure that a type is chosen and an order loaded.
QCoro::Task<void> PaymentDialog::takeSteps() {
    const Strings &s = Strings::of();
    const QPointer<PaymentDialog> self(this);
    const std::optional<Money> amount = Money::tryInput(amount_->edit()->text());
    if (!amount || *amount < Money(1)) {
        showFieldError(amount_->edit(), s.enterPaymentAmount());
        co_return;
    }
    const QString reason = reason_->edit()->text().trimmed();
    // Blanks at either end do not count: "ab " has two characters and is refused.
    if (noRevenue() && reason.size() < 3) {
        showFieldError(reason_->edit(), s.noRevenueReasonNeeded());
        co_return;
    }
    if (payroll() && !employee_) {
        showError(this, userText(s.payrollEmployeeNeeded()));
        co_return;
    }
    // A copy, because the type chips and segments stay live and chosen_ may be another type after
    // a wait.
    const PaymentType type = *chosen_;
    // Built once and used for the first send, the approval request and the approved send, so the
    // approval is for exactly what is sent, whatever the fields hold by then.
    SendArgs args{.orderId = orderId_,
                  .method = type.method.isEmpty() ? QStringLiteral("CASH") : type.method,
                  .amount = *amount,
                  .employeeId = payroll() && employee_ ? std::optional<QString>(employee_->id) : std::nullopt,
                  .changeLabel = order_->named(),
                  .typeId = type.id,
                  .reason = noRevenue() ? std::optional<QString>(reason) : std::nullopt,
                  .reference = reference_->edit()->text(),
                  .tendered = cash() ? Money::tryInput(tendered_->edit()->text()) : std::nullopt,
                  .approvable = noRevenue() && type.id.has_value()};

    // There are two levels of nothing. The outer one comes from guard() and means that the send
    // failed; the inner one comes from sendOrAsk() and means that the server wants an approval.
    std::optional<std::optional<Payment>> first =
        co_await guard(this, sendOrAsk(controller_, args), refreshOf(this, &PaymentDialog::reload));
    if (!self || !first) co_return;
    std::optional<Payment> paid = *first;
    if (!paid) {
        if (!route_ || route_->isClosing()) co_return;
        auto outcome = std::make_shared<Approved>();
        // Captures the watched pointer and not this, since the confirm call can finish after the
        // dialog is gone.
        outcome->reread = [self] {
            if (self) fireAndForget(self->reload());
        };
        const QPointer<PosController> controller = controller_;
        ApprovalDialog::RequestCall request = [controller, args]() -> QCoro::Task<QString> {
            if (!controller) throw StateError(QStringLiteral("no controller"));
            // The type id is present here: only approvable arguments lead to an approval, and
            // those require an id.
            return controller->payments().requestNoRevenueApproval(args.orderId, *args.typeId, args.amount,
                                                                   args.reason.value_or(QString()));
        };
        ApprovalDialog::ConfirmCall confirm = [controller, args, outcome](Approval approval) {
            return sendApproved(controller, args, std::move(approval), outcome);
        };
        const QString title = s.adminConfirmsCash();
        const QString text = s.noRevenueWhat(amount->format(), typeName(type));
        co_await ApprovalDialog::show(this, controller_, std::move(request), std::move(confirm), title, text);
        if (!self) co_return;
        if (outcome->recorded && !outcome->payment) {
            // the server holds this payment already, and the order was read again: offer a new one
            showOperationRecorded(this, *outcome->recorded);
            co_return;
        }
        // Neither a payment nor a recorded one: the approval dialog was left without a result, and
        // the order stays as it is.
        if (!outcome->payment) co_return;
        paid = outcome->payment;
    }
    if (!route_ || route_->isClosing()) co_return;
    // Uses the change the server put on the payment, not the hint computed from the fields, which
    // the reload below clears.
    if (paid->change && *paid->change > Money::zero) showInfo(this, s.changeIs(paid->change->format()));
    co_await reload();
    if (!self || !order_ || !route_ || route_->isClosing()) co_return;
    // Closes only when nothing is left. After 2000 paid of 5000 the dialog stays with 3000 in the
    // amount field, ready for the next part; a pending payment keeps it open as well.
    if (order_->due < Money(1) && order_->pending < Money(1)) closeWith(order_);
}

QCoro::Task<void> PaymentDialog::settle(bool confirm) {
    // A copy, so the id stays valid when order_ is replaced during the waits below.
    const std::optional<Payment> payment = pending();
    if (!payment || taking_ || !controller_ || controller_->busy()) co_return;
    const QPointer<PaymentDialog> self(this);
    // The same flag as in take(), so a take and a settlement cannot run at once.
    taking_ = true;
    sync();
    if (confirm) {
        co_await guard(this, controller_->payments().confirmPayment(payment->id, pendingReference_->edit()->text()));
        // The result of guard() is not looked at: after a failed confirmation the order is read
        // again too, and the dialog shows the state the server has.
        if (self && route_ && !route_->isClosing()) {
            co_await reload();
            if (self && order_ && order_->due < Money(1) && order_->pending < Money(1)) closeWith(order_);
        }
    } else {
        const Strings &s = Strings::of();
        const std::optional<QString> reason = co_await askReason(this, s.paymentFailed(), s.paymentFailedHint());
        // Without a reason nothing is sent, and the payment stays pending.
        if (self && reason && route_ && !route_->isClosing()) {
            co_await guard(this, controller_->payments().failPayment(payment->id, *reason));
            if (self && route_ && !route_->isClosing()) co_await reload();
        }
    }
    if (!self) co_return;
    taking_ = false;
    sync();
}

// ---- showing ----

void PaymentDialog::sync() {
    // Brings all widgets in line with the state and can be called at any time after build(). The
    // flag breaks the loop in which a widget changed here signals back into this method.
    if (syncing_) return;
    syncing_ = true;
    const Strings &s = Strings::of();
    const bool loaded = order_.has_value();
    loadingPage_->setVisible(!loaded && !loadFailure_);
    failedPage_->setVisible(!loaded && loadFailure_);
    loadedPage_->setVisible(loaded);
    if (!loaded) {
        if (loadFailure_) {
            // The error block is made at the first failure and only gets a new text after that.
            if (!loadError_) {
                loadError_ = new KaldroLoadError(*loadFailure_, [this] {
                    if (!loading_) fireAndForget(reload());
                }, QStringLiteral("retryPayment"));
                failedColumn_->addWidget(loadError_, 1);
            } else {
                loadError_->setText(*loadFailure_);
            }
        }
        syncing_ = false;
        return;
    }
    const Order &order = *order_;
    const bool busy = controller_ && controller_->busy();
    const bool dueOrPending = order.due > Money::zero || order.pending > Money::zero;
    title_->setText(dueOrPending ? s.howGuestPays() : s.orderPaid(order.title()));
    guestChoice_->setVisible(order.intendedPaymentMethod.has_value());
    if (order.intendedPaymentMethod) guestChoice_->setText(s.guestChose(order.channelLabel()));
    cashNote_->setVisible(order.showsCashChange());
    if (order.showsCashChange()) cashNote_->setAmounts(order.cashChangeFrom.value_or(QString()), order.due.toApi());

    const std::optional<Payment> waiting = pending();
    // At most one of the three blocks shows: a pending payment comes first, then taking, then the
    // paid notice.
    const bool takingBlocks = !waiting && order.canPay();
    takingBox_->setVisible(takingBlocks);
    paidNotice_->setVisible(!waiting && !order.canPay() && order.due <= Money::zero && order.pending <= Money::zero);
    pendingBox_->setVisible(waiting.has_value());

    if (takingBlocks) {
        syncSegments();
        const bool nr = noRevenue();
        const bool choosingNow = choosing();
        const bool inputs = !nr && !choosingNow;
        noRevenueHint_->setVisible(nr);
        adminConfirms_->setVisible(nr && chosen_->approvalRequired);
        // The limit is compared with the whole open sum: with a limit of 3000 the notice appears
        // at 3500 but not at 3000. It only informs; takeEnabled() does not depend on it.
        const bool overLimit = nr && chosen_->orderLimit && *chosen_->orderLimit < open();
        limitNotice_->setVisible(overLimit);
        reason_->setVisible(nr);
        if (nr) {
            noRevenueHint_->setText(s.noRevenueHint(open().format(), chosen_->categoryName));
            if (overLimit) limitNotice_->setTitle(s.typeOrderLimit(chosen_->orderLimit->format()));
        }
        employeeButton_->setVisible(payroll());
        employeeButton_->setLabel(employee_ ? s.employeeIs(employee_->fullName) : s.chooseEmployee());
        const std::optional<PaymentType> term = terminal();
        terminalHint_->setVisible(term.has_value());
        if (term) terminalHint_->setText(s.terminalHint(term->instruction));
        choosingHint_->setVisible(choosingNow);
        choosingHint_->setText(order.aggregatorOrder && !othersOpen_ ? s.aggregatorPaymentChoose() : s.otherTypesHint());
        amountBlock_->setVisible(inputs);
        reference_->setVisible(term && term->method != u"KASPI");
        if (inputs) {
            // The chips come before arrangeAmount(), which measures and shows the block they stand
            // in.
            syncChips();
            arrangeAmount();
            const std::optional<Money> change = changeHint();
            const QString changeText = change ? change->format() : s.none();
            changeBox_->setTexts(s.changeToGuest(), changeText);
            footChange_->setTexts(s.changeToGuest(), changeText);
        }
        // May put a new keypad in place of the old one, so it must run before the visibility is
        // set.
        syncKeypad();
        keypad_->setVisible(inputs);
    }

    if (waiting) {
        pendingNotice_->setTitle(waiting->label() + QStringLiteral(" \u00B7 ") + waiting->amount.format());
        pendingNotice_->setText(waiting->instruction.value_or(s.awaitingConfirmation()));
        const bool settleable = !busy && !taking_;
        // An empty handler leaves the button without an action while another operation is running.
        failButton_->setOnPressed(settleable ? [this] { fireAndForget(settle(false)); } : std::function<void()>());
        confirmButton_->setOnPressed(settleable ? [this] { fireAndForget(settle(true)); } : std::function<void()>());
        // The focus moves to the check number once for each pending payment. Without remembering
        // the id, each sync() would pull the focus back there.
        if (pendingShown_ != waiting->id) {
            pendingShown_ = waiting->id;
            pendingReference_->edit()->setFocus();
        }
    } else {
        pendingShown_.clear();
    }

    const bool can = canTake();
    take_->setVisible(can);
    take_->setLabel(takeLabel());
    take_->setOnPressed(takeEnabled() ? [this] { fireAndForget(take()); } : std::function<void()>());
    foot_->setVisible(can);
    footChange_->setVisible(!wide_ && can && cash() && !noRevenue() && !choosing());
    syncing_ = false;
}

// Money types each get a segment; the special ones share a single last segment, which opens their
// chips.
void PaymentDialog::syncSegments() {
    const Strings &s = Strings::of();
    const QList<PaymentType> offered = types();
    QList<KaldroSegment> segments;
    bool special = false;
    for (const PaymentType &type : offered) {
        if (type.money()) {
            segments.append(KaldroSegment{segmentValue(type), typeName(type), typeKey(type)});
        } else {
            special = true;
        }
    }
    if (special) segments.append(KaldroSegment{kOthers, s.otherTypes(), QStringLiteral("otherTypes")});
    // Keys and labels joined into one string to compare with the last one. sync() runs at each
    // keystroke, and the segments should be replaced only when one was added, removed, moved or
    // renamed.
    QString shape;
    for (const KaldroSegment &segment : segments) shape += segment.key + u'\n' + segment.label + u'\n';
    if (shape != segmentsShape_) {
        segmentsShape_ = shape;
        segments_->setSegments(segments);
    }
    segments_->setVisible(!segments.isEmpty());
    // Stays invalid when nothing is chosen, so that no segment is marked.
    QVariant selected;
    if (othersOpen_) {
        selected = kOthers;
    } else if (chosen_ && chosen_->money()) {
        selected = segmentValue(*chosen_);
    }
    segments_->setSelected(selected);

    // the special types, while the other-types segment is open
    QList<PaymentType> specials;
    for (const PaymentType &type : offered)
        if (!type.money()) specials.append(type);
    // The chips are made again only when the number, the order or the values of the special types
    // change; labels, selection and handlers are refreshed below in either case.
    if (typeChips_.size() != specials.size() ||
        !std::equal(typeChips_.cbegin(), typeChips_.cend(), specials.cbegin(), [](TillChip *chip, const PaymentType &t) {
            return chip->objectName() == QStringLiteral("type-") + segmentValue(t);
        })) {
        qDeleteAll(typeChips_);
        typeChips_.clear();
        QList<QWidget *> items;
        for (const PaymentType &type : specials) {
            auto *chip = new TillChip(typeName(type));
            addKey(chip, QStringLiteral("type-") + segmentValue(type));
            typeChips_.append(chip);
            items.append(chip);
        }
        // Must follow the deletion above, because the row still lists the deleted chips until now.
        specialChips_->setItems(items);
    }
    bool uncombinable = false;
    for (int i = 0; i < specials.size(); ++i) {
        const PaymentType type = specials.at(i);
        TillChip *chip = typeChips_.at(i);
        chip->setLabel(typeName(type));
        chip->setSelected(chosen_ && segmentValue(*chosen_) == segmentValue(type) && !chosen_->money());
        // A type that cannot be combined has to pay the whole order, so its chip loses its action
        // once a part is paid or pending.
        const bool blocked = !type.combinable && paidPart();
        uncombinable = uncombinable || !type.combinable;
        chip->setOnTap(blocked ? std::function<void()>() : [this, type] { choose(type); });
    }
    specialChips_->setVisible(othersOpen_ && !specials.isEmpty());
    notCombinable_->setVisible(othersOpen_ && paidPart() && uncombinable);
}

void PaymentDialog::syncChips() {
    const QList<Money> quick = quickAmounts(amount_->edit()->text(), open());
    // The suggestions depend on the amount and the open sum, not on the received sum. Tapping a
    // suggestion therefore leaves the list unchanged, and the tapped chip is not deleted while its
    // own handler is running.
    if (quick != quickShown_ || quickChips_.isEmpty() != quick.isEmpty() || chips_->children().isEmpty()) {
        quickShown_ = quick;
        qDeleteAll(quickChips_);
        quickChips_.clear();
        QList<QWidget *> items{wholeRestChip_, noChangeChip_};
        for (const Money amount : quick) {
            auto *chip = new TillChip(amount.format(), [this, amount] {
                // The suggestions are whole tenge, so the division drops nothing: 400000 tiyn
                // becomes "4000".
                tendered_->edit()->setText(QString::number(amount.tiyn() / 100));
                keypadOnAmount_ = false;
                fresh_ = true;
                sync();
            });
            addKey(chip, QStringLiteral("given-") + QString::number(amount.tiyn() / 100));
            quickChips_.append(chip);
            items.append(chip);
        }
        chips_->setItems(items);
    }
    const std::optional<Money> amount = Money::tryInput(amount_->edit()->text());
    const std::optional<Money> given = Money::tryInput(tendered_->edit()->text());
    noChangeChip_->setSelected(amount && given && *amount == *given);
    // quickChips_ and quickShown_ are filled together in the same order, so one index serves both.
    for (int i = 0; i < quickChips_.size(); ++i) quickChips_.at(i)->setSelected(given && *given == quickShown_.at(i));
}

// Keys are 52 high, or lower when the dialog is short: 48 on a tablet whose window is at least 800
// high, otherwise 42. The height is given to the keypad when it is made, so a change means a new
// keypad.
void PaymentDialog::syncKeypad() {
    double height = 52;
    if (short_) {
        const bool tablet = controller_ && controller_->screenMode().mode() == PosScreenMode::tablet;
        height = tablet && window() && window()->height() >= 800 ? 48 : 42;
    }
    if (keypad_->keyHeight() == height) return;
    auto *next = new KaldroKeypad([this](const QString &k) { key(k); }, height, [this] { clearTyped(); });
    // replaceWidget() hands back the layout item of the old keypad, which is then ours to delete;
    // the old keypad itself is not deleted by it.
    delete takingColumn_->replaceWidget(keypad_, next);
    // Deleted later and not at once, because this can run inside a key press of that very keypad:
    // the key sets the text, and the text change calls sync(). It is hidden meanwhile so that it
    // does not show beside the new one.
    keypad_->deleteLater();
    keypad_->hide();
    keypad_ = next;
}

// Builds the panel anew from order_. Only apply() calls it, so the summary changes with a loaded
// order and not with what is typed.
void PaymentDialog::rebuildSummary() {
    using namespace kaldro::layouting;
    if (!order_) return;
    const Strings &s = Strings::of();
    const Order &order = *order_;
    // Spacers and stretches have no widget, so only the item is deleted for them.
    while (QLayoutItem *item = summaryColumn_->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    auto *kind = text(secondaryStyle(true));
    kind->setText(order.typeLabel() + QStringLiteral(" \u00B7 ") + s.positions(int(order.items.size())));
    summaryColumn_->addWidget(kind);
    auto *title = text([](const ThemeData &d) { return d.type.headlineSmall.withWeight(700); });
    title->setText(order.title());
    summaryColumn_->addWidget(title);
    const KaldroText::Style body = [](const ThemeData &d) { return d.type.bodyMedium; };
    for (const OrderItem &item : order.items) {
        auto *row = new QWidget;
        auto *name = text(body);
        name->setText(item.quantity >= 2 ? item.title() + QStringLiteral(" \u00D7 ") + QString::number(item.quantity)
                                         : item.title());
        QStringList extras;
        for (const QString &modifier : item.modifierNames) extras.append(QStringLiteral("+ ") + modifier);
        extras.append(item.componentNames);
        KaldroText *more = nullptr;
        if (!extras.isEmpty()) {
            more = text(secondaryStyle(true));
            more->setText(extras.join(QStringLiteral(" \u00B7 ")));
        }
        auto *total = new KaldroText(item.lineTotal.format(), body);
        total->setAlignment(Qt::AlignRight | Qt::AlignTop);
        Row{.spacing = 12,
            .margins = {0, 2, 0, 2},
            .items = {Cell{.item = Column{.spacing = 2, .items = {name, more}}, .stretch = 1},
                      Cell{.item = total, .align = Qt::AlignTop}}}
            .attachTo(row);
        summaryColumn_->addWidget(row);
    }
    summaryColumn_->addWidget(divider());
    summaryColumn_->addWidget(amountRow(s.subtotal(), order.subtotal.format(), body));
    const KaldroText::Style success = [](const ThemeData &d) {
        return d.type.bodyMedium.withColor(d.kaldro.success.foreground);
    };
    for (const OrderDiscount &discount : order.discounts) {
        // For a manual discount the typed reason is put into a phrase; for other kinds the reason
        // already serves as the label.
        const QString label = discount.kind == u"MANUAL" ? s.discountWhy(discount.reason) : discount.reason;
        // A discount by percent shows both figures: 10 percent gives a minus, "10 % (" and then
        // the amount with the closing bracket.
        const QString value = discount.percent ? QStringLiteral("\u2212") + *discount.percent + QStringLiteral(" % (") +
                                                     discount.amount.format() + u')'
                                               : QStringLiteral("\u2212") + discount.amount.format();
        summaryColumn_->addWidget(amountRow(label, value, success));
    }
    if (order.orderType == u"DELIVERY")
        summaryColumn_->addWidget(amountRow(
            s.delivery(), order.aggregatorCourier() ? s.aggregatorCourierDelivers() : order.deliveryFee.format(), body));
    summaryColumn_->addWidget(amountRow(s.total(), order.total.format(), [](const ThemeData &d) {
        return d.type.titleLarge.withWeight(700);
    }));
    if (!order.payments.isEmpty()) {
        summaryColumn_->addWidget(divider());
        summaryColumn_->addWidget(new KaldroSectionLabel(s.taken()));
        // Lists all payments of the order, including those that did not succeed; the badge tells
        // them apart.
        for (const Payment &payment : order.payments) {
            auto *content = new QWidget;
            auto *name = text([](const ThemeData &d) { return d.type.bodyMedium.withWeight(600); });
            name->setText(payment.paymentTypeName.value_or(s.paymentMethod(payment.method)) +
                          QStringLiteral(" \u00B7 ") + payment.amount.format());
            std::vector<Item> lines{name};
            QStringList notes;
            if (payment.externalRef) notes.append(s.terminalCheck(*payment.externalRef));
            if (payment.reason) notes.append(*payment.reason);
            if (payment.change && *payment.change > Money::zero) notes.append(s.changeLower(payment.change->format()));
            for (const QString &note : notes) {
                auto *line = text(secondaryStyle(true));
                line->setText(note);
                lines.push_back(line);
            }
            // A state other than succeeded or pending is shown as a problem.
            const KaldroStatus status = payment.status == u"SUCCEEDED" ? KaldroStatus::success
                                        : payment.status == u"PENDING" ? KaldroStatus::attention
                                                                       : KaldroStatus::problem;
            Row{.spacing = 10,
                .items = {Cell{.item = Column{.spacing = 2, .items = lines}, .stretch = 1},
                          Cell{.item = new StatusBadge(status, s.paymentState(payment.status)), .align = Qt::AlignTop}}}
                .attachTo(content);
            auto *card = new KaldroCard(content, QMargins(12, 10, 12, 10));
            addKey(card, QStringLiteral("payment-") + payment.id);
            summaryColumn_->addWidget(card);
        }
    }
    summaryColumn_->addSpacing(6);
    // Shows the due sum without taking off what is pending: with 5000 due and 2000 pending it says
    // 5000, while the amount field offers 3000.
    if (order.due > Money::zero || order.pending > Money::zero) {
        auto *box = new KaldroBox(
            [](const ThemeData &d) { return KaldroBox::Look{.fill = d.kaldro.attention.background, .radius = 14}; });
        auto *leftLabel = new KaldroText(s.leftToTake(), [](const ThemeData &d) {
            return d.type.labelLarge.withColor(d.kaldro.attention.foreground);
        });
        auto *due = new KaldroText(order.due.format(), [](const ThemeData &d) {
            return d.type.headlineSmall.withWeight(700).withColor(d.kaldro.attention.foreground);
        });
        addKey(due, QStringLiteral("paymentDue"));
        Column{.spacing = 2, .margins = {14, 12, 14, 12}, .items = {leftLabel, due}}.attachTo(box);
        summaryColumn_->addWidget(box);
    } else {
        summaryColumn_->addWidget(new KaldroNotice(KaldroStatus::success, s.paidInFull(), std::nullopt, KaldroIcon::check()));
    }
    auto *hint = text(secondaryStyle(true));
    hint->setText(s.splitPaymentHint());
    summaryColumn_->addWidget(hint);
    // Takes up the spare height at the bottom, so the rows stay together at the top.
    summaryColumn_->addStretch(1);
}

}  // namespace tolvu
