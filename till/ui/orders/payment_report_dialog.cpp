/*
 * Shows the business day's payment totals in a dialog, by method and, from two cashiers on, by
 * cashier as well. ask() clears the last result, has build() draw a wait, reads the report from
 * the till and builds again with the answer or the failure. build() makes the whole content anew
 * from report_, failure_ and narrow_, so these must be set before it runs. The window's width
 * decides between a table and stacked blocks, and crossing the limit starts a new request; asked_
 * numbers the requests so that a late answer to an older one is dropped.
 */
#include "till/ui/orders/payment_report_dialog.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QEvent>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

// The typographic minus sign, U+2212, and not the hyphen from the keyboard.
const QString kMinus = QStringLiteral("\u2212");

kaldro::TextStyle smallText(const ThemeData &d) { return d.type.bodySmall; }
kaldro::TextStyle bodyText(const ThemeData &d) { return d.type.bodyMedium; }
kaldro::TextStyle strongText(const ThemeData &d) { return d.type.bodyMedium.withWeight(700); }
kaldro::TextStyle headText(const ThemeData &d) { return d.type.labelLarge.withColor(d.kaldro.neutrals.muted); }
kaldro::TextStyle nameText(const ThemeData &d) { return d.type.labelLarge; }

// Refunds arrive as a positive amount and get their sign here: 500 is shown with a minus before
// it, while zero becomes a word, so no "minus zero" appears.
QString refundsText(const MethodTotal &m, const Strings &s) {
    return m.refunds == Money::zero ? s.none() : kMinus + m.refunds.format();
}

QWidget *divider() {
    auto *host = new QWidget;
    host->setFixedHeight(32);
    auto *line = new kaldro::KaldroBox(
        [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
    line->setFixedHeight(1);
    Column{.spacing = 6, .items = {Cell{.item = line, .align = Qt::AlignVCenter}}}.attachTo(host);
    return host;
}

}  // namespace

QCoro::Task<void> PaymentReportDialog::show(QWidget *context, PosController *controller) {
    // The builder keeps the plain controller pointer, so the controller must outlive the dialog.
    kaldro::RouteBuilder builder = [controller](kaldro::KaldroRoute *route) {
        return new PaymentReportDialog(*controller, route);
    };
    co_await kaldro::openKaldroDialog(context, std::move(builder));
}

PaymentReportDialog::PaymentReportDialog(PosController &controller, kaldro::KaldroRoute *route, QWidget *parent)
    : QWidget(parent), controller_(controller), route_(route) {
    setObjectName(QStringLiteral("paymentReport"));
    auto *inner = new QWidget;
    // the content goes in at each build
    body_ = Column{}.attachTo(inner);
    auto *frame = new kaldro::KaldroDialogFrame({.title = Strings::of().dayTotalsTitle(),
                                                 .body = inner,
                                                 .titleSize = 22,
                                                 .bodyPadding = {24, 4, 24, 20},
                                                 .onClose = [this] {
                                                     // The route may be absent; closing then does
                                                     // nothing.
                                                     if (route_) route_->pop();
                                                 }});
    Column{.spacing = 6, .items = {frame}}.attachTo(this);
}

PaymentReportDialog::~PaymentReportDialog() = default;

void PaymentReportDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window is known for certain only once the dialog is shown. Later shows stop here, so
    // there is one event filter and one first request.
    if (window_) return;
    window_ = window();
    // The limit is measured on the whole window, so its resizes are watched and not those of this
    // widget.
    window_->installEventFilter(this);
    // Must be set before ask(), which builds at once.
    narrow_ = narrowAt(window_->width(), kaldro::uiScale(this));
    fireAndForget(ask());
}

// A new arrangement is a new build, and a build asks again.
bool PaymentReportDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        const bool narrow = narrowAt(window_->width(), kaldro::uiScale(this));
        // Dragging an edge sends many resize events; only the one that crosses the limit leads to
        // a new request.
        if (narrow != narrow_) {
            narrow_ = narrow;
            fireAndForget(ask());
        }
    }
    // The event is only observed, so it goes on to the window as usual.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> PaymentReportDialog::ask() {
    QPointer<PaymentReportDialog> self(this);
    // If request 1 is still waiting when a resize starts request 2, asked_ is 2 by the time the
    // first answer comes; 1 differs from 2 and that answer is dropped.
    const quint64 asked = ++asked_;
    // Both results are cleared before the build, which is what makes it draw the wait.
    report_.reset();
    failure_ = nullptr;
    build();
    std::optional<PaymentReport> read;
    std::exception_ptr failure;
    try {
        read = co_await controller_.till().paymentReport();
    } catch (...) {
        // The failure is kept and not shown at once, so that it passes the same checks as an
        // answer.
        failure = std::current_exception();
    }
    // self has to be tested first, since the other conditions read through it. A dialog that is
    // closing is not rebuilt either.
    if (!self || self->asked_ != asked || (self->route_ && self->route_->isClosing())) co_return;
    self->report_ = std::move(read);
    self->failure_ = failure;
    self->build();
}

void PaymentReportDialog::build() {
    const Strings &s = Strings::of();
    if (content_) {
        // The old content leaves the layout at once but is destroyed later by the event loop, so
        // the new one never shares the space with it.
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    std::vector<Item> v;
    // Failure is tested first: after one the report is empty too, and the next branch would show
    // the wait for ever.
    if (failure_) {
        v.push_back(plainText(s.loadFailed(errorMessage(failure_, s)), bodyText, QStringLiteral("reportFailed")));
    } else if (!report_) {
        auto *wait = new QWidget;
        wait->setFixedHeight(120);
        // the style's own child margins and spacing, as the wait always had
        Column{.spacing = 6,
               .margins = Margins::all(9),
               .items = {Cell{.item = new kaldro::KaldroCircularProgress, .align = Qt::AlignCenter}}}
            .attachTo(wait);
        v.push_back(wait);
    } else {
        const PaymentReport &r = *report_;
        v.push_back(plainText(s.businessDay(dayText(r.businessDate, s)), smallText, QStringLiteral("businessDay")));
        v.push_back(Space{8});
        if (r.methods.isEmpty())
            v.push_back(plainText(s.noDayPayments(), bodyText, QStringLiteral("noDayPayments")));
        else
            v.push_back(narrow_ ? blocks(r.methods) : table(r.methods));
        // Left out at zero, so the line appears only on days that have such an amount.
        if (r.kaspiTransfers > Money::zero)
            v.push_back(plainText(s.kaspiRefunds(r.kaspiTransfers.format()), bodyText, QStringLiteral("kaspiRefunds")));
        v.push_back(divider());
        auto *net = new DotText(s.takenNet(r.amount.format(), r.net.format()), bodyText);
        net->setObjectName(QStringLiteral("takenNet"));
        v.push_back(net);
        // With no cashier or a single one this section is left out.
        if (r.cashiers.size() >= 2) {
            v.push_back(divider());
            auto *cashiers = new QWidget;
            // The totals inside carry the same object names as the day's own, so this name is what
            // tells the two groups apart.
            cashiers->setObjectName(QStringLiteral("cashierTotals"));
            std::vector<Item> c;
            for (const CashierMethods &cashier : r.cashiers) {
                c.push_back(plainText(cashier.name, nameText));
                // The same arrangement as for the day's totals, so both change together when the
                // window gets narrow.
                c.push_back(narrow_ ? blocks(cashier.methods) : table(cashier.methods));
                c.push_back(Space{8});
            }
            Column{.items = c}.attachTo(cashiers);
            v.push_back(cashiers);
        }
    }
    Column{.items = v}.attachTo(content_);
    body_->addWidget(content_);
}

QWidget *PaymentReportDialog::table(const QList<MethodTotal> &methods) const {
    const Strings &s = Strings::of();
    auto *host = new QWidget;
    // the same stretches in every row keep the four columns in line, 2 : 1 : 2 : 2
    const auto row = [](const QStringList &cells, kaldro::KaldroText::Style style, kaldro::KaldroText::Style last) {
        auto *line = new QWidget;
        // Each row is a layout of its own. In a row 444 wide the three gaps take 24, and the other
        // 420 are shared as 120, 60, 120 and 120.
        const int stretch[] = {2, 1, 2, 2};
        std::vector<Item> parts;
        for (int i = 0; i < 4; ++i) {
            // value() gives an empty text for a missing cell, so a short list of headings leaves a
            // blank and doesn't read past its end.
            KaldroText *cell = plainText(cells.value(i), i == 3 ? last : style);
            // Without this a long text would claim more than its share and push its row out of
            // line with the others.
            cell->setMinimumWidth(0);
            parts.push_back(Cell{.item = cell, .stretch = stretch[i]});
        }
        Row{.spacing = 8, .items = parts}.attachTo(line);
        return line;
    };
    std::vector<Item> v{row(s.totalsHeaders(), headText, headText)};
    for (const MethodTotal &m : methods) {
        // The cells must follow the order of totalsHeaders: method, number of payments, refunds,
        // net.
        QWidget *line = row({s.paymentMethod(m.method), QString::number(m.payments), refundsText(m, s), m.net.format()},
                            bodyText, strongText);
        line->setObjectName(QStringLiteral("total-") + m.method);
        v.push_back(line);
    }
    Column{.spacing = 6, .margins = {0, 4, 0, 4}, .items = v}.attachTo(host);
    return host;
}

// The narrow form of table(): the same values under each other, each with its heading before it,
// so 3 payments read as the heading, a colon and 3.
QWidget *PaymentReportDialog::blocks(const QList<MethodTotal> &methods) const {
    const Strings &s = Strings::of();
    const QStringList heads = s.totalsHeaders();
    auto *host = new QWidget;
    std::vector<Item> v;
    const QString colon = QStringLiteral(": ");
    for (const MethodTotal &m : methods) {
        auto *block = new QWidget;
        // The same name as the table row has, so a method's total is found under it in either
        // arrangement.
        block->setObjectName(QStringLiteral("total-") + m.method);
        // Heading 0 is not used, as the method's name itself stands on top of the block.
        Column{.spacing = 2,
               .items = {plainText(s.paymentMethod(m.method), nameText),
                         plainText(heads.value(1) + colon + QString::number(m.payments), bodyText),
                         plainText(heads.value(2) + colon + refundsText(m, s), bodyText),
                         plainText(heads.value(3) + colon + m.net.format(), strongText)}}
            .attachTo(block);
        v.push_back(block);
    }
    Column{.spacing = 8, .margins = {0, 4, 0, 4}, .items = v}.attachTo(host);
    return host;
}

}  // namespace tolvu
