#include "till/ui/orders/payment_report_dialog.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvu {

using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

const QString kMinus = QStringLiteral("\u2212");

kaldro::TextStyle smallText(const ThemeData &d) { return d.type.bodySmall; }
kaldro::TextStyle bodyText(const ThemeData &d) { return d.type.bodyMedium; }
kaldro::TextStyle strongText(const ThemeData &d) { return d.type.bodyMedium.withWeight(700); }
kaldro::TextStyle headText(const ThemeData &d) { return d.type.labelLarge.withColor(d.kaldro.neutrals.muted); }
kaldro::TextStyle nameText(const ThemeData &d) { return d.type.labelLarge; }

QString refundsText(const MethodTotal &m, const Strings &s) {
    return m.refunds == Money::zero ? s.none() : kMinus + m.refunds.format();
}

QWidget *divider() {
    auto *host = new QWidget;
    host->setFixedHeight(32);
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    auto *line = new kaldro::KaldroBox(
        [](const ThemeData &d) { return kaldro::KaldroBox::Look{.fill = d.kaldro.neutrals.line}; });
    line->setFixedHeight(1);
    v->addWidget(line, 0, Qt::AlignVCenter);
    return host;
}

}  // namespace

QCoro::Task<void> PaymentReportDialog::show(QWidget *context, PosController *controller) {
    kaldro::RouteBuilder builder = [controller](kaldro::KaldroRoute *route) {
        return new PaymentReportDialog(*controller, route);
    };
    co_await kaldro::openKaldroDialog(context, std::move(builder));
}

PaymentReportDialog::PaymentReportDialog(PosController &controller, kaldro::KaldroRoute *route, QWidget *parent)
    : QWidget(parent), controller_(controller), route_(route) {
    setObjectName(QStringLiteral("paymentReport"));
    auto *inner = new QWidget;
    body_ = new QVBoxLayout(inner);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    auto *frame = new kaldro::KaldroDialogFrame({.title = Strings::of().dayTotalsTitle(),
                                                 .body = inner,
                                                 .titleSize = 22,
                                                 .bodyPadding = {24, 4, 24, 20},
                                                 .onClose = [this] {
                                                     if (route_) route_->pop();
                                                 }});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
}

PaymentReportDialog::~PaymentReportDialog() = default;

void PaymentReportDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (window_) return;
    window_ = window();
    window_->installEventFilter(this);
    narrow_ = narrowAt(window_->width(), kaldro::uiScale(this));
    fireAndForget(ask());
}

// A new arrangement is a new build, and a build asks again.
bool PaymentReportDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        const bool narrow = narrowAt(window_->width(), kaldro::uiScale(this));
        if (narrow != narrow_) {
            narrow_ = narrow;
            fireAndForget(ask());
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> PaymentReportDialog::ask() {
    QPointer<PaymentReportDialog> self(this);
    const quint64 asked = ++asked_;
    report_.reset();
    failure_ = nullptr;
    build();
    std::optional<PaymentReport> read;
    std::exception_ptr failure;
    try {
        read = co_await controller_.till().paymentReport();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->asked_ != asked || (self->route_ && self->route_->isClosing())) co_return;
    self->report_ = std::move(read);
    self->failure_ = failure;
    self->build();
}

void PaymentReportDialog::build() {
    const Strings &s = Strings::of();
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto *v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (failure_) {
        v->addWidget(plainText(s.loadFailed(errorMessage(failure_, s)), bodyText, QStringLiteral("reportFailed")));
    } else if (!report_) {
        auto *wait = new QWidget;
        wait->setFixedHeight(120);
        auto *w = new QVBoxLayout(wait);
        w->addWidget(new kaldro::KaldroCircularProgress, 0, Qt::AlignCenter);
        v->addWidget(wait);
    } else {
        const PaymentReport &r = *report_;
        v->addWidget(plainText(s.businessDay(dayText(r.businessDate, s)), smallText, QStringLiteral("businessDay")));
        v->addSpacing(8);
        if (r.methods.isEmpty())
            v->addWidget(plainText(s.noDayPayments(), bodyText, QStringLiteral("noDayPayments")));
        else
            v->addWidget(narrow_ ? blocks(r.methods) : table(r.methods));
        if (r.kaspiTransfers > Money::zero)
            v->addWidget(plainText(s.kaspiRefunds(r.kaspiTransfers.format()), bodyText, QStringLiteral("kaspiRefunds")));
        v->addWidget(divider());
        auto *net = new DotText(s.takenNet(r.amount.format(), r.net.format()), bodyText);
        net->setObjectName(QStringLiteral("takenNet"));
        v->addWidget(net);
        if (r.cashiers.size() >= 2) {
            v->addWidget(divider());
            auto *cashiers = new QWidget;
            cashiers->setObjectName(QStringLiteral("cashierTotals"));
            auto *c = new QVBoxLayout(cashiers);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(0);
            for (const CashierMethods &cashier : r.cashiers) {
                c->addWidget(plainText(cashier.name, nameText));
                c->addWidget(narrow_ ? blocks(cashier.methods) : table(cashier.methods));
                c->addSpacing(8);
            }
            v->addWidget(cashiers);
        }
    }
    body_->addWidget(content_);
}

QWidget *PaymentReportDialog::table(const QList<MethodTotal> &methods) const {
    const Strings &s = Strings::of();
    auto *host = new QWidget;
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(6);
    // the same stretches in every row keep the four columns in line, 2 : 1 : 2 : 2
    const auto row = [](const QStringList &cells, kaldro::KaldroText::Style style, kaldro::KaldroText::Style last) {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        const int stretch[] = {2, 1, 2, 2};
        for (int i = 0; i < 4; ++i) {
            KaldroText *cell = plainText(cells.value(i), i == 3 ? last : style);
            cell->setMinimumWidth(0);
            h->addWidget(cell, stretch[i]);
        }
        return line;
    };
    v->addWidget(row(s.totalsHeaders(), headText, headText));
    for (const MethodTotal &m : methods) {
        QWidget *line = row({s.paymentMethod(m.method), QString::number(m.payments), refundsText(m, s), m.net.format()},
                            bodyText, strongText);
        line->setObjectName(QStringLiteral("total-") + m.method);
        v->addWidget(line);
    }
    return host;
}

QWidget *PaymentReportDialog::blocks(const QList<MethodTotal> &methods) const {
    const Strings &s = Strings::of();
    const QStringList heads = s.totalsHeaders();
    auto *host = new QWidget;
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(8);
    const QString colon = QStringLiteral(": ");
    for (const MethodTotal &m : methods) {
        auto *block = new QWidget;
        block->setObjectName(QStringLiteral("total-") + m.method);
        auto *b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(2);
        b->addWidget(plainText(s.paymentMethod(m.method), nameText));
        b->addWidget(plainText(heads.value(1) + colon + QString::number(m.payments), bodyText));
        b->addWidget(plainText(heads.value(2) + colon + refundsText(m, s), bodyText));
        b->addWidget(plainText(heads.value(3) + colon + m.net.format(), strongText));
        v->addWidget(block);
    }
    return host;
}

}  // namespace tolvu
