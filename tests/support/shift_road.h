#pragma once
// A shift driven through the till's root view as a cashier drives it, by clicks and keys on the
// controls' keys, against a stand-in whose answers fail on a seeded schedule; the till is
// restarted now and then with a dialog open (a new root view over the same preferences and
// secure store). At the end the stand-in's ledger is held against what the till saw.

#include "tools/standin/standin_server.h"

#include <QJsonObject>

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace kaldro {
class RouteStack;
}

namespace tolvu {
class PosController;
}

namespace tolvu::test {

struct RoadPlan {
    int orders = 30;
    quint32 seed = 1;
    int faultsPerMille = 250;  // 0: no faults
    int restartEvery = 9;      // orders between restarts with the payment dialog open; 0: never
    int stallMs = 2500;        // longer than the till's (scaled) time-out
    // the desk, after the orders
    bool desk = true;          // refunds, cash in and out, a supplier, the hand-over and the close
    int ordersAfterHandOver = 2;
    int deskFaultsPerMille = -1;  // the desk's own fault rate; below 0: the orders' rate
};

struct RoadFigures {
    int ordersPaid = 0;
    int restarts = 0;
    int retries = 0;      // a step done again after a failure shown on the till
    int signIns = 0;      // PINs typed, the first among them
    QMap<QString, int> faults;
    QStringList differences;  // empty: the ledger and the till agree
    QStringList steps;        // what the road did last, for a failure's message
    // the desk
    int refunds = 0;          // refunds the till showed done
    int cashOperations = 0;   // cash in, cash out and the supplier's payment shown done
    bool handedOver = false;
    QString zCash;            // the Z report's expected cash as the till showed it
    bool zLost = false;       // the close done, its answer and its Z report lost with the session
};

class ShiftRoad {
public:
    ShiftRoad(standin::StandinServer &server, RoadPlan plan);
    ~ShiftRoad();

    // The whole road; false when a step never reached its state (the figures tell which).
    bool run();
    const RoadFigures &figures() const { return figures_; }
    QString summary() const;
    // The ledger read again and held against what the till showed; the differences found.
    QStringList recheck();

private:
    struct Till;
    void build();
    void restart();
    bool reachMain();
    bool takeOrder(int index);
    bool pay(int index, bool restartInDialog);
    bool payStep(int kind, bool last);
    void closeNotices();
    void note(const QString &step);
    void checkLedger();

    // ---- the desk (shift_road_desk.cpp) ----
    bool desk();
    bool stuck(int line);
    QString shownNote() const;
    bool fill(const QString &key, const QString &text);
    bool openTab(const QString &tab);
    bool refund(const QString &orderId, int how, bool restartInDialog);
    bool moveCash(bool in, bool restartInDialog);
    bool paySupplier();
    bool listedOnTab(qint64 moved);
    bool shownDone(const QString &id, const QString &doneKey);
    bool handOver();
    bool takeTill();
    bool closeTill();
    void checkDesk(const QJsonObject &ledger);
    // the till as the desk reaches it
    PosController &pos() const;
    QWidget *window() const;
    QWidget *find(const QString &key) const;
    bool live(const QString &key) const;
    bool click(const QString &key, bool twice = false) const;
    void press(Qt::Key key, bool held = false) const;
    kaldro::RouteStack *routes() const;
    bool onMain() const;
    bool onPin() const;
    bool onTillOpen() const;

    standin::StandinServer &server_;
    RoadPlan plan_;
    RoadFigures figures_;
    struct Stores;
    std::unique_ptr<Stores> stores_;
    std::unique_ptr<Till> till_;
    QSet<QString> paidSeen_;  // orders the till showed paid
    QString cashierPin_;
    // the desk: what the road asked for, and what the till showed done
    QMap<QString, qint64> refundsAsked_;  // order id -> tiyn asked back
    QMap<QString, qint64> refundsSeen_;   // refund part id -> tiyn, as the order's card listed it
    QMap<qint64, int> cashAsked_;         // tiyn moved (out below zero) -> operations asked
    QSet<QString> cashSeen_;              // cash operations the till showed done
    QString sessionId_;                   // the till session the desk closes
    bool closeSent_ = false;
};

}  // namespace tolvu::test
