// Error answers: the exception built from the server's error object, and the text a screen
// shows for it.

#include "till/api/core_api.h"
#include "till/core/instant.h"
#include "till/i18n/strings.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <limits>

namespace tolvu {

namespace {
// A missing key reads as undefined and so takes the fallback, as do numbers and null. An empty
// text is still a text and is returned as it is.
QString textOr(const QJsonObject &o, QLatin1StringView key, const QString &fallback) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : fallback;
}

// The first reason of the first field of a validation failure, when the answer has one.
struct FieldReason {
    QString field;
    QString message;
    QString rule;
};

// Looks only at the first field and its first reason. If either is not an object, or the message
// is not a text, the result is nothing, even when a later entry would read.
std::optional<FieldReason> firstReason(const QJsonObject &details) {
    const QJsonArray fields = details.value(u"fields").toArray();
    if (fields.isEmpty() || !fields.first().isObject()) return std::nullopt;
    const QJsonObject field = fields.first().toObject();
    const QJsonArray reasons = field.value(u"reasons").toArray();
    if (reasons.isEmpty() || !reasons.first().isObject()) return std::nullopt;
    const QJsonObject reason = reasons.first().toObject();
    const QJsonValue message = reason.value(u"message");
    if (!message.isString()) return std::nullopt;
    const QJsonValue path = field.value(u"field");
    // A field that is not a text goes through QVariant: the number 3 becomes "3" and a missing one
    // becomes empty. Neither has a label, so the message is then shown alone.
    return FieldReason{path.isString() ? path.toString() : path.toVariant().toString(), message.toString(),
                       reason.value(u"rule").toString()};
}

// The server's validator rules whose messages name no field of their own.
bool isValidatorRule(const QString &rule) {
    static const QSet<QString> rules{
        QStringLiteral("isIn"),         QStringLiteral("isEnum"),        QStringLiteral("isUuid"),
        QStringLiteral("isString"),     QStringLiteral("matches"),       QStringLiteral("isNumberString"),
        QStringLiteral("isDateString"), QStringLiteral("isDate"),        QStringLiteral("isInt"),
        QStringLiteral("isNumber"),     QStringLiteral("isBoolean"),     QStringLiteral("isDefined"),
        QStringLiteral("isNotEmpty"),   QStringLiteral("whitelistValidation"), QStringLiteral("isLatitude"),
        QStringLiteral("isLongitude"),
    };
    return rules.contains(rule);
}

using Label = QString (Strings::*)() const;

// Matches the whole dotted path exactly, case included. Several paths may share one label, as the
// intercom ones do. A path not listed gives nothing, and its message is shown without a label.
std::optional<Label> labelOf(const QString &field) {
    static const QHash<QString, Label> labels{
        {QStringLiteral("customer.phone"), &Strings::guestPhone},
        {QStringLiteral("customer.name"), &Strings::firstName},
        {QStringLiteral("deliveryAddress.street"), &Strings::street},
        {QStringLiteral("deliveryAddress.house"), &Strings::house},
        {QStringLiteral("deliveryAddress.apartment"), &Strings::apartment},
        {QStringLiteral("deliveryAddress.entrance"), &Strings::entrance},
        {QStringLiteral("deliveryAddress.floor"), &Strings::floor},
        {QStringLiteral("deliveryAddress.intercom"), &Strings::intercom},
        {QStringLiteral("deliveryAddress.intercomStatus"), &Strings::intercom},
        {QStringLiteral("intercomStatus"), &Strings::intercom},
        {QStringLiteral("deliveryAddress.comment"), &Strings::landmark},
        {QStringLiteral("deliveryAddress.latitude"), &Strings::pointOnMap},
        {QStringLiteral("deliveryAddress.longitude"), &Strings::pointOnMap},
        {QStringLiteral("deliveryAddress.pointSource"), &Strings::addressPointSource},
        {QStringLiteral("deliveryZoneId"), &Strings::deliveryZoneField},
        {QStringLiteral("deliveryZoneReason"), &Strings::whyZoneByHand},
        {QStringLiteral("intendedPaymentMethod"), &Strings::howGuestPaysCourier},
        {QStringLiteral("cashChangeFrom"), &Strings::changeFromLabel},
        {QStringLiteral("comment"), &Strings::orderComment},
    };
    const auto it = labels.constFind(field);
    if (it == labels.constEnd()) return std::nullopt;
    return *it;
}
}  // namespace

// The base class is initialised before the members, so code and message are read for the what()
// text before they are moved from. The two-argument arg() fills both places in one pass, so a "%2"
// inside a server message stays as it is. strings_ is a plain pointer: the table must outlive the
// exception.
ApiException::ApiException(int statusCode, QString code, QString message, QJsonObject details,
                           std::optional<QString> correlationId, const Strings *strings)
    : TillException(QStringLiteral("ApiException(%1 %2: %3)").arg(statusCode).arg(code, message)),
      statusCode_(statusCode),
      code_(std::move(code)),
      serverMessage_(std::move(message)),
      details_(std::move(details)),
      correlationId_(std::move(correlationId)),
      strings_(strings ? strings : &stringsFor(u"ru")) {}

std::optional<QString> ApiException::rule() const {
    const QJsonValue rule = details_.value(u"rule");
    if (!rule.isString()) return std::nullopt;
    return rule.toString();
}

// The lock rule is tested first and whatever the code is. A validation failure without a readable
// first reason falls through to the server's general message.
QString ApiException::userMessage(const Clock &clock) const {
    if (rule() == u"ACCOUNT_LOCKED") return lockMessage(clock);
    if (code_ == u"VALIDATION_FAILED") {
        if (const auto reason = firstReason(details_)) {
            const auto label = labelOf(reason->field);
            if (label && isValidatorRule(reason->rule) && !reason->message.isEmpty()) {
                const QString message = reason->message;
                // The label opens the sentence, so the message loses its capital: "Must be a UUID"
                // becomes the label, a colon and "must be a UUID".
                return (strings_->**label)() + QStringLiteral(": ") + message.left(1).toLower() + message.mid(1);
            }
            return reason->message;
        }
    }
    return serverMessage_;
}

// retryAfterSeconds wins when it is a finite number; otherwise lockedUntil is measured against
// `clock`. With neither readable, the text names no duration.
QString ApiException::lockMessage(const Clock &clock) const {
    std::optional<qint64> seconds;
    const QJsonValue retryAfter = details_.value(u"retryAfterSeconds");
    if (retryAfter.isDouble() && std::isfinite(retryAfter.toDouble())) {
        // toward zero, kept to a range any lock can take
        seconds = qint64(std::clamp(std::trunc(retryAfter.toDouble()), -1e12, 1e12));
    } else {
        const QJsonValue until = details_.value(u"lockedUntil");
        if (until.isString()) {
            // Whole seconds, cut toward zero: 90500 ms gives 90. An instant already past gives
            // zero or less, which ends up as one minute below.
            if (const auto at = parseInstant(until.toString())) seconds = clock.now().msecsTo(*at) / 1000;
        }
    }
    if (!seconds) return strings_->tooManyTriesLater();
    // Rounds up, so the cashier is not told to come back too early: 61 s gives 2 minutes, 120 s
    // gives 2, and 60 s or less, negatives included, gives 1.
    const qint64 minutes = *seconds > 60 ? (*seconds + 59) / 60 : 1;
    // The clamp above still allows about 1.7e10 minutes, more than a 32-bit int holds, hence this
    // second limit.
    const int shown = int(std::min<qint64>(minutes, std::numeric_limits<int>::max()));
    // The switch is at one hour: 3540 s is 59 minutes and takes the minutes text, 3541 s rounds up
    // to 60 and takes the other. Both are given the count in minutes.
    return shown > 59 ? strings_->tooManyTriesFor(shown) : strings_->tooManyTriesMinutes(shown);
}

// Builds and returns the exception; throwing it is left to the caller. A body without an "error"
// object becomes INTERNAL_ERROR with a general text, empty details and the correlation id passed
// in.
ApiException CoreApi::error(int status, const QJsonValue &body,
                            const std::optional<QString> &correlationId) const {
    const Strings &texts = strings();
    const QString serverError = texts.common().serverError();
    const QJsonObject root = body.toObject();
    if (!body.isObject() || !root.value(u"error").isObject())
        return ApiException(status, QStringLiteral("INTERNAL_ERROR"), serverError, {}, correlationId, &texts);

    const QJsonObject e = root.value(u"error").toObject();
    const QJsonObject details = e.value(u"details").toObject();
    if (details.value(u"rule") == QJsonValue(QStringLiteral("MODULE_DISABLED"))) {
        // after the current task, not inside the error path of the call
        QTimer::singleShot(0, client_.get(), [this] {
            if (onModuleDisabled) onModuleDisabled();
        });
    }
    const QJsonValue id = e.value(u"correlationId");
    // Each part falls back on its own: a missing code or message does not discard the other, and a
    // correlation id in the body is preferred to the one passed in.
    return ApiException(status, textOr(e, QLatin1StringView("code"), QStringLiteral("INTERNAL_ERROR")),
                        textOr(e, QLatin1StringView("message"), serverError), details,
                        id.isString() ? std::optional<QString>(id.toString()) : correlationId, &texts);
}

}  // namespace tolvu
