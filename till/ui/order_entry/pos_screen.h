#pragma once
// PosScreen, the till's working screen: a column of status banners over either the wide
// layout (top bar, preorder notice, unplaced-draft bar, the section) or the compact one (app
// bar, the menu and cart pages, bottom navigation). The order section takes the computer or the
// tablet arrangement. The screen keeps only what the cashier is looking at; everything else it
// reads from the controller's areas, and it calls their operations through guard. A change of
// one area syncs only the parts that show it (the menu views follow the catalogue and the cart).
//
// A layout switch (window resized, arrangement changed) moves the same widgets into the new
// places: the search text, the open dish and the cart survive it.

#include "till/models/cart_line.h"
#include "till/models/dish_choice.h"
#include "till/models/menu.h"
#include "till/models/order_lists.h"
#include "till/state/screen_mode.h"
#include "till/ui/order_entry/top_bar.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QStackedWidget;
class QTimer;
class QVariantAnimation;

namespace kaldro {
class KaldroText;
}

namespace tolvu {

class BannerColumn;
class CategoryChips;
class CategoryColumn;
class CompactNav;
class MenuList;
class MenuTiles;
class PosController;
class SearchField;
struct CartInputs;
class SlotPlaceholder;
class StopChip;
class UnplacedDraftBar;
class TopBarChip;
class BarTitle;

class PosScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosScreen(PosController &controller, QWidget *parent = nullptr);
    ~PosScreen() override;

    // The layout rules, in logical pixels for a text scale.
    static double compactThreshold(double textScale);
    static bool compactAt(double width, double textScale);
    static double computerCartWidth(double width, double textScale);
    static double tabletCartWidth(double width, double textScale);
    static double tabletCategoryWidth(double width, double textScale);
    static double compactCategoryWidth(double textScale);
    // The quantities in the cart per product id of the sale menu.
    static QHash<QString, int> counts(const Menu *saleMenu, const QList<CartLine> &cart);

    PosSection section() const { return section_; }
    bool isCompact() const { return compact_; }
    int compactPage() const { return compactPage_; }
    const PosBadges &badges() const { return badges_; }
    int ticks() const { return ticks_; }
    bool flowRunning() const;
    QTimer *tickTimer() const { return tick_; }
    QVariantAnimation *sectionFade() const { return fade_; }
    PosTopBar *topBar() const { return topBar_; }
    QWidget *sectionWidget() const { return sectionWidget_; }

    QCoro::Task<void> goTo(PosSection section);
    QCoro::Task<void> refreshBadges();
    void ordersLoaded(const QList<OrderSummary> &orders);
    void menuChosen(const QString &id);
    QCoro::Task<void> siteMode(bool manual);
    // One 15 s tick: sync unless busy, counters, the menu on even ticks, settings every 4th.
    void tick();
    // Send the order to the kitchen, or take its payment; a second start while one runs is
    // ignored.
    QCoro::Task<void> send();
    QCoro::Task<void> pay();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void syncMenu();
    void syncBars();
    void arrange();
    void placeSection();
    void setCompactPage(int page);
    void pickCategory(const QString &id);
    void setStopOnly(bool on);
    void setQuery(const QString &text);
    // order taking: a tap on a dish starts add(); the rest are its steps and the cart's actions
    void add(MenuVariantRef variant, bool choose);
    QCoro::Task<void> addDish(MenuVariantRef variant, bool choose);
    QCoro::Task<std::pair<bool, std::optional<QString>>> sellable(MenuVariantRef variant);
    QCoro::Task<void> putLine(CartLine line);
    void openPanel(std::shared_ptr<DishChoice> choice, std::optional<QString> overrideReason);
    void closePanel();
    void addPanel();
    void hold(MenuVariantRef variant);
    QCoro::Task<void> chooseInSheet(std::shared_ptr<DishChoice> choice, std::optional<QString> overrideReason);
    void removeLine(int index);
    void selectLine(std::optional<int> index);
    void refocus();
    QCoro::Task<std::optional<Order>> accept();
    QCoro::Task<void> sendFlow();
    QCoro::Task<bool> toKitchen(Order order);
    QCoro::Task<void> payFlow();
    struct CartInputs cartInputs();
    void showNotice();
    QCoro::Task<void> open(QString title, QString key);
    QCoro::Task<void> afterPage(QCoro::Task<void> page);
    QCoro::Task<void> sendToKitchen(QString orderId);
    QCoro::Task<void> withdraw();
    QCoro::Task<void> runFlow(bool paying);
    // The running flow's money and kitchen steps are over: pay and send may start again.
    void letFlowGo();
    void park(QWidget *widget);
    PosScreenMode mode() const;

    PosController &controller_;

    // what the cashier is looking at
    PosSection section_ = PosSection::order;
    PosBadges badges_;
    QList<Preorder> soonPreorders_;
    // The sale menu the stopped dishes were last counted in, and their count.
    QList<MenuCategory> stoppedIn_;
    int stopped_ = 0;
    bool compact_ = false;
    bool laidOut_ = false;
    int compactPage_ = 0;
    std::optional<QString> chosenCategory_;
    QString searchText_;
    bool stopOnly_ = false;
    int highlightedRow_ = 0;
    std::optional<int> selectedCartLine_;
    std::shared_ptr<DishChoice> dishChoice_;
    std::optional<QString> panelOverrideReason_;
    int ticks_ = 0;
    QString arrangedAs_;

    QTimer *tick_;
    QVariantAnimation *fade_;
    QWidget *parking_;

    // the column of banners over either layout
    BannerColumn *banners_;
    QWidget *wide_;
    QWidget *compactBox_;

    // wide layout
    PosTopBar *topBar_;
    QWidget *preorderNotice_;
    kaldro::KaldroText *preorderText_;
    UnplacedDraftBar *draftBar_;
    QWidget *sectionHost_;
    QPointer<QWidget> sectionWidget_;
    QWidget *orderSection_;
    QWidget *loading_;

    // the order section's parts, moved between the arrangements
    SearchField *search_;
    CategoryChips *chips_;
    QWidget *chipsRow_;
    StopChip *stopShort_;
    MenuList *list_;
    QWidget *leftColumn_;
    CategoryColumn *column_;
    StopChip *stopTall_;
    MenuTiles *tiles_;
    QWidget *strip_;
    CategoryChips *stripChips_;
    StopChip *stopStrip_;
    QWidget *dishPanel_;
    QWidget *cart_;

    // compact layout
    BarTitle *barTitle_;
    TopBarChip *compactSite_;
    QStackedWidget *pages_;
    QWidget *menuPage_;
    QWidget *cartPage_;
    QWidget *compactLoading_;
    CompactNav *nav_;

    // ---- the keyboard (pos_screen_keys.cpp) ----
public:
    SearchField *searchField() const { return search_; }
    int highlightedRow() const { return highlightedRow_; }
    std::optional<int> selectedCartLine() const { return selectedCartLine_; }
    // The order at the till may still be changed from the keyboard.
    bool canEdit() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installKeys();
    void keyInputs(CartInputs &inputs);
    bool keyboardArrangement() const;
    bool searchKey(QKeyEvent &event);
    bool functionKey(QKeyEvent &event);
    void scheduleKeepSearchFocused();
    void keepSearchFocused();
    QCoro::Task<void> guestKey();
    void typeKey();
    void changeLine(int delta);
    void moveRow(int delta);
    void moveLine(int delta);
    QList<MenuProductRef> shownProducts() const;
    MenuProductRef currentProduct() const;
    bool keepFocusQueued_ = false;
    bool guestOpen_ = false;
    // ---- end of the keyboard ----
};

}  // namespace tolvu
