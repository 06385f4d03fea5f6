#include "ui_kit/connect/connect_http.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kaldro::connect {

namespace {

// The errors that mean the exchange itself broke down; the others carry an HTTP status.
bool isTransportError(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolInvalidOperationError;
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

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager *manager, HttpCall call) {
    HttpAnswer answer;
    if (!manager || !call.url.isValid() || call.url.host().isEmpty()) co_return answer;

    QNetworkRequest request(call.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : call.headers) request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (call.method == "GET") {
        reply = manager->get(request);
    } else if (call.method == "POST") {
        reply = manager->post(request, call.body.value_or(QByteArray()));
    } else {
        reply = manager->sendCustomRequest(request, call.method, call.body.value_or(QByteArray()));
    }

    // Two budgets: one until the head arrives, a fresh one for the body.
    bool outOfTime = false;
    bool tooLarge = false;
    bool headSeen = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &outOfTime] {
        outOfTime = true;
        reply->abort();
    });
    const int budget = static_cast<int>(call.timeout.count());
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, [&timer, &headSeen, budget] {
        if (headSeen) return;
        headSeen = true;
        timer.start(budget);
    });
    if (call.maxBody >= 0) {
        const qint64 cap = call.maxBody;
        QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, [reply, &tooLarge, cap](qint64 received) {
            if (received <= cap || tooLarge) return;
            tooLarge = true;
            reply->abort();
        });
    }
    timer.start(budget);

    co_await reply;
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.failed = outOfTime || tooLarge || !status.isValid() || isTransportError(reply->error());
    if (!answer.failed) {
        answer.status = status.toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        if (call.maxBody >= 0 && answer.body.size() > call.maxBody) answer = HttpAnswer{};
    }
    reply->deleteLater();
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
    if (answer.failed || answer.status != 200 || answer.body.isEmpty()) co_return std::nullopt;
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

QString pathSegment(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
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
