/*
 * Runs the till tab: it reads the till's data from the controller into one TillTabState and draws
 * the header, strips, report panels, closing block and footer from it. load() starts the reads
 * together; each stores its answer, and later(), applyPending() or a direct refresh then redraws
 * the parts concerned. refreshMethods() and refreshCash() rebuild a panel only when its parts
 * differ from those last shown, while sync() adjusts texts, visibility and the strips in place.
 * Closing goes from the typed count through readyToClose() to closeWith(), which sends it under a
 * shared MoneyAttempt. The coroutines can outlive the widget, so they check a QPointer before they
 * touch members after an await.
 */
#include "till/ui/till_desk/till_screen.h"

#include "till/api/operation_keys.h"
#include "till/api/uuid.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/count_field.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/money_attempt.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "till/ui/till_desk/courier_cash_screen.h"
#include "till/ui/till_desk/handover_dialog.h"
#include "till/ui/till_desk/till_closing.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "till/ui/till_desk/till_operations.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QHash>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <stdexcept>
#include <utility>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroStatus;
using kaldro::KaldroText;

namespace {

// A rule the server answered with, when the failure is its refusal.
std::optional<ApiException> apiFailure(const std::exception_ptr &failure) {
    // The failure must not be null, as std::rethrow_exception has no defined behaviour for a null
    // pointer. Rethrowing is the way to learn the type an exception_ptr holds.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return error;
    } catch (...) {
        // A failure of another kind gives none, so closeWith() passes it to guard() instead of
        // looking for a rule in it.
        return std::nullopt;
    }
}

QString bodyOf(Money counted, const QString &reason, const std::optional<QString> &drafts,
               const std::optional<QString> &safeTypeId, const std::optional<Money> &toSafe) {
    // Joins what a close sends into one text, which closeWith() uses to tell one close from
    // another. The reason is trimmed, so "short" and "short " count as the same close, while
    // another count, drafts decision or safe amount gives another text. A missing optional becomes
    // an empty line.
    return counted.toApi() + u'\n' + reason.trimmed() + u'\n' + drafts.value_or(QString()) + u'\n' +
           safeTypeId.value_or(QString()) + u'\n' + (toSafe ? toSafe->toApi() : QString());
}

// A cash movement's row carries its place in the list, to be given again there.
constexpr char kMovementRow[] = "tillMovementRow";

}  // namespace

// The parts are built before the text hook and the signal connections, because those callbacks end
// in sync(), which uses the header, footer and closing widgets without null checks.
TillScreen::TillScreen(PosController &controller, QWidget *parent)
    : QWidget(parent),
      controller_(controller),
      cancelAttempt_(uuidV7()),
      closeAttempt_(MoneyAttempt::make(moneyOperation::tillClose)) {
    setObjectName(QStringLiteral("tillScreen"));
    // Noted before anything can call sync(): otherwise sync() would take the session the tab
    // starts with for a new one and begin a read of its own beside the load() at the end.
    seenSessionId_ = controller_.till().tillSessionId();
    header_ = buildHeader();
    strips_ = new QWidget;
    Column{.spacing = 8}.attachTo(strips_);

    methodsHost_ = new QWidget;
    // The stretch is the only item for now. refreshMethods() inserts the content at index 0, above
    // it, so short content stays at the top of the panel.
    Column{.margins = {.right = 8}, .items = {Stretch{0}}}.attachTo(methodsHost_);
    methodsArea_ = kaldro::kaldroScrollArea(methodsHost_);
    methodsArea_->setWidgetResizable(true);
    KaldroText *methodsTitle = nullptr;
    methodsPanel_ = panel(QStringLiteral("tillMethods"), &methodsTitle, &methodsNote_, methodsArea_);

    closingBlock_ = buildClosing();
    // The closing block lives in a top block that the tab owns until refreshCash() puts it into
    // the list's first row. It is hidden meanwhile, as a visible child outside a layout would be
    // drawn over the tab.
    cashTop_ = new QWidget(this);
    Column{.margins = {.right = 8}, .items = {closingBlock_}}.attachTo(cashTop_);
    cashTop_->hide();
    cashList_ = new kaldro::KaldroLazyList;
    cashList_->setObjectName(QStringLiteral("tillCashList"));
    cashList_->setEstimatedRowHeight(64);
    KaldroText *cashTitle = nullptr;
    cashPanel_ = panel(QStringLiteral("tillCash"), &cashTitle, &cashNote_, cashList_);

    auto *couriers = new CourierCashScreen(&controller_, true);
    couriers->setObjectName(QStringLiteral("tillCouriersBody"));
    KaldroText *couriersTitle = nullptr;
    KaldroText *couriersNote = nullptr;
    couriersPanel_ = panel(QStringLiteral("tillCouriers"), &couriersTitle, &couriersNote, couriers);
    // panel() makes a note label for every panel; this one has no text for it, so the label is
    // hidden and takes no room.
    couriersNote->hide();

    footer_ = buildFooter();

    wideColumns_ = new QWidget;
    // arrange() fills these for the width the tab has
    Row{.spacing = 12}.attachTo(wideColumns_);
    pageContent_ = new QWidget;
    Column{.spacing = 12, .margins = Margins::all(16)}.attachTo(pageContent_);
    pageArea_ = kaldro::kaldroScrollArea(pageContent_);
    pageArea_->setObjectName(QStringLiteral("tillScroll"));
    pageArea_->setWidgetResizable(true);
    Column{.items = {pageArea_}}.attachTo(this);

    kaldro::followTexts(this, [=, this] {
        const Strings &s = Strings::of();
        methodsTitle->setText(s.totalsByMethod());
        cashTitle->setText(s.cashInTill());
        couriersTitle->setText(s.courierCash());
        methodsNote_->setText(s.tapRowForOperations());
        cashNote_->setText(s.tapRowForOperations());
        sync();
    });
    new ReloadOnLanguage(this, &controller_.language(), [this] {
        // The raised counter no longer equals shownCashRead_, so the next refreshCash() drops the
        // movement rows it would otherwise reuse.
        ++cashRead_;  // the movements' rows speak the language they were made in
        fireAndForget(load());
    });
    applyTimer_ = new QTimer(this);
    applyTimer_->setSingleShot(true);
    // With an interval of zero the timer fires on the next pass of the event loop. Each firing
    // draws one waiting part, so input and painting get a turn between two parts.
    applyTimer_->setInterval(0);
    connect(applyTimer_, &QTimer::timeout, this, [this] { applyPending(false); });
    connect(&controller_, &PosCore::sharedChanged, this, &TillScreen::sync);
    connect(&controller_.session(), &SessionArea::changed, this, &TillScreen::sync);
    connect(&controller_.till(), &TillArea::changed, this, &TillScreen::sync);
    // a money dialog opened anywhere (the more-menu, a notice) leaves the figures as the server has them
    connect(&controller_.cash(), &CashArea::cashMoved, this, [this] { fireAndForget(load()); });
    // The still empty state is drawn once before the reads start. arrange() has to come first: it
    // puts the panels into their layout and sets wide_, which fitMethods() needs to choose the
    // panel's height.
    arrange();
    refreshMethods();
    refreshCash();
    sync();
    fireAndForget(load());
}

TillScreen::~TillScreen() {
    // The timer exists only once a count has shown a surplus, hence the null check. Stopping it
    // keeps a waiting hint question from firing while the tab is taken down.
    if (hintTimer_) hintTimer_->stop();
}

// Gives the two labels back through title and note, both still empty: the caller keeps the
// pointers and sets the texts on each language change. The content gets the stretch, so it takes
// the height the labels leave.
QWidget *TillScreen::panel(const QString &key, KaldroText **title, KaldroText **note, QWidget *content) {
    auto *body = new QWidget;
    *title = plainText({}, bodyStyle(18, 700));
    *note = plainText({}, bodyStyle(13, 400, mutedInk));
    Column{.spacing = 4, .items = {*title, *note, Space{6}, Cell{.item = content, .stretch = 1}}}.attachTo(body);
    // The card leaves 8 at the right, and the rows of the methods and cash panels bring another 8.
    // Their text so ends 16 from the edge, as at the left, and a scroll bar has its place nearer
    // the edge.
    auto *card = new kaldro::KaldroCard(body, QMargins(16, 16, 8, 16));
    card->setObjectName(key);
    return card;
}

// ---- the parts ----

QWidget *TillScreen::buildHeader() {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("tillHeader"));
    businessLine_ = plainText({}, bodyStyle(13, 500, mutedInk), QStringLiteral("tillBusinessDay"));
    title_ = new TitleWithName(QString(), QString(), bodyStyle(26, 700));
    title_->setObjectName(QStringLiteral("tillTitle"));
    refresh_ = new KaldroButton(QString(), KaldroButtonKind::text);
    refresh_->setObjectName(QStringLiteral("tillRefresh"));
    refresh_->setIcon(kaldro::KaldroIcon::refresh());
    refresh_->setOnPressed([this] { fireAndForget(load()); });
    cashButton_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    cashButton_->setObjectName(QStringLiteral("cashOperation"));
    cashButton_->setOnPressed([this] { fireAndForget(cashOperation()); });
    drawerButton_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    drawerButton_->setObjectName(QStringLiteral("openDrawer"));
    drawerButton_->setOnPressed([this] { fireAndForget(openDrawer()); });

    auto *texts = new QWidget;
    Column{.spacing = 2, .items = {businessLine_, title_}}.attachTo(texts);
    auto *buttons = new QWidget;
    // This layout and headerLine_ are kept as members because arrange() and resizeEvent() turn
    // their direction with the width.
    headerButtons_ = Row{.spacing = 8, .items = {cashButton_, drawerButton_}}.attachTo(buttons);
    headerLine_ = Row{.spacing = 12,
                      .items = {Cell{.item = Row{.spacing = 12,
                                                 .items = {Cell{.item = texts, .stretch = 1},
                                                           Cell{.item = refresh_, .align = Qt::AlignBottom}}},
                                     .stretch = 1},
                                Cell{.item = buttons, .align = Qt::AlignBottom}}}
                      .attachTo(header);

    kaldro::followTexts(header, [this] {
        const Strings &s = Strings::of();
        refresh_->setToolTip(s.refreshAction());
        cashButton_->setLabel(s.cashInOut());
        drawerButton_->setLabel(s.openDrawer());
    });
    return header;
}

QWidget *TillScreen::buildClosing() {
    // The block is made once and kept for the tab's life, so a typed count or reason survives
    // every redraw of the cash panel. syncClosing() shows and hides its parts.
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("tillClosing"));
    count_ = new CountField(QString(), QStringLiteral("tillCloseCounted"), QString());
    connect(count_, &CountField::edited, this, &TillScreen::countChanged);
    differenceBox_ = new DifferenceBox(Money::zero);
    differenceBox_->setObjectName(QStringLiteral("tillCloseDifference"));
    mixupHost_ = new QWidget;
    Column{}.attachTo(mixupHost_);
    reasonLabel_ = plainText({}, bodyStyle(14, 600), QStringLiteral("tillCloseReasonLabel"));
    reason_ = new DialogField(DialogField::Options{
        .key = QStringLiteral("tillCloseReason"), .maxLength = kReasonMax, .minLines = 2, .maxLines = 4});
    keepFloat_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    keepFloat_->setObjectName(QStringLiteral("tillKeepFloat"));
    keepFloat_->setIcon(deskIcons::savings());
    keepFloat_->setMinimumHeight(52);
    keepFloat_->setOnPressed([this] { fireAndForget(keepFloat()); });
    keepFloatHint_ = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("tillKeepFloatHint"));
    Column{.spacing = 10,
           .margins = {.top = 12, .bottom = 4},
           .items = {count_, differenceBox_, mixupHost_, reasonLabel_, reason_, keepFloat_, keepFloatHint_}}
        .attachTo(block);
    kaldro::followTexts(block, [this] {
        const Strings &s = Strings::of();
        count_->setLabel(s.countedInTill());
        keepFloat_->setLabel(s.keepFloat());
    });
    return block;
}

QWidget *TillScreen::buildFooter() {
    auto *qr = new kaldro::KaldroBox([](const kaldro::ThemeData &d) {
        return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.fill, .radius = 12};
    });
    qr->setFixedSize(56, 56);
    // the margins a bare layout takes from the style
    Column{.margins = Margins::all(9),
           .items = {Cell{.item = new kaldro::KaldroIconView(
                              deskIcons::qrCode(), 32, [](const kaldro::KaldroTheme &t) { return t.neutrals.ink; }),
                          .align = Qt::AlignCenter}}}
        .attachTo(qr);
    // This label and the one of printX_ get their texts in sync(), not in the text hook below, as
    // they depend on the session and on the filter.
    endShift_ = plainText({}, bodyStyle(15, 700), QStringLiteral("tillEndShift"));
    auto *scan = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("tillScanQr"));
    auto *qrBlock = new QWidget;
    Row{.spacing = 12,
        .items = {Cell{.item = qr, .align = Qt::AlignTop},
                  Cell{.item = Column{.spacing = 12, .items = {endShift_, scan}}, .stretch = 1}}}
        .attachTo(qrBlock);

    printX_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    printX_->setObjectName(QStringLiteral("tillPrintX"));
    printX_->setIcon(icons::print());
    printX_->setOnPressed([this] { fireAndForget(printX()); });
    handOver_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    handOver_->setObjectName(QStringLiteral("handOverTill"));
    handOver_->setOnPressed([this] { fireAndForget(handOver()); });
    close_ = new KaldroButton(QString(), KaldroButtonKind::main);
    close_->setObjectName(QStringLiteral("tillClose"));
    close_->setMinimumSize(200, 52);
    close_->setOnPressed([this] { fireAndForget(close()); });

    auto *body = new QWidget;
    // The order matters to arrange(), which puts close_ back by index: the QR block is 0, printX_
    // 1, handOver_ 2 and close_ 3.
    footerLine_ =
        Row{.spacing = 12, .items = {Cell{.item = qrBlock, .stretch = 1}, printX_, handOver_, close_}}.attachTo(body);
    auto *card = new kaldro::KaldroCard(body, QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("tillFooter"));
    kaldro::followTexts(card, [this, scan] {
        const Strings &s = Strings::of();
        scan->setText(s.scanQrToEndShift());
        handOver_->setLabel(s.handOverTill());
        close_->setLabel(s.closeTillShift());
    });
    return card;
}

// Wide: the parts fill the tab, the columns side by side; narrow: one column. Either way the
// page scrolls when the window is too short for it, rather than crush its rows.
void TillScreen::arrange() {
    // The limit grows with the UI scale: at a scale of 1.5 the tab needs one and a half times
    // kWideFrom to count as wide.
    const bool wide = width() >= kWideFrom * kaldro::uiScale(this);
    // Resizing calls this constantly, but the parts move only when the width crosses the limit.
    // arranged_ lets the first call through, when wide_ does not yet describe a layout that was
    // made.
    if (arranged_ && wide == wide_) return;
    arranged_ = true;
    wide_ = wide;
    auto *page = static_cast<QBoxLayout *>(pageContent_->layout());
    auto *columns = static_cast<QBoxLayout *>(wideColumns_->layout());
    // The panels leave the columns before either form is built, so none ends up in two layouts.
    // Deleting a layout item taken from the page below frees just the item; the widget it held
    // lives on and is added again.
    for (QWidget *part : {methodsPanel_, cashPanel_, couriersPanel_}) columns->removeWidget(part);
    // the page's items go in anew, its stretch with them
    while (QLayoutItem *item = page->takeAt(0)) delete item;
    if (wide) {
        page->addWidget(header_);
        page->addWidget(strips_);
        for (QWidget *column : {methodsPanel_, cashPanel_, couriersPanel_}) {
            // Undoes the setFixedHeight() of the narrow form, which sets both the minimum and the
            // maximum. Without this a tab made wide again would keep its columns at their narrow
            // heights.
            column->setMinimumHeight(0);
            column->setMaximumHeight(QWIDGETSIZE_MAX);
            columns->addWidget(column, 1);
        }
        // Below this height the columns stop shrinking and the page around them scrolls.
        wideColumns_->setMinimumHeight(int(kWideColumnsMin * kaldro::uiScale(this)));
        page->addWidget(wideColumns_, 1);
        page->addWidget(footer_);
        wideColumns_->show();
    } else {
        wideColumns_->hide();
        for (QWidget *part : {header_, strips_, methodsPanel_, cashPanel_, couriersPanel_, footer_})
            page->addWidget(part);
        page->addStretch();
        // In the narrow form the cash panel gets a set height, while the methods panel takes its
        // height from its content in fitMethods().
        cashPanel_->setFixedHeight(int(kNarrowCashHeight * kaldro::uiScale(this)));
        couriersPanel_->setFixedHeight(kCouriersHeight);
    }
    headerLine_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Bottom alignment makes sense only beside the texts. In the stacked form an alignment would
    // keep the buttons at their own size; without one they can fill the width.
    headerLine_->setAlignment(headerButtons_->parentWidget(), wide ? Qt::AlignBottom : Qt::Alignment());
    footerLine_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // narrow: close first under the QR block, at the full width
    footerLine_->removeWidget(close_);
    // With close_ taken out, the QR block, printX_ and handOver_ hold 0 to 2. Index 3 is therefore
    // the end of the line, and index 1 the place right after the QR block.
    footerLine_->insertWidget(wide ? 3 : 1, close_);
    // A move between wideColumns_ and the page changes a panel's parent, and Qt hides a widget
    // when its parent changes.
    for (QWidget *w : {header_, strips_, methodsPanel_, cashPanel_, couriersPanel_, footer_}) w->show();
    // With no parts noted as shown, the next call rebuilds the content even though the state is
    // the same, and then fits the panel to the new form.
    methodsShown_.reset();
    refreshMethods();
}

void TillScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Must come before the lines below, which read the wide_ it sets.
    arrange();
    // A second, separate limit for the narrow form: from this width on the two header buttons
    // still fit side by side, below it they are stacked.
    const bool beside = width() >= kButtonsBesideFrom * kaldro::uiScale(this);
    headerButtons_->setDirection(wide_ || beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // narrow: the buttons take the full width
    for (QWidget *button : {static_cast<QWidget *>(cashButton_), static_cast<QWidget *>(drawerButton_)})
        button->setSizePolicy(wide_ ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Another width wraps the rows differently, so the narrow panel's height is worked out again
    // on every resize, not just when the form changes.
    fitMethods();
}

// ---- state to widgets ----

void TillScreen::sync() {
    const Strings &s = Strings::of();
    // the controller found another session or none: everything is read again, once
    if (controller_.till().tillSessionId() != seenSessionId_) {
        // Stored before the load starts, because the load leads back into sync(). With the old id
        // still in place each of those calls would start one more load.
        seenSessionId_ = controller_.till().tillSessionId();
        fireAndForget(load());
    }
    // None until a day report has been read; the text function takes the missing day as an
    // optional.
    const std::optional<QString> day =
        state_.dayReport ? std::optional(dayText(state_.dayReport->businessDate, s)) : std::nullopt;
    businessLine_->setText(s.businessDayNow(day, hhmm(tillClock().toLocalTime())));
    title_->setTitleAndName(s.tabTill(), controller_.cashierName().value_or(QString()));
    cashButton_->setVisible(controller_.canCashOperation());
    drawerButton_->setVisible(state_.session && !controller_.training());

    const bool session = state_.session.has_value();
    endShift_->setText(session ? s.thenEndShiftOnTablet() : s.endShiftOnTablet());
    printX_->setVisible(session);
    printX_->setLabel(state_.filtered() ? s.xReportFiltered() : s.xReport());
    // A handover can be started only from a loaded session, outside training, and not while
    // another one is pending.
    handOver_->setVisible(session && !controller_.till().pendingHandover() && !controller_.training());
    handOver_->setEnabled(!controller_.busy());
    close_->setVisible(session);
    close_->setEnabled(!controller_.busy());
    // The hint to tap a row appears only with a session's own report. For the cash panel that
    // report must also give the expected cash, so the hint is absent in a blind count.
    methodsNote_->setVisible(state_.sessionReport() != nullptr);
    cashNote_->setVisible(state_.sessionReport() && state_.sessionReport()->cashExpected);
    syncStrips();
    syncClosing();
}

void TillScreen::syncStrips() {
    const Strings &s = Strings::of();
    // A pending handover addressed to this cashier gets no strip here. For the others it does, and
    // the button to cancel it is added only for the user who started it.
    const std::optional<TillHandover> pending = controller_.till().pendingHandover();
    const bool waiting = pending && !controller_.till().handoverToMe();
    const bool mine = waiting && controller_.userId() == pending->fromUserId;
    const TillReport *report = state_.sessionReport();
    // what the strips would show; they are made again only when it changes
    QStringList shown{QString::number(waiting), QString::number(mine), QString::number(controller_.busy()),
                      s.tabTill()};
    if (waiting) shown << pending->id << pending->toName << pending->handedOver.toApi();
    if (report && report->openingLeft) shown << report->openingLeft->toApi();
    for (const MyTillCash &cash : state_.myCash.value_or(QList<MyTillCash>()))
        shown << cash.accountId << cash.accountName << cash.amount.toApi();
    // The signature holds more than the figures. The busy flag is in it because the cancel button
    // is enabled or disabled only when it is made, and the tab's translated name is there so that
    // strips are made anew when a language change alters it.
    const QString signature = shown.join(u'\n');
    if (signature == stripsShown_) return;
    stripsShown_ = signature;
    auto *column = strips_->layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once but deleted later: the redraw may come from the cancel button's own
            // handler, and deleting the button there would pull it from under the running call.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (waiting) {
        QList<QWidget *> actions;
        if (mine) {
            auto *cancel = new KaldroButton(s.cancelHandover(), KaldroButtonKind::secondary);
            cancel->setObjectName(QStringLiteral("handoverCancel"));
            cancel->setEnabled(!controller_.busy());
            cancel->setOnPressed([this] { fireAndForget(cancelHandover()); });
            actions << cancel;
        }
        auto *strip = new TillStrip(KaldroStatus::attention, icons::hourglass(), s.handoverWaiting(pending->toName),
                                    s.handoverWaitingText(pending->toName, pending->handedOver.format()), actions);
        strip->setObjectName(QStringLiteral("handoverWaiting"));
        column->addWidget(strip);
    }
    if (report && report->openingLeft) {
        auto *strip = new TillStrip(KaldroStatus::info, deskIcons::inventory(),
                                    s.openingLeft() + QStringLiteral(": ") + report->openingLeft->format(),
                                    s.openingLeftText());
        strip->setObjectName(QStringLiteral("openingLeft"));
        column->addWidget(strip);
    }
    const QList<MyTillCash> mineCash = state_.myCash.value_or(QList<MyTillCash>());
    for (const MyTillCash &cash : mineCash) {
        QString title = s.cashOnCashier();
        // The account's name is added only to tell several apart: one account reads "title:
        // amount", two read "title, name: amount" each.
        if (mineCash.size() > 1) title += QStringLiteral(", ") + cash.accountName;
        title += QStringLiteral(": ") + cash.amount.format();
        auto *strip = new TillStrip(KaldroStatus::neutral, deskIcons::wallet(), title, s.cashOnCashierText());
        strip->setObjectName(QStringLiteral("cashOnMe-") + cash.accountId);
        column->addWidget(strip);
    }
    // An empty strip area is hidden, as the page's layout would otherwise keep its spacing around
    // nothing.
    strips_->setVisible(column->count() > 0);
}

std::optional<Money> TillScreen::counted() const { return count_->value(); }

// None has two meanings here: no session report is loaded, or the report withholds the expected
// cash and the count is blind.
std::optional<Money> TillScreen::expected() const {
    const TillReport *report = state_.sessionReport();
    return report ? report->cashExpected : std::nullopt;
}

// Counted minus expected, so a surplus is positive: 120 counted against 100 expected gives 20, and
// 90 counted gives -10. None when either side is missing or checkedMinus() has no result;
// countTooLarge() tells the latter case apart.
std::optional<Money> TillScreen::difference() const {
    const std::optional<Money> c = counted();
    const std::optional<Money> e = expected();
    if (!c || !e) return std::nullopt;
    return c->checkedMinus(*e);
}

// Tries both subtractions the closing needs, against the expected cash and against the float, and
// reports true when one has no result. A missing count, expected amount or float is not an error
// and is passed over.
bool TillScreen::countTooLarge() const {
    const std::optional<Money> c = counted();
    if (!c) return false;
    const std::optional<Money> e = expected();
    const std::optional<Money> floatAmount = controller_.till().floatAmount();
    return (e && !c->checkedMinus(*e)) || (floatAmount && !c->checkedMinus(*floatAmount));
}

QString TillScreen::closeAttempt() const { return closeAttempt_->current(); }

void TillScreen::syncClosing() {
    const Strings &s = Strings::of();
    const TillReport *report = state_.sessionReport();
    closingBlock_->setVisible(report != nullptr);
    if (!report) return;
    // In a blind count there is no difference to show. The text field is still offered, labelled
    // as a comment, and readyToClose() does not require it.
    const bool blind = !report->cashExpected;
    // A refusal already on the field is left as it is, since this runs again on every sync.
    if (countTooLarge() && !count_->refusal()) count_->refuse(s.amountTooLarge());
    const std::optional<Money> diff = difference();
    const bool differs = diff && *diff != Money::zero;
    differenceBox_->setVisible(differs);
    if (differs) differenceBox_->setDifference(*diff);
    // Mix-up hints explain a surplus only. Hints kept from an earlier count therefore stay hidden
    // once the count matches or falls short.
    const bool hinted = differs && *diff > Money::zero && !hints_.isEmpty();
    mixupHost_->setVisible(hinted);
    reasonLabel_->setText(blind ? s.countComment() : s.differenceReasonRequired());
    reasonLabel_->setVisible(differs || blind);
    reason_->setVisible(differs || blind);
    const std::optional<Money> floatAmount = controller_.till().floatAmount();
    const std::optional<Money> c = counted();
    // What would go to the safe if the float stayed in the till. With a float of 200, a count of
    // 350 leaves 150 and the button is offered; a count of 200 leaves zero and it is not. The
    // operation type for the safe must be loaded too, as keepFloat() sends its id.
    const std::optional<Money> over = c && floatAmount ? c->checkedMinus(*floatAmount) : std::nullopt;
    const bool offerFloat = over && state_.safeOutType && *over > Money::zero;
    keepFloat_->setVisible(offerFloat);
    keepFloat_->setEnabled(!controller_.busy());
    keepFloatHint_->setVisible(offerFloat);
    if (offerFloat) keepFloatHint_->setText(s.keepFloatHint(over->format(), floatAmount->format()));
    // The block is a row of the list, and showing or hiding its parts has changed its height.
    cashList_->remeasure();
}

PanelActions TillScreen::actions() {
    // The rows keep these callbacks, and the filter one also waits in the event queue, so each
    // holds a guarded pointer and does nothing once the tab is gone.
    QPointer<TillScreen> self(this);
    return PanelActions{
        .retryDayReport = [self] { if (self) fireAndForget(self->loadDayReport()); },
        .retryAccounts = [self] { if (self) fireAndForget(self->loadAccounts()); },
        .retryFiltered = [self] { if (self) fireAndForget(self->loadFiltered()); },
        // handed on after the bar's own dialog has closed: the bar goes with the rebuild
        .setFilter = [self](TillReportFilter filter) {
            if (self) QMetaObject::invokeMethod(self.data(), [self, filter] { if (self) self->setFilter(filter); },
                                                Qt::QueuedConnection);
        },
        .drill = [self](QString title, Query query) { if (self) fireAndForget(self->drill(title, query)); },
        .openCashOperation = [self](CashOperation op) { if (self) fireAndForget(self->openCashOperation(op)); },
    };
}

void TillScreen::refreshMethods() {
    MethodsParts parts = MethodsParts::of(state_);
    // Equal parts would give the same panel, so the widgets stay, and with them whatever the
    // cashier is doing there.
    if (parts == methodsShown_) return;
    methodsShown_ = std::move(parts);
    QWidget *content = methodsContent(state_, actions());
    if (methodsContent_) {
        // a row whose tap led here may still be in its handler
        methodsContent_->hide();
        methodsContent_->deleteLater();
    }
    methodsContent_ = content;
    static_cast<QBoxLayout *>(methodsHost_->layout())->insertWidget(0, content);
    content->show();
    fitMethods();
    // once the wrapping rows have their widths
    QMetaObject::invokeMethod(this, &TillScreen::fitMethods, Qt::QueuedConnection);
}

// Narrow: the panel is as tall as its content (the tab scrolls as a whole).
void TillScreen::fitMethods() {
    // Lifts the fixed height of the narrow form, so that the scroll area follows its column and
    // scrolls by itself.
    if (wide_) {
        methodsArea_->setMinimumHeight(0);
        methodsArea_->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // The width left for the content, but never under 200: a tab 400 wide gives 336, one 240 wide
    // gives 200.
    const int inner = std::max(200, width() - 64);
    const int forWidth = methodsHost_->layout()->heightForWidth(inner);
    // heightForWidth() is negative when nothing in the layout depends on the width; the size hint
    // is used then.
    methodsArea_->setFixedHeight((forWidth > 0 ? forWidth : methodsHost_->sizeHint().height()) + 2);
}

void TillScreen::refreshCash() {
    CashParts parts = CashParts::of(state_);
    // CashParts does not hold the movements, so a new read of them shows only in the counter. When
    // neither has changed, the list is left alone and just the closing block is brought up to
    // date.
    if (parts == cashShown_ && shownCashRead_ == cashRead_) {
        syncClosing();
        return;
    }
    cashShown_ = std::move(parts);
    if (cashRows_) {
        cashRows_->hide();
        cashRows_->deleteLater();
    }
    cashRows_ = cashRows(state_, actions());
    static_cast<QBoxLayout *>(cashTop_->layout())->insertWidget(0, cashRows_);
    // the top block (with the count the cashier may be typing) outlives the list's rows
    const bool typing = count_->edit()->hasFocus();
    // Takes the top block out of its row before the old rows are deleted below; left there, it
    // would go with its holder, and the typed count with it. The focus is asked for first because
    // hiding or moving a widget loses it.
    cashTop_->setParent(this);
    cashTop_->hide();
    const QList<CashOperation> ops = state_.cashOperations.value_or(QList<CashOperation>());
    // The heading counts as a row, but only when there are movements: three movements make four
    // rows. With the top block and the note the list then has six: 0 the top, 1 the heading, 2 to
    // 4 the movements and 5 the note.
    const int movements = ops.isEmpty() ? 0 : int(ops.size()) + 1;
    const PanelActions panelActions = actions();
    // the movements' rows stand until the movements are read again; the rest is made anew
    auto kept = std::make_shared<QHash<int, QWidget *>>();
    for (QWidget *row : cashList_->takeRows()) {
        const QVariant at = row->property(kMovementRow);
        // A row is reused only if the movements have not been read again since it was made; its
        // stored index is then still right, because the movements come before the note and after
        // the single top row.
        if (shownCashRead_ == cashRead_ && at.isValid()) {
            kept->insert(at.toInt(), row);
        } else {
            row->hide();
            row->deleteLater();
        }
    }
    // Set only after the loop, which compares the old value to decide what may be kept.
    shownCashRead_ = cashRead_;
    // The list calls this when it needs a row, which may be long after this method has returned.
    // The movements and the kept rows are therefore captured by value or shared pointer, not by
    // reference.
    cashList_->setRows(2 + movements, [this, ops, movements, panelActions, kept](int index) -> QWidget * {
        // take() hands the row over and removes it from the map, or gives null when there is none,
        // in which case the row is made below.
        if (QWidget *row = kept->take(index)) return row;
        if (index == 0) {
            auto *holder = new QWidget;
            Column{.items = {cashTop_}}.attachTo(holder);
            cashTop_->show();
            return holder;
        }
        if (index <= movements) {
            // Index 1 is the heading, so the first movement, at 0 in the list, belongs to index 2.
            QWidget *row = index == 1 ? cashMovementsHeading() : cashMovementRow(ops.at(index - 2), panelActions);
            row->setContentsMargins(0, 0, 8, 0);
            row->setProperty(kMovementRow, index);
            return row;
        }
        QWidget *note = cashNote(state_);
        note->setContentsMargins(0, 12, 8, 0);
        return note;
    });
    // a kept row not in view waits, hidden, until it comes in
    for (QWidget *row : std::as_const(*kept)) row->hide();
    // Gives the cursor back to a cashier who was typing the count when the answer came in.
    if (typing) count_->edit()->setFocus();
    syncClosing();
}

// Until the session is read the tab's form is not known: the answers before it wait for it, to
// be shown with it, each part made once. After it, each answer is shown as it comes.
void TillScreen::later(int parts) {
    // The parts are bits, so a part asked for by several answers before its turn is drawn once,
    // from the latest state.
    pending_ |= parts;
    if (sessionRead_)
        applyPending(true);
    else
        applyTimer_->start();
}

void TillScreen::applyPending(bool all) {
    // A firing still due would find its work done by this call; it is started again below if
    // something is left.
    applyTimer_->stop();
    for (const Part part : {methodsPart, cashPart, syncPart}) {
        if (!(pending_ & part)) continue;
        // Cleared before the part is drawn, so that a request made during the drawing is noted for
        // another turn instead of being wiped afterwards.
        pending_ &= ~part;
        if (part == methodsPart) refreshMethods();
        if (part == cashPart) refreshCash();
        if (part == syncPart) sync();
        // A timed call stops after one part and leaves the others to the next firing; a full call
        // goes on through the whole order.
        if (!all) break;
    }
    if (pending_) applyTimer_->start();
}

// ---- loads ----

QCoro::Task<void> TillScreen::load() {
    QPointer<TillScreen> self(this);
    // each load checks by itself that the tab is still there; so does what follows them
    QCoro::Task<void> loads[] = {loadDayReport(), loadAccounts(), loadCashOperations(),
                                 loadSession(),   loadMyCash(),   loadSafeOutType()};
    // The tasks are already running when they are awaited, since a QCoro::Task starts on its call,
    // so the waits overlap. Each load catches its own failure, so one that fails does not keep the
    // rest from being shown.
    for (QCoro::Task<void> &each : loads) co_await std::move(each);
    if (!self) co_return;
    applyPending(true);
}

QCoro::Task<void> TillScreen::loadDayReport() {
    QPointer<TillScreen> self(this);
    try {
        PaymentReport report = co_await controller_.till().paymentReport();
        if (!self) co_return;
        state_.dayReport = std::move(report);
        state_.dayReportError = nullptr;
    } catch (...) {
        if (!self) co_return;
        // The report read before stays in the state beside the error, so both are there for the
        // panel.
        state_.dayReportError = std::current_exception();
    }
    later(methodsPart | cashPart | syncPart);
}

QCoro::Task<void> TillScreen::loadAccounts() {
    QPointer<TillScreen> self(this);
    try {
        const QList<CashAccount> all = co_await controller_.till().cashAccounts();
        if (!self) co_return;
        QList<CashAccount> tills;
        for (const CashAccount &account : all)
            if (account.type == u"CASH_REGISTER") tills.append(account);
        state_.accounts = tills;
        state_.accountsError = nullptr;
    } catch (...) {
        if (!self) co_return;
        // As with the day report, the accounts of the last good read are kept along with the
        // error.
        state_.accountsError = std::current_exception();
    }
    later(cashPart);
}

QCoro::Task<void> TillScreen::loadCashOperations() {
    QPointer<TillScreen> self(this);
    try {
        QList<CashOperation> ops = co_await controller_.cash().cashOperationsToday();
        if (!self) co_return;
        state_.cashOperations = std::move(ops);
        // Raised even if the new list equals the old one: the counter is the only sign by which
        // refreshCash() learns that its movement rows are out of date.
        ++cashRead_;
    } catch (...) {
        co_return;  // the previous list stays
    }
    // with other answers waiting, the movements are shown with them
    if (pending_)
        later(cashPart);
    else
        refreshCash();
}

QCoro::Task<void> TillScreen::loadSession() {
    QPointer<TillScreen> self(this);
    // Noted before the question goes out, so that a sync() during the wait does not take the same
    // id for a new session and load everything twice.
    seenSessionId_ = controller_.till().tillSessionId();
    try {
        std::optional<TillSession> session = co_await controller_.till().currentTillSession();
        if (!self) co_return;
        // An empty answer is a valid one: it means no session is open, and the tab takes its day
        // form.
        state_.session = std::move(session);
    } catch (...) {
        co_return;  // the old session stays, and so does its filtered report
    }
    // the session decides the tab's form: it is shown at once, with whatever came before it
    sessionRead_ = true;
    later(methodsPart | cashPart | syncPart);
    // Comes after the session because the filtered report is asked for by session id. Without a
    // filter it returns at once.
    co_await loadFiltered();
}

QCoro::Task<void> TillScreen::loadMyCash() {
    QPointer<TillScreen> self(this);
    try {
        QList<MyTillCash> mine = co_await controller_.till().myTillCash();
        if (!self) co_return;
        state_.myCash = std::move(mine);
    } catch (...) {
        co_return;
    }
    // Only the strips show this cash, so no panel needs a rebuild.
    sync();
}

QCoro::Task<void> TillScreen::loadSafeOutType() {
    // The type serves only to move what exceeds the float, so without a float it is not asked for.
    if (!controller_.till().floatAmount()) co_return;
    QPointer<TillScreen> self(this);
    try {
        std::optional<CashOperationType> type = co_await controller_.till().safeOutType();
        if (!self) co_return;
        state_.safeOutType = std::move(type);
    } catch (...) {
        co_return;
    }
    sync();
}

QCoro::Task<void> TillScreen::loadFiltered() {
    if (!state_.session || !state_.filtered()) co_return;
    QPointer<TillScreen> self(this);
    // The filter and the session id are copied before the wait, as a tap may change the state
    // meanwhile. The filter copy is also what the answer is checked against.
    const TillReportFilter asked = state_.filter;
    const QString sessionId = state_.session->id;
    std::optional<TillReport> report;
    std::exception_ptr failure;
    try {
        report = co_await controller_.till().tillReport(sessionId, asked);
    } catch (...) {
        // Kept aside instead of stored at once, so that a failure for an abandoned filter is
        // dropped by the same check as an answer.
        failure = std::current_exception();
    }
    // an answer for a filter the cashier has since changed is not shown
    if (!self || state_.filter != asked) co_return;
    if (report) {
        state_.filteredReport = std::move(report);
        state_.filteredError = nullptr;
    } else {
        state_.filteredError = failure;
    }
    refreshMethods();
}

void TillScreen::setFilter(TillReportFilter filter) {
    state_.filter = std::move(filter);
    // The old result goes before the panels are redrawn, or its totals would stand under the new
    // filter until the answer came.
    state_.filteredReport.reset();
    state_.filteredError = nullptr;
    refreshMethods();
    refreshCash();
    sync();
    fireAndForget(loadFiltered());
}

// ---- the count and the close ----

void TillScreen::countChanged() {
    syncClosing();
    // Each edit starts the wait again, so the server is asked once the typing pauses and not for
    // every digit.
    if (hintTimer_) hintTimer_->stop();
    const std::optional<Money> diff = difference();
    // Hints are asked for only on a surplus of at least Money(1) in a loaded session. Otherwise
    // the old notice is removed, and the second syncClosing() hides its place.
    if (!state_.session || !diff || *diff < Money(1)) {
        if (!hints_.isEmpty()) {
            hints_.clear();
            delete mixup_;
            mixup_ = nullptr;
            syncClosing();
        }
        return;
    }
    // Made on first need and then reused, so its signal is connected once and one pause asks one
    // question. The count is read when the timer fires.
    if (!hintTimer_) {
        hintTimer_ = controller_.timers().timer(kHintWait, this, true);
        connect(hintTimer_, &QTimer::timeout, this, [this] {
            if (const std::optional<Money> c = counted()) fireAndForget(askHints(*c));
        });
    }
    hintTimer_->start();
}

QCoro::Task<void> TillScreen::askHints(Money asked) {
    if (!state_.session) co_return;
    QPointer<TillScreen> self(this);
    try {
        QList<TillMixupHint> answer = co_await controller_.till().tillMixup(state_.session->id, asked);
        // An answer for an amount that is no longer in the field is dropped, as its hints would
        // explain another difference.
        if (!self || counted() != asked) co_return;
        hints_ = std::move(answer);
    } catch (...) {
        co_return;  // the hints shown stay
    }
    delete mixup_;
    mixup_ = nullptr;
    if (!hints_.isEmpty()) {
        mixup_ = new MixupNotice(controller_, hints_);
        mixup_->setObjectName(QStringLiteral("tillMixup"));
        mixupHost_->layout()->addWidget(mixup_);
    }
    syncClosing();
}

// Gives the count when the close may be sent; otherwise it marks the first field that stops it and
// gives none. A count is always needed. A reason of at least kMinReason characters, trimmed, is
// needed only for a known difference other than zero, so a blind count passes without one.
std::optional<Money> TillScreen::readyToClose() {
    const Strings &s = Strings::of();
    const std::optional<Money> c = counted();
    if (!c) {
        showFieldError(count_->edit(), s.enterCounted());
        return std::nullopt;
    }
    if (countTooLarge()) {
        count_->refuse(s.amountTooLarge());
        return std::nullopt;
    }
    const std::optional<Money> diff = difference();
    if (!diff || *diff == Money::zero) return c;
    if (reason_->text().trimmed().size() >= kMinReason) return c;
    showFieldError(reason_->editor(), s.enterDifferenceReason());
    return std::nullopt;
}

QCoro::Task<void> TillScreen::close() {
    if (!state_.session) co_return;
    if (const std::optional<Money> c = readyToClose()) co_await closeWith(*c, std::nullopt, std::nullopt, std::nullopt);
}

QCoro::Task<void> TillScreen::keepFloat() {
    const std::optional<Money> c = readyToClose();
    const std::optional<Money> floatAmount = controller_.till().floatAmount();
    // Checks again what made the button visible, since the float, the type or the count may have
    // changed since the last sync.
    if (!c || !floatAmount || !state_.safeOutType || *c <= *floatAmount) co_return;
    const std::optional<Money> toSafe = c->checkedMinus(*floatAmount);
    if (!toSafe) co_return;
    co_await closeWith(*c, std::nullopt, state_.safeOutType->id, *toSafe);
}

QCoro::Task<void> TillScreen::closeWith(Money counted, std::optional<QString> drafts,
                                        std::optional<QString> safeTypeId, std::optional<Money> toSafe) {
    // closing_ stops a second press while the first close is still on its way.
    if (!state_.session || closing_) co_return;
    QPointer<TillScreen> self(this);
    // the Z report stands over the window: the tab may be gone when the answer comes
    QPointer<QWidget> host(window());
    PosController *controller = &controller_;
    // Everything the send needs is copied or shared from here on, because the tab may be destroyed
    // during the wait. The shared pointer keeps the attempt alive, and start below captures the
    // controller instead of the tab.
    const std::shared_ptr<MoneyAttempt> attempt = closeAttempt_;
    const QString reason = reason_->text();
    const QString sessionId = state_.session->id;
    // The attempt id stays empty here; start fills it into its own copy with the id that send()
    // passes to it.
    const TillArea::TillClose close{.attempt = QString(),
                                    .countedAmount = counted,
                                    .drafts = drafts,
                                    .reason = reason,
                                    .safeTypeId = safeTypeId,
                                    .toSafe = toSafe};
    closing_ = true;
    std::optional<TillSession> closed;
    std::exception_ptr failure;
    try {
        std::function<QCoro::Task<TillSession>(QString)> start = [controller, sessionId, close](QString id) {
            TillArea::TillClose sent = close;
            sent.attempt = id;
            return controller->till().closeTill(sessionId, sent);
        };
        std::function<TillSession(const QJsonObject &)> read = [](const QJsonObject &o) {
            return TillSession::fromJson(o);
        };
        const QStringList identity{sessionId, bodyOf(counted, reason, drafts, safeTypeId, toSafe)};
        closed = co_await attempt->send(this, controller, identity, std::move(start), std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    // Success is handled before the check on self on purpose: the Z report must appear even when
    // the tab has gone, so this branch uses only the host, the controller and local values.
    if (closed) {
        // an earlier close of a lost answer holds another count: the cashier sees the one recorded
        if (host && closed->closingCounted && *closed->closingCounted != counted)
            showInfo(host, Strings::of().operationRecorded());
        fireAndForget(showZReportThenClosed(host, controller, *closed));
        co_return;
    }
    if (!self) co_return;
    // Has to be released before the drafts question, as the repeated closeWith() would otherwise
    // return at its first check.
    closing_ = false;
    const std::optional<ApiException> refusal = apiFailure(failure);
    // The question is put only when no decision was sent yet, so a second refusal for drafts goes
    // to guard() and cannot loop. Leaving the dialog without a decision ends the close with
    // nothing more sent.
    if (!drafts && refusal && refusal->rule() == QLatin1StringView("TILL_HAS_DRAFTS")) {
        const std::optional<QString> decision = co_await askDrafts(this, refusal->details());
        if (!self || !decision) co_return;
        co_await closeWith(counted, decision, safeTypeId, toSafe);
        co_return;
    }
    co_await guard(this, rethrown(failure));
}

// ---- the other actions ----

QCoro::Task<void> TillScreen::printX() {
    if (!state_.session) co_return;
    QPointer<TillScreen> self(this);
    // The current filter goes along, so the print matches the filter the button's label speaks of.
    // guard() gives none on a failure, and no message is shown then.
    const std::optional<PrintResult> printed =
        co_await guard(this, controller_.till().printTillReport(state_.session->id, state_.filter));
    if (self && printed) showInfo(this, printed->message);
}

QCoro::Task<void> TillScreen::handOver() {
    if (!state_.session) co_return;
    QPointer<TillScreen> self(this);
    const std::optional<TillHandover> handed = co_await HandoverDialog::show(this, &controller_, state_.session->id);
    if (!self) co_return;
    // Redraws from what the controller holds now, without waiting for the reads. These run even
    // when the dialog was left without a handover.
    if (handed) sync();
    co_await load();
}

QCoro::Task<void> TillScreen::cancelHandover() {
    const std::optional<TillHandover> pending = controller_.till().pendingHandover();
    if (!pending) co_return;
    QPointer<TillScreen> self(this);
    const bool cancelled = co_await guard(this, controller_.till().cancelHandover(*pending, cancelAttempt_));
    if (!self) co_return;
    if (cancelled) {
        // A new id only after a success: a cancel tried again after a failure carries the same id
        // as the first try, so both can be recognised as one request.
        cancelAttempt_ = uuidV7();
        showInfo(this, Strings::of().handoverCancelled());
    }
    co_await load();
}

QCoro::Task<void> TillScreen::cashOperation() {
    QPointer<TillScreen> self(this);
    co_await runCashInOut(this, &controller_);
    // Reads everything again whatever the outcome, since this call gives no result to tell whether
    // something was recorded.
    if (self) co_await load();
}

QCoro::Task<void> TillScreen::openDrawer() {
    QPointer<TillScreen> self(this);
    co_await runOpenDrawer(this, &controller_);
    if (self) co_await load();
}

QCoro::Task<void> TillScreen::drill(QString title, Query query) {
    // The drill-down lists a session's operations, so there is nothing to ask for without its id.
    if (!state_.session) co_return;
    co_await TillOperationsDialog::show(this, &controller_, std::move(query), state_.session->id, std::move(title));
}

QCoro::Task<void> TillScreen::openCashOperation(CashOperation operation) {
    QPointer<TillScreen> self(this);
    // a named value, not a temporary of the awaited call: GCC 12 destroys such a temporary twice
    std::function<void()> reload = [self] {
        // Only the movements are read again, and only if the tab still exists: the callback
        // belongs to the dialog and may be called after the tab has gone.
        if (self) fireAndForget(self->loadCashOperations());
    };
    co_await showCashOperation(this, &controller_, std::move(operation), std::move(reload));
}

}  // namespace tolvu
