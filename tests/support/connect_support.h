#pragma once
// Helpers for the tests of the way in (directory, network servers, phone sign-in), which talk
// past the till's REST client.

#include "tests/support/fake_core.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace tolvu::test {

// Lets the platform's ordinary certificate checks accept FakeCore's TLS mode in this test
// process, for clients that must see a real HTTPS server and have no pinning of their own.
inline void trustFakeCoreTls(const FakeCore &core) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(core.certificate());
    QSslConfiguration::setDefaultConfiguration(config);
}

// An address on this computer where no server answers: every connection is cut at once. The
// port stays held by this process, so no other server (of a test running alongside) can take
// it over and answer in its place.
inline QString closedUrl(const QString &path) {
    static QTcpServer *const door = [] {
        auto *server = new QTcpServer;  // kept for the life of the process
        if (!server->listen(QHostAddress::LocalHost, 0)) qFatal("no port");
        QObject::connect(server, &QTcpServer::newConnection, server, [server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                socket->abort();
                socket->deleteLater();
            }
        });
        return server;
    }();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(door->serverPort()).arg(path);
}

// A server's error answer: {"error": {"code", "details", "message"}}.
inline FakeResponse errorAnswer(int status, QJsonObject details = {}, std::optional<QString> message = std::nullopt) {
    QJsonObject error{{"code", "UNAUTHORIZED"}, {"details", details}};
    if (message) error.insert("message", *message);
    return FakeResponse::json(QJsonObject{{"error", error}}, status);
}

}  // namespace tolvu::test
