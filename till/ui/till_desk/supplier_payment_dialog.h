#pragma once
// Paying a supplier in cash from the drawer: an existing supplier with the unpaid items ticked
// and the part of each that this payment covers, or a new one named with a phone; what the sum
// pays beyond the ticked parts is an advance. One money operation under the dialog's attempt,
// kept through edits while a send's outcome is unknown.

#include "till/state/cash_area.h"
#include "till/ui/till_desk/cash_photo.h"
#include "till/ui/till_desk/till_lock_hold.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroDialogFrame;
class KaldroFlowLayout;
class KaldroNotice;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

class QLineEdit;
class QBoxLayout;

namespace tolvu {

class DialogField;
class MoneyAttempt;
class PosController;
class TillChip;

class SupplierPaymentDialog : public QWidget, private TillLockHold {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 680;
    static constexpr double kWideRow = 480;

    // true when closed after a recorded payment.
    static QCoro::Task<std::optional<bool>> show(QWidget *screen, PosController *controller);

    SupplierPaymentDialog(kaldro::KaldroRoute *route, PosController *controller);
    ~SupplierPaymentDialog() override;

    QCoro::Task<void> load();
    QCoro::Task<void> post();
    QCoro::Task<void> pickSupplier();
    QCoro::Task<void> pickPhoto();
    void chooseType(const QString &id);
    void toggle(const QString &itemId);

    // With nothing ticked zero; nothing when a ticked part is no amount, zero or beyond its item.
    std::optional<Money> allocated() const;
    std::optional<Money> totalAmount() const;
    QString attemptId() const;
    bool outcomeUnknown() const;
    std::optional<SupplierPaid> result() const { return result_; }
    bool recorded() const { return recorded_; }

private:
    void build();
    void sync();
    void syncItems();
    void syncResult();
    bool shown() const;
    void closeWith();
    std::optional<QString> normalPhone() const;
    SupplierPayment payment(Money total) const;
    // What the payment is: its session, type, amount, supplier, parts and comment.
    static QStringList identity(const QString &session, const SupplierPayment &payment);
    QCoro::Task<SupplierPaid> pay(SupplierPayment payment);
    QCoro::Task<void> approve(Money total);
    QCoro::Task<void> printSlip();
    static QCoro::Task<void> confirmWith(QPointer<SupplierPaymentDialog> self, SupplierPayment payment);

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    std::optional<QList<CashOperationType>> types_;
    std::exception_ptr loadError_;
    std::optional<CashOperationType> type_;
    std::optional<TillSupplier> supplier_;
    std::optional<SupplierOpenItems> openItems_;
    QMap<QString, QLineEdit *> parts_;
    std::optional<CashPhoto> photo_;
    std::optional<QString> photoId_;
    bool posting_ = false;
    std::shared_ptr<MoneyAttempt> attempt_;
    std::optional<SupplierPaid> created_;
    std::optional<SupplierPaid> result_;
    bool recorded_ = false;

    kaldro::KaldroDialogFrame *frame_ = nullptr;
    QWidget *progress_ = nullptr;
    kaldro::KaldroText *loadText_ = nullptr;
    kaldro::KaldroText *noType_ = nullptr;
    QWidget *form_ = nullptr;
    QWidget *typeBlock_ = nullptr;
    kaldro::KaldroFlowLayout *typeFlow_ = nullptr;
    QList<TillChip *> typeList_;
    kaldro::KaldroButton *supplierButton_ = nullptr;
    QWidget *newBlock_ = nullptr;
    DialogField *newName_ = nullptr;
    DialogField *newPhone_ = nullptr;
    QWidget *itemsBlock_ = nullptr;
    QWidget *itemsProgress_ = nullptr;
    kaldro::KaldroText *noUnpaid_ = nullptr;
    QWidget *itemRows_ = nullptr;
    QBoxLayout *itemList_ = nullptr;
    QStringList itemIds_;
    QWidget *payBlock_ = nullptr;
    DialogField *total_ = nullptr;
    kaldro::KaldroText *advance_ = nullptr;
    kaldro::KaldroText *advanceOnly_ = nullptr;
    kaldro::KaldroButton *photoButton_ = nullptr;
    kaldro::KaldroText *photoNeeded_ = nullptr;
    DialogField *comment_ = nullptr;
    kaldro::KaldroButton *payButton_ = nullptr;
    QWidget *resultView_ = nullptr;
    kaldro::KaldroNotice *done_ = nullptr;
    kaldro::KaldroButton *print_ = nullptr;
};

}  // namespace tolvu
