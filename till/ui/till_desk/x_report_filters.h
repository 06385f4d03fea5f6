#pragma once
// The X report's filter bar: order type, payment type, time inside the shift and cashier, each
// a button that opens its choice, and the reset. The bar keeps nothing: it shows the filter it
// is given and hands every new one on.

#include "till/models/till_report.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>
#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroRoute;
}  // namespace kaldro

namespace tolvu {

class XReportFilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    using Changed = std::function<void(TillReportFilter)>;

    XReportFilterBar(TillReportFilter filter, TillReport report, QDateTime openedAt, Changed onChanged,
                     QWidget *parent = nullptr);

    // The choices; each hands its filter on, even one equal to the current.
    QCoro::Task<void> chooseOrderType();
    QCoro::Task<void> choosePaymentType();
    QCoro::Task<void> chooseCashier();
    QCoro::Task<void> chooseTime();

    // The time button's value.
    static QString timeText(const TillReportFilter &filter, const QDateTime &openedAt);

private:
    TillReportFilter filter_;
    TillReport report_;
    QDateTime openedAt_;
    Changed onChanged_;
};

// An option of a choice: its value (nothing for "all") and its label.
using FilterOption = QPair<std::optional<QString>, QString>;
// The chosen option's index, or nothing when closed without a choice.
QCoro::Task<std::optional<int>> chooseFilterOption(QWidget *context, QString title, QList<FilterOption> options,
                                                   std::optional<QString> current);

// The half-hour marks a session opened at `openedAt` offers at `now`: from the later of the
// opening and a day before now, rounded down to the half hour, each strictly before now.
QList<QDateTime> halfHourMarks(const QDateTime &openedAt, const QDateTime &now);

class TimeRangeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 520;
    static constexpr double kColumnsFrom = 360;
    using Range = QPair<std::optional<QDateTime>, std::optional<QDateTime>>;

    static QCoro::Task<std::optional<Range>> show(QWidget *context, QDateTime openedAt, std::optional<QDateTime> from,
                                                  std::optional<QDateTime> to);

    TimeRangeDialog(kaldro::KaldroRoute *route, QDateTime openedAt, std::optional<QDateTime> from,
                    std::optional<QDateTime> to, QWidget *parent = nullptr);

    static QString markLabel(const QDateTime &mark, const QDateTime &now);

private:
    void rebuild();

    kaldro::KaldroRoute *route_;
    QDateTime openedAt_;
    std::optional<QDateTime> from_;
    std::optional<QDateTime> to_;
    QWidget *columns_ = nullptr;
    kaldro::KaldroButton *done_;
};

}  // namespace tolvu
