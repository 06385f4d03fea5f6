#include "till/core/clock.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace tolvu {

QDateTime Clock::now() const {
    return QDateTime::currentDateTime();
}

const Clock &Clock::system() {
    static const Clock clock;
    return clock;
}

QTimer *TimerFactory::timer(std::chrono::milliseconds interval, QObject *parent, bool singleShot) const {
    auto *t = new QTimer(parent);
    t->setInterval(real(interval));
    t->setSingleShot(singleShot);
    return t;
}

QCoro::Task<void> TimerFactory::sleep(std::chrono::milliseconds interval) const {
    QTimer t;
    t.setSingleShot(true);
    t.start(real(interval));  // `this` is not used past this point: the factory may go meanwhile
    co_await t;
}

const TimerFactory &TimerFactory::system() {
    static const TimerFactory factory;
    return factory;
}

}  // namespace tolvu
