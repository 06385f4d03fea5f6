// The async building blocks: the shared completion, the serial queue, fire-and-forget, and the
// injectable clock and timers.

#include "tests/support/await.h"
#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/core/exceptions.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace tolvu;
using tolvu::test::await;

namespace {
using Log = std::shared_ptr<QStringList>;

// The timer lives in the coroutine's frame, so it stays alive across the wait. It fires only while
// an event loop runs, which is why a task built on this never ends within the call that starts it.
QCoro::Task<void> pause(int ms) {
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

QCoro::Task<int> answerLater(int value, int ms) {
    co_await pause(ms);
    co_return value;
}

QCoro::Task<int> failLater(int ms) {
    co_await pause(ms);
    throw std::runtime_error("late failure");
}

QCoro::Task<void> failAtOnce() {
    throw std::runtime_error("early failure");
    // Never reached, but it makes the function a coroutine: the exception is stored in the
    // returned task. Without it the throw would hit the caller before there was a task to hand
    // over.
    co_return;
}

// Awaits the completion and notes what it got under `name`.
QCoro::Task<void> note(Completion<QString> completion, Log log, QString name) {
    try {
        const QString value = co_await completion.wait();
        log->append(name + QLatin1Char('=') + value);
    } catch (const std::exception &e) {
        // The error becomes a log entry such as "a!boom", so this task itself ends normally and
        // the test can compare both outcomes as text.
        log->append(name + QLatin1Char('!') + QString::fromUtf8(e.what()));
    }
}

// A task runs at once up to its first wait, so the "start" entry is written inside the call. The
// result is the given `ms`, which tells the callers' answers apart.
QCoro::Task<int> step(Log log, QString name, int ms, bool fails) {
    log->append(name + QStringLiteral(" start"));
    co_await pause(ms);
    log->append(name + QStringLiteral(" end"));
    if (fails) throw std::runtime_error("step failed");
    co_return ms;
}

// The pointer is taken by value: the frame keeps its own share of the flag, even when nobody holds
// the task.
QCoro::Task<void> setLater(std::shared_ptr<bool> flag, int ms) {
    co_await pause(ms);
    *flag = true;
}
}  // namespace

class TestAsync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void completionResumesAwaitersInOrder_data();
    void completionResumesAwaitersInOrder();
    void completionTakesTheOutcomeOfATask();
    void queueRunsOperationsInCallOrder();
    void queueHandsTheTurnOnWhenReleased();
    void queueKeepsTheOperationsClosure();
    void closedQueueStartsNoTurn();
    void fireAndForgetLetsTasksFinish();
    void timersRunFasterUnderAScaledFactory();
    void systemClockTellsNowAndToday();
};

void TestAsync::completionResumesAwaitersInOrder_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("value") << false;
    QTest::newRow("exception") << true;
}

void TestAsync::completionResumesAwaitersInOrder() {
    QFETCH(bool, fails);
    Completion<QString> completion;
    auto log = std::make_shared<QStringList>();
    auto a = note(completion, log, QStringLiteral("a"));
    auto b = note(completion, log, QStringLiteral("b"));
    auto c = note(completion, log, QStringLiteral("c"));
    // All three have already run up to their wait, in the order a, b, c, and none has an outcome
    // to log.
    QVERIFY(log->isEmpty());
    QVERIFY(!completion.isDone());

    if (fails)
        completion.fail(std::make_exception_ptr(std::runtime_error("boom")));
    else
        completion.complete(QStringLiteral("x"));
    const QString got = fails ? QStringLiteral("!boom") : QStringLiteral("=x");
    // No event loop pass lies between the outcome and this check, so the awaiters must have been
    // resumed inside complete() or fail() itself. For the value row the log is "a=x", "b=x",
    // "c=x".
    QCOMPARE(*log, (QStringList{"a" + got, "b" + got, "c" + got}));

    // the first outcome stays; a late awaiter gets it at once
    completion.complete(QStringLiteral("y"));
    completion.fail(std::make_exception_ptr(std::runtime_error("later")));
    auto late = note(completion, log, QStringLiteral("late"));
    QVERIFY(late.isReady());
    QCOMPARE(log->last(), "late" + got);
    for (auto *t : {&a, &b, &c}) QVERIFY(t->isReady());
}

void TestAsync::completionTakesTheOutcomeOfATask() {
    auto answer = Completion<int>::run(answerLater(7, 20));
    QVERIFY(!answer.isDone());
    // Two waits on one completion: the result 7 is shared, not used up by the first awaiter.
    auto first = answer.wait();
    auto second = answer.wait();
    QCOMPARE(await(std::move(first)), 7);
    QCOMPARE(await(std::move(second)), 7);
    QVERIFY(answer.isDone());

    auto failure = Completion<int>::run(failLater(5));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(failure.wait()));
    // The second wait shows that the stored exception is thrown again for a later awaiter.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(failure.wait()));

    auto done = Completion<void>::run(pause(5));
    await(done.wait());
    QVERIFY(done.isDone());
    // The task has failed before run() receives it. The error must stay in the completion until
    // someone waits, not leave run().
    auto early = Completion<void>::run(failAtOnce());
    QVERIFY(early.isDone());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(early.wait()));
}

void TestAsync::queueRunsOperationsInCallOrder() {
    SerialQueue queue;
    auto log = std::make_shared<QStringList>();
    // the first is the slowest: without the queue the others would overtake it
    auto a = queue.run([log] { return step(log, QStringLiteral("a"), 40, false); });
    auto b = queue.run([log] { return step(log, QStringLiteral("b"), 1, true); });
    auto c = queue.run([log] { return step(log, QStringLiteral("c"), 1, false); });
    // The queue was free, so "a" started within run(); the closures of "b" and "c" have not been
    // called yet.
    QCOMPARE(*log, QStringList{"a start"});
    QVERIFY(queue.isBusy());

    QCOMPARE(await(std::move(a)), 40);
    // The failure reaches only the caller of "b". Its "b end" entry is still logged, because
    // step() throws after writing it.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(b)));
    QCOMPARE(await(std::move(c)), 1);  // a failed operation does not stop the queue
    QCOMPARE(*log, (QStringList{"a start", "a end", "b start", "b end", "c start", "c end"}));
    QVERIFY(!queue.isBusy());
}

void TestAsync::queueHandsTheTurnOnWhenReleased() {
    SerialQueue queue;
    auto first = await(queue.acquire());
    auto second = queue.acquire();
    auto third = queue.acquire();
    // Gives the event loop a chance to hand out a turn too early.
    QTest::qWait(5);
    QVERIFY(!second.isReady());
    QVERIFY(!third.isReady());

    first.release();
    // One release serves one waiter, the oldest; the third stays in line until this turn ends.
    auto secondTurn = await(std::move(second));
    QVERIFY(!third.isReady());
    QVERIFY(queue.isBusy());
    { auto moved = std::move(secondTurn); }  // a moved turn is released once, by its new holder
    // This wait can end only because destroying `moved` released the turn; nobody called release()
    // on it.
    auto thirdTurn = await(std::move(third));
    thirdTurn.release();
    QVERIFY(!queue.isBusy());
    auto again = queue.acquire();
    QVERIFY(again.isReady());  // a free queue gives the turn at once
}

void TestAsync::queueKeepsTheOperationsClosure() {
    SerialQueue queue;
    auto log = std::make_shared<QStringList>();
    // Holds the queue for 10 ms, so the next operation starts after the statement that passed its
    // lambda has ended and the temporary is gone.
    auto blocker = queue.run([] { return pause(10); });
    // a coroutine lambda reads its captures after waiting: the queue must keep the closure
    auto op = queue.run([log, text = QStringLiteral("kept until the end")]() -> QCoro::Task<void> {
        co_await pause(5);
        log->append(text);
    });
    await(std::move(blocker));
    await(std::move(op));
    QCOMPARE(*log, QStringList{"kept until the end"});
}

void TestAsync::closedQueueStartsNoTurn() {
    auto log = std::make_shared<QStringList>();
    auto queue = std::make_unique<SerialQueue>();
    auto held = await(queue->acquire());
    // Two waiters cover both positions: this one is next when `held` is released, the other is
    // still in line behind it. Nothing that runs the event loop may come between the release and
    // the reset, or this step would start and log.
    auto handedOn = queue->run([log] { return step(log, QStringLiteral("handed on"), 1, false); });
    auto waiting = queue->run([log] { return step(log, QStringLiteral("waiting"), 1, false); });
    held.release();  // the turn passes on from the next pass of the event loop...
    queue.reset();   // ...and the owner goes before it
    QVERIFY_THROWS_EXCEPTION(StateError, await(std::move(handedOn)));
    QVERIFY_THROWS_EXCEPTION(StateError, await(std::move(waiting)));
    // Both callers got the error and neither closure was called.
    QCOMPARE(*log, QStringList{});

    SerialQueue closed;
    closed.close();
    QVERIFY(closed.isClosed());
    QVERIFY_THROWS_EXCEPTION(StateError,
                             await(closed.run([log] { return step(log, QStringLiteral("late"), 1, false); })));
    // A refused run() must not leave the queue marked as busy.
    QVERIFY(!closed.isBusy());
    QCOMPARE(*log, QStringList{});
}

void TestAsync::fireAndForgetLetsTasksFinish() {
    auto flag = std::make_shared<bool>(false);
    // Three endings: failed before the hand-over, failed 1 ms later with no one holding the task,
    // and finished normally. Neither exception may reach the test.
    fireAndForget(failAtOnce());
    fireAndForget(failLater(1));
    fireAndForget(setLater(flag, 10));
    QVERIFY(!*flag);
    QTRY_VERIFY(*flag);
    QTest::qWait(5);  // the late failure has come and gone by now
}

void TestAsync::timersRunFasterUnderAScaledFactory() {
    // The factor divides durations: 15 s become 15 ms, and the 5 s tick below becomes 5 ms.
    const ScaledTimerFactory fast(1000);
    QCOMPARE(fast.real(std::chrono::seconds(15)), std::chrono::milliseconds(15));
    QElapsedTimer elapsed;
    elapsed.start();
    await(fast.sleep(std::chrono::seconds(15)));
    // One millisecond of slack for timer and clock rounding. The upper bound is generous for a
    // slow machine, yet far below the unscaled 15 s.
    QVERIFY(elapsed.elapsed() >= 14);
    QVERIFY(elapsed.elapsed() < 2000);

    QObject owner;
    // The timer comes back stopped and repeating, and the owner deletes it as its child; the
    // caller has to start it.
    QTimer *tick = fast.timer(std::chrono::seconds(5), &owner);
    QCOMPARE(tick->parent(), &owner);
    QCOMPARE(tick->interval(), 5);
    QVERIFY(!tick->isSingleShot());
    QVERIFY(!tick->isActive());
    // The system factory does not scale, so 300 ms stay 300; the last argument asks for a single
    // shot.
    QTimer *once = TimerFactory::system().timer(std::chrono::milliseconds(300), &owner, true);
    QCOMPARE(once->interval(), 300);
    QVERIFY(once->isSingleShot());
}

void TestAsync::systemClockTellsNowAndToday() {
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = Clock::system().now();
    // Equal is allowed, as both readings can fall in the same millisecond.
    QVERIFY(now >= before);
    QVERIFY(now.msecsTo(QDateTime::currentDateTime()) < 1000);
    QCOMPARE(now.timeSpec(), Qt::LocalTime);
    QCOMPARE(Clock::system().today(), QDate::currentDate());
}

// No widgets are used, so a core application is enough: it supplies the event loop the timers need
// without a display.
QTEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
