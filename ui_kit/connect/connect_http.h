#pragma once
// The one HTTP exchange of the program: the till's REST client and the way in (directory,
// network servers, phone sign-in, updates) all send through it. No cookies, redirects refused
// (or kept on their origin where a caller asks), a time-out for the head and another for the
// body, a body shorter than its head announced or longer than the caller's cap is no answer,
// and every failure folded into the answer with its kind. Plus the few JSON readings the
// calls of the way in share.

#include "ui_kit/core/timer_factory.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kaldro::connect {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

enum class Redirects {
    refused,     // a 3xx comes back as the answer
    sameOrigin,  // followed on the same origin; one to another origin is `HttpFailure::refused`
};

enum class HttpFailure {
    none,         // an HTTP answer, whatever its status
    unreachable,  // refused, reset, name not found, protocol failure: the server is away
    timedOut,     // no head, or no whole body, in time
    cutShort,     // the connection ended before the body its head announced
    tooLarge,     // the body passed the caller's cap
    refused,      // a certificate, a redirect or an address refused: going again changes nothing
};

struct HttpCall {
    QByteArray method;  // "GET", "POST", "PUT", "PATCH", "DELETE"
    QUrl url;
    HeaderList headers;  // in order; a later one replaces an earlier one of the same name
    std::optional<QByteArray> body;
    std::chrono::milliseconds timeout{10000};  // for the head, then again for the body
    qint64 maxBody = -1;                       // a longer body counts as a failure
    Redirects redirects = Redirects::refused;
    bool oneTimeout = false;                  // `timeout` bounds the whole exchange instead
    const TimerFactory *timers = nullptr;     // how long the time-out really lasts; system when none
    // Qt sends the request once only: after a connection reset it would quietly send it again,
    // so a reset is `HttpFailure::unreachable` and the caller decides whether to go again.
    bool sentOnce = false;
};

struct HttpAnswer {
    HttpFailure failure = HttpFailure::unreachable;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;  // Qt's, for a failure
    QString cause;                                               // a failure in words
    int status = 0;
    QByteArray body;
    HeaderList headers;

    // No usable answer: not reached, cut off, out of time, over the size cap or refused.
    bool failed() const { return failure != HttpFailure::none; }
    // Not reached, out of time or cut off: another try may get through.
    bool serverAway() const {
        return failure == HttpFailure::unreachable || failure == HttpFailure::timedOut ||
               failure == HttpFailure::cutShort;
    }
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
// The directory's rule for network logos: HTTPS only, at most 1 MiB.
inline constexpr qint64 kMaxLogoBytes = 1024 * 1024;
// A network logo: the whole body of a 200 answer from an HTTPS address, not empty and at
// most kMaxLogoBytes; nothing otherwise (also for a plain-HTTP or malformed address).
QCoro::Task<std::optional<QByteArray>> downloadLogo(QNetworkAccessManager *manager, std::optional<QString> address,
                                                    std::chrono::milliseconds timeout);
// Stored logo bytes back from their Base64 text. A text longer than any logo can encode to
// is refused before anything is allocated, and so is any text that is not clean Base64.
std::optional<QByteArray> logoFromBase64(const QString &text);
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
