/*
 * Builds the cart side of order entry and keeps it in step with the controller. The widgets are
 * built once and then reconciled: a change signal from the controller's areas or from the texts
 * leads to one sync, which takes a snapshot of the state and hands it to the header, type and
 * timing, lines, extras and totals in turn. Presses do not alter widgets as their result; they
 * start controller tasks or dialogs, and the next change signal shows the outcome. The height of
 * the panel decides whether the extras sit in their own box below the lines or scroll together
 * with them. Dialogs are reached through a replaceable table of functions, and what runs after one
 * closes first checks that its owner still lives.
 */
#include "till/ui/order_entry/cart_panel.h"
#include "till/ui/orders/out_of_zone.h"
#include "till/ui/orders/preorder_time_dialog.h"

#include "till/ui/payments/approval_dialog.h"
#include "till/ui/order_entry/discount_dialog.h"
#include "till/ui/payments/guest_notes_notice.h"
#include "till/ui/payments/loyalty_dialogs.h"
#include "till/ui/order_entry/parked_drafts.h"
#include "till/ui/orders/delivery_dialog.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/cart_panel_parts.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/key_cap.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/i18n/kaldro_format.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tolvu {

using namespace kaldro;
using namespace kaldro::layouting;

namespace {

// Gives back a function instead of a finished style, so the font and the ink or muted colour are
// taken from whatever theme is passed in when the style is applied.
KaldroText::Style sized(double size, int weight, bool muted = false) {
    return [size, weight, muted](const ThemeData &d) {
        return d.type.bodyMedium.withSize(size).withWeight(weight).withColor(muted ? d.kaldro.neutrals.muted
                                                                                   : d.kaldro.neutrals.ink);
    };
}

KaldroText *text(QWidget *parent, KaldroText::Style style, bool wrap = true) {
    auto *t = new KaldroText(std::move(style), parent);
    t->setWordWrap(wrap);
    return t;
}

QWidget *gap(int h, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setFixedHeight(h);
    return w;
}

// The space above an item shows and hides with the item; it goes in just before it.
QWidget *gapBefore(QWidget *item, int h) {
    QWidget *space = gap(h, item->parentWidget());
    // The item carries the pointer to its gap as a dynamic property, so followGap can find it
    // without a table on the side. It is stored as a QObject pointer because followGap reads back
    // exactly that type before casting to a widget.
    item->setProperty("cartGap", QVariant::fromValue(static_cast<QObject *>(space)));
    return space;
}

void followGap(QWidget *item, QWidget *within) {
    // An item without the property yields null and nothing happens. Visibility is asked relative
    // to the given ancestor, so a gap is not hidden merely because the whole panel is not on
    // screen yet.
    if (auto *space = qobject_cast<QWidget *>(item->property("cartGap").value<QObject *>()))
        space->setVisible(item->isVisibleTo(within));
}

// A label taking three fifths and a value two fifths aligned to the end.
QWidget *valueRow(const QString &label, const QString &value, bool bold, const QString &key = {},
                  KaldroText **valueOut = nullptr, std::optional<KaldroStatus> status = std::nullopt,
                  KaldroText **labelOut = nullptr) {
    // Made without a parent: the layout the row is added to adopts it. The optional out pointers
    // hand back the two texts, for a caller that keeps the row and rewrites the value or ties the
    // label to the current language.
    auto *row = new QWidget;
    const auto style = [bold, status](const ThemeData &d) {
        TextStyle st = bold ? d.type.bodyMedium.withSize(17).withWeight(700).withColor(d.kaldro.neutrals.ink)
                            : d.type.bodyMedium.withSize(15).withColor(d.kaldro.neutrals.muted);
        // A status replaces the colour and nothing else; size and weight still follow bold.
        if (status) st = st.withColor(statusColors(d.kaldro, *status).foreground);
        return st;
    };
    auto *l = text(row, style);
    l->setText(label);
    auto *v = text(row, style);
    v->setText(value);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Row{.spacing = 8, .margins = {.top = 2, .bottom = 2}, .items = {Cell{.item = l, .stretch = 3}, Cell{.item = v, .stretch = 2}}}
        .attachTo(row);
    if (!key.isEmpty()) addKey(row, key);
    if (valueOut) *valueOut = v;
    if (labelOut) *labelOut = l;
    return row;
}


// Segments are made again only when they change: a notification keeps the pressed one.
void setSegmentsIfChanged(KaldroSegmented *control, const QList<KaldroSegment> &segments) {
    // The signature of the last applied segments lives on the control itself, one string per
    // segment. A disabled "at time" segment labelled X gives "true|X|timing0", an enabled one
    // "true|X|timing1". A label in a new language or a changed key therefore also counts as a
    // change.
    const QVariant old = control->property("cartSegments");
    QStringList sig;
    for (const KaldroSegment &seg : segments)
        sig << seg.value.toString() + u'|' + seg.label + u'|' + seg.key + (seg.enabled ? u'1' : u'0');
    // A control that has no signature yet reads as an empty list, so an empty set of segments is
    // taken as already applied.
    if (old.toStringList() == sig) return;
    control->setProperty("cartSegments", sig);
    control->setSegments(segments);
}

KaldroIcon icon(const char *path) { return KaldroIcon::fromPath(QByteArray(path)); }
KaldroIcon tagIcon() { return icon("M3 12V3h9l9 9-9 9zM7.5 9a1.5 1.5 0 1 0 0-3 1.5 1.5 0 0 0 0 3z"); }
KaldroIcon percentIcon() {
    return icon("M7 10a3 3 0 1 0 0-6 3 3 0 0 0 0 6zm10 10a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM5.4 20 4 18.6 18.6 4 20 5.4z");
}
KaldroIcon noteIcon() { return icon("M4 4h16v12H7l-3 3zM7 8h10v2H7zm0 4h7v2H7z"); }
KaldroIcon personIcon() { return icon("M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zm0 2c-4 0-8 2-8 5v1h16v-1c0-3-4-5-8-5z"); }
KaldroIcon savingsIcon() { return icon("M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zm-1 4h2v10h-2z"); }
KaldroIcon pauseIcon() { return icon("M7 5h4v14H7zm6 0h4v14h-4z"); }

// A thin moving bar while an operation runs.
class BusyBar : public QWidget {
public:
    explicit BusyBar(QWidget *parent) : QWidget(parent) { setFixedHeight(3); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const KaldroTheme t = KaldroTheme::of(this);
        p.fillRect(rect(), t.neutrals.fill);
        p.fillRect(QRect(0, 0, width() / 3, height()), t.action());
    }
};

}  // namespace

namespace {

// Wraps the call so that it has the plain void task type the dialog table expects, whatever the
// dialog itself gives back.
QCoro::Task<void> openBonuses(QWidget *screen, PosController *pos) { co_await BonusDialog::show(screen, pos); }

// The ask is taken by value and so lives in the coroutine's frame. Its callbacks and texts are
// moved out once, which leaves it spent after the call.
QCoro::Task<std::optional<bool>> openApproval(QWidget *screen, PosController *pos, ApprovalAsk ask) {
    co_return co_await ApprovalDialog::show(screen, pos, std::move(ask.request), std::move(ask.confirm),
                                            std::move(ask.title), std::move(ask.text));
}

// The notice is made without a parent; syncHeader puts it into the notes slot, whose layout adopts
// it.
QWidget *guestNotesOf(PosController *pos, QString customerId) { return new GuestNotesNotice(pos, std::move(customerId)); }

}  // namespace

// The table is filled on the first call and the same object is returned from then on. The
// reference is not const, so an entry changed here is what later callers of the askGuestPhone
// overload without a table will get.
CartDialogs &CartDialogs::installed() {
    static CartDialogs dialogs = [] {
        CartDialogs d;
        d.preorderTime = &PreorderTimeDialog::show;
        d.delivery = &DeliveryDialog::show;
        d.promotions = &PromotionsDialog::show;
        d.bonuses = &openBonuses;
        d.guestPhone = &GuestPhoneDialog::show;
        d.guestNotes = &guestNotesOf;
        d.approval = &openApproval;
        d.discount = &runDiscount;
        d.parkedDrafts = &showParkedDrafts;
        return d;
    }();
    return dialogs;
}

// The state one sync works from. All parts of the panel read the same snapshot, so the header,
// lines and totals of a pass cannot disagree about the order or about whether the till is busy.
struct CartPanel::Derived {
    std::optional<Order> order;
    QList<OrderItem> lines;
    bool editable = true;
    QString currentType;
    bool training = false;
    QStringList offeredTypes;
    bool preorder = false;
    bool paidInFull = false;
    bool busy = false;
    bool syncing = false;
};

CartPanel::CartPanel(CartInputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)), dialogs_(CartDialogs::installed()) {
    addKey(this, QStringLiteral("cartPanel"));
    build();
    PosController *pos = inputs_.controller;
    // Each signal leads to the same full sync, so it does not matter which area reports first or
    // how many report for one change. The connections are made after build because sync touches
    // almost every widget.
    connect(pos, &PosCore::sharedChanged, this, &CartPanel::sync);
    connect(&pos->session(), &SessionArea::changed, this, &CartPanel::sync);
    connect(&pos->catalogue(), &CatalogueArea::changed, this, &CartPanel::sync);
    connect(&pos->order(), &OrderArea::changed, this, &CartPanel::sync);
    connect(&pos->drafts(), &DraftsArea::changed, this, &CartPanel::sync);
    connect(&pos->payments(), &PaymentsArea::changed, this, &CartPanel::sync);
    connect(&pos->till(), &TillArea::changed, this, &CartPanel::sync);
    // the texts sync writes are the language's too
    connect(&kaldro::TextScope::instance(), &kaldro::TextScope::changed, this, &CartPanel::sync);
    sync();
}

CartPanel::~CartPanel() = default;

// The mode is compared before the old inputs are overwritten. The new inputs must carry the same
// controller as before: the signal connections and several child widgets were tied to it at
// construction and are not moved over here.
void CartPanel::setInputs(CartInputs inputs) {
    const bool modeChanged = inputs.mode != inputs_.mode;
    inputs_ = std::move(inputs);
    if (modeChanged) arrange();
    sync();
}

void CartPanel::setDialogs(CartDialogs dialogs) {
    dialogs_ = std::move(dialogs);
    sync();
}

// Starts a controller task that nobody waits for, under guard with this panel as its context. The
// result is not looked at here; what the task changed comes back through the change signals and
// sync.
template <typename T>
void CartPanel::run(QCoro::Task<T> task) {
    fireAndForget(guard(this, std::move(task)));
}

bool CartPanel::lineControlsLive() const {
    const PosController &pos = *inputs_.controller;
    // line controls name lines by index: while the cart and the lines shown can disagree, an
    // index could land on another dish
    const qsizetype shown = pos.order().current() ? pos.order().current()->items.size() : 0;
    // Without a current order the number of shown lines counts as zero. With 3 dishes in the cart
    // and 2 lines on the order the answer is no, until the two counts meet again; a running
    // operation or a pending sync also says no.
    return !pos.busy() && !pos.order().syncing() && pos.order().cart().size() == shown;
}

CartPanel::Derived CartPanel::derive() const {
    const PosController &pos = *inputs_.controller;
    Derived d;
    // The order is copied, so the snapshot stays whole even if the controller replaces its current
    // order while the widgets are being filled.
    d.order = pos.order().current();
    if (d.order) d.lines = d.order->items;
    // No order counts as editable, since the next dish begins a new one. It follows that when
    // editable is false there is an order, and later code relies on that when it reads the order
    // without testing for it.
    d.editable = !d.order || d.order->isDraft();
    d.currentType = d.order ? d.order->orderType : pos.order().orderType();
    d.training = d.order ? d.order->training : pos.training();
    for (const char *code : {"DINE_IN", "PICKUP", "DELIVERY"}) {
        const QString c = QString::fromLatin1(code);
        // Dine-in needs the hall module, but an order that already has that type keeps it in the
        // choice, otherwise its own type would be missing. Without the module a PICKUP order
        // offers PICKUP and DELIVERY, and a DINE_IN order offers all three.
        if (c == u"DINE_IN" && !pos.hasModule(QStringLiteral("hall")) && d.currentType != c) continue;
        d.offeredTypes.append(c);
    }
    d.preorder = d.order && d.order->timing == u"PREORDER";
    // A draft never counts as paid. Both amounts must be settled: with nothing due but 2000 still
    // pending the order is not yet paid in full. An amount below zero passes like zero.
    d.paidInFull = d.order && !d.order->isDraft() && d.order->due.tiyn() <= 0 && d.order->pending.tiyn() <= 0;
    d.busy = pos.busy();
    d.syncing = pos.order().syncing();
    return d;
}

// ---- building ----

void CartPanel::build() {
    PosController *pos = inputs_.controller;

    scroll_ = new FadingScroll(this);
    addKey(scroll_, QStringLiteral("cartScroll"));
    // The scroll range changes when the rows get their sizes, which is the moment a postponed
    // scroll to the selected line can succeed. Without a pending selection this call returns at
    // once.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { showSelection(); });
    content_ = new QWidget;
    scroll_->setWidget(content_);
    content_->setAutoFillBackground(false);

    // the top region
    top_ = new QWidget(content_);

    auto *header = new QWidget(top_);
    auto *headerFlow = new KaldroFlowLayout(header, 12, 8);
    auto *titleLine = new QWidget(header);
    auto *titleFlow = new KaldroFlowLayout(titleLine, 10, 4);
    title_ = new KaldroText(
        [](const ThemeData &d) {
            return d.type.headlineSmall.withSize(22).withWeight(700).withColor(d.kaldro.neutrals.ink);
        },
        titleLine);
    titleFlow->addWidget(title_);
    draftBadge_ = new StatusBadge(KaldroStatus::neutral, s().orderStatus(QStringLiteral("DRAFT")), {}, titleLine);
    titleFlow->addWidget(draftBadge_);
    trainingBadge_ = new StatusBadge(KaldroStatus::attention, s().training(), {}, titleLine);
    addKey(trainingBadge_, QStringLiteral("cartTraining"));
    titleFlow->addWidget(trainingBadge_);
    statusBadge_ = new DotBadge(KaldroStatus::attention, QString(), titleLine);
    addKey(statusBadge_, QStringLiteral("checkoutStatus"));
    titleFlow->addWidget(statusBadge_);
    headerFlow->addWidget(titleLine);
    auto *buttons = new QWidget(header);
    newOrder_ = new KaldroButton(s().tabNewOrder(), KaldroButtonKind::secondary, buttons);
    newOrder_->setIcon(KaldroIcon::add());
    newOrder_->setCompact(true);
    // Pressing the button leaves the keyboard focus where it was. The parked drafts button beside
    // it keeps to the same rule.
    newOrder_->setFocusPolicy(Qt::NoFocus);
    addKey(newOrder_, QStringLiteral("newOrder"));
    parked_ = new KaldroButton(QString(), KaldroButtonKind::row, buttons);
    parked_->setIcon(pauseIcon());
    parked_->setCompact(true);
    parked_->setFocusPolicy(Qt::NoFocus);
    addKey(parked_, QStringLiteral("parkedDrafts"));
    Row{.spacing = 12, .items = {newOrder_, parked_}}.attachTo(buttons);
    headerFlow->addWidget(buttons);

    auto *given = new KaldroButton(s().changeGivenButton(), KaldroButtonKind::secondary);
    given->setCompact(true);
    addKey(given, QStringLiteral("changeGiven"));
    given->setOnPressed([pos] { pos->payments().changeGiven(); });
    changeNotice_ = new KaldroNotice(KaldroStatus::attention, QString(), QString(), {}, given, top_);
    addKey(changeNotice_, QStringLiteral("changeDue"));
    QWidget *changeGap = gapBefore(changeNotice_, 10);
    // Starts as an empty column with a top margin. syncHeader adds the guest's notice to this
    // layout and hides the slot when there is none, so the margin goes with it.
    notesSlot_ = new QWidget(top_);
    Column{.margins = {.top = 10}}.attachTo(notesSlot_);
    QWidget *notesGap = gap(12, top_);

    typeCaption_ = new QWidget(top_);
    auto *capText = text(typeCaption_, sized(13, 500, true), false);
    sayText(capText, &Strings::filterOrderType);
    Row{.spacing = 8,
        .margins = {.bottom = 6},
        .items = {capText, new KeyCap(QStringLiteral("F4"), false, false, true, typeCaption_), Stretch{0}}}
        .attachTo(typeCaption_);
    type_ = new TypeChoice(
        [this](QString code) {
            PosController *pos = inputs_.controller;
            const QString current =
                pos->order().current() ? pos->order().current()->orderType : pos->order().orderType();
            // Tapping the type that is already chosen sends nothing. Before there is an order the
            // comparison is made with the type the controller holds for the next one.
            if (code != current) run(pos->order().setOrderType(code));
        },
        top_);

    orderFrom_ = new OrderFrom(pos, computer(), top_);
    QWidget *orderFromGap = gapBefore(orderFrom_, 10);

    auto *delivery = new KaldroPressable(top_);
    deliveryBlock_ = delivery;
    addKey(delivery, QStringLiteral("deliveryDetails"));
    delivery->setBorderRadius(14);
    delivery->setMinimumHeight(56);
    followTexts(delivery, [delivery] { delivery->setAccessibleName(Strings::of().delivery()); });
    auto *deliveryBox = new KaldroBox([this](const ThemeData &d) {
        const PosController &p = *inputs_.controller;
        // The same test as in syncTypeSourceTiming, and the two must stay alike: there it picks
        // the texts, here the colour. An order with a phone but no address still gets the
        // attention colour.
        const bool filled =
            p.order().current() && p.order().current()->customerPhone && p.order().current()->addressText;
        const StatusColors &c = filled ? d.kaldro.neutral : d.kaldro.attention;
        return KaldroBox::Look{.fill = c.background, .radius = 14, .border = {}};
    });
    deliveryTitle_ = text(deliveryBox, sized(15, 700));
    deliveryText_ = text(deliveryBox, sized(13, 400, true));
    deliveryTrailing_ = text(deliveryBox, sized(14, 700), false);
    Row{.spacing = 6,
        .margins = Margins::symmetric(14, 10),
        .items = {Cell{.item = Column{.spacing = 2, .items = {deliveryTitle_, deliveryText_}}, .stretch = 1},
                  Cell{.item = deliveryTrailing_, .align = Qt::AlignVCenter}}}
        .attachTo(deliveryBox);
    delivery->setChild(deliveryBox);
    QWidget *deliveryGap = gapBefore(delivery, 10);

    timing_ = new QWidget(top_);
    timingChoice_ = new KaldroSegmented({}, {}, {}, timing_);
    timingChoice_->setExpand(true);
    timingChoice_->setOnChanged([this](const QVariant &value) {
        PosController *pos = inputs_.controller;
        // Whether the order has a time now, read before anything is started. It decides whether
        // choosing "as soon as possible" has something to clear, and which segment the control
        // goes back to.
        const bool set = pos->order().current() && pos->order().current()->promisedAt &&
                         pos->order().current()->timing == u"PREORDER";
        if (value.toBool())
            fireAndForget(pickTime());
        else if (set)
            run(pos->order().setTiming(std::nullopt));
        // The control is put back to what the order says, not to what was tapped. Tapping "at
        // time" on an order without one opens the dialog and shows "as soon as possible" again;
        // only when the controller has taken the chosen time does sync move the selection. A
        // dialog closed without a choice thus leaves nothing to undo.
        timingChoice_->setSelected(set);
    });
    addKey(timingChoice_, QStringLiteral("timingChoice"));
    timingInfo_ = text(timing_, sized(14, 400, true));
    Column{.spacing = 8, .margins = {.top = 10}, .items = {timingChoice_, timingInfo_}}.attachTo(timing_);

    acceptedTiming_ = new QWidget(top_);
    addKey(acceptedTiming_, QStringLiteral("acceptedTiming"));
    acceptedWhen_ =
        text(acceptedTiming_, [](const ThemeData &d) { return d.type.titleSmall.withColor(d.kaldro.neutrals.ink); });
    acceptedNote_ = text(acceptedTiming_, sized(13, 400, true));
    acceptedErt_ = text(acceptedTiming_, sized(14, 600));
    addKey(acceptedErt_, QStringLiteral("ertSummary"));
    Column{.spacing = 4, .margins = {.top = 10}, .items = {acceptedWhen_, acceptedNote_, acceptedErt_}}.attachTo(
        acceptedTiming_);

    paidAhead_ = text(top_, sized(14, 400));
    sayText(paidAhead_, &Strings::deliveryPaidAhead);
    addKey(paidAhead_, QStringLiteral("paidAhead"));
    paymentTiming_ = new KaldroSegmented({}, {}, {}, top_);
    paymentTiming_->setCompact(true);
    paymentTiming_->setWrap(true);
    addKey(paymentTiming_, QStringLiteral("paymentTiming"));
    // Compared with the order's own value first, so choosing the current payment timing again
    // starts no task. Without an order the choice has nothing to act on.
    paymentTiming_->setOnChanged([this](const QVariant &value) {
        PosController *pos = inputs_.controller;
        if (pos->order().current() && value.toString() != pos->order().current()->paymentTiming)
            run(pos->order().setPaymentTiming(value.toString()));
    });
    QWidget *paidAheadGap = gapBefore(paidAhead_, 10);
    QWidget *paymentTimingGap = gapBefore(paymentTiming_, 10);
    // Holds an empty order until zone picking begins; sync then gives it the real one before
    // showing it.
    folded_ = new FoldedLines(Order{}, top_);
    QWidget *foldedGap = gap(12, top_);
    auto *divider = new KaldroBox(
        [](const ThemeData &d) { return KaldroBox::Look{.fill = d.kaldro.neutrals.line, .radius = 0, .border = {}}; },
        top_);
    divider->setFixedHeight(1);
    // The gap widgets stand directly before the items they belong to. This order matters, because
    // each of them is shown and hidden together with the item that follows it.
    Column{.items = {header, changeGap, changeNotice_, notesSlot_, notesGap, typeCaption_, type_, orderFromGap,
                     orderFrom_, deliveryGap, delivery, timing_, acceptedTiming_, paidAheadGap, paidAhead_,
                     paymentTimingGap, paymentTiming_, folded_, foldedGap, divider}}
        .attachTo(top_);

    linesBox_ = new QWidget(content_);
    // Left empty here. syncLines adds and removes the rows, so their number follows the order's
    // lines.
    linesColumn_ = Column{}.attachTo(linesBox_);

    building_ = new KaldroBox(
        [](const ThemeData &d) {
            return KaldroBox::Look{.fill = d.kaldro.attention.background,
                                   .radius = 10,
                                   .border = {.width = 1.5, .color = d.kaldro.attention.foreground}};
        },
        content_);
    addKey(building_, QStringLiteral("buildingLine"));
    buildingTitle_ = text(building_, sized(15, 700));
    buildingNames_ = text(building_, [](const ThemeData &d) {
        return d.type.bodyMedium.withSize(13).withWeight(600).withColor(d.kaldro.attention.foreground);
    });
    buildingQuantity_ = text(building_, sized(15, 700), false);
    buildingPrice_ = text(building_, sized(16, 700), false);
    Row{.spacing = 10,
        .margins = Margins::symmetric(10, 8),
        .items = {Cell{.item = Column{.spacing = 10, .items = {buildingTitle_, buildingNames_}}, .stretch = 1},
                  buildingQuantity_, Space{2}, buildingPrice_}}
        .attachTo(building_);

    empty_ = text(content_, sized(15, 500, true));
    sayText(empty_, &Strings::chooseItems);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(16, 16, 16, 16);
    addKey(empty_, QStringLiteral("cartEmpty"));

    tail_ = new QWidget(content_);
    // The stretch and the 8 pixel space are permanent. In a low panel syncLines may insert the
    // empty notice at index 0 and arrange appends the extras at the end, which pushes the extras
    // to the bottom while there is room to spare.
    tailColumn_ = Column{.items = {Stretch{1}, Space{8}}}.attachTo(tail_);
    contentColumn_ = Column{.items = {top_, linesBox_, Space{6}, building_, Cell{.item = empty_, .stretch = 1},
                                      Cell{.item = tail_, .stretch = 1}}}
                         .attachTo(content_);

    // the extras
    extras_ = new QWidget;
    // The block's callback outlives the moment it is made, so it holds the panel weakly and looks
    // the dialog up at the press. A dialog table replaced later is used without rebuilding the
    // block.
    const QPointer<CartPanel> panel(this);
    outOfZone_ = new OutOfZoneBlock(*inputs_.controller, !computer(), [panel] {
        if (panel && panel->dialogs_.delivery)
            fireAndForget(panel->dialogs_.delivery(panel, panel->inputs_.controller, true));
    }, extras_);
    // Also starts with an empty order and stays hidden until syncExtras finds a delivery whose fee
    // or zone was set by hand.
    manualDelivery_ = new ManualDeliveryLine(*inputs_.controller, Order{}, extras_);
    actions_ = new CartActionGrid(extras_);
    commentLine_ = text(extras_, sized(13, 400));
    commentLine_->setContentsMargins(0, 8, 0, 0);
    addKey(commentLine_, QStringLiteral("orderCommentLine"));
    rows2_ = new QWidget(extras_);
    // syncExtras empties and refills this column on each pass, so nothing that must keep state may
    // be placed in it.
    rows2Column_ = Column{}.attachTo(rows2_);
    Column{.items = {outOfZone_, Space{10}, manualDelivery_, Space{10}, actions_, commentLine_, Space{12}, rows2_}}
        .attachTo(extras_);

    // Holds the extras only while the panel is tall. Its height is set by fitExtras, and the
    // content follows its width, so it needs no horizontal scroll bar.
    extrasBox_ = new QScrollArea(this);
    extrasBox_->setFrameShape(QFrame::NoFrame);
    extrasBox_->setWidgetResizable(true);
    extrasBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    extrasBox_->viewport()->setAutoFillBackground(false);
    addKey(extrasBox_, QStringLiteral("cartExtras"));

    // totals
    totals_ = new QWidget(this);
    totalLabel_ = text(totals_, sized(17, 500), false);
    sayText(totalLabel_, &Strings::total);
    counting_ = text(totals_, sized(17, 500, true), false);
    sayText(counting_, &Strings::counting);
    addKey(counting_, QStringLiteral("cartCounting"));
    total_ = text(
        totals_,
        [](const ThemeData &d) {
            return d.type.displaySmall.withSize(30).withWeight(700).withColor(d.kaldro.neutrals.ink);
        },
        false);
    addKey(total_, QStringLiteral("cartTotal"));
    KaldroText *paidLabel = nullptr, *extraDueLabel = nullptr;
    // Both rows are created with empty texts. Their labels come back through the last pointer so
    // that sayText can bind them to the current language, and the value texts are kept as members
    // for syncTotals to write.
    paidRow_ = valueRow(QString(), QString(), false, QStringLiteral("paidRow"), &paidValue_, std::nullopt, &paidLabel);
    extraDue_ = valueRow(QString(), QString(), true, QStringLiteral("extraDue"), &extraDueValue_, std::nullopt,
                         &extraDueLabel);
    sayText(paidLabel, &Strings::paidLabel);
    sayText(extraDueLabel, &Strings::extraDueLabel);
    extraDue_->setContentsMargins(0, 2, 0, 0);
    Column{.margins = {.top = 4},
           .items = {Row{.items = {Cell{.item = totalLabel_, .align = Qt::AlignBottom}, Stretch{1},
                                   Cell{.item = counting_, .align = Qt::AlignBottom},
                                   Cell{.item = total_, .align = Qt::AlignBottom}}},
                     paidRow_, extraDue_}}
        .attachTo(totals_);
    pair_ = new CartPayPair(this);
    progress_ = new BusyBar(this);
    Column{.items = {Cell{.item = scroll_, .stretch = 1}, Space{8}, extrasBox_, totals_, Space{12}, pair_, Space{4},
                     progress_}}
        .attachTo(this);

    // Has to come last: it reads the panel's own layout, finds a home for the extras and runs a
    // first sync, so every widget must exist by now.
    arrange();
}

void CartPanel::arrange() {
    const bool computerMode = computer();
    // Set before the early return below, so a change of mode gets its margins even when the panel
    // keeps its height.
    layout()->setContentsMargins(computerMode ? 16 : 14, computerMode ? 14 : 12, computerMode ? 16 : 14,
                                 computerMode ? 14 : 12);
    const double k = uiScale(this);
    // The limit grows with the interface scale: 520 pixels at scale 1, 780 at scale 1.5. A panel
    // exactly at the limit counts as tall.
    const bool tall = height() >= 520 * k;
    // Moving the extras is done only when the panel crosses the limit. On the first run they have
    // no parent yet, so that pass goes through whatever value tall_ started with.
    if (tall == tall_ && extras_->parentWidget()) return;
    tall_ = tall;
    if (tall_) {
        tailColumn_->removeWidget(extras_);
        extrasBox_->setWidget(extras_);
        // Setting a widget on a scroll area turns its background filling on, so it is switched off
        // after each move, not just once when the widget is made.
        extras_->setAutoFillBackground(false);
        extrasBox_->show();
    } else {
        // The extras are taken out of the scroll area first, which hands them back to the caller;
        // the tail's column then adopts them.
        if (extrasBox_->widget() == extras_) extrasBox_->takeWidget();
        tailColumn_->addWidget(extras_);
        extrasBox_->hide();
    }
    // A widget that is given to a parent already on screen stays hidden until it is shown
    // explicitly.
    extras_->show();
    // Which of the empty notice, the tail and the extras box are visible depends on tall_, so the
    // new arrangement is complete only after a sync.
    sync();
}

void CartPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
    // Needed in addition to arrange, which returns early for most changes of size, while the cap
    // on the extras follows every change of height and width.
    fitExtras();
}

void CartPanel::fitExtras() {
    if (!tall_) return;
    // at most 45 % of the panel's height, scrolling by itself beyond that
    const QMargins m = layout()->contentsMargins();
    const int inner = std::max(1, width() - m.left() - m.right());
    // The extras get the height they need at this width, up to the cap. In a panel 800 pixels high
    // the cap is 360: extras needing 200 get 200, extras needing 500 get 360 and scroll.
    extrasBox_->setFixedHeight(std::min(heightAt(extras_, inner), int(std::max(height(), 1) * 0.45)));
}

void CartPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), KaldroTheme::of(this).neutrals.surface);
}

// ---- reconciling ----

void CartPanel::sync() {
    // One pass from a fresh snapshot. It may run at any time and any number of times, since each
    // step sets widgets to a state instead of switching them over.
    const Derived d = derive();
    const PosController &pos = *inputs_.controller;
    // Picking counts only together with an order, because the folded lines and the picker are
    // shown for that order.
    const bool picking = pos.order().zonePicking() && d.order;
    syncHeader(d);
    syncTypeSourceTiming(d);
    syncLines(d);
    syncExtras(d);
    syncTotals(d);
    // zone picking: the header, the type, the delivery block and the folded lines only
    if (picking) {
        // This must follow the five calls above: they set the visibility of most of these widgets
        // from the order, and would show them again if they ran later. When picking ends, the same
        // calls bring back whatever the order needs.
        for (QWidget *w : {static_cast<QWidget *>(changeNotice_), notesSlot_, static_cast<QWidget *>(orderFrom_),
                           timing_, acceptedTiming_, static_cast<QWidget *>(paymentTiming_),
                           static_cast<QWidget *>(paidAhead_), linesBox_, building_, static_cast<QWidget *>(empty_),
                           tail_, static_cast<QWidget *>(extrasBox_), totals_, static_cast<QWidget *>(pair_)})
            w->hide();
        folded_->setOrder(*d.order);
        folded_->show();
        // the picker's choices go with it: a new picking starts afresh
        if (!zonePicker_) {
            zonePicker_ = new OutOfZonePicker(*inputs_.controller, !computer(), content_);
            // The picker takes the place right under the hidden lines, so it appears where the
            // lines were, below the folded summary.
            contentColumn_->insertWidget(contentColumn_->indexOf(linesBox_) + 1, zonePicker_);
        }
        zonePicker_->show();
    } else {
        folded_->hide();
        if (zonePicker_) {
            // Hidden at once but deleted later, because this sync may have been started by a press
            // inside the picker, which must still be there when that event returns.
            zonePicker_->hide();
            zonePicker_->deleteLater();
        }
        // The totals, the pay pair and the extras box are not shown by any of the sync calls
        // above, so they have to be brought back here after picking.
        totals_->show();
        pair_->show();
        extrasBox_->setVisible(tall_);
    }
    progress_->setVisible(d.busy);
    // These are the items that were given a gap with gapBefore. The loop comes after the picking
    // branch so that the gaps follow the final visibility; an item newly given a gap must be added
    // here as well.
    for (QWidget *item : {static_cast<QWidget *>(changeNotice_), static_cast<QWidget *>(orderFrom_), deliveryBlock_,
                          static_cast<QWidget *>(paidAhead_), static_cast<QWidget *>(paymentTiming_)})
        followGap(item, top_);
    // Last, since the rows and notices changed above alter the height the extras need.
    fitExtras();
}

void CartPanel::syncHeader(const Derived &d) {
    PosController *pos = inputs_.controller;
    title_->setText(d.order ? d.order->title() : s().tabNewOrder());
    // An order that is itself a training order marks the title. The separate training badge is for
    // the time before there is an order.
    title_->setObjectName(d.order && d.order->training ? QStringLiteral("cartTraining") : QString());
    bool draftFits = true;
    if (d.order && d.order->isDraft() && !computer()) {
        const auto data = ThemeData::of(this);
        // Estimates whether title, draft badge and new order button fit on one line. The 10 and
        // the 12 match the spacings of the title and header flows. When they do not fit the badge
        // is left out, so the button is not pushed to a second line.
        const double need = textWidth(this, title_->text(), data->type.headlineSmall.withSize(22).withWeight(700)) +
                            10 + textWidth(this, draftBadge_->label()->text(), data->type.labelSmall) + 28 + 12 +
                            textWidth(this, s().tabNewOrder(), data->outlinedButton.label) + 18 + 8 + 48;
        // The 28 are the panel's side margins on the tablet, 14 on each side. A panel 420 wide has
        // 392 to offer, so a need of 400 hides the badge.
        draftFits = need <= width() - 28;
    }
    draftBadge_->setVisible(d.order && d.order->isDraft() && draftFits);
    trainingBadge_->setVisible(!d.order && d.training);
    trainingBadge_->setText(s().training());
    draftBadge_->setText(s().orderStatus(QStringLiteral("DRAFT")));
    const bool placed = d.order && !d.order->isDraft();
    statusBadge_->setVisible(placed);
    // A training order shows its bare status; any other placed order has the status wrapped in the
    // text saying it is not in the kitchen yet.
    if (placed)
        statusBadge_->setSourceText(d.order->training ? d.order->statusLabel()
                                                      : s().notInKitchenYet(d.order->statusLabel()));
    const bool free = !d.busy && !d.syncing;
    newOrder_->setVisible(d.order.has_value());
    newOrder_->setLabel(s().tabNewOrder());
    // While the till is busy or the cart is still syncing, an empty function takes the place of
    // the action, so a press cannot start a new order in the middle of an operation.
    newOrder_->setOnPressed(free ? std::function<void()>([pos] { pos->drafts().newOrder(); })
                                 : std::function<void()>());
    parked_->setVisible(!pos->drafts().parked().isEmpty());
    parked_->setLabel(s().parkedDrafts(int(pos->drafts().parked().size())));
    if (free && dialogs_.parkedDrafts) {
        const QPointer<CartPanel> self(this);
        // The panel is held weakly, and the dialog, controller and mode are read at the press, so
        // they are the current ones and not those of this sync.
        parked_->setOnPressed([self] {
            if (self) fireAndForget(self->dialogs_.parkedDrafts(self, self->inputs_.controller, self->computer()));
        });
    } else {
        parked_->setOnPressed({});
    }

    changeNotice_->setVisible(pos->payments().lastChange().has_value());
    if (pos->payments().lastChange()) {
        changeNotice_->setTitle(s().changeAmount(noBreak(pos->payments().lastChange()->format())));
        changeNotice_->setText(pos->payments().lastChangeLabel());
    }
    // a new guest gets a notice with fresh state
    const QString customer = d.order && d.order->customerId ? *d.order->customerId : QString();
    // The notice is remade only when the guest changes. Repeated syncs for the same guest leave it
    // alone, and with it whatever state it holds.
    if (customer != notesCustomer_) {
        notesCustomer_ = customer;
        // The old notice is deleted here and now, which also takes it out of the slot's layout
        // before the next one is added. For an order without a guest no new one follows and the
        // slot is hidden below.
        delete notes_.data();
        if (!customer.isEmpty() && dialogs_.guestNotes) {
            notes_ = dialogs_.guestNotes(pos, customer);
            if (notes_) {
                addKey(notes_, QStringLiteral("notes-") + customer);
                notesSlot_->layout()->addWidget(notes_);
            }
        }
    }
    notesSlot_->setVisible(notes_ != nullptr);
}

void CartPanel::syncTypeSourceTiming(const Derived &d) {
    PosController *pos = inputs_.controller;
    typeCaption_->setVisible(computer());
    // While an operation runs or once the order is no longer a draft, the choice still shows the
    // type but cannot be changed.
    type_->setValues(d.offeredTypes, d.currentType, d.editable && !d.busy, inputs_.mode);

    orderFrom_->setVisible(OrderFrom::shownFor(*pos));
    orderFrom_->sync();

    const bool delivery = d.currentType == u"DELIVERY";
    deliveryBlock_->setVisible(delivery);
    if (delivery) {
        // Both the phone and the address are needed. If one is missing the block asks for the
        // details, even though the other is already known.
        const bool filled = d.order && d.order->customerPhone && d.order->addressText;
        if (filled) {
            QString title = KaldroFormat::phone(*d.order->customerPhone);
            if (d.order->customerName && !d.order->customerName->isEmpty())
                title += QStringLiteral(" \u00B7 ") + *d.order->customerName;
            deliveryTitle_->setText(title);
            deliveryText_->setText(*d.order->addressText);
            deliveryTrailing_->setText(s().change());
        } else {
            deliveryTitle_->setText(s().guestPhoneAndAddress());
            deliveryText_->setText(s().deliveryNeedsThem());
            deliveryTrailing_->setText(s().specify());
        }
        auto *press = static_cast<KaldroPressable *>(deliveryBlock_);
        if (d.editable && !d.busy && dialogs_.delivery) {
            const QPointer<CartPanel> self(this);
            // Set again on each sync, because the conditions for opening the dialog change with
            // the order. An order that was sent or a busy till gets an empty handler instead.
            press->setOnTap([self] {
                if (self) fireAndForget(self->dialogs_.delivery(self, self->inputs_.controller, false));
            });
        } else {
            press->setOnTap({});
        }
        // The box chooses its fill from the order when it is drawn, so a changed order needs a
        // repaint even where the texts stay the same.
        deliveryBlock_->update();
    }

    // timing
    timing_->setVisible(d.editable);
    acceptedTiming_->setVisible(!d.editable);
    // Both parts are required: a PREORDER without a promised time is treated like an order without
    // one.
    const bool timeSet = d.order && d.order->timing == u"PREORDER" && d.order->promisedAt;
    if (d.editable) {
        // A time can be chosen only once there are lines, but an order that already has one keeps
        // the segment enabled, so emptying the cart does not disable the selected choice.
        const bool atTimeEnabled = timeSet || !d.lines.isEmpty();
        // The first segment's key depends on whether a time is set. The key is part of the
        // signature, so setting or clearing the time remakes the segments, while an ordinary
        // notification does not.
        setSegmentsIfChanged(
            timingChoice_,
            {{.value = false,
              .label = s().asap(),
              .key = timeSet ? QStringLiteral("clearPreorder") : QStringLiteral("asapLabel")},
             {.value = true, .label = s().atTime(), .key = QStringLiteral("timing"), .enabled = atTimeEnabled}});
        timingChoice_->setHeight(computer() ? 40 : 52);
        timingChoice_->setSelected(bool(timeSet));
        timingChoice_->setEnabled(!d.busy);
        QString info;
        QString key;
        // One line of information, the most definite first: the promised time, then the order's
        // own estimate, then the quote the controller holds. When none is there the line is
        // hidden.
        if (timeSet) {
            const QDateTime at = d.order->promisedAt->toLocalTime();
            info = s().preorderAt(dayLabel(at, s()), hhmm(at));
        } else if (d.order && d.order->ert) {
            info = d.order->ert->summary();
            key = QStringLiteral("ertSummary");
        } else if (pos->order().ertAt()) {
            info = s().readyAbout(hhmm(pos->order().ertAt()->toLocalTime()));
            key = QStringLiteral("ertQuote");
        }
        timingInfo_->setText(info);
        // The key tells the estimate and the quote apart and is cleared for a promised time, since
        // the same text widget shows all three.
        timingInfo_->setObjectName(key);
        timingInfo_->setVisible(!info.isEmpty());
    } else {
        // This branch may read the order freely: the snapshot is not editable only when there is
        // an order that has left the draft state.
        acceptedWhen_->setText(timeSet ? s().preorderAt(dayLabel(d.order->promisedAt->toLocalTime(), s()),
                                                        hhmm(d.order->promisedAt->toLocalTime()))
                                       : s().asap());
        acceptedNote_->setText(s().changeTimeInOrders());
        acceptedNote_->setVisible(d.order->timing == u"PREORDER");
        acceptedErt_->setVisible(d.order->ert.has_value());
        if (d.order->ert) {
            acceptedErt_->setText(d.order->ert->summary());
            const bool late = d.order->ert->late;
            // The flag is copied into the style, because the style can be asked again for a new
            // theme long after this snapshot is gone.
            acceptedErt_->setStyle([late](const ThemeData &t) {
                return t.type.bodyMedium.withSize(14).withWeight(600).withColor(late ? t.kaldro.problem.foreground
                                                                                     : t.kaldro.neutrals.ink);
            });
        }
    }

    // payment timing or the paid-ahead text
    const bool paidAhead = d.order && d.order->orderType == u"DELIVERY" && d.order->source != u"AGGREGATOR" &&
                           !d.order->training && !pos->hasModule(QStringLiteral("own_delivery"));
    // The fixed text and the choice exclude each other. A delivery order that is neither from an
    // aggregator nor for training shows the text when the own_delivery module is absent; any other
    // order gets the choice, and without an order neither is shown.
    paidAhead_->setVisible(paidAhead);
    paymentTiming_->setVisible(d.order && !paidAhead);
    if (d.order && !paidAhead) {
        QList<KaldroSegment> segments;
        for (const char *code : {"PREPAID", "ON_RECEIPT"})
            segments.append({.value = QString::fromLatin1(code),
                             .label = s().paymentTiming(QString::fromLatin1(code)),
                             .key = QStringLiteral("paymentTiming-") + QString::fromLatin1(code)});
        setSegmentsIfChanged(paymentTiming_, segments);
        paymentTiming_->setHeight(computer() ? 40 : 52);
        paymentTiming_->setSelected(d.order->paymentTiming);
        // The choice stays visible after checkout to show what was agreed, but can no longer be
        // changed.
        paymentTiming_->setEnabled(d.order->onCheckout() && !d.busy);
        const auto data = ThemeData::of(this);
        double widest = 0;
        // Measured at weight 700 so that the result also covers a label drawn bold.
        for (const KaldroSegment &seg : segments)
            widest = std::max(widest, textWidth(this, seg.label, data->type.bodyMedium.withSize(14).withWeight(700)));
        // The two segments share the width only if the longer label fits into half of it with 12
        // pixels to spare. In a panel 360 wide each half is 160, so a label up to 148 passes; a
        // longer one leaves the segments unexpanded.
        paymentTiming_->setExpand(widest + 12 <= (width() - 28 - 12) / 2.0);
    }
}

// A low panel shows few lines under its top region: a newly selected line scrolls into view
// whole, clear of the faded edges, once the rows are laid out (the range of the scroll changes
// as they are).
void CartPanel::keepSelectionInView() {
    // Line selection belongs to the computer mode. In the tablet mode the value is empty, which
    // also cancels a scroll still waiting from before.
    const std::optional<int> selected = computer() ? inputs_.selectedLine : std::nullopt;
    // Only a change of the selection moves the view. Without this test every notification would
    // pull the cart back to the selected line after the cashier has scrolled away.
    if (selected == inView_) return;
    inView_ = selected;
    selectionPending_ = selected.has_value();
    showSelection();
}

void CartPanel::showSelection() {
    if (!selectionPending_) return;
    const QPointer<CartPanel> self(this);
    // Runs after the current event, when the layout has had a chance to place the rows. All
    // conditions are checked again inside, since the selection may have been dropped or the rows
    // removed by then.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->selectionPending_ || !self->inView_) return;
        const int index = *self->inView_;
        QWidget *viewport = self->scroll_->viewport();
        // A row that is gone, hidden or still without height leaves the request pending, and the
        // next change of the scroll range tries again.
        if (index >= self->rows_.size() || !self->rows_[index]->isVisible() || self->rows_[index]->height() <= 0 ||
            viewport->height() <= 0)
            return;
        self->selectionPending_ = false;
        // The fade is turned into whole pixels, rounded up, and used as the vertical margin, so
        // the row stops short of the faded strip. A viewport of 250 with a fraction of a quarter
        // gives 62.5, so 63.
        const int fade = int(std::ceil(viewport->height() * FadingScroll::fadeFraction(viewport->height())));
        self->scroll_->ensureWidgetVisible(self->rows_[index], 0, fade);
    });
}

void CartPanel::syncLines(const Derived &d) {
    // Worked out once for all rows, so that either every row accepts a change in this pass or none
    // does.
    const bool live = lineControlsLive();
    // a row may be the one whose press led here: it goes once the event has been handled
    while (rows_.size() > d.lines.size()) {
        // Rows belong to positions, not to dishes. If the second of three lines is removed, the
        // last row widget goes and the second one is filled with what was the third line.
        CartLineRow *row = rows_.takeLast();
        linesColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    while (rows_.size() < d.lines.size()) {
        const QPointer<CartPanel> self(this);
        // A row reports its own index, which setValues renews on each sync, so the same callbacks
        // stay right when lines move up.
        auto *row = new CartLineRow([this](int index, int quantity) { changeQuantity(index, quantity); },
                                    [self](int index) {
                                        if (self && self->inputs_.selectLine) self->inputs_.selectLine(index);
                                    },
                                    linesBox_);
        linesColumn_->addWidget(row);
        rows_.append(row);
    }
    for (int i = 0; i < d.lines.size(); ++i) {
        // Every row gets its full set of values each time, including the index the callbacks
        // report. Selection is offered only in computer mode and only if the inputs brought a
        // handler for it.
        rows_[i]->setValues({.index = i,
                             .item = d.lines[i],
                             .editable = d.editable,
                             .live = live,
                             .mode = inputs_.mode,
                             .selected = computer() && inputs_.selectedLine == i,
                             .selectable = computer() && bool(inputs_.selectLine)});
    }
    linesBox_->setVisible(!d.lines.isEmpty());
    // After the rows are there and filled, because the selected index refers to them.
    keepSelectionInView();

    // The dish still being put together comes from the inputs and is not part of the order yet, so
    // it is drawn as a block of its own below the lines and does not count as one of them.
    const bool building = computer() && inputs_.dish.has_value();
    building_->setVisible(building);
    if (building) {
        const DishChoice &dish = *inputs_.dish;
        buildingTitle_->setText(dish.variant().title());
        const QStringList names = dish.chosenNames();
        buildingNames_->setText(names.join(QStringLiteral(" \u00B7 ")));
        buildingNames_->setVisible(!names.isEmpty());
        buildingQuantity_->setText(QStringLiteral("\u00D7 ") + QString::number(dish.quantity()));
        buildingPrice_->setText(noBreak(dish.hint().format()));
    }
    // tall: the empty notice fills the rest; low: the tail holds it or a gap, then the extras
    empty_->setVisible(d.lines.isEmpty() && tall_);
    // In a low panel the tail is always present since it carries the extras; in a tall one it has
    // nothing to show.
    tail_->setVisible(!tall_);
    if (!tall_) {
        if (d.lines.isEmpty()) {
            // Removed before it is inserted, because this runs on every sync and the notice may
            // already be in the tail. Without that the layout would gain another entry each time.
            tailColumn_->removeWidget(empty_);
            tailColumn_->insertWidget(0, empty_, 1);
            // The line above hid the notice for a low panel, so it has to be shown again in its
            // new place.
            empty_->show();
        }
    } else if (empty_->parentWidget() == tail_) {
        // The panel has become tall while the notice was still in the tail, which is hidden now.
        // It goes back to its place just before the tail in the content.
        tailColumn_->removeWidget(empty_);
        contentColumn_->insertWidget(contentColumn_->indexOf(tail_), empty_, 1);
        empty_->setVisible(d.lines.isEmpty());
    }
}

void CartPanel::changeQuantity(int index, int quantity) {
    // Asked again at the press, not only when the row was filled: the cart may have changed since,
    // and the index would then name another line.
    if (!lineControlsLive()) return;
    const Derived d = derive();
    if (index < 0 || index >= d.lines.size()) return;
    if (quantity < 1) {
        // A target below one is a removal and is left to the owner of the panel. Without a handler
        // for it the line simply stays as it is.
        if (inputs_.removeLine) inputs_.removeLine(index);
        return;
    }
    // The row names the quantity wanted, the controller takes the difference: going from 2 to 5
    // sends 3, going from 2 to 1 sends -1.
    run(inputs_.controller->order().changeQuantity(index, int(quantity - d.lines[index].quantity)));
}

void CartPanel::syncExtras(const Derived &d) {
    PosController *pos = inputs_.controller;
    const bool hasLines = !d.lines.isEmpty();
    const bool open = d.editable && !d.busy;
    const QPointer<CartPanel> self(this);

    // The two delivery lines exclude each other: while the order still needs a zone only the first
    // can appear, and the second requires that it does not.
    outOfZone_->setVisible(d.order && d.order->needsDeliveryZone());
    const bool manual = d.order && !d.order->needsDeliveryZone() && d.order->orderType == u"DELIVERY" &&
                        (d.order->deliveryFeeManual || (d.order->deliveryZone && d.order->deliveryZone->manual()));
    manualDelivery_->setVisible(manual);
    if (manual) manualDelivery_->setOrder(*d.order);

    // the actions
    const auto opener = [self](CartDialogs::Open CartDialogs::*which) -> std::function<void()> {
        // Keeps which entry of the table is meant, not the function in it. The entry is looked up
        // at the press, so a table replaced in the meantime is respected.
        return [self, which] {
            if (self && (self->dialogs_.*which)) fireAndForget((self->dialogs_.*which)(self, self->inputs_.controller));
        };
    };
    QList<CartAction> actions;
    const bool canWithLines = open && hasLines;
    // Each action is prepared on its own and stays empty when it does not apply, so the computer
    // and the tablet layout can arrange the same set differently. An action without a press is
    // present but disabled.
    std::optional<CartAction> promotions, discount, comment, guest, bonuses;
    if (!d.training)
        promotions = CartAction{QStringLiteral("promotions"),
                                tagIcon(),
                                s().promoCode(),
                                std::nullopt,
                                canWithLines && dialogs_.promotions ? opener(&CartDialogs::promotions) : nullptr,
                                d.order && std::any_of(d.order->discounts.begin(), d.order->discounts.end(),
                                                       [](const OrderDiscount &x) { return x.kind == u"PROMOTION"; })};
    if (pos->canDiscount())
        discount = CartAction{QStringLiteral("discount"),
                              percentIcon(),
                              s().discount(),
                              std::nullopt,
                              canWithLines && dialogs_.discount ? opener(&CartDialogs::discount) : nullptr,
                              false};
    // The one action that is made for every order and needs no lines: a comment can be written as
    // soon as the order is open for changes.
    comment = CartAction{QStringLiteral("comment"),
                         noteIcon(),
                         s().comment(),
                         std::nullopt,
                         open ? std::function<void()>([self] {
                             if (self) fireAndForget(self->comment());
                         })
                              : nullptr,
                         d.order && d.order->comment && !d.order->comment->isEmpty()};
    const QString phone = d.order && d.order->customerPhone ? KaldroFormat::phone(*d.order->customerPhone) : QString();
    // A delivery order has no guest entry here, since its phone is shown and changed through the
    // delivery block together with the address.
    if (d.currentType != u"DELIVERY")
        guest = CartAction{QStringLiteral("guestPhone"),
                           personIcon(),
                           phone.isEmpty() ? s().guest() : phone,
                           computer() ? std::optional<QString>(QStringLiteral("F2")) : std::nullopt,
                           canWithLines && dialogs_.guestPhone ? std::function<void()>([self] {
                               if (self) fireAndForget(self->guestPhone());
                           })
                                                               : nullptr,
                           false};
    if (pos->session().loyaltyEnabled() && !d.training)
        bonuses = CartAction{QStringLiteral("bonuses"),
                             savingsIcon(),
                             s().bonuses(),
                             std::nullopt,
                             canWithLines && dialogs_.bonuses ? opener(&CartDialogs::bonuses) : nullptr,
                             false};
    if (computer()) {
        for (const auto &a : {promotions, discount, comment, guest, bonuses})
            if (a) actions.append(*a);
    } else {
        // the tablet groups: one member stands alone; two open the member sheet
        const auto group = [&](const QString &id, KaldroIcon groupIcon, const QString &label,
                               QList<std::optional<CartAction>> members) {
            QList<CartAction> present;
            for (const auto &m : members)
                if (m) present.append(*m);
            // A group with no members leaves no button. That happens to the first one in training
            // mode for a user who may not give discounts.
            if (present.isEmpty()) return;
            if (present.size() == 1) {
                actions.append(present.first());
                return;
            }
            CartAction g{id, groupIcon, label, std::nullopt, nullptr, false};
            bool anyEnabled = false;
            // The group's button looks active if any member is, and can be pressed if any member
            // can. The sheet then decides for each member separately.
            for (const CartAction &m : present) {
                g.active = g.active || m.active;
                anyEnabled = anyEnabled || bool(m.press);
            }
            if (anyEnabled) {
                // Only the ids travel into the sheet, not the prepared actions, because their
                // labels and states may have changed by the time it is built.
                g.press = [self, label, present] {
                    if (!self) return;
                    QList<QString> ids;
                    for (const CartAction &m : present) ids.append(m.id);
                    fireAndForget(self->chooseMember(label, ids));
                };
            }
            actions.append(g);
        };
        group(QStringLiteral("discountAndPromo"), tagIcon(), s().discountAndPromo(), {discount, promotions});
        // The guest's phone, once known, takes the place of the group's name. On a delivery order
        // the guest is missing, so bonuses stand alone under their own label.
        group(QStringLiteral("guestAndBonuses"), personIcon(), phone.isEmpty() ? s().guestAndBonuses() : phone,
              {guest, bonuses});
        actions.append(*comment);
    }
    actions_->setActions(actions, inputs_.mode);

    commentLine_->setVisible(d.order && d.order->comment && !d.order->comment->isEmpty());
    // The visibility just set doubles as the proof that there is a comment to read. It is asked
    // relative to the extras, so the answer holds even while the panel is not shown.
    if (commentLine_->isVisibleTo(extras_)) commentLine_->setText(s().commentIs(*d.order->comment));

    // subtotal, discounts, held promotions, delivery: few rows, made again on each change
    while (QLayoutItem *item = rows2Column_->takeAt(0)) {
        // The widget is only scheduled for deletion, because the press on a discount's remove
        // button can be what led to this sync. The layout entry belongs to the caller once taken
        // and is deleted right away.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The subtotal is worth a row only when something lies between it and the total.
    if (d.order && d.order->total != d.order->subtotal)
        rows2Column_->addWidget(valueRow(s().subtotal(), noBreak(d.order->subtotal.format()), false));
    if (d.order) {
        for (const OrderDiscount &x : d.order->discounts) {
            QString label = x.kind == u"MANUAL" ? s().discountWhy(x.reason) : x.reason;
            if (x.kind == u"MANUAL" && x.approvedByName)
                label += QStringLiteral(" \u00B7 ") + s().confirmedBy(*x.approvedByName);
            const QString amount = noBreak(x.amount.format());
            // With a percentage the amount follows in brackets: 10 percent worth 500 reads as
            // minus 10 % and then 500 in brackets, while a fixed discount of 500 shows just minus
            // 500.
            const QString value = x.percent
                                      ? QStringLiteral("\u2212") + *x.percent + QStringLiteral(" % (") + amount + u')'
                                      : QStringLiteral("\u2212") + amount;
            auto *row =
                valueRow(label, value, false, QStringLiteral("discount-") + x.id, nullptr, KaldroStatus::success);
            QPointer<CartPanel> owner(this);
            // Promotions get no remove button. A manual discount can be taken back only by someone
            // who may give one, spent bonuses by anyone who can edit the order. While busy the
            // button stays in place without an action, so the row does not jump.
            if (d.editable && ((x.kind == u"MANUAL" && pos->canDiscount()) || x.kind == u"LOYALTY")) {
                auto *remove = new KaldroButton(QString(), KaldroButtonKind::secondary, row);
                remove->setIcon(KaldroIcon::close());
                remove->setCompact(true);
                remove->setFocusPolicy(Qt::NoFocus);
                const QString id = x.id;
                const bool loyalty = x.kind == u"LOYALTY";
                remove->setToolTip(loyalty ? s().returnBonuses() : s().removeDiscount());
                if (loyalty) addKey(remove, QStringLiteral("removeBonus"));
                if (!d.busy)
                    remove->setOnPressed([owner, id, loyalty] {
                        if (!owner) return;
                        PosController *p = owner->inputs_.controller;
                        // Spent bonuses are cancelled as a whole and need no id; a manual discount
                        // is removed by its own.
                        owner->run(loyalty ? p->order().cancelBonusSpend() : p->order().removeDiscount(id));
                    });
                row->layout()->addWidget(remove);
            }
            rows2Column_->addWidget(row);
        }
        if (d.order->promotionHeld) {
            // Copied, because the confirm button's callback keeps it and the order may be replaced
            // before the press.
            const PromotionHeld hold = *d.order->promotionHeld;
            const bool waitsManual = hold.reason == u"MANUAL_DISCOUNT_UNCONFIRMED";
            auto *row = new QWidget;
            addKey(row, QStringLiteral("promotionHeld"));
            auto *line = text(row, [waitsManual](const ThemeData &t) {
                return t.type.bodyMedium.withSize(14).withColor(waitsManual ? t.kaldro.attention.foreground
                                                                            : t.kaldro.neutrals.muted);
            });
            line->setText(hold.line());
            KaldroButton *confirm = nullptr;
            // The button appears only for a hold that waits for something and while the order can
            // be edited. In other cases the row just explains why the promotion is held.
            if (hold.waits() && d.editable) {
                confirm = new KaldroButton(s().confirm(), KaldroButtonKind::secondary, row);
                confirm->setCompact(true);
                confirm->setFocusPolicy(Qt::NoFocus);
                addKey(confirm, QStringLiteral("confirmHeld"));
                if (!d.busy)
                    confirm->setOnPressed([self, hold] {
                        if (self) fireAndForget(self->confirmHeld(hold));
                    });
            }
            Row{.spacing = 6, .margins = {.top = 4, .bottom = 4}, .items = {Cell{.item = line, .stretch = 1}, confirm}}
                .attachTo(row);
            rows2Column_->addWidget(row);
        }
    }
    if (d.currentType == u"DELIVERY") {
        QString label, value;
        // A price set by hand comes first. Otherwise an aggregator's courier replaces the amount
        // with words, an order without a zone says that the address will decide, and only with a
        // zone is the fee shown.
        if (d.order && d.order->deliveryFeeManual) {
            label = s().deliveryOwnPrice();
            value = noBreak(d.order->deliveryFee.format());
        } else {
            label =
                d.order && d.order->deliveryZone ? s().deliveryZoneLine(d.order->deliveryZone->name) : s().delivery();
            value = d.order && d.order->aggregatorCourier() ? s().aggregatorCourierDelivers()
                    : (!d.order || !d.order->deliveryZone)  ? s().byAddressZone()
                                                            : noBreak(d.order->deliveryFee.format());
        }
        auto *row = valueRow(label, value, false, QStringLiteral("deliveryRow"));
        row->setContentsMargins(0, 4, 0, 0);
        rows2Column_->addWidget(row);
    }
}

void CartPanel::syncTotals(const Derived &d) {
    PosController *pos = inputs_.controller;
    // While the cart is syncing the sum could be out of date, so the counting text stands in its
    // place.
    counting_->setVisible(d.syncing);
    total_->setVisible(!d.syncing);
    total_->setText(noBreak((d.order ? d.order->total : Money::zero).format()));
    const bool placed = d.order && !d.order->isDraft();
    paidRow_->setVisible(placed);
    if (placed)
        paidValue_->setText(noBreak(d.order->paid.format()) + QStringLiteral(" \u00B7 ") +
                            s().paymentStatus(d.order->paymentStatus));
    // Comes from the controller and not from the order, and the row is there only while there is
    // such an amount.
    const std::optional<Money> extra = pos->order().extraDue();
    extraDue_->setVisible(extra.has_value());
    if (extra) extraDueValue_->setText(noBreak(extra->format()));

    CartPayPair::Values v;
    v.mode = inputs_.mode;
    v.paidInFull = d.paidInFull;
    // Both buttons need at least one line and no running operation. A sync in progress does not
    // disable them here.
    v.enabled = !d.lines.isEmpty() && !d.busy;
    // A preorder is scheduled even in training, so it is tested first; a training order without a
    // time is marked ready, and the rest goes to the kitchen.
    v.send.title = d.preorder ? s().schedule() : d.training ? s().markReady() : s().toKitchen();
    if (d.preorder)
        v.send.subtitle = d.training ? s().sendSubTrainingPreorder() : s().sendSubPreorder();
    else if (d.paidInFull)
        v.send.subtitle = s().sendSubPaid();
    else if (d.order && d.order->paymentTiming == u"PREPAID")
        v.send.subtitle = s().sendSubPayFirst();
    else
        v.send.subtitle = s().sendSubPayOnReceipt();
    if (computer()) v.send.keyCap = QStringLiteral("F8");
    // No amount is named while there is nothing to pay or while the sum is still being worked out.
    if (d.lines.isEmpty() || d.syncing) {
        v.pay.title = s().pay();
    } else {
        // A draft asks for its whole total, a placed order only for what is still due: with a
        // total of 5000 and 2000 left due, the button says 2000.
        const Money due = d.order ? (d.order->isDraft() ? d.order->total : d.order->due) : Money::zero;
        v.pay.title = s().payAmount(noBreak(due.format()));
    }
    // Promises the kitchen after payment only where the till is set to send then; preorders and
    // training orders are left out because paying does not send them on at once.
    if (pos->till().sendOnPayment() && !d.preorder && !d.training && !d.lines.isEmpty()) v.pay.subtitle = s().payThenKitchen();
    if (computer()) v.pay.keyCap = QStringLiteral("F9");
    v.onSend = inputs_.send;
    v.onPay = inputs_.pay;
    pair_->setValues(std::move(v));
}

// ---- what the actions open ----

QCoro::Task<void> CartPanel::chooseMember(QString groupLabel, QList<QString> memberIds) {
    const QPointer<CartPanel> self(this);
    QList<CartAction> members;
    // the members as they stand now
    const QList<CartAction> *none = nullptr;
    Q_UNUSED(none);
    RouteBuilder builder = [this, groupLabel, memberIds](KaldroRoute *route) -> QWidget * {
        auto *body = new QWidget;
        auto *title = text(body, [](const ThemeData &d) {
            return d.type.headlineSmall.withSize(22).withWeight(800).withColor(d.kaldro.neutrals.ink);
        });
        title->setText(groupLabel);
        std::vector<Item> items{title, Space{6}};
        // The state is read when the sheet is built, so the labels and the enabled members reflect
        // the order at that moment and not the sync that made the group's button.
        const Derived d = derive();
        const bool enabled = d.editable && !d.busy && !d.lines.isEmpty();
        for (const QString &id : memberIds) {
            QString label;
            bool wired = false;
            // The ids are the ones syncExtras gave the actions. A member added there needs its
            // label and its dialog here and a branch after the sheet as well, or its button stays
            // blank and disabled.
            if (id == u"discount")
                label = s().discount(), wired = bool(dialogs_.discount);
            else if (id == u"promotions")
                label = s().promoCode(), wired = bool(dialogs_.promotions);
            else if (id == u"guestPhone") {
                label = d.order && d.order->customerPhone ? KaldroFormat::phone(*d.order->customerPhone) : s().guest();
                wired = bool(dialogs_.guestPhone);
            } else if (id == u"bonuses")
                label = s().bonuses(), wired = bool(dialogs_.bonuses);
            auto *b = new KaldroButton(label, KaldroButtonKind::secondary, body);
            b->setMinimumHeight(56);
            addKey(b, id);
            // The sheet closes with the member's id as its result. The dialog itself is opened
            // only afterwards, so the two are never stacked.
            if (enabled && wired) b->setOnPressed([route, id] { route->pop(id); });
            items.push_back(b);
        }
        Column{.spacing = 10, .margins = {.left = 20, .top = 8, .right = 20, .bottom = 20}, .items = items}.attachTo(body);
        return body;
    };
    const std::optional<QString> picked = co_await showKaldroSheet<QString>(this, builder);
    // The panel may have been destroyed while the sheet was open, so nothing of it is touched
    // before this test. A sheet closed without a choice ends here too.
    if (!self || !picked) co_return;
    PosController *pos = self->inputs_.controller;
    // The entries are tested again, since the dialog table can have been replaced while the sheet
    // was open.
    if (*picked == u"discount" && self->dialogs_.discount)
        co_await self->dialogs_.discount(self, pos);
    else if (*picked == u"promotions" && self->dialogs_.promotions)
        co_await self->dialogs_.promotions(self, pos);
    else if (*picked == u"bonuses" && self->dialogs_.bonuses)
        co_await self->dialogs_.bonuses(self, pos);
    else if (*picked == u"guestPhone")
        co_await self->guestPhone();
}

QCoro::Task<void> CartPanel::guestPhone() {
    const QPointer<CartPanel> self(this);
    co_await askGuestPhone(this, inputs_.controller, dialogs_);
    // The focus goes back whatever the dialog's answer was, but only if the panel outlived it.
    if (self && self->inputs_.refocus) self->inputs_.refocus();
}

// For callers outside a cart panel, which have no dialog table of their own.
QCoro::Task<void> CartPanel::askGuestPhone(QWidget *context, PosController *controller) {
    return askGuestPhone(context, controller, CartDialogs::installed());
}

QCoro::Task<void> CartPanel::askGuestPhone(QWidget *context, PosController *controller, const CartDialogs &dialogs) {
    const QPointer<QWidget> caller(context);
    if (!dialogs.guestPhone) co_return;
    // Copied before the first wait. The table is only a reference and may belong to a panel that
    // goes away while the dialog is open, so it must not be read after that.
    const auto ask = dialogs.guestPhone;
    const std::optional<QString> current =
        controller->order().current() ? controller->order().current()->customerPhone : std::nullopt;
    const std::optional<QString> phone = co_await ask(context, current, controller->session().loyaltyEnabled());
    // No value means the dialog was left without an answer. An empty phone is an answer and is
    // passed on to the controller.
    if (!phone || !caller) co_return;
    co_await guard(caller.data(), controller->order().setGuestPhone(*phone));
}

QCoro::Task<void> CartPanel::comment() {
    const QPointer<CartPanel> self(this);
    // The text is taken before the dialog opens, so changes to the order meanwhile do not disturb
    // what is being typed.
    const QString start = inputs_.controller->order().current()
                              ? inputs_.controller->order().current()->comment.value_or(QString())
                              : QString();
    RouteBuilder builder = [start](KaldroRoute *route) -> QWidget * {
        auto *field = new QPlainTextEdit;
        field->setPlainText(start);
        field->setPlaceholderText(s().orderCommentHint());
        field->setTabChangesFocus(true);
        field->setFrameShape(QFrame::NoFrame);
        addKey(field, QStringLiteral("orderCommentInput"));
        auto *box = new KaldroBox([field](const ThemeData &d) {
            return KaldroBox::Look{.fill = d.input.fill,
                                   .radius = d.input.radius,
                                   .border = field->hasFocus() ? d.input.focusedBorder : d.input.enabledBorder};
        });
        Column{.margins = Margins::symmetric(10, 8), .items = {field}}.attachTo(box);
        followTheme(field, [field] {
            const auto data = ThemeData::of(field);
            field->setFont(data->type.bodyLarge.font(uiScale(field)));
            QPalette p = field->palette();
            p.setColor(QPalette::Base, Qt::transparent);
            p.setColor(QPalette::Text, data->kaldro.neutrals.ink);
            p.setColor(QPalette::PlaceholderText, data->kaldro.neutrals.muted);
            field->setPalette(p);
            // one to three lines
            const QFontMetricsF fm(field->font());
            // Fixed at three lines of the current font plus 8 pixels: a line spacing of 20 gives
            // 68. It is worked out again with each change of theme, because font and scale can
            // change with it.
            field->setFixedHeight(int(fm.lineSpacing() * 3 + 8));
        });
        // at most 500 characters
        QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
            const QString t = field->toPlainText();
            if (t.size() > 500) {
                // Replacing the text sends the same signal again, but the second pass finds
                // exactly 500 characters and stops. This also cuts a long paste, of which the
                // first 500 characters remain.
                field->setPlainText(t.left(500));
                // Setting the text puts the cursor at the start, so it is moved back to the end,
                // where the typing was going on.
                field->moveCursor(QTextCursor::End);
            }
        });
        route->setInitialFocus(field);
        auto *cancel = new KaldroButton(s().common().cancel(), KaldroButtonKind::secondary);
        addKey(cancel, QStringLiteral("commentCancel"));
        // Closing without a value is what tells cancel from save; the close button of the frame
        // does the same.
        cancel->setOnPressed([route] { route->pop(); });
        auto *save = new KaldroButton(s().common().save(), KaldroButtonKind::main);
        addKey(save, QStringLiteral("commentSave"));
        // A field that was emptied gives back an empty text, not a missing one, so it is still
        // sent and replaces the old comment.
        save->setOnPressed([route, field] { route->pop(field->toPlainText().trimmed()); });
        return new KaldroDialogFrame({.title = s().orderComment(),
                                      .body = box,
                                      .titleSize = 20,
                                      .footer = new KaldroButtonRow({cancel, save}),
                                      .onClose = [route] { route->pop(); }});
    };
    const std::optional<QString> typed = co_await showKaldroDialog<QString>(this, builder, true, 560);
    if (!self || !typed) co_return;
    co_await guard(self.data(), self->inputs_.controller->order().setComment(*typed));
}

QCoro::Task<void> CartPanel::pickTime() {
    const QPointer<CartPanel> self(this);
    PosController *pos = inputs_.controller;
    if (!dialogs_.preorderTime) co_return;
    const auto ask = dialogs_.preorderTime;
    // Only a real preorder opens the dialog at its own time; a promised time on any other order is
    // not offered as the start.
    const std::optional<QDateTime> initial = pos->order().current() && pos->order().current()->timing == u"PREORDER"
                                                 ? pos->order().current()->promisedAt
                                                 : std::nullopt;
    // The dialog is given local time, the same conversion the panel uses when it writes the time.
    const std::optional<QDateTime> shownAt =
        initial ? std::optional<QDateTime>(initial->toLocalTime()) : std::nullopt;
    const std::optional<QDateTime> chosen = co_await ask(this, shownAt, pos->session().preorderMaxDays(), !computer());
    // a time chosen after the panel went is dropped
    if (!self || !chosen) co_return;
    co_await guard(self.data(), pos->order().setTiming(*chosen));
}

QCoro::Task<void> CartPanel::confirmHeld(PromotionHeld hold) {
    const QPointer<CartPanel> self(this);
    PosController *pos = inputs_.controller;
    // The error is kept for later because C++ does not allow co_await inside a catch block, and
    // the approval dialog has to be awaited.
    std::exception_ptr failure;
    bool needsApproval = false;
    try {
        // The first try goes without approval. If the controller accepts it there is nothing more
        // to do, and the change signals update the row.
        co_await pos->order().confirmDiscounts();
        co_return;
    } catch (const ApiException &error) {
        // This one rule is the way into the approval dialog; any other error is only shown.
        needsApproval = error.rule() == QStringLiteral("DISCOUNT_APPROVAL_REQUIRED");
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Without an approval dialog in the table the refusal itself is shown, so the press does not
    // pass in silence.
    if (!needsApproval || !self->dialogs_.approval) {
        showError(self, failure);
        co_return;
    }
    // The dialog receives both steps as functions, so it can ask for an approval and then repeat
    // the confirmation with it. They capture the controller and not the panel, and therefore do
    // not depend on the panel staying open.
    ApprovalAsk ask{.request = [pos] { return pos->order().requestConfirmDiscounts(); },
                    .confirm = [pos](Approval approval) { return pos->order().confirmDiscounts(approval); },
                    .title = s().adminConfirmsDiscount(),
                    .text = hold.text()};
    // Copied so that the function being awaited does not vanish if the panel or its dialog table
    // is replaced while the dialog is open.
    const auto open = self->dialogs_.approval;
    co_await open(self, pos, std::move(ask));
}

}  // namespace tolvu
