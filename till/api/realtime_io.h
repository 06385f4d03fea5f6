#pragma once
// The till's realtime socket: opened on start(), authenticated with the device token, every
// text frame handed on as a JSON object. It ends once (the server closed it, or it failed) and
// never reconnects; whoever listens starts a new one.

#include "till/api/pinned_client_io.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QWebSocket;

namespace tolvu {

class TillRealtime : public QObject {
    Q_OBJECT
public:
    // pin: asked at every certificate check, as the REST client does.
    TillRealtime(QUrl url, QString deviceToken, PinSource pin, QObject *parent = nullptr);
    ~TillRealtime() override;

    // Opens the socket; nothing happens before. Once only.
    void start();
    // The listener is done: closes the socket, and ended() is not emitted.
    void stop();

    bool isEnded() const { return ended_; }

Q_SIGNALS:
    void event(const QJsonObject &event);
    // failure: empty when the server closed the socket, else what went wrong.
    void ended(const QString &failure);

private:
    void onText(const QString &frame);
    void finish(const QString &failure);

    QUrl url_;
    QString deviceToken_;
    PinSource pin_;
    std::unique_ptr<QWebSocket> socket_;
    bool started_ = false;
    bool connected_ = false;
    bool ended_ = false;
};

// A stream of realtime events at `url` (not started).
std::unique_ptr<TillRealtime> tillRealtime(QUrl url, QString deviceToken, PinSource pin);

}  // namespace tolvu
