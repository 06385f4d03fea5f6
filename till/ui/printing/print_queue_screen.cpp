/*
 * Shows print jobs in one scrolled column and keeps them fresh. The first show starts a repeating
 * timer and a load; load() stores its answer and calls sync(), which alone decides what is
 * visible. The timer, the refresh action, the switch and the job list all go through load(), so
 * several loads can be under way at once.
 */
#include "till/ui/printing/print_queue_screen.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_core.h"
#include "till/state/print_area.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/printing/print_jobs.h"
#include "till/ui/printing/printers_screen.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace tolvu {

using namespace kaldro::layouting;

PrintQueueScreen::PrintQueueScreen(PrintArea &print, PosCore &core, QWidget *parent)
    : QWidget(parent), print_(print), core_(core), timer_(core.timers().timer(kRefreshPeriod, this)) {
    setObjectName(QStringLiteral("printQueueScreen"));
    // The callbacks below can be called after a wait, when the screen may be gone; the guarded
    // pointer is null by then and they do nothing.
    QPointer<PrintQueueScreen> self(this);
    const auto reload = [self] {
        if (self) fireAndForget(self->load());
    };
    // ticks do not wait for the load before: each answer replaces the list when it comes
    connect(timer_, &QTimer::timeout, this, reload);

    auto *column = new QWidget;
    switch_ = new SwitchRow(Strings::of().onlyNotPrinted(), false, [self](bool on) {
        if (self) self->setProblemsOnly(on);
    });
    switch_->setObjectName(QStringLiteral("problemsOnly"));
    progress_ = new kaldro::KaldroCircularProgress;
    empty_ = new SayText([](const Strings &s) { return s.noPrintJobs(); }, bodyStyle(15, 500, mutedInk));
    empty_->setObjectName(QStringLiteral("noPrintJobs"));
    empty_->setAlignment(Qt::AlignCenter);
    list_ = new JobList(print_, reload, true);
    list_->setObjectName(QStringLiteral("printJobs"));
    Column{.spacing = 4,
           .margins = {.left = 16, .top = 8, .right = 16, .bottom = 16},
           .items = {switch_, printDivider(), Cell{.item = progress_, .align = Qt::AlignHCenter}, empty_, list_,
                     Stretch{1}}}
        .attachTo(column);

    Column{.items = {kaldro::kaldroScrollArea(new kaldro::KaldroFormWidth(column))}}.attachTo(this);
    kaldro::followTexts(this, [this] { sync(); });
}

void PrintQueueScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A page hidden and shown again gets here again; without the flag that would start another
    // load and restart the timer's period.
    if (started_) return;
    started_ = true;
    timer_->start();
    fireAndForget(load());
}

QCoro::Task<void> PrintQueueScreen::load() {
    QPointer<PrintQueueScreen> self(this);
    // Copied before the wait, because the switch can be moved while the answer is under way.
    const bool problemsOnly = problemsOnly_;
    // An empty result leaves jobs_ alone: a list already shown stays up, and before the first
    // answer the progress ring stays until a later load succeeds.
    const std::optional<QList<PrintJob>> jobs = co_await guard(this, print_.printQueue(problemsOnly));
    // a late answer asked under the switch's other position would show what the switch hides
    if (!self || !jobs || problemsOnly != self->problemsOnly_) co_return;
    jobs_ = jobs;
    sync();
}

void PrintQueueScreen::setProblemsOnly(bool on) {
    // Stored before load() starts, since load() copies it. The sync() in between shows the new
    // position at once, while the former jobs stay listed until the answer comes.
    problemsOnly_ = on;
    sync();
    fireAndForget(load());
}

QWidget *PrintQueueScreen::pageAction() {
    QPointer<PrintQueueScreen> self(this);
    auto *box = new QWidget;
    Row{.spacing = 4,
        .items = {iconButton(
                      icons::print(), QStringLiteral("printers"), [] { return Strings::of().printersAndAgents(); },
                      [self] {
                          if (self) fireAndForget(openPrintersPage(self, self->print_, self->core_));
                      }),
                  iconButton(
                      kaldro::KaldroIcon::refresh(), QStringLiteral("printQueueRefresh"),
                      [] { return Strings::of().refreshAction(); },
                      [self] {
                          if (self) fireAndForget(self->load());
                      })}}
        .attachTo(box);
    return box;
}

void PrintQueueScreen::sync() {
    const Strings &s = Strings::of();
    // The constructor gave the title as a finished string, so it is written again on each sync().
    switch_->setTitle(s.onlyNotPrinted());
    switch_->setOn(problemsOnly_);
    // Counted from the list as loaded: with 2 failed jobs among 5 the subtitle is withErrors(2),
    // with none or before any answer it is taken away.
    const int failed = jobs_ ? int(std::count_if(jobs_->begin(), jobs_->end(), [](const PrintJob &j) { return j.failed(); }))
                             : 0;
    switch_->setSubtitle(failed > 0 ? std::optional<QString>(s.withErrors(failed)) : std::nullopt,
                         [](const kaldro::KaldroTheme &t) { return t.problem.foreground; });
    // One of the three is visible at a time: the ring while jobs_ is null, the note for an empty
    // list, the rows otherwise.
    progress_->setVisible(!jobs_);
    empty_->setVisible(jobs_ && jobs_->isEmpty());
    list_->setVisible(jobs_ && !jobs_->isEmpty());
    if (jobs_) list_->setJobs(*jobs_);
}

QCoro::Task<void> openPrintQueuePage(QWidget *screen, PrintArea &print, PosCore &core) {
    return openPrintPage<PrintQueueScreen>(screen, Strings::of().printQueue(), print, core);
}

}  // namespace tolvu
