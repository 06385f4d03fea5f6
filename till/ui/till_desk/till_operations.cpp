/*
 * Shows the operations behind one report row as a list in a dialog, and the facts of a single cash
 * operation in a dialog of its own. The list dialog fetches its operations once its widgets stand,
 * and a tapped row leads either to an order's card or to facts that take the list's place. What is
 * visible there is worked out in one place, sync(), from the loaded operations, the stored failure
 * and the selection, so code that changes one of these calls it afterwards. The cash dialog keeps
 * its own copy of the operation and rebuilds its whole body when that copy is replaced.
 */
#include "till/ui/till_desk/till_operations.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/till_desk/cash_photo.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/themed.h"

#include <QLayout>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroRoute;
using kaldro::KaldroText;

QString signedMoney(Money money) {
    if (money > Money::zero) return QStringLiteral("+") + money.format();
    // Subtracting from zero turns the amount positive before it is formatted, so the U+2212 put in
    // front is the only sign: minus 250 is formatted as 250 behind the minus.
    if (money < Money::zero) return QStringLiteral("\u2212") + (Money::zero - money).format();
    return money.format();
}

QString dayMonth(const QDateTime &time) {
    // Width 2 with '0' as fill pads both numbers, so 9 November gives "09.11". An invalid time
    // gives "00.00", because QDate reports day and month 0 then.
    return QStringLiteral("%1.%2").arg(time.date().day(), 2, 10, QLatin1Char('0')).arg(time.date().month(), 2, 10,
                                                                                       QLatin1Char('0'));
}

namespace {

QString whenText(const QDateTime &time) { return dayMonth(time) + QStringLiteral(", ") + hhmm(time); }

// A title keeps its hyphenated words whole.
QString unbroken(QString title) { return title.replace(QLatin1Char('-'), QChar(0x2011)); }

}  // namespace

// ---- the operations behind a report row ----

QCoro::Task<void> TillOperationsDialog::show(QWidget *context, PosController *controller, Query query,
                                             QString sessionId, QString title) {
    // The lambda holds its own copies of the query, id and title, since the dialog is built from
    // it after these parameters may have been moved or gone. The constructor takes them by value
    // and can move from what it receives.
    kaldro::RouteBuilder builder = [controller, query, sessionId, title](KaldroRoute *route) -> QWidget * {
        return new TillOperationsDialog(route, controller, query, sessionId, title);
    };
    co_await kaldro::openKaldroDialog(context, std::move(builder), true, kMaxWidth);
}

TillOperationsDialog::TillOperationsDialog(KaldroRoute *route, PosController *controller, Query query,
                                           QString sessionId, QString title, QWidget *parent)
    : QWidget(parent),
      route_(route),
      controller_(controller),
      query_(std::move(query)),
      sessionId_(std::move(sessionId)),
      title_(std::move(title)) {
    setObjectName(QStringLiteral("tillOperations"));
    // the list asks no width of its own: the dialog takes what it may
    setMinimumWidth(int(kMaxWidth) - 80);
    auto *back = new KaldroButton(QString(), KaldroButtonKind::text);
    back->setObjectName(QStringLiteral("tillOperationsBack"));
    back->setIcon(icons::back());
    // No index means the list: select() drops the facts and sync() hides this button again.
    back->setOnPressed([this] { select(std::nullopt); });
    back_ = back;
    heading_ = plainText({}, bodyStyle(20, 700));
    heading_->setObjectName(QStringLiteral("tillOperationsTitle"));
    auto *close = new kaldro::KaldroCloseButton([this] { route_->pop(); });

    count_ = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("tillOperationsCount"));

    failed_ = new QWidget;
    failed_->setObjectName(QStringLiteral("tillOperationsFailed"));
    failedText_ = plainText({}, bodyStyle(15, 400, problemInk));
    auto *retry = new KaldroButton(QString(), KaldroButtonKind::secondary);
    retry->setObjectName(QStringLiteral("tillOperationsRetry"));
    // Retrying is just another load(): it clears the stored failure first, which hides this block
    // while the request runs.
    retry->setOnPressed([this] { fireAndForget(load()); });
    Column{.spacing = 6, .items = {failedText_, Cell{.item = retry, .align = Qt::AlignLeft}}}.attachTo(failed_);

    progress_ = new ThinBar(4);

    list_ = new kaldro::KaldroLazyList;
    list_->setObjectName(QStringLiteral("tillOperationsList"));
    list_->setEstimatedRowHeight(60);
    list_->setMinimumHeight(360);

    factsHost_ = new QWidget;
    // An empty column gives the host its layout here, because select() adds the facts through
    // factsHost_->layout() and would find null without it.
    Column{.margins = {.right = 8}}.attachTo(factsHost_);

    // Count, failure, progress, list and facts share one column and are all created up front;
    // sync() decides which of them show. The list has the stretch, so it takes the spare height.
    Column{.spacing = 8,
           .margins = {.left = 20, .top = 16, .right = 12, .bottom = 16},
           .items = {Row{.spacing = 8,
                         .items = {back_, Cell{.item = heading_, .stretch = 1},
                                   Cell{.item = close, .align = Qt::AlignTop}}},
                     count_, failed_, progress_, Cell{.item = list_, .stretch = 1}, factsHost_}}
        .attachTo(this);

    // The buttons were made without labels and get their texts here. The retry button is captured
    // because no member keeps it; heading, count and failure text are set through sync().
    kaldro::followTexts(this, [this, retry] {
        retry->setLabel(kaldro::KaldroStrings::of().retry());
        back_->setToolTip(Strings::of().allOperations());
        sync();
    });
    // Titles and details arrive with the operations and not from Strings, so setting the texts
    // again can't translate them; they have to be fetched again.
    new ReloadOnLanguage(this, &controller_->language(), [this] { fireAndForget(load()); });
    // Comes last because load() calls sync() before it first waits, and sync() touches nearly
    // every widget made above.
    fireAndForget(load());
}

QCoro::Task<void> TillOperationsDialog::load() {
    // The dialog can be closed while the request is under way. After the wait no member may be
    // touched until this pointer has been checked, on the success path and in the catch block
    // alike.
    QPointer<TillOperationsDialog> self(this);
    // Only the failure is cleared, not operations_: during a repeated load the earlier list stays
    // on screen, and the progress bar shows only while nothing has been loaded yet.
    failure_ = nullptr;
    sync();
    if (!controller_) co_return;
    try {
        QList<TillOperation> loaded = co_await controller_->till().tillOperations(sessionId_, query_);
        if (!self) co_return;
        // Must be stored before setRows(), since rowFor() reads operations_ by index and the row
        // count has to match it.
        operations_ = std::move(loaded);
        list_->setRows(int(operations_->size()), [this](int index) { return rowFor(index); });
    } catch (...) {
        if (!self) co_return;
        // The exception itself is kept instead of a message, so sync() can word it in whichever
        // language is current.
        failure_ = std::current_exception();
    }
    sync();
}

void TillOperationsDialog::select(std::optional<int> index) {
    selected_ = index;
    // The facts can be deleted at once: the back button and the list rows that lead here lie
    // outside them, so no pressed widget is destroyed in its own handler. Deleting the widget also
    // takes it out of the host's layout.
    delete facts_;
    facts_ = nullptr;
    // An index past the end, such as 5 with five operations, leaves facts_ null, and sync() then
    // shows the list as if nothing were selected.
    if (selected_ && operations_ && *selected_ < operations_->size()) {
        const Strings &s = Strings::of();
        const TillOperation &op = operations_->at(*selected_);
        QList<OperationFacts::Fact> facts{{s.amount(), signedMoney(op.amount)}, {s.when(), whenText(op.at)}};
        if (op.detail) facts.append({s.categoryAndCounterparty(), *op.detail});
        if (op.byName) facts.append({s.postedBy(), *op.byName});
        if (op.comment) facts.append({s.comment(), *op.comment});
        facts_ = new OperationFacts(facts);
        facts_->setObjectName(QStringLiteral("tillOperationFacts"));
        factsHost_->layout()->addWidget(facts_);
    }
    sync();
}

void TillOperationsDialog::sync() {
    const Strings &s = Strings::of();
    // Both are needed: selected_ may hold an index for which select() built no facts.
    const bool details = selected_ && facts_;
    back_->setVisible(details);
    heading_->setText(unbroken(details ? operations_->at(*selected_).title : title_));
    const bool loaded = operations_.has_value();
    // The count belongs to the list and goes away with it when facts are open. For an empty result
    // it stays and says that there are no operations, while the list is hidden.
    count_->setVisible(!details && loaded);
    if (loaded) count_->setText(operations_->isEmpty() ? s.noOperations() : s.operationsCount(int(operations_->size())));
    failed_->setVisible(bool(failure_));
    if (failure_) failedText_->setText(errorMessage(failure_, s));
    // A failure outranks everything else: progress, list and facts all give way to it. On a first
    // load with no answer yet only progress shows; once operations are there, it stays hidden even
    // during a reload.
    progress_->setVisible(!failure_ && !loaded);
    list_->setVisible(!failure_ && loaded && !details && !operations_->isEmpty());
    factsHost_->setVisible(!failure_ && details);
}

QWidget *TillOperationsDialog::rowFor(int index) {
    const TillOperation &op = operations_->at(index);
    auto *row = new kaldro::KaldroPressable;
    row->setObjectName(QStringLiteral("tillOperation-") + op.id);
    auto *content = new QWidget;
    auto *title = plainText(op.title, bodyStyle(15, 500));
    QStringList second{hhmm(op.at)};
    if (op.detail) second << *op.detail;
    if (op.byName) second << *op.byName;
    auto *below = plainText(second.join(QStringLiteral(" · ")), bodyStyle(13, 400, mutedInk));
    // An ORDER amount is shown as it is; other kinds get a sign. So 1200 has no plus for an order,
    // but has one for another kind of operation.
    auto *amount = plainText(op.kind == u"ORDER" ? op.amount.format() : signedMoney(op.amount), bodyStyle(15, 700),
                             QStringLiteral("tillOperationAmount-") + op.id);
    amount->setWordWrap(false);
    Row{.spacing = 6,
        .margins = {.left = 4, .top = 8, .right = 8, .bottom = 8},
        .items = {Cell{.item = Column{.spacing = 2, .items = {title, below}}, .stretch = 1}, amount,
                  new kaldro::KaldroIconView(deskIcons::chevronRight(), 18,
                                             [](const kaldro::KaldroTheme &t) { return t.neutrals.muted; })}}
        .attachTo(content);
    row->setChild(content);
    // The row keeps its index, not a reference to the operation, because load() replaces the whole
    // list. The operation is looked up when the tap comes.
    row->setOnTap([this, index] {
        const TillOperation &tapped = operations_->at(index);
        // An operation tied to an order opens that order's card over this dialog; any other has
        // only its facts, shown in place of the list.
        if (tapped.orderId)
            fireAndForget(openOrder(*tapped.orderId));
        else
            select(index);
    });
    return row;
}

// The id is taken by value so that the coroutine owns it: the tapped operation it came from can be
// replaced by a reload while the card is open.
QCoro::Task<void> TillOperationsDialog::openOrder(QString orderId) {
    if (!controller_) co_return;
    co_await OrderCard::show(this, controller_.data(), std::move(orderId), std::nullopt);
}

// ---- one cash operation ----

namespace {

// The body of the cash operation dialog. It works on its own copy of the operation, and build()
// turns that copy into widgets from scratch each time.
class CashOperationFacts : public QWidget {
public:
    CashOperationFacts(KaldroRoute *route, PosController *controller, CashOperation operation,
                       std::function<void()> onChanged)
        : route_(route), controller_(controller), operation_(std::move(operation)), onChanged_(std::move(onChanged)) {
        setObjectName(QStringLiteral("cashOperationFacts"));
        // build() adds the body through layout(), so the empty column has to be attached first.
        Column{}.attachTo(this);
        build();
    }

private:
    // Built again when the operation changes; the old body goes after the press that changed it.
    void build() {
        // The press that leads here can come from a button inside the old body, so the body is
        // only marked for deletion. Hiding it at once keeps two bodies from showing together until
        // it is gone.
        if (body_) {
            body_->hide();
            body_->deleteLater();
        }
        body_ = new QWidget(this);
        const Strings &s = Strings::of();
        const bool out = operation_.direction == u"OUT";
        auto *title = plainText((out ? s.withdrawal() : s.deposit()) + QStringLiteral(": ") + operation_.typeName,
                                bodyStyle(20, 700), QStringLiteral("cashOperationTitle"));
        QList<OperationFacts::Fact> facts;
        if (operation_.number) facts.append({s.number(), s.cashOperationNo(int(*operation_.number))});
        // The sign comes from the direction and not from the amount, unlike in signedMoney(): 500
        // with "OUT" gets a minus, with any other direction a plus.
        facts.append({s.amount(), (out ? QStringLiteral("\u2212") : QStringLiteral("+")) + operation_.amount.format()});
        facts.append({s.when(), whenText(operation_.occurredAt)});
        if (operation_.counterparty) facts.append({s.toOrFrom(), *operation_.counterparty});
        if (!operation_.createdByName.isEmpty()) facts.append({s.postedBy(), operation_.createdByName});
        if (operation_.comment) facts.append({s.comment(), *operation_.comment});
        if (operation_.tillBalance) facts.append({s.inTillAfter(), operation_.tillBalance->format()});
        if (operation_.status == u"REVERSED") facts.append({s.status(), s.reversed()});
        if (operation_.photoRequired)
            facts.append({s.documentPhoto(),
                          operation_.photoCount > 0 ? s.photosAttached(int(operation_.photoCount)) : s.noPhotoYet()});
        QList<QWidget *> actions;
        // Offered only while a required photo is missing and the operation is not a training one.
        // When the updated operation has photoCount 1, the rebuilt body no longer has this button
        // and the fact above shows the number of photos.
        if (operation_.photoRequired && operation_.photoCount <= 0 && !operation_.training)
            actions << new AttachCashPhotoButton(controller_.data(), operation_, [this](CashOperation updated) {
                // The new operation must be stored before build() reads it. The caller is told
                // last, when the dialog already shows the change, and only if it passed a
                // callback, since calling an empty std::function throws.
                operation_ = std::move(updated);
                build();
                if (onChanged_) onChanged_();
            });
        auto *reprint = new KaldroButton(s.printSlip(), KaldroButtonKind::secondary);
        reprint->setObjectName(QStringLiteral("cashOperationReprint"));
        reprint->setIcon(icons::print());
        reprint->setOnPressed([this] { fireAndForget(printSlip()); });
        auto *done = new KaldroButton(kaldro::KaldroStrings::of().done(), KaldroButtonKind::main);
        done->setObjectName(QStringLiteral("cashOperationDone"));
        done->setOnPressed([route = route_] { route->pop(); });
        actions << reprint << done;
        Column{.spacing = 12, .margins = Margins::symmetric(24, 20), .items = {title, new OperationFacts(facts, actions)}}
            .attachTo(body_);
        layout()->addWidget(body_);
    }

    QCoro::Task<void> printSlip() {
        QPointer<CashOperationFacts> self(this);
        if (!controller_) co_return;
        const std::optional<PrintResult> printed = co_await guard(this, controller_->cash().printCashSlip(operation_.id));
        // A message appears only if the dialog is still open and the guarded call gave a result;
        // an empty optional means there is nothing to report here.
        if (self && printed) showInfo(this, printed->message);
    }

    KaldroRoute *route_;
    QPointer<PosController> controller_;
    CashOperation operation_;
    std::function<void()> onChanged_;
    // Null until the first build(), which therefore has no old body to remove.
    QPointer<QWidget> body_;
};

}  // namespace

QCoro::Task<void> showCashOperation(QWidget *context, PosController *controller, CashOperation operation,
                                    std::function<void()> onChanged) {
    // Operation and callback are copied into the builder, so the dialog does not depend on the
    // caller's objects staying alive.
    kaldro::RouteBuilder builder = [controller, operation, onChanged](KaldroRoute *route) -> QWidget * {
        return new CashOperationFacts(route, controller, operation, onChanged);
    };
    co_await kaldro::openKaldroDialog(context, std::move(builder), true, 520);
}

}  // namespace tolvu
