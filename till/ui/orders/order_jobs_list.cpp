/*
 * Shows an order's print jobs as text lines under a fixed heading. The first show starts reload(),
 * which stores what it read or marks the read as failed and then has build() replace the block of
 * lines. build() draws from failed_ and jobs_ alone, so a change to either shows only after it has
 * run.
 */
#include "till/ui/orders/order_jobs_list.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/themed.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvu {

using kaldro::ThemeData;

namespace {
kaldro::TextStyle heading(const ThemeData &d) { return d.type.labelLarge; }
kaldro::TextStyle line(const ThemeData &d) { return d.type.bodySmall; }
kaldro::TextStyle muted(const ThemeData &d) { return d.type.bodySmall.withColor(d.kaldro.neutrals.muted); }
kaldro::TextStyle failed(const ThemeData &d) { return d.type.bodySmall.withColor(d.kaldro.problem.foreground); }
}  // namespace

OrderJobsList::OrderJobsList(PosController &controller, QString orderId, QWidget *parent)
    : QWidget(parent), controller_(controller), orderId_(std::move(orderId)) {
    setObjectName(QStringLiteral("orderPrintJobs"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(6);
    v->addWidget(plainText(Strings::of().print(), heading));
    lines_ = new QVBoxLayout;
    lines_->setSpacing(4);
    v->addLayout(lines_);
    build();
}

void OrderJobsList::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    fireAndForget(reload());
}

// The widget can be destroyed while the read is awaited, so after it the members are reached
// through self. A result that arrives while the list is hidden is dropped, and state and lines
// stay as they were.
QCoro::Task<void> OrderJobsList::reload() {
    QPointer<OrderJobsList> self(this);
    std::optional<QList<PrintJob>> read;
    try {
        read = co_await controller_.print().printJobs(orderId_);
    } catch (...) {
        // shown as an unknown print state; the jobs read before stay kept
    }
    if (!self || !self->isVisible()) co_return;
    self->failed_ = !read;
    if (read) self->jobs_ = std::move(read);
    self->build();
}

void OrderJobsList::build() {
    const Strings &s = Strings::of();
    if (content_) {
        // deleteLater leaves the old block alive until control is back in the event loop; taking
        // it out of the layout and hiding it keeps it from showing beside the new one.
        lines_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto *v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // The failure comes first, so it covers jobs kept from an earlier read until a read succeeds.
    // With neither, nothing has been read yet and the wait ring shows.
    if (failed_) {
        v->addWidget(plainText(s.printStatusUnavailable(), failed, QStringLiteral("printJobsFailed")));
    } else if (!jobs_) {
        auto *wait = new kaldro::KaldroCircularProgress;
        wait->setFixedSize(18, 18);
        v->addWidget(wait);
    } else if (jobs_->isEmpty()) {
        v->addWidget(plainText(s.nothingPrinted(), muted, QStringLiteral("nothingPrinted")));
    } else {
        const QString dot = QStringLiteral(" \u00B7 ");
        for (const PrintJob &job : *jobs_)
            v->addWidget(plainText(s.printJobDocument(job.document, int(job.reprintNo)) + dot + job.printerName + dot +
                                       s.printJobStatus(job.status),
                                   job.status == u"FAILED" ? failed : line, QStringLiteral("orderJob-") + job.id));
    }
    lines_->addWidget(content_);
}

}  // namespace tolvu
