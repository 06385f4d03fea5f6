#pragma once
// The gate shown while the server wants the cashier's shift open: how to check in with the
// staff phone, a check now, the orders board, a request to an administrator when the phone is
// dead, sign-out; and beside it the check-in panel with the branch's current check-in QR when
// the till is paired as the check-in point. It goes by itself once the shift is open.

#include "till/core/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QBoxLayout;
class QTimer;

namespace kaldro {
class KaldroButton;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class BranchTopBar;
class CheckinPoint;
class PosController;
class ThinBar;

// The QR of a text, black on white, from libqrencode.
class PointQr : public QWidget {
    Q_OBJECT
public:
    explicit PointQr(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return text_; }
    int modules() const { return int(modules_.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    std::vector<std::vector<bool>> modules_;
};

// The branch's check-in code when the till is its check-in point, else how to pair it. Shows
// the point while it stands, and redraws every second so the countdown runs between answers.
class PointPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr int kCodeWidth = 260;
    static constexpr int kHintWidth = 290;

    PointPanel(CheckinPoint &point, std::optional<QString> restaurantId,
               const TimerFactory &timers = TimerFactory::system(), QWidget *parent = nullptr);
    ~PointPanel() override;

    void sync();
    // One tick of the ticker: redraws while a code is shown.
    void tick();
    QCoro::Task<void> pair();
    QTimer *ticker() const { return ticker_; }
    // Which face shows: "pointHint" or "pointCode".
    QString face() const;

private:
    QPointer<CheckinPoint> point_;
    std::optional<QString> restaurantId_;
    QTimer *ticker_;
    QWidget *hint_;
    kaldro::KaldroText *hintTitle_;
    kaldro::KaldroText *hintMore_;
    kaldro::KaldroButton *pairButton_;
    QWidget *codeView_;
    kaldro::KaldroText *scanHere_;
    PointQr *qr_;
    kaldro::KaldroText *waiting_;
    ThinBar *refreshBar_;
    kaldro::KaldroText *refreshIn_;
    kaldro::KaldroText *offline_;
    bool pairing_ = false;
};

class ShiftRequiredScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 920;
    static constexpr double kSideBySide = 760;

    explicit ShiftRequiredScreen(PosController &controller, QWidget *parent = nullptr);

    QCoro::Task<void> checkNow();
    QCoro::Task<void> phoneDead();
    QCoro::Task<void> openOrders();
    PointPanel *panel() const { return panel_; }
    // Whether the panel stands beside the steps.
    bool sideBySide() const { return sideBySide_; }
    // At a card's inner width and a text scale.
    static bool sideBySideAt(double innerWidth, double textScale) { return innerWidth >= kSideBySide * textScale; }

    void sync();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildSteps();
    QWidget *buildCashierLine();
    void arrange();

    PosController &controller_;
    BranchTopBar *bar_;
    QWidget *card_;
    QWidget *steps_;
    QBoxLayout *pair_;
    PointPanel *panel_;
    kaldro::KaldroText *title_;
    kaldro::KaldroText *cashier_;
    bool sideBySide_ = true;
    bool asking_ = false;
};

}  // namespace tolvu
