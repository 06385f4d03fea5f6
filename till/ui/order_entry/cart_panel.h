#pragma once
// The cart panel of the main screen: the order at the till from its header down to the send
// and pay buttons. It keeps no order data of its own; it reads the controller on every
// changed() and reconciles the widgets it has, so a field being typed in keeps its text,
// focus and caret. Every change goes to a controller operation through guard.
//
// Also the order-taking steps the screen shares with the panel: the removal of a line with
// its undo note, the acceptance with the offer to move an unachievable preorder, and the
// guest phone question.

#include "till/models/approval.h"
#include "till/models/dish_choice.h"
#include "till/models/order.h"
#include "till/state/screen_mode.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QBoxLayout;

namespace kaldro {
class KaldroButton;
class KaldroSegmented;
class KaldroText;
class KaldroNotice;
class StatusBadge;
}  // namespace kaldro

namespace tolvu {

class PosController;
class DotBadge;
class FoldedLines;
class ManualDeliveryLine;
class OutOfZoneBlock;
class OutOfZonePicker;

// What the approval dialog needs for one operation: its remote-request call and the call that
// repeats the operation with the approval given.
struct ApprovalAsk {
    std::function<QCoro::Task<QString>()> request;
    std::function<QCoro::Task<void>(Approval)> confirm;
    QString title;
    QString text;
};

// Dialogs the panel opens that live with other screens. The start-up wires them once into
// installed(); a panel takes that set when it is made. An opener left empty disables its
// action (the delivery details have a plain dialog of their own).
struct CartDialogs {
    using Open = std::function<QCoro::Task<void>(QWidget *screen, PosController *pos)>;
    Open promotions;
    Open bonuses;
    Open discount;
    std::function<QCoro::Task<void>(QWidget *screen, PosController *pos, bool computerMode)> parkedDrafts;
    // The phone typed ("+7" and ten digits), or nothing.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *screen, std::optional<QString> phone, bool loyalty)>
        guestPhone;
    // True once the confirm call succeeded.
    std::function<QCoro::Task<std::optional<bool>>(QWidget *screen, PosController *pos, ApprovalAsk ask)> approval;
    // The guest notes notice of one guest; a new guest gets a new one.
    std::function<QWidget *(PosController *pos, QString customerId)> guestNotes;
    // The local day and time chosen, or nothing.
    std::function<QCoro::Task<std::optional<QDateTime>>(QWidget *screen, std::optional<QDateTime> initial,
                                                        int maxDaysAhead, bool tablet)>
        preorderTime;
    // openMap: straight on the map point picker.
    std::function<QCoro::Task<void>(QWidget *screen, PosController *pos, bool openMap)> delivery;

    // The set every new panel takes; the plain delivery dialog at first.
    static CartDialogs &installed();
};

// What the screen hands to its cart panel. In the tablet arrangement and the compact layout
// only the controller, the two actions, the mode and the remove-line action.
struct CartInputs {
    PosController *controller = nullptr;
    std::function<void()> pay = {};
    std::function<void()> send = {};
    PosScreenMode mode = PosScreenMode::tablet;
    std::optional<int> selectedLine = std::nullopt;
    std::function<void(int)> selectLine = {};
    std::function<void(int)> removeLine = {};
    std::optional<DishChoice> dish = std::nullopt;
    std::function<void()> refocus = {};
};

class CartLineRow;
class CartActionGrid;
class CartPayPair;
class FadingScroll;
class OrderFrom;
class TypeChoice;

class CartPanel : public QWidget {
    Q_OBJECT
public:
    explicit CartPanel(CartInputs inputs, QWidget *parent = nullptr);
    ~CartPanel() override;

    // The screen's rebuild: new inputs, then the panel reconciled with them.
    void setInputs(CartInputs inputs);
    void setDialogs(CartDialogs dialogs);
    const CartInputs &inputs() const { return inputs_; }
    void sync();

    // The guest phone question, then the phone stored on the order. Also the screen's F2 key.
    static QCoro::Task<void> askGuestPhone(QWidget *context, PosController *controller);
    static QCoro::Task<void> askGuestPhone(QWidget *context, PosController *controller, const CartDialogs &dialogs);

    // The panel is tall enough for the extras to stand in a box of their own.
    bool tall() const { return tall_; }
    CartPayPair *payPair() const { return pair_; }
    CartActionGrid *actionGrid() const { return actions_; }
    // Whether the line controls that name lines by index may act now.
    bool lineControlsLive() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Derived;
    void fitExtras();
    Derived derive() const;
    void build();
    void arrange();
    void syncHeader(const Derived &d);
    void syncTypeSourceTiming(const Derived &d);
    void syncLines(const Derived &d);
    void keepSelectionInView();
    void showSelection();
    void syncExtras(const Derived &d);
    void syncTotals(const Derived &d);
    void changeQuantity(int index, int quantity);
    QCoro::Task<void> confirmHeld(PromotionHeld hold);
    QCoro::Task<void> comment();
    QCoro::Task<void> chooseMember(QString groupLabel, QList<QString> memberIds);
    QCoro::Task<void> pickTime();
    QCoro::Task<void> guestPhone();
    template <typename T>
    void run(QCoro::Task<T> task);
    bool computer() const { return inputs_.mode == PosScreenMode::computer; }

    CartInputs inputs_;
    CartDialogs dialogs_;
    bool tall_ = true;

    // the scrolling area and what stands under it
    FadingScroll *scroll_ = nullptr;
    QWidget *content_ = nullptr;
    QBoxLayout *contentColumn_ = nullptr;
    QWidget *top_ = nullptr;
    QWidget *linesBox_ = nullptr;
    QBoxLayout *linesColumn_ = nullptr;
    QList<CartLineRow *> rows_;
    // the selected line last brought into view: a new selection scrolls to it once
    std::optional<int> inView_;
    bool selectionPending_ = false;
    QWidget *building_ = nullptr;
    kaldro::KaldroText *buildingTitle_ = nullptr;
    kaldro::KaldroText *buildingNames_ = nullptr;
    kaldro::KaldroText *buildingQuantity_ = nullptr;
    kaldro::KaldroText *buildingPrice_ = nullptr;
    kaldro::KaldroText *empty_ = nullptr;
    QWidget *tail_ = nullptr;  // low panels: the empty notice or a gap, then the extras
    QBoxLayout *tailColumn_ = nullptr;
    QScrollArea *extrasBox_ = nullptr;
    QWidget *extras_ = nullptr;
    QWidget *totals_ = nullptr;
    CartPayPair *pair_ = nullptr;
    QWidget *progress_ = nullptr;

    // header
    kaldro::KaldroText *title_ = nullptr;
    kaldro::StatusBadge *draftBadge_ = nullptr;
    kaldro::StatusBadge *trainingBadge_ = nullptr;
    DotBadge *statusBadge_ = nullptr;
    kaldro::KaldroButton *newOrder_ = nullptr;
    kaldro::KaldroButton *parked_ = nullptr;
    kaldro::KaldroNotice *changeNotice_ = nullptr;
    QWidget *notesSlot_ = nullptr;
    QPointer<QWidget> notes_;
    QString notesCustomer_;

    // type, source, delivery, timing, payment timing
    QWidget *typeCaption_ = nullptr;
    TypeChoice *type_ = nullptr;
    OrderFrom *orderFrom_ = nullptr;
    QWidget *deliveryBlock_ = nullptr;
    kaldro::KaldroText *deliveryTitle_ = nullptr;
    kaldro::KaldroText *deliveryText_ = nullptr;
    kaldro::KaldroText *deliveryTrailing_ = nullptr;
    QWidget *timing_ = nullptr;
    kaldro::KaldroSegmented *timingChoice_ = nullptr;
    kaldro::KaldroText *timingInfo_ = nullptr;
    QWidget *acceptedTiming_ = nullptr;
    kaldro::KaldroText *acceptedWhen_ = nullptr;
    kaldro::KaldroText *acceptedNote_ = nullptr;
    kaldro::KaldroText *acceptedErt_ = nullptr;
    kaldro::KaldroSegmented *paymentTiming_ = nullptr;
    kaldro::KaldroText *paidAhead_ = nullptr;
    FoldedLines *folded_ = nullptr;
    QPointer<OutOfZonePicker> zonePicker_;

    // extras and totals
    OutOfZoneBlock *outOfZone_ = nullptr;
    ManualDeliveryLine *manualDelivery_ = nullptr;
    CartActionGrid *actions_ = nullptr;
    kaldro::KaldroText *commentLine_ = nullptr;
    QWidget *rows2_ = nullptr;  // subtotal, discounts, held promotions, delivery
    QBoxLayout *rows2Column_ = nullptr;
    kaldro::KaldroText *totalLabel_ = nullptr;
    kaldro::KaldroText *total_ = nullptr;
    kaldro::KaldroText *counting_ = nullptr;
    QWidget *paidRow_ = nullptr;
    kaldro::KaldroText *paidValue_ = nullptr;
    QWidget *extraDue_ = nullptr;
    kaldro::KaldroText *extraDueValue_ = nullptr;
};

// The removal of a cart line with the 5 s note that can undo it; select: the screen's
// selected line after the removal (nothing when the cart has emptied) and after an undo.
QCoro::Task<void> removeLineWithUndo(QWidget *screen, PosController *pos, int index,
                                     std::function<void(std::optional<int>)> select);

// Accepts the order at the till for sending or paying: the accepted order, or nothing after
// the failure was shown. A preorder the kitchen cannot make in time is offered the kitchen's
// time; moved there, it is accepted again.
QCoro::Task<std::optional<Order>> acceptCurrentOrder(QWidget *screen, PosController *pos);

// Sends an accepted order that is not a preorder to the kitchen: the order at the till by the
// till's own step, any other (the cashier started another meanwhile) by its id, never the
// order that happens to be at the till now. The sent order, or nothing after the error shown.
QCoro::Task<std::optional<Order>> sendAcceptedToKitchen(QWidget *screen, PosController *pos, Order accepted);

}  // namespace tolvu
