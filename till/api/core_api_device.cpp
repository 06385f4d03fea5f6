// Sign-in and device calls: sessions are opened and closed here, and the till speaks as a
// device (device token, possibly at another base address). PIN sign-in, device profile and
// check-in code go outside the pipeline: no key, no retry, no refresh, no callbacks.

#include "till/api/core_api.h"
#include "till/api/http_date.h"
#include "till/core/json_read.h"

namespace tolvu {

QJsonValue CoreApi::deviceAnswer(const Answer &answer) const {
    const std::optional<QJsonValue> decoded = decode(answer.body);
    // the caller decides what an unreachable server means here: onOffline is not told
    if (gatewayDown(answer.status, decoded)) throw OfflineException(QStringLiteral("HTTP %1").arg(answer.status));
    const QJsonValue value = decoded.value_or(QJsonValue(QJsonValue::Undefined));
    if (answer.status < 400) return value;
    throw error(answer.status, value, answer.correlationId);
}

Session CoreApi::accept(const QJsonObject &answer) {
    Session session;
    session.accessToken = json::text(answer, "accessToken");
    session.refreshToken = json::text(answer, "refreshToken");
    session.mustChangePassword = json::flag(answer, "mustChangePassword");
    session_ = std::make_shared<Session>(session);
    return session;
}

QCoro::Task<void> CoreApi::logout() {
    // signed out here at once, whatever the server makes of it
    const std::shared_ptr<Session> old = std::move(session_);
    session_.reset();
    if (!old) co_return;
    Request request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/logout");
    request.body = jsonBody(JsonBody());
    request.token = old->accessToken;
    try {
        co_await raw(std::move(request));
    } catch (...) {
        // a till that cannot reach the server still signs out
    }
}

QCoro::Task<Session> CoreApi::loginWithCode(QString challenge, QString code) {
    const Body body = jsonBody(
        OrderedJsonObject().insert(QStringLiteral("challenge"), challenge).insert(QStringLiteral("code"), code));
    const QJsonValue answer = co_await send("POST", QStringLiteral("/auth/login/second-factor"), false, body);
    co_return accept(json::answerObject(answer, QStringLiteral("second-factor sign-in")));
}

QCoro::Task<QJsonObject> CoreApi::enrolSetup(QString challenge) {
    const Body body = jsonBody(OrderedJsonObject().insert(QStringLiteral("challenge"), challenge));
    const QJsonValue answer = co_await send("POST", QStringLiteral("/auth/login/second-factor/setup"), false, body);
    co_return json::answerObject(answer, QStringLiteral("second-factor set-up"));
}

QCoro::Task<QJsonObject> CoreApi::enrolConfirm(QString challenge, QString code) {
    const Body body = jsonBody(
        OrderedJsonObject().insert(QStringLiteral("challenge"), challenge).insert(QStringLiteral("code"), code));
    const QJsonValue answer = co_await send("POST", QStringLiteral("/auth/login/second-factor/confirm"), false, body);
    co_return json::answerObject(answer, QStringLiteral("second-factor confirmation"));
}

QCoro::Task<Session> CoreApi::pinLogin(QString deviceToken, QString pin, std::optional<QString> at) {
    Request request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/pin-login");
    request.body = jsonBody(OrderedJsonObject().insert(QStringLiteral("pin"), pin));
    request.base = std::move(at);
    request.deviceToken = std::move(deviceToken);
    const Answer answer = co_await raw(std::move(request));
    co_return accept(json::answerObject(deviceAnswer(answer), QStringLiteral("PIN sign-in")));
}

QCoro::Task<QJsonObject> CoreApi::deviceMe(QString deviceToken, bool edge, std::optional<QString> at) {
    Request request;
    request.method = "GET";
    request.path = QStringLiteral("/devices/me");
    request.base = std::move(at);
    request.deviceToken = std::move(deviceToken);
    request.headers.append(std::pair<QByteArray, QByteArray>("X-Kaldro-Route", edge ? "EDGE" : "CLOUD"));
    const Answer answer = co_await raw(std::move(request));
    co_return json::answerObject(deviceAnswer(answer), QStringLiteral("device profile"));
}

QCoro::Task<DeviceAnswer> CoreApi::deviceGet(QString deviceToken) {
    Request request;
    request.method = "GET";
    request.path = QStringLiteral("/shift-qr/current");
    request.deviceToken = std::move(deviceToken);
    const Answer answer = co_await raw(std::move(request));
    DeviceAnswer out;
    out.body = deviceAnswer(answer);
    out.serverTime = parseHttpDate(answer.date);
    co_return out;
}

QCoro::Task<DevicePairing> CoreApi::pairDevice(QString code) {
    const Body body = jsonBody(OrderedJsonObject()
                                   .insert(QStringLiteral("code"), code.trimmed())
                                   .insert(QStringLiteral("kind"), QStringLiteral("CHECKIN_POINT")));
    const QJsonValue answer = co_await send("POST", QStringLiteral("/devices/pair"), false, body);
    const QJsonObject o = json::answerObject(answer, QStringLiteral("pairing"));
    DevicePairing pairing;
    pairing.token = json::text(o, "deviceToken");
    pairing.device = json::object(o, "device").toQJsonObject();
    co_return pairing;
}

QCoro::Task<std::optional<QString>> CoreApi::userAt(QString base) {
    if (!session_ || session_->accessToken.isEmpty()) co_return std::nullopt;
    Request request;
    request.method = "GET";
    request.path = QStringLiteral("/me");
    request.base = std::move(base);
    request.token = session_->accessToken;
    request.oneTimeout = true;
    Answer answer;
    bool failed = false;
    try {
        answer = co_await raw(std::move(request));
    } catch (...) {
        failed = true;  // a silent edge has no user
    }
    if (failed || answer.status != 200) co_return std::nullopt;
    const std::optional<QJsonValue> decoded = decode(answer.body);
    if (!decoded) co_return std::nullopt;
    const QJsonValue id = decoded->toObject().value(u"user").toObject().value(u"id");
    if (!id.isString()) co_return std::nullopt;
    co_return id.toString();
}

QCoro::Task<bool> CoreApi::answers(QString base) {
    Request request;
    request.method = "GET";
    request.path = QStringLiteral("/health");
    request.base = std::move(base);
    request.oneTimeout = true;
    bool answered = true;
    try {
        co_await raw(std::move(request));
    } catch (...) {
        answered = false;
    }
    co_return answered;
}

}  // namespace tolvu
