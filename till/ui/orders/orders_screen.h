#pragma once
// The board of the shift's orders: status tabs, source, type and payment filters and a search by
// number or phone over the list the server gives, one row per order, and beside the list on a
// wide screen the chosen order's card. Embedded in the main screen or as a page of its own.

#include "till/models/order_lists.h"
#include "till/ui/orders/order_card.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/status_blocks.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace kaldro {
class KaldroButton;
class KaldroCircularProgress;
class KaldroLazyList;
class KaldroSegmented;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class DotBadge;
class DotText;
class PosController;
class TillChip;
class TillInputBox;

enum class OrdersFilter { all, active, ready, done, cancelled };
inline constexpr OrdersFilter kOrdersFilters[] = {OrdersFilter::all, OrdersFilter::active, OrdersFilter::ready,
                                                  OrdersFilter::done, OrdersFilter::cancelled};
// "all", "active" ...: the code of keys and tab labels.
QString ordersFilterName(OrdersFilter filter);

// The tab a status belongs to: cancelled, done, ready, else active (drafts too).
OrdersFilter orderBucket(const QString &status);
// None for a preorder whose kitchen start is still ahead: it shows only under all.
std::optional<OrdersFilter> orderTabOf(const OrderSummary &summary);
// Earlier due first; an order with a due time before one without.
bool byDue(const OrderSummary &a, const OrderSummary &b);

// What the cashier narrowed the board to.
struct OrdersQuery {
    OrdersFilter tab = OrdersFilter::all;
    std::optional<QString> source;   // "POS", "WEB", "APP", "AGGREGATOR"
    std::optional<QString> type;     // "DELIVERY", "PICKUP", "DINE_IN"
    std::optional<QString> payment;  // a payment type id or "UNPAID"
    QString search;
    bool operator==(const OrdersQuery &) const = default;
};

bool ordersMatch(const OrderSummary &order, const OrdersQuery &query);

struct OrdersView {
    QList<OrderSummary> shown;
    // Per tab, over the orders that pass every filter but the tab.
    QMap<OrdersFilter, int> counts;
};
OrdersView ordersView(const QList<OrderSummary> &orders, const OrdersQuery &query);

// One order of the board; the whole row is one tap.
class OrderRow : public kaldro::KaldroPressable {
    Q_OBJECT
public:
    OrderRow(const PosController &controller, const OrderSummary &order, bool shown, QWidget *parent = nullptr);
    // Shows the order (the same one anew, or another): only the texts that differ are set.
    void setOrder(const OrderSummary &order, bool shown);
    const QString &orderId() const { return id_; }
    bool late() const { return late_; }
    bool shownInCard() const { return shown_; }
    // The frame moves to the new state; the row is not made again.
    void setShownInCard(bool shown, bool moving = true);
    QVariantAnimation *frameMotion() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the row says for an order, to tell which parts changed.
    struct Look {
        qint64 number = -1;
        QString name;
        std::optional<QString> training, due, countdown, unopenedText, preorder, cash, comment;
        bool unopened = false;
        bool late = false;
        QString source, typeLine, pay, placed, total, stage;
        kaldro::KaldroStatus stageColour = kaldro::KaldroStatus::neutral;
        std::optional<std::pair<kaldro::KaldroStatus, QString>> waiting;
        bool operator==(const Look &) const = default;
    };
    Look lookOf(const OrderSummary &order) const;
    void arrange(int width);

    const PosController &controller_;
    QString id_;
    std::optional<Look> look_;
    QWidget *number_;
    QWidget *details_;
    QWidget *status_;
    QWidget *body_;
    kaldro::KaldroText *training_, *numberText_, *due_, *countdown_;
    kaldro::StatusBadge *newTag_, *waiting_;
    kaldro::KaldroTag *sourceTag_, *preTag_;
    kaldro::KaldroText *typeLine_, *comment_, *placed_, *total_;
    DotBadge *cashLine_, *stage_;
    DotText *payLine_;
    bool late_ = false;
    bool unopened_ = false;
    bool shown_ = false;
    bool oneLine_ = true;
};

class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    using Loaded = std::function<void(const QList<OrderSummary> &)>;
    static constexpr std::chrono::milliseconds kRefreshPeriod{15000};

    OrdersScreen(PosController &controller, bool embedded, Loaded loaded = {},
                 std::chrono::milliseconds refreshPeriod = kRefreshPeriod, QWidget *parent = nullptr);
    ~OrdersScreen() override;

    QCoro::Task<void> load();
    // The bar action of the standalone page: refresh.
    QWidget *pageAction();

    const OrdersQuery &query() const { return query_; }
    std::optional<QList<OrderSummary>> orders() const { return orders_; }
    bool wide() const { return wide_; }
    OrderCard *card() const { return card_; }
    // The id of the order in the card beside the list, if any.
    std::optional<QString> shownId() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void sync();
    void placeRows(const std::optional<QString> &shown);
    OrderRow *rowFor(const OrderSummary &order);
    void onTap(OrderRow *row, const OrderSummary &order);
    void park(QWidget *row);
    void trimParked();
    void syncCard();
    void arrange();
    void tapped(const OrderSummary &order);
    QCoro::Task<void> tick();
    QCoro::Task<void> openCard(QString orderId);
    void openPaymentMenu();
    QString paymentName() const;

    PosController &controller_;
    bool embedded_;
    Loaded loaded_;
    std::chrono::milliseconds period_;
    bool started_ = false;
    bool wide_ = false;
    bool compactList_ = false;
    std::optional<double> tabHeight_;

    std::optional<QList<OrderSummary>> orders_;
    OrdersQuery query_;
    std::optional<QString> chosen_;
    // Into orders_, which each sync follows.
    QList<const OrderSummary *> shownOrders_;
    // Rows out of the list or out of view, kept for the orders that come into view.
    // The latest parked stay: a tab switched to and back finds its rows as they were.
    static constexpr qsizetype kSpareRows = 16;
    struct Parked {
        OrderRow *row;
        quint64 at;
    };
    QHash<QString, Parked> parked_;
    quint64 parkings_ = 0;
    bool keepLeaving_ = false;
    QSet<QString> wanted_;
    std::optional<QString> shownInCard_;
    // What the rows were placed for: the same again (a reload) keeps the scroll position.
    std::optional<OrdersQuery> placedFor_;
    QStringList placedIds_;

    QTimer *timer_;
    QWidget *list_ = nullptr;
    TillInputBox *search_ = nullptr;
    kaldro::KaldroButton *dayTotals_ = nullptr;
    kaldro::KaldroSegmented *tabs_ = nullptr;
    QMap<QString, TillChip *> sourceChips_;
    QMap<QString, TillChip *> typeChips_;
    TillChip *paymentChip_ = nullptr;
    kaldro::KaldroText *soonest_ = nullptr;
    kaldro::KaldroCircularProgress *progress_ = nullptr;
    kaldro::KaldroText *empty_ = nullptr;
    kaldro::KaldroLazyList *rows_ = nullptr;
    kaldro::KaldroCard *cardBox_ = nullptr;
    kaldro::KaldroText *noOrder_ = nullptr;
    QPointer<OrderCard> card_;
    QPointer<QWidget> paymentMenu_;
};

// The board as a page of its own over the screen, with its refresh in the bar; completes when
// the page is closed.
QCoro::Task<void> openOrdersPage(QWidget *screen, PosController &controller);

}  // namespace tolvu
