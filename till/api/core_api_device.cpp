// Sign-in and device calls: sessions are opened and closed here, and the till speaks as a
// device (device token, possibly at another base address). PIN sign-in, device profile and
// check-in code go outside the pipeline: no key, no retry, no refresh, no callbacks.

#include "till/api/core_api.h"
#include "till/api/http_date.h"
#include "till/core/json_read.h"

namespace tolvu {

// Replaces the session object instead of changing the old one, so whoever still holds the former
// pointer keeps the former tokens. The assignment comes after all three fields are read, so a read
// that throws leaves the current session in place. The returned value is a copy: tokens renewed
// later in the shared object do not show up in it.
Session CoreApi::accept(const QJsonObject &answer) {
    Session session;
    session.accessToken = json::text(answer, "accessToken");
    session.refreshToken = json::text(answer, "refreshToken");
    session.mustChangePassword = json::flag(answer, "mustChangePassword");
    session_ = std::make_shared<Session>(session);
    return session;
}

// A QCoro task runs at once up to its first suspension, so session_ is already empty when the
// caller gets the task back. Without a session nothing is sent.
QCoro::Task<void> CoreApi::logout() {
    // signed out here at once, whatever the server makes of it
    const std::shared_ptr<Session> old = std::move(session_);
    session_.reset();
    if (!old) co_return;
    Request request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/logout");
    request.body = jsonBody(JsonBody());
    // The token has to come from `old`, since session_ is empty by now. The request goes through
    // raw and its status is never looked at, so an expired token neither starts a refresh nor
    // raises an error.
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
    // The last argument turns auth off: no bearer token is needed before sign-in, and a 401 here
    // does not set off a token refresh.
    const Request request = pipelineCall("POST", QStringLiteral("/auth/login/second-factor"), body, false);
    const QJsonValue answer = co_await send(request);
    co_return accept(json::answerObject(answer, QStringLiteral("second-factor sign-in")));
}

QCoro::Task<QJsonObject> CoreApi::enrolSetup(QString challenge) {
    const Body body = jsonBody(OrderedJsonObject().insert(QStringLiteral("challenge"), challenge));
    const Request request = pipelineCall("POST", QStringLiteral("/auth/login/second-factor/setup"), body, false);
    const QJsonValue answer = co_await send(request);
    co_return json::answerObject(answer, QStringLiteral("second-factor set-up"));
}

QCoro::Task<QJsonObject> CoreApi::enrolConfirm(QString challenge, QString code) {
    const Body body = jsonBody(
        OrderedJsonObject().insert(QStringLiteral("challenge"), challenge).insert(QStringLiteral("code"), code));
    const Request request = pipelineCall("POST", QStringLiteral("/auth/login/second-factor/confirm"), body, false);
    const QJsonValue answer = co_await send(request);
    co_return json::answerObject(answer, QStringLiteral("second-factor confirmation"));
}

// judge and answerObject run before accept, so a refused PIN throws and leaves the present session
// as it was.
QCoro::Task<Session> CoreApi::pinLogin(QString deviceToken, QString pin, std::optional<QString> at) {
    Request request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/pin-login");
    request.body = jsonBody(OrderedJsonObject().insert(QStringLiteral("pin"), pin));
    request.base = std::move(at);
    request.deviceToken = std::move(deviceToken);
    // raw takes its request by value; the copy is wanted here because judge reads the same request
    // afterwards.
    const Answer answer = co_await raw(request);
    co_return accept(json::answerObject(judge(answer, request, Rules::direct), QStringLiteral("PIN sign-in")));
}

// `edge` picks only the route header. The address comes from `at` alone, so the caller passes the
// two as a matching pair.
QCoro::Task<QJsonObject> CoreApi::deviceMe(QString deviceToken, bool edge, std::optional<QString> at) {
    Request request;
    request.method = "GET";
    request.path = QStringLiteral("/devices/me");
    request.base = std::move(at);
    request.deviceToken = std::move(deviceToken);
    request.headers.append(std::pair<QByteArray, QByteArray>("X-Kaldro-Route", edge ? "EDGE" : "CLOUD"));
    const Answer answer = co_await raw(request);
    co_return json::answerObject(judge(answer, request, Rules::direct), QStringLiteral("device profile"));
}

QCoro::Task<DeviceAnswer> CoreApi::deviceGet(QString deviceToken) {
    Request request;
    request.method = "GET";
    request.path = QStringLiteral("/shift-qr/current");
    request.deviceToken = std::move(deviceToken);
    const Answer answer = co_await raw(request);
    DeviceAnswer out;
    // Judged first, so an error answer throws before its date is read. On a success, a missing or
    // unreadable date only leaves serverTime empty and the body is still returned.
    out.body = judge(answer, request, Rules::direct);
    out.serverTime = parseHttpDate(answer.date);
    co_return out;
}

// Does not touch session_ or keep the device token: the caller has to store it and hand it to the
// device calls.
QCoro::Task<DevicePairing> CoreApi::pairDevice(QString code) {
    const Body body = jsonBody(OrderedJsonObject()
                                   .insert(QStringLiteral("code"), code.trimmed())
                                   .insert(QStringLiteral("kind"), QStringLiteral("CHECKIN_POINT")));
    const Request request = pipelineCall("POST", QStringLiteral("/devices/pair"), body, false);
    const QJsonValue answer = co_await send(request);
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
    // Copied before the first suspension, so a logout or new sign-in during the exchange does not
    // affect this request.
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
    // toObject gives an empty object for any other kind of value, and a missing key gives
    // undefined, so the one isString check below covers every wrong shape. For example
    // {"user":{"id":7}} yields nothing, because the id is a number.
    const QJsonValue id = decoded->toObject().value(u"user").toObject().value(u"id");
    if (!id.isString()) co_return std::nullopt;
    co_return id.toString();
}

// The status is not examined: a 404 or 500 still counts as answered, and only an exception from
// raw gives false. No token is sent, so this works without a session.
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
