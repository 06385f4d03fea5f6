#pragma once
// The receiving side of a till hand-over: the strip on the main screen while a hand-over is
// addressed to the signed-in cashier, and the dialog where the receiver counts the cash
// personally and takes the till (with a reason when the count differs) or declines it with a
// reason. Taking and declining are money operations: a repeat after a lost answer is the same
// operation at the server.

#include "till/models/till_records.h"
#include "till/ui/till_desk/till_lock_hold.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QGridLayout;

namespace kaldro {
class KaldroButton;
class KaldroDialogFrame;
class KaldroIconView;
class KaldroPressable;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class CountField;
class DialogField;
class DifferenceBox;
class MoneyAttempt;
class PosController;

class TakeTillDialog : public QWidget, private TillLockHold {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 600;
    static constexpr double kDeclineWidth = 480;
    static constexpr int kReasonMin = 3;
    static constexpr int kReasonMax = 500;

    // true: the till was taken; false: the hand-over was declined; nothing: closed.
    static QCoro::Task<std::optional<bool>> show(QWidget *context, PosController *controller, TillHandover handover);

    TakeTillDialog(kaldro::KaldroRoute *route, PosController *controller, TillHandover handover);
    ~TakeTillDialog() override;

    QCoro::Task<void> take();
    QCoro::Task<void> decline();

    // What the count field reads as: nothing when empty, not an amount, negative or beyond range.
    std::optional<Money> counted() const;
    std::optional<Money> difference() const;
    bool reasonNeeded() const;
    std::optional<QString> serverReason() const { return serverReason_; }
    bool running() const { return running_; }
    // The attempt ids the next take and the next decline of the same values go under.
    QString takeAttemptId() const;
    QString declineAttemptId() const;

private:
    void build();
    QWidget *amountRow(const QString &key, const QString &title, const std::optional<QString> &hint, Money amount);
    void sync();
    bool shown() const;

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    TillHandover handover_;
    std::shared_ptr<MoneyAttempt> takeAttempt_;
    std::shared_ptr<MoneyAttempt> declineAttempt_;
    // the reason of the last decline whose outcome is unknown: its repeat carries it again
    std::optional<QString> declineKept_;
    std::optional<QString> serverReason_;
    bool running_ = false;

    CountField *count_ = nullptr;
    DifferenceBox *difference_ = nullptr;
    QWidget *reasonBlock_ = nullptr;
    DialogField *reason_ = nullptr;
    kaldro::KaldroText *reasonHelp_ = nullptr;
    kaldro::KaldroButton *take_ = nullptr;
    kaldro::KaldroButton *decline_ = nullptr;
};

// The strip on the main screen: who hands the till over, and the button that opens the take.
class TakeTillBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr double kOneRowFrom = 560;  // × the text scale

    explicit TakeTillBanner(PosController &controller, QWidget *parent = nullptr);
    void sync();
    bool oneRow() const { return oneRow_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> open();
    void arrange(bool oneRow);

    PosController &controller_;
    QGridLayout *grid_;
    kaldro::KaldroIconView *icon_;
    kaldro::KaldroText *text_;
    kaldro::KaldroPressable *button_;
    kaldro::KaldroText *buttonText_;
    bool oneRow_ = false;
    bool opening_ = false;
};

}  // namespace tolvu
