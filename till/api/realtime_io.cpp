/*
 * Runs one web socket from opening to a single end report. start() wires the signals and opens;
 * once connected, the device token goes out as the first message, and incoming frames pass through
 * onText() to event(). Errors, disconnects and bad frames all meet in finish(), where ended_ lets
 * only the first one through.
 */
#include "till/api/realtime_io.h"

#include "till/core/ordered_json.h"

#include <QJsonDocument>
#include <QSslConfiguration>
#include <QWebSocket>

namespace tolvu {

TillRealtime::TillRealtime(QUrl url, QString deviceToken, PinSource pin, QObject *parent)
    : QObject(parent), url_(std::move(url)), deviceToken_(std::move(deviceToken)), pin_(std::move(pin)) {}

TillRealtime::~TillRealtime() { stop(); }

void TillRealtime::start() {
    if (started_) return;
    started_ = true;
    socket_ = std::make_unique<QWebSocket>();
    // The handlers capture the plain pointer because stop() empties socket_.
    QWebSocket *socket = socket_.get();
    connect(socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        const QSslCertificate peer = peerCertificateOf(socket->sslConfiguration().peerCertificate(), errors);
        if (pinAccepts(pin_ ? pin_() : std::nullopt, url_, peer)) socket->ignoreSslErrors();
    });
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        connected_ = true;
        OrderedJsonObject auth;
        auth.insert(QStringLiteral("type"), QStringLiteral("auth"));
        auth.insert(QStringLiteral("authorization"), QStringLiteral("Device ") + deviceToken_);
        socket->sendTextMessage(auth.toString());
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &TillRealtime::onText);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError error) {
        // a server that drops an open socket has closed it; anything else is a failure
        const bool closed = connected_ && error == QAbstractSocket::RemoteHostClosedError;
        // A disconnect may follow this error; finish() has by then set ended_ and detached the
        // handlers, so the first reason stands.
        finish(closed ? QString() : socket->errorString());
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (connected_) {
            finish(QString());
            return;
        }
        const QString why = socket->errorString();
        // An empty text means a close by the server, so a socket that never opened needs some
        // wording even when Qt gives none.
        finish(why.isEmpty() ? QStringLiteral("the realtime socket did not open") : why);
    });
    socket->open(url_);
}

void TillRealtime::stop() {
    // Before start() this does nothing and leaves ended_ false, so the object can still be
    // started.
    if (!socket_) return;
    ended_ = true;
    // Detached before abort(), which can emit disconnected at once and would come back into
    // finish().
    socket_->disconnect(this);
    socket_->abort();
    // the socket may be inside one of its own signals: it goes from the event loop
    socket_.release()->deleteLater();
}

void TillRealtime::onText(const QString &frame) {
    if (ended_) return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8(), &error);
    // One malformed frame, or a JSON array, ends the whole stream.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        finish(QStringLiteral("a realtime frame is not a JSON object"));
        return;
    }
    Q_EMIT event(doc.object());
}

void TillRealtime::finish(const QString &failure) {
    if (ended_) return;
    // Everything is torn down before the signal, so a listener sees isEnded() true and may start a
    // replacement straight away.
    stop();
    Q_EMIT ended(failure);
}

std::unique_ptr<TillRealtime> tillRealtime(QUrl url, QString deviceToken, PinSource pin) {
    return std::make_unique<TillRealtime>(std::move(url), std::move(deviceToken), std::move(pin));
}

}  // namespace tolvu
