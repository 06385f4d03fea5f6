/*
 * Fetches server data for two screens and swaps it into the members, with changed() telling the
 * screens to read again. The preorders list moves through waiting, failed and loaded. The
 * ready-time data stays as it was until a whole new set is there.
 */
#include "till/state/preorders_area.h"

#include "till/state/order_lists_area.h"

#include <QPointer>

namespace tolvu {

PreordersArea::PreordersArea(OrderListsArea &lists, ReadyTimeReads reads, QObject *parent)
    : QObject(parent), lists_(lists), reads_(std::move(reads)) {}

QCoro::Task<void> PreordersArea::reloadPreorders() {
    QPointer<PreordersArea> self(this);
    // With calls 1 and 2 running, call 1 finds request_ at 2 after its wait and leaves the list to
    // call 2.
    const quint64 mine = ++request_;
    waiting_ = true;
    failure_ = nullptr;
    list_.reset();
    Q_EMIT changed();
    std::optional<QList<Preorder>> answer;
    std::exception_ptr failure;
    try {
        answer = co_await lists_.preorders();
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
    // copies: the area may go while a read runs
    const ReadyTimeReads reads = reads_;
    // The answers wait in locals, so a throw from norms() leaves all three members untouched.
    QJsonObject settings = co_await reads.settings();
    QList<QJsonObject> norms = co_await reads.norms();
    QJsonObject branch = co_await reads.branch();
    if (!self) co_return;
    settings_ = std::move(settings);
    norms_ = std::move(norms);
    branch_ = std::move(branch);
    Q_EMIT changed();
}

}  // namespace tolvu
