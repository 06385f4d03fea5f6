/*
 * Pits a client that repeats failed money posts against a route whose failures come from a seeded
 * generator, so a test can set what the client believes beside what the server recorded. The
 * route's handler and the ledger share one state object, while the runner reports the client's
 * side alone. Operations are counted by the name in the body, but a repeat is recognised by its
 * Idempotency-Key header.
 */
#include "tests/support/chaos_core.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"

#include <QJsonObject>

namespace tolvu::test {

ChaosLedger::ChaosLedger(FakeCore &core, const QByteArray &path, quint32 seed, int stallMs)
    : state_(std::make_shared<State>()) {
    state_->rng.seed(seed);
    state_->stallMs = stallMs;
    // The handler holds its own reference to the state, so the route still works once the ledger
    // is gone.
    core.onHandler("POST", path, [state = state_](const RecordedRequest &r) {
        ++state->answered;
        const QString key = QString::fromLatin1(r.header("Idempotency-Key"));
        const QString name = r.json().value(u"name").toString();
        const auto record = [&] {
            state->nameByKey.insert(key, name);
            state->byName[name] += 1;
        };
        const QByteArray created = R"({"id":")" + key.toLatin1() + R"("})";
        // A known key never gets to record(), so a name's count passes 1 only if it arrives under
        // a second key.
        if (state->nameByKey.contains(key)) {
            if (state->rng.bounded(2) == 0)
                return FakeResponse::json(409, R"({"error":{"code":"IDEMPOTENCY_KEY_REUSED","message":"recorded"}})");
            return FakeResponse::json(201, created);
        }
        const int roll = int(state->rng.bounded(100));
        if (roll < 30) {
            record();
            return FakeResponse::json(201, created);
        }
        if (roll < 50) {
            record();
            return FakeResponse::dropped();
        }
        // Nothing is recorded here: after a roll of 60 a repeat with the same key rolls afresh.
        if (roll < 70) return FakeResponse::json(500, R"({"error":{"code":"INTERNAL_ERROR","message":"boom"}})");
        if (roll < 85) record();  // stalled after recording, or before
        FakeResponse stalled = FakeResponse::json(201, created);
        stalled.headDelayMs = state->stallMs;
        return stalled;
    });
}

QCoro::Task<MoneyRun> runMoneyOperations(CoreApi *api, QString path, int count, int maxAttempts) {
    MoneyRun run;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("op-%1").arg(i);
        bool done = false;
        for (int attempt = 0; attempt < maxAttempts && !done; ++attempt) {
            ++run.attempts;
            // named: no braced temporaries inside co_await
            const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("name"), name);
            const QString operation = QStringLiteral("payment:") + name;
            try {
                co_await api->postOnce(path, body, operation, QStringLiteral("clientPaymentId"));
                ++run.succeeded;
                done = true;
            } catch (const OperationRecorded &) {
                ++run.reportedRecorded;
                done = true;
            } catch (const ApiException &) {
            } catch (const OfflineException &) {
            }
        }
        // Unfinished does not mean unrecorded: the last attempt may have been recorded and then
        // dropped.
        if (!done) ++run.unfinished;
    }
    co_return run;
}

}  // namespace tolvu::test
