/*
 * Turns the bytes of loopback sockets into recorded requests and answers them from a list of
 * routes. accept() gives a socket its Connection, onReadable() gathers one whole request in it,
 * answerFor() picks the route, and send() writes head and body, at once or by timer, then hands
 * bytes that came meanwhile back to onReadable(). The routes are guarded by lock_, because the
 * server may run on its own thread while a test edits the script. Texts kept from answers belong
 * to the whole process and have a lock of their own.
 */
#include "tests/support/fake_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace tolvu::test {

// With a repeated header the first one wins. An absent header and one with an empty value look
// alike here; hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const {
    for (const auto &[k, v] : headerList)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const {
    for (const auto &h : headerList)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QJsonObject RecordedRequest::json() const { return QJsonDocument::fromJson(body).object(); }

namespace {

// Servers on different threads may add to this one set, so it cannot rely on any single server's
// lock.
struct Served {
    QMutex lock;
    bool keeping = false;
    QSet<QString> texts;
};

Served &served() {
    static Served s;
    return s;
}

// Goes down through arrays and objects and takes string values only: ["a", {"b": "c"}] adds "a"
// and "c", but not the key "b".
void collect(const QJsonValue &value, QSet<QString> &into) {
    if (value.isString()) into.insert(value.toString());
    else if (value.isArray())
        for (const QJsonValue &v : value.toArray()) collect(v, into);
    else if (value.isObject())
        for (const QJsonValue &v : value.toObject()) collect(v, into);
}

void keepServed(const QByteArray &body) {
    Served &s = served();
    const QMutexLocker locked(&s.lock);
    if (!s.keeping || body.isEmpty()) return;
    // A body that is not JSON parses to a null document, whose object is empty, so it adds
    // nothing.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    collect(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), s.texts);
}

}  // namespace

void FakeCore::keepServedTexts() {
    const QMutexLocker locked(&served().lock);
    served().keeping = true;
    served().texts.clear();
}

QSet<QString> FakeCore::servedTexts() {
    const QMutexLocker locked(&served().lock);
    return served().texts;
}

FakeResponse FakeResponse::json(int status, const QByteArray &body) {
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

FakeResponse FakeResponse::json(const QJsonObject &object, int status) {
    return json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeResponse FakeResponse::empty(int status) {
    FakeResponse r;
    r.status = status;
    return r;
}

FakeResponse FakeResponse::dropped() {
    FakeResponse r;
    r.drop = true;
    return r;
}

FakeResponse FakeResponse::resetAfterRequest() {
    FakeResponse r;
    r.drop = true;
    r.reset = true;
    return r;
}

// Shared by the socket's signal handler and the delayed writes of an answer, so it lives until the
// last of them is gone. The socket pointer turns null once the socket is deleted, which is why
// those check it first.
struct FakeCore::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool answering = false;  // one request at a time per connection
};

namespace {
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// One certificate per test process: making keys is slow enough to matter.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// Made on first use and read into memory before the temporary directory vanishes with the lambda.
// If openssl cannot run, both members stay null, and that result is kept too: later calls do not
// try again.
const TestCertificate &testCertificate() {
    static const TestCertificate made = [] {
        TestCertificate out;
        QTemporaryDir dir;
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        openssl.waitForFinished(30000);
        QFile keyFile(keyPath), certFile(certPath);
        if (keyFile.open(QIODevice::ReadOnly)) out.key = QSslKey(keyFile.readAll(), QSsl::Ec);
        if (certFile.open(QIODevice::ReadOnly)) out.certificate = QSslCertificate(certFile.readAll());
        return out;
    }();
    return made;
}
}  // namespace

FakeCore::FakeCore(QObject *parent) : QObject(parent) { qRegisterMetaType<RecordedRequest>(); }

FakeCore::~FakeCore() = default;

bool FakeCore::listen() {
    server_ = std::make_unique<QTcpServer>();
    connect(server_.get(), &QTcpServer::newConnection, this, [this] {
        while (auto *s = server_->nextPendingConnection()) accept(s);
    });
    return server_->listen(QHostAddress::LocalHost, 0);
}

bool FakeCore::listenTls() {
    const auto &made = testCertificate();
    if (made.certificate.isNull() || made.key.isNull()) return false;
    // A certificate that is not null is also what makes url() answer with https.
    certificate_ = made.certificate;
    key_ = made.key;
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate_);
    config.setPrivateKey(key_);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    server_ = std::move(server);
    // With TLS a socket joins the pending queue only after its handshake, later than the bare
    // connection arrives, so this waits for the signal that tells of the queue.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto *s = server_->nextPendingConnection()) accept(s);
    });
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeCore::port() const { return server_ ? server_->serverPort() : 0; }

QUrl FakeCore::url(const QString &path) const {
    const bool tls = !certificate_.isNull();
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

QByteArray FakeCore::certificateSha256() const {
    return QCryptographicHash::hash(certificate_.toDer(), QCryptographicHash::Sha256);
}

// The caller must hold lock_, and may use the reference only until the list next changes. An exact
// route and a prefix route with the same path are two separate entries.
FakeCore::Route &FakeCore::routeFor(const QByteArray &method, const QByteArray &path, bool prefix) {
    for (auto &r : routes_)
        if (r.method == method && r.path == path && r.prefix == prefix) return r;
    routes_.append(Route{method, path, prefix, {}, {}, 0});
    return routes_.last();
}

void FakeCore::on(const QByteArray &method, const QByteArray &path, FakeResponse response) {
    const QMutexLocker locked(&lock_);
    routeFor(method, path, false).answers.append(std::move(response));
}

void FakeCore::onPrefix(const QByteArray &method, const QByteArray &pathPrefix, FakeResponse response) {
    const QMutexLocker locked(&lock_);
    routeFor(method, pathPrefix, true).answers.append(std::move(response));
}

void FakeCore::onHandler(const QByteArray &method, const QByteArray &path, Handler handler) {
    const QMutexLocker locked(&lock_);
    // answerFor() looks at the handler first, so answers scripted for the same route are passed
    // over from now on.
    routeFor(method, path, false).handler = std::move(handler);
}

void FakeCore::clearScript() {
    const QMutexLocker locked(&lock_);
    routes_.clear();
}

QList<RecordedRequest> FakeCore::requestsTo(const QByteArray &method, const QByteArray &path) const {
    const QMutexLocker locked(&lock_);
    QList<RecordedRequest> out;
    for (const auto &r : requests_)
        if (r.method == method && r.path == path) out.append(r);
    return out;
}

void FakeCore::accept(QTcpSocket *socket) {
    ++connections_;
    auto c = std::make_shared<Connection>();
    c->socket = socket;
    // As a child of this object the socket follows it when OwnThread moves it to another thread.
    socket->setParent(this);
    // The head and the body go in two writes; with Nagle on, this VM's loopback now and then
    // stalls such a connection for good.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadable(c); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that came before readyRead was connected have already had their signal, so they are
    // picked up by hand.
    if (socket->bytesAvailable() > 0) onReadable(c);
}

void FakeCore::onReadable(const std::shared_ptr<Connection> &c) {
    if (!c->socket) return;
    c->buffer += c->socket->readAll();
    // While an answer is under way new bytes only pile up in the buffer; send() calls back here
    // when it has finished.
    if (c->answering) return;
    const int headEnd = c->buffer.indexOf("\r\n\r\n");
    // The head may come in pieces, so nothing is parsed or removed until its closing blank line is
    // there.
    if (headEnd < 0) return;

    RecordedRequest req;
    const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    req.method = requestLine.value(0);
    req.target = requestLine.value(1);
    const int q = req.target.indexOf('?');
    req.path = q < 0 ? req.target : req.target.left(q);
    req.rawQuery = q < 0 ? QByteArray() : req.target.mid(q + 1);
    qsizetype contentLength = 0;
    bool keepAlive = true;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        req.headerList.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
        if (name.compare("connection", Qt::CaseInsensitive) == 0 && value.compare("close", Qt::CaseInsensitive) == 0)
            keepAlive = false;
    }
    // The 4 is the blank line's own bytes. With headEnd at 80 and a Content-Length of 10 the
    // request takes 94 bytes: fewer means waiting for the next read, and whatever follows stays in
    // the buffer as the start of the next request.
    const qsizetype total = headEnd + 4 + contentLength;
    if (c->buffer.size() < total) return;
    req.body = c->buffer.mid(headEnd + 4, contentLength);
    c->buffer.remove(0, total);

    {
        const QMutexLocker locked(&lock_);
        requests_.append(req);
    }
    // Sent after the request is on record and outside the lock, but before the answer is chosen,
    // so a directly connected slot finds the request in requests() and can still script its
    // answer.
    Q_EMIT requestReceived(req);
    c->answering = true;
    FakeResponse answer = answerFor(req);
    keepServed(answer.body);
    send(c, std::move(answer), keepAlive);
}

// An exact route beats any prefix, whatever the order of scripting, and among prefixes the longest
// wins: "/api/v1/items" goes to "/api/v1" rather than "/api". The query plays no part in the
// match.
FakeResponse FakeCore::answerFor(const RecordedRequest &request) {
    const QMutexLocker locked(&lock_);
    Route *best = nullptr;
    for (auto &r : routes_) {
        if (r.method != request.method) continue;
        if (!r.prefix && r.path == request.path) {
            best = &r;
            break;
        }
        if (r.prefix && request.path.startsWith(r.path) && (!best || best->path.size() < r.path.size())) best = &r;
    }
    if (!best) return FakeResponse::json(404, R"({"code":"NOT_FOUND","message":"not scripted"})");
    // The handler runs with lock_ held. The mutex is recursive, so it may call requestsTo() on
    // this server, but another thread that wants to script waits until it returns.
    if (best->handler) return best->handler(request);
    if (best->answers.isEmpty()) return FakeResponse::empty(404);
    // With answers A and B, served goes 0, 1, 2 and the index 0, 1, 1, giving A, B, B.
    const int i = std::min<int>(best->served++, best->answers.size() - 1);
    return best->answers[i];
}

// Both steps keep copies of the response and the connection, since they may run from a timer long
// after this call has returned.
void FakeCore::send(const std::shared_ptr<Connection> &c, FakeResponse response, bool keepAlive) {
    auto writeBody = [this, c, response, keepAlive] {
        if (!c->socket) return;
        if (response.dropAfterHead) {
            c->socket->abort();
            return;
        }
        c->socket->write(response.body);
        c->socket->flush();
        // Must be cleared before onReadable() is called below, or that call would return at once
        // and a request already waiting in the buffer would get no answer.
        c->answering = false;
        if (!keepAlive) c->socket->disconnectFromHost();
        else if (!c->buffer.isEmpty()) onReadable(c);
    };
    auto writeHead = [c, response, keepAlive, writeBody] {
        if (!c->socket) return;
        if (response.drop) {
#ifdef Q_OS_UNIX
            if (response.reset) {
                // no linger: the close sends a reset, not an orderly end
                const linger now{1, 0};
                ::setsockopt(int(c->socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            }
#endif
            c->socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        bool hasType = false;
        for (const auto &[k, v] : response.headers) {
            head += k + ": " + v + "\r\n";
            if (k.compare("content-type", Qt::CaseInsensitive) == 0) hasType = true;
        }
        if (!hasType && !response.body.isEmpty()) head += "Content-Type: application/json\r\n";
        // Gives the full length even when the connection is to be cut after the head, so the
        // client can tell that the body is missing.
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        head += "\r\n";
        c->socket->write(head);
        c->socket->flush();
        // A cut after the head goes through the timer even with no delay, so that the abort comes
        // in a later turn of the event loop than the write of the head.
        if (response.bodyDelayMs > 0 || response.dropAfterHead) QTimer::singleShot(response.bodyDelayMs, c->socket, writeBody);
        else writeBody();
    };
    // The socket is the timer's context: if the client gives up during the delay and the socket is
    // deleted, the callback never runs.
    if (response.headDelayMs > 0) QTimer::singleShot(response.headDelayMs, c->socket, writeHead);
    else writeHead();
}

// Must be made on the thread the core lives on, as Qt lets an object be moved only from its own
// thread. The server is not a child of the core, so it is moved separately.
FakeCore::OwnThread::OwnThread(FakeCore &core) : core_(core), home_(QThread::currentThread()) {
    thread_.start();
    if (core_.server_) core_.server_->moveToThread(&thread_);
    core_.moveToThread(&thread_);  // its sockets with it
}

FakeCore::OwnThread::~OwnThread() {
    FakeCore *core = &core_;
    QThread *home = home_;
    // The move back has to run on the serving thread for the same reason. Blocking makes sure it
    // is done before that thread is stopped; the handle must therefore not be destroyed on the
    // serving thread, which would wait for itself.
    QMetaObject::invokeMethod(
        core,
        [core, home] {
            if (core->server_) core->server_->moveToThread(home);
            core->moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

std::unique_ptr<FakeCore::OwnThread> FakeCore::serveOnOwnThread() { return std::make_unique<OwnThread>(*this); }

}  // namespace tolvu::test
