// The till's display helpers: clock and day texts (across a clock change too), amounts grouped
// as they are typed with the caret kept after its digit, texts broken at " · ", the title with
// a name, the fitting segmented button, key caps and the reload on a language change.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "till/core/clock.h"
#include "till/i18n/strings.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/key_cap.h"
#include "ui_kit/brand/color_math.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/theme/theme_service.h"

#include <QLineEdit>
#include <QTest>
#include <QTimeZone>

#include <limits>

using namespace tolvu;

namespace {

// Calls the display helpers and small widgets directly and compares the texts, caret positions and
// sizes they give with literals or with widths measured on the spot. FixedClock and ClockScope pin
// the till's time for the tests about relative days, and Root is the themed window that measuring,
// colours and child widgets depend on. A slot ending in _data fills a table, and the slot of the
// same name runs once per row. The width tests measure a text first and then go a pixel or two to
// either side, so they do not depend on the font.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime now() const override { return now_; }

private:
    QDateTime now_;
};

// The till clock set for one test.
struct ClockScope {
    // The till gets a pointer to this object's own member, so the scope has to outlive the calls
    // it is meant to affect.
    explicit ClockScope(QDateTime now) : clock(std::move(now)) { setTillClock(&clock); }
    // The destructor's body runs before the member clock is destroyed, so the pointer is withdrawn
    // while it is still valid, and the next test starts without a fixed time.
    ~ClockScope() { setTillClock(nullptr); }
    FixedClock clock;
};

struct Root : QWidget {
    Root() {
        // Widgets made with this parent look the theme up through it. Those made with new are
        // deleted with it as its Qt children, which is why the tests do not delete them.
        tolvu::test::testTheme(this);
        resize(800, 400);
    }
};

}  // namespace

class TestDisplayHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clockTexts();
    void dayLabels_data();
    void dayLabels();
    void dayLabelCountsCalendarDaysAcrossAClockChange();
    void dayTexts_data();
    void dayTexts();
    void grouping_data();
    void grouping();
    void caretStaysAfterItsDigit_data();
    void caretStaysAfterItsDigit();
    void amountFieldRegroupsTypingAndSetText();
    void dotLinesBreakOnlyWhatDoesNotFit();
    void titleWithName();
    void fitSegmentedButton();
    void barTitleShrinksNeverGrows();
    void keyCapLooks();
    void reloadOnlyWhileShown();
};

void TestDisplayHelpers::clockTexts() {
    QCOMPARE(hhmm(QDateTime(QDate(2026, 3, 9), QTime(7, 5))), QStringLiteral("07:05"));
    QCOMPARE(hhmm(QDateTime(QDate(2026, 3, 9), QTime(0, 0))), QStringLiteral("00:00"));
    // Seconds are cut, not rounded: 23:59:59 must not turn into 00:00.
    QCOMPARE(hhmm(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59))), QStringLiteral("23:59"));
    const QDateTime before = QDateTime::currentDateTime();
    // No clock is set here, so the till must follow the system's time. The second of slack allows
    // for a small difference between the two readings.
    QVERIFY(tillClock() >= before.addSecs(-1));
}

void TestDisplayHelpers::dayLabels_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("kk");
    // The same day as the clock pinned in dayLabels(); change both together.
    const QDate today(2026, 3, 10);
    QTest::newRow("today 23:59") << QDateTime(today, QTime(23, 59)) << "сегодня" << "бүгін";
    QTest::newRow("today 00:00") << QDateTime(today, QTime(0, 0)) << "сегодня" << "бүгін";
    QTest::newRow("tomorrow 00:00") << QDateTime(today.addDays(1), QTime(0, 0)) << "завтра" << "ертең";
    // Yesterday has no word of its own and falls back to day and month.
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(12, 0)) << "09.03" << "09.03";
    QTest::newRow("after tomorrow") << QDateTime(today.addDays(2), QTime(0, 0)) << "12.03" << "12.03";
}

void TestDisplayHelpers::dayLabels() {
    QFETCH(QDateTime, time);
    // At 15:30 tomorrow's midnight is 8.5 hours away and today's 15.5 hours back, so the rows pass
    // when dates are compared, not hours counted.
    const ClockScope clock(QDateTime(QDate(2026, 3, 10), QTime(15, 30)));
    // The last argument names the column with the expected text; the language is chosen by
    // stringsFor().
    QTEST(dayLabel(time, stringsFor(u"ru")), "ru");
    QTEST(dayLabel(time, stringsFor(u"kk")), "kk");
}

void TestDisplayHelpers::dayLabelCountsCalendarDaysAcrossAClockChange() {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) QSKIP("no time zone data for Europe/Berlin");
    // 29 March 2026 lasts 23 hours: from midnight of the 28th to midnight of the 30th are 47.
    const ClockScope clock(QDateTime(QDate(2026, 3, 28), QTime(10, 0), berlin));
    const Strings &s = stringsFor(u"ru");
    // 36 hours pass between these two moments, yet it is the next date.
    QCOMPARE(dayLabel(QDateTime(QDate(2026, 3, 29), QTime(23, 0), berlin), s), s.tomorrowLower());
    // Dividing the 47 hours by 24 gives one whole day and would say "tomorrow"; the dates are two
    // apart.
    QCOMPARE(dayLabel(QDateTime(QDate(2026, 3, 30), QTime(0, 0), berlin), s), QStringLiteral("30.03"));
}

void TestDisplayHelpers::dayTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The expected texts come from the same strings, so the rows check which day and month were
    // read, not how they are worded.
    const kaldro::KaldroStrings &common = stringsFor(u"ru").common();
    QTest::newRow("calendar day") << "2026-03-09" << common.dayMonth(9, 3);
    // Turned into the local time of a till east of Greenwich this would become 1 January; the
    // written date is kept.
    QTest::newRow("instant, day as written") << "2026-12-31T23:30:00Z" << common.dayMonth(31, 12);
    QTest::newRow("instant with offset") << "2026-01-01T01:00:00+05:00" << common.dayMonth(1, 1);
    QTest::newRow("not a date") << "today" << "today";
    // It has the shape of a date but does not exist, so the text comes back unchanged instead of
    // rolling over into March.
    QTest::newRow("impossible day") << "2026-02-30" << "2026-02-30";
}

void TestDisplayHelpers::dayTexts() {
    QFETCH(QString, text);
    QTEST(dayText(text, stringsFor(u"ru")), "shown");
}

void TestDisplayHelpers::grouping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("grouped");
    QTest::newRow("thousand") << "1000" << "1 000";
    QTest::newRow("million with no-break spaces") << QStringLiteral("1\u00A0000\u00A0000") << "1 000 000";
    // The typed spacing is dropped before grouping: 12, 345 and 6 become 123456, then 123 456.
    QTest::newRow("narrow no-break and tabs") << QStringLiteral("12\u202F345\t6") << "123 456";
    QTest::newRow("fraction left alone") << "12345.678" << "12 345.678";
    QTest::newRow("comma") << "1234567,5" << "1 234 567,5";
    // An empty whole part stays empty; no zero is put before the comma.
    QTest::newRow("fraction only") << ",5" << ",5";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("three digits") << "999" << "999";
    // Text that is not an amount comes back untouched, its space included.
    QTest::newRow("letters kept as typed") << "12a 4" << "12a 4";
    QTest::newRow("two separators kept as typed") << "1.2,3" << "1.2,3";
}

void TestDisplayHelpers::grouping() {
    QFETCH(QString, typed);
    QTEST(groupAmount(typed), "grouped");
}

void TestDisplayHelpers::caretStaysAfterItsDigit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<int>("after");
    // The caret is placed by the digits before it: four digits before it in 1234, and the fourth
    // digit of "1 234" ends at position 5.
    QTest::newRow("4 typed at the end of 123") << "1234" << 4 << "1 234" << 5;
    QTest::newRow("the 2 deleted from 1 234") << "1 34" << 2 << "134" << 1;
    // "12 3" before the caret holds three digits, and in "123 345" the third one ends at 3, in
    // front of the space.
    QTest::newRow("digit typed in the middle") << "12 3345" << 4 << "123 345" << 3;
    QTest::newRow("caret at the start") << "1234" << 0 << "1 234" << 0;
    QTest::newRow("caret past the end") << "1234" << 99 << "1 234" << 5;
    // Counting digits would move this caret from 2 to 1; text that needs no regrouping keeps its
    // caret where it was.
    QTest::newRow("already grouped") << "1 234" << 2 << "1 234" << 2;
}

void TestDisplayHelpers::caretStaysAfterItsDigit() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, grouped);
    QFETCH(int, after);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(groupAmountEdit(text, caret), (AmountEdit{grouped, after}));
}

void TestDisplayHelpers::amountFieldRegroupsTypingAndSetText() {
    Root root;
    auto *field = new QLineEdit(&root);
    new AmountController(field);
    root.show();
    field->setFocus();
    QTest::keyClicks(field, "1234");
    QCOMPARE(field->text(), QStringLiteral("1 234"));
    QCOMPARE(field->cursorPosition(), 5);
    field->setCursorPosition(3);  // after the 2
    // Leaves "1 34" with the caret at 2, one digit before it, which regroups to "134" with the
    // caret at 1.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("134"));
    QCOMPARE(field->cursorPosition(), 1);
    // QLineEdit does not emit textEdited for setText(), so the regrouping cannot rest on that
    // signal alone.
    field->setText(QStringLiteral("2500000,5"));
    QCOMPARE(field->text(), QStringLiteral("2 500 000,5"));
}

void TestDisplayHelpers::dotLinesBreakOnlyWhatDoesNotFit() {
    Root root;
    const QString text = QStringLiteral("Наличные · Оплачен · +7 701 234 56 78");
    const double full = textWidth(&root, text);
    QVERIFY(full > 0);
    QCOMPARE(dotLines(&root, text, std::nullopt, full + 1), text);
    // One pixel short breaks the text at both dots, although the first two parts would still fit
    // on one line.
    QCOMPARE(dotLines(&root, text, std::nullopt, full - 1), QStringLiteral("Наличные\nОплачен\n+7 701 234 56 78"));
    // Comparisons with NaN are false, so a width that is not known has to count as too narrow.
    QCOMPARE(dotLines(&root, text, std::nullopt, std::numeric_limits<double>::quiet_NaN()).count(u'\n'), 2);
    // Each line on its own: a short first line stays whole.
    QCOMPARE(dotLines(&root, QStringLiteral("А · Б\n") + text, std::nullopt, full - 1),
             QStringLiteral("А · Б\nНаличные\nОплачен\n+7 701 234 56 78"));
    // The subtitle gives 100 to the dialog's paddings.
    const kaldro::TextStyle subtitle = kaldro::ThemeData::of(&root)->type.bodyMedium.withSize(14).withWeight(500);
    // Measured in the subtitle's own style; in another one the margins of one pixel below would
    // mean nothing.
    const double w = textWidth(&root, text, subtitle);
    QCOMPARE(dialogSubtitle(&root, text, w + 101), text);
    QVERIFY(dialogSubtitle(&root, text, w + 99).contains(u'\n'));

    auto *dot = new DotText(text, [](const kaldro::ThemeData &d) { return d.type.bodyMedium; }, &root);
    auto *badge = new DotBadge(kaldro::KaldroStatus::attention, text, &root);
    root.show();
    // No layout manages these widgets, so the test gives them the height they ask for at this
    // width.
    dot->resize(int(full / 2), dot->heightForWidth(int(full / 2)));
    QCOMPARE(dot->text().count(u'\n'), 2);
    badge->resize(4000, 40);
    QCOMPARE(badge->label()->text(), text);
    badge->resize(60, badge->heightForWidth(60));
    QCOMPARE(badge->label()->text().count(u'\n'), 2);
}

void TestDisplayHelpers::titleWithName() {
    Root root;
    const auto style = [](const kaldro::ThemeData &d) { return d.type.titleMedium; };
    auto *both = new TitleWithName(QStringLiteral("Касса"), QStringLiteral("Айгерим Сапарбекова"), style, &root);
    auto *alone = new TitleWithName(QString(80, u'К'), QString(), style, &root);
    root.show();
    const double joined = textWidth(&root, QStringLiteral("Касса · Айгерим Сапарбекова"),
                                    kaldro::ThemeData::of(&root)->type.titleMedium);
    // int() cuts off less than a pixel, so adding 2 surely fits the joined text and taking 2 away
    // surely does not.
    both->resize(int(joined) + 2, 30);
    QVERIFY(!both->stacked());
    QCOMPARE(both->text(), QStringLiteral("Касса · Айгерим Сапарбекова"));
    both->resize(int(joined) - 2, both->heightForWidth(int(joined) - 2));
    QVERIFY(both->stacked());
    QCOMPARE(both->text(), QStringLiteral("Касса\nАйгерим Сапарбекова"));
    // Far too narrow for 80 letters, but without a name there is nothing to move to a second line.
    alone->resize(50, 30);
    QVERIFY(!alone->stacked());
    QVERIFY(!alone->text().contains(u'\n'));
}

void TestDisplayHelpers::fitSegmentedButton() {
    // 378 is three segments of 126, that is 100 for the label and 26 around it. An exact fit still
    // counts as fitting.
    QVERIFY(FitSegmentedButton::fitsAcross(100, 3, 378));
    QVERIFY(!FitSegmentedButton::fitsAcross(100, 3, 377.9));
    Root root;
    QVariantList chosen;
    auto *button = new FitSegmentedButton({{"day", "За смену", "range.shift"}, {"week", "За неделю", "range.week"},
                                           {"month", "За месяц", "range.month"}},
                                          {"day"}, [&chosen](const QVariantList &v) { chosen = v; }, &root);
    root.show();
    // The segments are equally wide, so the widest label decides for all three.
    const int across = int(std::ceil((button->widestLabel() + FitSegmentedButton::kSegmentPadding) * 3));
    button->resize(across + 1, button->heightForWidth(across + 1));
    QVERIFY(!button->isVertical());
    const int h = button->height();
    button->resize(across - 2, button->heightForWidth(across - 2));
    QVERIFY(button->isVertical());
    // Standing upright, the three segments keep the full height of a single row.
    QCOMPARE(button->height(), 3 * h);
    QCOMPARE(button->buttons().at(2)->width(), across - 2);
    QTest::mouseClick(button->buttons().at(2), Qt::LeftButton);
    QCOMPARE(chosen, QVariantList{"month"});
    QCOMPARE(button->selected(), QVariantList{"day"});  // the owner sets the new selection
}

void TestDisplayHelpers::barTitleShrinksNeverGrows() {
    Root root;
    auto *title = new BarTitle(QStringLiteral("Филиал на проспекте Абая, 150"), &root);
    root.show();
    title->resize(title->sizeHint().width() * 3, title->sizeHint().height());
    // Spare width does not enlarge the title; the scale stops at 1.
    QCOMPARE(title->fitScale(), 1.0);
    title->resize(title->sizeHint().width() / 2, title->sizeHint().height());
    QVERIFY(title->fitScale() < 0.55 && title->fitScale() > 0.45);
}

void TestDisplayHelpers::keyCapLooks() {
    Root root;
    const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(&root);
    // The three flags are accent, on dark and active. The caps are declared after their parent, so
    // they are destroyed first and leave it before it deletes its children.
    KeyCap plain(QStringLiteral("F4"), false, false, true, &root);
    KeyCap accent(QStringLiteral("Enter"), true, false, true, &root);
    KeyCap onDark(QStringLiteral("Enter"), true, true, false, &root);
    QCOMPARE(plain.look().text, t.neutrals.secondary);
    QCOMPARE(plain.look().background, t.neutrals.page);
    QCOMPARE(plain.look().border.color, t.neutrals.line);
    QCOMPARE(accent.look().text, kaldro::readableOn(t.action()));
    QCOMPARE(accent.look().background, t.action());
    QCOMPARE(accent.look().border.width, 0.0);
    // On dark wins over accent; an inactive cap's text is at 60 %.
    QCOMPARE(onDark.look().text.rgb(), t.neutrals.surface.rgb());
    // rgb() drops the alpha, so the opacity is checked apart from the colour, with a tolerance for
    // QColor's integer channels.
    QVERIFY(qAbs(onDark.look().text.alphaF() - 0.6) < 0.001);
    QVERIFY(qAbs(onDark.look().background.alphaF() - 0.18) < 0.001);
    // The colour given here takes the place of the theme's surface as the base of the text colour.
    onDark.setSurroundingColor(QColor(Qt::white));
    QCOMPARE(onDark.look().text.rgb(), QColor(Qt::white).rgb());
    QVERIFY(plain.sizeHint().width() >= 24 && plain.sizeHint().height() >= 22);
}

void TestDisplayHelpers::reloadOnlyWhileShown() {
    auto store = std::make_shared<tolvu::test::MemoryStore>();
    auto language = tolvu::test::await(kaldro::KaldroLanguage::restore(store, QStringLiteral("ru")));
    Root open, closed;
    int openReloads = 0, closedReloads = 0;
    new ReloadOnLanguage(&open, language.get(), [&openReloads] { ++openReloads; });
    new ReloadOnLanguage(&closed, language.get(), [&closedReloads] { ++closedReloads; });
    open.show();
    closed.show();
    // Both were shown, so being closed is the one difference between them when the language
    // changes.
    closed.close();
    tolvu::test::await(language->choose(QStringLiteral("kk")));
    QCOMPARE(openReloads, 1);
    QCOMPARE(closedReloads, 0);
    {
        Root gone;
        int goneReloads = 0;
        // The callback refers to a counter that ends with this block; calling it after the block
        // would write to a dead variable.
        new ReloadOnLanguage(&gone, language.get(), [&goneReloads] { ++goneReloads; });
    }
    tolvu::test::await(language->choose(QStringLiteral("ru")));  // a screen that ended is not called
    QCOMPARE(openReloads, 2);
}

QTEST_MAIN(TestDisplayHelpers)
#include "test_display_helpers.moc"
