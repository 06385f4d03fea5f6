#pragma once
// CoreApi: the one REST client of the till. Standard headers, two 15 s time-outs (response
// head, then body), an idempotency key per state-changing call, one retry on a lost connection,
// one token refresh shared by every caller that meets a 401, gateway-down detection, and error
// answers turned into ApiException with a text for the cashier.
//
// Answers are JSON values; an empty body gives an undefined QJsonValue.

#include "till/api/pinned_client_io.h"
#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "ui_kit/connect/sign_in_flow.h"
#include "ui_kit/i18n/kaldro_language.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace tolvu {

class OperationKeys;
class Strings;

// The signed-in staff session. The token refresh renews the tokens in this same object.
struct Session {
    QString accessToken;
    QString refreshToken;
    bool mustChangePassword = false;
};

// The server answered with an error.
// Also what the shared sign-in flow reads of a server's refusal (a demanded password change).
class ApiException : public TillException, public kaldro::KaldroServerError {
public:
    // strings: the text table of the language current when the answer came (Russian when null).
    ApiException(int statusCode, QString code, QString message, QJsonObject details,
                 std::optional<QString> correlationId, const Strings *strings = nullptr);

    int statusCode() const override { return statusCode_; }
    QString code() const override { return code_; }
    // The server's message (the text form is what()).
    QString message() const override { return serverMessage_; }
    QJsonObject details() const override { return details_; }
    std::optional<QString> correlationId() const { return correlationId_; }
    const Strings &strings() const { return *strings_; }

    // details.rule when it is a text.
    std::optional<QString> rule() const;
    // What a screen shows: the lock message, a labelled validation reason, else the message.
    QString userMessage(const Clock &clock = Clock::system()) const;

private:
    QString lockMessage(const Clock &clock) const;

    int statusCode_;
    QString code_;
    QString serverMessage_;
    QJsonObject details_;
    std::optional<QString> correlationId_;
    const Strings *strings_;
};

// The server could not be reached (twice), or a gateway answered in its place.
class OfflineException : public TillException {
public:
    explicit OfflineException(QString cause);
    // The transport failure, or "HTTP " and the status of a gateway-down answer.
    QString cause() const { return cause_; }

private:
    QString cause_;
};

// A transport failure that is not the server being away: a certificate refused, a redirect
// refused, an address no client can use. Never retried.
class TransportError : public TillException {
public:
    TransportError(QNetworkReply::NetworkError error, QString description);
    QNetworkReply::NetworkError error() const { return error_; }

private:
    QNetworkReply::NetworkError error_;
};

// A raw request body (photos, files) with its media type.
struct FileBody {
    QByteArray bytes;
    QByteArray contentType;
};

// A JSON request body: any JSON value, ordered objects included.
class JsonBody {
public:
    JsonBody() : json_("{}") {}
    JsonBody(const QJsonObject &object);
    JsonBody(const QJsonArray &array);
    JsonBody(const QJsonValue &value);
    JsonBody(const OrderedJsonObject &object) : json_(object.toJson()) {}
    JsonBody(const OrderedJsonArray &array) : json_(array.toJson()) {}
    const QByteArray &json() const { return json_; }

private:
    QByteArray json_;
};

// Query parameters in the order they are sent.
using Query = QList<std::pair<QString, QString>>;

// A value (an id, a code) as one path segment: percent-encoded so that "/", "?", "#" and "%"
// cannot change the endpoint. Empty, "." and ".." are refused (FormatError), as no encoding keeps
// a server from reading them as path steps.
QString pathSegment(QStringView value);

// The device answer of deviceGet: the body and the server's clock from its "Date" header.
struct DeviceAnswer {
    QJsonValue body;
    std::optional<QDateTime> serverTime;
};

// The pairing answer of pairDevice.
struct DevicePairing {
    QJsonObject device;
    QString token;
};

// Made once and kept for the life of the process: a call in flight needs its client.
class CoreApi {
public:
    // pinnedFingerprint: the certificate accepted for the origin of serverUrl (a kept edge).
    // timers: how long the time-outs last (tests run them faster); must outlive the client.
    explicit CoreApi(QString serverUrl, std::optional<QString> pinnedFingerprint = std::nullopt,
                     const TimerFactory &timers = TimerFactory::system());
    ~CoreApi();
    CoreApi(const CoreApi &) = delete;
    CoreApi &operator=(const CoreApi &) = delete;

    QString serverUrl() const { return serverUrl_; }
    void setServerUrl(QString url) { serverUrl_ = std::move(url); }

    std::optional<QString> pinnedFingerprint() const;
    std::optional<CertificatePin> pin() const { return pin_; }
    // The one HTTP connection, for the sign-in client that must share its certificate rules.
    QNetworkAccessManager *client() const { return client_.get(); }
    // The edge certificate accepted from now on, for the origin of `forAddress` only.
    void setPinnedFingerprint(std::optional<QString> fingerprint, const QString &forAddress);

    std::shared_ptr<Session> session() const { return session_; }

    kaldro::KaldroLanguage *language() const { return language_; }
    void setLanguage(kaldro::KaldroLanguage *language) { language_ = language; }
    QString acceptLanguage() const;
    const Strings &strings() const;

    std::shared_ptr<OperationKeys> operationKeys() const { return operationKeys_; }
    void setOperationKeys(std::shared_ptr<OperationKeys> keys);

    // Told of every error answer of an ordinary call.
    std::function<void(const ApiException &)> onError;
    // Told that the server cannot be reached.
    std::function<void()> onOffline;
    // Told that the server refused the token refresh (the session is gone).
    std::function<void()> onSessionEnded;
    // Told, from the event loop, that the server reported a disabled module.
    std::function<void()> onModuleDisabled;

    // The verbs of the ordinary pipeline.
    QCoro::Task<QJsonValue> get(QString path, std::optional<Query> query = std::nullopt);
    // GET whose answer text comes back as it arrived, for a big reply read off the UI thread
    // (json::parse); failures are those of get.
    QCoro::Task<QByteArray> getText(QString path, std::optional<Query> query = std::nullopt);
    QCoro::Task<QJsonValue> post(QString path, JsonBody body = {}, std::optional<int> version = std::nullopt);
    QCoro::Task<QJsonValue> put(QString path, JsonBody body, std::optional<int> version = std::nullopt);
    QCoro::Task<QJsonValue> patch(QString path, JsonBody body, int version);
    // DELETE, with the empty JSON object as body.
    QCoro::Task<QJsonValue> del(QString path);
    QCoro::Task<QJsonValue> postFile(QString path, QByteArray bytes, QByteArray contentType);

    // GET, then the answer's "items" (absent: none), each read with `read` in the server's order;
    // an answer that is not an object, or one element that does not read, fails the whole list.
    // The text is parsed and read on a worker thread (lists of orders run long), a long one in
    // slices on several; `read` must be a plain record reader.
    template <typename T>
    QCoro::Task<QList<T>> getItems(QString path, std::optional<Query> query, T (*read)(const json::Object &)) {
        const QByteArray text = co_await getText(path, std::move(query));
        auto readAll = [text, path, read] {
            return json::listInSlices(json::answerObject(json::parse(text, path), path), "items", read);
        };
        co_return co_await onWorker(std::move(readAll));
    }
    QCoro::Task<QList<QJsonObject>> getItems(QString path, std::optional<Query> query = std::nullopt);

    // A money operation under its name: the key book's key as "Idempotency-Key" (and in the body
    // under keyField). Throws OperationRecorded when the server already has it.
    QCoro::Task<QJsonValue> postOnce(QString path, OrderedJsonObject body, QString operation,
                                     std::optional<QString> keyField = std::nullopt);
    // Several money operations in one call, each under its own name: their keys, opened in list
    // order (one already recorded stops the batch before anything is sent), go into the body
    // through `body`; the call itself goes under a fresh "Idempotency-Key". `accept` reads the
    // answer before any key is closed: an answer that does not read keeps them. Throws
    // OperationRecorded (the first name, the others with it) when the server has the batch.
    using BatchBody = std::function<OrderedJsonObject(const QStringList &keys)>;
    using AnswerCheck = std::function<void(const QJsonValue &answer)>;
    QCoro::Task<QJsonValue> postOnce(QString path, QStringList operations, BatchBody body, AnswerCheck accept);

    // Sign-in and device calls.
    Session accept(const QJsonObject &answer);
    QCoro::Task<void> logout();
    QCoro::Task<Session> loginWithCode(QString challenge, QString code);
    QCoro::Task<QJsonObject> enrolSetup(QString challenge);
    QCoro::Task<QJsonObject> enrolConfirm(QString challenge, QString code);
    QCoro::Task<Session> pinLogin(QString deviceToken, QString pin, std::optional<QString> at = std::nullopt);
    QCoro::Task<QJsonObject> deviceMe(QString deviceToken, bool edge, std::optional<QString> at = std::nullopt);
    QCoro::Task<DeviceAnswer> deviceGet(QString deviceToken);
    QCoro::Task<DevicePairing> pairDevice(QString code);
    // The user id the server at `base` sees for the current session; nothing on any failure.
    QCoro::Task<std::optional<QString>> userAt(QString base);
    // Whether the server at `base` gives any HTTP answer within 15 s.
    QCoro::Task<bool> answers(QString base);

private:
    struct Body {
        QByteArray bytes;
        QByteArray contentType;
    };
    // One request as the client sends it. `auth`: a call of the pipeline that carries the
    // session's bearer token and renews it on a 401 (the calls sent outside it give their
    // token or device token themselves).
    struct Request {
        QByteArray method;
        QString path;
        bool auth = false;
        std::optional<Body> body;
        std::optional<QString> base;
        std::optional<QString> deviceToken;
        QList<std::pair<QByteArray, QByteArray>> headers;
        std::optional<QString> idempotencyKey;
        std::optional<Query> query;
        std::optional<QString> token;
        std::optional<int> version;
        bool oneTimeout = false;  // one 15 s bound for the whole exchange
    };
    struct Answer {
        int status = 0;
        QByteArray body;
        std::optional<QString> correlationId;
        QByteArray date;
    };
    // What an answer is held to: the pipeline's rules (onOffline and onError are told, a success
    // must be JSON), the token refresh's (only 200 succeeds, onError is not told) or those of a
    // call sent outside the pipeline (no callback, a success whose body does not read is undefined).
    enum class Rules { pipeline, refresh, direct };

    // A call of the pipeline.
    static Request pipelineCall(QByteArray method, QString path, std::optional<Body> body = std::nullopt, bool auth = true);
    static Body jsonBody(const JsonBody &body);
    // Any JSON value (scalars too); an empty body is an undefined value; nothing when invalid.
    static std::optional<QJsonValue> decode(const QByteArray &body);
    // A gateway answered for the server: 502, 503 or 504 without an error object.
    static bool gatewayDown(int status, const std::optional<QJsonValue> &decoded);
    QCoro::Task<Answer> raw(Request request);
    QCoro::Task<QJsonValue> send(Request request);
    // send's exchange: the retries after a lost connection and a refused token, then the answer.
    QCoro::Task<Answer> exchange(Request request);
    // The verdict on an answer: its JSON value, or the failure it means.
    QJsonValue judge(const Answer &answer, const Request &request, Rules rules);
    QCoro::Task<QJsonValue> sendOnce(std::shared_ptr<OperationKeys> keys, QString path, QByteArray body,
                                     QStringList operations, std::optional<QString> key, AnswerCheck accept);
    QCoro::Task<bool> sharedRefresh();
    QCoro::Task<void> runRefresh(Completion<bool> outcome);
    QCoro::Task<bool> refreshOnce();

    // The error of an answer; schedules onModuleDisabled when the body says so.
    ApiException error(int status, const QJsonValue &body, const std::optional<QString> &correlationId) const;

    QString serverUrl_;
    std::optional<CertificatePin> pin_;
    std::shared_ptr<Session> session_;
    QPointer<kaldro::KaldroLanguage> language_;
    std::shared_ptr<OperationKeys> operationKeys_;
    std::optional<Completion<bool>> refresh_;
    const TimerFactory *timers_;
    std::unique_ptr<QNetworkAccessManager> client_;
};

}  // namespace tolvu
