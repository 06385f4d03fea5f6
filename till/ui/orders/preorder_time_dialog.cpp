/*
 * Asks the cashier for a preorder's day and time and hands the chosen moment back to the coroutine
 * that opened the dialog. Typed text is reshaped by the mask formatter, and sync() then derives
 * the error line and the done button's handler from it and from day_. A change of day, by segment
 * or by calendar, arrives in setDay() and ends in the same sync(). The zone and today_ are fixed
 * when the dialog is built, while the check for a time already gone reads the till's clock again.
 * The calendar is a second dialog, awaited from the first.
 */
#include "till/ui/orders/preorder_time_dialog.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/orders/orders_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QRegularExpression>

namespace tolvu {

using kaldro::addKey;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroButtonRow;
using kaldro::KaldroDialogFrame;
using kaldro::KaldroRoute;
using kaldro::KaldroText;

namespace {

constexpr double kDialogWidth = 400 + 48;

// ASCII digits only: a mask that took other scripts' digits would send them on as a time.
QString digitsOf(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') out.append(c);
    return out;
}

}  // namespace

// ---- the time mask ----

std::optional<HhMm> parseHhMm(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // The form admits exactly two digits on each side, so toInt() cannot fail here and only the
    // ranges are left to check: 23:59 passes, 24:00 does not.
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    if (hour > 23 || minute > 59) return std::nullopt;
    return HhMm{hour, minute};
}

// Works on the digits alone, so it does not matter whether the colon is there yet: "24" is already
// a wrong hour, "12:7" gives the digits 127 and a wrong minute, while "2" and "12:3" pass as
// unfinished.
std::optional<TimeMaskProblem> timeMaskProblem(const QString &text) {
    const QString digits = digitsOf(text);
    if (digits.size() >= 2 && digits.left(2).toInt() > 23) return TimeMaskProblem::hours;
    if (digits.size() >= 3 && digits.at(2) > u'5') return TimeMaskProblem::minutes;
    return std::nullopt;
}

// Growth of the text tells typing from deleting. Going from "1" to "12" gives "12:", and a further
// 3 gives "12:3". Deleting that 3 leaves "12:", which is shorter than before, so it becomes "12"
// and the colon goes along with the digit. Digits past the fourth are dropped.
QString formatHhMm(const QString &oldText, const QString &newText) {
    const QString digits = digitsOf(newText).left(4);
    if (digits.size() > 2) return digits.left(2) + u':' + digits.mid(2);
    // a colon only while typing: deleting it after two digits must be possible
    if (digits.size() == 2 && newText.size() > oldText.size()) return digits + u':';
    return digits;
}

// The field is the parent as well, so the formatter goes away with it. Qt sends textEdited before
// textChanged, which is why last_ still holds the text from before the edit when edited() runs.
HhMmFormatter::HhMmFormatter(QLineEdit *field) : QObject(field), field_(field), last_(field->text()) {
    connect(field, &QLineEdit::textEdited, this, &HhMmFormatter::edited);
    // a text set by the program is the old value of the next edit
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { last_ = text; });
}

void HhMmFormatter::edited(const QString &text) {
    const QString shaped = formatHhMm(last_, text);
    last_ = shaped;
    if (!field_) return;
    // setText() does not emit textEdited, so the correction does not come back into this method.
    // It does emit textChanged, which carries the shaped text to the field's listeners.
    if (shaped != text) field_->setText(shaped);
    field_->setCursorPosition(int(shaped.size()));
}

// The day is taken in the time's own zone, so a caller converts first: 22:30 UTC is 00:30 of the
// next day on a till at UTC+2, and unconverted it would give the day before.
QDateTime preorderDayOf(const QDateTime &time) { return QDateTime(time.date(), QTime(0, 0), time.timeZone()); }

QDateTime onTillClock(const QDateTime &time) { return time.toTimeZone(tillClock().timeZone()); }

// ---- the dialog ----

QCoro::Task<std::optional<QDateTime>> PreorderTimeDialog::show(QWidget *screen, std::optional<QDateTime> initial,
                                                               int maxDays, bool large) {
    kaldro::RouteBuilder builder = [initial, maxDays, large](KaldroRoute *route) {
        return new PreorderTimeDialog(route, initial, maxDays, large);
    };
    co_return co_await kaldro::showKaldroDialog<QDateTime>(screen, std::move(builder), true, kDialogWidth);
}

// A negative limit counts as 0, which keeps lastDay() from falling before today_; the calendar's
// range and clamp need that order. The initial time may lie in the past: the dialog then opens on
// that day and reports the time as gone.
PreorderTimeDialog::PreorderTimeDialog(KaldroRoute *route, std::optional<QDateTime> initial, int maxDays, bool large,
                                       QWidget *parent)
    : QWidget(parent), route_(route), maxDays_(std::max(0, maxDays)), large_(large) {
    const Strings &s = Strings::of();
    // the promised time is shown and chosen on the till's own clock
    const QDateTime now = tillClock();
    zone_ = now.timeZone();
    if (initial) initial = initial->toTimeZone(zone_);
    today_ = preorderDayOf(now).date();
    day_ = initial ? preorderDayOf(*initial).date() : today_;

    using namespace kaldro::layouting;
    auto *body = new QWidget;
    segmentHost_ = new QWidget(body);
    // the day's segments go in when the days are known; the style's own spacing, as it always had
    Column{.spacing = 6}.attachTo(segmentHost_);

    changeDay_ = new KaldroButton(s.preorderChangeDay(), KaldroButtonKind::text, body);
    changeDay_->setIcon(icons::calendar());
    addKey(changeDay_, QStringLiteral("preorderChangeDay"));
    changeDay_->setOnPressed([this] { fireAndForget(pickDate()); });

    time_ = new DialogField({.key = QStringLiteral("preorderTime"),
                             .label = s.time(),
                             .hint = s.timeMaskHint(),
                             .helper = s.preorderTimeHelp(),
                             .maxLength = 5,
                             .inputHints = Qt::ImhDigitsOnly});
    if (large_)
        time_->line()->setFont(kaldro::ThemeData::of(this)->type.titleLarge.font(kaldro::uiScale(this)));
    new HhMmFormatter(time_->line());
    if (initial) time_->setText(initial->toString(QStringLiteral("HH:mm")));
    connect(time_, &DialogField::textChanged, this, [this] { sync(); });
    // Return leads to confirm() whatever state the done button is in, so confirm() has to check
    // the input itself.
    connect(time_, &DialogField::returnPressed, this, [this] { confirm(); });
    problem_ = plainText(QString(), bodyStyle(13, 500, problemInk), QStringLiteral("preorderTimeProblem"));
    Column{.spacing = 12, .items = {segmentHost_, Cell{.item = changeDay_, .align = Qt::AlignLeft}, time_, problem_}}
        .attachTo(body);

    auto *cancel = closingButton(route, s.common().cancel(), QStringLiteral("preorderCancel"));
    cancel->setKind(KaldroButtonKind::text);
    set_ = new KaldroButton(s.common().done(), KaldroButtonKind::main);
    addKey(set_, QStringLiteral("setPreorder"));
    set_->setMinimumSize(96, large_ ? 52 : 40);
    auto *frame = new KaldroDialogFrame(
        {.title = s.preorderDayTime(), .body = body, .titleSize = 20, .footer = new KaldroButtonRow({cancel, set_})});
    holdFrame(this, frame);
    if (route) route->setInitialFocus(time_->line());
    // The first run makes the segments and sets the error line and the button, so it has to come
    // after the parts it touches have been created.
    sync();
}

// A day before today gives a negative count and falls under otherDay, so an overdue preorder shows
// its date there.
PreorderTimeDialog::Segment PreorderTimeDialog::segment() const {
    const qint64 days = today_.daysTo(day_);
    return days == 0 ? Segment::today : days == 1 ? Segment::tomorrow : Segment::otherDay;
}

std::optional<QDateTime> PreorderTimeDialog::at() const {
    const std::optional<HhMm> t = parseHhMm(time_->text());
    if (!t) return std::nullopt;
    // The zone is the one read when the dialog opened. Whether the moment is still ahead is not
    // asked here; that is problem()'s part.
    return QDateTime(day_, QTime(t->hour, t->minute), zone_);
}

// The mask comes first because a text such as "12:75" does not parse, and at() alone would give no
// reason for it. An unfinished "12:3" has neither a message nor a time, so ready() is false with
// nothing said. A time equal to the clock counts as gone: at 14:30:00 sharp the entry 14:30 is
// refused.
std::optional<QString> PreorderTimeDialog::problem() const {
    const Strings &s = Strings::of();
    const std::optional<TimeMaskProblem> mask = timeMaskProblem(time_->text());
    if (mask == TimeMaskProblem::hours) return s.timeHoursWrong();
    if (mask == TimeMaskProblem::minutes) return s.timeMinutesWrong();
    // the present is read anew each time: a dialog left open sees the minute go
    if (const std::optional<QDateTime> when = at(); when && *when <= tillClock()) return s.timeAlreadyPassed();
    return std::nullopt;
}

void PreorderTimeDialog::setDay(QDate day) {
    day_ = day;
    sync();
}

void PreorderTimeDialog::choose(Segment chosen) {
    if (chosen == Segment::today) setDay(today_);
    if (chosen == Segment::tomorrow) setDay(today_.addDays(1));
    // the other day changes only once a date is picked; picking again is the change-day button's
    if (chosen == Segment::otherDay && segment() != Segment::otherDay) fireAndForget(pickDate());
}

void PreorderTimeDialog::sync() {
    const Strings &s = Strings::of();
    const Segment now = segment();
    // The third label doubles as the date: with day_ on 5 March it reads 05.03, and back on today
    // it returns to the general word. Moving between the other day and the first two segments
    // therefore makes a new control.
    const QString other = now == Segment::otherDay ? day_.toString(QStringLiteral("dd.MM")) : s.preorderOtherDay();
    // the segments' labels are fixed once made: a new other-day label is a new control
    if (!segments_ || other != otherLabel_) {
        otherLabel_ = other;
        // the old control may be running its own tap: it goes later, out of the tree at once
        if (segments_) {
            segments_->hide();
            segments_->setParent(nullptr);
            segments_->deleteLater();
        }
        segments_ = new FitSegmentedButton(
            {{.value = int(Segment::today), .label = s.common().today(), .key = QStringLiteral("preorderToday")},
             {.value = int(Segment::tomorrow), .label = s.common().tomorrow(), .key = QStringLiteral("preorderTomorrow")},
             {.value = int(Segment::otherDay), .label = other, .key = QStringLiteral("preorderOtherDay")}},
            {int(now)}, [this](const QVariantList &v) { choose(Segment(v.value(0).toInt())); }, segmentHost_);
        segmentHost_->layout()->addWidget(segments_);
        // A widget added to a parent that is already on screen stays hidden until it is shown, so
        // a replacement control needs this call.
        segments_->show();
    }
    segments_->setSelected({int(now)});
    changeDay_->setVisible(now == Segment::otherDay);
    // The message and the button's handler reflect the clock as it stood at this sync(), which is
    // why confirm() asks problem() again.
    const std::optional<QString> wrong = problem();
    problem_->setText(wrong.value_or(QString()));
    problem_->setVisible(wrong.has_value());
    set_->setOnPressed(ready() ? std::function<void()>([this] { confirm(); }) : std::function<void()>());
}

// With 14:30 typed at 14:29 the button gets its handler, but a press at 14:31 finds the time gone
// and the dialog stays open. The route is held weakly and may be null by now.
void PreorderTimeDialog::confirm() {
    const std::optional<QDateTime> when = at();
    if (!when || problem() || !route_) return;
    route_->pop(*when);
}

QCoro::Task<void> PreorderTimeDialog::pickDate() {
    // The dialog can be destroyed while the calendar is awaited, so afterwards its members are
    // touched only through this pointer, once it has proved non-null.
    QPointer<PreorderTimeDialog> self(this);
    const QDate last = lastDay();
    // Only the upper end is cut here; the picker's own clamp takes care of a day before today_.
    // With today on 10 June and a limit of 7 days, a preorder for 20 June opens the calendar on 17
    // June.
    const std::optional<QDate> picked = co_await pickPreorderDate(this, today_, last, std::min(day_, last));
    if (!self || !picked) co_return;
    self->setDay(*picked);
}

// ---- the date picker ----

QCoro::Task<std::optional<QDate>> pickPreorderDate(QWidget *screen, QDate first, QDate last, QDate initial) {
    kaldro::RouteBuilder builder = [first, last, initial](KaldroRoute *route) -> QWidget * {
        const Strings &s = Strings::of();
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("preorderCalendar"));
        calendar->setDateRange(first, last);
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(false);
        // a day before the first allowed one (an overdue preorder) opens on the first allowed month
        calendar->setSelectedDate(std::clamp(initial, first, last));
        auto *cancel = closingButton(route, s.common().cancel(), QStringLiteral("preorderCalendarCancel"));
        auto *done = new KaldroButton(s.common().done(), KaldroButtonKind::main);
        addKey(done, QStringLiteral("preorderCalendarDone"));
        const QPointer<KaldroRoute> shown(route);
        done->setOnPressed([shown, calendar] {
            if (shown) shown->pop(calendar->selectedDate());
        });
        // Qt emits activated on a double click or on Enter, so a day can be taken without the done
        // button. Both ways pop the route with a date, and both do nothing once the route is gone.
        QObject::connect(calendar, &QCalendarWidget::activated, calendar, [shown](QDate date) {
            if (shown) shown->pop(date);
        });
        auto *holder = new QWidget;
        holdFrame(holder, new KaldroDialogFrame({.title = s.preorderPickDay(),
                                                 .body = calendar,
                                                 .titleSize = 20,
                                                 .footer = new KaldroButtonRow({cancel, done})}));
        return holder;
    };
    co_return co_await kaldro::showKaldroDialog<QDate>(screen, std::move(builder), true, 420);
}

}  // namespace tolvu
