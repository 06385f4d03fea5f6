/*
 * Builds the widgets of the till's payment and cash panels from a given state, without fetching
 * anything itself. When the state has a session report, both panels are drawn from it; otherwise
 * the payment panel uses the day's report and the cash panel the day's cash payments and the
 * account balances. Data not there yet becomes a progress bar, or a failure block with a retry if
 * an error is stored. Taps leave through the callbacks in PanelActions, and most figures are drawn
 * by one row widget that becomes tappable when it is given a callback.
 */
#include "till/ui/till_desk/till_report_panels.h"

#include "till/i18n/strings.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "till/ui/till_desk/till_operations.h"
#include "till/ui/till_desk/x_report_filters.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;

// With a filter on, this never falls back to the session's full report, so unfiltered figures
// can't pass for filtered ones. Null then means that the filtered report is still loading or has
// failed, and the caller has to tell these apart by the stored error. The pointer leads into
// existing data and must not outlive the state.
const TillReport *TillTabState::shownReport() const {
    if (!filtered()) return sessionReport();
    return filteredReport ? &*filteredReport : nullptr;
}

namespace {

constexpr QChar kMinus(0x2212);

QWidget *hairline() {
    // The colour is asked from the theme through a function instead of being fixed here, so the
    // line can be drawn in whichever theme applies.
    auto *line = new kaldro::KaldroBox([](const kaldro::ThemeData &d) {
        return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line};
    });
    line->setFixedHeight(1);
    return line;
}

using Items = std::vector<Item>;

QWidget *panel(const Items &items) {
    auto *out = new QWidget;
    Column{.items = items}.attachTo(out);
    return out;
}

void add(Items &out, QWidget *child) { out.emplace_back(child); }

QWidget *tinted(const QString &text) {
    auto *box = new kaldro::KaldroBox([](const kaldro::ThemeData &d) {
        return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.fill, .radius = 12};
    });
    Column{.margins = Margins::symmetric(14, 12), .items = {plainText(text, bodyStyle(13, 400))}}.attachTo(box);
    return box;
}

QWidget *heading(const QString &text, const QString &key = {}) {
    auto *label = plainText(text, bodyStyle(15, 700), key);
    label->setContentsMargins(0, 14, 0, 4);
    return label;
}

QWidget *progress() {
    auto *bar = new ThinBar(4);
    bar->setContentsMargins(0, 12, 0, 12);
    return bar;
}

QString methodSecond(const MethodTotal &total, const Strings &s) {
    QString second = s.paymentsCount(int(total.payments)) + QStringLiteral(" · ") + s.takenAmount(total.amount.format());
    // Refunds are added only when there are some: payments and taken amount make two parts joined
    // by a dot, and a refund of 200 adds a third.
    if (total.refunds != Money::zero) second += QStringLiteral(" · ") + s.refundsAmount(total.refunds.format());
    return second;
}

// Puts the minus in front without looking at the amount's own sign, so it must be given a positive
// amount. Its callers check for more than zero first.
QString minusAmount(Money amount) { return QString(kMinus) + amount.format(); }

// The drill-down of a row: its own entry first, then the filter's.
std::function<void()> drillOf(const PanelActions &actions, const TillTabState &state, const QString &title,
                              const QString &key, const QString &value) {
    // An empty function means no drill-down: ReportRow then draws no arrow and doesn't react to
    // taps. Without a session there are no session operations to list.
    if (!state.session) return {};
    // For a category row with id "7" the query starts with categoryId=7, and the entries of the
    // current filter follow, so the list covers the same selection as the figure tapped.
    Query query{{key, value}};
    for (const auto &entry : state.filter.query()) query.append(entry);
    // Callback, title and query are captured as copies, because the row is tapped long after the
    // references to state and actions passed in here have ended.
    return [drill = actions.drill, title, query] { drill(title, query); };
}

// ---- the totals panel ----

void dayReportBody(Items &out, const TillTabState &state, const PanelActions &actions) {
    const Strings &s = Strings::of();
    // The error is looked at only when there is no report, so a report already at hand stays
    // visible even if an error is stored beside it.
    if (!state.dayReport) {
        add(out, state.dayReportError
                     ? failureBlock(QStringLiteral("tillMethodsFailed"), state.dayReportError, actions.retryDayReport)
                     : progress());
        return;
    }
    const PaymentReport &report = *state.dayReport;
    // The note stands in for the method rows only; the day's total still follows.
    if (report.methods.isEmpty()) add(out, plainText(s.noDayPayments(), bodyStyle(15, 400, mutedInk)));
    for (const MethodTotal &total : report.methods)
        add(out, new ReportRow({.label = s.paymentMethod(total.method),
                                .second = methodSecond(total, s),
                                .value = total.net.format(),
                                .key = QStringLiteral("total-") + total.method}));
    if (report.kaspiTransfers > Money::zero)
        add(out, new ReportRow({.label = s.kaspiRefundsLabel(),
                                .value = minusAmount(report.kaspiTransfers),
                                .key = QStringLiteral("kaspiTransfers")}));
    add(out, new ReportRow({.label = s.dayTotal(),
                            .second = s.takenLessRefunds(report.net.format()),
                            .value = report.net.format(),
                            .strong = true,
                            .key = QStringLiteral("dayTotal")}));
    // With a single cashier the split would add nothing to the totals above, so it starts at two.
    if (report.cashiers.size() > 1) {
        for (const CashierMethods &cashier : report.cashiers) {
            add(out, heading(cashier.name));
            // These rows carry no key, since the same method can come up under several cashiers
            // and its name alone would not tell the rows apart.
            for (const MethodTotal &total : cashier.methods)
                add(out, new ReportRow({.label = s.paymentMethod(total.method),
                                        .second = methodSecond(total, s),
                                        .value = total.net.format()}));
        }
    }
    auto *gap = new QWidget;
    gap->setFixedHeight(12);
    add(out, gap);
    add(out, tinted(s.reconcileDay()));
}

void reportBody(Items &out, const TillReport &report, const TillTabState &state, const PanelActions &actions) {
    const Strings &s = Strings::of();
    // An empty list means something different under a filter, where nothing matched, than for a
    // whole shift without payments. The later rows are still checked, as they depend on other
    // fields of the report.
    if (report.byType.isEmpty()) {
        kaldro::KaldroText *none = plainText(report.filtered ? s.noSalesFound() : s.noShiftPayments(), bodyStyle(15, 400, mutedInk));
        // as far from the filter bar as a first row's text is
        none->setContentsMargins(0, 12, 0, 12);
        add(out, none);
    }
    for (const TillTypeTotal &total : report.byType) {
        // Only parts above zero are added: 4 payments with nothing paid at the door and 300
        // refunded give the count and the refunds, and no word about the door.
        QString second = s.paymentsCount(int(total.payments));
        if (total.atDoor > Money::zero) second += QStringLiteral(" · ") + s.atDoor(total.atDoor.format());
        if (total.refunds > Money::zero) second += QStringLiteral(" · ") + s.refundsAmount(total.refunds.format());
        // A total without a payment type id can't be turned into a query, so its row is shown but
        // can't be tapped.
        add(out, new ReportRow({.label = total.displayName,
                                .second = second,
                                .value = total.net.format(),
                                .key = QStringLiteral("sessionTotal-") + total.displayName,
                                .onTap = total.paymentTypeId ? drillOf(actions, state, total.displayName,
                                                                       QStringLiteral("paymentTypeId"),
                                                                       *total.paymentTypeId)
                                                             : std::function<void()>()}));
    }
    // The amount may be absent as well as zero, and both leave the row out. The value is stored
    // positive and shown with a minus.
    if (report.kaspiTransfersAmount && *report.kaspiTransfersAmount > Money::zero)
        add(out, new ReportRow({.label = s.kaspiRefundsLabel(),
                                .value = minusAmount(*report.kaspiTransfersAmount),
                                .key = QStringLiteral("sessionKaspiTransfers"),
                                .onTap = drillOf(actions, state, s.kaspiRefundsLabel(),
                                                 QStringLiteral("kaspiTransfers"), QStringLiteral("true"))}));
    // Needs both the count and the cost: with orders but no cost in the report the row is left
    // out, as it would have no value to show.
    if (report.noRevenueOrders > 0 && report.noRevenueCost)
        add(out, new ReportRow({.label = s.noRevenue(),
                                .second = s.noRevenueOrders(int(report.noRevenueOrders)),
                                .value = report.noRevenueCost->format(),
                                .key = QStringLiteral("sessionNoRevenue"),
                                .onTap = drillOf(actions, state, s.noRevenue(), QStringLiteral("noRevenue"),
                                                 QStringLiteral("true"))}));
    // The label changes with the filter, so that a partial sum is not read as the total of the
    // whole shift.
    if (report.salesNet)
        add(out, new ReportRow({.label = report.filtered ? s.filteredTotal() : s.shiftTotal(),
                                .value = report.salesNet->format(),
                                .strong = true,
                                .key = QStringLiteral("sessionSalesNet")}));
    if (!report.byCategory.isEmpty()) {
        add(out, heading(s.salesByCategory(), QStringLiteral("xReportCategories")));
        // Without an amount the row still tells how many pieces were sold, but its value is empty
        // and it opens nothing: 3 pieces, a blank, no arrow.
        for (const TillCategoryTotal &category : report.byCategory)
            add(out, new ReportRow({.label = category.name,
                                    .second = s.pieces(int(category.quantity)),
                                    .value = category.amount ? category.amount->format() : QString(),
                                    .key = QStringLiteral("category-") + category.categoryId,
                                    .onTap = category.amount ? drillOf(actions, state, category.name,
                                                                       QStringLiteral("categoryId"), category.categoryId)
                                                             : std::function<void()>()}));
    }
    auto *gap = new QWidget;
    gap->setFixedHeight(12);
    add(out, gap);
    add(out, tinted(s.reconcileShift()));
}

}  // namespace

ReportRow::ReportRow(Fields fields, QWidget *parent) : QWidget(parent) {
    auto *content = new QWidget;
    auto *value = plainText(fields.value, bodyStyle(fields.strong ? 24 : 16, 700));
    // The amount stays on one line at the right edge; the label column has the stretch and takes
    // the width that is left.
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value gets a name derived from the row's key, "dayTotal" giving "dayTotal-value".
    // Without a key it gets none, as otherwise all such values would share the name "-value".
    if (!fields.key.isEmpty()) value->setObjectName(fields.key + QStringLiteral("-value"));
    Row{.spacing = 10,
        .margins = {.top = 10, .bottom = 10},
        .items = {Cell{.item = Column{.spacing = 2,
                                      .items = {plainText(fields.label, bodyStyle(fields.strong ? 17 : 15,
                                                                                  fields.strong ? 700 : 500)),
                                                fields.second ? plainText(*fields.second, bodyStyle(13, 400, mutedInk))
                                                              : nullptr}},
                       .stretch = 1},
                  value,
                  fields.onTap
                      ? new kaldro::KaldroIconView(deskIcons::chevronRight(), 18,
                                                   [](const kaldro::KaldroTheme &t) { return t.neutrals.muted; })
                      : nullptr}}
        .attachTo(content);
    QWidget *shown = content;
    // The key names the widget that takes the tap, so looking it up finds something that can be
    // pressed. A row without a tap carries the key itself, and the name is never set on both.
    if (fields.onTap) {
        auto *tap = new kaldro::KaldroPressable;
        tap->setChild(content);
        tap->setOnTap(fields.onTap);
        tap->setObjectName(fields.key);
        shown = tap;
    } else {
        setObjectName(fields.key);
    }
    // The line is placed below the pressable and not inside it, so it is not part of the area that
    // reacts to a press.
    Column{.items = {shown, hairline()}}.attachTo(this);
}

// Shows a stored failure with a button to try again. The message is worded when the block is
// built, in the language current at that time, and the button's name is the key with "Retry"
// added, as in "tillCashFailedRetry".
QWidget *failureBlock(const QString &key, const std::exception_ptr &failure, std::function<void()> retry) {
    auto *block = new QWidget;
    block->setObjectName(key);
    auto *text = plainText(errorMessage(failure, Strings::of()), bodyStyle(15, 400, problemInk));
    auto *button = new KaldroButton(kaldro::KaldroStrings::of().retry(), KaldroButtonKind::secondary);
    button->setObjectName(key + QStringLiteral("Retry"));
    button->setOnPressed(std::move(retry));
    Column{.spacing = 8, .items = {text, Cell{.item = button, .align = Qt::AlignLeft}}}.attachTo(block);
    return block;
}

// Gathers from the state what the payment panel draws in its present mode. Fields that don't apply
// keep their defaults, so a day report left over in the state does not appear here while a session
// report is shown.
MethodsParts MethodsParts::of(const TillTabState &state) {
    MethodsParts parts{.texts = &Strings::of()};
    const TillReport *own = state.sessionReport();
    if (!own) {
        parts.dayReport = state.dayReport;
        parts.dayReportError = state.dayReportError;
        return parts;
    }
    parts.own = *own;
    // Relies on a session being present whenever sessionReport() gives a report; session is not
    // checked again here or in methodsContent().
    parts.openedAt = state.session->openedAt;
    parts.filter = state.filter;
    // The filtered result counts only while a filter is on, the same rule by which shownReport()
    // chooses. A result still held after the filter was cleared is ignored.
    if (state.filtered()) {
        parts.filteredReport = state.filteredReport;
        parts.filteredError = state.filteredError;
    }
    return parts;
}

// The counterpart for the cash panel. A session report comes first and ends the choice; day
// methods and accounts are taken only without one, as in cashRows().
CashParts CashParts::of(const TillTabState &state) {
    CashParts parts{.texts = &Strings::of()};
    if (const TillReport *own = state.sessionReport()) {
        parts.own = *own;
        // The cash lines themselves don't change with the filter, but their drill-downs carry its
        // entries in the query.
        parts.filter = state.filter;
        return parts;
    }
    if (state.dayReport) parts.dayMethods = state.dayReport->methods;
    parts.accounts = state.accounts;
    parts.accountsError = state.accountsError;
    return parts;
}

QWidget *methodsContent(const TillTabState &state, const PanelActions &actions) {
    Items out;
    const TillReport *own = state.sessionReport();
    if (!own) {
        dayReportBody(out, state, actions);
        return panel(out);
    }
    // The bar is given the session's full report even while a filter is on, and it is added before
    // the filtered report is looked at. It therefore stays in place while that report loads or
    // fails, and the filter can still be changed.
    add(out, new XReportFilterBar(state.filter, *own, state.session->openedAt, actions.setFilter));
    if (state.filtered())
        add(out, plainText(Strings::of().filteredNote(), bodyStyle(13, 400, mutedInk),
                           QStringLiteral("xReportFilteredNote")));
    // Null is possible only with a filter on, since the session report was found above. That is
    // why the other branch looks at the filtered error and retries the filtered request.
    if (const TillReport *shown = state.shownReport())
        reportBody(out, *shown, state, actions);
    else
        add(out, state.filteredError
                     ? failureBlock(QStringLiteral("xReportFailed"), state.filteredError, actions.retryFiltered)
                     : progress());
    return panel(out);
}

QWidget *cashRows(const TillTabState &state, const PanelActions &actions) {
    const Strings &s = Strings::of();
    Items out;
    if (const TillReport *report = state.sessionReport()) {
        // No expected amount means a blind count: a notice takes the top and the balance row at
        // the end is left out, while the cash lines in between are still listed.
        if (!report->cashExpected) {
            auto *blind = new kaldro::KaldroNotice(kaldro::KaldroStatus::info, s.blindCount(), s.blindCountText(),
                                                   deskIcons::visibilityOff());
            blind->setObjectName(QStringLiteral("tillBlindCount"));
            add(out, blind);
        }
        for (const TillCashLine &line : report->cashLines) {
            // The opening amount is what the till started with, not a movement, so it has no sign
            // and no operations to open. Other lines are signed, and open theirs unless they are
            // zero: a line of minus 300 can be tapped, a line of 0 can't.
            const bool opening = line.code == u"OPENING";
            add(out, new ReportRow({.label = line.name,
                                    .value = opening ? line.amount.format() : signedMoney(line.amount),
                                    .key = QStringLiteral("cashLine-") + line.code,
                                    .onTap = !opening && line.amount != Money::zero
                                                 ? drillOf(actions, state, line.name, QStringLiteral("line"), line.code)
                                                 : std::function<void()>()}));
        }
        if (report->cashExpected)
            add(out, new ReportRow({.label = s.shouldBeInTill(),
                                    .value = report->cashExpected->format(),
                                    .strong = true,
                                    .key = QStringLiteral("tillBalance")}));
        return panel(out);
    }
    // Without a session the day's cash payments come from a different source than the balances
    // below, so they can be shown while the accounts are still loading or have failed.
    if (state.dayReport)
        for (const MethodTotal &total : state.dayReport->methods)
            if (total.method == u"CASH")
                add(out, new ReportRow({.label = s.dayCashPayments(),
                                        .value = total.net.format(),
                                        .key = QStringLiteral("dayCashPayments")}));
    if (!state.accounts) {
        add(out, state.accountsError
                     ? failureBlock(QStringLiteral("tillCashFailed"), state.accountsError, actions.retryAccounts)
                     : progress());
        return panel(out);
    }
    const QList<CashAccount> &accounts = *state.accounts;
    // Has to be caught before the sum, which would otherwise present a missing account as a till
    // that should hold nothing.
    if (accounts.isEmpty()) {
        add(out, plainText(s.tillAccountMissing(), bodyStyle(15, 400, mutedInk), QStringLiteral("tillAccountMissing")));
        return panel(out);
    }
    // One hidden balance is enough to withhold the sum and the single balances: a total of the
    // visible accounts alone would be too low, or would pass for the whole.
    if (std::any_of(accounts.begin(), accounts.end(), [](const CashAccount &a) { return a.balanceHidden; })) {
        add(out, plainText(s.blindCountAdminSees(), bodyStyle(15, 400, mutedInk), QStringLiteral("tillBalanceBlind")));
        return panel(out);
    }
    Money sum;
    for (const CashAccount &account : accounts) sum = sum + account.balance;
    // A single account is named under the total. With several, such as 1000 and 500, the total row
    // shows 1500 without a name, and each account follows in a row of its own.
    add(out, new ReportRow({.label = s.shouldBeInTill(),
                            .second = accounts.size() == 1 ? std::optional(accounts.first().displayName) : std::nullopt,
                            .value = sum.format(),
                            .strong = true,
                            .key = QStringLiteral("tillBalance")}));
    if (accounts.size() > 1)
        for (const CashAccount &account : accounts)
            add(out, new ReportRow({.label = account.displayName,
                                    .value = account.balance.format(),
                                    .key = QStringLiteral("till-") + account.id}));
    return panel(out);
}

QWidget *cashMovementsHeading() { return heading(Strings::of().cashInsAndOuts(), QStringLiteral("cashInsAndOuts")); }

QWidget *cashMovementRow(const CashOperation &operation, const PanelActions &actions) {
    const Strings &s = Strings::of();
    QStringList second{hhmm(operation.occurredAt)};
    if (operation.counterparty) second << *operation.counterparty;
    if (operation.status == u"REVERSED") second << s.reversal();
    // The missing photo is mentioned only where one is required and the operation is not a
    // training one.
    if (operation.photoRequired && operation.photoCount == 0 && !operation.training) second << s.noPhotoYet();
    // The sign follows the direction alone, as in the operation's own dialog, so a reversed
    // withdrawal keeps its minus and is marked only in the second line.
    const QString sign = operation.direction == u"OUT" ? QString(kMinus) : QStringLiteral("+");
    // The whole operation is copied into the tap handler, so the row can open it after the list it
    // came from has been replaced.
    return new ReportRow({.label = operation.typeName,
                          .second = second.join(QStringLiteral(" · ")),
                          .value = sign + operation.amount.format(),
                          .key = QStringLiteral("cashOp-") + operation.id,
                          .onTap = [open = actions.openCashOperation, operation] { open(operation); }});
}

QWidget *cashNote(const TillTabState &state) {
    const Strings &s = Strings::of();
    const TillReport *report = state.sessionReport();
    // The missing report is tested first, because the second test reads from it. The three texts
    // follow the cases of cashRows(): no session report, a blind count, and a balance that is
    // shown.
    const QString text = !report                ? s.balanceByServer()
                         : !report->cashExpected ? s.balanceNotByHandBlind()
                                                 : s.balanceNotByHand();
    auto *note = plainText(text, bodyStyle(13, 400, mutedInk), QStringLiteral("tillCashNote"));
    note->setContentsMargins(0, 12, 0, 0);
    return note;
}

}  // namespace tolvu
