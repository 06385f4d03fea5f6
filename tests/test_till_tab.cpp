// The till tab offscreen against a real HTTP server: what the filters ask, the newest filter's
// report winning, the report and cash columns against a day whose sums are checked, what a
// cashier without a right or in training sees, the drill-down, the drafts question, the close
// whose tab goes while it runs (the Z report still shown over the window, the session still
// forgotten) and, on the stand-in, a close whose answer was lost done once.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "tests/support/till_tab_day.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/count_field.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "till/ui/till_desk/cash_photo.h"
#include "till/ui/till_desk/till_closing.h"
#include "till/ui/till_desk/till_operations.h"
#include "till/ui/till_desk/till_screen.h"
#include "till/ui/till_desk/x_report_filters.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace tolvu;
using namespace tolvu::test;

// Lets filterQueries_data() hand a whole filter to filterQueries() as a column value. The macro
// specialises a Qt template, so it has to stand at global scope and come before the first
// addColumn<TillReportFilter>.
Q_DECLARE_METATYPE(tolvu::TillReportFilter)

namespace {

// A till signed in to r-1 whose server holds the day, and a window the tab stands in.
struct Tab {
    // The day's answers and the training mark are set before signedIn(), so sign-in and all that
    // follows meet them. A test that needs another day changes its TillTabDay first and passes it
    // in; answers that must differ later are put on till.core afterwards.
    explicit Tab(const TillTabDay &day = {}, const QStringList &permissions = {QStringLiteral("order.create"), QStringLiteral("cash.operation")},
                 bool training = false) {
        day.serve(till);
        if (training) till.profile.insert("training", true);
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, permissions);
        // The window has a layout but no tab yet: open() adds the screen, so a test can still
        // resize the window and have the tab laid out at that size from the start.
        window = std::make_unique<QWidget>();
        testTheme(window.get());
        new QVBoxLayout(window.get());
        window->resize(1400, 900);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        // Qt gives keyboard focus only within the active window, and the tests of a refused close
        // check hasFocus() on the field.
        QApplication::setActiveWindow(window.get());
    }
    // Dialogs are closed first, then the tab, then the window, all while the controller they refer
    // to still exists. Where a test has already deleted the tab, the pointer is null and the
    // delete does nothing.
    ~Tab() {
        if (window) kaldro::RouteStack::of(window.get())->closeAll();
        delete screen.data();
        window.reset();
        // Widgets given to deleteLater() would otherwise wait for an event loop that may run only
        // after till is gone; this deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives back a tab whose first reads have all arrived. The waits drop their result, so if an
    // answer is missing the test goes on after ten seconds and fails at its own check. The layout
    // makes the window the screen's parent, and the QPointer only watches it.
    TillScreen *open() {
        screen = new TillScreen(*till.controller);
        window->layout()->addWidget(screen);
        screen->show();
        (void)QTest::qWaitFor([this] {
            // Each of the five parts comes with an answer of its own, so waiting for one or two
            // would leave others to arrive in the middle of a test and change the rows it holds.
            const TillTabState &s = screen->state();
            return s.dayReport && s.accounts && s.cashOperations && s.session && s.myCash;
        }, 10000);
        // the cash panel's first row is made once the list is laid out
        (void)QTest::qWaitFor([this] { return screen->cashList()->rowAt(0) != nullptr; }, 10000);
        return screen;
    }
    // Searches the whole window, so dialogs and the Z report shown over the tab are found as well;
    // gives null when the key is not there.
    QWidget *find(const QString &key) const { return kaldro::findByKey(window.get(), key); }
    // Asks whether the widget or a parent up to the window is hidden, not whether it can be seen:
    // a field scrolled out of view still counts as shown. Tests about scrolling compare rectangles
    // instead.
    bool shown(const QString &key) const {
        QWidget *w = find(key);
        return w && w->isVisibleTo(window.get());
    }
    // A missing label yields a text naming its key, so a comparison fails with that name in the
    // message, and a missing label is not mistaken for one that is empty.
    QString text(const QString &key) const {
        auto *label = qobject_cast<QLabel *>(find(key));
        return label ? label->text() : QStringLiteral("<no %1>").arg(key);
    }
    // The event goes straight to the widget, so a button scrolled out of view can be clicked too.
    // QVERIFY2 leaves only this helper: when the key is missing the failure is recorded, but the
    // calling test runs on.
    void click(const QString &key) const {
        QWidget *w = find(key);
        QVERIFY2(w, qPrintable(key));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // Replaces what the field held with the whole text at once, so a second count in the same test
    // does not append to the first. An empty text clears the field.
    void count(const QString &text) const {
        auto *edit = qobject_cast<QLineEdit *>(find(QStringLiteral("tillCloseCounted")));
        QVERIFY(edit);
        edit->setText(text);
    }
    // Lists the closes the server has recorded since the last clearRequests(), oldest first, which
    // is why tests can take first(), at(1) and last() as successive attempts.
    QList<RecordedRequest> closes() const { return till.core.requestsTo("POST", at("/till-sessions/ts-1/close")); }

    // Declared before the window and the screen so that it is destroyed after them: the screen
    // holds a reference to this till's controller.
    PosTill till{1};
    std::unique_ptr<QWidget> window;
    // Turns null by itself when the screen is deleted, whether by a test or along with the window,
    // so the destructor cannot delete it twice.
    QPointer<TillScreen> screen;
};

// The path is taken by value, so the coroutine's frame keeps its own copy. A lambda that was
// itself the coroutine would lose its captures once the lambda object was gone.
QCoro::Task<std::optional<QString>> chosenFile(QString path) { co_return path; }

// Turns each plain space into a no-break space, so that expected amounts can be typed readably:
// both gaps in "+1 500 ₸" become U+00A0, as in the formatted money.
QString nb(QString text) { return text.replace(u' ', QChar(0x00A0)); }

// Builds the server's error envelope. The message is the same for every refusal and no test
// compares it, so what the till does is decided by the status, the code and the details given
// here.
FakeResponse refusal(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "Нельзя"}, {"details", details}}}}, status);
}

// The server's record of a finished close: counted exactly what was expected, with no difference.
// It does not depend on what a test typed, so a Z report made from it shows the recorded count and
// not the field's.
QJsonObject closedSession() {
    const TillTabDay day;
    QJsonObject s = day.session();
    s.insert("status", "CLOSED");
    s.insert("closingCounted", TillTabDay::money(day.expected()));
    s.insert("closingDifference", "0.00");
    return s;
}

// The till tab alone in a window of its own, over a controller that talks to a stand-in.
TillScreen *showTab(QWidget &window, PosController &controller) {
    testTheme(&window);
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new TillScreen(controller);
    layout->addWidget(screen);
    window.resize(1400, 900);
    window.show();
    return screen;
}

}  // namespace

class TestTillTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. With the animation off a combo's list opens at
    // once, and no check depends on how far it has unrolled.
    void init() { QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false); }
    void textFunctions();
    void halfHourMarks_data();
    void halfHourMarks();
    void filterQueries_data();
    void filterQueries();
    void newestFilterWins();
    void columnsAddUp();
    void sameAnswersKeepTheRows();
    void formsPerRight_data();
    void formsPerRight();
    void drillDown();
    void photoAttachedFromTheDetails();
    void smallestWindow();
    void draftsQuestion();
    void closeOutlivesTheTab();
    void attemptKeptWhileUnknown();
    void lostCloseDoneOnceOnTheStandin();
    void countTooLargeForWhatIsExpected();
    void recountAfterAnUnknownClose();
    void supplierPaidElsewhereMovesTheFigures();
    void refusedCloseShowsItsField_data();
    void refusedCloseShowsItsField();
};

void TestTillTab::textFunctions() {
    // Money is built from tiyn, so 150000 is 1 500 tenge. The fraction shows only when there is
    // one: 150050 gives 1 500,50. A minus is U+2212 rather than a hyphen, and zero takes no sign.
    QCOMPARE(signedMoney(Money(150000)), nb(QStringLiteral("+1 500 ₸")));
    QCOMPARE(signedMoney(Money(-150050)), QStringLiteral("\u2212") + nb(QStringLiteral("1 500,50 ₸")));
    QCOMPARE(signedMoney(Money::zero), nb(QStringLiteral("0 ₸")));
    // The last and the first day of a year check the order, day before month, and the leading
    // zeros.
    QCOMPARE(dayMonth(QDateTime(QDate(2026, 12, 31), QTime(9, 0))), QStringLiteral("31.12"));
    QCOMPARE(dayMonth(QDateTime(QDate(2027, 1, 1), QTime(9, 0))), QStringLiteral("01.01"));
    // entries without a whole number are left out, never a bare sign nor another draft's number
    const QJsonObject details{{"orders", QJsonArray{QJsonObject{{"number", 12}}, QJsonObject{}, QStringLiteral("x"),
                                                    QJsonObject{{"number", QJsonValue::Null}},
                                                    QJsonObject{{"number", 12.5}}, QJsonObject{{"number", 15}}}}};
    QCOMPARE(draftNumbers(details), QStringLiteral("№12, №15"));
    QCOMPARE(draftNumbers(QJsonObject{{"orders", QJsonArray{QJsonObject{}}}}), QString());
}

// Rows give the opening, the present moment and the labels expected. From 10:10 to 12:40 the first
// mark is the next half hour, 10:30, and the last is 12:30.
void TestTillTab::halfHourMarks_data() {
    QTest::addColumn<QDateTime>("opened");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("marks");
    const QDate d(2026, 12, 21);
    QTest::newRow("inside the day") << QDateTime(d, QTime(10, 10)) << QDateTime(d, QTime(12, 40))
                                    << QStringList{"10:30", "11:00", "11:30", "12:00", "12:30"};
    // The session crosses no half hour between 12:35 and 12:55, so the list is empty.
    QTest::newRow("twenty minutes in") << QDateTime(d, QTime(12, 35)) << QDateTime(d, QTime(12, 55)) << QStringList{};
    QTest::newRow("a mark at now is not one") << QDateTime(d, QTime(11, 50)) << QDateTime(d, QTime(12, 30))
                                              << QStringList{"12:00"};
    // From 19.12 08:00 to 21.12 00:15 there are more marks than are offered. The latest 48 are
    // kept, one day's worth: they run from 20.12 00:30 to 21.12 00:00. Marks of a day other than
    // now's carry their date, since the time alone would be ambiguous.
    QTest::newRow("opened two days ago")
        << QDateTime(d.addDays(-2), QTime(8, 0)) << QDateTime(d, QTime(0, 15))
        << QStringList{"20.12 00:30", "20.12 01:00"};
}

void TestTillTab::halfHourMarks() {
    QFETCH(QDateTime, opened);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, marks);
    QStringList labels;
    // The namespace is spelled out because inside this class the plain name means the test slot,
    // not the function under test.
    for (const QDateTime &mark : tolvu::halfHourMarks(opened, now)) labels << TimeRangeDialog::markLabel(mark, now);
    // For the long session the count is checked in full but only the two oldest labels are
    // compared. The tag is compared through QByteArray because two plain char pointers would
    // compare addresses.
    if (QTest::currentDataTag() == QByteArray("opened two days ago")) {
        QCOMPARE(labels.size(), 48);
        labels = labels.mid(0, 2);
    }
    QCOMPARE(labels, marks);
}

void TestTillTab::filterQueries_data() {
    QTest::addColumn<TillReportFilter>("filter");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("printX");
    // The with… calls return a changed copy and leave this one empty, so no row inherits a choice
    // from the row before.
    const TillReportFilter none;
    QTest::newRow("order type") << none.withOrderType(QStringLiteral("DELIVERY")) << "orderType=DELIVERY"
                                << "X-отчёт по выбранному";
    QTest::newRow("payment type") << none.withPaymentType(QStringLiteral("pt-card"), QStringLiteral("Карта"))
                                  << "paymentType=pt-card" << "X-отчёт по выбранному";
    // The start is given in UTC, so the expected text holds in any time zone. The colons are
    // percent-encoded, and with no end set the query has no "to" at all.
    QTest::newRow("cashier and time")
        << none.withCashier(QStringLiteral("u-2"), QStringLiteral("Данияр"))
               .withTime(QDateTime(QDate(2026, 12, 21), QTime(10, 0), Qt::UTC), std::nullopt)
        << "cashierUserId=u-2&from=2026-12-21T10%3A00%3A00.000Z" << "X-отчёт по выбранному";
}

void TestTillTab::filterQueries() {
    QFETCH(TillReportFilter, filter);
    QFETCH(QString, query);
    QFETCH(QString, printX);
    Tab tab;
    TillScreen *screen = tab.open();
    // With nothing chosen the tab offers no reset and has not asked this address: the unfiltered
    // figures come with the day's own reads. The count of one below therefore belongs wholly to
    // setFilter().
    QVERIFY(!tab.shown("xFilterReset"));
    QVERIFY(tab.till.core.requestsTo("GET", at("/till-sessions/ts-1/report")).isEmpty());
    screen->setFilter(filter);
    QTRY_VERIFY(screen->state().filteredReport.has_value());
    const QList<RecordedRequest> asked = tab.till.core.requestsTo("GET", at("/till-sessions/ts-1/report"));
    QCOMPARE(asked.size(), 1);
    // The raw query is compared, not its parsed items, so the encoding and the order of the
    // entries are held as well.
    QCOMPARE(QString::fromUtf8(asked.first().rawQuery), query);
    // The state has the report before the widgets are redrawn from it, hence a second wait for the
    // note.
    QTRY_VERIFY(tab.shown("xReportFilteredNote"));
    QVERIFY(tab.shown("xFilterReset"));
    QCOMPARE(qobject_cast<kaldro::KaldroButton *>(tab.find("tillPrintX"))->label(), printX);
    tab.click("xFilterReset");
    QTRY_VERIFY(!tab.shown("xReportFilteredNote"));
    // Reset goes back to a filter equal to a fresh one, not merely to a hidden note.
    QCOMPARE(screen->state().filter, TillReportFilter());
}

void TestTillTab::newestFilterWins() {
    Tab tab;
    TillScreen *screen = tab.open();
    // the first filter's answer comes last
    tab.till.core.onHandler("GET", at("/till-sessions/ts-1/report"), [](const RecordedRequest &request) {
        TillTabDay day;
        const bool first = request.query().queryItemValue("orderType") == u"PICKUP";
        QJsonObject report = day.report(true);
        // salesNet serves as a mark of which answer is on screen: 1.00 for PICKUP, held back 400
        // ms, and 2.00 for DELIVERY, sent at once.
        report.insert("salesNet", first ? "1.00" : "2.00");
        FakeResponse answer = FakeResponse::json(report);
        if (first) answer.headDelayMs = 400;
        return answer;
    });
    screen->setFilter(TillReportFilter().withOrderType(QStringLiteral("PICKUP")));
    screen->setFilter(TillReportFilter().withOrderType(QStringLiteral("DELIVERY")));
    // Both asks must reach the server, or the test would pass without any late answer to ignore.
    QTRY_COMPARE(tab.till.core.requestsTo("GET", at("/till-sessions/ts-1/report")).size(), 2);
    QTRY_VERIFY(screen->state().filteredReport.has_value());
    QCOMPARE(screen->state().filteredReport->salesNet, std::optional<Money>(Money(200)));
    // the first filter's late answer has come by the time a later ask for it is answered
    const TillReport again = await(tab.till.controller->till().tillReport(
        QStringLiteral("ts-1"), TillReportFilter().withOrderType(QStringLiteral("PICKUP"))));
    // 1.00 shows that this ask took the delayed branch too. It was sent after the first one had
    // arrived and waited the same 400 ms, so the first answer is no longer on its way.
    QCOMPARE(again.salesNet, std::optional<Money>(Money(100)));
    QCOMPARE(screen->state().filteredReport->salesNet, std::optional<Money>(Money(200)));
}

void TestTillTab::columnsAddUp() {
    // The fixture is checked before the screen is: if its parts did not add up, a wrong figure in
    // the columns could not be told from a wrong one in the data. The sums run in whole tiyn, so
    // there is no rounding.
    const TillTabDay day;
    // the fixture adds up as a server's report would
    const QJsonObject report = day.report();
    qint64 byType = 0;
    for (const QJsonValue &row : report.value("byType").toArray())
        byType += Money::parse(row.toObject().value("net").toString()).tiyn();
    QCOMPARE(byType, Money::parse(report.value("salesNet").toString()).tiyn());
    qint64 lines = 0;
    for (const QJsonValue &line : report.value("cashLines").toArray())
        lines += Money::parse(line.toObject().value("amount").toString()).tiyn();
    QCOMPARE(lines, Money::parse(report.value("cashExpected").toString()).tiyn());

    Tab tab(day);
    tab.open();
    QTRY_VERIFY(tab.shown("sessionSalesNet"));
    QTRY_VERIFY(tab.shown("tillBalance"));
    // The tab's texts are compared with the day's own numbers, not with amounts typed here, so
    // changing the fixture does not break these lines.
    QCOMPARE(tab.text("sessionSalesNet-value"), Money(day.salesNet()).format());
    QCOMPARE(tab.text("tillBalance-value"), Money(day.expected()).format());
    QCOMPARE(tab.text("cashLine-OPENING-value"), Money(day.opening).format());
    QCOMPARE(tab.text("cashLine-CASH_IN-value"), QStringLiteral("+") + Money(day.cashIn).format());
    // The fixture keeps money taken out as a positive amount; the sign exists only in the row's
    // text.
    QCOMPARE(tab.text("cashLine-CASH_OUT-value"), QStringLiteral("\u2212") + Money(day.cashOut).format());
    // rows that lead somewhere are the pressable ones; the rest are not
    QVERIFY(qobject_cast<kaldro::KaldroPressable *>(tab.find("sessionTotal-Наличные")));
    QVERIFY(qobject_cast<kaldro::KaldroPressable *>(tab.find("cashLine-CASH_IN")));
    QVERIFY(qobject_cast<kaldro::KaldroPressable *>(tab.find("category-c-1")));
    for (const char *still : {"sessionTotal-Kaspi QR", "cashLine-OPENING", "cashLine-CORRECTION", "category-c-2"}) {
        // The row's presence is checked first, because the cast of a null pointer is null as well
        // and the next line would pass for a row that is missing.
        QVERIFY2(tab.find(still), still);
        QVERIFY2(!qobject_cast<kaldro::KaldroPressable *>(tab.find(still)), still);
    }
    // Passes only if the label exists and is empty, since text() answers with the key for a label
    // that is not there.
    QCOMPARE(tab.text("category-c-2-value"), QString());
    QVERIFY(tab.shown("openingLeft"));
    QVERIFY(tab.shown("cashOnMe-fa-1"));
    // today's movements: the reversed one marked, and only the rows in view made
    auto *list = tab.screen->cashList();
    QTRY_VERIFY(list->rowAt(0));
    // The number of rows counts the whole list, made or not, and follows the day's movements:
    // always three more than day.operations here.
    QVERIFY(list->rowCount() == 2 + day.operations + 1);
}

// A refresh that brings the same figures leaves the totals' rows as they are.
void TestTillTab::sameAnswersKeepTheRows() {
    const TillTabDay day;
    Tab tab(day);
    tab.open();
    QTRY_VERIFY(tab.shown("sessionSalesNet"));
    QTRY_VERIFY(tab.shown("tillBalance"));
    const QStringList keys{QStringLiteral("sessionTotal-Наличные"), QStringLiteral("sessionSalesNet"),
                           QStringLiteral("category-c-1")};
    // Guarded pointers, because a deleted row could be followed by a new one at the same address,
    // and plain pointers would then look unchanged.
    QList<QPointer<QWidget>> rows;
    for (const QString &key : keys) rows << tab.find(key);
    // A full reload, awaited to its end, so the comparison below is made after the new answers
    // have been applied.
    await(tab.screen->load());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QVERIFY2(rows[i] && rows[i]->isVisibleTo(tab.window.get()), qPrintable(keys[i]));
        QCOMPARE(tab.find(keys[i]), rows[i].data());
    }
}

// Each row names what must be visible and what must not. Training keeps the cash operation but
// loses the drawer and the handover; a blind count loses the balance, which would give the
// expected sum away, and has the comment field from the start.
void TestTillTab::formsPerRight_data() {
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<bool>("training");
    QTest::addColumn<bool>("blind");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("cashier") << QStringList{"order.create", "cash.operation"} << false << false
                             << QStringList{"cashOperation", "openDrawer", "handOverTill", "tillBalance"}
                             << QStringList{"tillBlindCount"};
    QTest::newRow("no cash right") << QStringList{"order.create"} << false << false
                                   << QStringList{"openDrawer", "handOverTill"} << QStringList{"cashOperation"};
    QTest::newRow("training") << QStringList{"order.create", "cash.operation"} << true << false << QStringList{"cashOperation"}
                              << QStringList{"openDrawer", "handOverTill"};
    QTest::newRow("blind count") << QStringList{"order.create", "cash.operation"} << false << true
                                 << QStringList{"tillBlindCount", "tillCloseReason"} << QStringList{"tillBalance"};
}

void TestTillTab::formsPerRight() {
    QFETCH(QStringList, permissions);
    QFETCH(bool, training);
    QFETCH(bool, blind);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    TillTabDay day;
    day.blind = blind;
    Tab tab(day, permissions, training);
    tab.open();
    QTRY_VERIFY(tab.shown("tillClose"));
    // What should be visible is waited for, and only then is the hidden list checked, at once:
    // looking for absent things before the forms are built would prove nothing.
    for (const QString &key : shown) QTRY_VERIFY2(tab.shown(key), qPrintable(key));
    for (const QString &key : hidden) QVERIFY2(!tab.shown(key), qPrintable(key));
    if (blind) {
        // a blind count never has a difference: its comment goes as the reason
        tab.count(QStringLiteral("12345"));
        QVERIFY(!tab.shown("tillCloseDifference"));
        // Put in only now, so that a close answered earlier by the day's own answers cannot be
        // mistaken for this one.
        tab.till.core.on("POST", at("/till-sessions/ts-1/close"), FakeResponse::json(closedSession()));
        qobject_cast<QPlainTextEdit *>(tab.find("tillCloseReason"))->setPlainText(QStringLiteral("  пересчитали дважды "));
        tab.click("tillClose");
        QTRY_COMPARE(tab.closes().size(), 1);
        // The spaces around the comment are trimmed before it is sent.
        QCOMPARE(tab.closes().first().json().value("reason").toString(), QStringLiteral("пересчитали дважды"));
    }
}

void TestTillTab::drillDown() {
    Tab tab;
    TillScreen *screen = tab.open();
    // Set before the click so that the drill-down has to carry two conditions, the row's payment
    // type and the chosen order type.
    screen->setFilter(TillReportFilter().withOrderType(QStringLiteral("DELIVERY")));
    QTRY_VERIFY(tab.find("sessionTotal-Наличные"));
    tab.click("sessionTotal-Наличные");
    QTRY_VERIFY(tab.shown("tillOperationsCount"));
    const QList<RecordedRequest> asked = tab.till.core.requestsTo("GET", at("/till-sessions/ts-1/operations"));
    QCOMPARE(asked.size(), 1);
    // the row's own entry first, then the filter's
    QCOMPARE(QString::fromUtf8(asked.first().rawQuery), QStringLiteral("paymentTypeId=pt-cash&orderType=DELIVERY"));
    QCOMPARE(tab.text("tillOperationsCount"), QStringLiteral("Операций: 12"));
    QTRY_VERIFY(tab.find("tillOperation-op-0"));
    // an order keeps its plain amount, a movement its sign
    QCOMPARE(tab.text("tillOperationAmount-op-1"), Money(150000).format());
    QCOMPARE(tab.text("tillOperationAmount-op-0"), QStringLiteral("\u2212") + Money(20000).format());
    tab.click("tillOperation-op-0");
    QTRY_VERIFY(tab.shown("tillOperationFacts"));
    QVERIFY(tab.shown("tillOperationsBack"));
    tab.click("tillOperationsBack");
    QTRY_VERIFY(tab.shown("tillOperationsList"));
    // Going back shows the list already read: there is still one request, not a second for the
    // return.
    QCOMPARE(tab.till.core.requestsTo("GET", at("/till-sessions/ts-1/operations")).size(), 1);
}

// A movement still lacking its photo: attached from its details, which redraw, and the tab reloads.
void TestTillTab::photoAttachedFromTheDetails() {
    const TillTabDay day;
    Tab tab(day);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.jpg"));
    {
        // The block closes the file, which flushes it, before anything can read it for the upload.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not inspected");
    }
    // Stands in for the file dialog, which would block a test run. It is kept outside this test's
    // objects, so the last line takes it away again.
    setCashPhotoChooser([path](QWidget *) -> QCoro::Task<std::optional<QString>> { return chosenFile(path); });
    // The server answers with the same movement plus one photo; the redrawn details are expected
    // to come from this answer.
    QJsonObject attached = day.cashOperations().at(1).toObject();
    attached.insert("photos", QJsonArray{QJsonObject{{"id", "ph-1"}}});
    tab.till.core.on("POST", at("/cash-operations/co-1/photos"), FakeResponse::json(attached));
    tab.open();
    // Opening the tab has already read the movements, so the reload is recognised by the number of
    // reads growing past this one.
    const qsizetype loads = tab.till.core.requestsTo("GET", at("/cash-operations")).size();
    QTRY_VERIFY(tab.find("cashOp-co-1"));
    tab.click("cashOp-co-1");
    QTRY_VERIFY(tab.shown("attachCashPhoto"));
    QVERIFY(tab.shown("cashOperationFacts"));
    tab.click("attachCashPhoto");
    // Both must hold at the same moment: while the details are redrawn, the button could be gone
    // before the new content stands.
    QTRY_VERIFY(!tab.shown("attachCashPhoto") && tab.shown("cashOperationReprint"));
    bool counted = false;
    for (QLabel *label : tab.find("cashOperationFacts")->findChildren<QLabel *>())
        counted = counted || (label->isVisibleTo(tab.window.get()) && label->text() == QStringLiteral("Приложено: 1"));
    QVERIFY(counted);
    const QList<RecordedRequest> sent = tab.till.core.requestsTo("POST", at("/cash-operations/co-1/photos"));
    QCOMPARE(sent.size(), 1);
    // The bytes go out as they lie on disk; the text is no picture, so any conversion on the way
    // would show here.
    QCOMPARE(sent.first().body, QByteArray("not inspected"));
    QTRY_VERIFY(tab.till.core.requestsTo("GET", at("/cash-operations")).size() > loads);
    setCashPhotoChooser({});
}

// The smallest window the host allows, with a long day: the page scrolls rather than crush the
// columns, the cash list makes only the rows in view and keeps them over the tab's other reads,
// and a close without the count brings the count field into view and gives it the keys.
void TestTillTab::smallestWindow() {
    TillTabDay day;
    day.operations = 2000;
    Tab tab(day);
    // Before open(), so that the tab's first layout is already the small one.
    tab.window->resize(1280, 720);
    TillScreen *screen = tab.open();
    // At this width the columns still stand side by side; the height is what runs short, so the
    // page must have somewhere to scroll.
    QVERIFY(screen->wide());
    auto *page = screen->findChild<QScrollArea *>(QStringLiteral("tillScroll"));
    QVERIFY(page);
    QTRY_VERIFY(page->verticalScrollBar()->maximum() > 0);
    for (const char *column : {"tillMethods", "tillCash", "tillCouriers"})
        QVERIFY2(tab.find(column)->height() >= TillScreen::kWideColumnsMin, column);
    auto *edit = qobject_cast<QLineEdit *>(tab.find("tillCloseCounted"));
    QVERIFY(edit->height() >= edit->minimumSizeHint().height());

    kaldro::KaldroLazyList *cash = screen->cashList();
    QCOMPARE(cash->rowCount(), 2 + 2001);
    QTRY_VERIFY(tab.find("cashOp-co-0"));
    // Of 2003 rows fewer than 40 exist as widgets. The bound is loose because how many fit depends
    // on fonts and row heights.
    QVERIFY(cash->madeCount() < 40);
    QWidget *movement = tab.find("cashOp-co-0");
    // Reading the session again leaves the movement's widget in place, while reading the movements
    // again makes a new one. The old pointer is only compared afterwards, not followed.
    await(screen->loadSession());
    QCOMPARE(tab.find("cashOp-co-0"), movement);
    await(screen->loadCashOperations());
    QTRY_VERIFY(tab.find("cashOp-co-0"));
    QVERIFY(tab.find("cashOp-co-0") != movement);

    // Scrolled to its end, the list makes its last movement, and the closing form above leaves the
    // view. The page is scrolled away too, so both have to move back for the field to be seen.
    cash->verticalScrollBar()->setValue(cash->verticalScrollBar()->maximum());
    QTRY_VERIFY(tab.find("cashOp-co-1999"));
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    // Confirms the starting point: if the field were in view already, the checks after the click
    // would pass without any scrolling.
    QVERIFY(!edit->visibleRegion().boundingRect().contains(edit->rect()));
    tab.click("tillClose");
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(tab.closes().size(), 0);
    // The field lies inside the cash list, which lies inside the page. Being in view of one is not
    // enough, so its rectangle is mapped into each viewport in turn.
    const QRect inList(edit->mapTo(cash->viewport(), QPoint(0, 0)), edit->size());
    QVERIFY(cash->viewport()->rect().contains(inList));
    const QRect inPage(edit->mapTo(page->viewport(), QPoint(0, 0)), edit->size());
    QVERIFY(page->viewport()->rect().contains(inPage));
}

void TestTillTab::draftsQuestion() {
    Tab tab;
    tab.open();
    const TillTabDay day;
    // Refuses until the body names what to do with the drafts, then closes. One order in the
    // refusal has an id but no number, and the text must skip it: №12, №15.
    tab.till.core.onHandler("POST", at("/till-sessions/ts-1/close"), [](const RecordedRequest &request) {
        if (request.json().contains("drafts")) return FakeResponse::json(closedSession());
        return refusal(422, "BUSINESS_RULE_VIOLATED",
                       QJsonObject{{"rule", "TILL_HAS_DRAFTS"},
                                   {"orders", QJsonArray{QJsonObject{{"number", 12}}, QJsonObject{{"id", "o-x"}},
                                                         QJsonObject{{"number", 15}}}}});
    });
    // Counting exactly what is expected leaves no difference, so the close needs no reason and
    // goes straight to the server.
    tab.count(Money(day.expected()).toApi());
    tab.click("tillClose");
    QTRY_VERIFY(tab.shown("tillDrafts"));
    QVERIFY(tab.text("tillDraftsText").contains(QStringLiteral(": №12, №15.")));
    const QString first = tab.closes().first().header("Idempotency-Key");
    tab.click("tillDraftsBack");
    QTRY_VERIFY(!tab.find("tillDrafts"));
    // Going back from the question sends nothing; the refused close remains the only one.
    QCOMPARE(tab.closes().size(), 1);
    tab.click("tillClose");
    QTRY_VERIFY(tab.shown("tillDrafts"));
    // The refusal settled the first attempt, so the next click is a new one under a new key.
    // Repeating the old key would ask the server for the answer it had already given.
    QVERIFY(tab.closes().at(1).header("Idempotency-Key") != first);
    tab.click("keepDrafts");
    QTRY_VERIFY(tab.shown("zReport"));
    QCOMPARE(tab.closes().last().json().value("drafts").toString(), QStringLiteral("KEEP"));
}

void TestTillTab::closeOutlivesTheTab() {
    Tab tab;
    tab.open();
    const TillTabDay day;
    FakeResponse slow = FakeResponse::json(closedSession());
    // Leaves time to delete the tab between the request's arrival and its answer.
    slow.headDelayMs = 300;
    tab.till.core.on("POST", at("/till-sessions/ts-1/close"), slow);
    tab.count(Money(day.expected()).toApi());
    QVERIFY(!tab.shown("tillCloseDifference"));
    tab.click("tillClose");
    // Waits until the server has the request; deleting the tab sooner might test a close that was
    // not yet sent.
    QTRY_COMPARE(tab.closes().size(), 1);
    // the tab goes while the close runs
    delete tab.screen.data();
    QVERIFY(!tab.screen);
    QTRY_VERIFY(tab.shown("zReport"));
    QCOMPARE(tab.text("zReportCounted"), QStringLiteral("Пересчитали: ") + Money(day.expected()).format());
    // While the Z report is open the till still holds its session id. It is let go only after
    // Done.
    QVERIFY(tab.till.controller->till().tillSessionId().has_value());
    // Both lines come before Done: the shift must already say that a session is required when it
    // is read again, and the emptied log makes the last check see only what Done caused.
    tab.till.shiftAnswer = FakeResponse::json(QJsonObject{{"sessionRequired", true}});
    tab.till.core.clearRequests();
    tab.click("zReportDone");
    QTRY_VERIFY(tab.till.controller->till().tillSessionRequired());
    QVERIFY(!tab.till.controller->till().tillSessionId());
    QVERIFY(!tab.till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).isEmpty());
}

void TestTillTab::attemptKeptWhileUnknown() {
    Tab tab;
    TillScreen *screen = tab.open();
    const TillTabDay day;
    tab.count(Money(day.expected()).toApi());
    // A 503 leaves open whether the server closed the session, so the attempt must stay the same
    // and a repeat can be recognised. The 422 below is a definite no, and the attempt is then
    // replaced.
    tab.till.core.on("POST", at("/till-sessions/ts-1/close"), refusal(503, "SERVICE_UNAVAILABLE"));
    const QString before = screen->closeAttempt();
    tab.click("tillClose");
    QTRY_VERIFY(!tab.closes().isEmpty());
    // First the request, then the end of the work: directly after the click the controller might
    // not be busy yet, and this wait alone could pass too soon.
    QTRY_VERIFY(!tab.till.controller->busy());
    QCOMPARE(screen->closeAttempt(), before);
    tab.till.core.on("POST", at("/till-sessions/ts-1/close"), refusal(422, "BUSINESS_RULE_VIOLATED"));
    // Without this the first close would satisfy the next wait before the second click had been
    // sent.
    tab.till.core.clearRequests();
    tab.click("tillClose");
    QTRY_VERIFY(!tab.closes().isEmpty());
    QTRY_VERIFY(screen->closeAttempt() != before);
}

void TestTillTab::lostCloseDoneOnceOnTheStandin() {
    standin::StandinServer server;
    QVERIFY(server.start());
    TempSettings settings;
    StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<tolvu::test::MemoryStore>());
    PosController &controller = *parts.controller;
    QVERIFY(bindDemoTill(controller, QStringLiteral("Касса у окна")));
    await(controller.session().pinSignIn(standin::StandinServer::demo().staff[1].pin));
    QTRY_VERIFY(controller.till().tillSessionRequired());
    // Opens the session with 2000000 tiyn, 20 000 tenge, so the tab has an expected sum to count
    // against.
    await(controller.till().openTill(QStringLiteral("open-1"), Money(2000000)));
    QTRY_VERIFY(controller.till().tillSessionId());

    QWidget window;
    TillScreen *screen = showTab(window, controller);
    QTRY_VERIFY(screen->state().session && screen->expected());
    auto *count = qobject_cast<QLineEdit *>(kaldro::findByKey(&window, "tillCloseCounted"));
    count->setText(screen->expected()->toApi());
    // The path is built while the session is still open, because the controller may no longer hold
    // its id after the close.
    const QString path = QStringLiteral("/till-sessions/%1/close").arg(*controller.till().tillSessionId());
    server.dropAnswers(path);
    // Copied before the click: the Z report is compared with what the tab expected then, whatever
    // its state holds later.
    const Money expected = *screen->expected();
    QTest::mouseClick(kaldro::findByKey(&window, "tillClose"), Qt::LeftButton);
    // no answer came: the till reads the session the server closed and shows its Z report
    QTRY_VERIFY(kaldro::findByKey(&window, "zReport"));
    QTRY_VERIFY(!controller.busy());
    const auto text = [&window](const char *key) {
        auto *label = qobject_cast<QLabel *>(kaldro::findByKey(&window, QString::fromLatin1(key)));
        return label ? label->text() : QString();
    };
    QCOMPARE(text("zReportCounted"), Strings::of().countedAmount(expected.format()));
    QCOMPARE(text("zReportExpected"), Strings::of().shouldBeInTill() + QStringLiteral(": ") + expected.format());
    const QStringList posts = server.requestLog().filter(QStringLiteral("POST /api/v1") + path);
    // closed once: the client's own repeat of the lost call went under the same key
    QVERIFY(!posts.isEmpty());
    // Every repeat but the one that did the work is marked as replayed: three posts would show two
    // marks. A repeat under a different key would carry no mark and break the equality.
    QCOMPARE(posts.filter(QStringLiteral("(replayed)")).size(), posts.size() - 1);
    int closed = 0;
    // The ledger is the server's own record, so this counts sessions really closed, independent of
    // what the till displays.
    for (const QJsonValue &v : server.ledger().value(u"tillSessions").toArray())
        if (v.toObject().value(u"status").toString() != u"OPEN") ++closed;
    QCOMPARE(closed, 1);
    server.dropAnswers(QString());
    // The Z report is still open; it is closed while the window and the controller both exist.
    kaldro::RouteStack::of(&window)->closeAll();
}

// The closing's count against the server's expected cash (and the float it would keep) is checked
// arithmetic: a count whose difference leaves the money range is refused in the field, not thrown.
void TestTillTab::countTooLargeForWhatIsExpected() {
    // Everything but one tiyn taken out is zero, which puts the expected cash at 0 + 0 + 0 − 1 =
    // −1.
    TillTabDay day;
    day.opening = 0;
    day.cashSales = 0;
    day.cashIn = 0;
    day.cashOut = 1;  // expected: −0,01
    Tab tab(day);
    TillScreen *screen = tab.open();
    QTRY_VERIFY(screen->expected());
    QCOMPARE(*screen->expected(), Money(-1));
    // This is 9223372036854775807 tiyn, the largest 64-bit value. It is valid as a count, but the
    // difference is count − (−1), one more than the type can hold.
    tab.count(QStringLiteral("92233720368547758,07"));
    CountField *field = nullptr;
    // The key sits on the inner line edit, while the refusal text belongs to the CountField around
    // it, so the parents are climbed until one casts.
    for (QWidget *w = tab.find("tillCloseCounted"); w && !field; w = w->parentWidget()) field = qobject_cast<CountField *>(w);
    QVERIFY(field);
    QTRY_COMPARE(field->refusal(), std::optional<QString>(QStringLiteral("Слишком большая сумма")));
    QVERIFY(!tab.shown("tillCloseDifference"));
    tab.click("tillClose");
    QCOMPARE(tab.closes().size(), 0);
    // The refusal stays after the click: pressing close neither sends the count nor clears the
    // reason it was refused.
    QCOMPARE(field->refusal(), std::optional<QString>(QStringLiteral("Слишком большая сумма")));
}

// A supplier paid from outside the tab (the more-menu does not wait for the dialog): the tab's
// figures follow the server all the same.
void TestTillTab::supplierPaidElsewhereMovesTheFigures() {
    standin::StandinServer server;
    QVERIFY(server.start());
    TempSettings settings;
    StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()),
                       std::make_shared<tolvu::test::MemoryStore>());
    PosController &controller = *parts.controller;
    QVERIFY(bindDemoTill(controller, QStringLiteral("Касса у окна")));
    await(controller.session().pinSignIn(standin::StandinServer::demo().staff[1].pin));
    QTRY_VERIFY(controller.till().tillSessionRequired());
    await(controller.till().openTill(QStringLiteral("open-1"), Money(2000000)));
    QWidget window;
    TillScreen *screen = showTab(window, controller);
    QTRY_VERIFY(screen->state().session && screen->expected());
    // The figure is taken once the session is loaded and kept as a value, to measure the drop
    // against.
    const Money before = *screen->expected();

    // Not awaited, because it ends only with the dialog and the test itself has to press the
    // dialog's buttons meanwhile.
    fireAndForget(runSupplierPayment(&window, &controller));
    // Asked anew each time, since the route on top changes as the supplier list opens and closes.
    const auto top = [&window] { return kaldro::RouteStack::of(&window)->top(); };
    // Waits for the key in the topmost route and clicks it. The widget is looked up afresh at each
    // step, because a redraw during a wait could replace it. A failed wait leaves only this
    // lambda, and the test continues with the failure recorded.
    const auto press = [&top](const char *key) {
        const QString name = QString::fromLatin1(key);
        QTRY_VERIFY2(top() && kaldro::findByKeyIn(top(), name) && kaldro::findByKeyIn(top(), name)->isVisibleTo(top()),
                     key);
        // A pressable may be visible before it is active, so the click waits for that too.
        if (auto *p = qobject_cast<kaldro::KaldroPressable *>(kaldro::findByKeyIn(top(), name)))
            QTRY_VERIFY(p->isActive());
        QTest::mouseClick(kaldro::findByKeyIn(top(), name), Qt::LeftButton);
    };
    press("supplierPick");
    press("supplier-sp-milk");
    QTRY_VERIFY(top() && kaldro::findByKeyIn(top(), QStringLiteral("supplierAmount")));
    qobject_cast<QLineEdit *>(kaldro::findByKeyIn(top(), QStringLiteral("supplierAmount")))
        ->setText(QStringLiteral("3000"));
    press("postSupplierPayment");
    QTRY_VERIFY(top() && kaldro::findByKeyIn(top(), QStringLiteral("supplierPaymentOk")));
    // the dialog is still open: the tab beneath has read its figures again
    QTRY_COMPARE(*screen->expected(), before - Money(300000));
    kaldro::RouteStack::of(&window)->closeAll();
}

// A close of unknown outcome whose session could not be read back, then a count typed again:
// the server answers that the session is closed, and the Z report shows what it recorded.
void TestTillTab::recountAfterAnUnknownClose() {
    Tab tab;
    TillScreen *screen = tab.open();
    const TillTabDay day;
    tab.count(Money(day.expected()).toApi());
    tab.till.core.on("POST", at("/till-sessions/ts-1/close"), refusal(503, "SERVICE_UNAVAILABLE"));
    // Reading the sessions fails as well, so after the 503 the till has no way to learn the
    // outcome and may not show a Z report.
    tab.till.core.on("GET", at("/till-sessions"), refusal(503, "SERVICE_UNAVAILABLE"));
    tab.click("tillClose");
    QTRY_VERIFY(!tab.closes().isEmpty());
    QTRY_VERIFY(!tab.till.controller->busy());
    QVERIFY(!tab.shown("zReport"));
    QVERIFY(screen);

    // the first close was recorded after all; the cashier counts again and closes
    tab.till.core.on("POST", at("/till-sessions/ts-1/close"), refusal(409, "INVALID_TRANSITION"));
    tab.till.core.on("GET", at("/till-sessions"),
                     FakeResponse::json(QJsonObject{{"items", QJsonArray{closedSession()}}}));
    tab.till.core.on("GET", at("/till-sessions/ts-1/report"), FakeResponse::json(day.report()));
    // 50000 tiyn, 500 tenge, above the expected sum. The difference makes a reason necessary,
    // hence the next line.
    tab.count(Money(day.expected() + 50000).toApi());
    qobject_cast<QPlainTextEdit *>(tab.find("tillCloseReason"))->setPlainText(QStringLiteral("пересчитали ещё раз"));
    tab.click("tillClose");
    QTRY_VERIFY(tab.shown("zReport"));
    // The amount is the recorded one, without the 500 typed in the second count: what the server
    // holds wins over the field.
    QCOMPARE(tab.text("zReportCounted"), Strings::of().countedAmount(Money(day.expected()).format()));
    // Gives an empty text when no bar or note is showing, so the wait below can ask repeatedly
    // without following a null pointer.
    const auto note = [&tab] {
        kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(tab.window.get());
        return bar && bar->isShowing() && bar->note() ? bar->note()->text : QString();
    };
    QTRY_COMPARE(note(), Strings::of().operationRecorded());
}

// A close refused for a field brings that field into view in a low window, gives it the keys,
// and its note goes once the cashier types there; nothing is sent.
void TestTillTab::refusedCloseShowsItsField_data() {
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("note");
    const Strings &s = Strings::of();
    // An empty count stops at the count field. A count of 1 is accepted but differs from what is
    // expected, so that close stops at the missing reason.
    QTest::newRow("no count") << QString() << "tillCloseCounted" << s.enterCounted();
    QTest::newRow("difference, no reason") << QStringLiteral("1") << "tillCloseReason" << s.enterDifferenceReason();
}

void TestTillTab::refusedCloseShowsItsField() {
    QFETCH(QString, counted);
    QFETCH(QString, field);
    QFETCH(QString, note);
    Tab tab;
    // Lower than the smallest window test uses, so that the field can be out of view.
    tab.window->resize(1280, 560);
    tab.open();
    tab.count(counted);
    // The reason field appears only once the count has a difference, so it is waited for before
    // its widget is taken.
    QTRY_VERIFY(tab.shown(field));
    QWidget *edit = tab.find(field);
    // the view stands away from the field, as after reading the report
    for (QWidget *up = edit->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up)) area->verticalScrollBar()->setValue(0);
    // The field was scrolled away just above, so what brings it back can only be this click.
    tab.click("tillClose");
    kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(tab.window.get());
    QTRY_VERIFY(bar->isShowing());
    QCOMPARE(bar->note()->text, note);
    QVERIFY(edit->hasFocus());
    for (QWidget *up = edit->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            // Checked for each scroll area around the field, because an inner one can show it
            // while an outer one still cuts it off.
            const QRect seen(edit->mapTo(area->viewport(), QPoint()), edit->size());
            QVERIFY2(area->viewport()->rect().contains(seen), qPrintable(field));
        }
    QVERIFY(tab.closes().isEmpty());
    // A digit suits both the count and the reason. The note must be gone by the next line, without
    // a wait, so it is the typing that removes it and not a timeout.
    QTest::keyClicks(edit, QStringLiteral("5"));
    QVERIFY(!bar->isShowing());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestTillTab)
#include "test_till_tab.moc"
