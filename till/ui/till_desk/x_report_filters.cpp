/*
 * Turns taps on a row of buttons into a new report filter. A tap starts a coroutine that builds a
 * list of options, waits on a dialog and, once something is picked, passes a changed copy of the
 * filter to the owner's callback. The time choice has its own dialog, which holds a start and an
 * end as optional values and redraws both columns of half-hour marks after each tap. An empty
 * optional plays two parts: inside a filter it means no limit, while as a dialog's result it means
 * closed without choosing.
 */
#include "till/ui/till_desk/x_report_filters.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/till_desk/till_components.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"

#include <QPointer>
#include <QScrollArea>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroRoute;

namespace {

// Each code is both the value stored in the filter and the key its label is looked up by; the
// order here is the order of the tiles.
const char *const orderKinds[] = {"DINE_IN", "PICKUP", "DELIVERY", "AGGREGATOR"};

KaldroButton *selectButton(const QString &key, const QString &label, const QString &value,
                           std::function<void()> onPressed) {
    auto *button = new KaldroButton(label + QStringLiteral(": ") + value, KaldroButtonKind::secondary);
    button->setObjectName(key);
    button->setIcon(kaldro::KaldroIcon::chevronDown());
    button->setOnPressed(std::move(onPressed));
    return button;
}

// A dialog's top line: the title in bold and the close button.
Row titleLine(const QString &title, KaldroRoute *route) {
    // The close button pops the route without a value, so the waiting coroutine gets an empty
    // result and leaves the filter as it was.
    return Row{
        .spacing = 6,
        .items = {Cell{.item = plainText(title, bodyStyle(20, 700)), .stretch = 1},
                  Cell{.item = new kaldro::KaldroCloseButton([route] { route->pop(); }), .align = Qt::AlignTop}}};
}

}  // namespace

// The button texts are worked out once, here. Handing on a new filter does not touch filter_ or
// the texts, so a changed filter shows only in a bar built with it.
XReportFilterBar::XReportFilterBar(TillReportFilter filter, TillReport report, QDateTime openedAt, Changed onChanged,
                                   QWidget *parent)
    : QWidget(parent),
      filter_(std::move(filter)),
      report_(std::move(report)),
      openedAt_(std::move(openedAt)),
      onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("xReportFilters"));
    const Strings &s = Strings::of();
    QList<QWidget *> buttons{
        selectButton(QStringLiteral("xFilterOrderType"), s.filterOrderType(),
                     filter_.orderType ? s.orderKind(*filter_.orderType) : s.filterAll(),
                     [this] { fireAndForget(chooseOrderType()); }),
        selectButton(QStringLiteral("xFilterPaymentType"), s.filterPaymentType(),
                     filter_.paymentTypeName.value_or(s.filterAll()), [this] { fireAndForget(choosePaymentType()); }),
        selectButton(QStringLiteral("xFilterTime"), s.filterTime(), timeText(filter_, openedAt_),
                     [this] { fireAndForget(chooseTime()); }),
        selectButton(QStringLiteral("xFilterCashier"), s.filterCashier(), filter_.cashierName.value_or(s.filterAll()),
                     [this] { fireAndForget(chooseCashier()); }),
    };
    // The reset button exists only while some limit is set; it hands on a default filter, which
    // clears all four choices at once.
    if (filter_ != TillReportFilter()) {
        auto *reset = new KaldroButton(s.resetFilters(), KaldroButtonKind::text);
        reset->setObjectName(QStringLiteral("xFilterReset"));
        reset->setIcon(kaldro::KaldroIcon::close());
        reset->setOnPressed([this] { onChanged_(TillReportFilter()); });
        buttons.append(reset);
    }
    Column{.items = {wrappingRow(buttons, kGap, kGap)}}.attachTo(this);
}

// An open start is shown as the opening time and an open end as the "until now" text. With an
// opening at 09:10 and only an end of 12:00 set, the range runs from 09:10 to 12:00. Times are
// turned to local time for display.
QString XReportFilterBar::timeText(const TillReportFilter &filter, const QDateTime &openedAt) {
    const Strings &s = Strings::of();
    if (!filter.from && !filter.to) return s.wholeShift();
    return s.timeRange(hhmm(filter.from.value_or(openedAt).toLocalTime()),
                       filter.to ? hhmm(filter.to->toLocalTime()) : s.untilNow());
}

QCoro::Task<void> XReportFilterBar::chooseOrderType() {
    QPointer<XReportFilterBar> self(this);
    const Strings &s = Strings::of();
    QList<FilterOption> options{{std::nullopt, s.filterAll()}};
    for (const char *kind : orderKinds) options.append({QString::fromLatin1(kind), s.orderKind(QString::fromLatin1(kind))});
    const std::optional<int> chosen = co_await chooseFilterOption(this, s.filterOrderType(), options, filter_.orderType);
    // The bar may be destroyed while the dialog is open, so self is checked before any member is
    // read. Index 0 is a real choice ("all"): the test on chosen asks whether there is an index,
    // not whether it is zero.
    if (!self || !chosen) co_return;
    onChanged_(filter_.withOrderType(options.at(*chosen).first));
}

QCoro::Task<void> XReportFilterBar::choosePaymentType() {
    QPointer<XReportFilterBar> self(this);
    const Strings &s = Strings::of();
    QList<FilterOption> options{{std::nullopt, s.filterAll()}};
    for (const TillTypeTotal &total : report_.byType)
        if (total.paymentTypeId) options.append({total.paymentTypeId, total.displayName});
    const std::optional<int> chosen =
        co_await chooseFilterOption(this, s.filterPaymentType(), options, filter_.paymentType);
    if (!self || !chosen) co_return;
    const FilterOption &option = options.at(*chosen);
    // For "all" the name is dropped along with the id; otherwise the "all" label would be stored
    // as if it were a payment type's name.
    onChanged_(filter_.withPaymentType(option.first, option.first ? std::optional(option.second) : std::nullopt));
}

QCoro::Task<void> XReportFilterBar::chooseCashier() {
    QPointer<XReportFilterBar> self(this);
    const Strings &s = Strings::of();
    QList<FilterOption> options{{std::nullopt, s.filterAll()}};
    for (const ReportCashier &cashier : report_.cashiers) options.append({cashier.id, cashier.name});
    const std::optional<int> chosen =
        co_await chooseFilterOption(this, s.filterCashier(), options, filter_.cashierUserId);
    if (!self || !chosen) co_return;
    const FilterOption &option = options.at(*chosen);
    // As with the payment type, id and name are set or cleared together, so the button never shows
    // a name without its limit.
    onChanged_(filter_.withCashier(option.first, option.first ? std::optional(option.second) : std::nullopt));
}

QCoro::Task<void> XReportFilterBar::chooseTime() {
    QPointer<XReportFilterBar> self(this);
    const std::optional<TimeRangeDialog::Range> range =
        co_await TimeRangeDialog::show(this, openedAt_, filter_.from, filter_.to);
    // A range with both ends empty still counts as a result and sets the whole shift; only a
    // closed dialog stops here.
    if (!self || !range) co_return;
    onChanged_(filter_.withTime(range->first, range->second));
}

// ---- the choice ----

QCoro::Task<std::optional<int>> chooseFilterOption(QWidget *context, QString title, QList<FilterOption> options,
                                                   std::optional<QString> current) {
    // The builder holds its own copies of the title, options and current value, so it does not
    // depend on this coroutine's parameters.
    kaldro::RouteBuilder builder = [title, options, current](KaldroRoute *route) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("xFilterChoice-") + title);
        content->setMinimumWidth(400);
        const Row top = titleLine(title, route);
        auto *tiles = new QWidget;
        std::vector<Item> choices;
        for (int i = 0; i < options.size(); ++i) {
            const FilterOption &option = options.at(i);
            // Two empty optionals compare equal, so "all" is marked when no limit is set. A
            // current value that is not among the options marks no tile. The tile returns its
            // index, which the caller looks up in its own copy of the same list.
            auto *tile = new kaldro::KaldroRadioTile(option.second, option.first == current, [route, i] { route->pop(i); });
            tile->setObjectName(QStringLiteral("xFilterOption-") + option.first.value_or(QStringLiteral("all")));
            choices.emplace_back(tile);
        }
        Column{.spacing = 8, .margins = {.right = 8}, .items = {When{.items = choices}, Stretch{0}}}.attachTo(tiles);
        auto *area = kaldro::kaldroScrollArea(tiles);
        area->setWidgetResizable(true);
        Column{.spacing = 6,
               .margins = {.left = 20, .top = 16, .right = 12, .bottom = 16},
               .items = {top, Cell{.item = area, .stretch = 1}}}
            .attachTo(content);
        return content;
    };
    co_return co_await kaldro::showKaldroDialog<int>(context, std::move(builder), true, 480);
}

// ---- the time range ----

QList<QDateTime> halfHourMarks(const QDateTime &openedAt, const QDateTime &now) {
    // Rounding uses the clock time in the value's own time zone, so both arguments should be in
    // the same zone. An opening at 09:40 is rounded to 09:30.
    QDateTime start = std::max(now.addSecs(-24 * 3600), openedAt);
    const QTime t = start.time();
    start.setTime(QTime(t.hour(), t.minute() < 30 ? 0 : 30));
    QList<QDateTime> marks;
    // The first mark is one step after the rounded start, so it always lies after the opening,
    // which the dialog offers as its own tile. Opened at 09:10 and seen at 11:00, the marks are
    // 09:30, 10:00 and 10:30. A full day gives at most 48: at 14:20 they run from 14:30 yesterday
    // to 14:00 today.
    for (QDateTime mark = start.addSecs(1800); mark < now && marks.size() < 48; mark = mark.addSecs(1800))
        marks.append(mark);
    return marks;
}

// The date is added only for a mark on another day than now, so 23:30 on 3 May reads "03.05 23:30"
// after midnight. Both times must be in the same zone for the dates to compare rightly.
QString TimeRangeDialog::markLabel(const QDateTime &mark, const QDateTime &now) {
    if (mark.date() == now.date()) return hhmm(mark);
    return mark.toString(QStringLiteral("dd.MM ")) + hhmm(mark);
}

QCoro::Task<std::optional<TimeRangeDialog::Range>> TimeRangeDialog::show(QWidget *context, QDateTime openedAt,
                                                                        std::optional<QDateTime> from,
                                                                        std::optional<QDateTime> to) {
    kaldro::RouteBuilder builder = [openedAt, from, to](KaldroRoute *route) -> QWidget * {
        return new TimeRangeDialog(route, openedAt, from, to);
    };
    co_return co_await kaldro::showKaldroDialog<Range>(context, std::move(builder), true, kMaxWidth);
}

// The opening is kept in local time because the marks are rounded by its clock time and compared
// with a local now. rebuild() comes last, since it needs the layout of columns_ and the done
// button.
TimeRangeDialog::TimeRangeDialog(KaldroRoute *route, QDateTime openedAt, std::optional<QDateTime> from,
                                 std::optional<QDateTime> to, QWidget *parent)
    : QWidget(parent), route_(route), openedAt_(openedAt.toLocalTime()), from_(std::move(from)), to_(std::move(to)) {
    setObjectName(QStringLiteral("xTimeRange"));
    setMinimumWidth(int(kMaxWidth) - 80);
    const Strings &s = Strings::of();
    const Row top = titleLine(s.timeInShift(), route_);
    columns_ = new QWidget;
    // This empty layout must exist before rebuild(), which takes the old content out of it and
    // puts the new content in.
    Column{.margins = {.right = 8}}.attachTo(columns_);
    auto *area = kaldro::kaldroScrollArea(columns_);
    area->setWidgetResizable(true);
    area->setMinimumHeight(320);
    done_ = new KaldroButton(kaldro::KaldroStrings::of().done(), KaldroButtonKind::main);
    done_->setObjectName(QStringLiteral("xTimeDone"));
    done_->setOnPressed([this] { route_->pop(Range{from_, to_}); });
    Column{.spacing = 6,
           .margins = {.left = 20, .top = 16, .right = 12, .bottom = 16},
           .items = {top, Cell{.item = area, .stretch = 1}, done_}}
        .attachTo(this);
    rebuild();
}

// Replaces both columns instead of updating tiles: the new tiles read their marked state from
// from_ and to_. The clock is read anew each time, so marks can appear while the dialog stays
// open.
void TimeRangeDialog::rebuild() {
    const Strings &s = Strings::of();
    const QDateTime now = tillClock().toLocalTime();
    const QList<QDateTime> marks = halfHourMarks(openedAt_, now);
    // On the first call the layout is empty and there is nothing to take. Later it holds the one
    // widget added at the end of the previous call.
    auto *old = columns_->layout()->takeAt(0);
    if (old) {
        // the tile whose tap led here is still in its handler
        old->widget()->hide();
        // The taken layout item does not own its widget, so the two are freed separately: the
        // widget from the event loop, the item at once.
        old->widget()->deleteLater();
        delete old;
    }
    auto *both = new QWidget;
    // The width needed grows with the interface scale: 360 at scale 1, but 540 at 1.5, where a
    // dialog 520 wide stacks its columns.
    const bool beside = (width() > 0 ? width() : kMaxWidth) >= kColumnsFrom * kaldro::uiScale(this);
    // value is bound to from_ or to_ itself, so the tile handlers can still write to it after this
    // lambda has returned.
    auto columnOf = [&](const QString &caption, const char *key, const QString &none, std::optional<QDateTime> &value) {
        auto *box = new QWidget;
        auto *heading = plainText(caption, bodyStyle(14, 600, mutedInk));
        auto *first = new kaldro::KaldroRadioTile(none, !value, [this, &value] {
            value.reset();
            // Queued, so that the tap's handler returns before its tile is replaced.
            QMetaObject::invokeMethod(this, &TimeRangeDialog::rebuild, Qt::QueuedConnection);
        });
        first->setObjectName(QString::fromLatin1(key) + QStringLiteral("-none"));
        std::vector<Item> tiles;
        for (const QDateTime &mark : marks) {
            // Marks are compared as points in time. If the held value is not among the marks, no
            // tile in the column is marked, yet the value stays until another is tapped.
            auto *tile = new kaldro::KaldroRadioTile(markLabel(mark, now), value && *value == mark, [this, &value, mark] {
                value = mark;
                QMetaObject::invokeMethod(this, &TimeRangeDialog::rebuild, Qt::QueuedConnection);
            });
            tile->setObjectName(QString::fromLatin1(key) + QLatin1Char('-') + markLabel(mark, now));
            tiles.emplace_back(tile);
        }
        Column{.spacing = 6, .items = {heading, first, When{.items = tiles}, Stretch{0}}}.attachTo(box);
        return Cell{.item = box, .stretch = 1};
    };
    const std::vector<Item> sides{columnOf(s.timeFrom(), "xTimeFrom", s.shiftStart(), from_),
                                  columnOf(s.timeTo(), "xTimeTo", s.untilNow(), to_)};
    if (beside)
        Row{.spacing = 16, .items = sides}.attachTo(both);
    else
        Column{.spacing = 16, .items = sides}.attachTo(both);
    columns_->layout()->addWidget(both);
    // An open end is always accepted; with both set, the start must be strictly earlier, so 10:00
    // to 10:00 disables the button.
    done_->setEnabled(!from_ || !to_ || *from_ < *to_);
}

}  // namespace tolvu
