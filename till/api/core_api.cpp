/*
 * Carries the till's HTTP calls: the verbs build a Request, exchange sends it through raw with at
 * most one resend after a lost connection and one token refresh, and judge turns the answer into
 * JSON or an exception. Money posts add a layer on top: postOnce opens keys in operationKeys_
 * before sending, and sendOnce closes, marks or keeps them by how the server answered. session_,
 * refresh_ and operationKeys_ are shared by concurrent calls and may change while a call is
 * suspended, so code that needs the earlier value holds its own copy.
 */
#include "till/api/core_api.h"

#include "till/api/operation_keys.h"
#include "till/api/uuid.h"
#include "till/core/json_read.h"
#include "till/core/settings_store.h"
#include "till/i18n/strings.h"
#include "ui_kit/connect/connect_http.h"
#include "ui_kit/i18n/kaldro_language.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrl>

#include <chrono>

namespace tolvu {

// The key book's line of a send that ended in this failure, told here where the answers are known.
bool outcomeUnknown(const std::exception_ptr &failure) {
    // rethrow_exception must not be given a null pointer, and without a failure there is nothing
    // in doubt.
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &) {
        return false;
    } catch (const ApiException &e) {
        const int status = e.statusCode();
        // A 4xx is a definite refusal, so 422 gives false. 401, 408, 429 and statuses outside 4xx,
        // such as 500, give true. sendOnce closes its keys by the same list of statuses, so the
        // two conditions have to change together.
        return !(status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429);
    } catch (...) {
    }
    return true;
}


namespace {
using namespace std::chrono_literals;

// Applies to one raw send. exchange may send up to three times and refresh a token in between, so
// a whole call can last longer than this.
constexpr auto kTimeout = 15s;
const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");

QString encodeQuery(const Query &query) {
    QByteArray out;
    for (const auto &[key, value] : query) {
        if (!out.isEmpty()) out.append('&');
        // every reserved character encoded: a "+" must not arrive as a blank
        out.append(QUrl::toPercentEncoding(key)).append('=').append(QUrl::toPercentEncoding(value));
    }
    // A null QString makes QUrl::setQuery drop the query altogether, while an empty one would
    // leave a bare "?" on the address. The text is pure ASCII after percent-encoding, so Latin-1
    // loses nothing: q with "a+b c" becomes q=a%2Bb%20c.
    return out.isEmpty() ? QString() : QString::fromLatin1(out);
}

}  // namespace

// ---- failures ----

OfflineException::OfflineException(QString cause)
    : TillException(QStringLiteral("OfflineException(%1)").arg(cause)), cause_(std::move(cause)) {}

TransportError::TransportError(QNetworkReply::NetworkError error, QString description)
    : TillException(QStringLiteral("TransportError(%1)").arg(description)), error_(error) {}

// ---- bodies and paths ----

JsonBody::JsonBody(const QJsonObject &object) : json_(QJsonDocument(object).toJson(QJsonDocument::Compact)) {}
JsonBody::JsonBody(const QJsonArray &array) : json_(QJsonDocument(array).toJson(QJsonDocument::Compact)) {}
// QJsonDocument is built from an object or an array, so a bare value goes through a one-element
// array: 5 is first written as [5] and then cut down to 5.
JsonBody::JsonBody(const QJsonValue &value) : json_(OrderedJsonArray().append(value).toJson()) {
    json_ = json_.sliced(1, json_.size() - 2);  // the one element without its brackets
}

// Throws before any request exists when the value cannot be made into a segment, so a bad value
// never ends up addressing a different path.
QString pathSegment(QStringView value) {
    std::optional<QString> segment = kaldro::connect::pathSegment(value);
    if (!segment) throw FormatError(QStringLiteral("\"%1\" cannot stand as a path segment").arg(value));
    return std::move(*segment);
}

CoreApi::Body CoreApi::jsonBody(const JsonBody &body) { return Body{body.json(), kJsonType}; }

// Two results look alike but differ: an empty body gives an Undefined value, which counts as read,
// while nullopt means the body is not JSON. judge relies on this to accept an empty success and to
// reject an unreadable one.
std::optional<QJsonValue> CoreApi::decode(const QByteArray &body) {
    if (body.isEmpty()) return QJsonValue(QJsonValue::Undefined);
    // Only the first 64 bytes are looked at to choose the parser. An object behind more blanks
    // than that is still read, as the single element of the wrapped array below.
    const QByteArray start = body.left(64).trimmed();
    if (start.startsWith('{') || start.startsWith('[')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError) return std::nullopt;
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    // QJsonDocument reads only objects and arrays: a scalar is read as the one element of an array
    QByteArray wrapped;
    wrapped.reserve(body.size() + 2);
    wrapped.append('[').append(body).append(']');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    // The size check turns away text that is valid only because of the added brackets: "1,2" gives
    // two elements and a body of blanks gives none, and both return nullopt.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

// A 502, 503 or 504 counts as the server being away unless the body is an object with an "error"
// object inside. A 503 carrying {"error":{}} is therefore reported as an ApiException, and one
// with an HTML page as offline.
bool CoreApi::gatewayDown(int status, const std::optional<QJsonValue> &decoded) {
    if (status != 502 && status != 503 && status != 504) return false;
    return !(decoded && decoded->isObject() && decoded->toObject().value(u"error").isObject());
}

// ---- the client ----

CoreApi::CoreApi(QString serverUrl, std::optional<QString> pinnedFingerprint, const TimerFactory &timers)
    : serverUrl_(std::move(serverUrl)),
      operationKeys_(std::make_shared<OperationKeys>(std::make_shared<MemoryStore>())),
      timers_(&timers) {
    // The pin is bound to the server's address, so this relies on serverUrl_ having been set in
    // the initialiser list.
    if (pinnedFingerprint) pin_ = CertificatePin::forAddress(*pinnedFingerprint, QUrl(serverUrl_));
    // The callback reads pin_ when it is called, which lets setPinnedFingerprint change the pin
    // without building a new client. It captures this, so the client must not use it after this
    // object is gone.
    client_ = pinnedClient([this] { return pin_; });
}

CoreApi::~CoreApi() = default;

std::optional<QString> CoreApi::pinnedFingerprint() const {
    if (!pin_) return std::nullopt;
    return pin_->fingerprint;
}

// The pin belongs to forAddress, which need not be serverUrl_, since a Request can name another
// base. Passing no fingerprint removes the pin, and forAddress is then ignored.
void CoreApi::setPinnedFingerprint(std::optional<QString> fingerprint, const QString &forAddress) {
    if (fingerprint) {
        pin_ = CertificatePin::forAddress(std::move(*fingerprint), QUrl(forAddress));
    } else {
        pin_.reset();
    }
}

QString CoreApi::acceptLanguage() const { return language_ ? language_->acceptLanguage() : QStringLiteral("ru"); }

const Strings &CoreApi::strings() const { return stringsFor(language_ ? language_->value() : QString()); }

// A null book is ignored, so operationKeys_ stays usable. Money posts already under way keep the
// book they started with, because they hold their own pointer to it.
void CoreApi::setOperationKeys(std::shared_ptr<OperationKeys> keys) {
    if (keys) operationKeys_ = std::move(keys);
}

// Makes one send and judges nothing: an HTTP error status comes back as an ordinary Answer, and
// only a failure of the connection throws. It does not look at request.auth; the caller has to put
// the token in.
QCoro::Task<CoreApi::Answer> CoreApi::raw(Request request) {
    QUrl url(request.base.value_or(serverUrl_) + request.path);
    if (request.query) url.setQuery(encodeQuery(*request.query), QUrl::StrictMode);

    kaldro::connect::HttpCall call;
    call.method = request.method;
    call.url = url;
    call.headers = {{"Accept", "application/json"},
                    {"Accept-Language", acceptLanguage().toUtf8()},
                    {"X-Client", "kaldro-pos/0.1.0"}};
    if (request.body) call.headers.append({"Content-Type", request.body->contentType});
    if (request.token) call.headers.append({"Authorization", "Bearer " + request.token->toUtf8()});
    if (request.deviceToken) call.headers.append({"Authorization", "Device " + request.deviceToken->toUtf8()});
    if (request.idempotencyKey) call.headers.append({"Idempotency-Key", request.idempotencyKey->toUtf8()});
    // If-Match takes a quoted entity tag, so version 7 is sent as "7" with the quotes included.
    if (request.version) call.headers.append({"If-Match", '"' + QByteArray::number(*request.version) + '"'});
    call.headers.append(request.headers);
    if (request.body) call.body = request.body->bytes;
    call.timeout = kTimeout;
    call.oneTimeout = request.oneTimeout;
    // a redirect on the server's own origin is followed; the token never goes to another
    call.redirects = kaldro::connect::Redirects::sameOrigin;
    call.timers = timers_;
    // the client alone decides whether a request goes again (one retry after a lost connection)
    call.sentOnce = true;

    // This is the free function of the connect library, not CoreApi::exchange, which sits above
    // raw and calls it.
    const kaldro::connect::HttpAnswer reply = co_await kaldro::connect::exchange(client_.get(), std::move(call));
    // The two failures are kept apart because exchange sends again after an OfflineException,
    // while a TransportError goes straight to the caller.
    if (reply.serverAway()) throw OfflineException(reply.cause);
    if (reply.failed()) throw TransportError(reply.error, reply.cause);

    Answer answer;
    answer.status = reply.status;
    answer.body = reply.body;
    const QByteArray correlation = reply.header("x-correlation-id");
    if (!correlation.isNull()) answer.correlationId = QString::fromUtf8(correlation);
    answer.date = reply.header("date");
    co_return answer;
}

CoreApi::Request CoreApi::pipelineCall(QByteArray method, QString path, std::optional<Body> body, bool auth) {
    Request request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.auth = auth;
    request.body = std::move(body);
    return request;
}

QCoro::Task<QJsonValue> CoreApi::send(Request request) {
    const Answer answer = co_await exchange(request);
    co_return judge(answer, request, Rules::pipeline);
}

// Skips decode for a success, so a body that is not JSON can be returned where send would throw a
// FormatError.
QCoro::Task<QByteArray> CoreApi::getText(QString path, std::optional<Query> query) {
    Request request = pipelineCall("GET", std::move(path));
    request.query = std::move(query);
    const Answer answer = co_await exchange(request);
    // a success is handed on unread; anything else fails as it would for get
    if (answer.status < 400) co_return answer.body;
    // With a status of 400 or more, judge leaves by an exception on either of its paths, so the
    // return below is not reached.
    judge(answer, request, Rules::pipeline);
    co_return QByteArray();
}

// The request is taken by value because the coroutine changes it and needs it across suspensions.
// sentAgain and refreshed are each set once and never cleared, which bounds the loop at three
// sends: for example one lost, one answered 401, and one with the renewed token.
QCoro::Task<CoreApi::Answer> CoreApi::exchange(Request request) {
    // one key for the whole call, its retries included
    if (request.method == "GET") {
        request.idempotencyKey.reset();
    } else if (!request.idempotencyKey) {
        request.idempotencyKey = uuidV7();
    }

    bool sentAgain = false;
    bool refreshed = false;
    Answer answer;
    for (;;) {
        std::optional<QString> token;
        // Read again on each pass, so the send after a refresh or a new sign-in carries the
        // current token.
        if (request.auth && session_) token = session_->accessToken;
        Request attempt = request;
        attempt.token = token;
        bool lost = false;
        try {
            answer = co_await raw(std::move(attempt));
        } catch (const OfflineException &) {
            if (sentAgain) {
                if (onOffline) onOffline();
                throw;
            }
            lost = true;
        }
        if (lost) {
            sentAgain = true;  // at once, with the same key
            continue;
        }
        if (answer.status != 401) break;
        // A second 401 after a renewal, or a 401 with no session left, is handed back as the
        // answer, and judge then turns it into an ApiException.
        if (!request.auth || refreshed || !session_) break;
        // a caller that meets a 401 after another renewed the token just goes again
        if (token && session_->accessToken == *token) {
            const bool renewed = co_await sharedRefresh();
            // The refresh was refused, so the 401 stands. A refresh that fails in another way
            // throws out of sharedRefresh and ends this call with that failure instead.
            if (!renewed) break;
        }
        refreshed = true;
    }
    co_return answer;
}

// The rules decide what counts as success and who is told: refresh accepts 200 alone, the others
// anything below 400, and onError is called under pipeline only. The gateway test comes first, as
// a 502 without an error object would otherwise become an ApiException.
QJsonValue CoreApi::judge(const Answer &answer, const Request &request, Rules rules) {
    const std::optional<QJsonValue> decoded = decode(answer.body);
    if (gatewayDown(answer.status, decoded)) {
        if (rules != Rules::direct && onOffline) onOffline();
        throw OfflineException(QStringLiteral("HTTP %1").arg(answer.status));
    }
    if (rules == Rules::refresh ? answer.status == 200 : answer.status < 400) {
        if (decoded) return *decoded;
        // Outside the pipeline an unreadable success becomes Undefined and the caller has to check
        // it, as refreshOnce does with isObject.
        if (rules != Rules::pipeline) return QJsonValue(QJsonValue::Undefined);
        throw FormatError(QStringLiteral("the answer to %1 %2 is not JSON").arg(request.method, request.path));
    }
    // a body that does not read is no error object to report
    const ApiException failure =
        error(answer.status, decoded.value_or(QJsonValue(QJsonValue::Undefined)), answer.correlationId);
    if (decoded && rules == Rules::pipeline && onError) onError(failure);
    throw failure;
}

// Lets calls that meet an expired token together share one refresh: the first starts it and the
// rest wait on the same Completion, so the refresh token is not spent twice at once.
QCoro::Task<bool> CoreApi::sharedRefresh() {
    std::optional<Completion<bool>> pending = refresh_;
    if (!pending) {
        Completion<bool> outcome;
        // Stored before runRefresh starts, because that coroutine can run to its end at once, for
        // example with no session. Stored afterwards, a finished Completion would stay in refresh_
        // and be given to later callers.
        refresh_ = outcome;
        pending = outcome;
        fireAndForget(runRefresh(outcome));
    }
    co_return co_await pending->wait();
}

// Catches whatever refreshOnce throws and passes it on through outcome. Nobody awaits this
// coroutine itself, so an exception that escaped would leave the waiting calls without a result.
QCoro::Task<void> CoreApi::runRefresh(Completion<bool> outcome) {
    bool renewed = false;
    std::exception_ptr failure;
    try {
        renewed = co_await refreshOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    refresh_.reset();  // the next expired token starts a refresh of its own
    if (failure) {
        outcome.fail(failure);
    } else {
        outcome.complete(renewed);
    }
}

// Returns false when there is no session or the server refuses the token, true when the tokens
// were renewed, and throws otherwise. The local pointer keeps the session alive and identifies it
// if session_ is replaced during the send.
QCoro::Task<bool> CoreApi::refreshOnce() {
    const std::shared_ptr<Session> session = session_;
    if (!session) co_return false;
    const Request request = pipelineCall("POST", QStringLiteral("/auth/refresh"),
                                 jsonBody(OrderedJsonObject().insert(QStringLiteral("refreshToken"), session->refreshToken)),
                                 false);
    // Goes through raw and not exchange, since a 401 there would ask for another refresh and wait
    // on the very one that is running.
    const Answer answer = co_await raw(request);

    if (answer.status == 400 || answer.status == 401) {
        // a refusal that comes after another sign-in concerns a session already gone
        if (session_ == session) {
            session_.reset();
            if (onSessionEnded) onSessionEnded();
        }
        co_return false;
    }
    const QJsonValue value = judge(answer, request, Rules::refresh);
    if (!value.isObject()) throw FormatError(QStringLiteral("the token refresh answer is not an object"));
    const json::Object tokens(value.toObject());
    // Both tokens are read before either is stored, so a failure while reading leaves the old pair
    // intact.
    QString access = json::text(tokens, "accessToken");
    QString refresh = json::text(tokens, "refreshToken");
    // Written to the session that asked, not to session_, so a sign-in that happened meanwhile
    // keeps its own tokens.
    session->accessToken = std::move(access);
    session->refreshToken = std::move(refresh);
    co_return true;
}

// ---- verbs ----

QCoro::Task<QJsonValue> CoreApi::get(QString path, std::optional<Query> query) {
    Request request = pipelineCall("GET", std::move(path));
    request.query = std::move(query);
    return send(std::move(request));
}

QCoro::Task<QJsonValue> CoreApi::post(QString path, JsonBody body, std::optional<int> version) {
    Request request = pipelineCall("POST", std::move(path), jsonBody(body));
    request.version = version;
    return send(std::move(request));
}

QCoro::Task<QJsonValue> CoreApi::put(QString path, JsonBody body, std::optional<int> version) {
    Request request = pipelineCall("PUT", std::move(path), jsonBody(body));
    request.version = version;
    return send(std::move(request));
}

// The version is required here, unlike in post and put, so a PATCH always carries If-Match.
QCoro::Task<QJsonValue> CoreApi::patch(QString path, JsonBody body, int version) {
    Request request = pipelineCall("PATCH", std::move(path), jsonBody(body));
    request.version = version;
    return send(std::move(request));
}

QCoro::Task<QJsonValue> CoreApi::del(QString path) {
    return send(pipelineCall("DELETE", std::move(path), jsonBody(JsonBody())));
}

QCoro::Task<QJsonValue> CoreApi::postFile(QString path, QByteArray bytes, QByteArray contentType) {
    return send(pipelineCall("POST", std::move(path), Body{std::move(bytes), std::move(contentType)}));
}

QCoro::Task<QList<QJsonObject>> CoreApi::getItems(QString path, std::optional<Query> query) {
    // path is copied and not moved because answerObject still needs it afterwards.
    const QJsonValue answer = co_await get(path, std::move(query));
    co_return json::qtObjects(json::answerObject(answer, path), "items");
}

// ---- money operations ----

QCoro::Task<QJsonValue> CoreApi::postOnce(QString path, OrderedJsonObject body, QString operation,
                                          std::optional<QString> keyField) {
    // Held for the whole call, so the key is closed in the book it was opened in even if
    // setOperationKeys swaps the book during the send.
    const std::shared_ptr<OperationKeys> keys = operationKeys_;
    const QString key = co_await keys->open(operation);
    // The same key goes into the body and into the Idempotency-Key header.
    if (keyField) body.insert(*keyField, key);
    const QStringList operations(operation);
    const AnswerCheck anyAnswer;
    co_return co_await sendOnce(keys, std::move(path), body.toJson(), operations, key, anyAnswer);
}

QCoro::Task<QJsonValue> CoreApi::postOnce(QString path, QStringList operations, BatchBody body, AnswerCheck accept) {
    const std::shared_ptr<OperationKeys> keys = operationKeys_;
    // one at a time, in list order: one already recorded stops the batch before anything is sent
    QStringList opened;
    for (const QString &operation : operations) opened.append(co_await keys->open(operation));
    // The keys are passed in the order of operations, so opened[i] belongs to operations[i] when
    // the body is built.
    const QByteArray json = body(opened).toJson();
    // No single key stands for the batch, so nullopt lets exchange make a fresh header key for
    // this send. The operations are identified by their own keys in the body.
    co_return co_await sendOnce(keys, std::move(path), json, std::move(operations), std::nullopt, std::move(accept));
}

// Settles the keys by the result: closed after a success or a refusal, marked recorded when the
// server already knows them, and kept when the outcome is open. The list must name at least one
// operation, as first() is used below.
QCoro::Task<QJsonValue> CoreApi::sendOnce(std::shared_ptr<OperationKeys> keys, QString path, QByteArray body,
                                          QStringList operations, std::optional<QString> key, AnswerCheck accept) {
    // co_await is not allowed inside a catch handler, so the handler only notes the outcome and
    // the key book is updated after it. Failures other than ApiException, such as a lost
    // connection, pass straight through and leave the keys open.
    enum class Outcome { keep, recorded, refused };
    Outcome outcome = Outcome::keep;
    std::exception_ptr failure;
    std::optional<QJsonObject> recordedAnswer;
    try {
        Request request = pipelineCall("POST", std::move(path), Body{std::move(body), kJsonType});
        request.idempotencyKey = key;
        QJsonValue answer = co_await send(std::move(request));
        // an answer that does not read keeps the keys: a repeat is then recognised by the server
        if (accept) accept(answer);
        for (const QString &operation : operations) {
            try {
                co_await keys->close(operation);
            } catch (const TillException &) {
                // the server has the operation: reporting it failed would have the cashier repeat
                // it; a key left in the book only makes a repeat of this name "already recorded"
            }
        }
        co_return answer;
    } catch (const ApiException &e) {
        failure = std::current_exception();
        const int status = e.statusCode();
        // Tested before the status, because a reused key answered with a 4xx would otherwise count
        // as refused and its key would be closed.
        if (e.code() == u"IDEMPOTENCY_KEY_REUSED") {
            outcome = Outcome::recorded;
            const QJsonValue recorded = e.details().value(u"recorded");
            if (recorded.isObject()) recordedAnswer = recorded.toObject();
        } else if (status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429) {
            outcome = Outcome::refused;
        }
    }
    if (outcome == Outcome::recorded) {
        for (const QString &operation : operations) co_await keys->recorded(operation);
        throw OperationRecorded(operations.first(), keys, operations.mid(1), recordedAnswer);
    }
    // refused: the server did not take it, so the next attempt is a new operation
    if (outcome == Outcome::refused)
        for (const QString &operation : operations) co_await keys->close(operation);
    // Reached for a refusal and for an open outcome such as 500 or 401. In the second case the
    // keys are still in the book.
    std::rethrow_exception(failure);
}

}  // namespace tolvu
