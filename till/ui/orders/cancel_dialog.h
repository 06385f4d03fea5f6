#pragma once
// The cancel dialog of a placed order: the reason as a chip (the branch's reasons, only those
// that write food off once the kitchen has started, or a fixed list when the branch has none),
// the cashier's own words, what a ready order writes off, and whether money is to be returned.
// It gives the confirmed choice once; a second press, a held Enter or a click burst that began
// before it appeared give nothing more.

#include "till/models/order.h"
#include "till/models/order_lists.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroDialogFrame;
class KaldroRoute;
class KaldroText;
class TimerFactory;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class ReasonChip;

struct CancelChoice {
    std::optional<QString> reasonId{};  // one of the branch's reasons
    std::optional<QString> reasonCode{};  // one of the fixed codes ("OTHER" is never given)
    QString text{};                       // trimmed; at least 3 characters when neither is set
    bool operator==(const CancelChoice &) const = default;
};

// The fixed reason codes offered, in this order, when the branch has no reasons.
QStringList fixedCancelCodes();
// The branch reasons a cancel may take: all, or once the kitchen started only those writing off.
QList<CancelReason> fittingCancelReasons(const QList<CancelReason> &reasons, bool kitchenStarted);
// What the dialog gives for the chip selected (its value) and the typed text; nothing while it
// cannot be confirmed.
std::optional<CancelChoice> cancelChoiceOf(const QList<CancelReason> &reasons, bool kitchenStarted,
                                           const std::optional<QString> &selected, const QString &text);

class CancelOrderDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 760;
    static constexpr int kTextLimit = 400;
    static constexpr double kChipWidth = 170;

    // The choice confirmed, or nothing when the dialog was closed.
    static QCoro::Task<std::optional<CancelChoice>> show(QWidget *screen, Order order, QList<CancelReason> reasons,
                                                         const kaldro::TimerFactory &timers);

    CancelOrderDialog(kaldro::KaldroRoute *route, Order order, QList<CancelReason> reasons,
                      const kaldro::TimerFactory &timers);

    bool ready() const { return ready_; }
    std::optional<CancelChoice> choice() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *notice() const;
    QWidget *chips();
    QWidget *writeOffList() const;
    void pick(const QString &value);
    void sync();
    void take();
    QString subtitle() const;

    kaldro::KaldroRoute *route_;
    Order order_;
    QList<CancelReason> reasons_;
    bool ready_;
    bool kitchen_;
    std::optional<QString> selected_;
    bool taken_ = false;
    QList<ReasonChip *> chips_;
    QWidget *chipGrid_ = nullptr;
    int columns_ = 0;
    DialogField *field_ = nullptr;
    kaldro::KaldroButton *confirm_ = nullptr;
    kaldro::KaldroDialogFrame *frame_ = nullptr;
};

}  // namespace tolvu
