#pragma once
// A shift driven through the till's root view as a cashier drives it, by clicks and keys on the
// controls' keys, against a stand-in whose answers fail on a seeded schedule; the till is
// restarted now and then with a dialog open (a new root view over the same preferences and
// secure store). At the end the stand-in's ledger is held against what the till saw.

#include "tools/standin/standin_server.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvu::test {

struct RoadPlan {
    int orders = 30;
    quint32 seed = 1;
    int faultsPerMille = 250;  // 0: no faults
    int restartEvery = 9;      // orders between restarts with the payment dialog open; 0: never
    int stallMs = 2500;        // longer than the till's (scaled) time-out
};

struct RoadFigures {
    int ordersPaid = 0;
    int restarts = 0;
    int retries = 0;      // a step done again after a failure shown on the till
    int signIns = 0;      // PINs typed, the first among them
    QMap<QString, int> faults;
    QStringList differences;  // empty: the ledger and the till agree
    QStringList steps;        // what the road did last, for a failure's message
};

class ShiftRoad {
public:
    ShiftRoad(standin::StandinServer &server, RoadPlan plan);
    ~ShiftRoad();

    // The whole road; false when a step never reached its state (the figures tell which).
    bool run();
    const RoadFigures &figures() const { return figures_; }
    QString summary() const;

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

    standin::StandinServer &server_;
    RoadPlan plan_;
    RoadFigures figures_;
    struct Stores;
    std::unique_ptr<Stores> stores_;
    std::unique_ptr<Till> till_;
    QSet<QString> paidSeen_;  // orders the till showed paid
    QString cashierPin_;
};

}  // namespace tolvu::test
