#pragma once
// Helpers for the tests of the way in (directory, network servers, phone sign-in), which talk
// past the till's REST client.

#include "tests/support/fake_core.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

namespace tolvu::test {

// Lets the platform's ordinary certificate checks accept FakeCore's TLS mode in this test
// process, for clients that must see a real HTTPS server and have no pinning of their own.
inline void trustFakeCoreTls(const FakeCore &core) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(core.certificate());
    QSslConfiguration::setDefaultConfiguration(config);
}

// An address on this computer where nothing listens: connections are refused at once.
inline QString closedUrl(const QString &path) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

// A server's error answer: {"error": {"code", "details", "message"}}.
inline FakeResponse errorAnswer(int status, QJsonObject details = {}, std::optional<QString> message = std::nullopt) {
    QJsonObject error{{"code", "UNAUTHORIZED"}, {"details", details}};
    if (message) error.insert("message", *message);
    return FakeResponse::json(QJsonObject{{"error", error}}, status);
}

}  // namespace tolvu::test
