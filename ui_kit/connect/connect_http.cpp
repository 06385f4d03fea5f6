#include "ui_kit/connect/connect_http.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace kaldro::connect {

namespace {

// What a reply's error says of the exchange: nothing (the status speaks), the server is away,
// or a refusal that another try would meet again.
HttpFailure failureOf(QNetworkReply::NetworkError error, bool hasStatus) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::UnknownProxyError:
        case QNetworkReply::ProtocolFailure:
        // Qt wanted to send a `sentOnce` body again: the connection was lost under it
        case QNetworkReply::ContentReSendError:
            return HttpFailure::unreachable;
        // Qt also names a plain HTTP 400 answer "invalid operation": with a status, it is an answer
        case QNetworkReply::ProtocolInvalidOperationError:
            return hasStatus ? HttpFailure::none : HttpFailure::refused;
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::ProtocolUnknownError:
            return HttpFailure::refused;
        default:
            // an HTTP status carries the rest; without one nothing usable came
            return hasStatus ? HttpFailure::none : HttpFailure::refused;
    }
}

// A body that can be read once and never rewound. Qt's HTTP layer sends a request again by
// itself when its connection is reset after the request went out (even a POST); it must
// rewind the body to do so, and with this one it cannot, so the reply fails instead.
class BodyReadOnce : public QIODevice {
public:
    explicit BodyReadOnce(QByteArray bytes) : bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return bytes_.size() - read_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, bytes_.size() - read_);
        if (n <= 0) return 0;
        std::memcpy(data, bytes_.constData() + read_, size_t(n));
        read_ += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 read_ = 0;
};

HttpAnswer failedWith(HttpFailure kind, QNetworkReply::NetworkError error, QString cause) {
    HttpAnswer answer;
    answer.failure = kind;
    answer.error = error;
    answer.cause = std::move(cause);
    return answer;
}

QString seconds(std::chrono::milliseconds interval) {
    return QString::number(std::chrono::duration<double>(interval).count());
}

// Qt's stack now and then reports a connection cut after the head as a complete answer with
// an empty or half body. (Qt drops the length of a body it decompressed.)
bool cutShort(const QNetworkReply &reply, int status, qsizetype received) {
    if (status == 204 || status == 304) return false;
    bool sized = false;
    const qint64 length = reply.rawHeader("content-length").trimmed().toLongLong(&sized);
    const QByteArray encoding = reply.rawHeader("content-encoding").trimmed().toLower();
    return sized && (encoding.isEmpty() || encoding == "identity") && received != length;
}

}  // namespace

QByteArray HttpAnswer::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

std::optional<QJsonObject> HttpAnswer::object() const {
    QJsonParseError error;
    // QJsonDocument takes only UTF-8 and refuses invalid sequences.
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

bool ReplyFinished::await_ready() const noexcept {
    return reply->isFinished();
}

void ReplyFinished::await_suspend(std::coroutine_handle<> waiter) const {
    // queued: after every slot of finished() has run; one shot: a later emission resumes nothing.
    // A reply deleted before its turn (its manager gone) takes the resumption with it.
    QObject::connect(reply, &QNetworkReply::finished, reply, [waiter] { waiter.resume(); },
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager *manager, HttpCall call) {
    // the client gone with its owner: nobody answers
    if (!manager) co_return failedWith(HttpFailure::unreachable, QNetworkReply::UnknownNetworkError, "no HTTP client");
    if (!call.url.isValid() || call.url.host().isEmpty())
        co_return failedWith(HttpFailure::refused, QNetworkReply::ProtocolUnknownError,
                          QStringLiteral("\"%1\" is no address to send to").arg(call.url.toString()));

    QNetworkRequest request(call.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, call.redirects == Redirects::sameOrigin
                                                                       ? QNetworkRequest::SameOriginRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : call.headers) request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (call.sentOnce) {
        // a GET too: with no body to rewind Qt would send it again
        const QByteArray bytes = call.body.value_or(QByteArray());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        auto *body = new BodyReadOnce(bytes);
        if (call.method == "POST") {
            reply = manager->post(request, body);
        } else if (call.method == "PUT") {
            reply = manager->put(request, body);
        } else {
            reply = manager->sendCustomRequest(request, call.method, body);
        }
        body->setParent(reply);
    } else if (!call.body) {
        reply = call.method == "GET" ? manager->get(request) : manager->sendCustomRequest(request, call.method);
    } else if (call.method == "POST") {
        reply = manager->post(request, *call.body);
    } else if (call.method == "PUT") {
        reply = manager->put(request, *call.body);
    } else {
        reply = manager->sendCustomRequest(request, call.method, *call.body);
    }

    // Our own bound, not Qt's transfer time-out (that one only measures silence): one budget
    // until the head arrives, a fresh one for the body; one timer serves both.
    const TimerFactory &timers = call.timers ? *call.timers : TimerFactory::system();
    QTimer *deadline = timers.timer(call.timeout, reply, true);
    std::optional<QString> expired;
    bool tooLarge = false;
    bool headSeen = false;
    QObject::connect(deadline, &QTimer::timeout, reply, [&, reply] {
        if (reply->isFinished()) return;  // finished, its resumption on its way
        const QString limit = seconds(call.timeout);
        if (call.oneTimeout) {
            expired = QStringLiteral("no answer within %1 s").arg(limit);
        } else {
            expired = headSeen ? QStringLiteral("no response body within %1 s").arg(limit)
                               : QStringLiteral("no response head within %1 s").arg(limit);
        }
        reply->abort();
    });
    if (!call.oneTimeout) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, deadline, [&, deadline] {
            if (headSeen) return;
            headSeen = true;
            deadline->start();  // the body's own budget
        });
    }
    if (call.maxBody >= 0) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, deadline, [&, reply](qint64 received) {
            if (received <= call.maxBody || tooLarge) return;
            tooLarge = true;
            reply->abort();
        });
    }
    deadline->start();

    co_await replyFinished(reply);
    // takes every connection that reaches into this frame with it
    delete deadline;
    // released later, never here: Qt may still be handling the reply
    reply->deleteLater();

    if (expired) co_return failedWith(HttpFailure::timedOut, QNetworkReply::TimeoutError, *expired);
    const auto over = [&call] {
        return failedWith(HttpFailure::tooLarge, QNetworkReply::UnknownContentError,
                          QStringLiteral("the answer is longer than %1 bytes").arg(call.maxBody));
    };
    if (tooLarge) co_return over();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const HttpFailure kind = failureOf(reply->error(), status.isValid());
    if (kind != HttpFailure::none) co_return failedWith(kind, reply->error(), reply->errorString());

    HttpAnswer answer;
    answer.failure = HttpFailure::none;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    if (call.maxBody >= 0 && answer.body.size() > call.maxBody) co_return over();
    if (cutShort(*reply, answer.status, answer.body.size()))
        co_return failedWith(HttpFailure::cutShort, QNetworkReply::RemoteHostClosedError,
                          QStringLiteral("the connection closed before the whole answer arrived"));
    co_return answer;
}

QCoro::Task<std::optional<QByteArray>> downloadLogo(QNetworkAccessManager *manager, std::optional<QString> address,
                                                    std::chrono::milliseconds timeout) {
    if (!address || !isAddressWith(*address, QLatin1StringView("https"))) co_return std::nullopt;
    HttpCall call;
    call.method = "GET";
    call.url = QUrl(*address);
    call.timeout = timeout;
    call.maxBody = kMaxLogoBytes;
    const HttpAnswer answer = co_await exchange(manager, std::move(call));
    if (answer.failed() || answer.status != 200 || answer.body.isEmpty()) co_return std::nullopt;
    co_return answer.body;
}

std::optional<QByteArray> logoFromBase64(const QString &text) {
    constexpr qsizetype kMaxText = (kMaxLogoBytes + 2) / 3 * 4;
    if (text.size() > kMaxText) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxLogoBytes) return std::nullopt;
    return std::move(*decoded);
}

std::shared_ptr<QNetworkAccessManager> makeManager() {
    return std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager,
                                                  [](QNetworkAccessManager *manager) { manager->deleteLater(); });
}

std::optional<QString> pathSegment(QStringView value) {
    if (value.isEmpty() || value == u"." || value == u"..") return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(value.toString()));
}

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(u'/')) text.chop(1);
    return text;
}

bool isLoopbackHost(const QString &host) {
    if (host == u"localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAddressWith(const QString &text, QLatin1StringView scheme) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == scheme && !url.host().isEmpty();
}

std::optional<QString> textOf(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<QString> filledTextOf(const QJsonObject &object, QLatin1StringView key) {
    const auto text = textOf(object, key);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text->trimmed();
}

QJsonObject objectOf(const QJsonObject &object, QLatin1StringView key) {
    return object.value(key).toObject();
}

}  // namespace kaldro::connect
