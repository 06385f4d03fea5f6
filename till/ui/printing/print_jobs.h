#pragma once
// A print job as the cashier meets it: its row with the actions menu (retry, reprint, cancel),
// the actions themselves, the dialog with its history and the text it printed, and the block
// of an order card that lists the jobs of that order.

#include "till/printing/print_models.h"
#include "till/ui/printing/print_parts.h"
#include "ui_kit/widgets/kaldro_lazy_column.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace kaldro {
class KaldroText;
}

namespace tolvu {

class PrintArea;
class Strings;
class ThinBar;

// The actions a job offers, in the menu's order, with the history hint last (never enabled).
QList<PickEntry> printJobActions(const PrintJob &job, const Strings &texts);

// Retries, reprints or cancels the job ("retry", "reprint", "cancel"); a reprint and a cancel
// ask their reason first. True when the server took the action; false when it refused, the
// cashier gave up, or the action is not one of the three.
QCoro::Task<bool> printJobAction(QWidget *screen, PrintArea &print, PrintJob job, QString action);

// The job's status changes and the text that went to its printer, asked afresh on each opening.
QCoro::Task<void> showPrintJobHistory(QWidget *screen, PrintArea &print, QString jobId);

// One job: a tap opens its history, its menu runs an action and, when that succeeded, `acted`.
class JobTile : public PrintRow {
    Q_OBJECT
public:
    JobTile(PrintArea &print, const PrintJob &job, std::function<void()> acted, bool showOrder,
            QWidget *parent = nullptr);
    void setJob(const PrintJob &job);
    const PrintJob &job() const { return job_; }

private:
    void openMenu();
    QCoro::Task<void> act(QString action);

    PrintArea &print_;
    PrintJob job_;
    std::function<void()> acted_;
    bool showOrder_;
    QWidget *menuButton_;
};

// The tiles of a list of jobs in the server's order, made as they come into view; a job
// already shown keeps its tile.
class JobList : public kaldro::KaldroLazyColumn {
    Q_OBJECT
public:
    JobList(PrintArea &print, std::function<void()> acted, bool showOrder, QWidget *parent = nullptr);
    void setJobs(const QList<PrintJob> &jobs);
    // The job's tile when it has been made, else null.
    JobTile *tile(const QString &jobId) const;
    int count() const { return int(jobs_.size()); }

private:
    PrintArea &print_;
    std::function<void()> acted_;
    bool showOrder_;
    QList<PrintJob> jobs_;
};

// What the order block knows: the last jobs loaded (none before the first answer) and the
// failure of the last load.
struct OrderPrintJobsState {
    std::optional<QList<PrintJob>> jobs;
    std::exception_ptr error;
};

// The order card's print block: loads when first shown, on its refresh button, after an
// action on one of its jobs, and when the card calls reload(); it has no timer.
class OrderPrintJobs : public QWidget {
    Q_OBJECT
public:
    OrderPrintJobs(PrintArea &print, QString orderId, QWidget *parent = nullptr);
    // Loads the order's jobs again, without a note on failure.
    QCoro::Task<void> reload();
    const OrderPrintJobsState &state() const { return state_; }
    const QString &orderId() const { return orderId_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    PrintArea &print_;
    QString orderId_;
    OrderPrintJobsState state_;
    bool started_ = false;
    kaldro::KaldroText *unavailable_;
    ThinBar *loading_;
    kaldro::KaldroText *nothing_;
    JobList *list_;
};

}  // namespace tolvu
