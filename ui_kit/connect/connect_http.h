#pragma once
// The HTTP exchange of the way in (directory, network servers, phone sign-in), outside the
// till's REST client: no redirects followed, a time-out for the head and another for the
// body, every failure folded into the answer. Plus the few JSON readings these calls share.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kaldro::connect {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpCall {
    QByteArray method;  // "GET" or "POST"
    QUrl url;
    HeaderList headers;
    std::optional<QByteArray> body;
    std::chrono::milliseconds timeout{10000};  // for the head, then again for the body
    qint64 maxBody = -1;                       // a longer body counts as a failure
};

struct HttpAnswer {
    // No usable answer: not reached, cut off, out of time or over the size cap.
    bool failed = true;
    int status = 0;
    QByteArray body;
    HeaderList headers;

    QByteArray header(const QByteArray &name) const;
    // The body as a JSON object, or nothing for any other body (never an error).
    std::optional<QJsonObject> object() const;
};

// `co_await replyFinished(reply)`: resumes once the reply has finished, from the event loop and
// never inside the reply's own signals (QCoro 0.8 resumes inside finished(), where whatever the
// caller then does - drop its client and with it the manager and the reply, start the next
// call, end the task whose owner then goes - runs in the middle of Qt's own handling of the
// reply). Holds nothing, so the awaiter may be copied or destroyed twice harmlessly.
struct ReplyFinished {
    QNetworkReply *reply;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}
};
inline ReplyFinished replyFinished(QNetworkReply *reply) { return ReplyFinished{reply}; }

// Never throws for a network reason. The manager must outlive the call.
QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager *manager, HttpCall call);

// A manager that is released with deleteLater(): the last owner may go away inside one of
// its replies' signals.
std::shared_ptr<QNetworkAccessManager> makeManager();

// The one encoder of path segments from data, for every client: "/", "?" or "#" stay inside
// the segment, and "", "." and ".." (which would name another path) give nothing.
std::optional<QString> pathSegment(QStringView value);
QString withoutTrailingSlashes(QString text);
// The loopback name, 127.0.0.0/8 or ::1: this computer itself.
bool isLoopbackHost(const QString &host);
// Parses as an address with the given scheme and a host.
bool isAddressWith(const QString &text, QLatin1StringView scheme);

std::optional<QString> textOf(const QJsonObject &object, QLatin1StringView key);
// A text that is not blank after trimming, trimmed.
std::optional<QString> filledTextOf(const QJsonObject &object, QLatin1StringView key);
// The member when it is an object; an empty object otherwise.
QJsonObject objectOf(const QJsonObject &object, QLatin1StringView key);

}  // namespace kaldro::connect
