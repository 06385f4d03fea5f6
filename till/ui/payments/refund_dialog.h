#pragma once
// Money back to the guest for a paid order: the whole refundable sum, a part in whole tenge or
// the marked lines, from which payment a part comes, how the money goes back, a reason and the
// bank's operation number. The refund goes to the server as one batch of parts, each under a
// key of its own, so that a submit repeated after a lost answer never refunds twice. Without
// the refund right an administrator signs it: through the approval dialog, or with login and
// password typed here (the login road, chosen for good once taken).

#include "till/api/operation_keys.h"
#include "till/models/approval.h"
#include "till/models/order.h"
#include "till/models/refund_plan.h"
#include "till/state/pos_controller.h"
#include "till/ui/till_desk/till_lock_hold.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroDialogFrame;
class KaldroOptionCard;
class KaldroRoute;
class KaldroSegmented;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class DialogField;

class RefundDialog : public QWidget, private TillLockHold {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 1080;
    static constexpr double kColumnsFrom = 820;     // body width, scaled
    static constexpr double kAdminRowFrom = 380;    // administrator box width, scaled
    static constexpr int kReasonMin = 3;
    static constexpr int kReasonMax = 500;

    // The order as the server returned it after the refund; nothing when closed without one.
    static QCoro::Task<std::optional<Order>> show(QWidget *context, PosController *controller, Order order);

    RefundDialog(kaldro::KaldroRoute *route, PosController *controller, Order order);
    ~RefundDialog() override;

    // The plan of the current input, or nothing with the planner's message.
    std::optional<QList<RefundPart>> plan() const;
    std::optional<QString> planError() const;
    bool ready() const;

    QCoro::Task<void> submit();
    // Lets the kept recorded refund go: the next submit sends new keys.
    QCoro::Task<void> newOperation();

    RefundScope scope() const { return scope_; }
    void setScope(RefundScope scope);
    std::optional<QString> preferredPayment() const { return preferred_; }
    void setPreferredPayment(const QString &paymentId);
    void toggleLine(const QString &lineId);
    void setChannel(const QString &channel);
    void chooseLoginRoad();
    bool byPassword() const { return byPassword_; }
    bool submitting() const { return submitting_; }
    std::optional<QString> error() const { return error_; }
    bool holdsRecorded() const { return recorded_.has_value(); }

    // The frame's subtitle before it is fitted to the width: type, hand-out time, paid, refundable.
    static QString summary(const Order &order, const Strings &texts);
    // The hint under the channel choice.
    static QString channelHint(const Order &order, const QString &channel, const Strings &texts);
    // The error under the administrator box for a failure of the refund.
    static QString failureText(const std::exception_ptr &failure, const Strings &texts);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The values of one submit, fixed when it starts.
    PaymentsArea::RefundRequest request(const QList<RefundPart> &parts) const;
    QCoro::Task<std::optional<Order>> confirmed(PaymentsArea::RefundRequest refund);
    bool shown() const;
    void keepRecorded(const OperationRecorded &recorded);
    friend QCoro::Task<void> confirmRefund(QPointer<PosController> controller, QPointer<RefundDialog> dialog,
                                           QString orderId, PaymentsArea::RefundRequest refund, Approval approval,
                                           std::shared_ptr<std::optional<Order>> done);

    void build();
    QWidget *buildLeft();
    QWidget *buildRight();
    QWidget *buildFooter();
    void sync();
    void syncLines();
    void close();

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    Order order_;
    QList<Payment> payments_;  // those that can still return something, in the order's order

    RefundScope scope_ = RefundScope::whole;
    QSet<QString> marked_;
    QString channel_ = QStringLiteral("SAME_METHOD");
    std::optional<QString> preferred_;
    std::optional<QString> error_;
    bool submitting_ = false;
    std::optional<OperationRecorded> recorded_;
    // every recorded refund met since the last new operation: a repeat names only the first part
    // the key book still holds, so letting go of the last one alone could keep the rest recorded
    QList<OperationRecorded> recordedAll_;
    bool byPassword_ = false;

    kaldro::KaldroDialogFrame *frame_ = nullptr;
    kaldro::KaldroSegmented *scopeControl_ = nullptr;
    kaldro::KaldroText *wholeText_ = nullptr;
    DialogField *amount_ = nullptr;
    QWidget *linesBox_ = nullptr;
    QHash<QString, kaldro::KaldroOptionCard *> lineCards_;
    QWidget *paymentsBox_ = nullptr;
    QHash<QString, kaldro::KaldroOptionCard *> paymentCards_;
    kaldro::KaldroSegmented *channelControl_ = nullptr;
    kaldro::KaldroText *hint_ = nullptr;
    DialogField *reason_ = nullptr;
    DialogField *reference_ = nullptr;
    kaldro::KaldroText *adminText_ = nullptr;
    kaldro::KaldroButton *byPasswordButton_ = nullptr;
    QWidget *loginBox_ = nullptr;
    DialogField *login_ = nullptr;
    DialogField *password_ = nullptr;
    kaldro::KaldroText *errorText_ = nullptr;
    kaldro::KaldroButton *newOperationButton_ = nullptr;
    kaldro::KaldroText *planErrorText_ = nullptr;
    QWidget *totalBox_ = nullptr;
    kaldro::KaldroText *totalText_ = nullptr;
    kaldro::KaldroButton *back_ = nullptr;
    kaldro::KaldroButton *submit_ = nullptr;
};

}  // namespace tolvu
