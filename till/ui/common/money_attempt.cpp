/*
 * Carries one money operation through a send: begin() settles the id, the caller's start runs
 * under it, and ended() records how it went. The key book holds a link from a digest of the
 * identity to the id while the outcome is unknown, and the link is closed once it is known. Each
 * coroutine holds a shared pointer to the attempt, so the attempt must be owned by one, as make()
 * does, and may outlive its dialog.
 */
#include "till/ui/common/money_attempt.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/api/uuid.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/screen_functions.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace tolvu {

// The failure must not be null, since std::rethrow_exception needs an exception to throw; it is
// thrown again only to sort it by type.
std::optional<QString> reasonAsked(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        if (e.code() != u"VALIDATION_FAILED") return std::nullopt;
        for (const QJsonValue &field : e.details().value(u"fields").toArray())
            if (field.toObject().value(u"field").toString() == u"reason") return e.userMessage();
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QJsonObject> recordedAnswer(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &recorded) {
        return recorded.answer();
    } catch (...) {
    }
    return std::nullopt;
}

MoneyAttempt::MoneyAttempt(const char *prefix, Edits edits)
    : prefix_(QString::fromLatin1(prefix)), edits_(edits), id_(uuidV7()) {}

std::shared_ptr<MoneyAttempt> MoneyAttempt::make(const char *prefix, Edits edits) {
    return std::make_shared<MoneyAttempt>(prefix, edits);
}

void MoneyAttempt::renewId() {
    id_ = uuidV7();
    unknown_ = false;
    sent_.reset();
    linked_.clear();
}

void MoneyAttempt::tellRecorded(QWidget *context) {
    if (context) showInfo(context, Strings::of().operationRecorded());
}

void MoneyAttempt::renew() {
    if (!unknown_) renewId();
}

QString MoneyAttempt::linkOf(const QString &identity) const {
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The "attempt:" prefix sets links apart from the entries under prefix_ plus id, which begin()
    // looks up too.
    return QStringLiteral("attempt:") + prefix_ + QString::fromLatin1(digest.left(32));
}

QCoro::Task<QString> MoneyAttempt::begin(QWidget *context, PosController *controller, QStringList identity) {
    const std::shared_ptr<MoneyAttempt> self = shared_from_this();
    const QPointer<QWidget> shown(context);
    // a unit separator cannot be typed, so two identities never join into the same text
    const QString text = identity.join(QChar(0x1F));
    // With Edits::keep a changed text leaves the id alone; on a first send sent_ is empty and the
    // fresh id stays.
    if (edits_ == Edits::renew && sent_ && *sent_ != text) renewId();
    sent_ = text;
    if (!controller) co_return QString(id_);
    const std::shared_ptr<OperationKeys> keys = controller->api().operationKeys();
    try {
        // the same operation sent before, maybe before a restart, whose outcome is still unknown
        if (!unknown_) {
            // The link alone is not enough: the id it names is taken over only if the operation's
            // own key is still held, otherwise the current id stays.
            const std::optional<QString> earlier = co_await keys->held(linkOf(text));
            if (earlier && (co_await keys->held(prefix_ + *earlier)).has_value()) {
                id_ = *earlier;
                unknown_ = true;
            }
        }
        const bool open = unknown_ && (co_await keys->held(prefix_ + id_)).has_value();
        if (open && shown) showInfo(shown, Strings::of().earlierAttemptUnknown());
    } catch (...) {
        // an unreadable book: the send goes under this dialog's own id
    }
    // With Edits::keep one id can gather several identities: an amount sent as 10, left unknown,
    // then sent as 20 lists both, and ended() holds or closes both links.
    if (!linked_.contains(text)) linked_.append(text);
    co_return QString(id_);
}

QCoro::Task<void> MoneyAttempt::ended(PosController *controller, std::exception_ptr failure) {
    const std::shared_ptr<MoneyAttempt> self = shared_from_this();
    unknown_ = tolvu::outcomeUnknown(failure);
    // Copied before renewId() below empties linked_ and replaces id_; the loop also suspends, and
    // a member list could change under it.
    const QStringList linked = linked_;
    const QString id = id_;
    if (!unknown_) {
        if (edits_ == Edits::renew) renewId();
        linked_.clear();
    }
    if (!controller) co_return;
    const std::shared_ptr<OperationKeys> keys = controller->api().operationKeys();
    try {
        for (const QString &identity : linked) {
            if (unknown_)
                co_await keys->hold(linkOf(identity), id);
            else
                co_await keys->close(linkOf(identity));
        }
    } catch (...) {
        // the book could not be written: a repeat in this dialog still goes under the same id
    }
}

QCoro::Task<void> MoneyAttempt::send(QWidget *context, PosController *controller, QStringList identity,
                                     std::function<QCoro::Task<void>(QString id)> start) {
    const std::shared_ptr<MoneyAttempt> self = shared_from_this();
    const QPointer<PosController> owner(controller);
    const QString id = co_await begin(context, controller, std::move(identity));
    // co_await is not allowed in a catch handler, so the exception is kept, ended() settles the id
    // and the book, and only then does the caller see the failure. A null failure tells ended()
    // that the send succeeded.
    std::exception_ptr failure;
    try {
        co_await start(id);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await ended(owner.data(), failure);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tolvu
