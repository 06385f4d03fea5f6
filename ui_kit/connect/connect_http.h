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
#include <memory>
#include <optional>

class QNetworkAccessManager;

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

// Never throws for a network reason. The manager must outlive the call.
QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager *manager, HttpCall call);

// A manager that is released with deleteLater(): the last owner may go away inside one of
// its replies' signals.
std::shared_ptr<QNetworkAccessManager> makeManager();

// The directory's rule for network logos: HTTPS only, at most 1 MiB.
inline constexpr qint64 kMaxLogoBytes = 1024 * 1024;
// A network logo: the whole body of a 200 answer from an HTTPS address, not empty and at
// most kMaxLogoBytes; nothing otherwise (also for a plain-HTTP or malformed address).
QCoro::Task<std::optional<QByteArray>> downloadLogo(QNetworkAccessManager *manager, std::optional<QString> address,
                                                    std::chrono::milliseconds timeout);
// Stored logo bytes back from their Base64 text. A text longer than any logo can encode to
// is refused before anything is allocated, and so is any text that is not clean Base64.
std::optional<QByteArray> logoFromBase64(const QString &text);

// Path segments from data go through this, so that "/", "?" or "#" stay inside the segment.
QString pathSegment(const QString &value);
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
