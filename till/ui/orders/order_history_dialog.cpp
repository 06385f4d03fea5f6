/*
 * Shows what was done to one order as a dialog: a coroutine reads the history through the
 * controller, and sync turns the current state into a spinner, a failure block or the list of
 * events. The state is the pair failure_ and history_, with shown_ the widget standing for it;
 * load changes the pair and calls sync after each change. The list puts an optional head above a
 * lazy column whose rows are built on demand from the view's own copy of the events, so that copy
 * has to be in place before the rows are set.
 */
#include "till/ui/orders/order_history_dialog.h"

#include "till/api/core_api.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/orders/orders_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_lazy_column.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonObject>

#include <cmath>

namespace tolvu {

using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

namespace {

QColor secondaryInk(const ThemeData &d) { return d.kaldro.neutrals.secondary; }

// Captures just the weight; font and colour are looked up in the theme passed at each call, so the
// style holds no colour of its own.
KaldroText::Style secondaryStyle(int weight = 400) {
    return [weight](const ThemeData &d) { return d.type.bodyMedium.withSize(14).withWeight(weight).withColor(secondaryInk(d)); };
}

KaldroText::Style mutedStyle() {
    return [](const ThemeData &d) { return d.type.bodySmall.withSize(13).withColor(mutedInk(d)); };
}

// "Label: value", the label semi-bold; the value is outside text and stays plain.
KaldroText *labelled(const QString &label, const QString &value, const QString &key) {
    auto *line = new KaldroText(secondaryStyle());
    line->setTextFormat(Qt::RichText);
    // The line is rich text, so both parts are escaped: a value such as "a < b" is shown as typed
    // and can't be taken for markup.
    line->setText(QStringLiteral("<span style=\"font-weight:600\">") + label.toHtmlEscaped() + QStringLiteral(": </span>") +
                  value.toHtmlEscaped());
    line->setWordWrap(true);
    kaldro::addKey(line, key);
    return line;
}

// Pads to at least two decimal digits with zeros: 7 gives "07", 12 stays "12".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// ---- the events ----

OrderHistoryView::OrderHistoryView(const OrderOperationHistory &history, QDate today, QWidget *parent)
    : QWidget(parent), events_(new kaldro::KaldroLazyColumn) {
    events_->setObjectName(QStringLiteral("historyEvents"));
    events_->setEstimatedRowHeight(72);
    // The column starts with the events alone; setHistory puts the head in above them at index 0.
    column_ = Column{.items = {events_}}.attachTo(this);
    setHistory(history, today);
}

// Can be called again on a living view: the head is thrown away and built anew, while events_
// stays and is given new rows.
void OrderHistoryView::setHistory(const OrderOperationHistory &history, QDate today) {
    const Strings &s = Strings::of();
    std::vector<Item> items;
    if (history.itemsRecordedSince) {
        // The day is taken after the change to local time, as an instant late in the evening in
        // UTC may already be the next day at the till. 5 March 2024 is written "05.03.2024".
        const QDate since = history.itemsRecordedSince->toLocalTime().date();
        const QString date = twoDigits(since.day()) + u'.' + twoDigits(since.month()) + u'.' + QString::number(since.year());
        auto *notice = new kaldro::KaldroNotice(kaldro::KaldroStatus::attention, s.historyNotRecorded(date), std::nullopt,
                                                icons::info());
        kaldro::addKey(notice, QStringLiteral("historyNotRecorded"));
        items.emplace_back(notice);
        items.emplace_back(Space{8});
    }
    if (history.items.isEmpty()) {
        items.emplace_back(plainText(s.historyEmpty(), [](const ThemeData &d) {
            return d.type.bodyMedium.withColor(secondaryInk(d));
        }, QStringLiteral("historyEmpty")));
    }
    if (head_) {
        column_->removeWidget(head_);
        head_->deleteLater();
        head_ = nullptr;
    }
    // With events present and no notice to show there is nothing to put in a head, and head_ stays
    // null.
    if (!items.empty()) {
        head_ = new QWidget;
        Column{.items = items}.attachTo(head_);
        column_->insertWidget(0, head_);
    }
    // Both are stored before setRows because the callbacks below read them through this, by index,
    // whenever a row is asked for.
    items_ = history.items;
    today_ = today;
    // an event's row is what the event was; only the last one has no divider, and a row
    // speaks the language it was made in
    const QString made = u'|' + QString::number(today.toJulianDay()) + u'|' +
                         QString::number(quintptr(&s), 16);
    // The key holds all that a row's look depends on besides its event: being last, today's date
    // and the address of the strings. Event "e7" as the last one, on Julian day 2460000 with
    // strings at 0x5f, gets "e7|last|2460000|5f"; once another event follows it the "|last" goes,
    // and the changed key calls for a row with a divider.
    events_->setRows({.count = int(items_.size()),
                      .key = [this, made](int i) {
                          return items_[i].id + (i == items_.size() - 1 ? QStringLiteral("|last") : QString()) + made;
                      },
                      .make = [this](int i) { return eventRow(items_[i], i == items_.size() - 1); }});
}

// Works out the same three texts that eventRow does and drops them, so that an exception comes out
// here, where sync can catch it. Anything else in eventRow that may throw on odd data needs its
// call here too.
void OrderHistoryView::check(const OrderOperationHistory &history) {
    const Strings &s = Strings::of();
    for (const OrderOperationEvent &e : history.items) {
        (void)e.was(s);
        (void)e.became(s);
        (void)e.facts(s);
    }
}

QWidget *OrderHistoryView::eventRow(const OrderOperationEvent &e, bool last) const {
    const Strings &s = Strings::of();
    const QDateTime at = e.occurredAt.toLocalTime();
    auto *time = new QWidget;
    // A fixed width, scaled with the interface, keeps the texts of all rows starting at the same
    // place whatever the time or date beside them.
    time->setFixedWidth(int(std::lround(kTimeColumn * kaldro::uiScale(this))));
    // Stays null for an event of today, which shows its time alone; other days get day and month
    // under the time.
    KaldroText *day = nullptr;
    if (at.date() != today_)
        day = plainText(twoDigits(at.date().day()) + u'.' + twoDigits(at.date().month()), mutedStyle(),
                        QStringLiteral("historyDay-") + e.id);
    Column{.items = {plainText(hhmm(at), [](const ThemeData &d) { return d.type.titleSmall.withSize(14); },
                               QStringLiteral("historyTime-") + e.id),
                     When{.shown = day != nullptr, .items = {day}}, Stretch{}}}
        .attachTo(time);

    auto *head = new QWidget;
    // The user's name by default. A string under forUserName in the details replaces it with the
    // text naming the courier too; a missing key or another JSON type leaves the name as it was,
    // and with no name at all nothing is shown.
    std::optional<QString> who = e.userName;
    if (e.details) {
        const QJsonValue courier = e.details->value(u"forUserName");
        if (courier.isString()) who = s.markedForCourier(e.userName.value_or(QString()), courier.toString());
    }
    KaldroText *whoText = who ? plainText(*who, mutedStyle(), QStringLiteral("historyWho-") + e.id) : nullptr;
    // One of the two When branches applies, and either one takes the spare width, so the kind
    // stays at the left with or without a name.
    Row{.spacing = 8,
        .items = {Cell{.item = plainText(s.historyKind(e.kind), [](const ThemeData &d) { return d.type.titleSmall.withSize(15); },
                                         QStringLiteral("historyKind-") + e.id),
                       .align = Qt::AlignBottom},
                  When{.shown = whoText != nullptr, .items = {Cell{.item = whoText, .stretch = 1, .align = Qt::AlignBottom}}},
                  When{.shown = whoText == nullptr, .items = {Stretch{}}}}}
        .attachTo(head);

    std::vector<Item> lines{head};
    if (e.item) {
        lines.emplace_back(plainText(e.item->title(), secondaryStyle(600), QStringLiteral("historyItem-") + e.id));
        // Modifiers share one line: "Olives" and "Basil" become "+ Olives · + Basil".
        if (!e.item->modifiers.isEmpty()) {
            QStringList parts;
            for (const QString &m : e.item->modifiers) parts << QStringLiteral("+ ") + m;
            lines.emplace_back(new DotText(parts.join(QStringLiteral(" \u00B7 ")), mutedStyle()));
        }
    }
    if (const std::optional<QString> was = e.was(s))
        lines.emplace_back(labelled(s.historyWas(), *was, QStringLiteral("historyWas-") + e.id));
    if (const std::optional<QString> became = e.became(s))
        lines.emplace_back(labelled(s.historyBecame(), *became, QStringLiteral("historyBecame-") + e.id));
    for (const QString &fact : e.facts(s)) lines.emplace_back(plainText(fact, secondaryStyle()));
    // An empty reason counts as none, or the row would show a label with nothing after it; the
    // comment below is treated alike.
    if (e.reason && !e.reason->isEmpty())
        lines.emplace_back(plainText(s.reasonIs(*e.reason), secondaryStyle(), QStringLiteral("historyReason-") + e.id));
    if (e.comment && !e.comment->isEmpty())
        lines.emplace_back(plainText(s.commentIs(*e.comment), secondaryStyle(), QStringLiteral("historyComment-") + e.id));

    auto *rest = new QWidget;
    Column{.spacing = 2, .items = lines}.attachTo(rest);

    auto *row = new QWidget;
    // The last row has no line under it, which is why being last is part of the row's key in
    // setHistory.
    auto *line = last ? nullptr : new kaldro::KaldroBox([](const ThemeData &d) {
        return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.fill};
    });
    if (line) {
        line->setFixedHeight(1);
        kaldro::addKey(line, QStringLiteral("historyDivider-") + e.id);
    }
    auto *body = new QWidget;
    Row{.spacing = 8, .margins = Margins::symmetric(0, 10), .items = {Cell{.item = time, .align = Qt::AlignTop},
                                                                        Cell{.item = rest, .stretch = 1}}}
        .attachTo(body);
    Column{.items = {body, When{.shown = line != nullptr, .items = {line}}}}.attachTo(row);
    kaldro::addKey(row, QStringLiteral("historyEvent-") + e.id);
    return row;
}

// ---- the dialog ----

QCoro::Task<void> OrderHistoryDialog::show(QWidget *screen, PosController *controller, Order order) {
    // The order is copied into the builder, but the controller is a bare pointer: it must not be
    // null and has to outlive the dialog, which goes on using it for its reads.
    kaldro::RouteBuilder builder = [controller, order](kaldro::KaldroRoute *route) -> QWidget * {
        return new OrderHistoryDialog(route, *controller, order);
    };
    co_await kaldro::openKaldroDialog(screen, std::move(builder), true, kMaxWidth);
}

OrderHistoryDialog::OrderHistoryDialog(kaldro::KaldroRoute *route, PosController &controller, Order order)
    : route_(route), controller_(controller), order_(std::move(order)) {
    // The order parameter has been moved from by now, so the code below reads order_. content_ has
    // to be set before the first sync, which adds its widget there.
    const Strings &s = Strings::of();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *body = new QWidget;
    // what is shown goes in by its state
    content_ = kaldro::layouting::Column{}.attachTo(body);
    auto *frame = new kaldro::KaldroDialogFrame({.title = s.operationHistory(),
                                                 .body = body,
                                                 .subtitle = order_.title(),
                                                 .titleSize = 22,
                                                 .bodyPadding = QMarginsF(24, 12, 24, 20),
                                                 .onClose = [route] { route->pop(); }});
    kaldro::addKey(frame, QStringLiteral("operationHistory"));
    holdFrame(this, frame);
    new ReloadOnLanguage(this, &controller_.language(), [this] { fireAndForget(load()); });
    sync();
    fireAndForget(load());
}

QCoro::Task<void> OrderHistoryDialog::load() {
    // The dialog may be destroyed while the read is awaited; this pointer then turns null.
    const QPointer<OrderHistoryDialog> self(this);
    // Clearing the failure first makes sync show the spinner when nothing has been read yet, or
    // leave the earlier history in view while it is read again.
    failure_ = nullptr;
    sync();
    std::optional<OrderOperationHistory> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await controller_.cancellation().orderHistory(order_.id);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, as route_ is a member and can't be read once the dialog is gone. A
    // result that arrives while the route is closing is dropped.
    if (!self || route_->isClosing()) co_return;
    // A failed read keeps the earlier history, but sync looks at failure_ first and shows the
    // error; a retry clears it and brings the old rows back until the answer comes.
    if (loaded) history_ = std::move(*loaded);
    failure_ = failure;
    sync();
}

// Needs failure_ to be set, since rethrowing a null exception pointer is undefined. Rethrowing is
// how the stored exception's type is found: status 403 gives a notice without a retry button,
// anything else its message with one.
QWidget *OrderHistoryDialog::failureView() const {
    const Strings &s = Strings::of();
    bool forbidden = false;
    try {
        std::rethrow_exception(failure_);
    } catch (const ApiException &e) {
        forbidden = e.statusCode() == 403;
    } catch (...) {
    }
    if (forbidden) {
        auto *notice = new kaldro::KaldroNotice(kaldro::KaldroStatus::problem, s.historyForbidden(), std::nullopt, icons::lock());
        kaldro::addKey(notice, QStringLiteral("historyForbidden"));
        return notice;
    }
    auto *block = new QWidget;
    auto *retry = new kaldro::KaldroButton(s.common().retry(), kaldro::KaldroButtonKind::secondary);
    kaldro::addKey(retry, QStringLiteral("historyRetry"));
    retry->setCompact(true);
    // load isn't const, hence the cast; the guarded pointer makes a press after the dialog has
    // gone do nothing.
    QPointer<OrderHistoryDialog> self(const_cast<OrderHistoryDialog *>(this));
    retry->setOnPressed([self] {
        if (self) fireAndForget(self->load());
    });
    Column{.spacing = 10,
           .items = {plainText(errorMessage(failure_, s), [](const ThemeData &d) { return d.type.bodyMedium; }),
                     Cell{.item = retry, .align = Qt::AlignLeft}}}
        .attachTo(block);
    kaldro::addKey(block, QStringLiteral("historyFailed"));
    return block;
}

// A failure comes before everything else, then the spinner while there is no history, then the
// events.
void OrderHistoryDialog::sync() {
    QWidget *next = nullptr;
    if (failure_) {
        next = failureView();
    } else if (!history_) {
        next = new QWidget;
        auto *spinner = new kaldro::KaldroCircularProgress;
        kaldro::addKey(spinner, QStringLiteral("historyLoading"));
        Column{.margins = Margins::all(24), .items = {Cell{.item = spinner, .align = Qt::AlignCenter}}}.attachTo(next);
    } else {
        try {
            // rows are made as they scroll in: what would fail there fails the read here
            OrderHistoryView::check(*history_);
            // A view already on screen takes the new history in place and stays in the layout, so
            // the swap at the end is skipped. On the first call shown_ is null and the cast gives
            // null.
            if (auto *view = qobject_cast<OrderHistoryView *>(shown_)) {
                view->setHistory(*history_, tillClock().date());
                return;
            }
            next = new OrderHistoryView(*history_, tillClock().date());
        } catch (...) {
            // an answer the view cannot be built from failed to read, as any other: its error and retry
            failure_ = std::current_exception();
            // Dropped so that a retry starts from the spinner; if kept, the sync at the start of
            // load would fail on the same data again.
            history_.reset();
            next = failureView();
        }
    }
    if (shown_) {
        content_->removeWidget(shown_);
        shown_->hide();
        // Deletion waits for the event loop because a press on retry leads here through load,
        // while the button inside this widget is still running its handler.
        shown_->deleteLater();
    }
    shown_ = next;
    content_->addWidget(shown_);
}

}  // namespace tolvu
