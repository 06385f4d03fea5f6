// The placed-order and list areas, wired to the order at the till and to printing.

#include "till/state/pos_controller.h"

namespace tolvu {

PlacedOrdersArea::Neighbours PosController::placedNeighbours() {
    PlacedOrdersArea::Neighbours n;
    n.getOrder = [this](QString id) { return order_->getOrder(std::move(id)); };
    n.absorb = [this](const Order &order) { order_->absorb(order); };
    n.leaveIfCurrent = [this](const QString &orderId) {
        if (!order_->current() || order_->current()->id != orderId) return false;
        order_->resetOrder();
        return true;
    };
    n.tell = [this](QString notice) { notice_ = std::move(notice); };
    n.previewIfUnprinted = [this](Order order) { return previewIfUnprinted(std::move(order)); };
    n.printOnly = [this] { return catalogue_->printOnly(); };
    n.dropGuestNotes = [this](const QString &customerId) { lookups_->dropGuestNotes(customerId); };
    return n;
}

QCoro::Task<void> PosController::previewIfUnprinted(Order order) {
    try {
        const QList<PrintJob> jobs = co_await print_->printJobs(order.id);
        for (const PrintJob &job : jobs)
            if (job.document == u"KITCHEN") co_return;
        co_await print_->preview(order.id, QStringLiteral("kitchen"));
    } catch (...) {
        // the order is in the kitchen's hands either way; the preview is only a help
    }
}

}  // namespace tolvu
