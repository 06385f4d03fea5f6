#pragma once
// The end of a till session: the question about draft orders left in it, and the Z report of
// the closed session. The report is shown over the window, not the till tab: the tab may be
// gone by the time the close is answered, and the cashier must still see what was recorded.

#include "till/models/till_records.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvu {

class PosController;

// "№12, №15": the details' "orders" that carry a number.
QString draftNumbers(const QJsonObject &details);
// "KEEP" or "CANCEL", or nothing when the cashier went back.
QCoro::Task<std::optional<QString>> askDrafts(QWidget *context, QJsonObject details);

class ZReport : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 520;
    ZReport(PosController *controller, TillSession session, std::function<void()> done, QWidget *parent = nullptr);

private:
    QCoro::Task<void> printZ();
    QPointer<PosController> controller_;
    TillSession session_;
};

// Shows the Z report over the host until it is closed, then lets the controller forget the
// session. The controller is told even when the host has gone.
QCoro::Task<void> showZReportThenClosed(QPointer<QWidget> host, PosController *controller, TillSession session);

}  // namespace tolvu
