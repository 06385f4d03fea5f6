#pragma once
// A manual discount on the draft at the till: a percent or an amount in tenge, and a reason.
// The dialog only gathers the values; the cart's discount flow adds them through the
// controller and asks an administrator's approval when the server wants one.

#include "till/core/money.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroRoute;
class KaldroSegmented;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class PosController;
class TillChip;

// Exactly one of amount and percent.
struct DiscountInput {
    std::optional<Money> amount;
    std::optional<QString> percent;  // as typed, trimmed, "," made "."
    QString reason;                  // trimmed
};

class DiscountDialog : public QWidget {
    Q_OBJECT
public:
    enum class Mode { percent, amount };
    static constexpr int kMinReason = 3;

    // The values chosen, or nothing when closed without applying.
    static QCoro::Task<std::optional<DiscountInput>> show(QWidget *screen);
    // The discount the typed values make, or nothing while they are not valid.
    static std::optional<DiscountInput> evaluate(Mode mode, const QString &value, const QString &reason);
    // How the discount reads to the administrator: "12.5 %" or "1 500 ₸".
    static QString valueText(const DiscountInput &input);
    // The quick values of a mode, as the value field takes them.
    static QStringList quickValues(Mode mode);

    explicit DiscountDialog(kaldro::KaldroRoute *route);
    Mode mode() const { return mode_; }

private:
    void setMode(Mode mode);
    void sync();

    QPointer<kaldro::KaldroRoute> route_;
    Mode mode_ = Mode::percent;
    kaldro::KaldroSegmented *modes_;
    QWidget *chipsBox_;
    QList<TillChip *> chips_;
    DialogField *value_;
    DialogField *reason_;
    kaldro::KaldroButton *apply_;
};

// The cart's discount action: the dialog, the add, and the approval when the server asks one.
QCoro::Task<void> runDiscount(QWidget *cart, PosController *controller);

}  // namespace tolvu
