// The till's screen functions: the text of every failure kind in both languages, guard's
// outcomes and notes (the recorded operation, its refresh and key release, a screen that went
// away meanwhile), one note at a time, the reason dialog's limits and the print preview.

#include "tests/support/await.h"
#include "tests/support/test_theme.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/core/settings_store.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>

using namespace tolvu;
using namespace kaldro;
using tolvu::test::await;

namespace {

// Gives each test that builds one a shown, active window with a screen laid over its whole area.
// The screen sits at 0,0 and has the window's size, so positions on the screen and in the window
// are the same numbers; noteKeepsClear compares rectangles from both without mapping them.
struct Window : QWidget {
    Window() {
        tolvu::test::testTheme(this);
        screen = new QWidget(this);
        screen->setGeometry(0, 0, 1024, 768);
        resize(1024, 768);
        show();
        // The tests check visibility, geometry and focus straight after building the window, so it
        // has to be on display before the constructor ends.
        QVERIFY(QTest::qWaitForWindowExposed(this));
        // Qt gives a widget the keyboard focus only in the active window. Without these two calls
        // the hasFocus() checks on the amount field and the reason field could not come true.
        activateWindow();
        QApplication::setActiveWindow(this);
    }
    // Gives nullptr while no bar exists under the window, so checks that no note is up test the
    // pointer first. The search goes through the whole widget tree, wherever the bar was placed.
    KaldroNoteBar *bar() const { return findChild<KaldroNoteBar *>(); }
    // A child of this window, which deletes it; tests pass it as the screen on which notes and
    // dialogs appear.
    QWidget *screen;
};

// Throws the chosen exception and catches it at once, which gives a real exception_ptr like the
// one a failed task carries. A kind without a branch ends at the runtime_error; the "other" rows
// below count on that.
std::exception_ptr failureOf(const QString &kind) {
    try {
        if (kind == u"api") throw ApiException(422, QStringLiteral("BUSINESS_RULE_VIOLATED"), QStringLiteral("Заказ уже оплачен"),
                                               {}, std::nullopt);
        if (kind == u"recorded") throw OperationRecorded(QStringLiteral("payment:a1"), nullptr);
        if (kind == u"userText") throw UserTextError(QStringLiteral("Сначала откройте смену"));
        if (kind == u"plainText") throw QStringLiteral("Касса занята");
        if (kind == u"formatCyrillic") throw FormatError(QStringLiteral("Not an amount: «сто»"));
        if (kind == u"formatEnglish") throw FormatError(QStringLiteral("Not an amount: abc"));
        if (kind == u"stateKazakh") throw StateError(QStringLiteral("Тапсырыс ашылмаған"));
        if (kind == u"stateEnglish") throw StateError(QStringLiteral("no current order"));
        if (kind == u"jsonRead") throw JsonReadError(QStringLiteral("items[0].price"), QStringLiteral("not a text"));
        if (kind == u"offline") throw OfflineException(QStringLiteral("connection refused"));
        throw std::runtime_error("bad_alloc");
    } catch (...) {
        // The returned pointer keeps the exception alive after the catch block ends, so callers
        // may hold it and rethrow it later, as failsLater does.
        return std::current_exception();
    }
}

QCoro::Task<int> answer(int value) { co_return value; }
QCoro::Task<void> done() { co_return; }
// The kind is taken by value because the coroutine frame must own it. The co_return is never
// reached, but it makes this function a coroutine: the exception is then stored in the task and
// comes out when guard awaits it, not from the call itself.
QCoro::Task<int> failing(QString kind) {
    std::rethrow_exception(failureOf(kind));
    co_return 0;
}
// An action still running until the test lets it fail.
QCoro::Task<void> failsLater(Completion<void> gate, std::exception_ptr failure) {
    // The gate is a parameter taken by value, yet completing the test's own object resumes this
    // wait. The test can therefore delete the screen between starting the action and letting it
    // fail.
    co_await gate.wait();
    std::rethrow_exception(failure);
}

// A screen whose own reload counts; it must never run once the screen is gone.
struct ReloadingScreen : QWidget {
    using QWidget::QWidget;
    // Counts through this, so a call after the widget is deleted would write to freed memory. The
    // wrapper made by refreshOf has to drop the call in that case.
    QCoro::Task<void> reload() {
        ++reloads;
        co_return;
    }
    int reloads = 0;
};

// Holds its own share of the counter in the coroutine frame, so the number outlives the lambda
// that started it.
QCoro::Task<void> counted(std::shared_ptr<int> count) {
    ++*count;
    co_return;
}

// Types any letters (keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text) {
    // A line edit inserts the text carried by the key event, not the key code, so an unknown key
    // with one character of text types Cyrillic as well.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The operation's key, or nothing while it stays recorded.
std::optional<QString> openedKey(OperationKeys &book, const QString &op) {
    // Only OperationRecorded becomes an empty result; another exception passes through and fails
    // the test. The function can be polled, which the test needs because the key is released some
    // time after the click.
    try {
        return await(book.open(op));
    } catch (const OperationRecorded &) {
        return std::nullopt;
    }
}

}  // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TestScreenFunctions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix one rule for format and state errors: a text with Cyrillic letters in it is
    // shown as it is, and an English one gives way to the general message in the screen's
    // language. Server messages and the till's own texts pass unchanged.
    void errorMessageOfEveryKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        const Strings &ru = stringsFor(u"ru");
        const Strings &kk = stringsFor(u"kk");
        // The server's text is Russian and the language asked for is Kazakh: the message is
        // neither translated nor replaced.
        QTest::newRow("server's user message") << "api" << "kk" << QStringLiteral("Заказ уже оплачен");
        QTest::newRow("recorded ru") << "recorded" << "ru" << ru.operationRecorded();
        QTest::newRow("recorded kk") << "recorded" << "kk" << kk.operationRecorded();
        QTest::newRow("till's own text") << "userText" << "ru" << QStringLiteral("Сначала откройте смену");
        QTest::newRow("plain text thrown") << "plainText" << "kk" << QStringLiteral("Касса занята");
        // The sentence is English and only the quoted word is Cyrillic, which is enough for the
        // text to be kept. The next row has the same sentence with Latin letters and gets the
        // general message.
        QTest::newRow("format error quoting Cyrillic") << "formatCyrillic" << "ru" << QStringLiteral("Not an amount: «сто»");
        QTest::newRow("format error in English ru") << "formatEnglish" << "ru" << ru.unknownError();
        QTest::newRow("reading error in English kk") << "jsonRead" << "kk" << kk.unknownError();
        // A Kazakh text under Russian also stays, so the check is about the alphabet and not about
        // matching the chosen language.
        QTest::newRow("state error in Kazakh") << "stateKazakh" << "ru" << QStringLiteral("Тапсырыс ашылмаған");
        QTest::newRow("state error in English kk") << "stateEnglish" << "kk" << kk.unknownError();
        QTest::newRow("offline ru") << "offline" << "ru" << ru.noServerRetrySafe();
        QTest::newRow("offline kk") << "offline" << "kk" << kk.noServerRetrySafe();
        QTest::newRow("anything else ru") << "other" << "ru" << ru.unknownError();
        QTest::newRow("anything else kk") << "other" << "kk" << kk.unknownError();
    }
    void errorMessageOfEveryKind() {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(errorMessage(failureOf(kind), stringsFor(language)), expected);
    }

    void guardGivesTheResultOrNothingAndShowsTheFailure() {
        Window window;
        // The result type follows the action: a task with a value gives an optional of it, and a
        // task without one gives true or false.
        QCOMPARE(await(guard(window.screen, answer(7))), std::optional<int>(7));
        QCOMPARE(await(guard(window.screen, done())), true);
        // Success may leave the bar uncreated or created and hidden; both count as no note.
        QVERIFY(!window.bar() || !window.bar()->isShowing());

        QCOMPARE(await(guard(window.screen, failing(QStringLiteral("offline")))), std::nullopt);
        KaldroNoteBar *bar = window.bar();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->note()->text, Strings::of().noServerRetrySafe());
        QCOMPARE(bar->note()->look, KaldroNoteLook::error);
        QVERIFY(!bar->note()->persistent);
        QVERIFY(bar->timer().isActive());
        // An error that goes away by itself stays for six seconds. A plain note uses kDefaultMs
        // instead, as oneNoteAtATime checks.
        QCOMPARE(bar->timer().interval(), 6000);
        // With a window 768 high the bar's bottom edge must lie between 669 and 767, that is,
        // inside the window and near its foot.
        QVERIFY(bar->geometry().bottom() < window.height() && bar->geometry().bottom() > window.height() - 100);

        // The unreachable co_return makes the lambda a coroutine. Without it the StateError would
        // fly out of the call before guard was entered, and guard could not turn it into false.
        QCOMPARE(await(guard(window.screen, [] () -> QCoro::Task<void> {
                     throw StateError(QStringLiteral("Смена закрыта"));
                     co_return;
                 }())),
                 false);
        // The pointer taken after the first failure is used again here: the second note goes into
        // the same bar.
        QCOMPARE(bar->note()->text, QStringLiteral("Смена закрыта"));
        // the timer runs the note out
        QMetaObject::invokeMethod(const_cast<QTimer *>(&bar->timer()), "timeout");
        // The timeout is invoked by name because QTimer's signal takes a private argument and
        // cannot be emitted from outside the class. This also spares the test a six-second wait.
        QVERIFY(!bar->isShowing());
        QVERIFY(bar->isHidden());
    }

    void recordedOperationRefreshesAndOffersANewOperation() {
        Window window;
        auto book = std::make_shared<OperationKeys>(std::make_shared<MemoryStore>());
        const QString op = QStringLiteral("payment:a1");
        // The order matters: the key is first opened and kept for comparison, then the operation
        // is marked as recorded. From then on open() throws OperationRecorded until the key is
        // released.
        const QString first = await(book->open(op));
        await(book->recorded(op));

        auto refreshes = std::make_shared<int>(0);
        bool noteBeforeRefresh = false;
        // Looks at the bar at the moment the refresh is called, before any of it has run. That is
        // how the test tells whether the note came before or after the refresh.
        Refresh refresh = [refreshes, &window, &noteBeforeRefresh] {
            noteBeforeRefresh = window.bar() && window.bar()->isShowing();
            return counted(refreshes);
        };
        QCOMPARE(await(guard(window.screen, book->open(op), refresh)), std::nullopt);
        QCOMPARE(*refreshes, 1);
        // The data is refreshed first and the note appears afterwards, so the cashier reads it
        // over an up-to-date screen.
        QVERIFY(!noteBeforeRefresh);

        KaldroNoteBar *bar = window.bar();
        QVERIFY(bar && bar->isShowing());
        QCOMPARE(bar->note()->text, Strings::of().operationRecorded());
        QVERIFY(bar->note()->persistent);
        // A persistent note still carries a duration, but its timer is not started, as the next
        // check shows; the note waits for the cashier.
        QCOMPARE(bar->note()->durationMs, 10000);
        QVERIFY(!bar->timer().isActive());
        QVERIFY(findByKeyIn(bar, QStringLiteral("operationRecorded")));
        auto *action = qobject_cast<KaldroPressable *>(findByKeyIn(bar, QStringLiteral("newOperation")));
        QVERIFY(action);
        QCOMPARE(action->findChild<QLabel *>()->text(), Strings::of().newOperation());

        // still recorded until the cashier asks for a new operation
        QVERIFY(tolvu::test::failureOf<OperationRecorded>(book->open(op)));
        QTest::mouseClick(action, Qt::LeftButton);
        QVERIFY(!bar->isShowing());
        // The note goes at once, but the key is released asynchronously, so opening is retried
        // until it stops throwing.
        QTRY_VERIFY(openedKey(*book, op));
        const QString next = *openedKey(*book, op);
        QVERIFY(next != first);
    }

    void aScreenGoneMeanwhileIsNeverTouched() {
        Window window;
        auto *screen = new ReloadingScreen(&window);
        auto controllerRefreshes = std::make_shared<int>(0);
        // Joins the screen's reload with a second refresh that does not depend on the screen. The
        // inner lambda captures nothing and takes both as parameters: parameters are copied into
        // the coroutine frame, while captures would stay in a temporary closure that is gone when
        // the coroutine resumes.
        const Refresh both = [own = refreshOf(screen, &ReloadingScreen::reload), controllerRefreshes]() {
            return [](Refresh own, std::shared_ptr<int> count) -> QCoro::Task<void> {
                co_await own();
                co_await counted(count);
            }(own, controllerRefreshes);
        };

        // recorded: the refresh still runs, the screen's own part does nothing, no note
        Completion<void> gate;
        // The steps must keep this order: the action starts and waits at the gate, the screen is
        // deleted, and only then does the gate open. The failure thus reaches guard when its
        // screen no longer exists.
        auto recorded = guard(screen, failsLater(gate, failureOf(QStringLiteral("recorded"))), both);
        delete screen;
        gate.complete();
        QCOMPARE(await(std::move(recorded)), false);
        // Exactly one run shows that the joined refresh got past the screen's own part, which did
        // nothing, and on to the controller's.
        QCOMPARE(*controllerRefreshes, 1);
        QVERIFY(!window.bar() || !window.bar()->isShowing());

        // any other failure: no note either
        auto *other = new QWidget(&window);
        Completion<void> gate2;
        auto failed = guard(other, failsLater(gate2, failureOf(QStringLiteral("offline"))));
        delete other;
        gate2.complete();
        QCOMPARE(await(std::move(failed)), false);
        QVERIFY(!window.bar() || !window.bar()->isShowing());

        // while the screen stands, its own reload runs
        auto *kept = new ReloadingScreen(&window);
        QCOMPARE(await(guard(kept, failing(QStringLiteral("recorded")), refreshOf(kept, &ReloadingScreen::reload))),
                 std::nullopt);
        QCOMPARE(kept->reloads, 1);
    }

    // A note never covers the controls pressed next: beside them where there is room, else above.
    void noteKeepsClear_data() {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<bool>("beside");
        // The control covers x from 704 to 1003, which leaves 704 pixels free on its left, so the
        // note can stay at the foot.
        QTest::newRow("at the right") << QRect(704, 688, 300, 64) << true;
        // Nothing is left free at either side, so the note has to go above y 688.
        QTest::newRow("the whole width") << QRect(0, 688, 1024, 64) << false;
        // This control is at the top and not in the note's way. True in this column therefore
        // means that the note keeps its usual height at the foot.
        QTest::newRow("away from the foot") << QRect(0, 0, 1024, 64) << true;
    }
    void noteKeepsClear() {
        QFETCH(QRect, control);
        QFETCH(bool, beside);
        Window window;
        auto *pay = new QWidget(window.screen);
        pay->setGeometry(control);
        pay->show();
        KaldroNoteBar::keepClear(pay);
        showInfo(window.screen, QStringLiteral("Чек отправлен"));
        const QRect note = window.bar()->geometry();
        QVERIFY(!note.intersects(control));
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A note moved
        // above the control ends higher, and the comparison gives false.
        QCOMPARE(note.bottom() == window.height() - KaldroNoteBar::kMargin - 1, beside);
        // and it follows the control when the control moves
        pay->setGeometry(QRect(0, 688, 1024, 64));
        // No event loop runs between the move and this check, so the bar has to follow within the
        // move itself.
        QVERIFY(!window.bar()->geometry().intersects(pay->geometry()));
    }

    // An error about a field: the field comes into view and takes the keys; typing there takes
    // the note away, and so does the field going.
    void fieldErrorShowsItsField() {
        Window window;
        auto *area = new QScrollArea(window.screen);
        area->setGeometry(0, 0, 400, 300);
        // Created without a parent; setWidget below hands it to the scroll area, which later
        // deletes it together with the field.
        auto *page = new QWidget;
        page->resize(380, 2000);
        auto *edit = new QLineEdit(page);
        edit->setGeometry(10, 1800, 200, 40);
        area->setWidget(page);
        area->show();
        // The scroll range is set by the layout. Before that the maximum is 0 and there would be
        // nowhere to scroll, though the field lies at y 1800 in a view 300 high.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        showFieldError(edit, QStringLiteral("Введите сумму"));
        KaldroNoteBar *bar = window.bar();
        QVERIFY(bar->isShowing());
        QCOMPARE(bar->note()->look, KaldroNoteLook::error);
        QVERIFY(edit->hasFocus());
        // The field's rectangle is mapped into the viewport and must fit in it whole; a field
        // scrolled half into view fails.
        QVERIFY(area->viewport()->rect().contains(QRect(edit->mapTo(area->viewport(), QPoint()), edit->size())));
        QTest::keyClicks(edit, QStringLiteral("5"));
        QVERIFY(!bar->isShowing());
        showFieldError(edit, QStringLiteral("Введите сумму"));
        QVERIFY(bar->isShowing());
        // Hides an ancestor, not the field itself; the note must go when the field stops being
        // visible for that reason too.
        area->hide();
        QVERIFY(!bar->isShowing());
        // a note of another kind stays when the field it was not about goes
        area->show();
        showInfo(window.screen, QStringLiteral("Чек отправлен"));
        // Deletes the field as well. The bar now shows a plain note, so its former tie to the
        // field must no longer take the note down.
        delete area;
        QVERIFY(bar->isShowing());
    }

    void oneNoteAtATime() {
        Window window;
        showError(window.screen, failureOf(QStringLiteral("offline")));
        showInfo(window.screen, QStringLiteral("Чек отправлен"));
        QCOMPARE(window.findChildren<KaldroNoteBar *>().size(), 1);
        KaldroNoteBar *bar = window.bar();
        QCOMPARE(bar->note()->text, QStringLiteral("Чек отправлен"));
        QCOMPARE(bar->note()->look, KaldroNoteLook::plain);
        QCOMPARE(bar->timer().interval(), KaldroNoteFields::kDefaultMs);
        QVERIFY(!findByKeyIn(bar, QStringLiteral("newOperation")));
    }

    void reasonLimits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QString() << false << QString();
        // Six characters are typed but two remain after trimming, one short of the three needed to
        // confirm.
        QTest::newRow("two letters in blanks") << QStringLiteral("  ок  ") << false << QString();
        QTest::newRow("three letters in blanks") << QStringLiteral("  нет ") << true << QStringLiteral("нет");
        // The field stops at 500 characters; the excess is dropped and the reason can still be
        // confirmed.
        QTest::newRow("501st character") << QString(501, u'я') << true << QString(500, u'я');
    }
    void reasonLimits() {
        QFETCH(QString, typed);
        QFETCH(bool, confirmable);
        QFETCH(QString, reason);
        Window window;
        // The dialog is already open when the call returns, as the field is looked up without
        // waiting. The escape takes exactly four hex digits, so the title holds a no-break space
        // followed by 12.
        auto task = askReason(window.screen, QStringLiteral("Отмена заказа №\u00A012"));
        auto *field = qobject_cast<QLineEdit *>(findByKey(&window, QStringLiteral("reason")));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        auto *confirm = qobject_cast<KaldroButton *>(findByKey(&window, QStringLiteral("confirm")));
        QVERIFY(confirm && !confirm->isActive());
        typeText(field, typed);
        QCOMPARE(field->text().size(), std::min<qsizetype>(typed.size(), 500));
        auto *counter = qobject_cast<QLabel *>(findByKey(&window, QStringLiteral("reasonCount")));
        // The counter follows the text as typed, blanks included: the three-letter row shows 6/500
        // although the reason given back has 3 letters.
        QCOMPARE(counter->text(), QString::number(field->text().size()) + QStringLiteral("/500"));
        QCOMPARE(confirm->isActive(), confirmable);
        // Clicked in every row. While the button is inactive the click must do nothing, so the
        // dialog is still open and is left through the back button, which gives no reason.
        QTest::mouseClick(confirm, Qt::LeftButton);
        if (!confirmable) {
            QCOMPARE(RouteStack::of(&window)->openCount(), 1);
            QTest::mouseClick(findByKey(&window, QStringLiteral("back")), Qt::LeftButton);
            QCOMPARE(await(std::move(task)), std::nullopt);
            return;
        }
        QCOMPARE(await(std::move(task)), std::optional<QString>(reason));
    }

    void reasonDialogLabelsItsField() {
        Window window;
        auto plain = askReason(window.screen, QStringLiteral("Стоп-лист"));
        QVERIFY(findByKey(&window, QStringLiteral("reason")));
        // Searches the top route only, so a label on the screen below cannot satisfy the check.
        QList<QLabel *> labels = RouteStack::of(&window)->top()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel *l) { return l->text() == Strings::of().reason(); }));
        // Closing the routes from outside ends the question too: the waiting task finishes with no
        // reason, just as with the back button.
        RouteStack::of(&window)->closeAll();
        QCOMPARE(await(std::move(plain)), std::nullopt);

        auto hinted = askReason(window.screen, QStringLiteral("Стоп-лист"), QStringLiteral("Например, закончилось тесто"));
        labels = RouteStack::of(&window)->top()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel *l) { return l->text() == QStringLiteral("Например, закончилось тесто"); }));
        typeText(findByKey(&window, QStringLiteral("reason")), QStringLiteral("тесто"));
        // Return in the field confirms like the button does; the word has five letters and so
        // passes the minimum.
        QTest::keyClick(findByKey(&window, QStringLiteral("reason")), Qt::Key_Return);
        QCOMPARE(await(std::move(hinted)), std::optional<QString>(QStringLiteral("тесто")));
    }

    void previewTitles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        const Strings &s = stringsFor(u"ru");
        QTest::newRow("kitchen") << "kitchen" << s.previewKitchen();
        QTest::newRow("till report") << "till-report" << s.previewTillReport();
        QTest::newRow("cash slip") << "cash-slip" << s.previewCashSlip();
        QTest::newRow("receipt") << "receipt" << s.previewReceipt();
        // A kind without a title of its own falls back to the receipt's.
        QTest::newRow("unlisted kind") << "refund" << s.previewReceipt();
    }
    void previewTitles() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QCOMPARE(previewTitle(PrintDocument{kind, {}}, stringsFor(u"ru")), title);
    }

    void previewShowsTheDocumentAsItCame() {
        Window window;
        const PrintDocument doc{QStringLiteral("kitchen"), {QStringLiteral("Заказ 12"), QStringLiteral("  2 x Лагман")}};
        auto task = showPrintPreview(window.screen, doc);
        auto *text = qobject_cast<QLabel *>(findByKey(&window, QStringLiteral("previewText")));
        QVERIFY(text);
        // Lines are joined by line breaks, with none at the end, and the two leading blanks
        // survive.
        QCOMPARE(text->text(), QStringLiteral("Заказ 12\n  2 x Лагман"));
        // Plain text keeps Qt from reading anything in a document as markup.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        // columns line up as on the slip: every glyph one advance, whatever a face database calls it
        const QFontMetricsF metrics(text->font());
        const qreal advance = metrics.horizontalAdvance(u'i');
        // If every advance were 0, the comparisons below would hold without proving anything.
        QVERIFY(advance > 0);
        // In a proportional face i and W differ in width. The Cyrillic and Kazakh letters are
        // there because a font lacking them would borrow glyphs from another face, perhaps with
        // another advance.
        for (const QChar c : QStringLiteral("WМш.1 xәң"))
            QVERIFY2(qFuzzyCompare(metrics.horizontalAdvance(c), advance), qPrintable(QString(c)));
        QTest::mouseClick(findByKey(&window, QStringLiteral("previewClose")), Qt::LeftButton);
        await(std::move(task));
        QCOMPARE(RouteStack::of(&window)->openCount(), 0);
        // no screen to show it over: nothing opens
        await(showPrintPreview(nullptr, doc));
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestScreenFunctions)
#include "test_screen_functions.moc"
