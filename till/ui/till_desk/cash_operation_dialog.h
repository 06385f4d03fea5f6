#pragma once
// One movement of cash out of the drawer or into it, under a type the network defines with its
// rules (counterparty, limit, comment, photo, approval, where the money comes from). The photo
// goes up first, the operation once under the attempt of what it is (MoneyAttempt); an approval,
// when the server asks for one, repeats it under the same attempt. While a send's outcome is
// unknown the attempt stays through any edit, so a retyped amount can never pay out a second
// time: the server then names the first one recorded, and the dialog shows that one.

#include "till/models/till_records.h"
#include "till/state/cash_area.h"
#include "till/ui/till_desk/cash_photo.h"
#include "till/ui/till_desk/till_lock_hold.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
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
class KaldroSegmented;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class CountField;
class MoneyAttempt;
class DialogField;
class PosController;
class TillChip;

class CashOperationDialog : public QWidget, private TillLockHold {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 640;
    static constexpr int kCommentMax = 500;

    // The recorded operation when closed after a post; nothing when closed before one.
    static QCoro::Task<std::optional<CashOperation>> show(QWidget *screen, PosController *controller);

    CashOperationDialog(kaldro::KaldroRoute *route, PosController *controller);
    ~CashOperationDialog() override;

    QCoro::Task<void> load();
    QCoro::Task<void> post();
    void setDirection(const QString &direction);
    void choose(const QString &typeId);
    QCoro::Task<void> pickEmployee();
    QCoro::Task<void> pickSupplier();
    QCoro::Task<void> pickPhoto();
    void chooseObligation(const QString &id);
    void chooseSource(const QString &id);

    QString attemptId() const;
    bool outcomeUnknown() const;
    std::optional<CashOperation> result() const { return result_; }
    std::optional<CashOperationType> type() const { return type_; }
    bool posting() const { return posting_; }

private:
    void build();
    QWidget *buildForm();
    QWidget *buildResult();
    void sync();
    void syncTypes();
    void syncChoices();
    void syncResult();
    bool shown() const;
    void closeWith();
    // What the operation is: its session, type, amount, counterparty and comment.
    QStringList identity(const CashArea::CashOperationDraft &draft) const;
    CashArea::CashOperationDraft draft(Money amount) const;
    // The operation under the draft, or the one the server already recorded under its attempt.
    QCoro::Task<CashOperation> create(CashArea::CashOperationDraft draft);
    QCoro::Task<void> approve(Money amount);
    QCoro::Task<void> loadSources();
    QCoro::Task<void> printSlip();
    static QCoro::Task<void> confirmWith(QPointer<CashOperationDialog> self, CashArea::CashOperationDraft draft);

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    std::optional<QList<CashOperationType>> types_;
    std::exception_ptr loadError_;
    QString direction_ = QStringLiteral("OUT");
    std::optional<CashOperationType> type_;
    std::optional<TillEmployee> employee_;
    std::optional<TillSupplier> supplier_;
    QList<SupplierObligation> obligations_;
    std::optional<QString> obligationId_;
    QList<QJsonObject> sources_;
    std::optional<QString> sourceId_;
    std::optional<CashPhoto> photo_;
    std::optional<QString> photoId_;
    std::shared_ptr<MoneyAttempt> attempt_;
    std::optional<CashOperation> created_;
    std::optional<CashOperation> result_;
    QString resultShape_;  // what the result view shows now
    bool posting_ = false;

    kaldro::KaldroDialogFrame *frame_ = nullptr;
    kaldro::KaldroText *loading_ = nullptr;
    QWidget *progress_ = nullptr;
    QWidget *form_ = nullptr;
    kaldro::KaldroNotice *training_ = nullptr;
    kaldro::KaldroSegmented *directionChoice_ = nullptr;
    kaldro::KaldroText *typesLabel_ = nullptr;
    QWidget *typeChips_ = nullptr;
    kaldro::KaldroFlowLayout *typeFlow_ = nullptr;
    QList<TillChip *> typeList_;
    kaldro::KaldroText *noTypes_ = nullptr;
    QWidget *chosen_ = nullptr;
    kaldro::KaldroText *category_ = nullptr;
    kaldro::KaldroText *hint_ = nullptr;
    kaldro::KaldroText *description_ = nullptr;
    CountField *amount_ = nullptr;
    kaldro::KaldroButton *employeeButton_ = nullptr;
    QWidget *sourceBlock_ = nullptr;
    kaldro::KaldroFlowLayout *sourceFlow_ = nullptr;
    QList<TillChip *> sourceList_;
    kaldro::KaldroButton *supplierButton_ = nullptr;
    QWidget *obligationBlock_ = nullptr;
    kaldro::KaldroFlowLayout *obligationFlow_ = nullptr;
    QList<TillChip *> obligationList_;
    DialogField *comment_ = nullptr;
    kaldro::KaldroText *photoLine_ = nullptr;
    kaldro::KaldroButton *photoButton_ = nullptr;
    kaldro::KaldroButton *postButton_ = nullptr;
    QWidget *resultView_ = nullptr;
    kaldro::KaldroNotice *done_ = nullptr;
    QWidget *photoAsked_ = nullptr;
    kaldro::KaldroButton *print_ = nullptr;
};

}  // namespace tolvu
