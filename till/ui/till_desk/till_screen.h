#pragma once
// The till tab: the business day and the cashier, the hand-over and custody strips, the totals
// by method, the cash in the till with the count and the close, the couriers' cash, and the
// till actions (cash in and out, the drawer, print X, hand over, close). Everything it shows is
// loaded through the till area when it opens, on refresh and when a session comes or goes.

#include "till/core/money.h"
#include "till/ui/till_desk/till_report_panels.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QTimer;

namespace kaldro {
class KaldroButton;
class KaldroLazyList;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class CountField;
class DialogField;
class DifferenceBox;
class MoneyAttempt;
class PosController;
class TitleWithName;

class TillScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWideFrom = 980;
    static constexpr double kButtonsBesideFrom = 560;
    static constexpr int kCouriersHeight = 420;
    static constexpr int kNarrowCashHeight = 640;
    // Wide: the columns' least height; a shorter window scrolls the page.
    static constexpr int kWideColumnsMin = 480;
    static constexpr int kReasonMax = 500;
    static constexpr int kMinReason = 3;
    static constexpr std::chrono::milliseconds kHintWait{400};

    explicit TillScreen(PosController &controller, QWidget *parent = nullptr);
    ~TillScreen() override;

    // The six loads at once; ends when all have.
    QCoro::Task<void> load();
    QCoro::Task<void> loadDayReport();
    QCoro::Task<void> loadAccounts();
    QCoro::Task<void> loadCashOperations();
    QCoro::Task<void> loadSession();
    QCoro::Task<void> loadMyCash();
    QCoro::Task<void> loadSafeOutType();
    QCoro::Task<void> loadFiltered();
    void setFilter(TillReportFilter filter);

    QCoro::Task<void> close();
    QCoro::Task<void> keepFloat();
    QCoro::Task<void> printX();
    QCoro::Task<void> handOver();
    QCoro::Task<void> cancelHandover();

    const TillTabState &state() const { return state_; }
    bool wide() const { return wide_; }
    std::optional<Money> counted() const;
    std::optional<Money> expected() const;
    std::optional<Money> difference() const;
    // The count is so large that its difference from what is expected, or what it leaves over
    // the float, leaves the money range.
    bool countTooLarge() const;
    QString closeAttempt() const;
    QString cancelAttempt() const { return cancelAttempt_; }
    QList<TillMixupHint> hints() const { return hints_; }
    kaldro::KaldroLazyList *cashList() const { return cashList_; }

    void sync();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    QWidget *buildClosing();
    QWidget *panel(const QString &key, kaldro::KaldroText **title, kaldro::KaldroText **note, QWidget *content);
    void arrange();
    void syncStrips();
    void syncClosing();
    void refreshMethods();
    void fitMethods();
    void refreshCash();
    enum Part : int { methodsPart = 1, cashPart = 2, syncPart = 4 };
    void later(int parts);
    // One part a turn from the timer, so that the cashier's taps and the frames come in between;
    // all at once when the loads are done.
    void applyPending(bool all);
    void countChanged();
    QCoro::Task<void> askHints(Money counted);
    // Ready to close: the counted amount, else the refusal shown.
    std::optional<Money> readyToClose();
    QCoro::Task<void> closeWith(Money counted, std::optional<QString> drafts, std::optional<QString> safeTypeId,
                                std::optional<Money> toSafe);
    QCoro::Task<void> cashOperation();
    QCoro::Task<void> openDrawer();
    QCoro::Task<void> drill(QString title, Query query);
    QCoro::Task<void> openCashOperation(CashOperation operation);
    PanelActions actions();

    PosController &controller_;
    TillTabState state_;
    std::optional<QString> seenSessionId_;
    QString cancelAttempt_;
    std::shared_ptr<MoneyAttempt> closeAttempt_;
    QList<TillMixupHint> hints_;
    QTimer *hintTimer_ = nullptr;
    QTimer *applyTimer_;
    int pending_ = 0;
    bool sessionRead_ = false;
    bool wide_ = true;
    bool arranged_ = false;
    bool closing_ = false;
    QString stripsShown_;
    // reads of the cash movements, and the read whose rows the cash list shows
    int cashRead_ = 0;
    int shownCashRead_ = -1;
    // what the panels were last made of: an answer that leaves it the same leaves their rows
    std::optional<MethodsParts> methodsShown_;
    std::optional<CashParts> cashShown_;

    // header
    QBoxLayout *headerLine_;
    QBoxLayout *headerButtons_;
    kaldro::KaldroText *businessLine_;
    TitleWithName *title_;
    kaldro::KaldroButton *refresh_;
    kaldro::KaldroButton *cashButton_;
    kaldro::KaldroButton *drawerButton_;
    QWidget *header_;
    QWidget *strips_;
    // panels
    QWidget *methodsPanel_;
    kaldro::KaldroText *methodsNote_;
    QScrollArea *methodsArea_;
    QWidget *methodsHost_;
    QWidget *methodsContent_ = nullptr;
    QWidget *cashPanel_;
    kaldro::KaldroText *cashNote_;
    kaldro::KaldroLazyList *cashList_;
    QWidget *cashTop_;
    QWidget *cashRows_ = nullptr;
    QWidget *couriersPanel_;
    // closing
    QWidget *closingBlock_;
    CountField *count_;
    DifferenceBox *differenceBox_;
    QWidget *mixupHost_;
    QWidget *mixup_ = nullptr;
    kaldro::KaldroText *reasonLabel_;
    DialogField *reason_;
    kaldro::KaldroButton *keepFloat_;
    kaldro::KaldroText *keepFloatHint_;
    // footer
    QWidget *footer_;
    QBoxLayout *footerLine_;
    kaldro::KaldroText *endShift_;
    kaldro::KaldroButton *printX_;
    kaldro::KaldroButton *handOver_;
    kaldro::KaldroButton *close_;
    // the frames the parts stand in
    QWidget *wideColumns_;
    QScrollArea *pageArea_;
    QWidget *pageContent_;
};

}  // namespace tolvu
