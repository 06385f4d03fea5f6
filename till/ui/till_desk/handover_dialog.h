#pragma once
// Handing the till, with the cash in its drawer, to another cashier of the branch without
// closing the till session: the count, who takes the till and a comment. Until the receiver
// answers the till stays with the handing cashier. The hand-over is one money operation; a
// send repeated after a lost answer is the same operation at the server. The withdrawal of a
// sent hand-over, with its own attempt, is here too: the till tab runs it.

#include "till/models/till_records.h"
#include "till/ui/till_desk/till_lock_hold.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>


namespace kaldro {
class KaldroButton;
class KaldroFlowLayout;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class CountField;
class DialogField;
class MoneyAttempt;
class PosController;
class TillChip;

class HandoverDialog : public QWidget, private TillLockHold {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 600;
    static constexpr int kCommentMax = 500;

    // The created hand-over; nothing when closed without sending.
    static QCoro::Task<std::optional<TillHandover>> show(QWidget *context, PosController *controller,
                                                         QString sessionId);

    HandoverDialog(kaldro::KaldroRoute *route, PosController *controller, QString sessionId);
    ~HandoverDialog() override;

    QCoro::Task<void> load();
    QCoro::Task<void> send();
    void choose(const QString &userId);

    std::optional<QList<HandoverReceiver>> receivers() const { return receivers_; }
    std::optional<QString> chosen() const { return chosen_; }
    bool sending() const { return sending_; }
    // The attempt id the next send of the same values goes under.
    QString attemptId() const;

private:
    void build();
    void sync();
    void syncReceivers();
    bool shown() const;

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    QString sessionId_;
    std::shared_ptr<MoneyAttempt> attempt_;
    std::optional<QList<HandoverReceiver>> receivers_;
    std::exception_ptr loadError_;
    std::optional<QString> chosen_;
    bool sending_ = false;

    CountField *count_ = nullptr;
    QWidget *receiverViews_ = nullptr;
    kaldro::KaldroText *loadErrorText_ = nullptr;
    QWidget *chips_ = nullptr;
    kaldro::KaldroFlowLayout *chipRow_ = nullptr;
    QList<TillChip *> chipList_;
    DialogField *comment_ = nullptr;
    kaldro::KaldroButton *send_ = nullptr;
};

// The withdrawal of the pending hand-over the signed-in cashier sent: one attempt kept across
// repeats whose outcome is unknown, a new one after it is answered.
class HandoverCancel {
public:
    HandoverCancel();
    // Through guard; the note handoverCancelled when it went through. Whether it did.
    QCoro::Task<bool> run(QWidget *screen, PosController *controller);
    QString attemptId() const;

private:
    std::shared_ptr<MoneyAttempt> attempt_;
};

}  // namespace tolvu
