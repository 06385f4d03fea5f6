#pragma once
// The stand-in of the network's server: a small demo network served from memory over HTTP (the
// REST base "/api/v1", the network directory under "/directory/api/v1") and its realtime
// socket ("/api/v1/realtime"). For tests and for trying the till on one machine; never for a
// real network.

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QJsonObject>
#include <QMap>

#include <memory>
#include <optional>

class QTcpSocket;

namespace tolvu::standin {

struct Network;

// What the stand-in tells the till's updater: the lowest till version it accepts and the
// server's environment word.
inline constexpr auto kDemoMinimumTill = "0.1.0";
inline constexpr auto kDemoEnvironment = "demo";

// The demo sign-in data, as the stand-in prints it on start.
struct DemoStaff {
    QString id;
    QString name;
    QString pin;
    QString role;         // "Администратор", "Кассир"
    QString approvalPin;  // the administrator's six digits for approvals at a till; empty for others
};

struct DemoSignIn {
    QString adminPhone;
    QString adminPassword;
    QString adminCode;  // the second factor: the same code at every step
    QList<DemoStaff> staff;
    QString branchId;   // the branch a fresh till is bound to in the examples
};

class StandinServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit StandinServer(QObject *parent = nullptr);
    ~StandinServer() override;

    // Port 0: a free port. False when the address cannot be taken.
    bool start(const QHostAddress &host = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return port_; }
    // "http://host:port"
    QString origin() const;
    // The REST base address the till is pointed at: origin + "/api/v1".
    QString apiUrl() const;
    // The network directory's base address: origin + "/directory/api/v1".
    QString directoryUrl() const;

    static DemoSignIn demo();
    // What the program prints on start: the addresses and the demo sign-in data.
    QString banner() const;

    // One line per request answered: method, path and status; never bodies, queries or tokens.
    const QStringList &requestLog() const;
    void clearRequestLog();

    // Whether the staff member's shift is open (every demo shift is at start); a shift-open
    // request from the till opens it.
    void setShiftOpen(const QString &userId, bool open);
    // The demo check-in point's one-time pairing code.
    QString checkinPairingCode() const;

    // Whether the till shifts send orders to the kitchen once they are paid.
    void setSendOnPayment(bool on);

    // Places an order at the demo branch as if a guest or a till had made it, for tests and the
    // screens gallery. `given`: "items" ([{"productVariantId", "quantity"}]), optional "source",
    // "orderType", "status" (default "ACCEPTED"), "customer" ({"phone", "name"}), "comment",
    // "paid" (true: paid in full in cash). Gives the order's id; empty when the items are refused.
    QString addOrder(const QJsonObject &given);
    // Scheduled preorders at the demo branch over the next days (the demo run has them).
    void addDemoPreorders();
    // The demo shift's orders at the demo branch: every source, type and status the orders
    // board shows, preorders for later days among them.
    void placeShiftOrders();
    // Sends a realtime event to the sockets of the branch's devices.
    void publish(const QString &restaurantId, const QString &event);
    // From now on requests whose path ends with `pathEnd` are done as usual, but their
    // connections are closed without the answer: operations the till cannot know the outcome
    // of. An empty text answers them all again.
    void dropAnswers(const QString &pathEnd);

    // ---- cancellation and day close
    // Moves a placed order back by whole days: an order left open after its business day.
    bool ageOrder(const QString &orderId, int days);
    // Sets the kitchen's state of one line ("COOKING", "READY"), by its place in the order.
    bool setLineStatus(const QString &orderId, int line, const QString &productionStatus);
    // Two orders of the demo branch left open on earlier days: one cooking and unpaid, one
    // paid and ready (the program's demo; tests place their own).
    void seedLeftOpen();

    // ---- the fault switch (standin_faults.cpp)
    // What may befall a request to a signed-in staff route: its answer lost before or after the
    // server acts, a server error (500 with an error object, 502/503 with a gateway's HTML page),
    // its head or its body held back for `stallMs`, its access token or its whole session gone
    // (a 401 the till must renew, or sign in again after), or the realtime sockets cut just
    // before it is answered.
    enum class Fault { dropBefore, dropAfter, errorJson, errorHtml, stallHead, stallBody, accessExpired,
                       sessionExpired, realtimeCut };
    struct FaultPlan {
        quint32 seed = 1;
        int perMille = 100;   // how many requests in a thousand meet a fault
        QList<Fault> kinds;   // empty: every kind
        int stallMs = 2000;
        bool reads = false;   // GETs too, not only the operations
        int limit = -1;       // how many faults at most; -1: no end
    };
    static QList<Fault> allFaults();
    static QString faultName(Fault fault);
    // The same plan over the same requests gives the same faults. Off until switched on.
    void switchFaults(const FaultPlan &plan);
    void switchFaultsOff();
    // How many of each kind were dealt since they were switched on, by name.
    QMap<QString, int> faultsDealt() const;
    // The money as the server holds it: "orders" (id, number, status, total, due, payments with
    // their refunds, refunds), "cashOperations" (a supplier's payment among them, marked),
    // "tillSessions" (with the cash each expects) and "handovers".
    QJsonObject ledger() const;

Q_SIGNALS:
    void requestLogged(const QString &line);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void acceptSockets();
    bool answerEnvironment(const QHttpServerRequest &request, QTcpSocket *socket, const QByteArray &method);
    bool answerTile(const QHttpServerRequest &request, QTcpSocket *socket, const QByteArray &method,
                    const QString &path);

    struct Network;
    std::unique_ptr<Network> network_;
    QString host_;
    quint16 port_ = 0;
    QString dropAnswer_;

    // ---- the fault switch (standin_faults.cpp)
    struct FaultState;
    std::shared_ptr<FaultState> faults_;
    tolvu::standin::Network &network() const;
    void cutRealtime();
    std::optional<Fault> nextFault(const QByteArray &method);
    void spoilSession(Fault fault, const QByteArray &authorization);
    // False when the fault leaves the answer to go out as usual.
    bool answerWithFault(Fault fault, QTcpSocket *socket, int status, const QByteArray &json);
};

}  // namespace tolvu::standin
