#include "till/state/preorders_area.h"

#include "till/state/pos_controller.h"

#include <QPointer>

namespace tolvu {

PreordersArea::PreordersArea(PosController &pos, QObject *parent) : QObject(parent), pos_(pos) {}

QCoro::Task<void> PreordersArea::reloadPreorders() {
    QPointer<PreordersArea> self(this);
    const quint64 mine = ++request_;
    waiting_ = true;
    failure_ = nullptr;
    list_.reset();
    Q_EMIT changed();
    std::optional<QList<Preorder>> answer;
    std::exception_ptr failure;
    try {
        answer = co_await pos_.lists().preorders();
    } catch (...) {
        failure = std::current_exception();
    }
    // a later request has taken this one's place: its answer is the one shown
    if (!self || self->request_ != mine) co_return;
    waiting_ = false;
    failure_ = failure;
    list_ = std::move(answer);
    Q_EMIT changed();
}

QCoro::Task<void> PreordersArea::loadReadyTimes() {
    QPointer<PreordersArea> self(this);
    PosController &pos = pos_;
    QJsonObject settings = co_await pos.ertSettings();
    QList<QJsonObject> norms = co_await pos.ertNorms();
    QJsonObject branch = co_await pos.branchSettings();
    if (!self) co_return;
    settings_ = std::move(settings);
    norms_ = std::move(norms);
    branch_ = std::move(branch);
    Q_EMIT changed();
}

}  // namespace tolvu
