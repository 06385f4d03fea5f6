// The stand-in's fault switch: a seeded schedule of what goes wrong with the answers to the
// staff's requests, and the ledger a test reads afterwards to see what the server really holds.

#include "tools/standin/standin_network.h"
#include "tools/standin/standin_server.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace tolvu::standin {

// Deals faults to requests by a seeded dice roll, carries them out on the socket or the session,
// and lists the server's records for a test to compare. switchFaults creates this state, nextFault
// rolls against it and counts what it deals, and spoilSession and answerWithFault carry out the
// chosen fault. With no state set, nextFault deals nothing. The ledger doesn't depend on the fault
// state at all.
struct StandinServer::FaultState {
    FaultPlan plan;
    QRandomGenerator dice;
    QMap<QString, int> dealt;
    int hidden = 0;  // renamed sessions of expired access tokens
};

namespace {

// Unlisted codes get a general phrase by range: 404 becomes "Client Error" and 500 "Server Error".
QByteArray reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return status < 400 ? "OK" : status < 500 ? "Client Error" : "Server Error";
    }
}

// An answer written by hand, so that its head and its body can go out at different times. The
// connection closes after it: the client may have given up on it meanwhile.
void writeRaw(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &type, int headDelayMs,
              int bodyDelayMs) {
    // The length covers the whole body although it leaves in two parts, so a client that has the
    // first half knows that more is due.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    if (!body.isEmpty()) head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    // The client may hang up during a delay and the socket be deleted. The guarded pointer then
    // turns null and the delayed steps do nothing instead of touching freed memory.
    const QPointer<QTcpSocket> guarded(socket);
    const auto writeBody = [guarded, body] {
        if (!guarded) return;
        // Sends what writeHead left over: for a body of 5 bytes the first part is 2 bytes and this
        // one 3.
        guarded->write(body.mid(body.size() / 2));
        // Closes after the bytes still waiting have been written, unlike abort, which would throw
        // them away.
        guarded->disconnectFromHost();
    };
    const auto writeHead = [guarded, head, body, bodyDelayMs, writeBody] {
        if (!guarded) return;
        guarded->write(head + body.left(body.size() / 2));
        // Pushes the head and the first half out before the wait, so that the client is really
        // left in the middle of a body.
        guarded->flush();
        if (bodyDelayMs > 0)
            QTimer::singleShot(bodyDelayMs, guarded.data(), writeBody);
        else
            writeBody();
    };
    if (headDelayMs > 0)
        QTimer::singleShot(headDelayMs, socket, writeHead);
    else
        writeHead();
}

}  // namespace

// Used when a plan names no kinds. nextFault picks by position, so reordering this list changes
// which faults a given seed produces.
QList<StandinServer::Fault> StandinServer::allFaults() {
    return {Fault::dropBefore, Fault::dropAfter,     Fault::errorJson,      Fault::errorHtml,  Fault::stallHead,
            Fault::stallBody,  Fault::accessExpired, Fault::sessionExpired, Fault::realtimeCut};
}

// These texts are the keys of faultsDealt, so a test that looks up a count depends on their exact
// wording.
QString StandinServer::faultName(Fault fault) {
    switch (fault) {
        case Fault::dropBefore: return QStringLiteral("dropped before");
        case Fault::dropAfter: return QStringLiteral("dropped after");
        case Fault::errorJson: return QStringLiteral("500 json");
        case Fault::errorHtml: return QStringLiteral("5xx html");
        case Fault::stallHead: return QStringLiteral("stalled head");
        case Fault::stallBody: return QStringLiteral("stalled body");
        case Fault::accessExpired: return QStringLiteral("access expired");
        case Fault::sessionExpired: return QStringLiteral("session expired");
        case Fault::realtimeCut: return QStringLiteral("realtime cut");
    }
    return {};
}

// Builds a fresh state, so counts start from zero and the dice restart from the seed: the same
// plan and the same order of requests give the same faults.
void StandinServer::switchFaults(const FaultPlan &plan) {
    faults_ = std::make_shared<FaultState>();
    faults_->plan = plan;
    // nextFault picks from kinds without checking for an empty list, so the list has to be filled
    // here.
    if (faults_->plan.kinds.isEmpty()) faults_->plan.kinds = allFaults();
    faults_->dice.seed(plan.seed);
}

void StandinServer::switchFaultsOff() { faults_.reset(); }

// Switching the faults off discards the counts, so read them before that; afterwards this gives an
// empty map.
QMap<QString, int> StandinServer::faultsDealt() const { return faults_ ? faults_->dealt : QMap<QString, int>(); }

std::optional<StandinServer::Fault> StandinServer::nextFault(const QByteArray &method) {
    // Reads are passed over before the dice are rolled, so with plan.reads off extra GET requests
    // don't shift the schedule of the others.
    if (!faults_ || (method == "GET" && !faults_->plan.reads)) return std::nullopt;
    FaultState &f = *faults_;
    if (f.plan.limit == 0) return std::nullopt;
    // The roll is from 0 to 999, so a perMille of 50 hits on 0 to 49, one request in twenty on
    // average; 0 hits nothing and 1000 hits on every roll.
    if (int(f.dice.bounded(1000)) >= f.plan.perMille) return std::nullopt;
    // A positive limit counts down to 0, where the check above stops further faults. A negative
    // limit is left alone and means no end.
    if (f.plan.limit > 0) --f.plan.limit;
    const Fault fault = f.plan.kinds.at(int(f.dice.bounded(quint32(f.plan.kinds.size()))));
    ++f.dealt[faultName(fault)];
    return fault;
}

// Does nothing for the other faults, for a missing bearer token or for a token with no session.
// The faults must still be switched on when it is called, since the name counter lives in their
// state.
void StandinServer::spoilSession(Fault fault, const QByteArray &authorization) {
    if (fault != Fault::accessExpired && fault != Fault::sessionExpired) return;
    if (!authorization.startsWith("Bearer ")) return;
    const QString token = QString::fromLatin1(authorization.mid(7));
    tolvu::standin::Network &net = network();
    const auto it = net.sessions.find(token);
    if (it == net.sessions.end()) return;
    // A copy is taken because erasing the entry invalidates the iterator, and the refresh token is
    // needed afterwards.
    const tolvu::standin::Session session = *it;
    net.sessions.erase(it);
    if (fault == Fault::sessionExpired) {
        // With the refresh token gone too, neither token leads to the session and the user has to
        // sign in again.
        net.refreshTokens.remove(session.refreshToken);
        return;
    }
    // the session lives on under a name nobody holds: only its refresh token reaches it now
    const QString hidden = QStringLiteral("expired-%1").arg(++faults_->hidden);
    net.sessions.insert(hidden, session);
    // Without this the refresh token would still point at the erased access token. After it, the
    // first such session is found under "expired-1".
    net.refreshTokens.insert(session.refreshToken, hidden);
}

// Returns true when the socket has been dealt with here, and false when the caller still has to
// send an answer.
bool StandinServer::answerWithFault(Fault fault, QTcpSocket *socket, int status, const QByteArray &json) {
    const int stall = faults_ ? faults_->plan.stallMs : 0;
    switch (fault) {
        case Fault::dropBefore:
        // Both drops look the same from here; whether the request was carried out first is settled
        // before this call.
        case Fault::dropAfter: socket->abort(); return true;
        case Fault::errorHtml: {
            // The choice follows the status of the real answer, so it is repeatable without
            // another dice roll: 201 gives 503, while 200 and 204 give 502.
            const int gateway = status % 2 ? 503 : 502;
            const QByteArray page = "<html><head><title>" + QByteArray::number(gateway) + ' ' + reasonOf(gateway) +
                                    "</title></head><body><h1>" + reasonOf(gateway) + "</h1></body></html>\n";
            writeRaw(socket, gateway, page, "text/html", 0, 0);
            return true;
        }
        // Both stalls send the true status and body, just late: one holds back everything, the
        // other the second half of the body. With a stall of 0 the answer goes out at once.
        case Fault::stallHead: writeRaw(socket, status, json, "application/json; charset=utf-8", stall, 0); return true;
        case Fault::stallBody: writeRaw(socket, status, json, "application/json; charset=utf-8", 0, stall); return true;
        // The realtime link is cut, but this request still gets its ordinary answer.
        case Fault::realtimeCut: cutRealtime(); return false;
        case Fault::errorJson:
        case Fault::accessExpired:
        case Fault::sessionExpired: return false;
    }
    return false;
}

// Amounts are written as plain numbers in tiyn, not through amountText, so a test can add and
// compare them directly. Totals, dues and expected cash are worked out at the moment of the call.
QJsonObject StandinServer::ledger() const {
    const tolvu::standin::Network &net = network();
    QJsonArray orders;
    for (const OrderRec &o : net.orders) {
        QJsonArray payments, refunds;
        for (const PaymentRec &p : o.payments)
            payments.append(QJsonObject{{"id", p.id},
                                        {"amount", p.amount},
                                        {"status", p.status},
                                        {"kind", p.kind},
                                        {"method", p.method},
                                        {"paymentTypeId", p.paymentTypeId},
                                        {"refunded", p.refunded},
                                        {"change", p.change ? QJsonValue(*p.change) : QJsonValue()},
                                        {"tillSessionId", p.tillSessionId}});
        for (const RefundRec &r : o.refunds)
            refunds.append(QJsonObject{{"id", r.id},
                                       {"paymentId", r.paymentId},
                                       {"orderItemId", r.orderItemId},
                                       {"clientRefundId", r.clientRefundId},
                                       {"amount", r.amount},
                                       {"channel", r.channel},
                                       {"byUserId", r.byUserId},
                                       {"tillSessionId", r.tillSessionId}});
        orders.append(QJsonObject{{"id", o.id},
                                  {"number", o.number},
                                  {"status", o.status},
                                  {"source", o.source},
                                  {"total", net.total(o)},
                                  {"due", net.dueOf(o)},
                                  {"payments", payments},
                                  {"refunds", refunds}});
    }
    QJsonArray cash;
    for (const CashOpRec &op : net.cashOps) {
        // Stays false when the operation's type isn't in the list. The flag reflects the type as
        // it is now, not as it was when the operation was made.
        bool supplier = false;
        for (const CashTypeRec &t : net.cashTypes)
            if (t.id == op.typeId) supplier = t.counterpartyKind == u"SUPPLIER";
        cash.append(QJsonObject{{"id", op.id},
                                {"typeId", op.typeId},
                                {"direction", op.direction},
                                {"amount", op.amount},
                                {"supplier", supplier},
                                {"counterparty", op.counterparty},
                                {"byUserId", op.byUserId},
                                {"tillSessionId", op.tillSessionId}});
    }
    QJsonArray handovers;
    for (const HandoverRec &h : net.handovers)
        handovers.append(QJsonObject{{"id", h.id},
                                     {"fromSessionId", h.fromSessionId},
                                     {"fromUserId", h.fromUserId},
                                     {"toUserId", h.toUserId},
                                     {"counted", h.counted},
                                     {"status", h.status}});
    // A session without a closing count shows null there, which keeps it apart from a till counted
    // at zero.
    QJsonArray sessions;
    for (const TillSessionRec &s : net.tillSessions)
        sessions.append(QJsonObject{{"id", s.id},
                                    {"userId", s.userId},
                                    {"status", s.status},
                                    {"openingCounted", s.openingCounted},
                                    {"closingCounted", s.closingCounted ? QJsonValue(*s.closingCounted) : QJsonValue()},
                                    {"closingDifference", s.closingDifference ? QJsonValue(*s.closingDifference) : QJsonValue()},
                                    {"cashExpected", net.cashExpected(s)}});
    return QJsonObject{{"orders", orders}, {"cashOperations", cash}, {"tillSessions", sessions}, {"handovers", handovers}};
}

}  // namespace tolvu::standin
