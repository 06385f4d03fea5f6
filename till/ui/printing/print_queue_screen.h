#pragma once
// The print queue: the branch's recent print jobs, reloaded every 10 s while the page is open,
// with a switch that keeps only the jobs not printed yet and a way to the printers page.

#include "till/printing/print_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <chrono>
#include <optional>

class QTimer;

namespace kaldro {
class KaldroCircularProgress;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class JobList;
class PosCore;
class PrintArea;
class SwitchRow;

class PrintQueueScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshPeriod{10000};

    // The core gives the timers; both must outlive the screen.
    PrintQueueScreen(PrintArea &print, PosCore &core, QWidget *parent = nullptr);

    // One load of the queue; its answer replaces the list, a failure shows its note.
    QCoro::Task<void> load();
    // The page bar's actions: the printers page and refresh.
    QWidget *pageAction();

    std::optional<QList<PrintJob>> jobs() const { return jobs_; }
    bool problemsOnly() const { return problemsOnly_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void setProblemsOnly(bool on);

    PrintArea &print_;
    PosCore &core_;
    std::optional<QList<PrintJob>> jobs_;
    bool problemsOnly_ = false;
    bool started_ = false;
    QTimer *timer_;
    SwitchRow *switch_;
    kaldro::KaldroCircularProgress *progress_;
    kaldro::KaldroText *empty_;
    JobList *list_;
};

// The queue as a page over the screen; completes when the page is closed.
QCoro::Task<void> openPrintQueuePage(QWidget *screen, PrintArea &print, PosCore &core);

}  // namespace tolvu
