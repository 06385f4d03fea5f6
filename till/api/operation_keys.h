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
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kaldro {
class KeyValueStore;
}

namespace tolvu {

using SettingsStore = kaldro::KeyValueStore;
class OperationKeys;

// The names of the money operations of the cash desk: the prefix, then the dialog's attempt id.
namespace moneyOperation {
inline constexpr const char *cash = "cash-operation:";
inline constexpr const char *drawer = "drawer:";
inline constexpr const char *supplierPayment = "supplier-payment:";
inline constexpr const char *tillOpen = "till-open:";
inline constexpr const char *tillClose = "till-close:";
inline constexpr const char *handover = "till-handover:";
inline constexpr const char *handoverConfirm = "till-handover-confirm:";
inline constexpr const char *handoverDecline = "till-handover-decline:";
inline constexpr const char *handoverCancel = "till-handover-cancel:";
}  // namespace moneyOperation

// The server already has this money operation.
class OperationRecorded : public TillException {
public:
    OperationRecorded(QString operation, std::shared_ptr<OperationKeys> keys, QStringList others = {},
                      std::optional<QJsonObject> answer = std::nullopt);

    QString operation() const { return operation_; }
    std::shared_ptr<OperationKeys> keys() const { return keys_; }
    // Names released together with it (the parts of one refund).
    QStringList others() const { return others_; }
    // What the server recorded under the key, when its refusal gives it (the details' "recorded"):
    // the operation itself, never one that merely looks like it.
    std::optional<QJsonObject> answer() const { return answer_; }

    // Forgets the operation and its others, so that the next attempt is a new operation.
    QCoro::Task<void> release() const;
    // The same, as the action a screen offers ("start a new operation").
    std::function<QCoro::Task<void>()> releaser() const;

private:
    QString operation_;
    std::shared_ptr<OperationKeys> keys_;
    QStringList others_;
    std::optional<QJsonObject> answer_;
};

// Whether the server may have done an operation whose send ended with this failure: the key
// book's line (a 4xx other than 401, 408 and 429 is a refusal; a recorded one is known).
bool outcomeUnknown(const std::exception_ptr &failure);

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
    // The operation's key when the book holds one (an earlier send whose outcome is unknown);
    // makes none.
    QCoro::Task<std::optional<QString>> held(QString operation);
    // Keeps a text of the caller's under the name, as a key is kept (retired with its date: a
    // UUID v7 text carries one): what a dialog's attempt of unknown outcome was, by what it is.
    QCoro::Task<void> hold(QString name, QString text);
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
