#pragma once
// One send or pay flow at a time for the whole till: the main screen's send and pay and the
// order card's pay all start through it, so that no second payment dialog can open over the
// first, whichever screen it came from.

#include <QObject>

#include <optional>

namespace tolvu {

class PosController;

class SendPayGuard : public QObject {
    Q_OBJECT
public:
    // The till's one guard, kept with its controller.
    static SendPayGuard &of(PosController &controller);

    bool running() const { return running_; }
    // The new flow's number; nothing while another flow runs.
    std::optional<quint64> start();
    // Ends the flow given unless it already let go and a later flow started.
    void end(quint64 flow);
    // The flow's money and kitchen steps are done: a new flow may start.
    void letGo() { running_ = false; }

private:
    explicit SendPayGuard(QObject *parent) : QObject(parent) {}
    bool running_ = false;
    quint64 count_ = 0;
};

}  // namespace tolvu
