#include "till/ui/common/money_attempt.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/api/uuid.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tolvu {

bool outcomeUnknown(const std::exception_ptr &failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &) {
        return false;
    } catch (const ApiException &e) {
        // the same line as the key book's: a 4xx other than these is a refusal
        const int status = e.statusCode();
        return !(status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429);
    } catch (...) {
    }
    return true;
}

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

MoneyAttempt::MoneyAttempt() : id_(uuidV7()) {}

void MoneyAttempt::renew() {
    id_ = uuidV7();
    sent_.reset();
}

QString MoneyAttempt::idFor(const QString &body) {
    if (sent_ && *sent_ != body) renew();
    sent_ = body;
    return id_;
}

void MoneyAttempt::ended(const std::exception_ptr &failure) {
    if (!outcomeUnknown(failure)) renew();
}

}  // namespace tolvu
