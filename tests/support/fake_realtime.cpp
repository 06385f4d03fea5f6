/*
 * Accepts WebSocket clients on loopback, keeps the addresses they ask for and the text they send,
 * and sends one text to all still there. The client list holds weak pointers, because a socket
 * deletes itself after disconnecting, so walks over it skip nulls. The records outlast the
 * clients.
 */
#include "tests/support/fake_realtime.h"

#include <QWebSocket>

namespace tolvu::test {

FakeRealtime::FakeRealtime(QObject *parent) : QObject(parent) {}
FakeRealtime::~FakeRealtime() { closeAll(); }

bool FakeRealtime::listen() {
    server_ = std::make_unique<QWebSocketServer>(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode);
    connect(server_.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *ws = server_->nextPendingConnection()) {
            ws->setParent(this);
            clients_.append(ws);
            requestUrls_.append(ws->requestUrl());
            connect(ws, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                received_.append(text);
                Q_EMIT textReceived(text);
            });
            connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
            // Comes last, so a slot can already call send() and reach the new client.
            Q_EMIT clientConnected();
        }
    });
    return server_->listen(QHostAddress::LocalHost, 0);
}

QUrl FakeRealtime::url(const QString &path) const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server_ ? server_->serverPort() : 0).arg(path));
}

int FakeRealtime::clientCount() const {
    int n = 0;
    // A closed socket lingers until its deferred deletion, so a pointer that is not null is no
    // proof of a connection.
    for (const auto &c : clients_)
        if (c && c->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

void FakeRealtime::send(const QString &text) {
    for (const auto &c : clients_)
        if (c) c->sendTextMessage(text);
}

void FakeRealtime::closeAll() {
    for (const auto &c : clients_)
        if (c) c->abort();
    clients_.clear();
}

}  // namespace tolvu::test
