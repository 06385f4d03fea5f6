// The till-shift side of PosController against a real HTTP server on loopback: the till-shift
// state and its poll, the session-required gate, till sessions, hand-overs and their money
// operations, and the reports.

#include "tests/support/branch_till.h"
#include "till/api/operation_keys.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"

#include <QSignalSpy>
#include <QTest>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// A pending hand-over from u2. The receiver is the caller's choice: u1 is the signed-in cashier,
// so a hand-over to u1 makes handoverToMe true and one to another user does not.
QJsonObject handover(const char *id, const char *toUserId) {
    return QJsonObject{{"id", id},
                       {"fromSessionId", "s-1"},
                       {"fromUserId", "u2"},
                       {"fromName", "Ерлан"},
                       {"toUserId", toUserId},
                       {"toName", "Айгерим"},
                       {"fromCounted", "5000.00"},
                       {"status", "PENDING"}};
}

QJsonObject tillSession(const char *id) {
    return QJsonObject{{"id", id}, {"status", "OPEN"}, {"openedAt", "2026-03-05T04:00:00Z"}};
}

// A till-shift answer with an open session and whatever else a test adds. The extras are inserted
// last, so a tillSession among them would replace the one built from id.
QJsonObject withSession(const char *id, const QJsonObject &extra = {}) {
    QJsonObject out{{"tillSession", QJsonObject{{"id", id}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

// The smallest report these tests need: its lists are empty because they look at the query sent,
// not at the figures.
QJsonObject report() {
    return QJsonObject{
        {"kind", "X"}, {"byType", QJsonArray{}}, {"cashOperations", QJsonArray{}}, {"cashLines", QJsonArray{}}};
}

// Starts the operation named by a row of moneyOperations_data and hands back its task; discard
// drops the typed results so that they all fit one return type. A pending hand-over must already
// be loaded, because it is read here for every operation, even for those that don't use it.
QCoro::Task<void> start(PosController &pos, const QString &op) {
    const TillHandover pending = *pos.till().pendingHandover();
    // Money counts hundredths, so 150000 is sent as 1500.00. The reason loses the spaces around
    // it, and the blank one in the next case is left out of the body altogether.
    if (op == u"open") return discard(pos.till().openTill(QStringLiteral("A1"), Money(150000), QStringLiteral("  пересчёт ")));
    if (op == u"open without reason")
        return discard(pos.till().openTill(QStringLiteral("A1"), Money(150000), QStringLiteral("  ")));
    if (op == u"close") {
        // Fills every part of a close: 2500050 becomes 25000.50, and the 500000 for the safe
        // becomes 5000.00 inside toSafe next to its type.
        TillArea::TillClose close{QStringLiteral("A2"),     Money(2500050),           QStringLiteral("KEEP"),
                                       QStringLiteral(" итог "), QStringLiteral("t-safe"), Money(500000)};
        return discard(pos.till().closeTill(QStringLiteral("s-1"), close));
    }
    if (op == u"close with safe type only") {
        // A safe type without an amount moves nothing, so toSafe is left out as a whole, as are
        // the empty reason and the unset drafts. The body is left with the counted 1.00.
        TillArea::TillClose close{QStringLiteral("A2"),     Money(100),  std::nullopt, QString(),
                                       QStringLiteral("t-safe"), std::nullopt};
        return discard(pos.till().closeTill(QStringLiteral("s-1"), close));
    }
    if (op == u"hand over")
        return discard(pos.till().handOverTill(QStringLiteral("s-1"), QStringLiteral("A3"), QStringLiteral("u2"),
                                        Money(700000), QStringLiteral("   ")));
    if (op == u"confirm") return pos.till().confirmHandover(pending, QStringLiteral("A4"), Money(500000));
    if (op == u"confirm with reason")
        return pos.till().confirmHandover(pending, QStringLiteral("A4"), Money(500000), QStringLiteral(" недостача "));
    // Unlike the other operations, declining sends a blank reason as an empty string instead of
    // leaving it out.
    if (op == u"decline") return pos.till().declineHandover(pending, QStringLiteral("A5"), QStringLiteral("  "));
    // The fallback: text that matches none of the names above runs a cancel, so a mistyped row
    // would fail on its path and not on its name.
    return pos.till().cancelHandover(pending, QStringLiteral("A6"));
}

}  // namespace

// Lets these types be columns of test data. The macro has to stand outside any namespace and
// before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)
Q_DECLARE_METATYPE(tolvu::TillReportFilter)

class TestPosShift : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tillShiftAnswer();
    void requiredOnlyForTrue_data();
    void requiredOnlyForTrue();
    void pendingHandoverFollowsSession();
    void unreachableServerPollsUntilAnswer();
    void refusedRead_data();
    void refusedRead();
    void lateAnswerOnlyMarksLinkUp();
    void sessionRequiredGate();
    void readAskedBeforeOpeningAnswersLate();
    void moneyOperations_data();
    void moneyOperations();
    void handoverOutcomes();
    void reports_data();
    void reports();
    void printTillReport_data();
    void printTillReport();
    void branchReads();
};

void TestPosShift::tillShiftAnswer() {
    BranchTill till;
    // Set before the sign-in, because opening the branch already reads the pending hand-overs. The
    // one for u1 comes first and is the one the till must show.
    till.pendingAnswer = items({handover("h-1", "u1"), handover("h-2", "u3")});
    till.signedIn(
        withSession("s-1", {{"checkInAt", "2026-03-05T04:30:00Z"},
                            {"cashOverLimit", true},
                            {"sendOnPayment", true},
                            {"aggregatorPaymentOrdersOnly", true},
                            {"floatAmount", "20000.00"},
                            {"custody", QJsonObject{{"userId", "u1"}, {"name", "Айгерим"}, {"amount", "35000.50"}}}}));
    PosController &pos = *till.controller;
    // read in the opening of the branch, after its payment methods
    const QList<RecordedRequest> &sent = till.core.requests();
    // Both start at -1, for not found. Requiring methods to be at least 0 and shift to be larger
    // proves that both were requested and in which order.
    qsizetype methods = -1, shift = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (sent[i].path == at("/payment-methods")) methods = i;
        if (sent[i].path == at("/restaurants/r-1/till-shift")) shift = i;
    }
    QVERIFY(methods >= 0 && shift > methods);

    // The server's 04:30 UTC is expected as 09:30, five hours ahead, built here as a local time.
    QCOMPARE(pos.till().checkInAt(), std::optional<QDateTime>(QDateTime(QDate(2026, 3, 5), QTime(9, 30))));
    QCOMPARE(pos.till().tillSessionId(), std::optional<QString>("s-1"));
    QVERIFY(pos.till().cashOverLimit() && pos.till().sendOnPayment() && pos.till().aggregatorPaymentOrdersOnly());
    QVERIFY(!pos.till().tillSessionRequired() && !pos.till().shiftRequired() && !pos.till().coreUnreachable());
    // Amounts arrive as text and are held in hundredths: 20000.00 becomes 2000000, and the
    // custody's 35000.50 becomes 3500050.
    QCOMPARE(pos.till().floatAmount(), std::optional<Money>(Money(2000000)));
    QVERIFY(pos.till().custody());
    QCOMPARE(pos.till().custody()->amount, std::optional<Money>(Money(3500050)));
    QCOMPARE(pos.till().pendingHandover()->id, QStringLiteral("h-1"));
    QVERIFY(pos.till().handoverToMe());
    // The poll runs while the till is gated or the server can't be reached; an ordinary answer
    // like this one leaves it stopped.
    QVERIFY(!pos.till().shiftPollRunning());

    // a malformed answer is passed on and changes nothing
    till.shiftAnswer = FakeResponse::json(withSession("s-9", {{"floatAmount", "много"}, {"cashOverLimit", false}}));
    // tillClosed reads the till-shift state again, and these tests use it for that. The answer's
    // cashOverLimit is a valid false, yet the old true has to stay: one bad field keeps the whole
    // answer from being applied, not just its own value.
    QVERIFY(failureOf<JsonReadError>(pos.till().tillClosed()));
    QVERIFY(pos.till().cashOverLimit());
    QCOMPARE(pos.till().floatAmount(), std::optional<Money>(Money(2000000)));

    // an answer without them clears what it leaves out
    till.shiftAnswer = FakeResponse::json(withSession("s-1"));
    till.pendingAnswer = items({handover("h-2", "u3")});
    // A good answer replaces the state as a whole. What it doesn't mention goes back to empty or
    // false instead of keeping the values from the sign-in.
    await(pos.till().tillClosed());
    QVERIFY(!pos.till().checkInAt() && !pos.till().floatAmount() && !pos.till().custody());
    QVERIFY(!pos.till().cashOverLimit() && !pos.till().sendOnPayment() && !pos.till().aggregatorPaymentOrdersOnly());
    // The pending hand-over is now the one for u3, so it is no longer this cashier's to accept.
    QVERIFY(!pos.till().handoverToMe());
}

// A gate closes for the JSON value true alone. Text, the number 1, null and a missing key must
// leave the till usable.
void TestPosShift::requiredOnlyForTrue_data() {
    QTest::addColumn<QJsonValue>("required");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << QJsonValue(true) << true;
    QTest::newRow("the text true") << QJsonValue("true") << false;
    QTest::newRow("one") << QJsonValue(1) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
}

void TestPosShift::requiredOnlyForTrue() {
    QFETCH(QJsonValue, required);
    QFETCH(bool, expected);
    BranchTill till;
    // Qt doesn't store a key whose value is undefined, so the "missing" row really sends neither
    // key; the other rows send the same value under both.
    QJsonObject answer{{"sessionRequired", required}};
    if (!required.isUndefined()) answer.insert("required", required);
    till.signedIn(answer);
    QCOMPARE(till.controller->till().shiftRequired(), expected);
    QCOMPARE(till.controller->till().tillSessionRequired(), expected);
    // while the till is gated it asks again by itself
    QCOMPARE(till.controller->till().shiftPollRunning(), expected);
    // The sign-in makes the first read, so three or more mean that the poll has asked at least
    // twice without help from the test.
    if (expected) QTRY_VERIFY(till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).size() >= 3);
}

void TestPosShift::pendingHandoverFollowsSession() {
    BranchTill till;
    // Addressed to u2, so the hand-over is shown but is not this cashier's to accept.
    till.pendingAnswer = items({handover("h-1", "u2")});
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;
    QCOMPARE(pos.till().pendingHandover()->id, QStringLiteral("h-1"));
    QVERIFY(!pos.till().handoverToMe());
    const auto pendingReads = [&] {
        return till.core.requestsTo("GET", at("/restaurants/r-1/till-handovers/pending")).size();
    };

    // a failed pending read keeps the banner as it was, and is not reported
    till.pendingAnswer = failed(500, "INTERNAL");
    // A failed read says nothing about the hand-over, so h-1 stays and no exception comes out. The
    // empty list in the next step is a real answer and does clear it.
    await(pos.till().tillClosed());
    QCOMPARE(pos.till().pendingHandover()->id, QStringLiteral("h-1"));

    till.pendingAnswer = items({});
    await(pos.till().tillClosed());
    QVERIFY(!pos.till().pendingHandover());

    till.pendingAnswer = items({handover("h-3", "u1")});
    await(pos.till().tillClosed());
    QVERIFY(pos.till().handoverToMe());

    // without a session there is nothing to hand over: no pending read at all
    const qsizetype before = pendingReads();
    till.shiftAnswer = FakeResponse::json(QJsonObject{{"tillSession", QJsonValue::Null}});
    await(pos.till().tillClosed());
    QVERIFY(!pos.till().tillSessionId());
    QVERIFY(!pos.till().pendingHandover());
    QCOMPARE(pendingReads(), before);
}

void TestPosShift::unreachableServerPollsUntilAnswer() {
    BranchTill till;
    // Starts from a closed shift, so that the lost connection below has a raised flag to lower.
    till.signedIn(QJsonObject{{"required", true}});
    PosController &pos = *till.controller;
    QVERIFY(pos.till().shiftRequired());
    const auto shiftReads = [&] { return till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).size(); };

    // The connection is cut without an answer. tillClosed still ends normally, and the loss shows
    // up in the flags, not as an exception.
    till.shiftAnswer = FakeResponse::dropped();
    await(pos.till().tillClosed());
    // the shift-required screen is not shown while the server cannot say
    QVERIFY(pos.till().coreUnreachable());
    QVERIFY(!pos.till().shiftRequired());
    QVERIFY(!pos.linkUp());
    QVERIFY(pos.till().shiftPollRunning());
    const qsizetype dropped = shiftReads();
    // Four further reads show that the poll goes on after repeated failures and doesn't give up
    // after the first retry.
    QTRY_VERIFY(shiftReads() >= dropped + 4);

    // Created after the failures, so that the signals it records come from the recovery, which the
    // poll has to find and announce by itself.
    QSignalSpy changed(&pos, &PosController::changed);
    till.shiftAnswer = FakeResponse::json(QJsonObject{});
    QTRY_VERIFY(!pos.till().coreUnreachable());
    QVERIFY(pos.linkUp());
    QVERIFY(!changed.isEmpty());
    // Waited for, because the poll may stop a little after the flag has been lowered.
    QTRY_VERIFY(!pos.till().shiftPollRunning());

    // signing out stops the poll and lowers both flags
    till.shiftAnswer = FakeResponse::dropped();
    // Sets the poll going again, so that the sign-out has something to stop.
    await(pos.till().tillClosed());
    QVERIFY(pos.till().shiftPollRunning());
    await(pos.session().logout());
    QVERIFY(!pos.till().shiftPollRunning());
    QVERIFY(!pos.till().coreUnreachable() && !pos.till().shiftRequired());
    // and with no branch open nothing is asked
    const qsizetype after = shiftReads();
    await(pos.till().tillClosed());
    // With no branch open, tillClosed returns without a request and without an error.
    QCOMPARE(shiftReads(), after);
}

// The columns give the state after a refused read on a till that had required set. A refusal
// naming the shift rule keeps the gate, and any other refusal here lowers it. Of the two 503
// answers, the unavailable one counts as an unreachable server and keeps the poll running, while
// the uncertain one does neither.
void TestPosShift::refusedRead_data() {
    QTest::addColumn<FakeResponse>("refusal");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("poll");
    QTest::newRow("shift rule") << failed(403, "FORBIDDEN", {{"rule", "SHIFT_REQUIRED"}}) << true << false << true
                                << true;
    QTest::newRow("other refusal") << failed(500, "INTERNAL") << false << false << true << false;
    // the error hook marks the link lost, and the read, being an answer, marks it up again
    QTest::newRow("uncertain") << failed(503, "OFFLINE_UNCERTAIN") << false << false << true << false;
    QTest::newRow("unavailable") << failed(503, "OFFLINE_UNAVAILABLE") << false << true << false << true;
}

void TestPosShift::refusedRead() {
    QFETCH(FakeResponse, refusal);
    QFETCH(bool, shift);
    QFETCH(bool, unreachable);
    QFETCH(bool, link);
    QFETCH(bool, poll);
    BranchTill till;
    // Signing in with both flags raised gives the false values in the shift column a meaning: they
    // show a flag being lowered, not one that was never set.
    till.signedIn(withSession("s-1", {{"required", true}, {"cashOverLimit", true}}));
    till.shiftAnswer = refusal;
    await(till.controller->till().tillClosed());  // never fails for the server's refusals
    QCOMPARE(till.controller->till().shiftRequired(), shift);
    QCOMPARE(till.controller->till().coreUnreachable(), unreachable);
    QCOMPARE(till.controller->linkUp(), link);
    QCOMPARE(till.controller->till().shiftPollRunning(), poll);
    // A refusal carries no new till state, so cashOverLimit keeps the value of the last good
    // answer.
    QVERIFY(till.controller->till().cashOverLimit());  // nothing else is touched
}

void TestPosShift::lateAnswerOnlyMarksLinkUp() {
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    // Holds values that would raise both flags if they were applied, so the checks at the end can
    // tell an ignored answer from a harmless one.
    FakeResponse late = FakeResponse::json(withSession("s-1", {{"required", true}, {"cashOverLimit", true}}));
    late.headDelayMs = 150;
    till.shiftAnswer = late;
    QCoro::Task<void> reading = pos.till().tillClosed();
    // The sign-in made the first read. Waiting for the second makes sure that the delayed request
    // has reached the server before the link falls and the cashier signs out.
    QTRY_COMPARE(till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).size(), 2);

    // the link falls while the read waits; then the cashier signs out
    till.core.on("POST", at("/restaurants/r-1/shift-open-requests"), failed(503, "OFFLINE_UNCERTAIN"));
    // Another request's uncertain refusal marks the link down while the read is still waiting;
    // otherwise the link-up check below would prove nothing.
    QVERIFY(failureOf<ApiException>(pos.till().askShiftOpen()));
    QCOMPARE(till.core.requestsTo("POST", at("/restaurants/r-1/shift-open-requests")).first().body, QByteArray("{}"));
    QVERIFY(!pos.linkUp());
    await(pos.session().logout());
    // The late answer arrives after the sign-out. It still shows that the server can be reached,
    // so the link goes up, but it belongs to a closed branch and its contents must not touch the
    // till or start the poll.
    await(std::move(reading));
    QVERIFY(pos.linkUp());
    QVERIFY(!pos.till().shiftRequired());
    QVERIFY(!pos.till().cashOverLimit());
    QVERIFY(!pos.till().shiftPollRunning());
    QVERIFY(failureOf<StateError>(pos.till().askShiftOpen()));
}

void TestPosShift::sessionRequiredGate() {
    BranchTill till;
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;
    // Agrees with the refusal registered below, so that a poll read arriving during the test
    // doesn't lift the gate again.
    till.shiftAnswer = FakeResponse::json(QJsonObject{{"sessionRequired", true}, {"tillSession", QJsonValue::Null}});
    till.core.on("GET", at("/restaurants/r-1/till-sessions/current"),
                 failed(409, "CONFLICT", {{"rule", "TILL_SESSION_REQUIRED"}}));
    QSignalSpy changed(&pos, &PosController::changed);
    // A refusal naming the session rule raises the gate even though the caller also gets the
    // exception. The second refusal finds the gate already up and must not signal again, hence
    // exactly one change.
    QVERIFY(failureOf<ApiException>(pos.till().currentTillSession()));
    QVERIFY(failureOf<ApiException>(pos.till().currentTillSession()));
    QCOMPARE(changed.size(), 1);
    QVERIFY(pos.till().tillSessionRequired());
    // The rule means that no session is open, so the old s-1 must be dropped with it.
    QVERIFY(!pos.till().tillSessionId());
    QVERIFY(pos.till().shiftPollRunning());

    // the server's view once the till is open; opening lifts the gate and stops the poll
    till.shiftAnswer = FakeResponse::json(withSession("s-2"));
    // Prepared together with the new shift answer above. If the shift answer still said
    // "required", a read after the opening would close the gate again.
    till.core.on("POST", at("/restaurants/r-1/till-sessions"), FakeResponse::json(tillSession("s-2"), 201));
    const TillSession opened = await(pos.till().openTill(QStringLiteral("A1"), Money(100000)));
    QCOMPARE(opened.id, QStringLiteral("s-2"));
    QCOMPARE(pos.till().tillSessionId(), std::optional<QString>("s-2"));
    QVERIFY(!pos.till().tillSessionRequired());
    // The flag and the session are right as soon as openTill returns, but the poll is given time
    // to stop.
    QTRY_VERIFY(!pos.till().shiftPollRunning());
}

// A poll's read asked before the till was opened, answering after it, must not bring the
// opening screen back.
void TestPosShift::readAskedBeforeOpeningAnswersLate() {
    BranchTill till;
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;
    till.core.on("GET", at("/restaurants/r-1/till-sessions/current"),
                 failed(409, "CONFLICT", {{"rule", "TILL_SESSION_REQUIRED"}}));
    // The gate is raised through a refused request, which also starts the poll. From here on the
    // poll's own reads run beside the one the test starts.
    QVERIFY(failureOf<ApiException>(pos.till().currentTillSession()));
    QVERIFY(pos.till().tillSessionRequired());

    FakeResponse late = FakeResponse::json(QJsonObject{{"sessionRequired", true}, {"tillSession", QJsonValue::Null}});
    // The delay has to outlast the opening, so that the stale answer comes after it.
    late.headDelayMs = 400;
    till.shiftAnswer = late;
    // The answer changes at the moment the opening request arrives. Reads taken earlier keep the
    // old "required" answer with its delay, and later ones see s-2, as on a real server.
    till.core.onHandler("POST", at("/restaurants/r-1/till-sessions"), [&till](const RecordedRequest &) {
        // every read the server takes from now on sees the open till
        till.shiftAnswer = FakeResponse::json(withSession("s-2"));
        return FakeResponse::json(tillSession("s-2"), 201);
    });
    // Compared with "more than" below, because the running poll may add reads of its own.
    const qsizetype reads = till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).size();
    QCoro::Task<void> reading = pos.till().refreshTillShift();
    // the read has reached the server before the opening: its late answer says "required"
    QTRY_VERIFY(till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).size() > reads);
    await(pos.till().openTill(QStringLiteral("A1"), Money(100000)));
    // Checked before the late answer is awaited, to show that the opening itself lifts the gate;
    // the same check after it shows that the stale answer doesn't bring it back.
    QVERIFY(!pos.till().tillSessionRequired());
    await(std::move(reading));
    QVERIFY(!pos.till().tillSessionRequired());
    QCOMPARE(pos.till().tillSessionId(), std::optional<QString>("s-2"));

    // a read asked after the opening is the newest word again
    till.shiftAnswer = FakeResponse::json(QJsonObject{{"sessionRequired", true}, {"tillSession", QJsonValue::Null}});
    // The protection covers reads that were asked before the opening. It must not make the till
    // deaf to the server, so a new "required" closes the gate again.
    await(pos.till().refreshTillShift());
    QVERIFY(pos.till().tillSessionRequired());
}

// The op column chooses the call in start, and path and body are what must be sent. The operation
// column joins the kind of operation with the key that start passes in, so A1 for an opening gives
// till-open:A1; the two places have to be changed together.
void TestPosShift::moneyOperations_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QJsonObject>("answer");
    QTest::newRow("open") << "open" << at("/restaurants/r-1/till-sessions")
                          << QByteArray(R"({"countedAmount":"1500.00","reason":"пересчёт"})") << "till-open:A1"
                          << tillSession("s-2");
    QTest::newRow("open without reason") << "open without reason" << at("/restaurants/r-1/till-sessions")
                                         << QByteArray(R"({"countedAmount":"1500.00"})") << "till-open:A1"
                                         << tillSession("s-2");
    // Bodies are compared as bytes, so the order of the fields matters: counted amount, reason,
    // safe, then drafts.
    QTest::newRow("close")
        << "close" << at("/till-sessions/s-1/close")
        << QByteArray(
               R"({"countedAmount":"25000.50","reason":"итог","toSafe":{"typeId":"t-safe","amount":"5000.00"},"drafts":"KEEP"})")
        << "till-close:A2" << tillSession("s-1");
    QTest::newRow("close with safe type only")
        << "close with safe type only" << at("/till-sessions/s-1/close") << QByteArray(R"({"countedAmount":"1.00"})")
        << "till-close:A2" << tillSession("s-1");
    QTest::newRow("hand over") << "hand over" << at("/till-sessions/s-1/handovers")
                               << QByteArray(R"({"toUserId":"u2","countedAmount":"7000.00"})") << "till-handover:A3"
                               << handover("h-9", "u2");
    QTest::newRow("confirm") << "confirm" << at("/till-handovers/h-1/confirm")
                             << QByteArray(R"({"countedAmount":"5000.00"})") << "till-handover-confirm:A4"
                             << QJsonObject();
    QTest::newRow("confirm with reason") << "confirm with reason" << at("/till-handovers/h-1/confirm")
                                         << QByteArray(R"({"countedAmount":"5000.00","reason":"недостача"})")
                                         << "till-handover-confirm:A4" << QJsonObject();
    // The empty reason is expected in the body here, in contrast to the rows above, where a blank
    // text is left out.
    QTest::newRow("decline") << "decline" << at("/till-handovers/h-1/decline") << QByteArray(R"({"reason":""})")
                             << "till-handover-decline:A5" << QJsonObject();
    QTest::newRow("cancel") << "cancel" << at("/till-handovers/h-1/cancel") << QByteArray("{}")
                            << "till-handover-cancel:A6" << QJsonObject();
}

void TestPosShift::moneyOperations() {
    QFETCH(QString, op);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, operation);
    QFETCH(QJsonObject, answer);
    BranchTill till;
    // start reads the pending hand-over before it looks at the operation, so one has to be loaded
    // by the sign-in for every row.
    till.pendingAnswer = items({handover("h-1", "u1")});
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;
    const QList<bool> busyWhenSent =
        checkMoneyOperation(till, path, body, operation, answer, [&] { return start(pos, op); });
    // A failed check inside the helper returns from the helper alone, so the test has to stop here
    // by itself.
    if (QTest::currentTestFailed()) return;
    // One entry for each of the two sends the helper records; the till must be busy during both.
    QCOMPARE(busyWhenSent, (QList<bool>{true, true}));
    // a close that kept or cancelled the drafts reloads the parked list, once it went through
    QTRY_COMPARE(till.core.requestsTo("GET", at("/orders")).size(), op == u"close" ? 1 : 0);
}

void TestPosShift::handoverOutcomes() {
    BranchTill till;
    till.pendingAnswer = items({handover("h-1", "u1")});
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;
    const auto shiftReads = [&] { return till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).size(); };
    // One answer serves the actions on any hand-over; the h-6 confirm further down gets its own.
    till.core.onPrefix("POST", at("/till-handovers/"), FakeResponse::json(QJsonObject{}));

    // declining leaves the till as it is: no read again
    qsizetype before = shiftReads();
    // The hand-over goes away locally, even though the server would still list h-1 as pending.
    await(pos.till().declineHandover(*pos.till().pendingHandover(), QStringLiteral("A1"), QStringLiteral("не моя смена")));
    QVERIFY(!pos.till().pendingHandover());
    QCOMPARE(shiftReads(), before);

    // confirming takes the till: its state is read again before the operation ends
    await(pos.till().tillClosed());
    QVERIFY(pos.till().pendingHandover());
    till.pendingAnswer = items({});
    till.shiftAnswer = FakeResponse::json(withSession("s-7"));
    before = shiftReads();
    await(pos.till().confirmHandover(*pos.till().pendingHandover(), QStringLiteral("A2"), Money(500000)));
    // Exactly one more read, finished before confirmHandover returns: the new session s-7 is in
    // place without any waiting.
    QCOMPARE(shiftReads(), before + 1);
    QCOMPARE(pos.till().tillSessionId(), std::optional<QString>("s-7"));
    QVERIFY(!pos.till().pendingHandover());

    // handing over shows the hand-over at once; withdrawing it clears it
    till.core.on("POST", at("/till-sessions/s-7/handovers"), FakeResponse::json(handover("h-5", "u2")));
    // the till's own listeners hear both steps, not only the busy flag's
    QSignalSpy tillChanged(&pos.till(), &TillArea::changed);
    // The hand-over in the answer is shown directly, with no pending read needed, and
    // pendingAnswer is still empty at this point. The comment is sent with its outer spaces
    // removed.
    const TillHandover given = await(pos.till().handOverTill(QStringLiteral("s-7"), QStringLiteral("A3"), QStringLiteral("u2"),
                                                      Money(100), QStringLiteral(" вся смена ")));
    QCOMPARE(given.id, QStringLiteral("h-5"));
    QCOMPARE(pos.till().pendingHandover()->id, QStringLiteral("h-5"));
    QCOMPARE(
        till.core.requestsTo("POST", at("/till-sessions/s-7/handovers")).first().json().value("comment").toString(),
        QStringLiteral("вся смена"));
    // One signal for the hand-over itself. After the withdrawal at least one more is expected,
    // with the exact number left open.
    QCOMPARE(tillChanged.size(), 1);
    await(pos.till().cancelHandover(given, QStringLiteral("A4")));
    QVERIFY(!pos.till().pendingHandover());
    QVERIFY(tillChanged.size() >= 2);

    // a refused answer keeps the hand-over, and drops the key: the repeat is a new operation
    till.core.on("POST", at("/till-handovers/h-6/confirm"),
                 failed(422, "VALIDATION_FAILED", {{"fields", QJsonArray{QJsonObject{{"field", "reason"}}}}}));
    till.pendingAnswer = items({handover("h-6", "u1")});
    await(pos.till().tillClosed());
    // The refusal reaches the caller, and h-6 stays so that the cashier can correct the confirm,
    // for example by giving the reason the server asked for.
    QVERIFY(failureOf<ApiException>(pos.till().confirmHandover(*pos.till().pendingHandover(), QStringLiteral("A5"), Money(1))));
    QCOMPARE(pos.till().pendingHandover()->id, QStringLiteral("h-6"));
    // Nothing may be left in the kept keys after a definite refusal, or a corrected repeat could
    // be taken for the same operation.
    QVERIFY(till.keptKeys().isEmpty());
}

void TestPosShift::reports_data() {
    QTest::addColumn<TillReportFilter>("filter");
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("no filter") << TillReportFilter() << QByteArray();
    // The with... calls return a new filter, so their results have to be assigned. The name given
    // with the cashier is not part of the query; the user id is.
    TillReportFilter filter = TillReportFilter().withOrderType(QStringLiteral("DELIVERY"));
    filter = filter.withCashier(QStringLiteral("u2"), QStringLiteral("Ерлан"));
    QTest::newRow("order type and cashier") << filter << QByteArray("orderType=DELIVERY&cashierUserId=u2");
}

void TestPosShift::reports() {
    QFETCH(TillReportFilter, filter);
    QFETCH(QByteArray, query);
    BranchTill till;
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;
    till.core.on("GET", at("/till-sessions/s-1/report"), FakeResponse::json(report()));
    await(pos.till().tillReport(QStringLiteral("s-1"), filter));
    // The raw query is compared, so an empty filter must send no parameters at all, and a full one
    // must send the order type before the cashier.
    QCOMPARE(till.core.requestsTo("GET", at("/till-sessions/s-1/report")).first().rawQuery, query);

    // the drill-down takes the caller's selector with the filter
    const QJsonObject operation{
        {"id", "o-1"}, {"kind", "ORDER"}, {"at", "2026-03-05T05:00:00Z"}, {"title", "№ 12"}, {"amount", "-300.00"}};
    till.core.on("GET", at("/till-sessions/s-1/operations"),
                 items({operation, QJsonObject{{"id", "o-2"},
                                               {"kind", "CASH"},
                                               {"at", "2026-03-05T06:00:00Z"},
                                               {"title", "Взнос"},
                                               {"amount", "100.00"}}}));
    // The caller's selector goes first and the filter after it. With the order type and cashier
    // row this gives noRevenue=true&orderType=DELIVERY&cashierUserId=u2; without a filter no
    // trailing & may remain.
    Query selector{{QStringLiteral("noRevenue"), QStringLiteral("true")}};
    selector.append(filter.query());
    const QList<TillOperation> lines = await(pos.till().tillOperations(QStringLiteral("s-1"), selector));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).id, QStringLiteral("o-2"));
    QCOMPARE(till.core.requestsTo("GET", at("/till-sessions/s-1/operations")).first().rawQuery,
             query.isEmpty() ? QByteArray("noRevenue=true") : "noRevenue=true&" + query);
}

// The printed flag in the answer decides the outcome. When true, the message lists the printers,
// joined by commas; when false, the returned lines go to the preview and the message says that no
// printer is connected.
void TestPosShift::printTillReport_data() {
    QTest::addColumn<TillReportFilter>("filter");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("previewed");
    const TillReportFilter none;
    QTest::newRow("sent to printers") << none
                                      << QJsonObject{{"printed", true}, {"printers", QJsonArray{"Бар", "Касса"}}}
                                      << QByteArray("{}") << QStringLiteral("Отчёт отправлен на печать: Бар, Касса")
                                      << QStringList();
    QTest::newRow("no printer: previewed")
        << none << QJsonObject{{"printed", false}, {"lines", QJsonArray{"X-отчёт", "Итого 100"}}} << QByteArray("{}")
        << QStringLiteral("Показан предпросмотр: принтер не подключён") << QStringList{"X-отчёт", "Итого 100"};
    // The payment type's id goes into the body and its name does not, as with the cashier in the
    // report query.
    QTest::newRow("filtered") << none.withPaymentType(QStringLiteral("pt-1"), QStringLiteral("Kaspi"))
                              << QJsonObject{{"printed", true}, {"printers", QJsonArray{"Касса"}}}
                              << QByteArray(R"({"paymentType":"pt-1"})")
                              << QStringLiteral("Отчёт отправлен на печать: Касса") << QStringList();
}

void TestPosShift::printTillReport() {
    QFETCH(TillReportFilter, filter);
    QFETCH(QJsonObject, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QStringList, previewed);
    BranchTill till;
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;
    till.core.on("POST", at("/till-sessions/s-1/print"), FakeResponse::json(answer));
    const PrintResult result = await(pos.till().printTillReport(QStringLiteral("s-1"), filter));
    // A preview counts as success too, so callers have to read the message to learn whether paper
    // came out.
    QVERIFY(result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(till.core.requestsTo("POST", at("/till-sessions/s-1/print")).first().body, body);
    const QList<PrintDocument> &documents = pos.previewPrinter().documents();
    // The preview must stay empty when a printer took the report, or it would be shown twice.
    QCOMPARE(documents.size(), previewed.isEmpty() ? 0 : 1);
    if (!previewed.isEmpty()) {
        QCOMPARE(documents.first().document, QStringLiteral("till-report"));
        QCOMPARE(documents.first().lines, previewed);
    }
}

void TestPosShift::branchReads() {
    BranchTill till;
    till.signedIn(withSession("s-1"));
    PosController &pos = *till.controller;

    const auto account = [](const char *id, const char *type) {
        return QJsonObject{{"id", id}, {"name", id}, {"type", type}, {"balance", "10.00"}};
    };
    // Only the cash accounts are kept: the bank row is dropped, and so is the safe. The safe has
    // no id or name, yet the read doesn't fail, so rows of other types must be skipped before
    // their fields are read.
    till.core.on("GET", at("/financial-accounts"),
                 items({account("a-1", "COURIER_CASH"), account("a-2", "BANK"), QJsonObject{{"type", "SAFE"}},
                        account("a-3", "CASH_REGISTER")}));
    const QList<CashAccount> accounts = await(pos.till().cashAccounts());
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(0).id, QStringLiteral("a-1"));
    QCOMPARE(accounts.at(1).id, QStringLiteral("a-3"));
    QCOMPARE(till.core.requestsTo("GET", at("/financial-accounts")).first().rawQuery, QByteArray("restaurantId=r-1"));

    const auto cash = [](const char *accountId, const char *restaurantId) {
        return QJsonObject{
            {"accountId", accountId}, {"accountName", "Касса"}, {"amount", "1.00"}, {"restaurantId", restaurantId}};
    };
    // This request returns the cashier's cash in several branches. The till keeps that of its own
    // branch, r-1, so m-2 remains and m-1 is dropped.
    till.core.on("GET", at("/till-custody/mine"), items({cash("m-1", "r-2"), cash("m-2", "r-1")}));
    const QList<MyTillCash> mine = await(pos.till().myTillCash());
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.first().accountId, QStringLiteral("m-2"));

    const auto type = [](const char *id, const char *direction, bool safe) {
        return QJsonObject{{"id", id}, {"name", id}, {"direction", direction}, {"branchSafe", safe}};
    };
    // t-1 goes the wrong way and t-2 isn't for the branch safe. Both t-3 and t-4 would do, and the
    // first in the server's order wins.
    till.core.on("GET", at("/cash-operation-types"),
                 items({type("t-1", "IN", true), type("t-2", "OUT", false), type("t-3", "OUT", true),
                        type("t-4", "OUT", true)}));
    QCOMPARE(await(pos.till().safeOutType())->id, QStringLiteral("t-3"));

    till.core.on("GET", at("/till-sessions"), items({}));
    QVERIFY(!await(pos.till().lastTillSession()));
    // The last session is the first one in the answer, s-0. The till relies on the server's order
    // and doesn't compare opening times, which are the same in both rows.
    till.core.on("GET", at("/till-sessions"), items({tillSession("s-0"), tillSession("s-1")}));
    QCOMPARE(await(pos.till().lastTillSession())->id, QStringLiteral("s-0"));
    QCOMPARE(till.core.requestsTo("GET", at("/till-sessions")).first().rawQuery, QByteArray("restaurantId=r-1"));
    till.core.on("GET", at("/restaurants/r-1/till-sessions/current"),
                 FakeResponse::json(QJsonObject{{"session", QJsonValue::Null}}));
    // A null session means that none is open and gives an empty result; contrast the session
    // rule's refusal, which throws and raises the gate.
    QVERIFY(!await(pos.till().currentTillSession()));

    till.core.on("GET", at("/till-sessions/s-1/mixup"), items({}));
    // The counted amount goes into the query as decimal text: 1234500 hundredths become 12345.00.
    await(pos.till().tillMixup(QStringLiteral("s-1"), Money(1234500)));
    QCOMPARE(till.core.requestsTo("GET", at("/till-sessions/s-1/mixup")).first().rawQuery,
             QByteArray("counted=12345.00"));

    till.core.on("GET", at("/reports/payments-by-method"),
                 FakeResponse::json(QJsonObject{
                     {"businessDate", "2026-03-05"}, {"kaspiTransfers", "0.00"}, {"amount", "0.00"}, {"net", "0.00"}}));
    await(pos.till().paymentReport());
    // The till sends the word today instead of a date of its own, so the server decides which
    // business day is meant.
    QCOMPARE(till.core.requestsTo("GET", at("/reports/payments-by-method")).first().rawQuery,
             QByteArray("restaurantId=r-1&date=today"));

    // The second receiver has no name. As with print jobs, one malformed row fails the whole list,
    // so the cashier doesn't choose from a list that is silently shorter.
    till.core.on("GET", at("/restaurants/r-1/till-handovers/receivers"),
                 items({QJsonObject{{"userId", "u2"}, {"name", "Ерлан"}}, QJsonObject{{"userId", "u3"}}}));
    QVERIFY(failureOf<JsonReadError>(pos.till().handoverReceivers()));
}

// No widgets are needed here, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestPosShift)
#include "test_pos_shift.moc"
