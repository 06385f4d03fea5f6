#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (port 0) for tests that talk to a real
// socket: records every request and answers from a per-test script. Unscripted
// requests get 404 and are recorded too. TLS mode serves a self-signed certificate
// made for the test run.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpSocket;

namespace tolvu::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;     // as it came on the wire: path and query, percent-encoded
    QByteArray path;       // the path part of target, still encoded
    QByteArray rawQuery;   // the query part of target, still encoded
    QList<QPair<QByteArray, QByteArray>> headerList;  // in order, names as sent
    QByteArray body;

    // Header lookup ignores case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QUrlQuery query() const { return QUrlQuery(QString::fromUtf8(rawQuery)); }
    QJsonObject json() const;  // the body as a JSON object (empty when it is none)
};

struct FakeResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int headDelayMs = 0;   // before the status line
    int bodyDelayMs = 0;   // between the head and the body
    bool drop = false;     // close the connection without answering
    bool dropAfterHead = false;  // send the head, then close
    bool reset = false;    // with drop: reset the connection (RST) instead of closing it

    static FakeResponse json(int status, const QByteArray &body);
    static FakeResponse json(const QJsonObject &object, int status = 200);
    static FakeResponse empty(int status = 204);
    static FakeResponse dropped();
    // Reads the whole request, then resets the connection.
    static FakeResponse resetAfterRequest();
};

class FakeCore : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    explicit FakeCore(QObject *parent = nullptr);
    ~FakeCore() override;

    bool listen();     // plain HTTP
    bool listenTls();  // HTTPS with a fresh self-signed certificate

    quint16 port() const;
    // "http://127.0.0.1:port" (or https) followed by the given path, e.g. "/api/v1".
    QUrl url(const QString &path = {}) const;
    QSslCertificate certificate() const { return certificate_; }
    QByteArray certificateSha256() const;  // DER digest, raw bytes

    // Scripts a route. Several answers for one route are given in turn; the last repeats.
    void on(const QByteArray &method, const QByteArray &path, FakeResponse response);
    void onPrefix(const QByteArray &method, const QByteArray &pathPrefix, FakeResponse response);
    void onHandler(const QByteArray &method, const QByteArray &path, Handler handler);
    void clearScript();

    const QList<RecordedRequest> &requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QByteArray &path) const;
    void clearRequests() { requests_.clear(); }
    int connectionCount() const { return connections_; }

    // Kept only once asked for, by every fake server of the process: the strings of the JSON
    // bodies answered, so what a screen shows of its server's data can be told from its own texts.
    // Asking again starts afresh.
    static void keepServedTexts();
    static QSet<QString> servedTexts();

    // Serves from a thread of its own until the handle goes, which brings the server back to
    // the thread that asked: a measurement on that thread then sees only the client. The
    // script may be changed meanwhile; read requests() only once the handle has gone.
    class OwnThread {
    public:
        explicit OwnThread(FakeCore &core);
        ~OwnThread();
        OwnThread(const OwnThread &) = delete;
        OwnThread &operator=(const OwnThread &) = delete;

    private:
        FakeCore &core_;
        QThread *home_;
        QThread thread_;
    };
    std::unique_ptr<OwnThread> serveOnOwnThread();

Q_SIGNALS:
    void requestReceived(const tolvu::test::RecordedRequest &request);

private:
    struct Route {
        QByteArray method;
        QByteArray path;
        bool prefix = false;
        QList<FakeResponse> answers;
        Handler handler;
        int served = 0;
    };
    struct Connection;

    void accept(QTcpSocket *socket);
    void onReadable(const std::shared_ptr<Connection> &c);
    FakeResponse answerFor(const RecordedRequest &request);
    void send(const std::shared_ptr<Connection> &c, FakeResponse response, bool keepAlive);
    Route &routeFor(const QByteArray &method, const QByteArray &path, bool prefix);

    std::unique_ptr<QTcpServer> server_;
    QSslCertificate certificate_;
    QSslKey key_;
    // the script and the record, shared with the server's own thread while it has one
    mutable QRecursiveMutex lock_;
    QList<Route> routes_;
    QList<RecordedRequest> requests_;
    int connections_ = 0;
};

}  // namespace tolvu::test

Q_DECLARE_METATYPE(tolvu::test::RecordedRequest)
