#pragma once
// PreordersArea: what the preorders list and the ready-time page show of the server — the
// branch's preorders as the last request left them (waiting, failed or loaded), and the
// ready-time settings, cooking norms and branch settings, which only ever change together.

#include "till/models/order_lists.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>

namespace tolvu {

class OrderListsArea;

class PreordersArea : public QObject {
    Q_OBJECT
public:
    // The three reads of the ready-time settings, from the branch's settings.
    struct ReadyTimeReads {
        std::function<QCoro::Task<QJsonObject>()> settings;
        std::function<QCoro::Task<QList<QJsonObject>>()> norms;
        std::function<QCoro::Task<QJsonObject>()> branch;
    };
    // The lists outlive the area.
    PreordersArea(OrderListsArea &lists, ReadyTimeReads reads, QObject *parent = nullptr);

    // ---- the preorders list ----
    bool preordersWaiting() const { return waiting_; }
    // The failure of the last request, when it failed.
    std::exception_ptr preordersFailure() const { return failure_; }
    // The answer of the last request; nothing while it waits or when it failed.
    const std::optional<QList<Preorder>> &preorderList() const { return list_; }
    // A new request in place of the last one; only the newest request's answer is kept.
    // Never fails: a failure is kept for the list to show.
    QCoro::Task<void> reloadPreorders();

    // ---- the ready-time settings ----
    const std::optional<QJsonObject> &readyTimeSettings() const { return settings_; }
    const QList<QJsonObject> &cookingNorms() const { return norms_; }
    const std::optional<QJsonObject> &branchWork() const { return branch_; }
    // The settings, the norms and the branch settings, one after the other; the three replace
    // what was kept only when all of them came. Fails with the first failure.
    QCoro::Task<void> loadReadyTimes();

Q_SIGNALS:
    void changed();

private:
    OrderListsArea &lists_;
    ReadyTimeReads reads_;
    bool waiting_ = false;
    quint64 request_ = 0;
    std::exception_ptr failure_;
    std::optional<QList<Preorder>> list_;
    std::optional<QJsonObject> settings_;
    QList<QJsonObject> norms_;
    std::optional<QJsonObject> branch_;
};

}  // namespace tolvu
