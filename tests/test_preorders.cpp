// Preorders: the HH:MM mask, the day-and-time dialog on the till's clock (across midnight and
// a night the clocks go forward), the preorders list with its day chips and starts-soon
// notices, and the ready-time page that takes its three documents all together or not at all.

#include "tests/support/any_key.h"
#include "tests/support/await.h"
#include "tests/support/pos_till.h"
#include "tests/support/signed_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/state/preorders_area.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/till_field.h"
#include "till/ui/orders/ert_settings_screen.h"
#include "till/ui/orders/preorder_time_dialog.h"
#include "till/ui/orders/preorders_screen.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace tolvu;
using tolvu::test::anyByKey;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeResponse;

namespace {

// A clock that stands still: now() gives back whatever `at` holds, so no real time passes during a
// check unless a test assigns `at` itself.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now) : at(std::move(now)) {}
    QDateTime now() const override { return at; }
    QDateTime at;
};

// Puts a fixed clock in as the till's clock for one scope. The destructor hands back null, so no
// pointer to the dead clock stays behind. Declare it before the dialog under test: locals die in
// reverse order, so the dialog is then gone before its clock.
struct ClockScope {
    explicit ClockScope(QDateTime now) : clock(std::move(now)) { setTillClock(&clock); }
    ~ClockScope() { setTillClock(nullptr); }
    FixedClock clock;
};

// The dialog's content alone, in a themed window.
struct TimeDialog {
    // The theme goes on the window before the dialog is built. The dialog starts with no parent,
    // and adding it to the window's layout makes the window its owner, so the plain pointer needs
    // no delete. The window is really shown because tests ask isVisible() of widgets inside it.
    TimeDialog(std::optional<QDateTime> initial, int maxDays = 60) {
        test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        dialog = new PreorderTimeDialog(nullptr, initial, maxDays, false);
        column->addWidget(dialog);
        window.resize(480, 600);
        window.show();
    }
    QLineEdit *time() const { return qobject_cast<QLineEdit *>(kaldro::findByKey(&window, QStringLiteral("preorderTime"))); }
    // A button that is absent or of another type reads as not active, just like a disabled one.
    bool setActive() const {
        auto *set = qobject_cast<kaldro::KaldroPressable *>(kaldro::findByKey(&window, QStringLiteral("setPreorder")));
        return set && set->isActive();
    }
    // Reads the accessible name, which carries the day as shown, for example 23.12, or the general
    // wording while no other day is chosen. An absent widget gives an empty string.
    QString otherLabel() const {
        QWidget *w = kaldro::findByKey(&window, QStringLiteral("preorderOtherDay"));
        return w ? w->accessibleName() : QString();
    }
    QWidget window;
    PreorderTimeDialog *dialog;
};

// Builds one order as the server would send it: a scheduled pickup with nothing due. `promised`
// goes out in UTC, while `day` is passed separately and is not derived from it. Fields in `more`
// win over the defaults, since inserting an existing key into a QJsonObject replaces its value.
QJsonObject preorder(const char *id, int number, const char *day, const QDateTime &promised, QJsonObject more = {}) {
    QJsonObject o{{"orderId", id},          {"number", number},
                  {"orderType", "PICKUP"},  {"status", "SCHEDULED"},
                  {"promisedAt", promised.toUTC().toString(Qt::ISODate)},
                  {"total", "4500.00"},     {"due", "0.00"},
                  {"paymentTiming", "ON_RECEIPT"}, {"day", day}};
    for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

// A signed-in till over a scripted server, with the till clock on the fixture's clock.
struct Till {
    Till() {
        till.signIn();
        // From here the till reads the signed-in fixture's own clock, so a test moves time by
        // assigning `till.clock.at`. This has to come before a screen is built, since screens word
        // their days by that clock.
        setTillClock(&till.clock);
        test::testTheme(&window);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        window.resize(900, 800);
    }
    // The order matters. The screen is deleted first, while the controller it refers to still
    // lives, then outstanding work is settled with the till clock still in place, and the clock is
    // taken away last, before the fixture that owns it is destroyed. With no screen shown the
    // QPointer is null and the delete does nothing.
    ~Till() {
        window.hide();
        delete screen.data();
        till.settle();
        setTillClock(nullptr);
    }
    PosController &pos() { return *till.controller; }
    QWidget *find(const QString &key) const { return kaldro::findByKey(&window, key); }
    // Gives an empty string when the label is absent or the key belongs to another kind of widget,
    // so waiting checks can call it before the page has loaded.
    QString text(const QString &key) const {
        auto *label = qobject_cast<QLabel *>(find(key));
        return label ? label->text() : QString();
    }
    // Adding the widget to the layout gives it to the window, and `screen` merely watches it.
    void show(QWidget *w) {
        screen = w;
        column->addWidget(w);
        window.show();
    }
    // The keys of the list's rows, the head first.
    QStringList rows() const {
        // A list that is absent or hidden gives no keys, so a QTRY_COMPARE on the result keeps
        // waiting while the page loads. Each row is brought into view before it is asked for,
        // since a lazy list need not hold a widget for a row out of sight.
        auto *list = window.findChild<kaldro::KaldroLazyList *>(QStringLiteral("preorderRows"));
        QStringList out;
        if (!list || !list->isVisible()) return out;
        for (int i = 0; i < list->rowCount(); ++i) {
            list->ensureVisible(i);
            out << list->rowAt(i)->objectName();
        }
        return out;
    }
    // Declared before the window, so it is destroyed after it: widgets left in the window never
    // outlive the controller.
    test::SignedTill till;
    QWidget window;
    QVBoxLayout *column;
    QPointer<QWidget> screen;
};

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name and a _data ending, and the
// others once. Tests that depend on time set up their own clock or till, so no test relies on what
// an earlier one left.
class TestPreorders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesWholeTimes_data();
    void parsesWholeTimes();
    void judgesPartialTimes_data();
    void judgesPartialTimes();
    void shapesEdits_data();
    void shapesEdits();
    void typingThroughTheField();
    void opensOnTheDayOfTheInitialTime_data();
    void opensOnTheDayOfTheInitialTime();
    void refusesTimesAlreadyGone();
    void countsDaysAcrossTheClockChange();
    void picksAnotherDay();
    void datePickerOffersTheAllowedDays();
    void listsDaysChipsAndNotices();
    void dayWordsFollowTheClockPastMidnight();
    void rowTexts();
    void failedListShowsItsError();
    void readyTimesAllOrNothing();
    void readyTimeRows();
};

// ---- the mask ----

void TestPreorders::parsesWholeTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hour");  // -1: does not read
    QTest::addColumn<int>("minute");
    QTest::newRow("evening") << "19:00" << 19 << 0;
    QTest::newRow("midnight") << "00:00" << 0 << 0;
    QTest::newRow("last minute") << "23:59" << 23 << 59;
    QTest::newRow("blanks around") << " 07:05 " << 7 << 5;
    // From here down the reading must fail. The minute column is filled in because a row needs a
    // value for each column, but the test does not look at it.
    QTest::newRow("24:00") << "24:00" << -1 << 0;
    QTest::newRow("12:60") << "12:60" << -1 << 0;
    QTest::newRow("one hour digit") << "7:45" << -1 << 0;
    QTest::newRow("letters") << "ab:cd" << -1 << 0;
    QTest::newRow("no colon") << "1900" << -1 << 0;
    // These are the digits of 12:30 in Arabic-Indic script. Qt counts them as digits too, so the
    // row holds the parser to 0 to 9 alone.
    QTest::newRow("other script digits") << QString::fromUtf8("١٢:٣٠") << -1 << 0;
    QTest::newRow("incomplete") << "19:3" << -1 << 0;
}

void TestPreorders::parsesWholeTimes() {
    QFETCH(QString, text);
    QFETCH(int, hour);
    QFETCH(int, minute);
    const std::optional<HhMm> read = parseHhMm(text);
    if (hour < 0)
        QVERIFY(!read);
    else
        QCOMPARE(read, std::optional<HhMm>(HhMm{hour, minute}));
}

void TestPreorders::judgesPartialTimes_data() {
    QTest::addColumn<QString>("text");
    // The numbers are the enum's own values, as the test casts the problem to int, with -1 for no
    // problem. Reordering TimeMaskProblem would break these rows.
    QTest::addColumn<int>("problem");  // -1 none, 0 hours, 1 minutes
    // A problem is reported once no further typing could mend the text. A lone 2 may still become
    // 20 to 23, so it passes, although it is not yet a time.
    QTest::newRow("one digit") << "2" << -1;
    QTest::newRow("23:") << "23:" << -1;
    QTest::newRow("24") << "24" << 0;
    QTest::newRow("24:00") << "24:00" << 0;
    QTest::newRow("99") << "99" << 0;
    // Minutes starting with 6 can only end up between 60 and 69, so one digit is enough to refuse
    // them. In 19:3 below, the 3 can still grow into 30 to 39.
    QTest::newRow("12:6") << "12:6" << 1;
    QTest::newRow("23:60") << "23:60" << 1;
    QTest::newRow("23:59") << "23:59" << -1;
    QTest::newRow("19:3 not ready, no problem") << "19:3" << -1;
    QTest::newRow("letters only") << "ab" << -1;
}

void TestPreorders::judgesPartialTimes() {
    QFETCH(QString, text);
    QFETCH(int, problem);
    const std::optional<TimeMaskProblem> got = timeMaskProblem(text);
    QCOMPARE(got ? int(*got) : -1, problem);
}

void TestPreorders::shapesEdits_data() {
    // The old text is needed because the same new text can mean two things: 19 reached from 1 is
    // typing and gains the colon, while 19 reached from 19: is a deletion and must stay bare.
    // Without that difference backspace could never get past the colon.
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("shaped");
    QTest::newRow("first digit") << "" << "1" << "1";
    QTest::newRow("second digit adds the colon") << "1" << "19" << "19:";
    QTest::newRow("third digit") << "19:" << "19:0" << "19:0";
    QTest::newRow("fourth digit") << "19:0" << "19:00" << "19:00";
    QTest::newRow("fifth digit ignored") << "19:00" << "19:001" << "19:00";
    QTest::newRow("deleting the colon") << "19:" << "19" << "19";
    // The colon of a pasted text is not kept. The digits 7, 4 and 5 are regrouped from the left,
    // two for the hours and the rest for the minutes, giving 74:5.
    QTest::newRow("pasted 7:45") << "" << "7:45" << "74:5";
    QTest::newRow("letters dropped") << "1" << "1a" << "1";
    QTest::newRow("pasted four digits") << "" << "1234" << "12:34";
}

void TestPreorders::shapesEdits() {
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, shaped);
    QCOMPARE(formatHhMm(oldText, newText), shaped);
}

void TestPreorders::typingThroughTheField() {
    const ClockScope clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0)));
    TimeDialog d(std::nullopt);
    QLineEdit *time = d.time();
    QVERIFY(time);
    QStringList seen;
    // Real key presses, so the text goes through the field's own handling and not straight into
    // formatHhMm. The text is noted after each key to catch the colon arriving with the second
    // digit and the fifth key changing nothing.
    for (const char key : {'1', '9', '0', '0', '5'}) {
        QTest::keyClick(time, key);
        seen << time->text();
    }
    QCOMPARE(seen, (QStringList{"1", "19:", "19:0", "19:00", "19:00"}));
    QVERIFY(d.setActive());
    QCOMPARE(d.dialog->at(), QDateTime(QDate(2026, 12, 21), QTime(19, 0)));
    // backspace takes the colon and leaves the two digits
    time->setText(QStringLiteral("19:"));
    // setText leaves the cursor at the end of the line, so this backspace meets the colon.
    QTest::keyClick(time, Qt::Key_Backspace);
    QCOMPARE(time->text(), QStringLiteral("19"));
    QVERIFY(!d.setActive());
    // the hours problem as soon as 24 is typed, the minutes problem at 23:6
    time->clear();
    QTest::keyClicks(time, QStringLiteral("24"));
    QCOMPARE(d.dialog->problem(), Strings::of().timeHoursWrong());
    time->clear();
    // The three keys pass through 2 and 23: before reaching 23:6, the colon being put in by the
    // field.
    QTest::keyClicks(time, QStringLiteral("236"));
    QCOMPARE(time->text(), QStringLiteral("23:6"));
    QCOMPARE(d.dialog->problem(), Strings::of().timeMinutesWrong());
    QVERIFY(!d.setActive());
}

void TestPreorders::opensOnTheDayOfTheInitialTime_data() {
    QTest::addColumn<QDateTime>("initial");
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("otherLabel");
    const QDate today(2026, 12, 21);
    // An invalid QDateTime stands for no initial time, and the test turns it into an empty
    // optional before building the dialog.
    QTest::newRow("no initial") << QDateTime() << int(PreorderTimeDialog::Segment::today) << "";
    QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(9, 30))
                              << int(PreorderTimeDialog::Segment::tomorrow) << "";
    QTest::newRow("two days ahead") << QDateTime(today.addDays(2), QTime(9, 30))
                                    << int(PreorderTimeDialog::Segment::otherDay) << "23.12";
    // Yesterday is neither today nor tomorrow, so it falls to the other-day segment and shows its
    // own date. The dialog does not quietly move an overdue order to today.
    QTest::newRow("an overdue day") << QDateTime(today.addDays(-1), QTime(9, 30))
                                    << int(PreorderTimeDialog::Segment::otherDay) << "20.12";
}

void TestPreorders::opensOnTheDayOfTheInitialTime() {
    QFETCH(QDateTime, initial);
    QFETCH(int, segment);
    QFETCH(QString, otherLabel);
    const ClockScope clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0)));
    TimeDialog d(initial.isValid() ? std::optional<QDateTime>(initial) : std::nullopt);
    QCOMPARE(int(d.dialog->segment()), segment);
    QCOMPARE(d.time()->text(), initial.isValid() ? initial.toString(QStringLiteral("HH:mm")) : QString());
    if (!otherLabel.isEmpty()) QCOMPARE(d.otherLabel(), otherLabel);
    else QCOMPARE(d.otherLabel(), Strings::of().preorderOtherDay());
    // The change-day control exists in the other segments too but is hidden there, so the check is
    // on its visibility and not on its presence.
    QCOMPARE(anyByKey(&d.window, QStringLiteral("preorderChangeDay"))->isVisible(), !otherLabel.isEmpty());
    // an overdue day: any time has passed until another day is chosen
    if (initial.isValid() && initial.date() < QDate(2026, 12, 21)) {
        QCOMPARE(d.dialog->problem(), Strings::of().timeAlreadyPassed());
        QVERIFY(!d.setActive());
    }
    if (!initial.isValid()) QVERIFY(!d.setActive());
}

void TestPreorders::refusesTimesAlreadyGone() {
    // 23:59 typed at 23:59: the present minute counts as gone; tomorrow it is fine
    const ClockScope clock(QDateTime(QDate(2026, 12, 21), QTime(23, 59, 20)));
    TimeDialog d(std::nullopt);
    d.time()->setText(QStringLiteral("23:59"));
    // The typed time means 23:59:00, which is 20 seconds before the clock's 23:59:20.
    QCOMPARE(d.dialog->problem(), Strings::of().timeAlreadyPassed());
    QVERIFY(!d.setActive());
    // Changing the segment keeps the typed text, so the same 23:59 is judged again, now for the
    // 22nd.
    QTest::mouseClick(kaldro::findByKey(&d.window, QStringLiteral("preorderTomorrow")), Qt::LeftButton);
    QCOMPARE(d.dialog->segment(), PreorderTimeDialog::Segment::tomorrow);
    QVERIFY(!d.dialog->problem());
    QVERIFY(d.setActive());
    QCOMPARE(d.dialog->at(), QDateTime(QDate(2026, 12, 22), QTime(23, 59)));
    // the present is read again: the dialog left open past midnight sees today's 00:00 go
    QTest::mouseClick(kaldro::findByKey(&d.window, QStringLiteral("preorderToday")), Qt::LeftButton);
    d.time()->setText(QStringLiteral("00:30"));
    QCOMPARE(d.dialog->problem(), Strings::of().timeAlreadyPassed());
}

void TestPreorders::countsDaysAcrossTheClockChange() {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) QSKIP("no time zone data for Europe/Berlin");
    // 29 March 2026 lasts 23 hours: 00:30 that day to 00:15 the next is less than 24 hours,
    // and still tomorrow
    const ClockScope clock(QDateTime(QDate(2026, 3, 29), QTime(0, 30), berlin));
    // The clocks on the wall differ by 23 hours 45 minutes, but with the skipped hour just 22
    // hours 45 minutes pass. Whole days of elapsed time would come to 0, so the segment has to
    // come from calendar dates.
    TimeDialog d(QDateTime(QDate(2026, 3, 30), QTime(0, 15), berlin));
    QCOMPARE(d.dialog->today(), QDate(2026, 3, 29));
    QCOMPARE(d.dialog->segment(), PreorderTimeDialog::Segment::tomorrow);
    QCOMPARE(d.time()->text(), QStringLiteral("00:15"));
    QVERIFY(d.setActive());
    // Summer time is in force by then, two hours ahead of UTC, so 00:15 on the 30th is 22:15 UTC
    // on the 29th.
    QCOMPARE(d.dialog->at()->toUTC(), QDateTime(QDate(2026, 3, 29), QTime(22, 15), QTimeZone::utc()));
    // the day function keeps the zone: midnight of the short day, not an hour off
    QCOMPARE(preorderDayOf(QDateTime(QDate(2026, 3, 29), QTime(5, 0), berlin)),
             QDateTime(QDate(2026, 3, 29), QTime(0, 0), berlin));
    // an instant given in another zone is read on the till's clock: 23:30 UTC is 01:30 there
    TimeDialog utc(QDateTime(QDate(2026, 3, 29), QTime(23, 30), QTimeZone::utc()));
    QCOMPARE(utc.dialog->segment(), PreorderTimeDialog::Segment::tomorrow);
    QCOMPARE(utc.time()->text(), QStringLiteral("01:30"));
}

void TestPreorders::picksAnotherDay() {
    const ClockScope clock(QDateTime(QDate(2026, 1, 30), QTime(12, 0)));
    TimeDialog d(std::nullopt, 3);
    // the last day counts calendar days: the month end rolls over
    QCOMPARE(d.dialog->lastDay(), QDate(2026, 2, 2));
    d.time()->setText(QStringLiteral("10:00"));
    QVERIFY(!d.setActive());  // today at 10:00 has gone
    // The day is set directly, without the calendar. The typed 10:00 stays, and what was past for
    // today becomes valid for 1 February.
    d.dialog->setDay(QDate(2026, 2, 1));
    QCOMPARE(d.dialog->segment(), PreorderTimeDialog::Segment::otherDay);
    QCOMPARE(d.otherLabel(), QStringLiteral("01.02"));
    QVERIFY(anyByKey(&d.window, QStringLiteral("preorderChangeDay"))->isVisible());
    QVERIFY(d.setActive());
    QCOMPARE(d.dialog->at(), QDateTime(QDate(2026, 2, 1), QTime(10, 0)));
}

void TestPreorders::datePickerOffersTheAllowedDays() {
    const ClockScope clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0)));
    TimeDialog d(QDateTime(QDate(2026, 12, 20), QTime(9, 0)), 60);
    // The 60 days run from the clock's today and not from the overdue initial day: 10 to the end
    // of December, 31 in January and 19 in February.
    QCOMPARE(d.dialog->lastDay(), QDate(2027, 2, 19));
    std::optional<QDate> picked;
    bool closed = false;
    // The coroutine works through references to `picked`, `closed` and the lambda itself, so all
    // of them must live until it ends. Waiting for `closed` below sees to that, and it also tells
    // a picker still open from one closed without a date.
    const auto pick = [&]() -> QCoro::Task<void> {
        picked = co_await pickPreorderDate(&d.window, d.dialog->today(), d.dialog->lastDay(), d.dialog->day());
        closed = true;
    };
    // Started without waiting, because the picker finishes only after the test has pressed its
    // button further down.
    fireAndForget(pick());
    QCalendarWidget *calendar = nullptr;
    QTRY_VERIFY((calendar = d.window.window()->findChild<QCalendarWidget *>(QStringLiteral("preorderCalendar"))));
    QCOMPARE(calendar->minimumDate(), QDate(2026, 12, 21));
    QCOMPARE(calendar->maximumDate(), QDate(2027, 2, 19));
    // an overdue day opens on the first allowed one
    QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 21));
    calendar->setSelectedDate(QDate(2027, 3, 1));  // past the last day: held at it
    QCOMPARE(calendar->selectedDate(), QDate(2027, 2, 19));
    QTest::mouseClick(kaldro::findByKey(&d.window, QStringLiteral("preorderCalendarDone")), Qt::LeftButton);
    QTRY_VERIFY(closed);
    QCOMPARE(picked, std::optional<QDate>(QDate(2027, 2, 19)));
}

// ---- the list ----

void TestPreorders::listsDaysChipsAndNotices() {
    Till t;
    const QDateTime now = t.till.clock.at;  // noon, 21 December
    const QDateTime later = now.addSecs(2 * 3600);
    // The reply puts order 2 ahead of the earlier order 1. The rows must keep the server's order,
    // while the day chips are sorted by date.
    t.till.core.on("GET", at("/preorders"),
                   FakeResponse::json(QJsonObject{{"items", QJsonArray{
                       preorder("p-2", 2, "2026-12-22", now.addDays(1), {{"startsSoon", true}}),
                       preorder("p-1", 1, "2026-12-21", later, {{"startsSoon", true}, {"startsInMinutes", 12}}),
                       preorder("p-3", 3, "2026-12-22", now.addDays(1).addSecs(3600),
                                {{"startsSoon", true}, {"training", true}}),
                   }}}));
    t.show(new PreordersScreen(t.pos(), true));
    QTRY_COMPARE(t.rows(), (QStringList{"preordersHead", "preorder-p-2", "preorder-p-1", "preorder-p-3"}));
    const QUrlQuery query(QString::fromUtf8(t.till.core.requestsTo("GET", at("/preorders")).last().rawQuery));
    QCOMPARE(query.queryItemValue("restaurantId"), QStringLiteral("r-1"));
    // the days ascending after all days, with today's and tomorrow's words
    auto *today = qobject_cast<TillChip *>(t.find("preorderDay-2026-12-21"));
    auto *tomorrow = qobject_cast<TillChip *>(t.find("preorderDay-2026-12-22"));
    auto *all = qobject_cast<TillChip *>(t.find("preorderDay-all"));
    QVERIFY(today && tomorrow && all);
    QCOMPARE(today->label(), Strings::of().todayLower());
    QCOMPARE(tomorrow->label(), Strings::of().tomorrowLower());
    QVERIFY(all->isSelected());
    QVERIFY(all->x() < today->x() && today->x() < tomorrow->x());
    // starts-soon: the training one gets none; absent minutes read as starting now
    QVERIFY(t.find("preorderSoon-p-1") && t.find("preorderSoon-p-2"));
    QVERIFY(!t.find("preorderSoon-p-3"));
    const Strings &s = Strings::of();
    QVERIFY(t.find("preorderSoon-p-2")->findChildren<QLabel *>().constFirst()->text() ==
            s.preorderStartsSoon(2, hhmm(now.addDays(1)), 0));
    // a chosen day narrows the rows, not the notices
    QTest::mouseClick(tomorrow, Qt::LeftButton);
    // Order 1 belongs to the 21st and leaves the rows, but its notice is still there.
    QTRY_COMPARE(t.rows(), (QStringList{"preordersHead", "preorder-p-2", "preorder-p-3"}));
    QVERIFY(t.find("preorderSoon-p-1"));
    QVERIFY(qobject_cast<TillChip *>(t.find("preorderDay-2026-12-22"))->isSelected());
    // the chosen day survives a refresh
    QTest::mouseClick(t.find("preordersRefresh"), Qt::LeftButton);
    // The second request is awaited first. The rows already look right before the refresh, so
    // comparing them at once would prove nothing.
    QTRY_COMPARE(t.till.core.requestsTo("GET", at("/preorders")).size(), 2);
    QTRY_COMPARE(t.rows(), (QStringList{"preordersHead", "preorder-p-2", "preorder-p-3"}));
    QTest::mouseClick(t.find("preorderDay-all"), Qt::LeftButton);
    // The head row counts too: one head and three orders.
    QTRY_COMPARE(t.rows().size(), 4);
}

void TestPreorders::dayWordsFollowTheClockPastMidnight() {
    Till t;
    // Set before the screen is built, so its first wording is done at two minutes to midnight.
    t.till.clock.at = QDateTime(QDate(2026, 12, 21), QTime(23, 58));
    t.till.core.on("GET", at("/preorders"),
                   FakeResponse::json(QJsonObject{{"items", QJsonArray{
                       preorder("p-1", 1, "2026-12-21", QDateTime(QDate(2026, 12, 21), QTime(23, 59))),
                       preorder("p-2", 2, "2026-12-22", QDateTime(QDate(2026, 12, 22), QTime(0, 30))),
                   }}}));
    auto *screen = new PreordersScreen(t.pos(), false);
    t.show(screen);
    const Strings &s = Strings::of();
    QTRY_VERIFY(t.find("preorderDay-2026-12-22"));
    QCOMPARE(qobject_cast<TillChip *>(t.find("preorderDay-2026-12-22"))->label(), s.tomorrowLower());
    QTRY_VERIFY(t.text("preorderTitle-p-2").contains(s.tomorrowLower()));
    // two minutes later it is the 22nd: the same preorders are today's and yesterday's date
    t.till.clock.at = QDateTime(QDate(2026, 12, 22), QTime(0, 0));
    // The same reply is served again, with unchanged day fields, so any change in the words comes
    // from the clock alone.
    await(screen->reload());
    QTRY_VERIFY(t.find("preorderDay-2026-12-22"));
    QCOMPARE(qobject_cast<TillChip *>(t.find("preorderDay-2026-12-22"))->label(), s.todayLower());
    QCOMPARE(qobject_cast<TillChip *>(t.find("preorderDay-2026-12-21"))->label(), QStringLiteral("21.12"));
    QTRY_VERIFY(t.text("preorderTitle-p-2").contains(s.todayLower()));
}

void TestPreorders::rowTexts() {
    const Strings &s = Strings::of();
    const ClockScope clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0)));
    const QDateTime promised(QDate(2026, 12, 21), QTime(19, 0));
    Preorder p = Preorder::fromJson(json::Object(preorder("p-1", 7, "2026-12-21", promised)));
    // Half an hour before 19:00 gives the 18:30 of the release line, and ten minutes before gives
    // the 18:50 in the title.
    p.releaseAt = promised.addSecs(-1800);
    p.targetReadyAt = promised.addSecs(-600);
    // The first item has two additions, which go in brackets after its name. The second has none
    // and must show no empty brackets.
    p.items = {{QStringLiteral("Лагман"), 2, {QStringLiteral("острый"), QStringLiteral("без лука")}},
               {QStringLiteral("Чай"), 1, {}}};
    p.customerPhone = QStringLiteral("+77010000001");
    p.source = QStringLiteral("WEB");
    PreorderRowTexts texts = preorderRowTexts(p);
    QCOMPARE(texts.title, s.preorderLine(s.orderType("PICKUP"), s.todayLower(), "19:00", QStringLiteral("18:50")));
    QCOMPARE(texts.lines, (QStringList{s.releaseAt("18:30"),
                                       QStringLiteral("2 \u00D7 Лагман (острый, без лука), 1 \u00D7 Чай"),
                                       s.noGuestName() + QStringLiteral(" \u00B7 +77010000001 \u00B7 ") +
                                           s.sourceFilter("WEB")}));
    QVERIFY(!texts.unpaid);
    // released: in the kitchen; without a release time: still to be settled
    p.releasedAt = promised.addSecs(-1800);
    QCOMPARE(preorderRowTexts(p).lines.first(), s.inKitchen(s.orderStatus("SCHEDULED")));
    p.releasedAt.reset();
    p.releaseAt.reset();
    QCOMPARE(preorderRowTexts(p).lines.first(), s.releaseUnknown());
    // a training preorder: not to the kitchen, and no ready time in its title
    p.training = true;
    texts = preorderRowTexts(p);
    QCOMPARE(texts.lines.first(), s.notToKitchen(s.orderStatus("SCHEDULED")));
    QCOMPARE(texts.title, s.preorderLine(s.orderType("PICKUP"), s.todayLower(), "19:00", std::nullopt));
    // unpaid only for a prepaid one with money due
    p.due = Money::parse("1500");
    QVERIFY(!preorderRowTexts(p).unpaid);
    p.paymentTiming = QStringLiteral("PREPAID");
    QCOMPARE(preorderRowTexts(p).unpaid, s.notPaidAmount(noBreak(Money::parse("1500").format())));
    p.due = Money::zero;
    QVERIFY(!preorderRowTexts(p).unpaid);
}

void TestPreorders::failedListShowsItsError() {
    Till t;
    // Two replies for one path are handed out in turn: the first load gets the error, and the
    // refresh gets the empty list.
    t.till.core.on("GET", at("/preorders"), FakeResponse::json(QJsonObject{{"message", "Сервер устал"}}, 500));
    t.till.core.on("GET", at("/preorders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    t.show(new PreordersScreen(t.pos(), true));
    QTRY_VERIFY(t.find("preordersFailed") && t.find("preordersFailed")->isVisible());
    QVERIFY(!t.text("preordersFailed").isEmpty());
    QTest::mouseClick(t.find("preordersRefresh"), Qt::LeftButton);
    QTRY_VERIFY(t.find("noPreorders"));
    // The error label stays in the window after a good load and is hidden, so it is looked up
    // whether visible or not.
    QVERIFY(!anyByKey(&t.window, "preordersFailed")->isVisible());
}

// ---- the ready-time page ----

void TestPreorders::readyTimesAllOrNothing() {
    Till t;
    const QByteArray settings = at("/restaurants/r-1/ert-settings");
    const QByteArray norms = at("/ert/norms");
    const QByteArray branch = at("/restaurants/r-1/settings");
    // The two replies differ, 30 and then 45, so the value shown at the end tells which load it
    // came from.
    t.till.core.on("GET", settings, FakeResponse::json(QJsonObject{{"deliveryMinutes", 30}}));
    t.till.core.on("GET", settings, FakeResponse::json(QJsonObject{{"deliveryMinutes", 45}}));
    t.till.core.on("GET", norms, FakeResponse::json(QJsonObject{{"message", "нет"}}, 500));
    t.till.core.on("GET", norms, FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    t.till.core.on("GET", branch, FakeResponse::json(QJsonObject{{"kitchenMode", "KDS"}}));
    // Forgets the requests made while signing in, so the counts below belong to this page.
    t.till.core.clearRequests();
    auto *page = new ErtSettingsScreen(t.pos());
    t.show(page);
    // the norms fail: the branch settings are not asked and nothing is shown
    QTRY_COMPARE(t.till.core.requestsTo("GET", norms).size(), 1);
    // Waits until the controller is idle. Before that, a missing branch request could just mean
    // that it had not been sent yet.
    QTRY_VERIFY(!t.pos().busy());
    QVERIFY(t.till.core.requestsTo("GET", branch).isEmpty());
    // The first document did arrive, with 30 minutes, but it must not be kept once the norms have
    // failed.
    QVERIFY(!page->loaded());
    QVERIFY(!t.pos().preordersArea().readyTimeSettings());
    QVERIFY(!anyByKey(&t.window, "ertSettingsList")->isVisible());
    // the refresh takes all three, the branch settings last
    // the page's host takes its action button; here the test holds it
    const std::unique_ptr<QWidget> refresh(page->pageAction());
    QTest::mouseClick(refresh.get(), Qt::LeftButton);
    QTRY_VERIFY(page->loaded());
    // The refresh starts over with all three documents and does not fetch just the one that
    // failed, so the page never mixes two loads.
    QCOMPARE(t.till.core.requestsTo("GET", settings).size(), 2);
    QCOMPARE(t.till.core.requestsTo("GET", norms).size(), 2);
    QCOMPARE(t.till.core.requestsTo("GET", branch).size(), 1);
    QCOMPARE(t.till.core.requests().last().path, branch);
    QTRY_VERIFY(t.find("setting-deliveryMinutes"));
    QCOMPARE(t.text("setting-deliveryMinutes-value"), QStringLiteral("45"));
}

void TestPreorders::readyTimeRows() {
    Till t;
    // One value is a JSON number and the other a string, and both must be readable. The half
    // minute must survive in the text as 7.5.
    t.till.core.on("GET", at("/restaurants/r-1/ert-settings"),
                   FakeResponse::json(QJsonObject{{"deliveryMinutes", 7.5}, {"safetyBufferMinutes", "10"}}));
    t.till.core.on("GET", at("/ert/norms"),
                   FakeResponse::json(QJsonObject{{"items", QJsonArray{
                       QJsonObject{{"productVariantId", "v-1"}, {"variantName", "Плов"}, {"stationName", "Горячий"},
                                   {"source", "HISTORY"}, {"effectiveMinutes", 12.9}},
                       QJsonObject{{"productVariantId", "v-2"}, {"variantName", "Баурсак"}, {"stationName", "Выпечка"},
                                   {"effectiveMinutes", 90}}}}}));
    // Kitchen mode and separate assembly are left out on purpose of the check: the first shows the
    // text for an empty mode, the second counts as yes.
    t.till.core.on("GET", at("/restaurants/r-1/settings"), FakeResponse::json(QJsonObject{{"dayCloseTime", "04:00"}}));
    t.window.resize(1000, 900);
    t.show(new ErtSettingsScreen(t.pos()));
    QTRY_VERIFY(t.find("norm-v-2"));
    const Strings &s = Strings::of();
    QCOMPARE(t.text("setting-deliveryMinutes-value"), QStringLiteral("7.5"));
    QCOMPARE(t.text("setting-safetyBufferMinutes-value"), QStringLiteral("10"));
    QCOMPARE(t.text("kitchenMode-value"), s.kitchenMode(QString()));
    QCOMPARE(t.text("separateAssembly-value"), s.assemblyYes());
    QCOMPARE(t.text("dayCloseTime-value"), QStringLiteral("04:00"));
    QCOMPARE(t.text("normMinutes-v-1"), s.common().duration(12));
    QCOMPARE(t.text("normMinutes-v-2"), s.common().duration(90));
    QVERIFY(t.find("viewOnly"));
    // side by side when wide, stacked when narrow
    auto *row = qobject_cast<ErtRow *>(t.find("dayCloseTime"));
    // The row decides by its own width, with 520 as the limit, and not by the window's. The checks
    // wait because a resize reaches the row through the layout. A window 420 wide leaves the row
    // no way to stay above the limit.
    QTRY_VERIFY(row->width() >= 520 && row->sideBySide());
    t.window.resize(420, 900);
    QTRY_VERIFY(row->width() < 520 && !row->sideBySide());
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestPreorders)
#include "test_preorders.moc"
