#include "tests/support/shift_road.h"

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/quiet_update.h"
#include "tests/support/settle.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "tests/support/window_mouse.h"
#include "till/app/pos_app.h"
#include "till/app/startup.h"
#include "till/ui/common/send_pay_guard.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/payments/payment_dialog.h"
#include "till/state/pos_controller.h"
#include "ui_kit/core/timer_factory.h"
#include "ui_kit/theme/network_theme.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace tolvu::test {

namespace {

// How long one step may wait for the stand-in on a loaded machine, faults and their retries in.
constexpr int kStep = 8000;
// The till's time-outs run this much faster, so that a stalled answer outlasts them.
constexpr int kFaster = 10;

// Shown, enabled and, for a pressable, taking presses.
bool usable(QWidget *w) {
    if (!w || !w->isVisible() || !w->isEnabled()) return false;
    const auto *pressable = qobject_cast<kaldro::KaldroPressable *>(w);
    return !pressable || pressable->isActive();
}

}  // namespace

struct ShiftRoad::Stores {
    TempSettings settings;
    std::shared_ptr<PrefsStore> prefs = std::make_shared<PrefsStore>(settings.filePath());
    std::shared_ptr<SettingsStore> secrets = std::make_shared<MemoryStore>();
    kaldro::ScaledTimerFactory timers{kFaster};
};

// What start-up builds over the shared stores, with the root view in a shown window.
struct ShiftRoad::Till {
    Till(standin::StandinServer &server, Stores &stores) {
        store = std::make_shared<LanguageStore>(*stores.prefs);
        language = await(kaldro::KaldroLanguage::restore(store, QStringLiteral("ru")));
        const kaldro::ConnectEndpoints endpoints{server.directoryUrl(), server.apiUrl() + QStringLiteral("/health")};
        join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(endpoints), store,
                                                     std::nullopt);
        client = std::make_unique<CoreApi>(server.apiUrl(), std::nullopt, stores.timers);
        controller = std::make_unique<PosController>(*client, *language, *join, stores.secrets, stores.prefs);
        update = tillUpdater(*client, kaldro::KaldroAppInfo::load(), quietOptions());
        await(update->prepare());
        theme = std::make_unique<kaldro::NetworkThemeController>(store);
        await(controller->session().restoreDevice());
        service = testTheme(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new PosApp(*controller, theme.get(), *update, RootScreens::till(), &window);
        layout->addWidget(app);
        window.resize(1280, 900);
        window.show();
        update->start();
    }
    ~Till() {
        // a dialog still open goes first, so its flow ends while the controller it reads is there
        if (kaldro::RouteStack *stack = kaldro::RouteStack::existing(&window)) stack->closeAll();
        settle(*controller, *client);
        delete app;
        // the closed dialogs' flows resume from posted events, and read the controller when they do
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        settle(*controller, *client);
        controller.reset();
    }

    QWidget *find(const QString &key) const { return kaldro::findByKey(&window, key); }
    bool live(const QString &key) const { return usable(find(key)); }
    bool click(const QString &key, bool twice = false) const {
        if (!live(key)) return false;
        QWidget *w = find(key);
        if (twice) {
            // through the window, as a mouse's double click comes: two presses 100 ms apart
            QWindow *handle = window.windowHandle();
            const QPoint at = w->mapTo(&window, w->rect().center());
            // a note over the control takes a mouse's clicks: the cashier waits for it to go
            QWidget *hit = window.childAt(at);
            if (!hit || (hit != w && !w->isAncestorOf(hit))) return false;
            const int t = int(QTest::lastMouseTimestamp) + 1000;
            clickAt(handle, at, t);
            clickAt(handle, at, t + 100);
        } else
            QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    bool type(const QString &key, const QString &text) const {
        QWidget *w = find(key);
        auto *field = qobject_cast<QLineEdit *>(w);
        if (!field && w) field = w->findChild<QLineEdit *>();
        if (!field || !field->isVisible()) return false;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        return true;
    }
    void key(Qt::Key k, bool held = false) const {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : app->screen();
        QTest::sendKeyEvent(QTest::Press, target, k, QString(), Qt::NoModifier);
        // a held key repeats before it is let go
        if (held)
            for (int i = 0; i < 3; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(target, &repeat);
            }
        QTest::sendKeyEvent(QTest::Release, target, k, QString(), Qt::NoModifier);
    }
    kaldro::RouteStack *routes() const { return kaldro::RouteStack::of(app); }

    std::shared_ptr<LanguageStore> store;
    std::unique_ptr<kaldro::KaldroLanguage> language;
    std::unique_ptr<kaldro::NetworkJoin> join;
    std::unique_ptr<CoreApi> client;
    std::unique_ptr<PosController> controller;
    std::unique_ptr<kaldro::KaldroUpdate> update;
    std::unique_ptr<kaldro::NetworkThemeController> theme;
    QWidget window;
    kaldro::ThemeService *service = nullptr;
    PosApp *app = nullptr;
};

// ---- the till as the sale steps reach it ----
bool ShiftRoad::live(const QString &key) const { return till_->live(key); }
bool ShiftRoad::seen(const QString &key) const {
    const QWidget *w = till_->find(key);
    return w && w->isVisible();
}
bool ShiftRoad::click(const QString &key, bool twice) const { return till_->click(key, twice); }
bool ShiftRoad::clickWhenLive(const QString &key) const {
    return QTest::qWaitFor([this, &key] { return till_->click(key); }, kStep);
}
bool ShiftRoad::type(const QString &key, const QString &text) const { return till_->type(key, text); }
void ShiftRoad::key(Qt::Key key, bool held) const { till_->key(key, held); }
PosController &ShiftRoad::pos() const { return *till_->controller; }

ShiftRoad::ShiftRoad(standin::StandinServer &server, RoadPlan plan)
    : server_(server), plan_(plan), stores_(std::make_unique<Stores>()) {}

ShiftRoad::~ShiftRoad() { till_.reset(); }

void ShiftRoad::note(const QString &step) {
    figures_.steps.append(step);
    static QElapsedTimer since;
    if (!since.isValid()) since.start();
    if (qEnvironmentVariableIsSet("TOLVU_ROAD_TRACE")) qInfo().noquote() << "road:" << since.elapsed() << step;
    if (figures_.steps.size() > 12) figures_.steps.removeFirst();
}

void ShiftRoad::build() { till_ = std::make_unique<Till>(server_, *stores_); }

void ShiftRoad::restart() {
    note(QStringLiteral("restart"));
    till_.reset();
    ++figures_.restarts;
    build();
}

// Error notices and failed dialogs are closed as a cashier closes them.
void ShiftRoad::closeNotices() {
    releaseRecorded();
    for (const char *key : {"closePayment", "kaldroClose"})
        if (till_->click(QString::fromLatin1(key))) ++figures_.retries;
}

// The server holds an operation sent again with other data (a payment whose answer was lost,
// asked again for another amount): the till has read the order again and offers a new operation,
// which the cashier takes once the order shows what is still due.
bool ShiftRoad::releaseRecorded() {
    if (!till_->click(QStringLiteral("newOperation"))) return false;
    note(QStringLiteral("new operation"));
    ++figures_.retries;
    ++figures_.released;
    return true;
}

// From wherever the till stands to the main screen: the PIN again after a lost session or a
// restart, the drawer counted when the till is not open yet.
bool ShiftRoad::reachMain() {
    return QTest::qWaitFor(
        [this] {
            switch (till_->app->screenKind()) {
                case RootScreen::main: return true;
                case RootScreen::pin:
                    if (till_->find(QStringLiteral("pinPlace"))) {
                        note(QStringLiteral("PIN"));
                        ++figures_.signIns;
                        QWidget *screen = till_->app->screen();
                        QWidget *target = screen->focusWidget() ? screen->focusWidget() : screen;
                        QTest::keyClicks(target, cashierPin_);
                        QTest::keyClick(target, Qt::Key_Return);
                        (void)QTest::qWaitFor([this] { return till_->app->screenKind() != RootScreen::pin; }, kStep);
                    }
                    return false;
                case RootScreen::tillOpen:
                    if (till_->live(QStringLiteral("tillOpenSave")) && till_->type(QStringLiteral("tillOpenCounted"), QStringLiteral("20000"))) {
                        note(QStringLiteral("till open"));
                        till_->click(QStringLiteral("tillOpenSave"));
                        // opened, or refused and ready to be saved again
                        (void)QTest::qWaitFor([this] { return till_->app->screenKind() != RootScreen::tillOpen || till_->live(QStringLiteral("tillOpenSave")); }, kStep);
                    }
                    return false;
                default: return false;
            }
        },
        kStep * 3);
}

bool ShiftRoad::run() {
    const standin::DemoSignIn demo = standin::StandinServer::demo();
    cashierPin_ = demo.staff[1].pin;
    build();
    if (!bindDemoTill(*till_->controller, QStringLiteral("Касса на дороге"))) {
        figures_.differences.append(QStringLiteral("the till could not be bound"));
        return false;
    }
    restart();  // the bound till as start-up finds it
    figures_.restarts = 0;
    if (plan_.faultsPerMille > 0) {
        standin::StandinServer::FaultPlan faults;
        faults.seed = plan_.seed;
        faults.perMille = plan_.faultsPerMille;
        faults.stallMs = plan_.stallMs;
        server_.switchFaults(faults);
    }
    bool done = true;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < plan_.orders && done; ++i) {
        done = takeOrder(i);
        if (plan_.progressEvery > 0 && (i + 1) % plan_.progressEvery == 0) {
            // the faults so far, as the end counts them
            const QMap<QString, int> kept = std::exchange(figures_.faults, server_.faultsDealt());
            std::printf("after %d orders, %lld s: %s\n", i + 1, clock.elapsed() / 1000, qPrintable(summary()));
            std::fflush(stdout);
            figures_.faults = kept;
        }
    }
    if (done && plan_.desk) done = desk();
    // the desk may have dealt its faults under a plan of its own, the orders' counted before it
    const QMap<QString, int> dealt = server_.faultsDealt();
    for (auto it = dealt.cbegin(); it != dealt.cend(); ++it) figures_.faults[it.key()] += it.value();
    server_.switchFaultsOff();
    checkLedger();
    return done;
}

bool ShiftRoad::takeOrder(int index) {
    // a draft parked before this order is resumed and paid first
    if (!parkedId_.isEmpty() && !payParked()) return false;
    const Sale sale = saleOf(index);
    inHand_.clear();
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!reachMain()) {
            note(QStringLiteral("main screen not reached"));
            return false;
        }
        closeNotices();
        if (foundPaid()) return true;
        if (!clearPaid()) continue;
        OrderArea &order = till_->controller->order();
        const qsizetype from = server_.requestLog().size();
        if (order.cart().isEmpty() && !buildOrder(sale)) continue;
        if (!QTest::qWaitFor([&] { return (order.current() && !order.syncing() && !order.cart().isEmpty()) || cartRefused(from); }, kStep) ||
            !order.current() || order.syncing() || order.cart().isEmpty()) {
            if (order.cart().isEmpty()) continue;
            // after a lost session the cart may hold lines without their order: paying places it again
            note(QStringLiteral("cart without its order"));
        } else if (!shapeCart(sale)) {
            continue;
        }
        // the cart shows lines its order at the server does not hold: nothing can be paid
        if (order.current() && !order.syncing() && order.current()->items.isEmpty() && !order.cart().isEmpty()) {
            figures_.differences.append(QStringLiteral("order %1: %2 lines in the cart, none at the server (%3)")
                                            .arg(order.current()->id)
                                            .arg(order.cart().size())
                                            .arg(order.current()->status));
            note(figures_.differences.last());
            if (!clickWhenLive(QStringLiteral("newOrder"))) return false;
            (void)QTest::qWaitFor([&order] { return order.cart().isEmpty(); }, kStep);
            continue;
        }
        if (sale.parks && attempt == 0 && order.current() && order.current()->isDraft() && park()) {
            parkedIndex_ = index;
            return true;
        }
        const bool restartHere = plan_.restartEvery > 0 && index % plan_.restartEvery == plan_.restartEvery - 1 &&
                                 attempt == 0;
        if (pay(index, restartHere)) return true;
        ++figures_.retries;
    }
    note(QStringLiteral("order %1 never paid").arg(index));
    return false;
}

// One order paid through its dialog: opened by F9 or the pay button, in cash with change, by
// card, at the terminal, or split in two.
bool ShiftRoad::pay(int index, bool restartInDialog) {
    OrderArea &order = till_->controller->order();
    note(QStringLiteral("pay %1 (%2)").arg(index).arg(order.current() ? order.current()->id : QString()));
    if (index % 2 == 0) {
        till_->app->screen()->setFocus();
        till_->key(Qt::Key_F9, index % 4 == 0);
    } else {
        // a double click opens one dialog
        (void)QTest::qWaitFor([this, index] { return till_->click(QStringLiteral("pay"), index % 5 == 1); }, kStep);
    }
    // the dialog, or the flow's end without one (its failure shown on the till)
    if (!QTest::qWaitFor([this] { return till_->live(QStringLiteral("takePayment")) || !SendPayGuard::of(*till_->controller).running(); }, kStep) ||
        !till_->live(QStringLiteral("takePayment"))) {
        const std::optional<Order> &now = till_->controller->order().current();
        note(QStringLiteral("no payment dialog: %1 open; order %2 due %3 status %4 %5; notice %6")
                 .arg(till_->routes()->openCount())
                 .arg(now ? now->id : QString())
                 .arg(now ? now->due.tiyn() : -1)
                 .arg(now ? now->status : QString(), now ? now->paymentStatus : QString(),
                      till_->controller->notice().value_or(QString())));
        return false;
    }
    if (!order.current()) return false;
    const QString id = order.current()->id;
    inHand_ = id;
    if (till_->routes()->openCount() != 1)
        figures_.differences.append(QStringLiteral("order %1: %2 dialogs open").arg(id).arg(till_->routes()->openCount()));
    if (restartInDialog) {
        restart();
        return false;
    }
    // an order paid in part before (its dialog closed under a fault) is paid up in cash
    const bool partly = order.current() && order.current()->paid.tiyn() > 0;
    const int kind = partly ? 0 : index % 4;
    const bool split = kind == 3;
    if (!payStep(kind, !split)) return false;
    if (split && !payStep(0, true)) return false;
    // the dialog closes on the paid order, which stays at the till
    if (!QTest::qWaitFor([this, &order, &id] {
            return !till_->routes()->top() && order.current() && order.current()->id == id &&
                   order.current()->paymentStatus == u"PAID";
        }, kStep)) {
        const std::optional<Order> &now = order.current();
        note(QStringLiteral("not closed on the paid order: %1 open (%2), order %3 %4")
                 .arg(till_->routes()->openCount())
                 .arg(till_->routes()->top() ? till_->routes()->top()->objectName() : QString())
                 .arg(now ? now->id : QString(), now ? now->paymentStatus : QString()));
        return false;
    }
    countPaid(id, partly ? QStringLiteral("cash, after a part") : kind == 0 ? QStringLiteral("cash") : kind == 1 ? QStringLiteral("card") : kind == 2 ? QStringLiteral("terminal") : QStringLiteral("split"));
    // the charge is the order's total after its discount, and the discount was taken once
    const Order &paid = *order.current();
    if (paid.discounts.size() > 1)
        figures_.differences.append(QStringLiteral("order %1: %2 discounts").arg(id).arg(paid.discounts.size()));
    if (paid.total != paid.subtotal - paid.discountTotal + paid.deliveryFee || paid.paid != paid.total)
        figures_.differences.append(QStringLiteral("order %1: paid %2 of %3 (%4 less %5)")
                                        .arg(id, paid.paid.format(), paid.total.format(), paid.subtotal.format(), paid.discountTotal.format()));
    return true;
}

// One payment of the open dialog; `last`: it pays the rest.
bool ShiftRoad::payStep(int kind, bool last) {
    const QString type = kind == 1 ? QStringLiteral("method-CARD") : kind == 2 ? QStringLiteral("method-KASPI")
                                                                          : QStringLiteral("method-CASH");
    if (!QTest::qWaitFor([this, &type] { return till_->click(type); }, kStep))
        note(QStringLiteral("no %1: %2 open (%3)").arg(type).arg(till_->routes()->openCount()).arg(till_->routes()->top() ? till_->routes()->top()->objectName() : QString()));
    const Order *before = paying();
    const Money due = before ? before->due : Money(0);
    if (!last) {
        // half now, the rest in the next step
        till_->type(QStringLiteral("paymentAmount"), QString::number(due.tiyn() / 200));
    } else if (kind == 0) {
        // cash with change: the next round thousand
        till_->type(QStringLiteral("paymentTendered"), QString::number((due.tiyn() / 100 / 1000 + 1) * 1000));
    }
    if (!QTest::qWaitFor([this] { return till_->live(QStringLiteral("takePayment")); }, kStep)) {
        note(QStringLiteral("nothing to take: %1 open").arg(till_->routes()->openCount()));
        return false;
    }
    const QString id = before ? before->id : QString();
    const qint64 paidBefore = before ? before->paid.tiyn() : 0;
    const QString posted = QStringLiteral("POST /api/v1/orders/%1/payments -> ").arg(id);
    qsizetype from = server_.requestLog().size();
    if (kind == 0) {
        till_->key(Qt::Key_Return, true);  // Enter held in the amount field takes once
    } else {
        (void)QTest::qWaitFor([this] { return till_->click(QStringLiteral("takePayment"), true); }, kStep);
    }
    // taken, or a failure the cashier answers by taking again: the dialog offers the take once
    // more with nothing waiting at the terminal, or its order failed to load
    // a part taken shows first in the dialog, which holds its own copy of the order: the till's
    // current order may follow only after its next read (a fault may delay that read)
    const auto dialogDue = [this]() -> qint64 {
        const auto *label = qobject_cast<const QLabel *>(topFind(QStringLiteral("paymentDue")));
        if (!label || !label->isVisible()) return -1;
        QString number;
        for (const QChar c : label->text())
            if (c.isDigit() || c == u',' || c == u'.') number.append(c == u',' ? u'.' : c);
        bool ok = false;
        const double tenge = number.toDouble(&ok);
        return ok ? qRound64(tenge * 100) : -1;
    };
    const auto done = [this, &id, paidBefore, last, due, dialogDue] {
        if (last) return paidNow(id);
        const std::optional<Order> &now = till_->controller->order().current();
        if (now && now->id == id && now->paid.tiyn() > paidBefore) return true;
        const qint64 left = dialogDue();
        return left >= 0 && left < due.tiyn();
    };
    const auto takeAgain = [&] {
        if (!till_->live(QStringLiteral("takePayment")) || till_->live(QStringLiteral("confirmPayment")) ||
            till_->controller->busy())
            return false;
        const QStringList sent = loggedSince(from, posted);
        return !sent.isEmpty() && failedAnswer(sent.last());
    };
    // a confirmation at the terminal that failed is confirmed again
    const auto confirmAgain = [&] {
        if (kind != 2 || !till_->live(QStringLiteral("confirmPayment")) || till_->controller->busy()) return false;
        const QStringList sent = loggedSince(from, QStringLiteral("POST /api/v1/payments/"));
        return !sent.isEmpty() && failedAnswer(sent.last());
    };
    for (int tries = 0; tries < 5; ++tries) {
        if (kind == 2 && !QTest::qWaitFor([&] { return till_->click(QStringLiteral("confirmPayment")) || done() || takeAgain() || till_->live(QStringLiteral("retryPayment")); }, kStep))
            note(QStringLiteral("nothing to confirm: %1").arg(server_.requestLog().mid(from).join(u'|')));
        const bool settled = QTest::qWaitFor(
            [&] { return done() || takeAgain() || confirmAgain() || till_->live(QStringLiteral("retryPayment")) || till_->app->screenKind() != RootScreen::main; },
            kStep);
        if (!settled || till_->app->screenKind() != RootScreen::main) {
            const std::optional<Order> &now = till_->controller->order().current();
            note(QStringLiteral("payment unsettled: due %1 paid %2, %3 open").arg(now ? now->due.tiyn() : -1).arg(now ? now->paid.tiyn() : -1).arg(till_->routes()->openCount()));
            note(server_.requestLog().mid(std::max<qsizetype>(0, server_.requestLog().size() - 6)).join(u'|'));
            return false;
        }
        if (done()) return true;
        ++figures_.retries;
        if (confirmAgain()) {
            note(QStringLiteral("confirm again"));
            from = server_.requestLog().size();
            continue;
        }
        if (till_->live(QStringLiteral("retryPayment"))) {
            // the order read again; the next round takes from the reloaded dialog
            note(QStringLiteral("retry payment"));
            till_->click(QStringLiteral("retryPayment"));
            if (!QTest::qWaitFor([&] { return done() || takeAgain(); }, kStep)) return false;
            if (done()) return true;
        }
        // recorded: the dialog's order is read again, and the payment starts over from what is due
        if (QTest::qWaitFor([this] { return !pos().busy(); }, kStep) && releaseRecorded()) return false;
        note(QStringLiteral("take again"));
        from = server_.requestLog().size();
        till_->click(QStringLiteral("takePayment"));
    }
    return false;
}

const PaymentDialog *ShiftRoad::paymentDialog() const {
    for (const PaymentDialog *d : till_->window.findChildren<PaymentDialog *>())
        if (d->isVisible()) return d;
    return nullptr;
}

const Order *ShiftRoad::paying() const {
    if (const PaymentDialog *d = paymentDialog(); d && d->order()) return &*d->order();
    const std::optional<Order> &held = pos().order().current();
    return held ? &*held : nullptr;
}

// Paid as the till shows it: its current order, the payment dialog's, or the order's card.
bool ShiftRoad::paidNow(const QString &orderId) const {
    const auto paid = [&orderId](const std::optional<Order> &o) { return o && o->id == orderId && o->paymentStatus == u"PAID"; };
    if (paid(pos().order().current())) return true;
    if (const PaymentDialog *d = paymentDialog(); d && paid(d->order())) return true;
    const OrderCard *card = shownCard(orderId);
    return card && paid(card->order());
}

void ShiftRoad::countPaid(const QString &orderId, const QString &how) {
    paidSeen_.insert(orderId);
    ++figures_.ordersPaid;
    ++figures_.paidBy[how];
    inHand_.clear();
}

void ShiftRoad::checkLedger() {
    const QJsonObject ledger = server_.ledger();
    QSet<QString> paidOnServer;
    for (const QJsonValue &v : ledger.value(u"orders").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(u"source").toString() != u"POS") continue;
        const QString id = o.value(u"id").toString();
        const qint64 total = o.value(u"total").toInteger();
        qint64 paid = 0;
        QSet<QString> ids;
        for (const QJsonValue &p : o.value(u"payments").toArray()) {
            const QJsonObject payment = p.toObject();
            if (payment.value(u"status").toString() == u"SUCCEEDED") paid += payment.value(u"amount").toInteger();
            if (ids.contains(payment.value(u"id").toString()))
                figures_.differences.append(QStringLiteral("order %1: payment %2 twice").arg(id, payment.value(u"id").toString()));
            ids.insert(payment.value(u"id").toString());
        }
        if (paid > total)
            figures_.differences.append(QStringLiteral("order %1 charged %2 of %3").arg(id).arg(paid).arg(total));
        if (leftSeen_.contains(id) && paid > 0)
            figures_.differences.append(QStringLiteral("order %1 left unpaid at the till, %2 taken").arg(id).arg(paid));
        if (paid == total && total > 0) paidOnServer.insert(id);
    }
    for (const QString &id : paidSeen_)
        if (!paidOnServer.contains(id)) figures_.differences.append(QStringLiteral("order %1 paid at the till only").arg(id));
    for (const QString &id : paidOnServer)
        if (!paidSeen_.contains(id)) figures_.differences.append(QStringLiteral("order %1 paid on the server only").arg(id));
    if (plan_.desk) checkDesk(ledger);
}

QString ShiftRoad::summary() const {
    QStringList faults;
    int dealt = 0;
    for (auto it = figures_.faults.cbegin(); it != figures_.faults.cend(); ++it) {
        faults << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        dealt += it.value();
    }
    return QStringLiteral("seed %1: %2 orders paid (%10 left unpaid), %3 faults (%4), %5 restarts, %6 retries (%11 new operations), %7 PINs, %8 differences%9")
        .arg(plan_.seed)
        .arg(figures_.ordersPaid)
        .arg(dealt)
        .arg(faults.join(QStringLiteral(", ")))
        .arg(figures_.restarts)
        .arg(figures_.retries)
        .arg(figures_.signIns)
        .arg(figures_.differences.size())
        .arg(figures_.differences.isEmpty() ? QString() : u'\n' + figures_.differences.join(u'\n'))
        .arg(figures_.ordersLeft)
        .arg(figures_.released);
}

// ---- the till as the desk reaches it: the topmost dialog first, where a key may stand twice ----

QWidget *ShiftRoad::window() const { return &till_->window; }
QWidget *ShiftRoad::topFind(const QString &key) const {
    if (kaldro::RouteStack *stack = kaldro::RouteStack::existing(&till_->window); stack && stack->top())
        if (QWidget *w = kaldro::findByKeyIn(stack->top(), key)) return w;
    return till_->find(key);
}
bool ShiftRoad::topLive(const QString &key) const { return usable(topFind(key)); }
bool ShiftRoad::topClick(const QString &key, bool twice) const {
    if (!topLive(key)) return false;
    QWidget *w = topFind(key);
    if (!twice) {
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    // the button scrolled into its dialog's view, where the window's clicks reach it
    for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up)) area->ensureWidgetVisible(w, 0, 0);
    const QPoint at = w->mapTo(&till_->window, w->rect().center());
    QWidget *hit = till_->window.childAt(at);
    if (hit != w && !w->isAncestorOf(hit)) {
        QTest::mouseClick(w, Qt::LeftButton);
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    const int t = int(QTest::lastMouseTimestamp) + 1000;
    clickAt(till_->window.windowHandle(), at, t);
    clickAt(till_->window.windowHandle(), at, t + 100);
    return true;
}
void ShiftRoad::press(Qt::Key key, bool held) const { till_->key(key, held); }
kaldro::RouteStack *ShiftRoad::routes() const { return till_->routes(); }
bool ShiftRoad::onMain() const { return till_->app->screenKind() == RootScreen::main; }
bool ShiftRoad::onPin() const { return till_->app->screenKind() == RootScreen::pin; }
bool ShiftRoad::onTillOpen() const { return till_->app->screenKind() == RootScreen::tillOpen; }

}  // namespace tolvu::test
