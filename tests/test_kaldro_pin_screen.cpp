// The PIN screen offscreen: digits from the keyboard and the keypad, the limits of 4 and 6,
// refusals, the pause countdown on a hand-beaten ticker, single flight while the owner checks,
// a check that throws, and inputs that change without touching what was typed.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_pin_screen.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>

using namespace kaldro;
using namespace std::chrono_literals;
using tolvu::test::await;

namespace {

// Time moves only when a test calls beat(), so a pause of ten minutes is counted down without
// waiting.
class HandTicker : public KaldroTicker {
public:
    // The interval is ignored; starting only lets beats through.
    void start(int) override { active_ = true; }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void beat() {
        // Beats while stopped are dropped, so one beat too many after a pause has ended changes
        // nothing.
        if (active_) Q_EMIT ticked();
    }

private:
    bool active_ = false;
};

// What the owner answers, and when: at once, or once the gate opens.
struct Owner : QObject {
    Q_OBJECT
public:
    // Left empty, it means the PIN is accepted. It is read when the answer is given, so a test can
    // change it between two sign-ins.
    std::optional<KaldroPinReply> reply;
    bool hold = false;
    bool fail = false;
    QStringList pins;
    // The signal is not remembered: it frees an answer that is already waiting at the gate and
    // does nothing for a later one.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The PIN is taken by value because the coroutine may be suspended long after the caller's string
// is gone. It is recorded before the gate and before the failure, so the list counts attempts, not
// successes.
QCoro::Task<std::optional<KaldroPinReply>> answer(Owner *owner, QString pin) {
    owner->pins << pin;
    if (owner->hold) co_await qCoro(owner, &Owner::opened);
    if (owner->fail) throw std::runtime_error("server gone");
    co_return owner->reply;
}

// One window with the screen inside, and the owner that answers it. Tests set the owner's fields,
// press keys, and read the result from the screen's own state or from widgets found by key.
struct Screen {
    explicit Screen(KaldroPinErrorText errorText = {}) {
        auto store = std::make_shared<tolvu::test::MemoryStore>();
        // Run to its end here, because the screen is given the language as a plain pointer when it
        // is built.
        language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        tolvu::test::testTheme(&window);
        // The callback holds this struct's address and looks at the owner on every sign-in, so
        // fields set after construction count.
        screen = new KaldroPinScreen({.title = QStringLiteral("Tolvu · Касса"),
                                      .onPin = [this](QString pin) { return answer(&owner, pin); },
                                      .language = language.get(),
                                      .errorText = std::move(errorText)},
                                     &window);
        ticker = new HandTicker;
        // Swapped in before any key is pressed, so that the pauses in these tests run on beats and
        // not on real time.
        screen->setTicker(ticker);
        screen->resize(800, 1100);
        window.resize(800, 1100);
        window.show();
        // A QVERIFY here would only leave the constructor and let the test go on with a window
        // that is not ready.
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("not exposed");
    }
    QWidget *key(const QString &k) const { return findByKeyIn(screen, k); }
    // The cast is not checked at run time: the key has to name a button of this type.
    KaldroButton *button() const { return static_cast<KaldroButton *>(key(QStringLiteral("pinSignIn"))); }
    void press(const QString &k) const { QTest::mouseClick(key(k), Qt::LeftButton); }
    void typeKeys(const QString &digits) const {
        // Keys go straight to the screen whichever widget has the focus. The conversion suits
        // digits; a character outside Latin-1 would arrive as 0.
        for (QChar c : digits) QTest::keyClick(screen, c.toLatin1());
    }
    // The error counts as shown while its widget exists, so the screen has to remove it and not
    // merely empty it.
    bool showsError() const { return key(QStringLiteral("pinError")) != nullptr; }
    QString pausedText() const {
        QWidget *callout = key(QStringLiteral("pinPaused"));
        return callout ? callout->findChild<QLabel *>()->text() : QString();
    }

    QWidget window;
    std::unique_ptr<KaldroLanguage> language;
    Owner owner;
    KaldroPinScreen *screen;
    HandTicker *ticker;
};

}  // namespace

// Every test builds its own screen, so no digits, refusals or pauses carry over. Results that come
// through the owner's answer are mostly awaited with the QTRY macros, which run the event loop
// between looks.
class TestKaldroPinScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lowWindow_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("fullKeys");
        QTest::newRow("tall") << 1000 << false << true;
        QTest::newRow("720 px") << 720 << false << false;
        QTest::newRow("tall, refused") << 1000 << true << true;
        QTest::newRow("720 px, refused") << 720 << true << false;
    }
    // A till on a network in a low window: the keys give up height so that the sign-in button,
    // with its margin under it, stays in view without scrolling; a tall window keeps 64 px keys.
    // A refusal that makes the column taller than the keys can give moves the view down just so
    // far that the button stays whole inside the window, and the logo whole above.
    void lowWindow() {
        QFETCH(int, height);
        QFETCH(bool, refused);
        QFETCH(bool, fullKeys);
        Screen s;
        NetworkLink link;
        link.name = QStringLiteral("Самал");
        s.screen->setLink(link);
        s.screen->setPlace(QStringLiteral("Касса 1 · Абая, 10"));
        s.window.resize(1270, height);
        // Nothing here puts a layout on the window, so the screen does not follow its size by
        // itself.
        s.screen->resize(1270, height);
        // The refusal has to be up before anything is measured, since its text makes the column
        // taller.
        if (refused) {
            s.owner.reply = KaldroPinFailed{QStringLiteral("Неверный PIN")};
            s.typeKeys(QStringLiteral("1234"));
            QTest::keyClick(s.screen, Qt::Key_Return);
            QTRY_VERIFY(s.showsError());
        }
        QWidget *one = s.key(QStringLiteral("pin-1"));
        // Two truths are compared: the height is 64 exactly when the row expects full keys. In the
        // 720 px rows any other height passes here, and the next check sets the lower limit of 44.
        QTRY_COMPARE(one->height() == 64, fullKeys);
        QVERIFY(one->height() >= 44);
        // The lower edge of the button must leave 16 px: in a 720 px window it may be at 704 at
        // most. This holds with a refusal too, where scrolling is allowed.
        QTRY_VERIFY(s.button()->mapTo(&s.window, QPoint()).y() + s.button()->height() <= height - 16);
        QVERIFY(s.button()->mapTo(&s.window, QPoint()).y() >= 0);
        const QRect error = refused ? QRect(s.key(QStringLiteral("pinError"))->mapTo(&s.window, QPoint()),
                                            s.key(QStringLiteral("pinError"))->size())
                                    : QRect();
        // QRect's bottom is top + height - 1, so the last visible pixel row of a 720 px window is
        // 719 and still passes.
        QVERIFY(!refused || (error.top() >= 0 && error.bottom() < height));
        // Without a refusal the keys alone must make room; a view that had to scroll would fail
        // here.
        if (!refused) QCOMPARE(s.screen->entryLayout()->scrollArea()->verticalScrollBar()->value(), 0);
        // the logo is never cut at the top of the view
        QVERIFY(s.screen->entryLayout()->logo()->mapTo(s.screen->entryLayout()->scrollArea()->viewport(), QPoint()).y() >= 0);
    }

    void typing_data() {
        QTest::addColumn<QStringList>("steps");  // "k5" keyboard, "p5" keypad, "bs" Backspace
        QTest::addColumn<int>("digits");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("three digits") << QStringList{"k1", "p2", "k3"} << 3 << false;
        QTest::newRow("the fourth enables") << QStringList{"k1", "p2", "k3", "p4"} << 4 << true;
        QTest::newRow("a seventh from the keyboard") << QStringList{"k1", "k2", "k3", "k4", "k5", "k6", "k7"} << 6 << true;
        QTest::newRow("a seventh from the keypad") << QStringList{"p1", "p2", "p3", "p4", "p5", "p6", "p7"} << 6 << true;
        // Four digits less one by Backspace and one by the keypad leaves two, and the button goes
        // off again below four.
        QTest::newRow("erase by key and pad") << QStringList{"k1", "k2", "k3", "k4", "bs", "pErase"} << 2 << false;
    }
    void typing() {
        QFETCH(QStringList, steps);
        QFETCH(int, digits);
        QFETCH(bool, enabled);
        Screen s;
        for (const QString &step : steps) {
            // The whole words are tested before the prefixes: "pErase" also starts with p and
            // would otherwise look for a key named "pin-Erase".
            if (step == u"bs")
                QTest::keyClick(s.screen, Qt::Key_Backspace);
            else if (step == u"pErase")
                s.press(QStringLiteral("pinErase"));
            else if (step.startsWith(u'k'))
                s.typeKeys(step.mid(1));
            else
                s.press(QStringLiteral("pin-") + step.mid(1));
        }
        // In the rows with seven digits the seventh is dropped and the first six stay.
        QCOMPARE(s.screen->typedDigits(), digits);
        QCOMPARE(s.button()->isEnabled(), enabled);
        // Enter signs in exactly when the button could.
        QTest::keyClick(s.screen, Qt::Key_Enter);
        // With too few digits, Enter must not reach the owner at all.
        QCOMPARE(s.owner.pins.size(), enabled ? 1 : 0);
        // Keypad keys never take the keyboard away from the screen.
        QCOMPARE(QApplication::focusWidget(), s.screen);
    }

    void keysThatAreNotOurs() {
        Screen s;
        // Sends a bare event and reports whether it was taken. The event lives on the stack
        // because sendEvent delivers it at once and does not take ownership, so its flag can be
        // read afterwards.
        const auto accepted = [&](QEvent::Type type, int key, const QString &text, bool repeat = false) {
            QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
            QApplication::sendEvent(s.screen, &event);
            return event.isAccepted();
        };
        QVERIFY(accepted(QEvent::KeyPress, Qt::Key_5, QStringLiteral("5")));
        // Only the press counts as ours; taking the release as well would keep it from the parent.
        QVERIFY(!accepted(QEvent::KeyRelease, Qt::Key_5, QStringLiteral("5")));
        QVERIFY(!accepted(QEvent::KeyPress, Qt::Key_A, QStringLiteral("a")));
        QVERIFY(!accepted(QEvent::KeyPress, Qt::Key_F5, QString()));
        // A held key repeats up to the limit.
        for (int i = 0; i < 8; ++i) accepted(QEvent::KeyPress, Qt::Key_7, QStringLiteral("7"), true);
        // The 5 from the first check is still there, so five of the eight repeats fit. The full
        // count alone does not sign in.
        QCOMPARE(s.screen->typedDigits(), 6);
        QCOMPARE(s.owner.pins, QStringList());
        // The numeric keypad's Enter signs in, with the digits only.
        QVERIFY(accepted(QEvent::KeyPress, Qt::Key_Enter, QStringLiteral("\r")));
        // The Enter event carries the text "\r", which must not end up in the PIN.
        QCOMPARE(s.owner.pins, QStringList{QStringLiteral("577777")});
    }

    void refusalShownUntilTheNextDigit() {
        Screen s;
        s.owner.reply = KaldroPinFailed{QStringLiteral("Неверный PIN")};
        s.typeKeys(QStringLiteral("1234"));
        QTest::keyClick(s.screen, Qt::Key_Return);
        QTRY_VERIFY(s.showsError());
        QCOMPARE(s.key(QStringLiteral("errorText"))->property("text").toString(), QStringLiteral("Неверный PIN"));
        // A refusal clears the digits, unlike a check that throws, which keeps them.
        QCOMPARE(s.screen->typedDigits(), 0);
        QVERIFY(!s.button()->isEnabled());
        // Backspace does not count as typing: the refusal goes only with the next digit.
        QTest::keyClick(s.screen, Qt::Key_Backspace);
        QVERIFY(s.showsError());
        s.press(QStringLiteral("pin-8"));
        QVERIFY(!s.showsError());
        QCOMPARE(s.screen->typedDigits(), 1);
    }

    // Time left is rounded up to whole seconds and is at least one: 1'500 ms starts at 0:02, and
    // zero or a negative wait still shows 0:01 and needs one beat. 605'000 ms is 605 s, shown as
    // 10:05.
    void pauseCountsDown_data() {
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");  // after one beat; empty: unlocked
        QTest::addColumn<int>("beats");       // until input unlocks
        QTest::newRow("a minute") << 60'000 << "1:00" << "0:59" << 60;
        QTest::newRow("ten minutes and five") << 605'000 << "10:05" << "10:04" << 605;
        QTest::newRow("part of a second is a whole one") << 1'500 << "0:02" << "0:01" << 2;
        QTest::newRow("zero") << 0 << "0:01" << "" << 1;
        QTest::newRow("negative") << -5'000 << "0:01" << "" << 1;
    }
    void pauseCountsDown() {
        QFETCH(int, waitMs);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, beats);
        Screen s;
        const KaldroStrings &t = KaldroStrings::of();
        // A refusal first; the pause takes its place.
        s.owner.reply = KaldroPinFailed{QStringLiteral("Неверный PIN")};
        s.typeKeys(QStringLiteral("1111"));
        QTest::keyClick(s.screen, Qt::Key_Return);
        QTRY_VERIFY(s.showsError());
        // The second sign-in gets a different answer from the same owner; the first digit typed
        // below has already removed the refusal.
        s.owner.reply = KaldroPinPaused{std::chrono::milliseconds(waitMs)};
        s.typeKeys(QStringLiteral("2222"));
        QTest::keyClick(s.screen, Qt::Key_Return);
        QTRY_VERIFY(s.screen->pauseLeft().has_value());
        QVERIFY(!s.showsError());
        QCOMPARE(s.pausedText(), t.pinPaused(first));

        // Locked: neither the pad nor Enter starts a sign-in.
        s.press(QStringLiteral("pin-1"));
        s.typeKeys(QStringLiteral("1234"));
        QTest::keyClick(s.screen, Qt::Key_Return);
        QCOMPARE(s.screen->typedDigits(), 0);
        QVERIFY(!s.button()->isEnabled());
        QVERIFY(!s.key(QStringLiteral("pinErase"))->isEnabled());
        // Two attempts, 1111 and 2222; the digits and Enter tried during the pause added none.
        QCOMPARE(s.owner.pins.size(), 2);

        s.ticker->beat();
        // An empty text means that the callout is gone, as after the single beat of a zero wait.
        QCOMPARE(s.pausedText(), second.isEmpty() ? QString() : t.pinPaused(second));
        // One beat is already done, so this brings the total to beats - 1: for 60 it runs 58 times
        // and leaves one second. With one or two beats it does not run.
        for (int i = 1; i < beats - 1; ++i) s.ticker->beat();
        QCOMPARE(s.screen->pauseLeft().has_value(), beats > 1);
        // The last beat unlocks. Where a single beat was enough, the ticker has stopped by now and
        // this one is dropped.
        s.ticker->beat();
        QVERIFY(!s.screen->pauseLeft());
        QVERIFY(!s.ticker->isActive());
        s.typeKeys(QStringLiteral("4321"));
        QVERIFY(s.button()->isEnabled());
    }

    void oneSignInAtATime() {
        Screen s;
        // The owner keeps the answer back until open(), which holds the screen in its busy state
        // while the test tries everything else.
        s.owner.hold = true;
        s.typeKeys(QStringLiteral("123456"));
        QTest::keyClick(s.screen, Qt::Key_Return);
        QVERIFY(s.screen->busy());
        QCOMPARE(s.button()->label(), KaldroStrings::of().signingIn());
        QVERIFY(!s.button()->isEnabled());
        // Enter, the button, a digit and Backspace are all tried while busy; none may start a
        // second check or change the six digits.
        QTest::keyClick(s.screen, Qt::Key_Return);
        s.press(QStringLiteral("pinSignIn"));
        s.typeKeys(QStringLiteral("9"));
        QTest::keyClick(s.screen, Qt::Key_Backspace);
        QCOMPARE(s.screen->typedDigits(), 6);
        QCOMPARE(s.owner.pins, QStringList{QStringLiteral("123456")});
        // The owner's inputs change meanwhile; nothing typed is lost.
        s.screen->setPlace(QStringLiteral("Касса 1 · Абая, 10"));
        QCOMPARE(s.screen->typedDigits(), 6);
        // The reply was never set, so the check ends as accepted and the digits are cleared.
        s.owner.open();
        QTRY_VERIFY(!s.screen->busy());
        QCOMPARE(s.screen->typedDigits(), 0);  // accepted
        QCOMPARE(s.button()->label(), KaldroStrings::of().signIn());
    }

    void aCheckThatThrowsKeepsTheDigits_data() {
        QTest::addColumn<bool>("ownerWords");
        QTest::addColumn<QString>("message");
        QTest::newRow("the owner's words") << true << "Нет связи: server gone";
        QTest::newRow("no words given") << false << KaldroStrings::of().serverError();
    }
    // The failure goes on to the caller and still shows, as a refusal does, until a digit is typed.
    void aCheckThatThrowsKeepsTheDigits() {
        QFETCH(bool, ownerWords);
        QFETCH(QString, message);
        KaldroPinErrorText words;
        if (ownerWords) {
            // An exception_ptr can only be read by throwing it again, so the words are made inside
            // the handler.
            words = [](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    return QStringLiteral("Нет связи: ") + QString::fromUtf8(e.what());
                }
            };
        }
        // Without the owner's words an empty function goes in, and the screen falls back to its
        // own server error text.
        Screen s(words);
        s.owner.fail = true;
        s.typeKeys(QStringLiteral("2468"));
        // Called directly, not through a key, because only a direct caller can receive the
        // exception.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(s.screen->submit()));
        QVERIFY(!s.screen->busy());
        // The PIN was not judged wrong, so it stays and can be sent again as it is.
        QCOMPARE(s.screen->typedDigits(), 4);
        QVERIFY(s.button()->isEnabled());
        const auto shown = [&s] {
            auto *problem = qobject_cast<KaldroEntryProblem *>(s.key(QStringLiteral("pinError")));
            return problem ? problem->message() : QString();
        };
        QCOMPARE(shown(), message);
        // From Enter, as from the button, the failure shows the same way.
        s.typeKeys(QStringLiteral("1"));
        QVERIFY(!s.showsError());
        QTest::keyClick(s.screen, Qt::Key_Return);
        QTRY_COMPARE(shown(), message);
        // Both attempts reached the owner: 2468 and then 24681.
        QCOMPARE(s.owner.pins.size(), 2);
        QCOMPARE(s.screen->typedDigits(), 5);
    }

    // Keys and the language switch painted ahead off screen (as at start-up) show as ones that
    // were not, and the erase icon keeps following the key's colour.
    void keysReadiedAheadPaintTheSame() {
        // Two screens alike but for the painting ahead, so any difference in the pictures comes
        // from that.
        Screen readied, plain;
        int steps = 0;
        while (readied.screen->readyNextKey()) ++steps;
        QCOMPARE(steps, 12);  // the switch and the 11 keys
        QVERIFY(!readied.screen->readyNextKey());
        const auto look = [](const Screen &s, const QString &k) { return s.key(k)->grab().toImage(); };
        for (const QString &k : {QStringLiteral("pin-5"), QStringLiteral("pinErase"), QStringLiteral("languageSwitch")})
            QCOMPARE(look(readied, k), look(plain, k));
        QWidget *erase = readied.key(QStringLiteral("pinErase"));
        const QColor ink = ThemeData::of(erase)->kaldro.neutrals.ink;
        // Looks for one pixel of exactly this colour. rgb() leaves the transparency out, and the
        // blended pixels at the edge of a stroke do not match, so some part of the icon must be in
        // full ink.
        const auto holds = [](const QImage &image, const QColor &colour) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
            return false;
        };
        QVERIFY(holds(erase->grab().toImage(), ink));
        erase->setEnabled(false);
        // Once disabled, the key must repaint its icon in another colour; a picture kept from the
        // painting ahead would still hold the ink.
        QVERIFY(!holds(erase->grab().toImage(), ink));
    }

    void dotsTellTheCountOnly() {
        Screen s;
        s.typeKeys(QStringLiteral("9731"));
        QWidget *dots = s.key(QStringLiteral("pinDots"));
        QCOMPARE(dots->accessibleName(), QStringLiteral("PIN"));
        QCOMPARE(dots->accessibleDescription(), QStringLiteral("4"));
        // The digits must not stand in any label's text, even one that is not visible; only their
        // number is told.
        for (QLabel *label : s.screen->findChildren<QLabel *>()) QVERIFY(!label->text().contains(u"9731"));
    }
};

QTEST_MAIN(TestKaldroPinScreen)
#include "test_kaldro_pin_screen.moc"
