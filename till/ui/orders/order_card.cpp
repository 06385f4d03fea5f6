/*
 * Shows one order with the actions it allows, either as a dialog or embedded in another widget.
 * order_ holds the last copy read; load() and reload() replace it and call rebuild(), which makes
 * header, body and action bar anew instead of updating widgets in place. Buttons of the action bar
 * go through act(), which runs one action at a time; many of them await a guarded call in step()
 * and end in afterAction(), which reads the order again and tells the owner. The coroutines hold a
 * QPointer to the card, since it can be closed during a wait.
 */
#include "till/ui/orders/order_card.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/order_entry/modifier_stops_dialog.h"
#include "till/ui/orders/cancel_flow.h"
#include "till/ui/orders/courier_delivery.h"
#include "till/ui/orders/courier_delivery_load.h"
#include "till/ui/orders/delivery_dialog.h"
#include "till/ui/orders/order_history_dialog.h"
#include "till/ui/orders/preorder_time_dialog.h"
#include "till/ui/printing/print_jobs.h"
#include "till/ui/orders/order_status.h"
#include "till/ui/payments/payment_dialog.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/payments/refund_dialog.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/send_pay_guard.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/i18n/kaldro_format.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/scrolling.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/cash_change_note.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroStatus;
using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

// The side margin of the card. resizeEvent() takes it off twice to get the width left for the
// content, so the margins and that sum must use the same value.
constexpr int kPad = 20;
const QString kDot = QStringLiteral(" \u00B7 ");

using Colour = std::function<QColor(const ThemeData &)>;

KaldroText *label(const QString &value, double size, int weight = 400, Colour colour = {}, const QString &key = {}) {
    return plainText(value, bodyStyle(size, weight, std::move(colour)), key);
}

QColor success(const ThemeData &d) { return d.kaldro.success.foreground; }

// A label at the left and its value at the right.
QWidget *sumRow(const QString &name, const QString &value, bool strong, Colour colour = {}) {
    auto *row = new QWidget;
    KaldroText *n = label(name, strong ? 17 : 14, strong ? 600 : 400, colour);
    // An amount must not break over two lines, so its spaces are made non-breaking and wrapping is
    // off; the name has the stretch and gets the remaining width.
    KaldroText *v = label(noBreak(value), strong ? 26 : 14, strong ? 700 : 500, colour);
    v->setWordWrap(false);
    // the style's own spacing, as the row always had
    Row{.spacing = 6,
        .items = {Cell{.item = n, .stretch = 1}, Cell{.item = v, .align = Qt::AlignRight | Qt::AlignVCenter}}}
        .attachTo(row);
    return row;
}

QWidget *hairline() {
    auto *line = new kaldro::KaldroBox(
        [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
    line->setFixedHeight(1);
    return line;
}

// A 10 px dot in the brand colour (the last history entry) or a neutral one.
class Dot final : public QWidget {
public:
    explicit Dot(bool last) : last_(last) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The theme is read at paint time, so a repaint is enough to follow a theme change.
        const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(last_ ? t.palette.color : t.neutrals.strongLine);
        p.drawEllipse(rect());
    }

private:
    bool last_;
};

// Keeps the body as tall as its content, so that a dialog takes what it needs and scrolls beyond.
class BodyArea final : public QScrollArea {
public:
    explicit BodyArea(QWidget *content) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        // The content takes the viewport's width, so its texts wrap to it and scrolling is
        // vertical only.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundRole(QPalette::NoRole);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget() turns the content's background filling on, so it has to be
        // switched off after this call and not before it.
        setWidget(content);
        content->setAutoFillBackground(false);
        kaldro::KaldroScrollBehavior::install(this, Qt::Vertical);
    }
    bool hasHeightForWidth() const override { return true; }
    // The wanted height is the content's full height at the given width. Together with the small
    // minimum below, this lets a layout give the area less than that, and the rest is then reached
    // by scrolling.
    int heightForWidth(int width) const override { return kaldro::heightAt(widget(), width); }
    QSize sizeHint() const override { return QSize(QScrollArea::sizeHint().width(), heightForWidth(width())); }
    QSize minimumSizeHint() const override { return QSize(0, 80); }
};

constexpr int kBarGap = 10;

// The secondary buttons of a narrow bar: in one row when every label fits an equal share, else
// two to a row (an odd last one alone at the full width), else one to a row.
class ButtonRows final : public QWidget {
public:
    explicit ButtonRows(const QList<KaldroButton *> &buttons) : buttons_(buttons) {
        for (KaldroButton *b : buttons_) {
            // The buttons arrive without a parent and become children here, which also settles who
            // deletes them. setParent() leaves a widget hidden and there is no layout to show it,
            // hence the explicit show().
            b->setParent(this);
            b->show();
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Returns how many buttons stand in a row, judged by the widest label plus 28. With three
    // buttons in a width of 400 an equal share is (400 - 20) / 3, about 126, and a half is (400 -
    // 10) / 2 = 195; a label of 122 needs 150, so the answer is 2. The list must not be empty,
    // because its size divides the width; actions() creates this widget only when there are
    // buttons.
    int perRow(int width) const {
        const auto n = int(buttons_.size());
        double need = 0;
        for (KaldroButton *b : buttons_) {
            const QFontMetricsF fm(b->look().label.font(kaldro::uiScale(b)));
            need = std::max(need, fm.horizontalAdvance(b->label()) + 24 + 4);
        }
        if (need <= double(width - (n - 1) * kBarGap) / n) return n;
        if (need <= double(width - kBarGap) / 2) return 2;
        return 1;
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share place(), so the height reported to the parent layout is the
    // height the rows really take.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // The height the rows take at the width; moves the buttons when `move`.
    int place(int width, bool move) const {
        // Three buttons, two to a row, in a width of 400: the first row has cells of 195, the last
        // has one cell of 400. If each is 40 tall, y goes from 0 to 50 to 100, and taking off the
        // gap after the last row gives 90.
        const int per = perRow(width);
        int y = 0;
        for (qsizetype i = 0; i < buttons_.size(); i += per) {
            const auto inRow = int(std::min<qsizetype>(per, buttons_.size() - i));
            const int cell = (width - (inRow - 1) * kBarGap) / inRow;
            int tall = 0;
            // The row is as tall as its tallest button, and all its buttons get that height, so a
            // label that wraps does not leave its neighbours shorter.
            for (int k = 0; k < inRow; ++k) tall = std::max(tall, buttons_[i + k]->heightForWidth(cell));
            if (move)
                for (int k = 0; k < inRow; ++k) buttons_[i + k]->setGeometry(k * (cell + kBarGap), y, cell, tall);
            y += tall + kBarGap;
        }
        return std::max(0, y - kBarGap);
    }
    QList<KaldroButton *> buttons_;
};

// The wide action bar: two wrapping groups on one line, pushed to its ends and standing on
// its bottom; when they do not fit side by side the second takes the next line. Each group is
// as wide as its one-line arrangement needs, at most the whole width, so no label is squeezed.
class SpreadLayout final : public QLayout {
public:
    explicit SpreadLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A layout owns its items, so they are deleted here. The widgets behind them belong to their
    // parent widget and are not touched.
    ~SpreadLayout() override {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives null for an index out of range, which is how Qt recognises the end when it
    // walks through a layout's items; takeAt() follows the same rule.
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The width is that of the widest item and not the sum, because the groups can stand one above
    // the other. What height that arrangement needs is answered by heightForWidth().
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem *item : items_) size = size.expandedTo(item->minimumSize());
        return size;
    }
    // Describes the arrangement on one line: groups of 300 and 200 ask for 300 + 10 + 200 = 510,
    // and the height is that of the taller one. Empty items add neither width nor a gap.
    QSize sizeHint() const override {
        int width = 0, height = 0;
        for (const QLayoutItem *item : items_) {
            if (item->isEmpty()) continue;
            width += (width ? kBarGap : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    void setGeometry(const QRect &rect) override {
        // The base class stores the rectangle, so geometry() stays right; the items are moved by
        // arrange().
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Works out the arrangement and returns its height; the items are moved only when `apply` is
    // set, so measuring has no side effect.
    int arrange(const QRect &rect, bool apply) const {
        struct Part {
            QLayoutItem *item;
            QSize size;
        };
        QList<Part> parts;
        for (QLayoutItem *item : items_) {
            if (item->isEmpty()) continue;
            const int w = std::clamp(item->sizeHint().width(), item->minimumSize().width(), std::max(rect.width(), 1));
            // A group held narrower than its one-line width wraps and grows, so its height is
            // asked for the width it will get, not taken from the size hint.
            parts.append({item, QSize(w, item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height())});
        }
        if (parts.isEmpty()) return 0;
        int y = rect.y(), used = 0;
        // Groups of 300 and 200 need 510 with the gap: at 520 they share a line, at 500 they are
        // stacked. A single group goes through the loop below and stands at the left.
        const bool together = parts.size() == 2 && parts[0].size.width() + kBarGap + parts[1].size.width() <= rect.width();
        if (together) {
            const int line = std::max(parts[0].size.height(), parts[1].size.height());
            if (apply) {
                // Both groups stand on the bottom of the line. With heights of 84 and 40 the line
                // is 84 tall, and the lower group starts 44 further down.
                parts[0].item->setGeometry(QRect(QPoint(rect.x(), y + line - parts[0].size.height()), parts[0].size));
                // QRect::right() is one less than the true edge, hence the + 1: in a rectangle
                // from 0 with width 520, a group 200 wide starts at 519 + 1 - 200 = 320.
                parts[1].item->setGeometry(QRect(
                    QPoint(rect.right() + 1 - parts[1].size.width(), y + line - parts[1].size.height()), parts[1].size));
            }
            return line;
        }
        // The gap is put before each part except the first, so none is left over at the end:
        // heights of 84 and 40 return 84 + 10 + 40 = 134.
        for (const Part &part : parts) {
            if (used) y += kBarGap;
            if (apply) part.item->setGeometry(QRect(QPoint(rect.x(), y), part.size));
            y += part.size.height();
            used = 1;
        }
        return y - rect.y();
    }

    QList<QLayoutItem *> items_;
};

}  // namespace

// ---- opening ----

QCoro::Task<void> OrderCard::show(QWidget *context, PosController *controller, QString orderId,
                                  std::optional<std::chrono::milliseconds> autoRefresh) {
    // A card opened this way is not embedded, so it draws its own close button, and it has no
    // changed callback, so afterAction() only reads the order again.
    kaldro::RouteBuilder builder = [controller, orderId, autoRefresh](kaldro::KaldroRoute *route) {
        return new OrderCard(*controller, orderId, false, {}, autoRefresh, route);
    };
    co_await kaldro::openKaldroDialog(context, std::move(builder), true, kMaxWidth);
}

// No request is sent here. Reading starts with the first showEvent(), so a card that is created
// but never shown costs nothing.
OrderCard::OrderCard(PosController &controller, QString orderId, bool embedded, std::function<void()> changed,
                     std::optional<std::chrono::milliseconds> autoRefresh, kaldro::KaldroRoute *route, QWidget *parent)
    : QWidget(parent),
      controller_(controller),
      orderId_(std::move(orderId)),
      embedded_(embedded),
      changed_(std::move(changed)),
      autoRefresh_(autoRefresh),
      route_(route) {
    setObjectName(QStringLiteral("orderCard"));
    // the content is put in by rebuild
    column_ = Column{.spacing = 12, .margins = {kPad, kPad, kPad, embedded_ ? kPad : 16}}.attachTo(this);
    kaldro::followTexts(this, [this] { rebuild(); });
}

OrderCard::~OrderCard() = default;

// The height is measured at kMaxWidth, the width a dialog card is opened with, and not at the
// current width, which may still be a default before the first layout.
QSize OrderCard::sizeHint() const {
    const int width = int(kMaxWidth);
    return QSize(width,
                 layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : QWidget::sizeHint().height());
}

// A dialog can still be visible while its route is closing, so both are tested. Coroutines ask
// this after a wait and then neither rebuild nor open a further dialog for a card that is on its
// way out or hidden.
bool OrderCard::shown() const { return isVisible() && (!route_ || !route_->isClosing()); }

void OrderCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again. The flag makes sure the
    // language watcher, the first read and the timer are set up once.
    if (started_) return;
    started_ = true;
    QPointer<OrderCard> self(this);
    new ReloadOnLanguage(this, &controller_.language(), [self] {
        if (self) fireAndForget(self->reload());
    });
    fireAndForget(load());
    if (autoRefresh_) {
        timer_ = new QTimer(this);
        timer_->setInterval(*autoRefresh_);
        // The timer uses the quiet reload(), which skips its turn while the controller is busy and
        // keeps the present content after a failure.
        connect(timer_, &QTimer::timeout, this, [this] { fireAndForget(reload()); });
        timer_->start();
    }
}

void OrderCard::setOrderId(const QString &orderId) {
    if (orderId == orderId_) return;
    orderId_ = orderId;
    // Dropping the old order first makes rebuild() show the progress ring, so the previous order
    // is not seen under the new id. Before the first show nothing is read here, since showEvent()
    // will load whatever id is set by then.
    order_.reset();
    rebuild();
    if (started_) fireAndForget(load());
}

// Reads the order and rebuilds the card. An empty result means the guarded call failed, and the
// card then keeps what it shows.
QCoro::Task<void> OrderCard::load() {
    QPointer<OrderCard> self(this);
    // The id is copied because setOrderId() may change it during the wait. If A was asked for and
    // B is set by the time the answer comes, the answer for A is dropped and B's own load() fills
    // the card.
    const QString id = orderId_;
    const std::optional<Order> read = co_await guard(this, controller_.order().getOrder(id));
    if (!self || !read || !self->shown() || self->orderId_ != id) co_return;
    self->order_ = *read;
    self->rebuild();
}

// The background counterpart of load(): it goes without guard() and swallows a failure, so a
// failed tick leaves the card as it was. While the controller is busy it does not read at all.
QCoro::Task<void> OrderCard::reload() {
    if (controller_.busy()) co_return;
    QPointer<OrderCard> self(this);
    const QString id = orderId_;
    std::optional<Order> read;
    try {
        read = co_await controller_.order().getOrder(id);
    } catch (...) {
        co_return;
    }
    if (!self || !self->shown() || self->orderId_ != id) co_return;
    // The optional is certainly filled here, as a failed read has already returned from the catch
    // block.
    self->order_ = *read;
    self->rebuild();
}

void OrderCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // the body's columns and the action bar's arrangement follow the width
    const double inner = width() - 2 * kPad, scale = kaldro::uiScale(this);
    // The limits apply to the inner width and grow with the interface scale. At scale 1 the body
    // gets two columns from a card width of 660 (620 + 40) and the bar goes wide from 560; at
    // scale 1.25 the body needs 775 + 40 = 815.
    const bool wide = inner >= 620 * scale, wideBar = inner >= 520 * scale;
    const bool changed = wide != wideBody_ || wideBar != wideBar_;
    wideBody_ = wide;
    wideBar_ = wideBar;
    // Rebuilding only when a limit is crossed keeps a drag of the window edge from rebuilding at
    // each step. Without an order only the progress ring is shown, which does not depend on these
    // flags; they are stored all the same for the first real build.
    if (changed && order_) rebuild();
}

// ---- building ----

void OrderCard::rebuild() {
    // the old content goes later but is hidden at once; it stays a child, so it never outlives the card
    if (content_) {
        // deleteLater() keeps the old widgets alive until control is back in the event loop, so a
        // handler inside them that led here can still return. body() relies on the delay too, as
        // it moves the print job block from the old content into the new.
        column_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    if (!order_) {
        content_->setMinimumHeight(200);
        auto *progress = new kaldro::KaldroCircularProgress(content_);
        // The close button is offered before the order has arrived, so a dialog can be left even
        // when the read is slow or fails.
        QWidget *close = nullptr;
        if (!embedded_ && route_)
            close = new kaldro::KaldroCloseButton([this] {
                if (route_) route_->pop();
            });
        Column{.spacing = 12,
               .items = {Cell{.item = close, .align = Qt::AlignRight},
                         Cell{.item = progress, .stretch = 1, .align = Qt::AlignCenter}}}
            .attachTo(content_);
    } else {
        const Order &o = *order_;
        QWidget *head = header(o);
        auto *area = new BodyArea(body(o));
        QWidget *bar = actions(o);
        // Embedded, the body takes all spare height and keeps the bar at the bottom; in a dialog
        // it has no stretch and takes its content's height. The line above the bar goes with it
        // when there are no actions.
        Column{.spacing = 12,
               .items = {head, Cell{.item = area, .stretch = embedded_ ? 1 : 0},
                         When{.shown = bar != nullptr, .items = {bar ? hairline() : nullptr, bar}}}}
            .attachTo(content_);
    }
    column_->addWidget(content_);
    updateGeometry();
}

// Builds the top of the card: title, print buttons, status, and the lines about due time,
// renumbering and channel. The parts that do not apply to the order stay null.
QWidget *OrderCard::header(const Order &o) {
    const Strings &s = Strings::of();
    auto *head = new QWidget;

    auto *prints = new QWidget;
    auto printButton = [this, &s](const QString &key, const QString &text, const QString &kind) {
        auto *b = new KaldroButton(text, KaldroButtonKind::secondary);
        b->setObjectName(key);
        b->setIcon(icons::print());
        b->setCompact(true);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        // printing sets no busy flag and waits on no other action: it stays at hand while one runs
        b->setOnPressed([this, kind] { fireAndForget(print(kind)); });
        Q_UNUSED(s);
        return b;
    };
    KaldroButton *receipt = printButton(QStringLiteral("printReceipt"), s.receipt(), QStringLiteral("receipt"));
    // A training order gets no kitchen print button, only the receipt.
    KaldroButton *kitchen =
        o.training ? nullptr : printButton(QStringLiteral("printKitchen"), s.previewKitchen(), QStringLiteral("kitchen"));
    Row{.spacing = 8, .items = {receipt, kitchen, Stretch{1}}}.attachTo(prints);

    KaldroText *title = label(o.title(s), 26, 700);
    if (o.training) title->setObjectName(QStringLiteral("orderTraining"));
    std::vector<Item> top;
    // Embedded, title and print buttons share a wrapping row and there is no close button; in a
    // dialog the title shares its row with the close button and the prints go below.
    if (embedded_) {
        auto *row = new QWidget;
        auto *flow = new kaldro::KaldroFlowLayout(row, 12, 8);
        flow->addWidget(title);
        flow->addWidget(prints);
        top = {row};
    } else {
        auto *close = new kaldro::KaldroCloseButton([this] {
            if (route_) route_->pop();
        });
        top = {Row{.spacing = 12,
                   .items = {Cell{.item = title, .stretch = 1}, Cell{.item = close, .align = Qt::AlignTop}}},
               prints};
    }

    auto *stage = new DotBadge(orderStatusColor(o.status), o.statusLabel(s));
    stage->setObjectName(QStringLiteral("orderStage"));
    auto *lines = new QWidget;
    auto *badges = new kaldro::KaldroFlowLayout(lines, 8, 6);
    badges->addWidget(stage);
    if (o.awaitingAcceptSince) {
        badges->addWidget(waitingBadge(controller_, *o.awaitingAcceptSince, QStringLiteral("orderWaiting")));
        badges->addWidget(label(s.awaitingAcceptSince(hhmm(o.awaitingAcceptSince->toLocalTime())), 13, 400, mutedInk));
    }
    QWidget *due = o.dueAt ? dueLine(o) : nullptr;
    kaldro::KaldroNotice *notice = nullptr;
    // A cancelled order gets no notice about its new number. The day named in it is the promised
    // one where there is one, otherwise the day of creation.
    if (o.renumberedFrom && o.status != u"CANCELLED") {
        const QDateTime when = (o.promisedAt ? *o.promisedAt : o.createdAt).toLocalTime();
        auto *reprint = new KaldroButton(s.reprintReceipt(), KaldroButtonKind::text);
        reprint->setObjectName(QStringLiteral("reprintRenumbered"));
        // Unlike the print buttons above, this one goes through act(), so a press does nothing
        // while another action runs.
        reprint->setOnPressed(
            [this] { act([](QPointer<OrderCard> c) { return c->print(QStringLiteral("receipt")); }); });
        notice = new kaldro::KaldroNotice(
            KaldroStatus::attention, s.renumberedTitle(int(o.renumberedFrom->number), int(o.number)),
            s.renumberedText(dayLabel(when, s), o.renumberedFrom->offline), icons::ticket(), reprint);
        notice->setObjectName(QStringLiteral("orderRenumbered"));
    }
    auto *channel =
        new DotText(s.orderChannelLine(o.channelLabel(s), o.typeLabel(s), hhmm(o.createdAt.toLocalTime())),
                    [](const ThemeData &d) { return d.type.bodyMedium.withColor(d.kaldro.neutrals.muted); });
    channel->setObjectName(QStringLiteral("orderChannel"));
    Column{.spacing = 8, .items = {When{.items = top}, lines, due, notice, channel}}.attachTo(head);
    return head;
}

// Recomputed from the clock at every build: the due time, and for a running order how long is
// left or how late it is.
QWidget *OrderCard::dueLine(const Order &o) const {
    const Strings &s = Strings::of();
    // Drafts and orders no longer active show only the due time; `late` is then false as well, so
    // the time is not coloured as a problem.
    const bool running = isActiveOrderStatus(o.status) && !o.isDraft();
    // Positive means overdue and negative means time left. With 18:30 due, 18:42 gives 12 and the
    // line says 12 late; 18:20 gives -10, and the sign is turned to say due in 10. Zero still
    // counts as on time.
    const qint64 since = wholeMinutesSince(*o.dueAt, tillClock());
    const bool late = running && since > 0;
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("orderDue"));
    KaldroText *by = plainText(s.dueBy(hhmm(o.dueAt->toLocalTime())), [late](const ThemeData &d) {
        const kaldro::TextStyle t = d.type.titleLarge.withWeight(800);
        return late ? t.withColor(d.kaldro.problem.foreground) : t;
    });
    by->setObjectName(QStringLiteral("orderDueBy"));
    KaldroText *left = nullptr;
    if (running) {
        left = plainText(late ? s.dueLate(int(since)) : s.dueIn(int(-since)), [late](const ThemeData &d) {
            return late ? d.type.bodyMedium.withWeight(700).withColor(d.kaldro.problem.foreground) : d.type.bodyMedium;
        });
        left->setObjectName(QStringLiteral("orderDueLeft"));
    }
    Row{.spacing = 10,
        .items = {Cell{.item = by, .align = Qt::AlignBaseline}, Cell{.item = left, .align = Qt::AlignBaseline},
                  Stretch{1}}}
        .attachTo(line);
    return line;
}

// `below` may be null, as for an address without an intercom status.
QWidget *OrderCard::box(const QString &heading, const QString &value, const QString &key, QWidget *below) {
    auto *panel = new kaldro::KaldroBox(
        [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.fill, .radius = 12}; });
    panel->setObjectName(key);
    KaldroText *headingText = label(heading, 12, 500, mutedInk);
    KaldroText *valueText = label(value, 15, 500);
    Column{.spacing = 2, .margins = {12, 10, 12, 10}, .items = {headingText, valueText, below}}.attachTo(panel);
    return panel;
}

// Gives the delivery panel for this build, or null when the order is not a delivery, is already
// over, or the cashier may not handle couriers. The panel is new each time, while deliveryLoad_ is
// a child of the card and lives on, so what it has read is not lost with the old content.
QWidget *OrderCard::courierPanel(const Order &o) {
    static const QStringList kOver{QStringLiteral("CANCELLED"), QStringLiteral("COMPLETED"), QStringLiteral("RETURNED")};
    if (o.orderType != u"DELIVERY" || kOver.contains(o.status) || !controller_.canMarkForCourier()) {
        // Deleting through the guarded pointer leaves it null, so this is harmless when there is
        // no loader, and a later build can create a fresh one.
        delete deliveryLoad_.data();
        return nullptr;
    }
    // A loader of another order must not feed this panel. After the delete the pointer reads null,
    // so the branch below makes a new one.
    if (deliveryLoad_ && deliveryLoad_->order().id != o.id) delete deliveryLoad_.data();
    if (deliveryLoad_)
        deliveryLoad_->setOrder(o);
    else
        deliveryLoad_ = new CourierDeliveryLoad(controller_, o, this);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("delivery-") + o.id);
    const QPointer<OrderCard> self(this);
    // The callbacks can fire after a rebuild or after the card is closed, so card, loader and
    // panel are each held by a guarded pointer.
    const QPointer<CourierDeliveryLoad> load(deliveryLoad_);
    auto *panel = new DeliveryForCourier(controller_, o, {}, holder);
    const QPointer<DeliveryForCourier> shown(panel);
    // what an action answered is the delivery from now on, also for the panels of later rebuilds
    panel->setOnChanged([self, load, shown] {
        // The answer goes into the loader before the reload starts, because the rebuild that
        // follows creates a new panel and fills it from there.
        if (load && shown) load->setDelivery(shown->delivery());
        if (self) fireAndForget(self->reload());
    });
    // The panel first takes what the loader already knows and then follows its changes. With the
    // panel as context object, the connection ends when the panel is deleted by a rebuild.
    panel->setDelivery(deliveryLoad_->delivery());
    connect(deliveryLoad_, &CourierDeliveryLoad::changed, panel, [panel, load] {
        if (load) panel->setDelivery(load->delivery());
    });
    Column{.items = {panel}}.attachTo(holder);
    return holder;
}

// Builds the scrolling part from top to bottom: guest and address boxes, notes, then the columns
// with composition, money and history. Only the arrangement depends on wideBody_, which is why
// resizeEvent() can simply rebuild.
QWidget *OrderCard::body(const Order &o) {
    const Strings &s = Strings::of();
    auto *host = new QWidget;

    // boxes
    QList<QWidget *> boxes;
    QStringList guest;
    if (o.customerName && !o.customerName->isEmpty()) guest << *o.customerName;
    if (o.customerPhone && !o.customerPhone->isEmpty()) guest << kaldro::KaldroFormat::phone(*o.customerPhone);
    if (!guest.isEmpty()) boxes << box(s.guest(), guest.join(kDot), QStringLiteral("orderGuest"));
    if (o.addressText && !o.addressText->isEmpty())
        boxes << box(o.deliveryZone ? s.addressZone(o.deliveryZone->name) : s.addressLabel(), *o.addressText,
                     QStringLiteral("orderAddress"),
                     o.intercomStatus ? new IntercomStatusLine(*o.intercomStatus) : nullptr);
    QWidget *boxRow = nullptr;
    if (!boxes.isEmpty()) {
        boxRow = new QWidget;
        std::vector<Item> cells;
        for (QWidget *b : boxes) cells.push_back(Cell{.item = b, .stretch = 1});
        if (wideBody_)
            Row{.spacing = 10, .items = cells}.attachTo(boxRow);
        else
            Column{.spacing = 8, .items = cells}.attachTo(boxRow);
    }

    // notes
    std::vector<Item> n;
    if (o.timing == u"PREORDER" && o.promisedAt)
        n.push_back(
            label(s.preorderFor(dayLabel(o.promisedAt->toLocalTime(), s), hhmm(o.promisedAt->toLocalTime())), 14, 500));
    if (o.showsCashChange())
        n.push_back(new kaldro::CashChangeNote(o.cashChangeFrom.value_or(QString()), o.due.toApi()));
    if (o.comment && !o.comment->isEmpty())
        n.push_back(label(s.guestComment(*o.comment), 14, 400, {}, QStringLiteral("orderComment")));
    if (o.menuScheduleNote && !o.menuScheduleNote->isEmpty())
        n.push_back(label(*o.menuScheduleNote, 14, 400, {}, QStringLiteral("menuScheduleNote")));
    if (o.ert)
        n.push_back(
            label(o.ert->summary(s), 14, 500, o.ert->late ? Colour(problemInk) : Colour(), QStringLiteral("orderErt")));
    // This call also keeps deliveryLoad_ in step with the order, so it has to run at each build,
    // even when it ends in no panel.
    if (QWidget *courier = courierPanel(o)) n.push_back(courier);
    if (o.cancelBlockedReason() && o.status != u"CANCELLED")
        n.push_back(label(s.cantCancel(*o.cancelBlockedReason()), 12, 400, mutedInk, QStringLiteral("cancelBlocked")));
    if (o.cancelReason)
        n.push_back(new kaldro::KaldroNotice(KaldroStatus::problem, s.cancelReasonIs(*o.cancelReason)));
    // The status alone is enough for this line; a reason, when there is one, is added after a
    // colon. An order with a reason but another status gets the line too.
    if (o.returnReason || o.status == u"RETURNED") {
        QString t = s.deliveryStatus(QStringLiteral("NOT_DELIVERED")).value_or(QString());
        if (o.returnReason) t += QStringLiteral(": ") + notDeliveredText(s, *o.returnReason);
        n.push_back(label(t, 14, 500, problemInk, QStringLiteral("returnReason")));
    }
    if (o.returnOutcome) {
        QString t = s.decisionIs(s.returnOutcome(*o.returnOutcome));
        if (o.returnOutcomeReason) t += kDot + *o.returnOutcomeReason;
        n.push_back(label(t, 14, 500, {}, QStringLiteral("returnOutcome")));
    }
    QWidget *notes = nullptr;
    if (!n.empty()) {
        notes = new QWidget;
        Column{.spacing = 8, .items = n}.attachTo(notes);
    }

    // first column: composition and money
    auto *first = new QWidget;
    std::vector<Item> f{label(s.composition(), 17, 700)};
    for (qsizetype i = 0; i < o.items.size(); ++i) {
        const OrderItem &item = o.items[i];
        if (i > 0) f.push_back(hairline());
        auto *row = new QWidget;
        auto *left = new QWidget;
        KaldroText *name = label(item.title(), 15, 500);
        QStringList extras;
        // Modifiers are marked with a plus and components are not: modifiers A and B with
        // component C read as "+ A · + B · C".
        for (const QString &m : item.modifierNames) extras << QStringLiteral("+ ") + m;
        extras << item.componentNames;
        DotText *dt = nullptr;
        if (!extras.isEmpty()) {
            dt = new DotText(extras.join(kDot), [](const ThemeData &d) {
                return d.type.bodySmall.withColor(d.kaldro.neutrals.muted);
            });
            // Names come from data, so they are shown as plain text and markup characters in them
            // appear as typed.
            dt->setTextFormat(Qt::PlainText);
        }
        KaldroText *comment =
            item.comment && !item.comment->isEmpty()
                ? label(QStringLiteral("\u00AB") + *item.comment + QStringLiteral("\u00BB"), 13, 400, mutedInk)
                : nullptr;
        Column{.spacing = 2, .items = {name, dt, comment}}.attachTo(left);
        auto *right = new QWidget;
        KaldroText *sum =
            label(noBreak(QStringLiteral("\u00D7 ") + QString::number(item.quantity) + kDot + item.lineTotal.format()),
                  14, 600);
        sum->setAlignment(Qt::AlignRight);
        KaldroText *state = nullptr;
        // The outcome of a cancelled item takes the place of its production status. An outcome
        // that has no text falls through to the production status, and if that is empty as well
        // nothing is shown.
        const std::optional<QString> outcome = item.cancelOutcome ? s.cancelOutcome(*item.cancelOutcome) : std::nullopt;
        if (outcome) {
            state = label(*outcome, 12, 500, problemInk, QStringLiteral("cancelOutcome-") + item.id);
            state->setAlignment(Qt::AlignRight);
        } else if (const QString prod = s.productionStatus(item.productionStatus); !prod.isEmpty()) {
            state = label(prod, 12, 400, mutedInk);
            state->setAlignment(Qt::AlignRight);
        }
        Column{.spacing = 2, .items = {sum, state}}.attachTo(right);
        Row{.spacing = 12,
            .margins = {0, 2, 0, 2},
            .items = {Cell{.item = left, .stretch = 1}, Cell{.item = right, .align = Qt::AlignTop}}}
            .attachTo(row);
        f.push_back(row);
    }
    f.push_back(Space{4});
    f.push_back(sumRow(s.subtotal(), o.subtotal.format(), false, mutedInk));
    // The minus sign is added here, so the total is expected as a positive amount. A zero discount
    // gets no row.
    if (o.discountTotal != Money::zero)
        f.push_back(sumRow(s.discount(), QStringLiteral("\u2212") + o.discountTotal.format(), false, success));
    // A delivery always gets this row, even when the fee is zero. When the aggregator's courier
    // delivers, a text stands in place of the fee.
    if (o.orderType == u"DELIVERY")
        f.push_back(sumRow(o.deliveryZone ? s.deliveryZoneLine(o.deliveryZone->name) : s.delivery(),
                           o.aggregatorCourier() ? s.aggregatorCourierDelivers() : o.deliveryFee.format(), false,
                           mutedInk));
    f.push_back(sumRow(s.total(), o.total.format(), true));
    f.push_back(Space{8});
    f.push_back(label(s.payments(), 17, 700));
    const bool due = o.due >= Money(1);
    f.push_back(label(s.paidLine(s.paymentStatus(o.paymentStatus), o.paid.format(),
                                 due ? std::optional<QString>(o.due.format()) : std::nullopt),
                      14, 500, {}, QStringLiteral("orderPaid")));
    // Shown only while something is due. An order with no payments and nothing to pay needs no
    // hint.
    if (o.payments.isEmpty() && o.due > Money::zero)
        f.push_back(label(o.orderType == u"DELIVERY" ? s.noPaymentsCourier() : s.noPaymentsYet(), 13, 400, mutedInk));
    for (const Payment &p : o.payments) {
        auto *row = new QWidget;
        QString t = s.paymentMethod(p.method) + u' ' + p.amount.format();
        if (p.externalRef && !p.externalRef->isEmpty()) t += QStringLiteral(" \u00B7 \u2116 ") + *p.externalRef;
        KaldroText *line = label(t, 14, 400);
        // Any status other than SUCCEEDED and PENDING is shown as a problem, so one not known here
        // stands out and does not pass for paid.
        const KaldroStatus st = p.status == u"SUCCEEDED" ? KaldroStatus::success
                                : p.status == u"PENDING" ? KaldroStatus::attention
                                                         : KaldroStatus::problem;
        // the style's own spacing, as the row always had
        Row{.spacing = 6,
            .items = {Cell{.item = line, .stretch = 1},
                      Cell{.item = new kaldro::StatusBadge(st, s.paymentState(p.status)), .align = Qt::AlignRight}}}
            .attachTo(row);
        f.push_back(row);
    }
    for (const Refund &r : o.refunds) {
        QString t = s.refundLine(r.amount.format(), s.refundChannel(r.channel));
        // The refund carries only the item's id, so its name is looked up among the items. When
        // none matches, the line goes without a name.
        if (r.orderItemId) {
            QStringList names;
            for (const OrderItem &item : o.items)
                if (item.id == *r.orderItemId) names << item.title();
            if (!names.isEmpty()) t += kDot + names.join(QStringLiteral(", "));
        }
        if (!r.reason.isEmpty()) t += kDot + r.reason;
        f.push_back(label(t, 12, 400, mutedInk, QStringLiteral("refund-") + r.id));
    }
    if (o.refundDue > Money::zero) f.push_back(label(s.refundDueHint(o.refundDue.format()), 13, 500, problemInk));
    // Keeps the rows together at the top when the history column beside them is taller.
    f.push_back(Stretch{1});
    Column{.spacing = 8, .items = f}.attachTo(first);

    // second column: history
    auto *second = new QWidget;
    std::vector<Item> sv{label(s.history(), 17, 700)};
    const double scale = kaldro::uiScale(this);
    for (qsizetype i = 0; i < o.history.size(); ++i) {
        const StatusChange &h = o.history[i];
        const bool last = i == o.history.size() - 1;
        auto *row = new QWidget;
        KaldroText *time = label(hhmm(h.at.toLocalTime()), 14, 400, mutedInk);
        // A fixed width lines up the dots and texts of all rows whatever the digits measure. It
        // follows the interface scale: at 1.5 it is 72.
        time->setFixedWidth(int(std::round(48 * scale)));
        auto *dot = new Dot(last);
        QString t;
        // An entry without a previous status is the creation of the order, so it names the source
        // and not a status change.
        if (!h.from || h.from->isEmpty()) {
            t = s.createdVia(o.source);
        } else {
            t = s.orderStatus(h.to);
            // The reason of a return goes through notDeliveredText(), as in the notes above; other
            // reasons are shown as they are stored.
            if (h.reason && !h.reason->isEmpty())
                t += kDot + (h.to == u"RETURNED" ? notDeliveredText(s, *h.reason) : *h.reason);
        }
        Row{.spacing = 8,
            .items = {Cell{.item = time, .align = Qt::AlignTop}, Cell{.item = dot, .align = Qt::AlignTop},
                      Cell{.item = label(t, 14, last ? 600 : 400), .stretch = 1}}}
            .attachTo(row);
        sv.push_back(row);
    }
    if (controller_.canViewOrderHistory()) {
        auto *history = new KaldroButton(s.operationHistory(), KaldroButtonKind::secondary);
        history->setObjectName(QStringLiteral("orderHistory"));
        history->setIcon(icons::history());
        history->setCompact(true);
        // The capture copies the whole order. `o` refers to the content of order_, which the next
        // reload replaces while this button may still be pressed.
        history->setOnPressed([this, o] { fireAndForget(OrderHistoryDialog::show(this, &controller_, o)); });
        sv.push_back(Cell{.item = history, .align = Qt::AlignLeft});
    }
    // the block outlives the rebuilds of its order: a quiet reload neither reads its jobs again nor flashes
    if (!printJobs_ || printJobs_->orderId() != o.id) printJobs_ = new OrderPrintJobs(controller_.print(), o.id);
    // Adding the kept block moves it out of the old content, which is only scheduled for deletion
    // at this point; deleting that content at once in rebuild() would take the block with it.
    // After setOrderId() the block does go with the old content, and the new order gets its own.
    sv.push_back(printJobs_.data());
    sv.push_back(Stretch{1});
    Column{.spacing = 8, .items = sv}.attachTo(second);

    auto *columns = new QWidget;
    // Side by side the columns share the width 11 to 9, so 820 less the gap of 20 gives 440 and
    // 360. In the narrow form the history comes below the composition.
    if (wideBody_)
        Row{.spacing = 20, .items = {Cell{.item = first, .stretch = 11}, Cell{.item = second, .stretch = 9}}}
            .attachTo(columns);
    else
        Column{.spacing = 16, .items = {first, second}}.attachTo(columns);
    Column{.spacing = 16, .items = {boxRow, notes, columns, Stretch{1}}}.attachTo(host);
    return host;
}

// Collects the actions the order's state and the cashier's rights allow, in a secondary and a main
// group, and arranges them by wideBar_. Returns null when there are none, so rebuild() leaves out
// the bar and its line.
QWidget *OrderCard::actions(const Order &o) {
    const Strings &s = Strings::of();
    const bool busy = controller_.busy();
    auto button = [this, busy](const QString &key, const QString &text, bool filled,
                               std::function<QCoro::Task<void>(QPointer<OrderCard>)> handler) {
        auto *b = new KaldroButton(text, filled ? KaldroButtonKind::main : KaldroButtonKind::secondary);
        b->setObjectName(key);
        // Handlers receive the card from act() as a QPointer and do not capture it, so an action
        // that is still running when the card goes can notice that.
        b->setOnPressed([this, handler] { act(handler); });
        // The busy state is read once per build, so a button made while the controller is busy
        // stays disabled until the next rebuild.
        if (busy) b->setEnabled(false);
        return b;
    };
    // Copied for the handlers, because `o` refers to the order that the next read replaces.
    const QString id = o.id;
    QList<KaldroButton *> secondary;
    if (o.canRefund())
        secondary << button(QStringLiteral("refundOrder"), s.refundMoney(), false,
                            [](QPointer<OrderCard> c) { return c->refund(); });
    if (o.canCancel() && controller_.canCancelOrders()) {
        KaldroButton *b = button(QStringLiteral("cancelOrder"), s.cancelOrder(), false,
                                 [](QPointer<OrderCard> c) { return c->cancel(); });
        b->setProblemInk(true);
        secondary << b;
    }
    if (o.status == u"SCHEDULED")
        secondary << button(QStringLiteral("rescheduleOrder"), s.changeTime(), false,
                            [](QPointer<OrderCard> c) { return c->reschedule(); });
    // A complaint or a no-show is recorded against a guest, so both need a known customer and an
    // order past the draft stage; a no-show is offered for pickup only.
    const bool guestKnown = o.customerId.has_value() && !o.isDraft();
    if (o.orderType == u"PICKUP" && guestKnown)
        secondary << button(QStringLiteral("noShowOrder"), s.noShow(), false,
                            [](QPointer<OrderCard> c) { return c->noShow(); });
    if (guestKnown)
        secondary << button(QStringLiteral("complaintOrder"), s.complaint(), false,
                            [](QPointer<OrderCard> c) { return c->complaint(); });

    QList<KaldroButton *> main;
    PosController *c = &controller_;
    if (o.awaitingAcceptSince && controller_.canAcceptOrders())
        main << button(QStringLiteral("acceptSiteOrder"), s.acceptOrder(), true, [c, id](QPointer<OrderCard> card) {
            return card->step(c->placed().siteAccept(id),
                              [](const Order &r) { return Strings::of().orderAcceptedText(r.title()); });
        });
    // Decides which of pay and send is drawn as the main button. An order that can be both sent
    // and paid highlights sending, unless payment is needed before production, and then paying.
    // While acceptance is awaited, paying is offered but not highlighted.
    const bool payFirst = o.canPay() && !o.awaitingAcceptSince && (!o.canSend() || o.needsPaymentBeforeProduction());
    if (o.canPay())
        main << button(QStringLiteral("payOrder"), s.payAmount(noBreak(o.due.format())), payFirst,
                       [](QPointer<OrderCard> card) { return card->pay(); });
    if (o.canSend())
        main << button(QStringLiteral("sendOrder"), o.training ? s.markReady() : s.toKitchen(), !payFirst,
                       [](QPointer<OrderCard> card) { return card->send(); });
    // Only drafts from the till or an operator can be taken up again. The empty second argument of
    // step() means that no message follows.
    if (o.status == u"DRAFT" && (o.source == u"POS" || o.source == u"OPERATOR") && controller_.canCreateOrders()) {
        KaldroButton *b =
            button(QStringLiteral("resumeDraft"), s.resumeDraft(), true,
                   [c, id](QPointer<OrderCard> card) { return card->step(c->drafts().resumeDraft(id), {}); });
        b->setIcon(icons::edit());
        main << b;
    }
    if (o.waitsForStart() && controller_.canStartNow()) {
        KaldroButton *b = button(QStringLiteral("startNowOrder"), s.startNow(), false,
                                 [](QPointer<OrderCard> card) { return card->startNow(); });
        b->setIcon(icons::play());
        main << b;
    }
    // Only with a print-only catalogue does the card offer the ready step itself, and then in each
    // of the three statuses between sending and ready.
    if (controller_.catalogue().printOnly() &&
        (o.status == u"SENT_TO_PRODUCTION" || o.status == u"COOKING" || o.status == u"ASSEMBLING"))
        main << button(QStringLiteral("readyOrder"), s.ready(), true, [c, id](QPointer<OrderCard> card) {
            return card->step(c->placed().markReady(id), [](const Order &) { return Strings::of().orderReady(); });
        });
    if (o.canComplete())
        main << button(
            QStringLiteral("completeOrder"), o.orderType == u"DELIVERY" ? s.handedToDelivery() : s.handedToGuest(),
            true, [c, id](QPointer<OrderCard> card) {
                return card->step(c->placed().complete(id), [](const Order &) { return Strings::of().orderHandedOut(); });
            });
    if (secondary.isEmpty() && main.isEmpty()) return nullptr;

    KaldroText *hint = o.status == u"READY_FOR_PICKUP" && o.canCancel() && controller_.canCancelOrders()
                           ? label(s.readyCancelHint(), 13, 400, mutedInk)
                           : nullptr;
    // The limit makes the hint wrap beside the buttons of the wide bar. The narrow bar lifts it
    // again, as the hint has a line of its own there.
    if (hint) hint->setMaximumWidth(280);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("orderActions"));
    if (wideBar_) {
        // one wrapping line, the two groups pushed to its ends
        auto *left = new QWidget;
        auto *lf = new kaldro::KaldroFlowLayout(left, kBarGap, kBarGap);
        for (KaldroButton *b : secondary) lf->addWidget(b);
        if (hint) lf->addWidget(hint);
        auto *spread = new SpreadLayout(bar);
        // Until it is added, the group has no parent that would delete it, so an unused one is
        // deleted here. The main group then stands alone at the left.
        if (!secondary.isEmpty() || hint) spread->addWidget(left);
        else delete left;
        if (!main.isEmpty()) {
            auto *right = new QWidget;
            auto *rf = new kaldro::KaldroFlowLayout(right, kBarGap, kBarGap);
            for (KaldroButton *b : main) rf->addWidget(b);
            spread->addWidget(right);
        }
    } else {
        std::vector<Item> v;
        // In the narrow bar the secondary buttons come first and share rows where they fit; each
        // main button then takes the full width.
        if (!secondary.isEmpty()) v.push_back(new ButtonRows(secondary));
        if (hint) {
            hint->setMaximumWidth(QWIDGETSIZE_MAX);
            v.push_back(hint);
        }
        for (KaldroButton *b : main) {
            b->setExpand(true);
            v.push_back(b);
        }
        Column{.spacing = kBarGap, .items = v}.attachTo(bar);
    }
    return bar;
}

// ---- actions ----

// One action at a time: a second press while one runs does nothing.
void OrderCard::act(std::function<QCoro::Task<void>(QPointer<OrderCard>)> handler) {
    if (acting_) return;
    acting_ = true;
    QPointer<OrderCard> self(this);
    // The lambda captures nothing on purpose: a coroutine's parameters are kept in its frame,
    // while captures live in the lambda object, which is gone once the first wait returns here.
    // The flag is cleared only if the card still exists.
    fireAndForget(
        [](QPointer<OrderCard> card, std::function<QCoro::Task<void>(QPointer<OrderCard>)> run) -> QCoro::Task<void> {
            co_await run(card);
            if (card) card->acting_ = false;
        }(self, std::move(handler)));
}

// Runs after an action. The owner is told even when the read in load() failed, since the action
// may have changed the order all the same.
QCoro::Task<void> OrderCard::afterAction() {
    QPointer<OrderCard> self(this);
    // The copy keeps the callback alive while it runs, even if it destroys the card and the member
    // with it.
    std::function<void()> changed = changed_;
    co_await load();
    if (self && changed) changed();
}

// The common end of an action: await the operation, show the message, read the order again. A
// failed operation gives no message but is followed by the same read, so the card shows the state
// the order is really in. `done` may be empty.
QCoro::Task<void> OrderCard::step(QCoro::Task<Order> operation, std::function<QString(const Order &)> done) {
    QPointer<OrderCard> self(this);
    const std::optional<Order> result = co_await guard(this, std::move(operation));
    if (!self || !self->shown()) co_return;
    if (result && done) showInfo(this, done(*result));
    co_await afterAction();
}

QString OrderCard::sentNote(const Order &sent) {
    // Training is tested first, so such an order gets its own text even when it has a ticket time.
    // After that a planned ticket time is named if there is one.
    const Strings &s = Strings::of();
    if (sent.training) return s.readyTrainingNoKitchen();
    if (sent.kitchenTicketAt) return s.sentTicketAtShort(hhmm(sent.kitchenTicketAt->toLocalTime()));
    return s.sentToKitchenShort();
}

QCoro::Task<void> OrderCard::send() {
    if (!order_) co_return;
    co_await step(controller_.placed().sendToProduction(order_->id), &OrderCard::sentNote);
}

// The till's one send/pay guard holds while the money and kitchen steps run, so neither the
// main screen nor a second press opens another payment dialog meanwhile.
QCoro::Task<void> OrderCard::pay() {
    if (!order_) co_return;
    SendPayGuard &flows = SendPayGuard::of(controller_);
    const std::optional<quint64> flow = flows.start();
    // start() gives no token while another send or pay flow runs, and the press then does nothing.
    if (!flow) co_return;
    // The order is passed by value, because a reload during the payment can replace order_.
    co_await payRoad(*order_);
    // Only locals are used after the wait, so the guard is released even if the card was closed
    // during the payment; otherwise later payments on this till would stay blocked.
    flows.end(*flow);
}

QCoro::Task<void> OrderCard::payRoad(Order shown) {
    QPointer<OrderCard> self(this);
    // Controller and id are kept in locals because some steps below must run even when the card is
    // already gone.
    PosController *c = &controller_;
    const QString id = shown.id;
    // The mark for sending after payment is set only if the till works that way and the order can
    // be sent now. Preorders are left out here but can still be sent below.
    const bool sendAfter = c->till().sendOnPayment() && shown.canSend() && shown.timing != u"PREORDER";
    if (sendAfter) co_await c->placed().sendAfterPayment(id);
    if (!self || !self->shown()) co_return;
    const std::optional<Order> paid = co_await PaymentDialog::show(this, c, id);
    // Nothing may be due and nothing may be pending: a payment still waiting for its confirmation
    // does not release the order to the kitchen.
    const bool settled = paid && paid->due <= Money::zero && paid->pending <= Money::zero;
    // This comes before the check of the card, so the mark is withdrawn after an unfinished
    // payment even if the card was closed meanwhile.
    if (sendAfter && !settled) co_await c->placed().noSendAfterPayment(id);
    if (!self || !self->shown()) co_return;
    // a fully paid preorder goes too: the mark above only keeps the send over a restart
    if (c->till().sendOnPayment() && shown.canSend() && settled) {
        // step() already ends in afterAction(), so this branch returns without running it a second
        // time.
        co_await step(c->placed().sendToProduction(id), &OrderCard::sentNote);
        // a paid order the kitchen did not take must show in the paid-not-sent banner
        if (sendAfter) co_await c->placed().checkPaidNotSent();
        co_return;
    }
    co_await afterAction();
}

// The dialog does the refund itself. Closing it without one gives an empty answer, and then there
// is nothing to announce or read again.
QCoro::Task<void> OrderCard::refund() {
    if (!order_) co_return;
    QPointer<OrderCard> self(this);
    const std::optional<Order> done = co_await RefundDialog::show(this, &controller_, *order_);
    if (!self || !done) co_return;
    showInfo(this, Strings::of().refundDone());
    co_await afterAction();
}

QCoro::Task<void> OrderCard::startNow() {
    if (!order_) co_return;
    QPointer<OrderCard> self(this);
    const Strings &s = Strings::of();
    // The planned start is the kitchen's own time if set, otherwise the release time of the
    // estimate; with neither, the question is asked without a time.
    const std::optional<QDateTime> planned =
        order_->kitchenStartAt ? order_->kitchenStartAt : order_->ert ? order_->ert->releaseAt : std::nullopt;
    const std::optional<QString> plannedText =
        planned ? std::optional<QString>(hhmm(planned->toLocalTime())) : std::nullopt;
    // Number and id are taken before the question, because the timer may replace order_ while the
    // dialog is open.
    const int number = int(order_->number);
    const QString id = order_->id;
    const bool sure = co_await confirmAction(this, s.startNowTitle(number), s.startNow(),
                                             QStringLiteral("confirmStartNow"),
                                             s.startNowText(plannedText, controller_.catalogue().printOnly()));
    if (!self || !sure || !self->shown()) co_return;
    const std::function<QString(const Order &)> done = [number](const Order &) {
        return Strings::of().startedNow(number);
    };
    co_await step(controller_.placed().startNow(id), done);
}

QCoro::Task<void> OrderCard::complaint() {
    if (!order_) co_return;
    QPointer<OrderCard> self(this);
    // The complaint concerns the order as it was when the button was pressed, so a full copy is
    // kept across the question.
    const Order order = *order_;
    const Strings &s = Strings::of();
    const std::optional<QString> text = co_await askReason(this, s.complaintAbout(order.named()), s.complaintHint());
    if (!self || !text || !self->shown()) co_return;
    // Empty means the call failed, false that it was not saved. Neither gives a message, but both
    // are followed by a fresh read.
    const std::optional<bool> saved = co_await guard(this, controller_.placed().complaint(order, *text));
    if (!self) co_return;
    if (saved && *saved) showInfo(this, Strings::of().complaintSaved());
    co_await afterAction();
}

QCoro::Task<void> OrderCard::noShow() {
    if (!order_) co_return;
    QPointer<OrderCard> self(this);
    const Order order = *order_;
    const Strings &s = Strings::of();
    // The shown() check after the question stops the call if the card was closed while it was
    // open, even if the answer was yes.
    const bool sure = co_await confirmAction(this, s.noShowTitle(order.named()), s.noShow(),
                                             QStringLiteral("confirmNoShow"), s.noShowText());
    if (!self || !sure || !self->shown()) co_return;
    const std::optional<bool> marked = co_await guard(this, controller_.placed().markNoShow(order));
    if (!self) co_return;
    if (marked && *marked) showInfo(this, Strings::of().noShowMarked());
    co_await afterAction();
}

namespace {

// The new time, or nothing when the cashier closed the dialog without one.
QCoro::Task<std::optional<QDateTime>> askRescheduleTime(QWidget *card, PosController *controller,
                                                        std::optional<QDateTime> initial) {
    // Each screen mode other than the computer one gets the large form of the dialog.
    const bool large = controller->screenMode().mode() != PosScreenMode::computer;
    co_return co_await PreorderTimeDialog::show(card, std::move(initial), controller->session().preorderMaxDays(), large);
}

}  // namespace

// Asks for the time and then for the reason, and checks the card after each. Leaving either
// question stops the whole action before anything is sent.
QCoro::Task<void> OrderCard::reschedule() {
    if (!order_) co_return;
    QPointer<OrderCard> self(this);
    const Order order = *order_;
    const std::optional<QDateTime> time = co_await askRescheduleTime(this, &controller_, order.promisedAt);
    if (!self || !time || !self->shown()) co_return;
    const Strings &s = Strings::of();
    const QDateTime local = time->toLocalTime();
    const QString day = dayLabel(local, s), at = hhmm(local);
    const std::optional<QString> reason = co_await askReason(this, s.newTime(day, at));
    if (!self || !reason || !self->shown()) co_return;
    const qint64 number = order.number;
    // The move can give the order another number, so the answer is compared with the number before
    // it: 57 coming back as 12 gives the text that names 12. The values are captured by copy, as
    // the function runs after the wait in step().
    const std::function<QString(const Order &)> done = [day, at, number](const Order &moved) {
        const Strings &t = Strings::of();
        return moved.number != number ? t.preorderMovedRenumbered(day, at, int(moved.number))
                                      : t.preorderMoved(day, at);
    };
    co_await step(controller_.placed().reschedule(order.id, *time, *reason), done);
}

QCoro::Task<void> OrderCard::cancel() {
    // The helper receives the refresh and the owner's callback itself, so no afterAction()
    // follows. It works from orderId_ and needs no loaded order.
    co_await cancelFromCard(this, controller_, orderId_, refreshOf(this, &OrderCard::load), changed_);
}

// Prints a document of the given kind without reading the order again. A failed call ends here
// with no further message from this method.
QCoro::Task<void> OrderCard::print(QString kind) {
    if (!order_) co_return;
    QPointer<OrderCard> self(this);
    const std::optional<PrintResult> done = co_await guard(this, controller_.lists().printDocument(order_->id, kind));
    if (!self || !done || !self->shown()) co_return;
    if (!done->message.isEmpty()) showInfo(this, done->message);
    // Only the list of print jobs is refreshed, and only while it can be seen. The block is
    // checked separately from the card, because it is replaced when the order changes.
    if (self->printJobs_ && self->printJobs_->isVisible()) co_await self->printJobs_->reload();
}

}  // namespace tolvu
