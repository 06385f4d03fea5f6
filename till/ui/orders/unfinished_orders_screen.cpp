/*
 * Draws the orders still open after their day and settles them one at a time. The cancellation
 * area holds the data: load() asks it to read, its changed signal runs sync(), and sync() swaps
 * the whole body when the list, the layout or the language differs from what was last drawn. A
 * row's button starts settle(), which asks for a reason, calls the server and, for a cancel that
 * needs approval, opens the approval dialog. These steps are coroutines that may outlast the page,
 * so they test a QPointer to it after waiting.
 */
#include "till/ui/orders/unfinished_orders_screen.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/payments/approval_dialog.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/scrolling.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <memory>

namespace tolvu {

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

namespace {

struct RowMetrics {
    int badge = 40;
    int horizontal = 16;
    int vertical = 12;
    int gap = 8;
};
constexpr RowMetrics kRow{};

const QString kDot = QStringLiteral(" \u00B7 ");

// The order's number in a round badge.
class NumberBadge : public QWidget {
public:
    explicit NumberBadge(qint64 number) : text_(QString::number(number)) {
        setFixedSize(kRow.badge, kRow.badge);
        kaldro::followTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(t.neutrals.fill);
        p.drawEllipse(rect());
        p.setPen(t.neutrals.ink);
        p.setFont(kaldro::ThemeData::of(this)->type.labelLarge.withSize(14).withWeight(600).font(kaldro::uiScale(this)));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// Decides whether the rows must be made again. Two missing lists are equal, but a missing and an
// empty one are not: one shows the spinner, the other the all-closed text. The same orders in
// another sequence count as a change. A field that a row comes to use must be added here, or a
// change in it alone would leave the old row standing.
bool sameRows(const std::optional<QList<UnfinishedOrder>> &a, const std::optional<QList<UnfinishedOrder>> &b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return std::equal(a->cbegin(), a->cend(), b->cbegin(), b->cend(), [](const UnfinishedOrder &x, const UnfinishedOrder &y) {
        return x.orderId == y.orderId && x.number == y.number && x.day == y.day && x.orderType == y.orderType &&
               x.status == y.status && x.total == y.total && x.due == y.due && x.canComplete == y.canComplete &&
               x.canCancel == y.canCancel && x.training == y.training;
    });
}

// The outcome of an approved cancel, written by confirmSettle() and read by settle() after the
// dialog closes. A run fills one of the two, or neither when it throws.
struct Settled {
    std::optional<Order> order;
    std::optional<OperationRecorded> recorded;
};

// A refused cancel confirmed by the server once approved: the order it gives is kept for the note.
QCoro::Task<void> confirmSettle(PosController *pos, QString orderId, QString reason, std::shared_ptr<Settled> settled,
                                Approval approval) {
    // Failures other than OperationRecorded pass through to the dialog, which shows the text and
    // stays open for another try.
    try {
        settled->order.emplace(co_await pos->cancellation().settleDay(orderId, false, reason, approval));
    } catch (const OperationRecorded &already) {
        // the server has this cancel: the dialog closes and the list shows what it holds
        settled->recorded.emplace(already);
    }
}

}  // namespace

QCoro::Task<void> UnfinishedOrdersScreen::open(QWidget *screen, PosController &controller) {
    PosController *c = &controller;
    co_await openPage(screen, Strings::of().unfinishedTitle(),
                      [c](kaldro::KaldroRoute *) -> QWidget * { return new UnfinishedOrdersScreen(*c); });
}

UnfinishedOrdersScreen::UnfinishedOrdersScreen(PosController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    kaldro::addKey(this, QStringLiteral("unfinishedPage"));
    // the body goes in when it is built; the style's own spacing, as the page always had
    column_ = kaldro::layouting::Column{.spacing = 6}.attachTo(this);
    connect(&controller_.cancellation(), &CancellationArea::changed, this, [this] { sync(); });
    new ReloadOnLanguage(this, &controller_.language(), [this] { fireAndForget(load()); });
    sync();
    fireAndForget(load());
}

// The limit grows with the interface scale: 600 becomes 900 at a scale of 1.5. Until the page sits
// in a window, window() is the page itself, so the layout picked in the constructor is provisional
// and a later resize can change it.
bool UnfinishedOrdersScreen::wide() const {
    const QWidget *w = window();
    return w && w->width() >= kWideFrom * kaldro::uiScale(this);
}

QCoro::Task<void> UnfinishedOrdersScreen::load() {
    co_await guard(this, controller_.cancellation().loadUnfinished());
}

void UnfinishedOrdersScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (shownWide_ != wide()) sync();
}

void UnfinishedOrdersScreen::sync() {
    const std::optional<QList<UnfinishedOrder>> list = controller_.cancellation().unfinished();
    const bool isWide = wide();
    const Strings &s = Strings::of();
    // A refresh that brings the same rows leaves the body alone, and with it the scroll position.
    // The language is compared by the address of its texts.
    if (body_ && sameRows(list, shownList_) && isWide == shownWide_ && shownTexts_ == &s) return;
    shownList_ = list;
    shownWide_ = isWide;
    shownTexts_ = &s;
    QWidget *next = nullptr;
    // No list means it has not been read yet, which must not look like the empty list below, where
    // there is nothing left to settle.
    if (!list) {
        next = new QWidget;
        Column{.items = {Stretch{}, Cell{.item = new kaldro::KaldroCircularProgress, .align = Qt::AlignCenter}, Stretch{}}}
            .attachTo(next);
    } else if (list->isEmpty()) {
        next = new QWidget;
        Column{.items = {Stretch{},
                         Cell{.item = plainText(s.allClosed(), bodyStyle(16, 500, mutedInk), QStringLiteral("allClosed")),
                              .align = Qt::AlignCenter},
                         Stretch{}}}
            .attachTo(next);
    } else {
        auto *rows = new QWidget;
        std::vector<Item> items;
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (i > 0) {
                auto *rule = new kaldro::KaldroBox([](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
                rule->setFixedHeight(1);
                items.emplace_back(rule);
            }
            items.emplace_back(row(list->at(i), isWide));
        }
        items.emplace_back(Stretch{});
        Column{.items = items}.attachTo(rows);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(rows);
        kaldro::KaldroScrollBehavior::install(scroll);
        next = scroll;
    }
    // The old body may hold the very button whose handler led here, so it is deleted later, from
    // the event loop. It is hidden first because removeWidget() leaves it a visible child of the
    // page.
    if (body_) {
        column_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = next;
    column_->addWidget(body_, 1);
}

// Makes one order's row. The same buttons widget goes under the text when narrow and at the right
// edge when wide, so the two conditions that place it must stay opposites.
QWidget *UnfinishedOrdersScreen::row(const UnfinishedOrder &order, bool isWide) {
    const Strings &s = Strings::of();
    const QString number = QString::number(order.number);
    const QString title = s.orderOfDay(int(order.number), dayText(order.day, s), order.training) + kDot +
                          s.orderType(order.orderType) + kDot + order.total.format();
    QString status = s.orderStatus(order.status);
    if (order.due > Money(0)) status += s.unpaidAmount(order.due.format());

    auto *buttons = new QWidget;
    auto *flow = new kaldro::KaldroFlowLayout(buttons, kRow.gap, kRow.gap);
    QPointer<UnfinishedOrdersScreen> self(this);
    if (order.canCancel) {
        auto *cancel = new KaldroButton(s.cancelAction(), KaldroButtonKind::text);
        cancel->setCompact(true);
        kaldro::addKey(cancel, QStringLiteral("cancelDay-") + number);
        // The order is captured by value: the reference points into a list that sync() holds as a
        // local, which may be gone by the time of a press.
        cancel->setOnPressed([self, order] {
            if (self) fireAndForget(self->settle(order, false));
        });
        flow->addWidget(cancel);
    }
    if (order.canComplete) {
        auto *complete = new KaldroButton(s.complete(), KaldroButtonKind::main);
        complete->setCompact(true);
        kaldro::addKey(complete, QStringLiteral("completeDay-") + number);
        complete->setOnPressed([self, order] {
            if (self) fireAndForget(self->settle(order, true));
        });
        flow->addWidget(complete);
    }

    auto *text = new QWidget;
    Column{.spacing = 2,
           .items = {plainText(title, bodyStyle(15, 600), QStringLiteral("unfinishedTitle-") + number),
                     plainText(status, bodyStyle(13, 400, mutedInk), QStringLiteral("unfinishedStatus-") + number),
                     When{.shown = !isWide, .items = {Space{6}, buttons}}}}
        .attachTo(text);

    auto *inner = new QWidget;
    // The items are built even when their condition is false, so the badge is made for the wide
    // layout alone; otherwise it would be a widget without a parent that nobody deletes.
    Row{.spacing = 12,
        .margins = Margins::symmetric(kRow.horizontal, kRow.vertical),
        .items = {When{.shown = isWide,
                       .items = {Cell{.item = isWide ? new NumberBadge(order.number) : nullptr, .align = Qt::AlignVCenter}}},
                  Cell{.item = text, .stretch = 1},
                  When{.shown = isWide, .items = {Cell{.item = buttons, .align = Qt::AlignVCenter}}}}}
        .attachTo(inner);

    auto *row = new kaldro::KaldroPressable;
    row->setFocusPolicy(Qt::NoFocus);
    row->setChild(inner);
    kaldro::addKey(row, QStringLiteral("unfinished-") + number);
    PosController *c = &controller_;
    const QString id = order.orderId;
    row->setOnTap([self, c, id] {
        if (!self) return;
        // The page, controller and id are parameters, not captures: the lambda object is gone once
        // this statement ends, while parameters live in the coroutine's frame until it finishes.
        fireAndForget([](QPointer<UnfinishedOrdersScreen> page, PosController *pos, QString orderId) -> QCoro::Task<void> {
            co_await OrderCard::show(page, pos, orderId);
            if (page) co_await page->load();
        }(self, c, id));
    });
    return row;
}

// The order is taken by value because the rows can be made again during the waits. Completing and
// cancelling share the path up to a failure; from there a cancel refused with APPROVAL_REQUIRED
// goes on to the approval dialog, and other failures go to guard().
QCoro::Task<void> UnfinishedOrdersScreen::settle(UnfinishedOrder order, bool complete) {
    const QPointer<UnfinishedOrdersScreen> self(this);
    PosController *pos = &controller_;
    const Strings &s = Strings::of();
    const QString day = dayText(order.day, s);
    const std::optional<QString> reason = co_await askReason(this, s.settleTitle(order.named(), day, complete));
    if (!reason || !self) co_return;
    std::optional<Order> settled;
    // co_await is not allowed inside a catch block, so the failure is kept here and dealt with
    // after it.
    std::exception_ptr failure;
    try {
        settled = co_await pos->cancellation().settleDay(order.orderId, complete, *reason);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        bool approval = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            // The rule counts for a cancel alone; a completion refused with it is reported like
            // any other failure.
            approval = !complete && e.rule() == u"APPROVAL_REQUIRED";
        } catch (...) {
        }
        if (!approval) {
            co_await guard(this, rethrown(failure));
            co_return;
        }
        const QString id = order.orderId;
        const QString why = *reason;
        // The dialog reports back just yes or no, so the order or the recorded operation returns
        // through this shared object, which the running confirmation keeps alive too.
        auto given = std::make_shared<Settled>();
        ApprovalDialog::RequestCall request = [pos, id, why] {
            return pos->cancellation().requestCancelApproval(id, std::nullopt, why);
        };
        ApprovalDialog::ConfirmCall confirm = [pos, id, why, given](Approval a) {
            return confirmSettle(pos, id, why, given, a);
        };
        const std::optional<bool> approved = co_await ApprovalDialog::show(
            this, pos, request, confirm, s.adminConfirmsCancel(), s.cancelCookedOrder(order.title(), day));
        if (!self || !approved || !*approved) co_return;
        // An already recorded operation brings no order whose status could be named, so a notice
        // stands in for it.
        if (given->recorded) {
            showOperationRecorded(this, *given->recorded);
            co_return co_await load();
        }
        settled = given->order;
    }
    if (!settled) co_return;
    showInfo(this, order.title() + QStringLiteral(": ") + settled->statusLabel());
    co_await load();
}

}  // namespace tolvu
