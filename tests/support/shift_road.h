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
class OrderCard;
class PaymentDialog;
class PosController;
struct Order;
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
    int progressEvery = 0;        // orders between progress lines on the standard output; 0: none
};

struct RoadFigures {
    int ordersPaid = 0;
    int restarts = 0;
    int retries = 0;      // a step done again after a failure shown on the till
    int signIns = 0;      // PINs typed, the first among them
    int released = 0;     // operations the server held already, let go for a new one
    QMap<QString, int> faults;
    QStringList differences;  // empty: the ledger and the till agree
    QStringList steps;        // what the road did last, for a failure's message
    // the desk
    int refunds = 0;          // refunds the till showed done
    int cashOperations = 0;   // cash in, cash out and the supplier's payment shown done
    bool handedOver = false;
    QString zCash;            // the Z report's expected cash as the till showed it

    // ---- the selling half ----
    QMap<QString, int> sales;   // what went into the carts: sizes, modifiers, combos, discounts, parked ...
    QMap<QString, int> paidBy;  // orders paid in cash, by card, at the terminal, split
    // parked orders the till could not finish once a lost session took them: placed at the
    // server, nothing to pay on their card (a terminal's payment left awaiting its confirmation)
    int ordersLeft = 0;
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
    QString saleSummary() const;

private:
    struct Till;
    void build();
    void restart();
    bool reachMain();
    bool takeOrder(int index);
    bool pay(int index, bool restartInDialog);
    bool payStep(int kind, bool last);
    const PaymentDialog *paymentDialog() const;  // the one shown, or none
    const Order *paying() const;  // the open payment dialog's order, else the till's own
    bool paidNow(const QString &orderId) const;
    void closeNotices();
    bool releaseRecorded();
    void note(const QString &step);
    void checkLedger();

    // ---- the desk (shift_road_desk.cpp) ----
    bool desk();
    bool stuck(int line);
    QString shownNote() const;
    bool fill(const QString &key, const QString &text);
    bool openTab(const QString &tab);
    bool refund(const QString &orderId, int how, bool restartInDialog);
    // the order's card from the shift's list; shownCard: the card shown with its full read
    bool openCard(const QString &orderId);
    OrderCard *shownCard(const QString &orderId) const;
    // an order the till lost hold of, looked up in the shift's list: paid, or paid from its card
    bool settleFromBoard(const QString &orderId);
    bool foundPaid();
    void countPaid(const QString &orderId, const QString &how);
    bool moveCash(bool in, bool restartInDialog);
    bool paySupplier();
    bool listedOnTab(qint64 moved);
    bool shownDone(const QString &id, const QString &doneKey);
    bool handOver();
    bool takeTill();
    bool closeTill();
    void checkDesk(const QJsonObject &ledger);
    // the till as the desk reaches it
    QWidget *window() const;
    QWidget *topFind(const QString &key) const;
    bool topLive(const QString &key) const;
    bool topClick(const QString &key, bool twice = false) const;
    void press(Qt::Key key, bool held = false) const;
    kaldro::RouteStack *routes() const;
    bool onMain() const;
    bool onPin() const;
    bool onTillOpen() const;
    // ---- the selling half: orders as a cashier makes them ----
    struct Sale {
        enum class Dish { plain, sized, modified, combo };
        int index = 0;
        Dish dish = Dish::plain;
        QString category;        // the first dish's category on the menu
        QString variant;         // its control on the menu
        QString size;            // the size switched to in the choice, or none
        QStringList options;     // modifiers and combo parts chosen, in order
        bool baseFirst = false;  // add is pressed before the required base is chosen
        bool enter = false;      // the choice is added by Enter (held) where the panel takes keys
        QString secondCategory, second;  // a plain second dish, or none
        bool more = false;        // the first line's quantity raised in the cart
        bool removes = false;     // a line added and taken out again
        bool discounted = false;  // the discount dialog on the order
        bool parks = false;       // parked as a draft, resumed and paid before the next order
    };
    Sale saleOf(int index) const;
    bool buildOrder(const Sale &sale);
    bool addDish(const QString &category, const QString &key);
    bool chooseDish(const Sale &sale);
    bool shapeCart(const Sale &sale);
    bool discount();
    bool park();
    bool payParked();
    bool clearPaid();
    QString statusOnServer(const QString &orderId) const;
    // The stand-in's log lines from `from` on that begin with `prefix`.
    QStringList loggedSince(qsizetype from, const QString &prefix) const;
    // The last of them failed on the till's side: refused, or met by a fault it did not outlive.
    static bool failedAnswer(const QString &line);
    bool cartRefused(qsizetype from) const;
    // the till as the sale steps reach it
    bool live(const QString &key) const;
    bool seen(const QString &key) const;  // there and visible, if perhaps not enabled
    bool click(const QString &key, bool twice = false) const;
    bool clickWhenLive(const QString &key) const;
    bool type(const QString &key, const QString &text) const;
    void key(Qt::Key key, bool held = false) const;
    PosController &pos() const;

    standin::StandinServer &server_;
    RoadPlan plan_;
    RoadFigures figures_;
    struct Stores;
    std::unique_ptr<Stores> stores_;
    std::unique_ptr<Till> till_;
    QSet<QString> paidSeen_;  // orders the till showed paid
    QSet<QString> leftSeen_;  // orders left unpaid (figures_.ordersLeft)
    QString cashierPin_;
    // the desk: what the road asked for, and what the till showed done
    QMap<QString, qint64> refundsAsked_;  // order id -> tiyn asked back
    QMap<QString, qint64> refundsSeen_;   // refund part id -> tiyn, as the order's card listed it
    QMap<qint64, int> cashAsked_;         // tiyn moved (out below zero) -> operations asked
    QSet<QString> cashSeen_;              // cash operations the till showed done
    QString sessionId_;                   // the till session the desk closes
    bool closeSent_ = false;
    bool closeFaulted_ = false;  // the close's answer lost once, and the session right after

    // ---- the selling half ----
    int parkedIndex_ = -1;  // the order parked as a draft, resumed and paid before the next
    QString parkedId_;
    int shapedIndex_ = -1;  // the order whose cart was already shaped (quantities, discount)
    QString inHand_;        // the sale's order at the server once its payment dialog opened
};

}  // namespace tolvu::test
