#pragma once
// The book of idempotency keys of money operations: one key per operation name, kept in a
// settings store so that a payment whose answer was lost is sent again with the same key, even
// after a restart. The server answers "IDEMPOTENCY_KEY_REUSED" for a key it has recorded; the
// name is then marked recorded and cannot be opened again until the cashier releases it.
//
// A name whose key is older than kKeptFor is retired, open or recorded: past that the server
// no longer recognises the key, so keeping it only grows the book. The key (a UUID v7) carries
// its own date, which dates a recorded mark as well; a name whose key carries none is dated
// from when this book first saw it. The book is written only when it changed.

#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/core/exceptions.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kaldro {
class KeyValueStore;
}

namespace tolvu {

using SettingsStore = kaldro::KeyValueStore;
class OperationKeys;

// The server already has this money operation.
class OperationRecorded : public TillException {
public:
    OperationRecorded(QString operation, std::shared_ptr<OperationKeys> keys, QStringList others = {});

    QString operation() const { return operation_; }
    std::shared_ptr<OperationKeys> keys() const { return keys_; }
    // Names released together with it (the parts of one refund).
    QStringList others() const { return others_; }

    // Forgets the operation and its others, so that the next attempt is a new operation.
    QCoro::Task<void> release() const;
    // The same, as the action a screen offers ("start a new operation").
    std::function<QCoro::Task<void>()> releaser() const;

private:
    QString operation_;
    std::shared_ptr<OperationKeys> keys_;
    QStringList others_;
};

// Held by shared_ptr (an OperationRecorded keeps its book alive).
class OperationKeys : public std::enable_shared_from_this<OperationKeys> {
public:
    // No idempotency window is agreed with the server; a day is the usual one, and an operation
    // whose answer is still unknown after a day is settled on the server by the order itself.
    static constexpr std::chrono::hours kKeptFor{24};

    // clock: dates the keys it makes and retires old ones; must outlive the book.
    explicit OperationKeys(std::shared_ptr<SettingsStore> store, const Clock &clock = Clock::system());

    // The operation's key, made and stored on first use; OperationRecorded when it is recorded.
    QCoro::Task<QString> open(QString operation);
    // Forgets the operation's key and its recorded mark.
    QCoro::Task<void> close(QString operation);
    // Marks the operation as recorded by the server.
    QCoro::Task<void> recorded(QString operation);
    // Who works at the till now (the company of the signed-in user): another owner's keys go.
    QCoro::Task<void> signedIn(std::optional<QString> owner);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> readStore();
    // Writes the book when it differs from what the store holds.
    QCoro::Task<void> save();
    // Drops the names older than kKeptFor; true when any went.
    bool retireOld();
    qint64 madeAt(const QString &operation);

    std::shared_ptr<SettingsStore> store_;
    const Clock *clock_;
    std::optional<Completion<void>> loading_;
    std::optional<QString> owner_;
    QMap<QString, QString> keys_;
    QStringList recorded_;
    QHash<QString, qint64> firstSeen_;  // names whose key carries no date
    std::optional<QString> stored_;     // the text the store holds, when known
};

}  // namespace tolvu
