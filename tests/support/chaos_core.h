#pragma once
// Money operations against a server that fails at random (fixed seed): a FakeCore route that
// records an operation and then drops the connection, answers 500, stalls past the client's
// time-out (having recorded it or not), or, for a key it has already recorded, answers
// "IDEMPOTENCY_KEY_REUSED" or the first answer again. It counts what it recorded per name.

#include "tests/support/fake_core.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <memory>

namespace tolvu {
class CoreApi;
}

namespace tolvu::test {

class ChaosLedger {
public:
    // stallMs: how long a stalled answer waits (longer than the client's head time-out).
    ChaosLedger(FakeCore &core, const QByteArray &path, quint32 seed, int stallMs);

    // How many times the server recorded the operation of that name.
    int recordedTimes(const QString &name) const { return state_->byName.value(name); }
    const QHash<QString, int> &recorded() const { return state_->byName; }
    int answered() const { return state_->answered; }

private:
    struct State {
        QRandomGenerator rng;
        int stallMs = 0;
        QHash<QString, QString> nameByKey;
        QHash<QString, int> byName;
        int answered = 0;
    };
    std::shared_ptr<State> state_;
};

struct MoneyRun {
    int succeeded = 0;
    int reportedRecorded = 0;  // OperationRecorded: the server had it already
    int unfinished = 0;        // gave up after the attempts allowed
    int attempts = 0;
};

// Posts operations "op-0" .. "op-<count-1>" one after another through postOnce, each repeated
// until it succeeds or is reported recorded.
QCoro::Task<MoneyRun> runMoneyOperations(CoreApi *api, QString path, int count, int maxAttempts);

}  // namespace tolvu::test
