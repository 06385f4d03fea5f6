#pragma once
// The gate shown while the cashier's shift is open but the till is closed: the cashier counts
// the drawer, compares it with what the system expects and the float, gives a reason when the
// two differ, and opens a till session. The root view leaves it once the session is open.

#include "till/core/money.h"
#include "till/models/till_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;

namespace kaldro {
class KaldroButton;
class KaldroNotice;
class KaldroSectionLabel;
class KaldroText;
class StatusBadge;
}  // namespace kaldro

namespace tolvu {

class BranchTopBar;
class CountField;
class DialogField;
class DifferenceBox;
class MoneyAttempt;
class PosController;
class ThinBar;

class TillOpenScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 640;
    static constexpr int kReasonMax = 500;
    static constexpr int kMinReason = 3;

    explicit TillOpenScreen(PosController &controller, QWidget *parent = nullptr);

    // The balance and the last session; at start and from the retry button.
    QCoro::Task<void> load();
    // The open button's action.
    QCoro::Task<void> open();
    // The orders board as a page of its own.
    QCoro::Task<void> openOrders();

    QString attempt() const;
    std::optional<Money> counted() const;
    std::optional<Money> difference() const;
    // The count is so large that its difference from the balance leaves the money range.
    bool countTooLarge() const;
    bool reasonNeeded() const;
    std::optional<Money> shortfall() const;
    bool loading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }
    bool blind() const { return blind_; }
    std::optional<Money> systemBalance() const { return system_; }
    std::optional<QString> serverReason() const { return serverReason_; }

    void sync();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    QWidget *buildForm();
    QWidget *valueRow(const QString &key, kaldro::KaldroText **label, kaldro::KaldroText **value);
    void setRow(QWidget *row, kaldro::KaldroText *value, const std::optional<Money> &amount);
    // What would be sent now: the count and the trimmed reason.
    QString bodyOf(Money counted) const;

    PosController &controller_;
    std::shared_ptr<MoneyAttempt> attempt_;
    std::optional<Money> system_;
    std::optional<TillSession> lastSession_;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool blind_ = false;
    std::optional<QString> serverReason_;
    bool opening_ = false;

    BranchTopBar *bar_;
    QScrollArea *area_;
    kaldro::KaldroText *title_;
    ThinBar *loadingBar_;
    kaldro::KaldroNotice *loadFailedNotice_;
    kaldro::KaldroNotice *blindNotice_;
    kaldro::KaldroNotice *custodyNotice_;
    QWidget *systemRow_;
    kaldro::KaldroText *systemValue_;
    QWidget *floatRow_;
    kaldro::KaldroText *floatValue_;
    QWidget *lastRow_;
    kaldro::KaldroText *lastValue_;
    CountField *count_;
    DifferenceBox *differenceBox_;
    kaldro::KaldroNotice *belowFloat_;
    kaldro::KaldroSectionLabel *reasonHeading_;
    DialogField *reason_;
    kaldro::KaldroText *reasonHelp_;
    kaldro::KaldroButton *save_;
    kaldro::KaldroButton *orders_;
};

}  // namespace tolvu
