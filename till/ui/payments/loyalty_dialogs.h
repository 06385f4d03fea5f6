#pragma once
// The guest's side of the order at the till: the guest phone (asked by the cart and F2), the
// promotions the server applied or refused with the promo codes on the order, and bonuses
// spent on it. Every change is the controller's; the dialogs keep nothing once closed and
// show their failures in an error line of their own.

#include "till/models/order_loyalty.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QProgressBar;

namespace kaldro {
class KaldroButton;
class KaldroPressable;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class PosController;
class Strings;

// The failure's text in a loyalty dialog: the no-link text when the server cannot be reached.
QString loyaltyMessage(const std::exception_ptr &failure, const Strings &texts);

class GuestPhoneDialog : public QWidget {
    Q_OBJECT
public:
    // The phone as stored ("+7" and ten digits), or nothing after Cancel or a tap outside.
    static QCoro::Task<std::optional<QString>> show(QWidget *screen, std::optional<QString> phone,
                                                    bool loyaltyEnabled);
    // Blanks, parentheses and hyphens taken out; nothing unless "+7" and exactly ten digits remain.
    static std::optional<QString> cleanPhone(const QString &text);

    GuestPhoneDialog(kaldro::KaldroRoute *route, const std::optional<QString> &phone, bool loyaltyEnabled);

private:
    void sync();
    void save();
    QPointer<kaldro::KaldroRoute> route_;
    DialogField *phone_;
    kaldro::KaldroButton *save_;
};

class PromotionsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeMin = 3;
    static QCoro::Task<void> show(QWidget *screen, PosController *controller);

    PromotionsDialog(kaldro::KaldroRoute *route, PosController *controller);

    QCoro::Task<void> apply();
    QCoro::Task<void> remove(QString code);
    bool busy() const { return busy_; }
    std::optional<QString> error() const { return error_; }

private:
    enum class Change { none, apply, remove };
    // The change, then the loyalty state anew; busy over both.
    QCoro::Task<void> run(Change change, QString code);
    bool shown() const;
    void sync();
    void syncRows();

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    std::optional<OrderLoyalty> loyalty_;
    std::optional<QString> error_;
    bool busy_ = false;
    int loads_ = 0;
    int rowsShown_ = -1;

    QProgressBar *progress_;
    kaldro::KaldroText *empty_;
    QWidget *rows_;
    QWidget *chips_;
    DialogField *code_;
    kaldro::KaldroText *errorText_;
    kaldro::KaldroButton *apply_;
    QList<QWidget *> rowWidgets_;
    QList<QWidget *> chipWidgets_;
    QList<kaldro::KaldroPressable *> chipDeletes_;
};

class BonusDialog : public QWidget {
    Q_OBJECT
public:
    // true after a spend or a return; nothing otherwise.
    static QCoro::Task<std::optional<bool>> show(QWidget *screen, PosController *controller);

    BonusDialog(kaldro::KaldroRoute *route, PosController *controller);

    // The amount field's text with every blank taken out, as an amount.
    std::optional<Money> amount() const;
    bool busy() const { return busy_; }
    std::optional<QString> error() const { return error_; }

private:
    QCoro::Task<void> load();
    // A spend of `amount`, or the return of what was spent (no amount).
    QCoro::Task<void> act(std::optional<Money> amount);
    bool shown() const;
    void sync();

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    std::optional<OrderLoyalty> loyalty_;
    std::optional<QString> error_;
    bool busy_ = true;

    QProgressBar *progress_;
    kaldro::KaldroText *needsGuest_;
    kaldro::KaldroText *available_;
    kaldro::KaldroText *max_;
    kaldro::KaldroText *spent_;
    DialogField *amount_;
    kaldro::KaldroText *errorText_;
    kaldro::KaldroButton *return_;
    kaldro::KaldroButton *spend_;
};

}  // namespace tolvu
