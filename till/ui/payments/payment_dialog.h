#pragma once
// The payments of one placed order: one or several (a split payment) in cash with the sum the
// guest hands over, by card, Kaspi or online, by a terminal, as a no-revenue close-out with an
// administrator's approval, or against an employee's salary; a pending payment confirmed or
// failed; the order's summary beside it. Every payment goes out once: one take runs at a time,
// from the press of the button to the reload after it.

#include "till/core/money.h"
#include "till/models/order.h"
#include "till/models/payment_types.h"
#include "till/models/till_records.h"
#include "till/ui/till_desk/till_lock_hold.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLineEdit;
class QScrollArea;

namespace kaldro {
class CashChangeNote;
class KaldroButton;
class KaldroCloseButton;
class KaldroKeypad;
class KaldroLoadError;
class KaldroNotice;
class KaldroRoute;
class KaldroSegmented;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class AmountController;
class PosController;
class TillChip;
class TillField;

namespace payment_detail {
class ChangeBox;
class FlowRow;
}  // namespace payment_detail

class PaymentDialog : public QWidget, private TillLockHold {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 1120;
    static constexpr double kWideFrom = 860;
    static constexpr double kTallFrom = 820;
    static constexpr double kSummaryWidth = 400;

    // What one take sends, fixed when it starts.
    struct SendArgs;

    // The order the dialog closed with (as last loaded, or reloaded after the last payment);
    // nothing when it was closed from outside or before its first load succeeded.
    static QCoro::Task<std::optional<Order>> show(QWidget *screen, PosController *controller, QString orderId);

    // Picks the employee a payroll payment is charged to; nothing when the picker is left.
    using EmployeePick = std::function<QCoro::Task<std::optional<TillEmployee>>(QWidget *screen, PosController *)>;
    static void setEmployeePicker(EmployeePick pick);

    PaymentDialog(kaldro::KaldroRoute *route, PosController *controller, QString orderId);
    ~PaymentDialog() override;

    // The keypad's text after a key on the text: whole tenge, a fraction dropped.
    static QString keypadText(const QString &text, const QString &key, bool fresh);
    // The next banknote amounts above the typed amount (else the open amount), at most 4.
    static QList<Money> quickAmounts(const QString &amountText, Money open);
    // The type the first load chooses.
    static std::optional<PaymentType> firstChoice(const Order &order, const QList<PaymentType> &types);

    const std::optional<Order> &order() const { return order_; }
    const std::optional<PaymentType> &chosen() const { return chosen_; }
    bool taking() const { return taking_; }
    bool isWide() const { return wide_; }
    bool isShort() const { return short_; }
    bool keypadOnAmount() const { return keypadOnAmount_; }
    bool freshEntry() const { return fresh_; }
    kaldro::KaldroKeypad *keypad() const { return keypad_; }

    QCoro::Task<void> reload();
    QCoro::Task<void> take();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // derived values
    QList<PaymentType> types() const;
    bool noRevenue() const;
    bool payroll() const;
    std::optional<PaymentType> terminal() const;
    bool cash() const;
    Money open() const;
    std::optional<Payment> pending() const;
    bool paidPart() const;
    bool choosing() const;
    QLineEdit *typed() const;
    bool canTake() const;
    bool takeEnabled() const;
    std::optional<Money> changeHint() const;
    QString takeLabel() const;
    QString typeName(const PaymentType &type) const;
    static QString segmentValue(const PaymentType &type);
    QString typeKey(const PaymentType &type) const;

    void build();
    void apply(const Order &loaded);
    void choose(const PaymentType &type);
    void segmentTapped(const QVariant &value);
    void key(const QString &key);
    void clearTyped();
    void point(bool onAmount);
    void wholeRest();
    void submit();
    void sync();
    void syncSegments();
    void syncChips();
    void syncKeypad();
    void arrange();
    void arrangeAmount();
    void rebuildSummary();
    void closeWith(std::optional<Order> order);
    QCoro::Task<void> settle(bool confirm);
    QCoro::Task<void> pickEmployee();
    QCoro::Task<void> takeSteps();

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    QString orderId_;

    // state
    std::optional<Order> order_;
    std::optional<PaymentType> chosen_;
    bool othersOpen_ = false;
    std::optional<TillEmployee> employee_;
    bool keypadOnAmount_ = false;
    bool fresh_ = true;
    // a take, confirmation or failure runs, from its start to the reload after it
    bool taking_ = false;
    bool loading_ = false;
    std::optional<QString> loadFailure_;
    bool wide_ = true;
    bool short_ = false;
    bool arranged_ = false;
    bool syncing_ = false;

    // before the first load
    QWidget *loadingPage_;
    QWidget *failedPage_;
    kaldro::KaldroLoadError *loadError_ = nullptr;
    QBoxLayout *failedColumn_;

    // the loaded dialog
    QWidget *loadedPage_;
    QWidget *side_;
    QWidget *summary_;
    QBoxLayout *summaryColumn_;
    QScrollArea *sideScroll_;
    QScrollArea *summaryScroll_;
    QWidget *sideHolder_;
    QWidget *summaryHolder_;
    QWidget *wideSideColumn_;
    QWidget *foot_;

    kaldro::KaldroText *title_;
    kaldro::KaldroCloseButton *close_;
    kaldro::KaldroText *guestChoice_;
    kaldro::CashChangeNote *cashNote_;

    QWidget *takingBox_;
    QBoxLayout *takingColumn_;
    kaldro::KaldroSegmented *segments_;
    QString segmentsShape_;
    payment_detail::FlowRow *specialChips_;
    QList<TillChip *> typeChips_;
    kaldro::KaldroText *notCombinable_;
    kaldro::KaldroText *noRevenueHint_;
    QWidget *adminConfirms_;
    kaldro::KaldroNotice *limitNotice_;
    TillField *reason_;
    kaldro::KaldroButton *employeeButton_;
    kaldro::KaldroText *terminalHint_;
    kaldro::KaldroText *choosingHint_;
    QWidget *amountBlock_;
    QBoxLayout *amountRow_;
    QBoxLayout *tenderedRow_;
    TillField *amount_;
    TillField *tendered_;
    kaldro::KaldroButton *wholeRestButton_;
    payment_detail::ChangeBox *changeBox_;
    payment_detail::FlowRow *chips_;
    TillChip *wholeRestChip_;
    TillChip *noChangeChip_;
    QList<TillChip *> quickChips_;
    QList<Money> quickShown_;
    TillField *reference_;
    kaldro::KaldroKeypad *keypad_;

    kaldro::KaldroNotice *paidNotice_;
    QWidget *pendingBox_;
    kaldro::KaldroNotice *pendingNotice_;
    TillField *pendingReference_;
    kaldro::KaldroButton *failButton_;
    kaldro::KaldroButton *confirmButton_;
    QString pendingShown_;

    payment_detail::ChangeBox *footChange_;
    kaldro::KaldroButton *take_;
};

}  // namespace tolvu
