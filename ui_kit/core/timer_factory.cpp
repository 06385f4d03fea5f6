#include "ui_kit/core/timer_factory.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace kaldro {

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

}  // namespace kaldro
