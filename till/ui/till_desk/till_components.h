#pragma once
// The small pieces the till screens share: the branch bar over the full-screen gates, the
// till tab's status strip, the box that names a cash difference, the facts of an operation
// and the notice of a payment rung up as the wrong type. They show what they are given and
// never call the server; only the mix-up notice opens something (the order's card).

#include "till/core/money.h"
#include "till/models/till_records.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/status_blocks.h"

#include <QList>
#include <QPair>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kaldro {
class KaldroButton;
class KaldroIconView;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class LinkChip;
class PosController;

// The bar over the shift and till-opening screens: the branch's letter, name and address, and
// the link chip. It is marked as the app's top bar, so dialogs stand below it.
class BranchTopBar : public kaldro::KaldroTopBarMark {
    Q_OBJECT
public:
    static constexpr double kMinHeight = 64;
    static constexpr double kTile = 40;

    explicit BranchTopBar(PosController &controller, QWidget *parent = nullptr);
    void sync();

    // The name shown: the branch's, or the till word without one.
    static QString nameOf(const std::optional<QString> &branchName);
    // The first user-perceived character of the trimmed name, upper-cased; "K" for a blank name.
    static QString letterOf(const QString &name);
    QString letter() const { return letter_; }

private:
    PosController &controller_;
    QString letter_;
    QWidget *tile_;
    kaldro::KaldroText *name_;
    kaldro::KaldroText *address_;
    LinkChip *link_;
};

// The till tab's strip: an icon, a title over a text, in a status's colours, with actions to
// the right from 720 × text scale and stacked under the text below that.
class TillStrip : public kaldro::KaldroBox {
    Q_OBJECT
public:
    static constexpr double kWideFrom = 720;
    static constexpr int kActionGap = 8;

    TillStrip(kaldro::KaldroStatus status, kaldro::KaldroIcon icon, const QString &title, const QString &text,
              const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);
    kaldro::KaldroStatus status() const { return status_; }
    // Whether the actions stand beside the texts at that width.
    static bool wideAt(double width, double textScale) { return width >= kWideFrom * textScale; }
    bool actionsBeside() const;
    QWidget *actionsBox() const { return actions_; }

private:
    class Layout;
    kaldro::KaldroStatus status_;
    QWidget *actions_ = nullptr;
};

// "Shortage" or "surplus" and the signed amount, in the problem or attention colours; the
// amount moves under the label when the width is short. Shown only for a non-zero difference.
class DifferenceBox : public kaldro::KaldroBox {
    Q_OBJECT
public:
    explicit DifferenceBox(Money difference, QWidget *parent = nullptr);
    void setDifference(Money difference);
    Money difference() const { return difference_; }
    kaldro::KaldroStatus status() const;
    // "−" (U+2212) or "+", then the absolute amount.
    static QString amountText(Money difference);
    QString labelText() const;
    QString shownAmount() const;

private:
    Money difference_;
    kaldro::KaldroText *label_;
    kaldro::KaldroText *amount_;
};

// Label-over-value rows with a hairline between them, then the actions in a wrapping row.
class OperationFacts : public QWidget {
    Q_OBJECT
public:
    using Fact = QPair<QString, QString>;
    explicit OperationFacts(const QList<Fact> &facts, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);
};

// A thin rounded bar: filled to a fraction in the brand colour over the border colour, or, with
// no fraction, a loading bar with a moving segment.
class ThinBar : public QWidget {
    Q_OBJECT
public:
    explicit ThinBar(int height, QWidget *parent = nullptr);
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return fraction_; }
    QSize sizeHint() const override { return QSize(120, height_); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int height_;
    std::optional<double> fraction_;
    int phase_ = 0;
    int timer_ = 0;
};

// The orders board as a page of its own (the gates' "orders and receipts"); completes when it closes.
QCoro::Task<void> openOrdersPage(QWidget *screen, PosController *controller);

// The hints that a surplus matches a payment of another type, with a button per payment that
// opens its order's card.
class MixupNotice : public QWidget {
    Q_OBJECT
public:
    MixupNotice(PosController &controller, const QList<TillMixupHint> &hints, QWidget *parent = nullptr);
    static QString textOf(const QList<TillMixupHint> &hints);
    kaldro::KaldroNotice *notice() const { return notice_; }

private:
    QPointer<PosController> controller_;
    kaldro::KaldroNotice *notice_;
};

}  // namespace tolvu
