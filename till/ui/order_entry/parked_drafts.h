#pragma once
// Parked drafts: the branch's orders that were never placed, other than the one at the till.
// The sheet lists them with continue and delete, the confirmation guards a draft that holds
// anything, and the bar tells the cashier away from the order section that the order at the
// till is still not placed. The controller keeps the list; these views only show it.

#include "till/models/order.h"
#include "till/models/order_lists.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace kaldro {
class KaldroButton;
class KaldroNotice;
class KaldroPressable;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class PosController;

// No lines, no guest phone and no aggregator's order number.
bool isEmptyDraft(const OrderSummary &draft);
// The order type, the line count and the total joined by " · ", the amount never broken across lines.
QString draftContentsText(const QString &orderType, int count, Money total);

// The sheet of parked drafts: a side panel on wide windows in the computer arrangement, else a
// bottom sheet. Completes when it closes.
QCoro::Task<void> showParkedDrafts(QWidget *context, PosController *controller, bool computerMode);
// True only when the cashier pressed delete.
QCoro::Task<bool> confirmDeleteDraft(QWidget *context, OrderSummary summary);

// The sheet's content, following the controller's parked list live.
class ParkedDrafts : public QWidget {
    Q_OBJECT
public:
    ParkedDrafts(kaldro::KaldroRoute *route, QWidget *context, PosController *controller, bool computerMode);
    ~ParkedDrafts() override;
    void sync();
    double controlHeight() const { return computer_ ? 44 : 56; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    struct Row;
    QCoro::Task<void> resume(QString id);
    QCoro::Task<void> remove(OrderSummary draft);
    bool open() const;

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<QWidget> context_;
    QPointer<PosController> controller_;
    bool computer_;
    QWidget *content_;
    kaldro::KaldroText *title_;
    kaldro::KaldroText *subtitle_;
    QBoxLayout *rows_;
    QList<Row *> shown_;
};

// The notice of the order at the till that is not placed, with the way back to it.
class UnplacedDraftBar : public QWidget {
    Q_OBJECT
public:
    UnplacedDraftBar(std::optional<Order> draft, int lineCount, std::function<void()> onBack, QWidget *parent = nullptr);
    void setDraft(const Order &draft, int lineCount);

private:
    kaldro::KaldroNotice *notice_;
    kaldro::KaldroButton *back_;
};

}  // namespace tolvu
