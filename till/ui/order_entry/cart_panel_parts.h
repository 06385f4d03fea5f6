#pragma once
// The pieces the cart panel is made of: the fading scroll, a line row, the order-type choice,
// the source choice, the action buttons and the send and pay pair. Each is retained: the
// panel hands it new values and it changes only what differs.

#include "till/models/order.h"
#include "till/state/screen_mode.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace kaldro {
class KaldroQuantityStepper;
class KaldroSegmented;
class KaldroSelectButton;
class KaldroText;
class KaldroBox;
}  // namespace kaldro

namespace tolvu {

class DotText;
class Strings;
class KeyCap;
class NoAggregatorPrice;
class PosController;

// A vertical scroll area whose top or bottom edge fades while more content lies beyond it.
class FadingScroll : public QScrollArea {
public:
    explicit FadingScroll(QWidget *parent = nullptr);
    bool contentAbove() const { return above_; }
    bool contentBelow() const { return below_; }
    // 28 / height, within 0 .. 0.3.
    static double fadeFraction(double height);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void check();
    void place();
    QWidget *topFade_;
    QWidget *bottomFade_;
    bool above_ = false;
    bool below_ = false;
    bool checking_ = false;
};

// One line of the order.
class CartLineRow : public QWidget {
public:
    struct Values {
        int index = 0;
        OrderItem item;
        bool editable = false;
        bool live = false;  // the controls may act (not busy, the cart and the lines agree)
        PosScreenMode mode = PosScreenMode::tablet;
        bool selected = false;
        bool selectable = false;
    };
    CartLineRow(std::function<void(int index, int quantity)> onQuantity, std::function<void(int)> onSelect,
                QWidget *parent = nullptr);
    void setValues(Values values);
    const Values &values() const { return v_; }
    // The unit price, only when the total divides by a quantity of 2 or more.
    static std::optional<Money> unitPrice(const OrderItem &item);
    static QString details(const OrderItem &item);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    enum class Shape { tabletWide, computerWide, narrow };
    Shape shapeAt(int width) const;
    int arrange(int width, bool apply) const;

    std::function<void(int, int)> onQuantity_;
    std::function<void(int)> onSelect_;
    Values v_;
    kaldro::KaldroText *title_;
    DotText *details_;
    NoAggregatorPrice *noPrice_;
    kaldro::KaldroQuantityStepper *stepper_;
    kaldro::KaldroText *times_;
    kaldro::KaldroText *price_;
    kaldro::KaldroText *perUnit_;
    kaldro::KaldroText *totalLine_;  // tablet, wide: total · per unit under the details
};

// The order-type choice: a segmented control, or in tablet mode a row of big buttons while
// the widest label fits its share.
class TypeChoice : public QWidget {
public:
    explicit TypeChoice(std::function<void(QString)> onPick, QWidget *parent = nullptr);
    void setValues(QStringList types, QString current, bool enabled, PosScreenMode mode);
    bool buttons() const { return buttons_; }
    static bool buttonsFit(const QWidget *context, const QStringList &types, double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    std::function<void(QString)> onPick_;
    QStringList types_;
    QString current_;
    bool enabled_ = true;
    PosScreenMode mode_ = PosScreenMode::tablet;
    const Strings *texts_ = nullptr;
    bool buttons_ = false;
    kaldro::KaldroSegmented *segmented_;
    QList<kaldro::KaldroPressable *> typeButtons_;
};

// Where the order comes from: the till or an aggregator, with the aggregator's order number.
class OrderFrom : public QWidget {
public:
    OrderFrom(PosController *controller, bool compact, QWidget *parent = nullptr);
    void sync();
    QLineEdit *numberField() const { return number_; }
    static bool shownFor(const PosController &pos);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;
    void save();
    QCoro::Task<void> pick();
    std::optional<QString> chosenCode() const;
    PosController *pos_;
    bool compact_;
    kaldro::KaldroSelectButton *choice_;
    kaldro::KaldroBox *numberBox_;
    kaldro::KaldroText *numberLabel_;
    QLineEdit *number_;
    kaldro::KaldroText *required_;
    kaldro::KaldroBox *banner_;
    kaldro::KaldroText *bannerText_;
    std::optional<QString> lastNumber_;
    bool hasAggregator_ = false;
};

// One action of the panel; a group of two opens the member sheet.
struct CartAction {
    QString id;
    kaldro::KaldroIcon icon;
    QString label;
    std::optional<QString> shortcut;
    std::function<void()> press;  // empty: disabled
    bool active = false;
};

class CartActionGrid : public QWidget {
public:
    explicit CartActionGrid(QWidget *parent = nullptr);
    void setActions(QList<CartAction> actions, PosScreenMode mode);
    int columns() const { return columns_; }
    bool icons() const { return icons_; }

    // The number of columns of the action buttons, and whether they show their icons.
    struct ActionText {
        QString label;
        std::optional<QString> shortcut;
    };
    static int actionColumns(const QWidget *context, PosScreenMode mode, double width,
                             const QList<ActionText> &actions);
    static bool actionIcons(const QWidget *context, double width, int columns, const QList<ActionText> &actions);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply);
    QList<CartAction> actions_;
    QList<kaldro::KaldroPressable *> buttons_;
    PosScreenMode mode_ = PosScreenMode::tablet;
    int columns_ = 1;
    bool icons_ = false;
};

// The send and pay buttons, side by side or stacked.
class CartPayPair : public QWidget {
public:
    struct Label {
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> keyCap;
    };
    struct Values {
        PosScreenMode mode = PosScreenMode::tablet;
        bool paidInFull = false;
        bool enabled = false;
        Label send;
        Label pay;
        std::function<void()> onSend;
        std::function<void()> onPay;
    };
    explicit CartPayPair(QWidget *parent = nullptr);
    void setValues(Values values);
    bool stacked() const { return stacked_; }
    // The widths the pair measures: the pay sample and the send labels, in their styles.
    static double paySampleWidth(const QWidget *context, PosScreenMode mode);
    static double sendLabelWidth(const QWidget *context, const Label &send);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply);
    Values v_;
    kaldro::KaldroPressable *first_;
    kaldro::KaldroPressable *second_;
    bool stacked_ = false;
};

}  // namespace tolvu
