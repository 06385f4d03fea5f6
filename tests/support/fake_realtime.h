#pragma once
// A WebSocket server on 127.0.0.1 (port 0) that records the frames it receives and
// sends scripted ones.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebSocketServer>

#include <memory>

class QWebSocket;

namespace tolvu::test {

class FakeRealtime : public QObject {
    Q_OBJECT
public:
    explicit FakeRealtime(QObject *parent = nullptr);
    ~FakeRealtime() override;

    bool listen();
    QUrl url(const QString &path = {}) const;  // "ws://127.0.0.1:port" + path

    const QStringList &received() const { return received_; }
    QList<QUrl> requestUrls() const { return requestUrls_; }
    int clientCount() const;

    void send(const QString &text);  // to every connected client
    void closeAll();                 // drop every client

Q_SIGNALS:
    void clientConnected();
    void textReceived(const QString &text);

private:
    std::unique_ptr<QWebSocketServer> server_;
    QList<QPointer<QWebSocket>> clients_;
    QStringList received_;
    QList<QUrl> requestUrls_;
};

}  // namespace tolvu::test
