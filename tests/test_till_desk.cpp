// The till desk's gates offscreen against a real HTTP server: the shared pieces (branch bar,
// difference box, strip, mix-up notice), the till opening with its counts, reasons and the
// attempt id that survives a lost answer, and the check-in panel on an injected clock. The
// stand-in shows that a retry after a lost answer opens the till once.

#include "tests/support/await.h"
#include "tests/support/follow_texts.h"
#include "tests/support/memory_store.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/api/core_api.h"
#include "till/i18n/strings.h"
#include "till/state/checkin_point.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/count_field.h"
#include "till/ui/till_desk/shift_required_screen.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/order_entry/top_bar.h"
#include "till/ui/till_desk/till_open_screen.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using namespace tolvu::test;

// Lets a FakeResponse travel in a QVariant, which is how addColumn() and QFETCH carry the failures
// of attemptIdAfterAFailure(). The macro has to stand outside all namespaces and ahead of that
// use.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

namespace {

// Builds the server's error envelope: an "error" object with code, message and details. The
// message is the same for all, so tests tell failures apart by status, code and details, such as
// the list of fields in serverAsksForAReason().
FakeResponse apiError(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "Нет"}, {"details", details}}}},
                              status);
}

// A till signed in to r-1 whose server holds a closed till, and a window for the screens.
struct Desk {
    // The answers are in place before signedIn(), so whatever the sign-in reads about the shift
    // already finds a till that must be opened. The handlers capture `this` and look at the
    // members when a request arrives. A test can therefore change the accounts or failures after
    // construction, but a Desk must stay where it was built.
    explicit Desk(QSize size = QSize(1100, 900)) {
        // The float is copied into the answer here, once. Changing floatAmount later has no
        // effect; a test that needs another shift answer replaces till.shiftAnswer, as
        // blindAndCustody() does.
        till.shiftAnswer = FakeResponse::json(QJsonObject{{"sessionRequired", true}, {"floatAmount", floatAmount}});
        till.core.onHandler("GET", at("/financial-accounts"), [this](const RecordedRequest &) {
            if (accountsFail) return apiError(500, "INTERNAL");
            return FakeResponse::json(QJsonObject{{"items", accounts}});
        });
        till.core.onHandler("GET", at("/till-sessions"), [this](const RecordedRequest &) {
            return FakeResponse::json(QJsonObject{{"items", lastSessions}});
        });
        till.core.onHandler("POST", at("/restaurants/r-1/till-sessions"), [this](const RecordedRequest &) {
            // The order of choice: failWith beats the list, the list beats success. Clearing
            // failWith is thus enough to let the next opening through.
            if (failWith) return *failWith;
            // The current request is already in the log, hence the -1. With one entry in
            // openAnswers the first opening has index 0 and gets it; the second has index 1, is
            // past the end, and opens the till.
            const int served = int(opens().size()) - 1;
            if (served < openAnswers.size()) return openAnswers.at(served);
            // the server's till-shift reads say so from now on
            till.shiftAnswer = FakeResponse::json(QJsonObject{{"tillSession", QJsonObject{{"id", "ts-1"}}}});
            return FakeResponse::json(session("ts-1"), 201);
        });
        till.signedIn();
        window = std::make_unique<QWidget>();
        // The theme is attached to the window before any screen goes in, so the screens find it
        // from their first lookup.
        testTheme(window.get());
        new QVBoxLayout(window.get());
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Keyboard focus is given only inside the active window, and type() relies on setFocus().
        QApplication::setActiveWindow(window.get());
    }
    // Screens hold references to the controller, so they must go before `till` does. Dialogs are
    // closed first, then the window is deleted. Widgets that asked for deferred deletion are
    // flushed last, because the event loop may not run again before the controller is destroyed.
    ~Desk() {
        if (window) kaldro::RouteStack::of(window.get())->closeAll();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QJsonObject session(const char *id) {
        return QJsonObject{{"id", id}, {"status", "OPEN"}, {"openedAt", "2026-12-21T07:00:00Z"}, {"mixupHints", QJsonArray{}}};
    }
    // A null balance leaves the key out altogether, which is how the server hides an amount; the
    // id then ends in "hidden". For "100.00" the id is "fa-100.00", so accounts with different
    // balances get different ids.
    static QJsonObject account(const char *balance, const char *type = "CASH_REGISTER") {
        QJsonObject a{{"id", QStringLiteral("fa-%1").arg(balance ? balance : "hidden")}, {"name", "Касса"}, {"type", type}};
        if (balance) a.insert("balance", balance);
        return a;
    }

    // Adds the screen to the window, which owns it from then on, and waits up to ten seconds for
    // its first loading to end. A timeout is not reported here; it shows in the checks that
    // follow. Anything the screen reads on loading has to be set on the Desk before this call.
    TillOpenScreen *openScreen() {
        auto *screen = new TillOpenScreen(*till.controller);
        window->layout()->addWidget(screen);
        screen->show();
        (void)QTest::qWaitFor([screen] { return !screen->loading(); }, 10000);
        return screen;
    }
    template <typename W = QWidget>
    W *find(const QString &key) const {
        // Null both when the key is absent and when the widget is of another type, so callers have
        // one case to check.
        return qobject_cast<W *>(kaldro::findByKey(window.get(), key));
    }
    // Asks whether the widget would be visible with the window on screen, so hidden parents
    // between the two count as well. A widget that does not exist counts as not shown, which lets
    // the tests say !shown() for parts that are never built.
    bool shown(const QString &key) const {
        QWidget *w = find(key);
        return w && w->isVisibleTo(window.get());
    }
    // Replaces the text the way a cashier would, key by key, so the field's own key handling and
    // editing signals run; setText() would bypass them. An empty text just clears the field.
    void type(const QString &key, const QString &text) {
        QLineEdit *edit = find<QLineEdit>(key);
        QVERIFY2(edit, qPrintable(key));
        edit->setFocus();
        edit->selectAll();
        edit->del();
        // one key per letter, Cyrillic ones too
        for (const QChar letter : text) {
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(letter), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        }
    }
    void click(const QString &key) {
        // Waits for the widget, since dialogs and buttons may appear only after an answer from the
        // server or a turn of the event loop.
        QTRY_VERIFY2(find(key), qPrintable(key));
        QTest::mouseClick(find(key), Qt::LeftButton);
    }
    // Opening requests as the server received them, oldest first. Repeats sent by the client
    // itself are included, so one press of the button can leave several entries.
    QList<RecordedRequest> opens() const { return till.core.requestsTo("POST", at("/restaurants/r-1/till-sessions")); }
    // Empty when there is no note bar or nothing on it, so note().isEmpty() also means that
    // nothing was said to the cashier.
    QString note() const {
        auto *bar = kaldro::KaldroNoteBar::of(window.get());
        return bar && bar->note() ? bar->note()->text : QString();
    }

    // Declared first, so it is destroyed last, after the window and whatever else refers to it.
    PosTill till{1000};
    QString floatAmount = QStringLiteral("20000.00");
    QJsonArray accounts{account("15000.00")};
    QJsonArray lastSessions;
    bool accountsFail = false;
    QList<FakeResponse> openAnswers;  // to the first openings in turn
    std::optional<FakeResponse> failWith;  // to every opening while set
    std::unique_ptr<QWidget> window;
};

}  // namespace

class TestTillDesk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void branchLetter_data();
    void branchLetter();
    void differenceBox();
    void stripStacksActionsBelowItsBreakpoint();
    void mixupButtonsPerPayment();
    void mixupFollowsTheLanguage();

    void openingCounts_data();
    void openingCounts();
    void blindAndCustody();
    void badCountsAreRefusedInTheField_data();
    void badCountsAreRefusedInTheField();
    void countTooLargeForTheBalance();
    void serverAsksForAReason();
    void attemptIdAfterAFailure_data();
    void attemptIdAfterAFailure();

    void pointPanelCountsDown();
    void pointPanelFaces();
    void shiftScreenRequests();
    void branchBarFollowsTheSession();

    void lostAnswerOpensOnceOnTheStandin();
};

void TestTillDesk::branchLetter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("plain") << "самал" << "С";
    // A name without a single letter still needs something to show, and gets "K".
    QTest::newRow("blank name") << "   " << "K";
    // Two code points that form one visible character. Taking the first QChar alone would lose the
    // accent.
    QTest::newRow("combining mark stays whole") << QStringLiteral("e\u0301lan") << QStringLiteral("E\u0301");
    QTest::newRow("leading blanks") << "  абай" << "А";
}

void TestTillDesk::branchLetter() {
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QCOMPARE(BranchTopBar::letterOf(name), letter);
}

void TestTillDesk::differenceBox() {
    // Money counts hundredths, so this is the smallest possible shortage, one hundredth. It must
    // already be marked as a problem.
    DifferenceBox box(Money(-1));
    QCOMPARE(box.status(), kaldro::KaldroStatus::problem);
    QCOMPARE(box.labelText(), QStringLiteral("Расхождение: недостача"));
    QVERIFY2(box.shownAmount().startsWith(QChar(0x2212)), qPrintable(box.shownAmount()));
    // The sign is the typographic minus U+2212, put before the amount without its own sign. A
    // hyphen coming from Money's formatting would fail here.
    QCOMPARE(box.shownAmount(), QStringLiteral("\u2212") + Money(1).format());
    // The same box takes a new value and has to change status, label and amount together. 150000
    // is 1500.00 over: a surplus asks for attention, while a shortage is a problem.
    box.setDifference(Money(150000));
    QCOMPARE(box.status(), kaldro::KaldroStatus::attention);
    QCOMPARE(box.labelText(), QStringLiteral("Расхождение: излишек"));
    QCOMPARE(box.shownAmount(), QStringLiteral("+") + Money(150000).format());
}

void TestTillDesk::stripStacksActionsBelowItsBreakpoint() {
    QWidget host;
    testTheme(&host);
    auto *layout = new QVBoxLayout(&host);
    // Without margins a strip is exactly as wide as the host, so resizing the host sets the width
    // that the breakpoint is measured against.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bare = new TillStrip(kaldro::KaldroStatus::info, {}, "Касса открыта", "С 09:00");
    auto *withActions = new TillStrip(kaldro::KaldroStatus::attention, {}, "Касса", "Текст",
                                      {new kaldro::KaldroButton("Закрыть"), new kaldro::KaldroButton("Передать")});
    layout->addWidget(bare);
    layout->addWidget(withActions);
    // One pixel under the breakpoint. At 719 the actions are stacked and at 720 they stand beside
    // the text, so the pair of sizes pins the limit exactly.
    host.resize(719, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!bare->actionsBox());
    // The layout may settle after the window is shown, so the width is waited for before the
    // arrangement is judged.
    QTRY_COMPARE(withActions->width(), 719);
    QVERIFY(!withActions->actionsBeside());
    // stacked: each action is as wide as the text column, one under another
    const QList<kaldro::KaldroButton *> buttons = withActions->findChildren<kaldro::KaldroButton *>();
    QCOMPARE(buttons.size(), 2);
    QTRY_COMPARE(buttons[0]->width(), buttons[1]->width());
    QVERIFY(buttons[1]->y() > buttons[0]->y());
    host.resize(720, 600);
    QTRY_VERIFY(withActions->actionsBeside());
    QTRY_COMPARE(buttons[0]->y(), buttons[1]->y());
}

void TestTillDesk::mixupButtonsPerPayment() {
    PosTill till;
    // Local time: the text is expected to show it as 14:05, with the zero in front of the minutes.
    const QDateTime at(QDate(2026, 12, 21), QTime(14, 5));
    const QList<TillMixupHint> hints{{"p-1", "o-7", 7, "Kaspi QR", Money(500000), Money(499000), at},
                                     {"p-2", "o-7", 7, "Карта", Money(20000), Money(499000), at}};
    MixupNotice notice(*till.controller, hints);
    // Both hints concern order o-7, so the buttons are keyed by payment. Keyed by order, the two
    // would collide and one could not be found.
    QVERIFY(kaldro::findByKey(&notice, "mixupOrder-p-1"));
    QVERIFY(kaldro::findByKey(&notice, "mixupOrder-p-2"));
    const QString text = MixupNotice::textOf(hints);
    // One line for each of the two hints and a closing line make three lines, which is two line
    // breaks.
    QCOMPARE(text.count(u'\n'), 2);
    QVERIFY2(text.contains(QStringLiteral("«Kaspi QR» ") + Money(500000).format() + QStringLiteral(" по заказу № 7 в 14:05")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("Это только подсказка: сама она ничего не проводит.")));
}

// Switched to Kazakh at run time, the notice reads in Kazakh whole: title, hints and buttons.
void TestTillDesk::mixupFollowsTheLanguage() {
    PosTill till;
    // Declared after the till, so it ends before the language object it was given.
    const FollowTexts scope(till.language.get());
    const QList<TillMixupHint> hints{{"p-1", "o-7", 7, "Kaspi QR", Money(500000), Money(499000), QDateTime(QDate(2026, 12, 21), QTime(14, 5))}};
    MixupNotice notice(*till.controller, hints);
    // Collects the labels anew at each call, so it makes no difference whether the notice rewrites
    // its labels or builds new ones on a change of language.
    const auto texts = [&notice] {
        QStringList shown;
        for (QLabel *label : notice.findChildren<QLabel *>()) shown << label->text();
        return shown;
    };
    // Shows that the notice starts in Russian; without this the last check, that the Russian title
    // is gone, would prove nothing.
    QVERIFY(texts().contains(stringsFor(u"ru").mixupTitle()));
    await(till.language->choose(QStringLiteral("kk")));
    const Strings &kk = stringsFor(u"kk");
    QVERIFY(texts().contains(kk.mixupTitle()));
    QVERIFY(texts().contains(MixupNotice::textOf(hints)));
    QVERIFY(!texts().contains(stringsFor(u"ru").mixupTitle()));
    // Looked up after the switch, for the same reason as the labels: a button found earlier might
    // have been replaced.
    auto *open = qobject_cast<kaldro::KaldroButton *>(kaldro::findByKey(&notice, "mixupOrder-p-1"));
    QVERIFY(open);
    QCOMPARE(open->label(), kk.orderNoOpen(7));
}

void TestTillDesk::openingCounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("difference");
    QTest::addColumn<bool>("belowFloat");
    QTest::addColumn<QString>("sentAmount");
    // The Desk's balance is 15000.00 and its float 20000.00. A count of 15000 therefore matches
    // the balance, yet lies below the float; the two notices are independent of each other.
    QTest::newRow("equal: nothing to explain") << "15000" << "" << false << true << "15000.00";
    QTest::newRow("grouped decimal comma") << "15 000,00" << "" << false << true << "15000.00";
    // 25000 is 10000 over the balance and above the float. The blanks around the reason must not
    // reach the server.
    QTest::newRow("surplus needs a reason") << "25000" << "  нашли в сейфе  " << true << false << "25000.00";
    // 12500.50 is 2499.50 short of the balance and below the float, so both notices show. Typed
    // with a comma, sent with a point and two decimals.
    QTest::newRow("shortage below the float") << "12 500,50" << "сдача" << true << true << "12500.50";
}

void TestTillDesk::openingCounts() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(bool, difference);
    QFETCH(bool, belowFloat);
    QFETCH(QString, sentAmount);
    Desk desk;
    TillOpenScreen *screen = desk.openScreen();
    QVERIFY(desk.shown("tillSystem"));
    QVERIFY(desk.shown("tillFloat"));
    // The Desk starts without earlier sessions, so there is no last count to show.
    QVERIFY(!desk.shown("tillLastCount"));
    desk.type("tillOpenCounted", typed);
    // Checked straight after typing, with no waiting: the difference is worked out locally from
    // the balance already loaded.
    QCOMPARE(desk.shown("tillOpenDifference"), difference);
    QCOMPARE(desk.shown("tillOpenReason"), difference);
    QCOMPARE(desk.shown("tillBelowFloat"), belowFloat);
    if (difference) {
        // a reason of blanks and two letters is no reason: refused here, nothing sent
        desk.type("tillOpenReason", QStringLiteral("  ок  "));
        desk.click("tillOpenSave");
        QTRY_COMPARE(desk.note(), QStringLiteral("Пересчёт не совпал: укажите причину"));
        QCOMPARE(desk.opens().size(), 0);
        desk.type("tillOpenReason", reason);
    }
    QVERIFY(desk.find<kaldro::KaldroButton>("tillOpenSave")->isEnabled());
    desk.click("tillOpenSave");
    // Waits for the till's own state and not just for the request, since the session id checked
    // below comes with the answer.
    QTRY_VERIFY(!desk.till.controller->till().tillSessionRequired());
    QCOMPARE(desk.opens().size(), 1);
    const QJsonObject body = desk.opens().first().json();
    QCOMPARE(body.value("countedAmount").toString(), sentAmount);
    QCOMPARE(body.value("reason").toString(), reason.trimmed());
    // Without a reason the key is left out of the body; an empty string is not sent in its place.
    QCOMPARE(body.contains("reason"), !reason.trimmed().isEmpty());
    QCOMPARE(desk.till.controller->till().tillSessionId(), std::optional<QString>("ts-1"));
    QCOMPARE(desk.opens().first().header("idempotency-key").isEmpty(), false);
    Q_UNUSED(screen);
}

void TestTillDesk::blindAndCustody() {
    Desk desk;
    // One hidden balance is enough to make the whole count blind, although the other account does
    // name its amount. A sum over the visible ones alone would be misleading.
    desk.accounts = QJsonArray{Desk::account("100.00"), Desk::account(nullptr)};
    desk.lastSessions = QJsonArray{merged(Desk::session("ts-0"), QJsonObject{{"closingCounted", "18000.00"}})};
    // The sign-in already read the Desk's default answer, so the shift has to be fetched again
    // before the screen is built.
    desk.till.shiftAnswer = FakeResponse::json(QJsonObject{
        {"sessionRequired", true}, {"custody", QJsonObject{{"userId", "u-other"}, {"name", "Мадина"}}}});
    await(desk.till.controller->till().refreshTillShift());
    TillOpenScreen *screen = desk.openScreen();
    QVERIFY(screen->blind());
    QVERIFY(desk.shown("tillBlindCount"));
    QVERIFY(!desk.shown("tillSystem"));
    QVERIFY(!desk.shown("tillFloat"));  // the answer named no float
    QVERIFY(desk.shown("tillLastCount"));
    QVERIFY(desk.shown("tillCustody"));
    desk.type("tillOpenCounted", "500");
    // blind: no difference, the reason field is an optional comment
    QVERIFY(!desk.shown("tillOpenDifference"));
    QVERIFY(desk.shown("tillOpenReason"));
    QVERIFY(!desk.shown("tillOpenReasonHeading"));
    desk.click("tillOpenSave");
    QTRY_COMPARE(desk.opens().size(), 1);
    // The comment was left empty, and that did not hold the opening back.
    QVERIFY(!desk.opens().first().json().contains("reason"));
}

void TestTillDesk::badCountsAreRefusedInTheField_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("not a number") << "сто";
    QTest::newRow("negative") << "-100";
    // Twenty digits are too many: the largest amount is 92233720368547758.07, the count used in
    // countTooLargeForTheBalance().
    QTest::newRow("beyond the money range") << "99999999999999999999";
}

void TestTillDesk::badCountsAreRefusedInTheField() {
    QFETCH(QString, typed);
    Desk desk;
    desk.openScreen();
    desk.type("tillOpenCounted", typed);
    // Taken from the field after typing, because the field may have reshaped or rejected some of
    // the keys. The point is that the refusal leaves the text as the cashier saw it.
    const QString shown = desk.find<QLineEdit>("tillOpenCounted")->text();
    desk.click("tillOpenSave");
    QTRY_COMPARE(desk.note(), QStringLiteral("Введите, сколько пересчитали в кассе"));
    QCOMPARE(desk.find<QLineEdit>("tillOpenCounted")->text(), shown);
    // The note is already up by now, so the press has been handled, and no request went out with
    // it.
    QCOMPARE(desk.opens().size(), 0);
}

// A count whose difference from the server's balance leaves the money range is the cashier's
// input error, shown under the field; nothing is thrown in key handling and nothing is sent.
void TestTillDesk::countTooLargeForTheBalance() {
    Desk desk;
    // The difference is the count minus the balance, so a balance of -0.01 adds one hundredth. The
    // count below is the largest 64-bit number of hundredths: it fits by itself, but its
    // difference is one too big.
    desk.accounts = QJsonArray{Desk::account("-0.01")};
    desk.openScreen();
    desk.type("tillOpenCounted", QStringLiteral("92233720368547758,07"));
    CountField *field = nullptr;
    // The key belongs to the inner line edit, while the refusal is kept by the CountField around
    // it, so the search climbs through the parents.
    for (QWidget *w = desk.find<QLineEdit>("tillOpenCounted"); w && !field; w = w->parentWidget())
        field = qobject_cast<CountField *>(w);
    QVERIFY(field);
    // Present before any press of the button: the field refuses while the keys are being handled.
    // Saving afterwards must leave the same words in place.
    QCOMPARE(field->refusal(), std::optional<QString>(QStringLiteral("Слишком большая сумма")));
    QVERIFY(!desk.shown("tillOpenDifference"));
    desk.click("tillOpenSave");
    QCOMPARE(field->refusal(), std::optional<QString>(QStringLiteral("Слишком большая сумма")));
    QCOMPARE(desk.opens().size(), 0);
    // a count that fits is taken again at once
    desk.type("tillOpenCounted", QStringLiteral("100"));
    QVERIFY(!field->refusal());
    // 100 against -0.01 gives a difference of 100.01, so the box is back.
    QVERIFY(desk.shown("tillOpenDifference"));
}

void TestTillDesk::serverAsksForAReason() {
    Desk desk;
    desk.accountsFail = true;  // no balance, no difference: the server's words stand under the field
    // One prepared answer: the first opening is refused for its missing reason, and the second
    // gets the Desk's normal success.
    desk.openAnswers = {apiError(422, "VALIDATION_FAILED",
                                 QJsonObject{{"fields", QJsonArray{QJsonObject{{"field", "reason"}, {"rule", "isNotEmpty"}}}}})};
    TillOpenScreen *screen = desk.openScreen();
    desk.type("tillOpenCounted", "15000");
    // The till could not load a balance, so it has no cause of its own to ask for a reason. The
    // field appears only when the server demands it.
    QVERIFY(!desk.shown("tillOpenReason"));
    desk.click("tillOpenSave");
    QTRY_VERIFY(screen->serverReason().has_value());
    // A complaint about one field is shown at that field and must not be repeated in the note bar.
    QVERIFY(desk.note().isEmpty());
    QVERIFY(desk.shown("tillOpenReason"));
    QVERIFY(desk.shown("tillOpenReasonHelp"));
    const QString first = desk.opens().first().header("idempotency-key");
    // the reason stays required on this screen, and the next attempt is a new operation
    desk.click("tillOpenSave");
    // This press was stopped on the till itself, with a note and no request, because the reason
    // asked for is still missing.
    QTRY_VERIFY(!desk.note().isEmpty());
    QCOMPARE(desk.opens().size(), 1);
    desk.type("tillOpenReason", "разменяли на рынке");
    desk.click("tillOpenSave");
    QTRY_COMPARE(desk.opens().size(), 2);
    // The 422 was a clear refusal, so nothing was opened under the first key. Reusing it could
    // bring back the stored refusal instead of trying the new body.
    QVERIFY(desk.opens()[1].header("idempotency-key") != first);
    QCOMPARE(desk.opens()[1].json().value("reason").toString(), QStringLiteral("разменяли на рынке"));
}

void TestTillDesk::attemptIdAfterAFailure_data() {
    QTest::addColumn<FakeResponse>("failure");
    QTest::addColumn<bool>("kept");     // the outcome is unknown: the attempt stays
    QTest::addColumn<bool>("retyped");  // the cashier changes the count before trying again
    // After a lost answer, a 5xx, a 408 or a 429 the till cannot tell whether the opening took
    // place. It keeps the attempt id, so that sending it again cannot open the till twice.
    QTest::newRow("dropped answer") << FakeResponse::dropped() << true << false;
    QTest::newRow("503") << apiError(503, "INTERNAL") << true << false;
    QTest::newRow("500") << apiError(500, "INTERNAL") << true << false;
    QTest::newRow("408") << apiError(408, "TIMEOUT") << true << false;
    QTest::newRow("429") << apiError(429, "RATE_LIMITED") << true << false;
    // The server has decided against the opening, so the attempt is over and the next press is a
    // new operation with a new id.
    QTest::newRow("409 refused") << apiError(409, "TILL_ALREADY_OPEN") << false << false;
    QTest::newRow("422 refused") << apiError(422, "BUSINESS_RULE_VIOLATED") << false << false;
    // The id survives the failure itself, since the outcome is unknown. The changed count then
    // makes it a different opening, which must not travel under the old key.
    QTest::newRow("dropped, then a new count") << FakeResponse::dropped() << true << true;
}

void TestTillDesk::attemptIdAfterAFailure() {
    QFETCH(FakeResponse, failure);
    QFETCH(bool, kept);
    QFETCH(bool, retyped);
    Desk desk;
    desk.failWith = failure;
    TillOpenScreen *screen = desk.openScreen();
    desk.type("tillOpenCounted", "15000");
    // Read before the press, as a refusal replaces it.
    const QString attempt = screen->attempt();
    desk.click("tillOpenSave");
    QTRY_VERIFY(!desk.note().isEmpty());
    // The note alone is not enough to go on: the number of requests is taken next and must not
    // grow from a call still running.
    QTRY_VERIFY(!desk.till.controller->busy());
    QCOMPARE(screen->attempt() == attempt, kept);
    // Not assumed to be 1, because the client may have repeated the request by itself. What counts
    // is that the second press adds exactly one.
    const int before = int(desk.opens().size());
    desk.failWith.reset();
    if (retyped) {
        // 100 over the balance of 15000.00, so this count also needs a reason before it can be
        // sent.
        desk.type("tillOpenCounted", "15100");
        desk.type("tillOpenReason", "нашли сотню");
    }
    desk.click("tillOpenSave");
    QTRY_VERIFY(!desk.till.controller->till().tillSessionRequired());
    const QList<RecordedRequest> sent = desk.opens();
    QCOMPARE(int(sent.size()), before + 1);
    // the same key only for the same opening sent again
    QCOMPARE(sent.first().header("idempotency-key") == sent.last().header("idempotency-key"), kept && !retyped);
}

void TestTillDesk::pointPanelCountsDown() {
    Desk desk;
    CheckinPoint &point = desk.till.controller->point();
    // Stored before the panel exists, so that the point finds the till paired when the panel makes
    // it load.
    await(desk.till.secrets->write(QStringLiteral("checkinPointToken"), QStringLiteral("pt-1")));
    // Counted from the injected clock and not from real time, so the seconds left are exact.
    const QDateTime refreshAt = desk.till.clock.at.addSecs(21);
    desk.till.core.on("GET", at("/shift-qr/current"),
                      FakeResponse::json(QJsonObject{{"qr", "tolvu-shift:r-1:abc"},
                                                     {"restaurantId", "r-1"},
                                                     {"restaurantName", "Абай"},
                                                     {"refreshAt", refreshAt.toUTC().toString(Qt::ISODate)}}));
    auto *panel = new PointPanel(point, QStringLiteral("r-1"), desk.till.timers);
    desk.window->layout()->addWidget(panel);
    QTRY_VERIFY(point.code().has_value());
    QCOMPARE(panel->face(), QStringLiteral("pointCode"));
    QVERIFY(panel->findChild<PointQr *>()->modules() > 0);
    QCOMPARE(panel->findChild<PointQr *>()->text(), QStringLiteral("tolvu-shift:r-1:abc"));
    auto *refreshIn = desk.find<kaldro::KaldroText>("pointRefreshIn");
    // Moves the clock to the given number of seconds before the refresh and ticks by hand, so the
    // countdown is read without waiting. From here to the end of the function the name hides the
    // at() that built the request path above.
    const auto at = [&](int secondsLeft) {
        desk.till.clock.at = refreshAt.addSecs(-secondsLeft);
        panel->tick();
        return refreshIn->text();
    };
    // Russian picks the noun form by the last digits: 21 goes with 1 (секунду), 3 takes секунды,
    // and 7 takes секунд. 11 takes секунд too, although it ends in 1.
    QCOMPARE(at(21), QStringLiteral("Код обновится через 21 секунду"));
    QCOMPARE(at(11), QStringLiteral("Код обновится через 11 секунд"));
    QCOMPARE(at(3), QStringLiteral("Код обновится через 3 секунды"));
    QCOMPARE(at(1), QStringLiteral("Код обновится через 1 секунду"));
    QCOMPARE(at(7), QStringLiteral("Код обновится через 7 секунд"));
    // Relies on the clock left by at(7) just above, so the two lines belong together. The bar is
    // full at 30 seconds, which makes this 7 / 30.
    QCOMPARE(desk.find<ThinBar>("pointRefreshBar")->fraction(), std::optional<double>(7 / 30.0));
    QCOMPARE(at(0), QStringLiteral("Код обновится через 0 секунд"));
    // the ticker itself redraws: the countdown runs between the server's answers
    desk.till.clock.at = refreshAt.addSecs(-5);
    // No tick() by hand this time, so the new text can only come from the panel's own timer.
    QTRY_COMPARE(refreshIn->text(), QStringLiteral("Код обновится через 5 секунд"));
    delete panel;
    // The point is told when its panel goes away, so it does not go on counting as shown.
    QVERIFY(!point.shown());
}

void TestTillDesk::pointPanelFaces() {
    Desk desk;
    CheckinPoint &point = desk.till.controller->point();
    {
        // Has to run before the token is stored: without one the point finishes loading unpaired,
        // and the panel shows the hint. The block ends this panel before the next part begins.
        PointPanel unpaired(point, QStringLiteral("r-1"), desk.till.timers);
        QTRY_VERIFY(point.loaded());
        QCOMPARE(unpaired.face(), QStringLiteral("pointHint"));
    }
    await(desk.till.secrets->write(QStringLiteral("checkinPointToken"), QStringLiteral("pt-1")));
    // The answer names branch r-2, while the till belongs to r-1. The mode is STATIC, so the
    // refreshAt that comes along must not start a countdown.
    desk.till.core.on("GET", at("/shift-qr/current"),
                      FakeResponse::json(QJsonObject{{"qr", "x"},
                                                     {"restaurantId", "r-2"},
                                                     {"restaurantName", "Достык"},
                                                     {"refreshAt", "2026-12-21T07:00:30Z"},
                                                     {"mode", "STATIC"}}));
    // a fresh point reads the token: the till is paired with another branch's point
    CheckinPoint other(*desk.till.client, desk.till.secrets, desk.till.timers, desk.till.clock);
    // Declared after the point it refers to, so it is destroyed first.
    PointPanel panel(other, QStringLiteral("r-1"), desk.till.timers);
    QTRY_VERIFY(other.code().has_value());
    QCOMPARE(panel.face(), QStringLiteral("pointHint"));
    // Reads the text through the property system, which works without knowing the widget's class.
    QCOMPARE(panel.findChild<QWidget *>("pointHintTitle")->property("text").toString(),
             QStringLiteral("Касса подключена как точка отметки филиала «Достык», здесь код не показывается"));
    // the same static code for this branch: no bar, the printed-code text
    PointPanel here(other, QStringLiteral("r-2"), desk.till.timers);
    QCOMPARE(here.face(), QStringLiteral("pointCode"));
    // isHidden() tells whether the bar itself was hidden. isVisible() would be false in any case,
    // as this panel is never put on screen.
    QVERIFY(here.findChild<QWidget *>("pointRefreshBar")->isHidden());
    QCOMPARE(here.findChild<QWidget *>("pointRefreshIn")->property("text").toString(),
             QStringLiteral("Напечатанный код филиала: он не меняется"));
}

void TestTillDesk::branchBarFollowsTheSession() {
    Desk d;
    auto *bar = new BranchTopBar(*d.till.controller);
    d.window->layout()->addWidget(bar);
    bar->show();
    auto *name = d.find<QLabel>(QStringLiteral("branchName"));
    auto *link = d.find<LinkChip>(QStringLiteral("linkState"));
    QVERIFY(name && link);
    QCOMPARE(name->text(), QStringLiteral("Абай"));
    QVERIFY(!link->offline());
    // the bar follows the link and the branch as the session moves them
    // the till-shift poll the lost link starts finds no server either, until it is back
    const FakeResponse shift = d.till.shiftAnswer;
    // Both answers must fail together. If the shift poll still succeeded, it could bring the link
    // back before the checks below have seen it down.
    d.till.shiftAnswer = apiError(503, "OFFLINE_UNAVAILABLE");
    d.till.core.on("GET", at("/offline"), apiError(503, "OFFLINE_UNAVAILABLE"));
    // A single request that fails this way is enough to mark the link as down; the bar is checked
    // straight after, without waiting.
    QVERIFY(failureOf<ApiException>(d.till.client->get(QStringLiteral("/offline"))));
    QVERIFY(!d.till.controller->linkUp());
    QVERIFY(link->offline());
    d.till.shiftAnswer = shift;
    // Nothing is pressed or requested here: the till's own polling finds the server again and the
    // bar follows.
    QTRY_VERIFY(!link->offline());
    await(d.till.controller->session().logout());
    // After signing out there is no branch to name, so the bar falls back to the general word for
    // the till.
    QCOMPARE(name->text(), Strings::of().till());
}

void TestTillDesk::shiftScreenRequests() {
    Desk desk(QSize(1000, 900));
    desk.till.core.on("POST", at("/restaurants/r-1/shift-open-requests"), FakeResponse::json(QJsonObject{{"id", "s"}}, 201));
    auto *screen = new ShiftRequiredScreen(*desk.till.controller);
    desk.window->layout()->addWidget(screen);
    // At 1000 px the parts stand side by side and at 700, tried at the end, they do not. The exact
    // limit lies somewhere between and is not pinned here.
    QTRY_VERIFY(screen->sideBySide());
    // cancelled: nothing is sent
    desk.click("phoneDead");
    desk.click("phoneDeadCancel");
    // The dialog must be gone before the next press, which it would otherwise catch.
    QTRY_VERIFY(!desk.window->findChild<kaldro::KaldroDialogRoute *>());
    QCOMPARE(desk.till.core.requestsTo("POST", at("/restaurants/r-1/shift-open-requests")).size(), 0);
    desk.click("phoneDead");
    desk.click("phoneDeadSend");
    // The note comes after the server's answer, so the request is in the log by the time it is
    // counted.
    QTRY_COMPARE(desk.note(), QStringLiteral("Запрос отправлен администратору"));
    QCOMPARE(desk.till.core.requestsTo("POST", at("/restaurants/r-1/shift-open-requests")).size(), 1);
    // a pairing code of blanks sends nothing
    desk.click("pointPair");
    desk.type("pointPairingCode", "   ");
    desk.click("pointPairSend");
    // The dialog closes even for a blank code. Waiting for that shows the press was handled before
    // the requests are counted.
    QTRY_VERIFY(!desk.window->findChild<kaldro::KaldroDialogRoute *>());
    QCOMPARE(desk.till.core.requestsTo("POST", at("/devices/pair")).size(), 0);
    desk.window->resize(700, 900);
    QTRY_VERIFY(!screen->sideBySide());
}

void TestTillDesk::lostAnswerOpensOnceOnTheStandin() {
    standin::StandinServer server;
    QVERIFY(server.start());
    TempSettings settings;
    StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<tolvu::test::MemoryStore>());
    PosController &controller = *parts.controller;
    QVERIFY(bindDemoTill(controller, QStringLiteral("Касса у окна")));
    await(controller.session().pinSignIn(standin::StandinServer::demo().staff[1].pin));
    QTRY_VERIFY(controller.till().tillSessionRequired());

    // Declared after the parts, so the window and its screen are destroyed while the controller
    // still exists.
    QWidget window;
    testTheme(&window);
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new TillOpenScreen(controller);
    layout->addWidget(screen);
    window.resize(1000, 900);
    window.show();
    QTRY_VERIFY(!screen->loading());
    // a fresh branch's drawer holds the demo float
    QCOMPARE(screen->systemBalance(), std::optional<Money>(Money(2000000)));
    auto *count = kaldro::findByKey(&window, "tillOpenCounted");
    // Equal to the balance, so no reason is asked for and the press goes straight to the server.
    QTest::keyClicks(count, "20000");
    const QString path = QStringLiteral("/restaurants/%1/till-sessions").arg(controller.restaurant()->id);
    // done at the server, every answer lost on the way: the outcome is unknown to the till
    server.dropAnswers(path);
    QTest::mouseClick(kaldro::findByKey(&window, "tillOpenSave"), Qt::LeftButton);
    // One press, at least two requests: the client repeats the opening by itself when no answer
    // comes.
    QTRY_VERIFY(server.requestLog().filter(QStringLiteral("POST /api/v1") + path).size() >= 2);
    QTRY_VERIFY(!controller.busy());
    // The two sides disagree now: the server has opened the session, while the till still believes
    // it is closed. The next press has to settle this without a second session.
    QVERIFY(controller.till().tillSessionRequired());
    server.dropAnswers(QString());
    QTest::mouseClick(kaldro::findByKey(&window, "tillOpenSave"), Qt::LeftButton);
    QTRY_VERIFY(!controller.till().tillSessionRequired());
    const QStringList posts = server.requestLog().filter(QStringLiteral("POST /api/v1") + path);
    // done once: every later request, the cashier's press too, was answered from the key book
    QVERIFY2(posts.last().endsWith(QStringLiteral("(replayed)")), qPrintable(posts.last()));
    // A replay returns the stored answer with its original status, so the repeats are logged as
    // 201 too. The status alone therefore cannot show that the till was opened once.
    QCOMPARE(posts.filter(QStringLiteral("-> 201")).size(), posts.size());
    // All but one are replays. With three requests, for example, one did the work and two were
    // answered from the book.
    QCOMPARE(posts.filter(QStringLiteral("(replayed)")).size(), posts.size() - 1);
    // Routes are closed while the window is still whole, as the Desk's destructor does for the
    // other tests.
    kaldro::RouteStack::of(&window)->closeAll();
}

QTEST_MAIN(TestTillDesk)
#include "test_till_desk.moc"
