/*
 * Lists print jobs, runs the cashier's actions on them and shows a job's history. A tile's menu
 * hands an action word to printJobAction, which sends the request to the PrintArea; on success the
 * tile runs the callback it was given, which in the order block reloads the jobs and refills the
 * list. Requests are coroutines that may finish after their widget has gone, so they hold a
 * QPointer and check it before touching the widget again. The PrintArea is held by plain reference
 * or pointer and must outlive them all.
 */
#include "till/ui/printing/print_jobs.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/print_area.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/till_desk/till_components.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFrame>
#include <QLabel>
#include <QStackedLayout>

namespace tolvu {

using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

// Joining a list of parts keeps the dots right when the order is missing: "Table 4", "Receipt" and
// "Bar" give "Table 4 · Receipt · Bar", and without an order title just "Receipt · Bar".
QString tileTitle(const PrintJob &job, bool showOrder, const Strings &s) {
    QStringList parts;
    if (showOrder)
        if (const std::optional<QString> order = job.orderTitle(s)) parts.append(*order);
    parts.append(job.documentLabel(s));
    parts.append(job.printerName);
    return parts.join(kDot);
}

kaldro::KaldroIcon tileIcon(const PrintJob &job) {
    if (job.done()) return printIcons::checkCircle();
    if (job.failed()) return printIcons::error();
    return icons::print();
}


}  // namespace

// The first field of an entry is the word printJobAction compares, so the two must change
// together. The tests are independent: a failed job that can still be cancelled gets retry, cancel
// and the hint. The hint has an empty value and is disabled, so it cannot be chosen.
QList<PickEntry> printJobActions(const PrintJob &job, const Strings &s) {
    QList<PickEntry> entries;
    if (job.failed()) entries.append({QStringLiteral("retry"), s.common().retry(), QStringLiteral("jobAction-retry")});
    if (job.done()) entries.append({QStringLiteral("reprint"), s.printAgain(), QStringLiteral("jobAction-reprint")});
    if (job.canCancel()) entries.append({QStringLiteral("cancel"), s.cancelPrint(), QStringLiteral("jobAction-cancel")});
    entries.append({QString(), s.historyTapRow(), QStringLiteral("jobAction-history"), false});
    return entries;
}

// The job and the action are taken by value because the coroutine goes on after its caller has
// returned, when a reference into a tile could be dangling.
QCoro::Task<bool> printJobAction(QWidget *screen, PrintArea &print, PrintJob job, QString action) {
    const QPointer<QWidget> shown(screen);
    PrintArea *area = &print;
    if (action == u"retry") {
        const std::optional<PrintJob> again = co_await guard(screen, area->retryPrint(job.id));
        if (again && shown) showInfo(shown, Strings::of().jobQueuedAgain());
        // The result counts even when the screen has gone; only the note needs a living screen.
        co_return again.has_value();
    }
    if (action == u"reprint") {
        const Strings &s = Strings::of();
        const std::optional<QString> reason = co_await askReason(screen, s.reprintTitle(job.documentLabel(s)), s.reprintHint());
        // The screen can be destroyed while the reason is being asked, so both are checked before
        // the request. Giving up on the reason sends nothing.
        if (!reason || !shown) co_return false;
        const std::optional<PrintJob> repeat = co_await guard(shown.data(), area->reprint(job.id, *reason));
        // The number and the printer come from the new job that was returned, not from the one the
        // cashier picked.
        if (repeat && shown) showInfo(shown, Strings::of().reprintSent(int(repeat->reprintNo), repeat->printerName));
        co_return repeat.has_value();
    }
    if (action == u"cancel") {
        const std::optional<QString> reason = co_await askReason(screen, Strings::of().cancelPrint());
        if (!reason || !shown) co_return false;
        const std::optional<PrintJob> cancelled = co_await guard(shown.data(), area->cancelPrint(job.id, *reason));
        // A cancel shows no note of its own; the true result is what lets the caller reload.
        co_return cancelled.has_value();
    }
    co_return false;
}

// ---- the history dialog ----

namespace {

struct HistoryStyle {
    int width = 460;
    int waitHeight = 120;
};
constexpr HistoryStyle kHistory{};

// Builds the widget without a parent; the stack it is added to takes ownership.
QWidget *historyContent(const PrintJobDetail &detail) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("historyContent"));
    std::vector<Item> events;
    for (const PrintJobEvent &event : detail.events) {
        QString line = hhmm(event.occurredAt) + kDot + s.printJobStatus(event.toStatus);
        // The printer's error is a third part after the time and the status, added only to events
        // that carry a detail.
        if (event.detail) line += kDot + printerErrorText(*event.detail, s);
        // The attempt is part of the key because a status can come again on a later try: FAILED on
        // attempt 2 is keyed "event-FAILED-2".
        events.emplace_back(
            plainText(line, bodyStyle(13, 400),
                      QStringLiteral("event-") + event.toStatus + u'-' + QString::number(event.attempt)));
    }
    Column{.spacing = 6,
           .items = {plainText(
                         detail.job.documentLabel(s) + kDot + detail.job.printerName,
                         [](const ThemeData &d) { return d.type.titleSmall.withColor(d.kaldro.neutrals.ink); },
                         QStringLiteral("historyTitle")),
                     detail.job.reason ? plainText(s.reasonIs(*detail.job.reason), bodyStyle(13, 400, mutedInk),
                                                   QStringLiteral("historyReason"))
                                       : nullptr,
                     When{.items = events}, Space{6}, printDivider(), Space{6},
                     monoText(detail.payload, QStringLiteral("historyPayload"))}}
        .attachTo(body);
    return body;
}

// Asks for the job when it is made; shows the wait, the failure or the history.
class HistoryBody final : public QWidget {
public:
    HistoryBody(PrintArea &print, QString jobId) : stack_(new QStackedLayout(this)) {
        setObjectName(QStringLiteral("printHistoryBody"));
        setFixedWidth(kHistory.width);
        auto *wait = new QWidget;
        wait->setFixedHeight(kHistory.waitHeight);
        // the margins a bare layout takes from the style
        Column{.margins = Margins::all(9),
               .items = {Cell{.item = new kaldro::KaldroCircularProgress, .align = Qt::AlignCenter}}}
            .attachTo(wait);
        // The first page added to a stacked layout becomes the current one, so the wait shows
        // without being selected.
        stack_->addWidget(wait);
        // Started last, so that a request which finishes at once still finds the stack and its
        // wait page in place.
        fireAndForget(load(&print, std::move(jobId)));
    }

private:
    QCoro::Task<void> load(PrintArea *print, QString jobId) {
        // Closing the dialog destroys this body while the request may still be running; the
        // pointer then reads null and the answer is dropped.
        QPointer<HistoryBody> self(this);
        std::optional<PrintJobDetail> detail;
        std::exception_ptr failure;
        try {
            detail = co_await print->printJob(jobId);
        } catch (...) {
            // Keeping the exception lets success and failure share the one check on self below
            // before any widget is made.
            failure = std::current_exception();
        }
        if (!self) co_return;
        QWidget *shown = detail ? historyContent(*detail)
                                : plainText(Strings::of().loadFailed(errorMessage(failure, Strings::of())),
                                            bodyStyle(14, 400, problemInk), QStringLiteral("historyFailed"));
        stack_->addWidget(shown);
        // Adding a page does not switch to it while the wait page is current, so it has to be
        // selected. The wait page stays in the stack, hidden.
        stack_->setCurrentWidget(shown);
        updateGeometry();
    }

    QStackedLayout *stack_;
};

}  // namespace

// A null screen ends the call before any dialog is built. Otherwise the task lasts as long as the
// dialog's own.
QCoro::Task<void> showPrintJobHistory(QWidget *screen, PrintArea &print, QString jobId) {
    if (!screen) co_return;
    PrintArea *area = &print;
    // Captures the pointer and a copy of the id, so the builder does not depend on this call's
    // parameters. The close button is made in here because it needs the route it pops.
    kaldro::RouteBuilder builder = [area, jobId](kaldro::KaldroRoute *route) -> QWidget * {
        auto *close = new kaldro::KaldroButton(Strings::of().common().close(), kaldro::KaldroButtonKind::secondary);
        kaldro::addKey(close, QStringLiteral("historyClose"));
        close->setOnPressed([route] { route->pop(); });
        route->setInitialFocus(close);
        auto *frame = new kaldro::KaldroDialogFrame({.title = Strings::of().printHistory(),
                                                     .body = new HistoryBody(*area, jobId),
                                                     .titleSize = 20,
                                                     .footer = new kaldro::KaldroButtonRow({close})});
        kaldro::addKey(frame, QStringLiteral("printHistory"));
        return frame;
    };
    // The dialog is 460 + 48 = 508 wide, which leaves 48 beside the fixed width of the body.
    co_await kaldro::openKaldroDialog(screen, std::move(builder), true, kHistory.width + 48);
}

// ---- the job tile ----

JobTile::JobTile(PrintArea &print, const PrintJob &job, std::function<void()> acted, bool showOrder, QWidget *parent)
    : PrintRow(parent), print_(print), acted_(std::move(acted)), showOrder_(showOrder) {
    // The key is left empty because setJob names the button after the job; the button must
    // therefore exist before setJob runs.
    menuButton_ = iconButton(
        icons::moreVertical(), QString(), [] { return Strings::of().actions(); }, [this] { openMenu(); });
    setTrailing(menuButton_);
    // Reads job_ at the moment of the tap, so a tile that was given a newer job opens the history
    // of that one.
    setOnTap([this] { fireAndForget(showPrintJobHistory(this, print_, job_.id)); });
    setJob(job);
    // The texts are put together from translated parts, so a language change rebuilds them from
    // the job already held.
    kaldro::followTexts(this, [this] { setJob(job_); });
}

// Serves the first fill, the list's refresh and a change of language, so it sets everything that
// depends on the job, object names included.
void JobTile::setJob(const PrintJob &job) {
    job_ = job;
    const Strings &s = Strings::of();
    setObjectName(QStringLiteral("job-") + job.id);
    menuButton_->setObjectName(QStringLiteral("jobMenu-") + job.id);
    setIcon(tileIcon(job), printStatusInk(job.status));
    setTitle(tileTitle(job, showOrder_, s));
    setSubtitle(hhmm(job.createdAt) + kDot + job.detail(s), printStatusInk(job.status));
}

void JobTile::openMenu() {
    QPointer<JobTile> self(this);
    // The entries are fixed when the menu opens. The choice arrives later, perhaps after the tile
    // has been destroyed, hence the check on self.
    openPickMenu(menuButton_, QStringLiteral("jobMenu"), printJobActions(job_, Strings::of()),
                 [self](const QVariant &action) {
                     if (self) fireAndForget(self->act(action.toString()));
                 });
}

QCoro::Task<void> JobTile::act(QString action) {
    // Copied into the coroutine because the tile may be destroyed during the wait; past the
    // co_await no member may be used.
    std::function<void()> acted = acted_;
    const bool done = co_await printJobAction(this, print_, job_, action);
    // the list may have let this tile go meanwhile; its owner's reload still runs
    if (done && acted) acted();
}

// ---- a list of tiles ----

JobList::JobList(PrintArea &print, std::function<void()> acted, bool showOrder, QWidget *parent)
    : KaldroLazyColumn(parent), print_(print), acted_(std::move(acted)), showOrder_(showOrder) {
    setGap(2);
    // Equal to the minimum height of a PrintRow, so the estimate fits a tile with short texts.
    setEstimatedRowHeight(56);
}

void JobList::setJobs(const QList<PrintJob> &jobs) {
    // Stored before setRows, since the functions below read jobs_ by index whenever the list calls
    // them.
    jobs_ = jobs;
    // Rows are keyed by job id, so a job that moves from index 0 to 1 is still recognised. The
    // cast in refresh holds because make builds nothing but JobTiles.
    setRows({.count = int(jobs_.size()),
             .key = [this](int i) { return jobs_[i].id; },
             .make = [this](int i) -> QWidget * { return new JobTile(print_, jobs_[i], acted_, showOrder_); },
             .refresh = [this](QWidget *row, int i) { static_cast<JobTile *>(row)->setJob(jobs_[i]); }});
}

JobTile *JobList::tile(const QString &jobId) const {
    for (int i = 0; i < jobs_.size(); ++i)
        if (jobs_[i].id == jobId) return static_cast<JobTile *>(rowAt(i));
    return nullptr;
}

// ---- the order block ----

OrderPrintJobs::OrderPrintJobs(PrintArea &print, QString orderId, QWidget *parent)
    : QWidget(parent), print_(print), orderId_(std::move(orderId)) {
    setObjectName(QStringLiteral("orderPrintJobs"));
    QPointer<OrderPrintJobs> self(this);
    // Each tile copies this callback and may run it after the block has gone, so it captures a
    // QPointer instead of this.
    const auto again = [self] {
        if (self) fireAndForget(self->reload());
    };
    auto *title =
        new SayText([](const Strings &s) { return s.print(); },
                    [](const ThemeData &d) { return d.type.labelLarge.withColor(d.kaldro.neutrals.secondary); });
    auto *refresh = iconButton(
        kaldro::KaldroIcon::refresh(), QStringLiteral("refreshPrintJobs"), [] { return Strings::of().refreshStatus(); },
        again, 18);
    unavailable_ = new SayText([](const Strings &s) { return s.printStatusUnavailable(); }, bodyStyle(13, 500, problemInk));
    unavailable_->setObjectName(QStringLiteral("printStatusUnavailable"));
    loading_ = new ThinBar(3);
    loading_->setObjectName(QStringLiteral("printJobsLoading"));
    nothing_ = new SayText([](const Strings &s) { return s.nothingPrinted(); }, bodyStyle(13, 400, mutedInk));
    nothing_->setObjectName(QStringLiteral("nothingPrinted"));
    // The order title is left off the tiles, as the whole list belongs to one order.
    list_ = new JobList(print_, again, false);
    list_->setObjectName(QStringLiteral("orderPrintJobList"));
    Column{.spacing = 6,
           .items = {Row{.spacing = 6, .items = {Cell{.item = title, .stretch = 1}, refresh}}, unavailable_, loading_,
                     nothing_, list_}}
        .attachTo(this);
    // With neither jobs nor an error yet, this leaves only the loading bar visible.
    sync();
}

void OrderPrintJobs::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the block reappears; the flag limits the automatic load to
    // the first.
    if (started_) return;
    started_ = true;
    fireAndForget(reload());
}

// Takes what the request needs into locals before waiting, and uses members again only once self
// has proved alive.
QCoro::Task<void> OrderPrintJobs::reload() {
    QPointer<OrderPrintJobs> self(this);
    PrintArea *print = &print_;
    const QString orderId = orderId_;
    std::optional<QList<PrintJob>> jobs;
    std::exception_ptr failure;
    try {
        jobs = co_await print->printJobs(orderId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (jobs) {
        state_.jobs = std::move(jobs);
        state_.error = nullptr;
    } else {
        // The jobs of the last good load stay in the state; sync() hides them until a later load
        // clears the error.
        state_.error = failure;
    }
    sync();
}

// Exactly one of the four parts is visible, and an error wins over the rest. The bar shows only
// before the first answer: a later reload keeps the present view until its result is in.
void OrderPrintJobs::sync() {
    const bool failed = bool(state_.error);
    unavailable_->setVisible(failed);
    loading_->setVisible(!failed && !state_.jobs);
    nothing_->setVisible(!failed && state_.jobs && state_.jobs->isEmpty());
    list_->setVisible(!failed && state_.jobs && !state_.jobs->isEmpty());
    // An empty list is passed on too, so that tiles of earlier jobs do not linger in the hidden
    // list.
    if (!failed && state_.jobs) list_->setJobs(*state_.jobs);
}

}  // namespace tolvu
