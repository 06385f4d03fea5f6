#pragma once
// The attempt id of one money operation of a dialog. While the server may have done the last
// send (no answer, a time-out, a 5xx, 408, 429) the id stays, so the repeat is the same
// operation under the same key; a refusal, a recorded operation or a success ends it. The key
// book keeps, by what the operation is (its kind, amount, counterparty, comment and session),
// the id of a send whose outcome is unknown: the same operation entered again in a new dialog,
// or after a restart, goes under that id, and the cashier is told that an earlier attempt's
// outcome is unknown. Every cash-desk dialog names its operations this way.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvu {

class PosController;

// The server's words when it refused for want of a reason: "VALIDATION_FAILED" naming the
// field "reason"; nothing for any other failure.
std::optional<QString> reasonAsked(const std::exception_ptr &failure);
// What the server recorded under the key, when the failure is an "already recorded" that names it.
std::optional<QJsonObject> recordedAnswer(const std::exception_ptr &failure);

class MoneyAttempt : public std::enable_shared_from_this<MoneyAttempt> {
public:
    // What an edit does while the last send's outcome is unknown: a changed operation is another
    // one (renew: the id follows what is sent), or the repeat stays the same operation whatever
    // was edited (keep: the id changes only by renew(), and not while the outcome is unknown), so
    // a retyped amount can never pay out twice: the server then names the first one recorded.
    enum class Edits { renew, keep };

    // prefix: the operation's name in the key book before the id (one of moneyOperation).
    static std::shared_ptr<MoneyAttempt> make(const char *prefix, Edits edits = Edits::renew);
    MoneyAttempt(const char *prefix, Edits edits);

    // The id the next send goes under.
    QString current() const { return id_; }
    bool outcomeUnknown() const { return unknown_; }
    // The dialog's operation changed (keep): a new id, unless the last outcome is unknown.
    void renew();

    // The whole send of the operation: its id for the identity (an earlier send of unknown
    // outcome of the same operation gives its own, and the cashier is told), then `start` with
    // that id; when the server already recorded one under the key and its refusal names it,
    // that one (read by `read`) is the outcome, never a look-alike. Other failures pass through.
    template <typename T>
    QCoro::Task<T> send(QWidget *context, PosController *controller, QStringList identity,
                        std::function<QCoro::Task<T>(QString id)> start, std::function<T(const QJsonObject &)> read);
    // The same for a send with nothing to read back.
    QCoro::Task<void> send(QWidget *context, PosController *controller, QStringList identity,
                           std::function<QCoro::Task<void>(QString id)> start);

private:
    QCoro::Task<QString> begin(QWidget *context, PosController *controller, QStringList identity);
    QCoro::Task<void> ended(PosController *controller, std::exception_ptr failure);
    QString linkOf(const QString &identity) const;
    // The outcome shown is the one the server had, not what was just sent: the cashier checks it.
    static void tellRecorded(QWidget *context);
    void renewId();

    QString prefix_;
    Edits edits_;
    QString id_;
    bool unknown_ = false;
    std::optional<QString> sent_;  // what the last send carried
    QStringList linked_;           // the identities sent under id_
};

template <typename T>
QCoro::Task<T> MoneyAttempt::send(QWidget *context, PosController *controller, QStringList identity,
                                  std::function<QCoro::Task<T>(QString id)> start,
                                  std::function<T(const QJsonObject &)> read) {
    const std::shared_ptr<MoneyAttempt> self = shared_from_this();
    const QPointer<QWidget> shown(context);
    const QPointer<PosController> owner(controller);
    const QString id = co_await begin(context, controller, std::move(identity));
    std::exception_ptr failure;
    std::optional<T> done;
    try {
        done.emplace(co_await start(id));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await ended(owner.data(), failure);
    if (done) co_return std::move(*done);
    if (const std::optional<QJsonObject> named = recordedAnswer(failure)) {
        std::optional<T> recorded;
        try {
            recorded.emplace(read(*named));
        } catch (const std::exception &) {
            // a record that does not read names nothing: the refusal stands
        }
        if (recorded) {
            tellRecorded(shown.data());
            co_return std::move(*recorded);
        }
    }
    std::rethrow_exception(failure);
}

}  // namespace tolvu
