/*
 * Shows the shift's orders as a filtered list, with an order card beside it when the window is
 * wide enough. load() fetches into orders_; sync() then works out from orders_ and query_ what is
 * shown and what each tab counts, and goes on to placeRows() and syncCard(). Filters and search
 * change query_ and call sync() without fetching. shownOrders_ points into orders_, so it has to
 * be rebuilt whenever that list is replaced. Rows are reused through parked_, and a row compares
 * its newly computed Look with the last one to find what changed.
 */
#include "till/ui/orders/orders_screen.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/state/screen_mode.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/order_entry/more_menu.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/orders/order_status.h"
#include "till/ui/orders/payment_report_dialog.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/i18n/guest_order_labels.h"
#include "ui_kit/i18n/kaldro_format.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/themed.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <span>

namespace tolvu {

using kaldro::KaldroStatus;
using kaldro::KaldroText;
using kaldro::ThemeData;

// ---- the status rules ----

QString ordersFilterName(OrdersFilter filter) {
    // The names serve as keys for the tab texts and as the end of the tabs' object names, such as
    // filter-ready. The return after the switch covers a value cast from an integer that matches
    // no enumerator.
    switch (filter) {
        case OrdersFilter::all:
            return QStringLiteral("all");
        case OrdersFilter::active:
            return QStringLiteral("active");
        case OrdersFilter::ready:
            return QStringLiteral("ready");
        case OrdersFilter::done:
            return QStringLiteral("done");
        case OrdersFilter::cancelled:
            return QStringLiteral("cancelled");
    }
    return QStringLiteral("all");
}

// An unlisted status lands in active, so an order in an unfamiliar state stays in view among the
// work to be done. RETURNED counts as done here although orderStatusColor paints it as a problem.
OrdersFilter orderBucket(const QString &status) {
    if (status == u"CANCELLED") return OrdersFilter::cancelled;
    if (status == u"COMPLETED" || status == u"DELIVERED" || status == u"RETURNED") return OrdersFilter::done;
    if (status == u"READY_FOR_PICKUP") return OrdersFilter::ready;
    return OrdersFilter::active;
}

// An order with preorderStartAt belongs to no tab of its own: it is found under all and counted
// there, whatever its status.
std::optional<OrdersFilter> orderTabOf(const OrderSummary &summary) {
    if (summary.preorderStartAt) return std::nullopt;
    return orderBucket(summary.status);
}

// Orders with a due time come first, the earliest at the top, and those without follow. Two
// without one compare as equal both ways, which sorting needs of a strict order and which lets
// stable_sort leave them as they came.
bool byDue(const OrderSummary &a, const OrderSummary &b) {
    if (a.dueAt && b.dueAt) return *a.dueAt < *b.dueAt;
    return a.dueAt.has_value() && !b.dueAt.has_value();
}

namespace {
QString digitsOf(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c.isDigit()) out.append(c);
    return out;
}
}  // namespace

// The filters that are set must hold together; an unset one lets everything through. UNPAID is not
// a payment type id: it asks for orders with no payment type recorded and does not look at
// paymentStatus.
bool ordersMatch(const OrderSummary &order, const OrdersQuery &query) {
    if (query.source && order.source != *query.source) return false;
    if (query.type && order.orderType != *query.type) return false;
    if (query.payment) {
        if (*query.payment == u"UNPAID" ? !order.paymentTypeIds.isEmpty()
                                        : !order.paymentTypeIds.contains(*query.payment))
            return false;
    }
    const QString q = query.search.trimmed();
    // The number is matched as text anywhere in it, so 12 finds 12, 112 and 120.
    if (q.isEmpty() || QString::number(order.number).contains(q)) return true;
    const QString d = digitsOf(q);
    // Fewer than three digits are not tried against phones, where they would match very many. Both
    // sides are cut to digits first: 701-12 becomes 70112 and is found in +7 (701) 123, which
    // becomes 7701123.
    if (d.size() < 3) return false;
    return digitsOf(order.customerPhone.value_or(QString())).contains(d);
}

namespace {
// The board's view over the list without copying an order: what it shows points into it.
struct ViewOf {
    // Valid only while the list given to viewOf is neither changed nor destroyed.
    QList<const OrderSummary *> shown;
    QMap<OrdersFilter, int> counts;
};

// The tab is left out of the match, so the counts tell how many orders each tab would show under
// the other filters. With five matching orders, one of them with preorderStartAt, all counts 5 and
// the other tabs together 4.
ViewOf viewOf(const QList<OrderSummary> &orders, const OrdersQuery &query) {
    ViewOf view;
    for (OrdersFilter f : kOrdersFilters) view.counts[f] = 0;
    for (const OrderSummary &o : orders) {
        if (!ordersMatch(o, query)) continue;
        ++view.counts[OrdersFilter::all];
        const std::optional<OrdersFilter> tab = orderTabOf(o);
        if (tab) ++view.counts[*tab];
        if (query.tab == OrdersFilter::all || tab == query.tab) view.shown.append(&o);
    }
    if (query.tab == OrdersFilter::active)
        std::stable_sort(view.shown.begin(), view.shown.end(),
                         [](const OrderSummary *a, const OrderSummary *b) { return byDue(*a, *b); });
    return view;
}
}  // namespace

OrdersView ordersView(const QList<OrderSummary> &orders, const OrdersQuery &query) {
    const ViewOf of = viewOf(orders, query);
    OrdersView view{.shown = {}, .counts = of.counts};
    view.shown.reserve(of.shown.size());
    for (const OrderSummary *o : of.shown) view.shown.append(*o);
    return view;
}

// ---- a row ----

namespace {

constexpr int kRowRadius = 16;
constexpr int kLateBar = 6;

// The row's rounded frame; the border thickens for the order in the card while the content
// stays put, because the padding shrinks by as much.
// A frame change (the row coming into the card or leaving it) moves over 100 ms.
class RowFrame final : public QWidget {
public:
    // shown_ is how far the frame has moved towards its in-card look, from 0 to 1, while target_
    // is where it will end. The frame lets the mouse through so that presses reach the OrderRow
    // around it.
    RowFrame(bool unopened, bool shown, bool late)
        : unopened_(unopened), shown_(shown ? 1 : 0), target_(shown), late_(late) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // the row places its parts by its width, and pad sets the margins
        grid_ = kaldro::layouting::Grid{.columnSpacing = 10, .rowSpacing = 6}.attachTo(this);
        pad(shown);
        motion_ = new QVariantAnimation(this);
        motion_->setEasingCurve(kaldro::KaldroMotion::curve());
        connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            shown_ = value.toDouble();
            update();
        });
    }
    QGridLayout *grid() const { return grid_; }
    QVariantAnimation *motion() const { return motion_; }
    // A row taken over by another order shows its frame at once.
    void setShown(bool shown, bool moving = true) {
        target_ = shown;
        pad(shown);
        motion_->stop();
        const int ms = moving ? kaldro::KaldroMotion::of(this, kaldro::KaldroMotion::kControlMs) : 0;
        // Without motion the end state is set directly. Otherwise the run starts from the present
        // shown_, so a change reversed halfway, at 0.5 say, turns back from there without a jump.
        // The stop above keeps an earlier run from writing shown_ afterwards.
        if (ms == 0) {
            shown_ = shown ? 1 : 0;
            update();
            return;
        }
        motion_->setDuration(ms);
        motion_->setStartValue(shown_);
        motion_->setEndValue(shown ? 1.0 : 0.0);
        motion_->start();
    }

    void setMarks(bool unopened, bool late) {
        unopened_ = unopened;
        late_ = late;
        pad(target_);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
        const QColor fill = unopened_ ? t.palette.soft : t.neutrals.surface;
        const QColor rest = unopened_ ? t.palette.color : t.neutrals.line;
        const QColor &to = t.palette.color;
        // Blends from the resting value to the in-card one: at 0.5 the border is 1.5 wide and its
        // colour midway between the two.
        const auto mix = [this](double a, double b) { return a + (b - a) * shown_; };
        const QColor colour = QColor::fromRgbF(float(mix(rest.redF(), to.redF())), float(mix(rest.greenF(), to.greenF())),
                                               float(mix(rest.blueF(), to.blueF())), float(mix(rest.alphaF(), to.alphaF())));
        kaldro::paintBox(p, rect(), fill, kRowRadius, kaldro::Border{.width = mix(1, 2), .color = colour});
        if (late_) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
            p.setClipPath(clip);
            p.fillRect(QRect(0, 0, kLateBar, height()), t.problem.foreground);
        }
    }

private:
    // the padding shrinks as the border thickens, so the content stays put; the late bar is
    // drawn over the frame and moves nothing
    void pad(bool shown) {
        // 14 plus a border of 1 and 13 plus one of 2 both come to 15 from the edge.
        const int pad = shown ? 13 : 14;
        grid_->setContentsMargins(pad, pad, pad, pad);
    }
    bool unopened_;
    double shown_;
    bool target_;
    bool late_;
    QGridLayout *grid_;
    QVariantAnimation *motion_;
};

// A row is a button to assistive tools, and selected while its order is in the card.
class OrderRowAccessible final : public QAccessibleWidget {
public:
    explicit OrderRowAccessible(OrderRow *row) : QAccessibleWidget(row, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const OrderRow *>(widget())->shownInCard();
        return s;
    }
};

// Qt offers an installed factory the class name and the object, and null means that this one does
// not serve it. The cast relies on the name having matched.
QAccessibleInterface *orderRowAccessible(const QString &key, QObject *object) {
    if (key == QLatin1StringView(OrderRow::staticMetaObject.className()) && object && object->isWidgetType())
        return new OrderRowAccessible(static_cast<OrderRow *>(object));
    return nullptr;
}

QWidget *column(std::initializer_list<QWidget *> items, int gap, Qt::Alignment align = {}) {
    auto *box = new QWidget;
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    std::vector<kaldro::layouting::Item> cells;
    for (QWidget *w : items) cells.push_back(kaldro::layouting::Cell{.item = w, .align = align});
    kaldro::layouting::Column{.spacing = gap, .items = cells}.attachTo(box);
    return box;
}

}  // namespace

// Makes the parts empty, hands them to a frame, places them and then calls setOrder to fill them.
// That call has to come last because it writes to the parts, and since look_ is still empty it
// sets them all.
OrderRow::OrderRow(const PosController &controller, const OrderSummary &o, bool shown, QWidget *parent)
    : KaldroPressable(parent), controller_(controller), shown_(shown) {
    setBorderRadius(kRowRadius);
    static const bool announced = [] {
        QAccessible::installFactory(orderRowAccessible);
        return true;
    }();
    Q_UNUSED(announced);

    // Every part a row can show is made once; an order shows the ones it needs, so that a
    // row can take another order without being made again.
    const auto attention = [](const ThemeData &d) { return d.kaldro.attention.foreground; };
    training_ = plainText(QString(), bodyStyle(13, 700, attention));
    numberText_ = plainText(QString(), bodyStyle(18, 700));
    due_ = plainText(QString(), bodyStyle(20, 800));
    countdown_ = plainText(QString(), bodyStyle(13, 400, mutedInk));
    number_ = column({training_, numberText_, due_, countdown_}, 2);

    auto *tags = new QWidget;
    tags->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *flow = new kaldro::KaldroFlowLayout(tags, 6, 4);
    newTag_ = new kaldro::StatusBadge(KaldroStatus::info, QString());
    newTag_->setLook([](const ThemeData &d) {
        return kaldro::KaldroBox::Look{
            .fill = d.kaldro.palette.soft, .radius = 8, .border = {.width = 1, .color = d.kaldro.palette.color}};
    });
    newTag_->label()->setStyle(bodyStyle(12, 700, [](const ThemeData &d) { return d.kaldro.palette.onSoft; }));
    sourceTag_ = new kaldro::KaldroTag(QString());
    preTag_ = new kaldro::KaldroTag(QString());
    typeLine_ = plainText(QString(), bodyStyle(14, 500));
    for (QWidget *w : {static_cast<QWidget *>(newTag_), static_cast<QWidget *>(sourceTag_),
                       static_cast<QWidget *>(preTag_), static_cast<QWidget *>(typeLine_)})
        flow->addWidget(w);
    cashLine_ = new DotBadge(KaldroStatus::attention, QString());
    payLine_ = new DotText(QString(), bodyStyle(13, 400, mutedInk));
    payLine_->setTextFormat(Qt::PlainText);
    comment_ = plainText(QString(), bodyStyle(13, 400));
    placed_ = plainText(QString(), bodyStyle(12, 400, mutedInk));
    details_ = column({tags, cashLine_, payLine_, comment_, placed_}, 4);

    total_ = plainText(QString(), bodyStyle(17, 700));
    total_->setAlignment(Qt::AlignRight);
    stage_ = new DotBadge(KaldroStatus::neutral, QString());
    waiting_ = new kaldro::StatusBadge(KaldroStatus::attention, QString());
    status_ = column({total_, stage_, waiting_}, 6, Qt::AlignRight);

    auto *frame = new RowFrame(false, shown, false);
    body_ = frame;
    number_->setParent(frame);
    details_->setParent(frame);
    status_->setParent(frame);
    // Done after the three blocks have joined the frame, so that the search reaches their labels
    // and badges too; a part left out could take presses meant for the row.
    for (QWidget *w : frame->findChildren<QWidget *>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    oneLine_ = false;  // so that the first arrange places the blocks
    arrange(1000);
    setChild(frame);
    setOrder(o, shown);
}

// Gathers what the row displays as plain values and touches no widget, so setOrder can compare it
// with the look before. The clock is read once for the whole look, and since minutes are part of
// it, an unchanged order can give a new look as time passes.
OrderRow::Look OrderRow::lookOf(const OrderSummary &o) const {
    const Strings &s = Strings::of();
    const kaldro::KaldroStrings &common = s.common();
    const QDateTime now = tillClock();
    Look look;
    look.number = o.number;
    const QString n = QString::number(o.number);
    look.name = o.training ? s.training() + QStringLiteral(" \u2116 ") + n : QStringLiteral("\u2116 ") + n;
    if (o.training) look.training = s.training();

    const bool site = o.source != u"POS";
    look.unopened = controller_.lists().isUnopenedSiteOrder(o);
    const bool dueShown = o.dueAt && isActiveOrderStatus(o.status) && o.status != u"DRAFT";
    const qint64 since = o.dueAt ? wholeMinutesSince(*o.dueAt, now) : 0;
    // Late begins with a full minute past: at 59 s since is 0 and the row still says due in 0, at
    // 60 s it is 1. With 20 minutes to go since is -20, and the sign is turned for dueIn.
    look.late = dueShown && since >= 1;
    if (o.dueAt) {
        look.due = s.dueBy(hhmm(*o.dueAt));
        if (dueShown)
            look.countdown = look.late ? s.dueLate(int(since)) : s.dueIn(int(-wholeMinutesSince(*o.dueAt, now)));
    }

    if (look.unopened) look.unopenedText = s.newSiteOrder();
    look.source = o.aggregatorOrder ? o.aggregatorOrder->label(s) : kaldro::orderSourceLabel(o.source, common);
    if (o.timing == u"PREORDER") look.preorder = s.preorderTag();
    look.typeLine = s.orderType(o.orderType) + QStringLiteral(" \u00B7 ") + s.positionsShort(int(o.itemCount));
    // An unpaid cash order from outside the till that carries cashChangeFrom gets the cash line in
    // place of the whole pay line, so payment status and phone are not shown then.
    const bool cashChange =
        site && o.cashChangeFrom && o.intendedPaymentMethod == u"CASH" && o.paymentStatus != u"PAID";
    if (cashChange) {
        const QString cash =
            kaldro::guestPaymentLabel(QStringLiteral("CASH"), o.orderType, false, common).value_or(QString());
        const std::optional<qint64> from = kaldro::tiyn(*o.cashChangeFrom);
        const QString change = common.changeFrom(from ? kaldro::tenge(*from) : *o.cashChangeFrom).toLower();
        look.cash = cash + QStringLiteral(" \u00B7 ") + change;
    } else {
        QStringList parts;
        if (site) {
            if (const auto method =
                    kaldro::guestPaymentLabel(o.intendedPaymentMethod, o.orderType, o.paymentStatus == u"PAID", common))
                parts << *method;
        }
        parts << s.paymentStatus(o.paymentStatus);
        if (o.customerPhone) parts << kaldro::KaldroFormat::phone(*o.customerPhone);
        look.pay = parts.join(QStringLiteral(" \u00B7 "));
    }
    if (site && o.comment && !o.comment->isEmpty())
        look.comment = QStringLiteral("\u00AB") + *o.comment + QStringLiteral("\u00BB");
    const QDateTime created = o.createdAt.toLocalTime();
    const std::optional<QString> day =
        created.date() == now.date() ? std::nullopt : std::optional<QString>(created.toString(QStringLiteral("dd.MM")));
    look.placed = s.placedAt(day, hhmm(created));

    look.total = o.total.format();
    look.stage = o.preorderStartAt && o.status != u"DRAFT" ? s.waitingStart(hhmm(*o.preorderStartAt)) : o.stageLabel(s);
    look.stageColour = orderStatusColor(o.status);
    if (o.awaitingAcceptSince) {
        // The same threshold as in waitingBadge, kept here as a colour and a text because the row
        // reuses one badge; a change of the rule has to be made in both places.
        const bool long_ = wholeMinutesSince(*o.awaitingAcceptSince, now) >= controller_.catalogue().lateAfterMinutes();
        look.waiting = {long_ ? KaldroStatus::problem : KaldroStatus::attention,
                        long_ ? s.waitsLong() : s.awaitingAccept()};
    }
    return look;
}

namespace {
// Sets a text only when it changed, so that an unchanged label is not laid out again.
void say(KaldroText *label, const std::optional<QString> &text) {
    // An absent text hides the label and leaves the old words in it. The comparison is with the
    // label itself, so what it held while hidden cannot mislead it.
    label->setVisible(text.has_value());
    if (text && label->text() != *text) label->setText(*text);
}
}  // namespace

// The frame is brought up to date before the looks are compared, because being in the card is not
// part of the Look and the early return would skip it. other tells whether the row is being taken
// over by another order, in which case the frame does not animate.
void OrderRow::setOrder(const OrderSummary &o, bool shown) {
    const bool other = o.id != id_;
    id_ = o.id;
    setShownInCard(shown, !other);
    Look next = lookOf(o);
    if (look_ && *look_ == next) return;
    // On the first call was is a default Look, which might happen to equal parts of next, so first
    // forces those parts to be written.
    const Look was = look_.value_or(Look{});
    const bool first = !look_;
    const QString n = QString::number(next.number);
    // Object names carry the order number, so a row that takes another order must be renamed, or a
    // search by name would find the wrong one.
    if (first || next.number != was.number) {
        setObjectName(QStringLiteral("order-") + n);
        training_->setObjectName(QStringLiteral("training-") + n);
        due_->setObjectName(QStringLiteral("due-") + n);
        countdown_->setObjectName(QStringLiteral("dueIn-") + n);
        newTag_->setObjectName(QStringLiteral("new-") + n);
        sourceTag_->setObjectName(QStringLiteral("source-") + n);
        preTag_->setObjectName(QStringLiteral("preorderTag-") + n);
        placed_->setObjectName(QStringLiteral("placed-") + n);
        details_->setObjectName(QStringLiteral("details-") + n);
        stage_->setObjectName(QStringLiteral("stage-") + n);
        waiting_->setObjectName(QStringLiteral("waiting-") + n);
    }
    if (first || next.name != was.name) setAccessibleName(next.name);
    say(training_, next.training);
    say(numberText_, QStringLiteral("\u2116 ") + n);
    if (first || next.late != was.late) {
        due_->setStyle(next.late ? bodyStyle(20, 800, problemInk) : bodyStyle(20, 800));
        countdown_->setStyle(next.late ? bodyStyle(13, 700, problemInk) : bodyStyle(13, 400, mutedInk));
    }
    say(due_, next.due);
    say(countdown_, next.countdown);

    newTag_->setVisible(next.unopenedText.has_value());
    if (next.unopenedText && (first || next.unopenedText != was.unopenedText)) newTag_->setText(*next.unopenedText);
    if (first || next.source != was.source) sourceTag_->setText(next.source);
    preTag_->setVisible(next.preorder.has_value());
    if (next.preorder && (first || next.preorder != was.preorder)) preTag_->setText(*next.preorder);
    say(typeLine_, next.typeLine);
    cashLine_->setVisible(next.cash.has_value());
    if (next.cash && (first || next.cash != was.cash)) cashLine_->setSourceText(*next.cash);
    // The cash and pay lines exclude each other. A look with cash leaves pay empty, so when an
    // order goes back to the pay line the comparison sees a difference and sets the text again.
    payLine_->setVisible(!next.cash);
    if (!next.cash && (first || next.pay != was.pay)) payLine_->setSourceText(next.pay);
    say(comment_, next.comment);
    say(placed_, next.placed);

    say(total_, next.total);
    if (first || next.stageColour != was.stageColour) stage_->setStatus(next.stageColour);
    if (first || next.stage != was.stage) stage_->setSourceText(next.stage);
    waiting_->setVisible(next.waiting.has_value());
    if (next.waiting && (first || next.waiting != was.waiting)) {
        waiting_->setStatus(next.waiting->first);
        waiting_->setText(next.waiting->second);
    }

    auto *frame = static_cast<RowFrame *>(body_);
    frame->setObjectName(next.late ? QStringLiteral("late-") + n : QString());
    if (first || next.late != was.late || next.unopened != was.unopened) frame->setMarks(next.unopened, next.late);
    late_ = next.late;
    unopened_ = next.unopened;
    look_ = std::move(next);
}
void OrderRow::setShownInCard(bool shown, bool moving) {
    // A call that changes nothing ends here, so assistive tools hear of real changes alone. shown_
    // is set before the event goes out, because OrderRowAccessible answers from it.
    if (shown == shown_) return;
    shown_ = shown;
    static_cast<RowFrame *>(body_)->setShown(shown, moving);
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QVariantAnimation *OrderRow::frameMotion() const { return static_cast<RowFrame *>(body_)->motion(); }

void OrderRow::arrange(int width) {
    const double scale = kaldro::uiScale(this);
    // One line needs 420 scaled units inside the two paddings of 14: at scale 1 a row of 448 gets
    // it and one of 447 does not.
    const bool oneLine = width - 28 >= 420 * scale;
    // The blocks are placed again only when the form changes; an empty grid means the first call,
    // which must place them even if the form matches.
    if (oneLine == oneLine_ && body_->layout()->count() > 0) return;
    oneLine_ = oneLine;
    auto *grid = static_cast<RowFrame *>(body_)->grid();
    grid->removeWidget(number_);
    grid->removeWidget(details_);
    grid->removeWidget(status_);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 0);
    // setFixedWidth in the one-line form sets both limits, so both are lifted before the form is
    // chosen anew.
    number_->setMinimumWidth(0);
    number_->setMaximumWidth(QWIDGETSIZE_MAX);
    if (oneLine) {
        number_->setFixedWidth(int(std::round(118 * scale)));
        status_->setMaximumWidth(int(width * 0.4));
        grid->addWidget(number_, 0, 0, Qt::AlignTop);
        grid->addWidget(details_, 0, 1, Qt::AlignTop);
        grid->addWidget(status_, 0, 2, Qt::AlignTop | Qt::AlignRight);
        grid->setColumnStretch(1, 1);
    } else {
        status_->setMaximumWidth(QWIDGETSIZE_MAX);
        grid->addWidget(number_, 0, 0, Qt::AlignTop);
        grid->addWidget(status_, 0, 1, Qt::AlignTop | Qt::AlignRight);
        grid->addWidget(details_, 1, 0, 1, 2);
        grid->setColumnStretch(1, 1);
    }
}

// A layout may ask for the height at a width the row does not have yet, and the answer depends on
// which form fits, so the blocks are arranged for the asked width first. The cast is what lets a
// const question do that.
int OrderRow::heightForWidth(int width) const {
    const_cast<OrderRow *>(this)->arrange(width);
    return KaldroPressable::heightForWidth(width);
}

QSize OrderRow::sizeHint() const { return KaldroPressable::sizeHint(); }

void OrderRow::paintContent(QPainter &) {}

void OrderRow::resizeEvent(QResizeEvent *event) {
    arrange(width());
    KaldroPressable::resizeEvent(event);
}

// ---- the board ----

namespace {
constexpr const char *kSources[] = {"POS", "WEB", "APP", "AGGREGATOR"};
constexpr const char *kTypes[] = {"DELIVERY", "PICKUP", "DINE_IN"};

KaldroText *caption(std::function<QString(const Strings &)> say) {
    auto *label = new SayText(std::move(say), bodyStyle(13, 500, mutedInk));
    return label;
}

// One entry of the payment menu: its label, and a check mark on the current filter.
class PaymentEntry final : public kaldro::KaldroPressable {
public:
    PaymentEntry(QString label, bool current, QWidget *parent)
        : KaldroPressable(parent), label_(std::move(label)), current_(current) {
        setBorderRadius(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const auto d = ThemeData::of(this);
        // 64 is the 48 left of the text, where the check mark sits from 14 to 38, plus 16 on the
        // right; paintContent uses the same figures.
        const double w = QFontMetricsF(d->type.bodyLarge.font(kaldro::uiScale(this))).horizontalAdvance(label_);
        return QSize(int(std::ceil(w)) + 64, 48);
    }
    QSize minimumSizeHint() const override { return QSize(160, 48); }

protected:
    void paintContent(QPainter &p) override {
        const auto d = ThemeData::of(this);
        p.setFont(d->type.bodyLarge.font(kaldro::uiScale(this)));
        p.setPen(d->kaldro.neutrals.ink);
        p.drawText(QRectF(48, 0, width() - 64, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
        if (current_) kaldro::KaldroIcon::check().paint(p, QRectF(14, 12, 24, 24), d->kaldro.palette.color);
    }

private:
    QString label_;
    bool current_;
};
}  // namespace

OrdersScreen::OrdersScreen(PosController &controller, bool embedded, Loaded loaded,
                           std::chrono::milliseconds refreshPeriod, QWidget *parent)
    : QWidget(parent),
      controller_(controller),
      embedded_(embedded),
      loaded_(std::move(loaded)),
      period_(refreshPeriod),
      timer_(new QTimer(this)) {
    setObjectName(embedded ? QStringLiteral("ordersSection") : QStringLiteral("ordersPage"));
    timer_->setInterval(period_);
    connect(timer_, &QTimer::timeout, this, [this] { fireAndForget(tick()); });
    build();
    sync();
}

OrdersScreen::~OrdersScreen() = default;

// The chosen order counts while the filters still show it; otherwise the card takes the first in
// the list. chosen_ is not cleared here, so the chosen one returns to the card when the filters
// let it through again. A narrow screen has no card beside the list and gives nothing.
std::optional<QString> OrdersScreen::shownId() const {
    if (!wide_ || shownOrders_.isEmpty()) return std::nullopt;
    if (chosen_)
        for (const OrderSummary *o : shownOrders_)
            if (o->id == *chosen_) return o->id;
    return shownOrders_.first()->id;
}

// The button is made without a parent, and the caller places it. It may outlive the screen, hence
// the guarded pointer in its action.
QWidget *OrdersScreen::pageAction() {
    auto *refresh = new kaldro::KaldroButton(QString(), kaldro::KaldroButtonKind::text);
    refresh->setObjectName(QStringLiteral("ordersRefresh"));
    refresh->setIcon(kaldro::KaldroIcon::refresh());
    kaldro::followTexts(refresh, [refresh] { refresh->setToolTip(Strings::of().refreshAction()); });
    QPointer<OrdersScreen> self(this);
    refresh->setOnPressed([self] {
        if (self) fireAndForget(self->load());
    });
    return refresh;
}

void OrdersScreen::build() {
    using namespace kaldro::layouting;
    list_ = new QWidget(this);

    // search row
    search_ = new TillInputBox(list_);
    search_->edit()->setObjectName(QStringLiteral("ordersSearch"));
    search_->edit()->setClearButtonEnabled(true);
    search_->setLeadingIcon(icons::search(), [](const kaldro::KaldroTheme &t) { return t.neutrals.muted; });
    connect(search_->edit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        query_.search = t;
        sync();
    });
    dayTotals_ = new kaldro::KaldroButton(QString(), kaldro::KaldroButtonKind::secondary, list_);
    dayTotals_->setObjectName(QStringLiteral("dayTotals"));
    dayTotals_->setIcon(icons::totals());
    dayTotals_->setMinimumSize(64, 52);
    dayTotals_->setOnPressed([this] { fireAndForget(PaymentReportDialog::show(this, &controller_)); });
    // Stays null when the screen is a page of its own, where the page bar takes the button from
    // pageAction() instead.
    QWidget *refresh = nullptr;
    if (embedded_) {
        refresh = pageAction();
        refresh->setParent(list_);
    }

    // tabs
    tabs_ = new kaldro::KaldroSegmented(
        {}, QVariant::fromValue(int(query_.tab)),
        [this](const QVariant &v) {
            query_.tab = OrdersFilter(v.toInt());
            sync();
        },
        list_);
    tabs_->setObjectName(QStringLiteral("ordersFilter"));
    tabs_->setWrap(true);

    // source chips, then type chips: a chip sets its filter, the selected one clears it
    auto chips = [this](std::function<QString(const Strings &)> say, std::span<const char *const> codes,
                        const QString &prefix, std::optional<QString> OrdersQuery::*filter,
                        QMap<QString, TillChip *> &made) {
        auto *row = new QWidget(list_);
        auto *flow = new kaldro::KaldroFlowLayout(row, 8, 8);
        flow->addWidget(caption(std::move(say)));
        for (const char *code : codes) {
            const QString c = QString::fromLatin1(code);
            auto *chip = new TillChip(
                QString(),
                [this, c, filter] {
                    // filter is a pointer to a member of OrdersQuery, so one handler serves source
                    // and type: pressing WEB sets query_.source to WEB, pressing it again finds it
                    // equal and empties it.
                    std::optional<QString> &value = query_.*filter;
                    value = value == c ? std::nullopt : std::optional<QString>(c);
                    sync();
                },
                row);
            chip->setObjectName(prefix + c);
            made.insert(c, chip);
            flow->addWidget(chip);
        }
        return row;
    };
    QWidget *sources = chips([](const Strings &s) { return s.fromWhere(); }, kSources, QStringLiteral("source-"),
                             &OrdersQuery::source, sourceChips_);
    QWidget *types = chips([](const Strings &s) { return s.howReceived(); }, kTypes, QStringLiteral("orderType-"),
                           &OrdersQuery::type, typeChips_);
    auto *typeFlow = static_cast<kaldro::KaldroFlowLayout *>(types->layout());
    paymentChip_ = new TillChip(
        QString(), [this] { openPaymentMenu(); }, types);
    paymentChip_->setObjectName(QStringLiteral("paymentFilter"));
    typeFlow->addWidget(paymentChip_);

    soonest_ = new SayText([](const Strings &s) { return s.soonestFirst(); }, bodyStyle(13, 400, mutedInk), list_);
    soonest_->setObjectName(QStringLiteral("soonestFirst"));

    progress_ = new kaldro::KaldroCircularProgress(list_);
    empty_ = new SayText([](const Strings &s) { return s.noOrders(); }, bodyStyle(15, 500, mutedInk), list_);
    empty_->setObjectName(QStringLiteral("noOrders"));
    empty_->setAlignment(Qt::AlignCenter);
    rows_ = new kaldro::KaldroLazyList(list_);
    rows_->setObjectName(QStringLiteral("ordersRows"));
    rows_->setSpacing({.gap = 8, .top = 0, .bottom = 16, .side = 0});
    rows_->setEstimatedRowHeight(110);
    QPointer<OrdersScreen> self(this);
    // Rows the list gives up come here to be kept for reuse; once the screen is gone there is no
    // store for them and they are deleted.
    rows_->setRecycling([self](QWidget *row) {
        if (self) self->park(row);
        else row->deleteLater();
    });
    Column{.spacing = 10,
           .margins = {16, 16, 16, 0},
           .items = {Row{.spacing = 10, .items = {Cell{.item = search_, .stretch = 1}, dayTotals_, refresh}}, tabs_,
                     sources, types, soonest_, Cell{.item = progress_, .stretch = 1, .align = Qt::AlignCenter},
                     Cell{.item = empty_, .stretch = 1}, Cell{.item = rows_, .stretch = 1}}}
        .attachTo(list_);

    noOrder_ = new KaldroText(bodyStyle(15, 500, mutedInk));
    noOrder_->setObjectName(QStringLiteral("noOrderPicked"));
    noOrder_->setAlignment(Qt::AlignCenter);
    noOrder_->setWordWrap(true);
    cardBox_ = new kaldro::KaldroCard(noOrder_, QMargins(16, 16, 16, 16), this);
    auto *cardHolder = new QWidget(this);
    // the style's own spacing, as the holder always had
    Column{.spacing = 6, .margins = {0, 16, 16, 16}, .items = {cardBox_}}.attachTo(cardHolder);
    cardHolder->setObjectName(QStringLiteral("ordersCardColumn"));
    Row{.items = {list_, Cell{.item = cardHolder, .stretch = 1}}}.attachTo(this);
    cardHolder->hide();

    kaldro::followTexts(this, [this] { sync(); });
}

QString OrdersScreen::paymentName() const {
    const Strings &s = Strings::of();
    if (query_.payment == u"UNPAID") return s.paymentStatus(QStringLiteral("UNPAID"));
    if (query_.payment)
        for (const PaymentType &t : controller_.catalogue().paymentTypes())
            if (t.id == query_.payment) return t.displayName;
    return s.ordersFilter(QStringLiteral("all"));
}

// Brings the screen in line with orders_, query_ and the width flags and fetches nothing itself,
// so it can follow any change to them. The order matters: shownOrders_ is set first because
// shownId(), placeRows() and syncCard() read it.
void OrdersScreen::sync() {
    const Strings &s = Strings::of();
    const ViewOf view = orders_ ? viewOf(*orders_, query_) : ViewOf{};
    shownOrders_ = view.shown;

    search_->edit()->setPlaceholderText(compactList_ ? s.numberOrPhone() : s.orderNumberOrPhone());
    dayTotals_->setLabel(compactList_ ? QString() : s.dayTotals());
    dayTotals_->setToolTip(s.dayTotals());

    QList<kaldro::KaldroSegment> segments;
    for (OrdersFilter f : kOrdersFilters) {
        const QString name = ordersFilterName(f);
        QString label = s.ordersFilter(name);
        // Before the first load the tabs carry no count, so that a list not yet known does not
        // read as empty.
        if (orders_) label += u' ' + QString::number(view.counts.value(f));
        segments.append({QVariant::fromValue(int(f)), label, QStringLiteral("filter-") + name, true});
    }
    // Labels alone are compared: values and keys come from kOrdersFilters in a fixed order, while
    // a label changes with its count and the language.
    bool same = segments.size() == tabs_->segments().size();
    for (qsizetype i = 0; same && i < segments.size(); ++i) same = segments[i].label == tabs_->segments()[i].label;
    if (!same) tabs_->setSegments(segments);
    tabs_->setSelected(QVariant::fromValue(int(query_.tab)));
    const double tabHeight = controller_.screenMode().mode() == PosScreenMode::tablet ? 48 : 44;
    if (tabHeight_ != tabHeight) tabs_->setHeight(tabHeight_ = tabHeight);

    for (auto it = sourceChips_.begin(); it != sourceChips_.end(); ++it) {
        it.value()->setLabel(s.sourceFilter(it.key()));
        it.value()->setSelected(query_.source == it.key());
    }
    const bool hall = controller_.modules().value(QStringLiteral("hall"), true);
    for (auto it = typeChips_.begin(); it != typeChips_.end(); ++it) {
        it.value()->setLabel(s.orderType(it.key()));
        it.value()->setSelected(query_.type == it.key());
        if (it.key() == u"DINE_IN") it.value()->setVisible(hall);
    }
    paymentChip_->setLabel(s.paymentFilter() + u' ' + paymentName() + QStringLiteral(" \u25BE"));
    paymentChip_->setSelected(query_.payment.has_value());
    soonest_->setVisible(query_.tab == OrdersFilter::active);

    // One of the three shows at a time: the ring until a list has come, then the notice or the
    // rows.
    progress_->setVisible(!orders_);
    empty_->setVisible(orders_ && view.shown.isEmpty());
    rows_->setVisible(orders_ && !view.shown.isEmpty());
    const std::optional<QString> shown = shownId();
    placeRows(shown);
    syncCard();
}

// There are two ways through. If the ids and their order are as before, the rows are updated in
// place; otherwise the rows made are parked by order id and the list asks rowFor() for those it
// needs.
void OrdersScreen::placeRows(const std::optional<QString> &shown) {
    // The rows made stay: one whose order is still shown keeps it, the others take the orders
    // that come into view, and only what the window still lacks is made.
    // A reload or a language change keeps the scroll position; another tab, filter or search
    // starts at the top.
    const bool again = placedFor_ == query_;
    placedFor_ = query_;
    QStringList ids;
    ids.reserve(shownOrders_.size());
    for (const OrderSummary *o : std::as_const(shownOrders_)) ids.append(o->id);
    if (ids == placedIds_ && rows_->rowCount() == ids.size()) {
        // the same orders in the same places: the rows made take their orders anew where they stand
        shownInCard_ = shown;
        for (int i = 0; i < rows_->rowCount(); ++i)
            if (auto *row = qobject_cast<OrderRow *>(rows_->rowAt(i))) {
                row->setOrder(*shownOrders_[i], shown == ids[i]);
                // The tap handler holds a copy of the order and has to be renewed with it.
                onTap(row, *shownOrders_[i]);
            }
        if (!again) rows_->verticalScrollBar()->setValue(0);
        return;
    }
    placedIds_ = std::move(ids);
    // parkings_ only grows, so a smaller number means parked longer ago; rowFor() and trimParked()
    // choose by it.
    for (QWidget *w : rows_->takeRows())
        if (auto *row = qobject_cast<OrderRow *>(w)) parked_.insert(row->orderId(), {row, ++parkings_});
    // The ids of the new list, by which rowFor() tells rows whose order is gone from rows whose
    // order may still come into view.
    wanted_.clear();
    wanted_.reserve(shownOrders_.size());
    for (const OrderSummary *o : std::as_const(shownOrders_)) wanted_.insert(o->id);
    shownInCard_ = shown;
    QPointer<OrdersScreen> self(this);
    keepLeaving_ = !again;
    // The builder can also run later, when rows scroll into view, so it reads shownOrders_ through
    // self at that time and answers an index past the end with an empty widget.
    rows_->setRows(
        int(shownOrders_.size()),
        [self](int index) -> QWidget * {
            if (!self || index >= self->shownOrders_.size()) return new QWidget;
            return self->rowFor(*self->shownOrders_[index]);
        },
        again);
    keepLeaving_ = false;
    // What is left was not taken by the new list. It is hidden so that nothing of it stays on the
    // screen, and trimmed only now, after rowFor() has had the choice of all of them.
    for (const Parked &p : std::as_const(parked_)) p.row->hide();
    trimParked();
}

void OrdersScreen::park(QWidget *w) {
    auto *row = qobject_cast<OrderRow *>(w);
    if (!row) {
        w->hide();
        w->deleteLater();
        return;
    }
    row->hide();
    // Inserting would replace the entry and lose the row already parked for this order, so that
    // one is sent to deletion first.
    if (const auto before = parked_.constFind(row->orderId()); before != parked_.cend() && before->row != row) {
        before->row->setParent(nullptr);
        before->row->deleteLater();
    }
    parked_.insert(row->orderId(), {row, ++parkings_});
    trimParked();
}

void OrdersScreen::trimParked() {
    while (parked_.size() > kSpareRows) {
        auto oldest = parked_.begin();
        for (auto it = parked_.begin(); it != parked_.end(); ++it)
            if (it->at < oldest->at) oldest = it;
        // a row may be the one whose tap led here: it goes once the event has been handled
        oldest->row->setParent(nullptr);
        oldest->row->deleteLater();
        parked_.erase(oldest);
    }
}

OrderRow *OrdersScreen::rowFor(const OrderSummary &order) {
    const bool inCard = shownInCard_ == order.id;
    OrderRow *row = nullptr;
    if (const auto own = parked_.constFind(order.id); own != parked_.cend()) {
        row = own->row;
        parked_.erase(own);
    }
    // else the row parked longest of an order no longer shown, else of one out of view; but
    // while another tab, filter or search is placed and spares are still free, a new row is
    // made, so that the rows left stay for the way back
    const bool take = !keepLeaving_ || parked_.size() >= kSpareRows;
    // The first pass considers rows whose order left the list, the second takes any. With A parked
    // as 3 and still wanted, B as 5 and C as 7 not wanted, the first pass takes B although A is
    // older; A goes only when no unwanted row is left.
    for (int pass = 0; !row && take && pass < 2 && !parked_.isEmpty(); ++pass) {
        auto oldest = parked_.end();
        for (auto it = parked_.begin(); it != parked_.end(); ++it)
            if ((pass == 1 || !wanted_.contains(it.key())) && (oldest == parked_.end() || it->at < oldest->at))
                oldest = it;
        if (oldest == parked_.end()) continue;
        row = oldest->row;
        parked_.erase(oldest);
    }
    if (row)
        row->setOrder(order, inCard);
    else
        row = new OrderRow(controller_, order, inCard);
    onTap(row, order);
    return row;
}

// The order is captured by value: the pointers in shownOrders_ end with the next load, while the
// row and its handler stay.
void OrdersScreen::onTap(OrderRow *row, const OrderSummary &order) {
    QPointer<OrdersScreen> self(this);
    row->setOnTap([self, order] {
        if (self) self->tapped(order);
    });
}

// When this ends either card_ or noOrder_ is set, and which one it is tells what the card box
// holds. A card once made is given another order id instead of being made again, for as long as
// some order is shown beside the list.
void OrdersScreen::syncCard() {
    const std::optional<QString> shown = shownId();
    // the child replaced goes later: hidden at once, so that nothing finds it meanwhile
    auto swap = [this](QWidget *next, int padding) {
        if (QWidget *old = cardBox_->child()) old->hide();
        cardBox_->setChild(next);
        cardBox_->layout()->setContentsMargins(padding, padding, padding, padding);
        next->show();
    };
    if (wide_ && shown) {
        if (card_) {
            card_->setOrderId(*shown);
            return;
        }
        QPointer<OrdersScreen> self(this);
        card_ = new OrderCard(controller_, *shown, true, [self] {
            if (self) fireAndForget(self->load());
        });
        noOrder_ = nullptr;
        swap(card_, 0);
        return;
    }
    if (!noOrder_) {
        card_ = nullptr;
        noOrder_ = new KaldroText(bodyStyle(15, 500, mutedInk));
        noOrder_->setObjectName(QStringLiteral("noOrderPicked"));
        noOrder_->setAlignment(Qt::AlignCenter);
        noOrder_->setWordWrap(true);
        swap(noOrder_, 16);
    }
    noOrder_->setText(orders_ ? Strings::of().pickOrder() : QString());
}

void OrdersScreen::arrange() {
    const double scale = kaldro::uiScale(this);
    const bool wide = width() >= 1000 * scale;
    // At scale 1 a width of 1200 gives a list of 504 and 1000 the minimum of 420, while 1600 would
    // give 672 and is held at 620.
    const int listWidth = wide ? std::clamp(int(0.42 * width()), 420, 620) : width();
    if (wide)
        list_->setFixedWidth(listWidth);
    else {
        list_->setMinimumWidth(0);
        list_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    findChild<QWidget *>(QStringLiteral("ordersCardColumn"))->setVisible(wide);
    // Compact goes by the list's width, not the window's: at scale 1 the 504 list in a 1200 window
    // is compact, while a window of 900 gives its list the full 900 and is not.
    const bool compact = listWidth < 600 * scale;
    if (wide == wide_ && compact == compactList_) return;
    wide_ = wide;
    compactList_ = compact;
    sync();
}

void OrdersScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

void OrdersScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A later show starts nothing again, so there is one timer run and one language listener.
    // arrange() goes first so that the width flags are set before the first orders arrive.
    if (started_) return;
    started_ = true;
    arrange();
    new ReloadOnLanguage(this, &controller_.language(), [this] { fireAndForget(load()); });
    fireAndForget(load());
    timer_->start();
}

QCoro::Task<void> OrdersScreen::load() {
    QPointer<OrdersScreen> self(this);
    // After an await this may be gone, so the controller is kept as a pointer of its own and the
    // screen is reached through self.
    PosController *c = &controller_;
    const std::optional<QList<OrderSummary>> list = co_await guard(this, c->lists().shiftOrders());
    // The branch is refreshed before the sync below, so that the rows are worked out after the
    // catalogue has been renewed. The screen is checked once, after both awaits, as nothing
    // between them touches it.
    co_await c->catalogue().refreshBranch();
    if (!self || !list) co_return;
    self->shownOrders_.clear();  // they point into the list replaced
    self->orders_ = *list;
    self->sync();
    if (self->loaded_) self->loaded_(*list);
}

QCoro::Task<void> OrdersScreen::tick() {
    QPointer<OrdersScreen> self(this);
    // card_ is looked at after the load, whose sync may have made or dropped the card.
    co_await load();
    if (!self || !self->card_) co_return;
    co_await self->card_->reload();
}

void OrdersScreen::tapped(const OrderSummary &order) {
    // This runs first, because setOrder below works out the look anew and asks whether the order
    // is unopened.
    controller_.lists().markOpened(order);
    if (wide_) {
        // Asked before chosen_ changes, for shownId() depends on it. A tap on the order already in
        // the card rereads it; a tap on another one is left to syncCard() below, which passes the
        // new id to the card.
        if (shownId() == order.id && card_) fireAndForget(card_->reload());
        chosen_ = order.id;
        shownInCard_ = order.id;  // for the rows that scroll into view
        // the rows stay: their frames follow the card, and the tapped one drops its "new" mark now
        for (int i = 0; i < rows_->rowCount(); ++i)
            if (auto *row = qobject_cast<OrderRow *>(rows_->rowAt(i))) {
                const bool tappedRow = i < shownOrders_.size() && shownOrders_[i]->id == order.id;
                if (tappedRow) row->setOrder(*shownOrders_[i], true);
                else row->setShownInCard(false);
            }
        syncCard();
        return;
    }
    fireAndForget(openCard(order.id));
}

// The id is taken by value because the coroutine goes on after the tap handler has returned. The
// list is loaded again once the card closes, as the order may have changed in the meantime.
QCoro::Task<void> OrdersScreen::openCard(QString orderId) {
    QPointer<OrdersScreen> self(this);
    co_await OrderCard::show(this, &controller_, orderId);
    if (self) co_await self->load();
}

void OrdersScreen::openPaymentMenu() {
    // A press while the menu is open closes it; a menu that is already closing does not count, and
    // a new one opens.
    if (auto *open = qobject_cast<kaldro::KaldroRoute *>(paymentMenu_.data()); open && !open->isClosing()) {
        open->pop();
        return;
    }
    const Strings &s = Strings::of();
    struct Entry {
        std::optional<QString> value;
        QString label;
        QString key;
    };
    QList<Entry> entries{{std::nullopt, s.ordersFilter(QStringLiteral("all")), QStringLiteral("payment-all")}};
    // A type without an id is left out, since the menu returns an empty string for no filter and
    // such an entry could not be told from it.
    for (const PaymentType &t : controller_.catalogue().paymentTypes())
        if (t.id && !t.id->isEmpty()) entries.append({*t.id, t.displayName, QStringLiteral("payment-") + *t.id});
    entries.append(
        {QStringLiteral("UNPAID"), s.paymentStatus(QStringLiteral("UNPAID")), QStringLiteral("payment-unpaid")});
    const std::optional<QString> current = query_.payment;
    QPointer<OrdersScreen> self(this);
    paymentMenu_ = openAnchorMenu(
        paymentChip_,
        [entries, current](kaldro::KaldroRoute *route) {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("paymentMenu"));
            std::vector<kaldro::layouting::Item> rows;
            for (const Entry &e : entries) {
                auto *row = new PaymentEntry(e.label, e.value == current, body);
                row->setObjectName(e.key);
                const QString value = e.value.value_or(QString());
                row->setOnTap([route, value] { route->pop(value); });
                rows.push_back(row);
            }
            kaldro::layouting::Column{.items = rows}.attachTo(body);
            return body;
        },
        [self](std::optional<QString> chosen) {
            // Nothing chosen means the menu closed without a pick and leaves the filter; an empty
            // string is the entry for all and clears it.
            if (!self || !chosen) return;
            self->query_.payment = chosen->isEmpty() ? std::nullopt : chosen;
            self->sync();
        });
}

QCoro::Task<void> openOrdersPage(QWidget *screen, PosController &controller) {
    PosController *c = &controller;
    kaldro::RouteBuilder body = [c](kaldro::KaldroRoute *) { return new OrdersScreen(*c, false); };
    // The cast is valid only for the widget that the body builder above made, so the two have to
    // change together.
    std::function<QWidget *(QWidget *)> barAction = [](QWidget *body) {
        return static_cast<OrdersScreen *>(body)->pageAction();
    };
    co_await openPage(screen, Strings::of().tabShiftOrders(), std::move(body), std::move(barAction));
}

}  // namespace tolvu
