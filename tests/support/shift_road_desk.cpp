// The desk half of the shift road, after the orders: refunds from the order card (whole, a part,
// a line), cash in and out and a supplier paid from the till tab, the till handed over to the
// second cashier who takes it and sells on, and the close with its Z report. Each step is done
// again after a failure the till shows, as a cashier does it: in the same dialog while it stays,
// else from the start, after looking at what the till now shows.

#include "tests/support/shift_road.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/payments/refund_dialog.h"
#include "till/ui/till_desk/cash_operation_dialog.h"
#include "till/ui/till_desk/cash_photo.h"
#include "till/ui/till_desk/supplier_payment_dialog.h"
#include "till/ui/till_desk/till_screen.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>

namespace tolvu::test {

namespace {

constexpr int kWait = 8000;
constexpr int kTries = 6;

// The amounts the desk moves, each its own so the till tab's list tells them apart.
constexpr qint64 kCashIn = 500000;
constexpr qint64 kCashOut = 123400;
constexpr qint64 kSupplier = 100000;
constexpr qint64 kPartBack = 10000;

QString whole(qint64 tiyn) { return QString::number(tiyn / 100); }

// Text typed into a field of one line or of several, as the keyboard types it.
bool typeInto(QWidget *w, const QString &text) {
    QWidget *lines = qobject_cast<QLineEdit *>(w);
    if (!lines) lines = qobject_cast<QPlainTextEdit *>(w);
    if (!lines && w) lines = w->findChild<QLineEdit *>();
    if (!lines && w) lines = w->findChild<QPlainTextEdit *>();
    if (!lines || !lines->isVisible()) return false;
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_A, Qt::ControlModifier);
    // letters past ASCII come as the text of their key events
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, lines, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, lines, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    return true;
}

QCoro::Task<std::optional<QString>> chosenPhoto(std::optional<QString> path) { co_return path; }

// A receipt's photo the file chooser hands the cash dialog.
struct ReceiptPhoto {
    ReceiptPhoto() {
        QFile file(dir.filePath(QStringLiteral("receipt.png")));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        const QString path = file.fileName();
        setCashPhotoChooser([path](QWidget *) { return chosenPhoto(path); });
    }
    ~ReceiptPhoto() { setCashPhotoChooser({}); }
    QTemporaryDir dir;
};

}  // namespace

// What the note bar over the till says now, for a failure's message.
QString ShiftRoad::shownNote() const {
    kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(window());
    return bar && bar->isShowing() && bar->note() ? bar->note()->text : QString();
}

// A step that did not reach its state, named by its line for the failure's message.
bool ShiftRoad::stuck(int line) {
    QWidget *top = routes() ? routes()->top() : nullptr;
    QStringList keys;
    if (top)
        for (QWidget *w : top->findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && w->isVisible() && !w->objectName().startsWith(u"qt_")) keys << w->objectName();
    note(QStringLiteral("desk step at line %1 not reached; %2 open (%5), screen %3; %4")
             .arg(line)
             .arg(routes() ? routes()->openCount() : -1)
             .arg(onMain() ? QStringLiteral("main") : onPin() ? QStringLiteral("PIN") : QStringLiteral("other"), shownNote(), keys.mid(0, 30).join(u' ')));
    return false;
}

bool ShiftRoad::desk() {
    const standin::DemoSignIn demo = standin::StandinServer::demo();
    // three paid orders back, the newest (the board lists the latest orders of a long shift): the
    // first whole, the next a part, the last by a line; the ledger lists orders by id
    QList<std::pair<qint64, QString>> byNumber;
    for (const QJsonValue &v : server_.ledger().value(u"orders").toArray()) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(u"id").toString();
        if (paidSeen_.contains(id)) byNumber.append({o.value(u"number").toInteger(), id});
    }
    std::sort(byNumber.begin(), byNumber.end());
    QStringList paid;
    for (const auto &[number, id] : byNumber) paid.append(id);
    if (plan_.faultsPerMille > 0 && plan_.deskFaultsPerMille >= 0) {
        figures_.faults = server_.faultsDealt();
        standin::StandinServer::FaultPlan faults;
        faults.seed = plan_.seed + 1;
        faults.perMille = plan_.deskFaultsPerMille;
        faults.stallMs = plan_.stallMs;
        server_.switchFaults(faults);
    }
    for (int how = 0; how < 3 && how < paid.size(); ++how) {
        const QString id = paid.at(paid.size() - 1 - how);
        bool done = false;
        for (int attempt = 0; attempt < kTries && !done; ++attempt) done = refund(id, how, how == 0 && attempt == 0);
        if (!done) {
            note(QStringLiteral("refund of %1 never done").arg(id));
            return false;
        }
    }
    const ReceiptPhoto photo;
    for (const bool in : {true, false}) {
        bool done = false;
        for (int attempt = 0; attempt < kTries && !done; ++attempt) done = moveCash(in, in && attempt == 0);
        if (!done) {
            note(QStringLiteral("cash %1 never done").arg(in ? QStringLiteral("in") : QStringLiteral("out")));
            return false;
        }
    }
    bool done = false;
    for (int attempt = 0; attempt < kTries && !done; ++attempt) done = paySupplier();
    if (!done) return false;

    done = false;
    for (int attempt = 0; attempt < kTries && !done; ++attempt) done = handOver();
    if (!done) return false;
    cashierPin_ = demo.staff[2].pin;
    done = false;
    for (int attempt = 0; attempt < kTries && !done; ++attempt) done = takeTill();
    if (!done) return false;
    figures_.handedOver = true;
    for (int i = 0; i < plan_.ordersAfterHandOver; ++i)
        if (!takeOrder(plan_.orders + i)) return false;
    // the last order paid stays at the till until the next begins; the close leaves it there
    if (const std::optional<Order> &held = pos().order().current(); held && held->paymentStatus == u"PAID")
        paidSeen_.insert(held->id);

    done = false;
    for (int attempt = 0; attempt < kTries && !done; ++attempt) done = closeTill();
    return done;
}

// A field typed in once it shows.
bool ShiftRoad::fill(const QString &key, const QString &text) {
    return QTest::qWaitFor([this, &key, &text] { return typeInto(topFind(key), text); }, kWait);
}

// The main screen's section tab, from wherever the till stands.
bool ShiftRoad::openTab(const QString &tab) {
    if (!reachMain()) return stuck(__LINE__);
    closeNotices();
    if (!QTest::qWaitFor([this, &tab] { return topClick(tab); }, kWait)) return stuck(__LINE__);
    const QString section = tab == u"tillTab" ? QStringLiteral("tillSection") : QStringLiteral("ordersSection");
    return QTest::qWaitFor([this, &section] { return topFind(section) && topFind(section)->isVisible(); }, kWait);
}

OrderCard *ShiftRoad::shownCard(const QString &orderId) const {
    for (OrderCard *c : window()->findChildren<OrderCard *>())
        if (c->isVisible() && c->order() && c->order()->id == orderId) return c;
    return nullptr;
}

// The order's row in the shift's list, pressed; its card comes with the order's full read.
bool ShiftRoad::openCard(const QString &orderId) {
    if (!openTab(QStringLiteral("shiftOrders"))) return stuck(__LINE__);
    qint64 number = 0;
    for (const QJsonValue &v : server_.ledger().value(u"orders").toArray())
        if (v.toObject().value(u"id").toString() == orderId) number = v.toObject().value(u"number").toInteger();
    const QString row = QStringLiteral("order-") + QString::number(number);
    // the list makes its rows as they scroll into view
    const bool listed = QTest::qWaitFor(
        [this, &row] {
            auto *list = qobject_cast<kaldro::KaldroLazyList *>(topFind(QStringLiteral("ordersRows")));
            for (int i = 0; list && i < list->rowCount() && !topFind(row); ++i) list->ensureVisible(i);
            return topClick(row);
        },
        kWait);
    if (!listed) return stuck(__LINE__);
    return QTest::qWaitFor([this, &orderId] { return shownCard(orderId); }, kWait) || stuck(__LINE__);
}

// The sale's order paid after all, its answer lost on the way: the till holds it still, or it
// is in the shift's list (the till let go of it with a lost session), or paid from its card there.
bool ShiftRoad::foundPaid() {
    if (inHand_.isEmpty()) return false;
    const std::optional<Order> &held = pos().order().current();
    if (held && held->id == inHand_) {
        if (held->paymentStatus != u"PAID") return false;
        countPaid(inHand_, QStringLiteral("paid, its answer lost"));
        return true;
    }
    const QString id = std::exchange(inHand_, QString());
    const bool paid = settleFromBoard(id);
    // back to selling, the next order or this one made again
    (void)QTest::qWaitFor([this] { return topClick(QStringLiteral("newOrderTab")); }, kWait);
    (void)QTest::qWaitFor([this] { return !topFind(QStringLiteral("ordersSection")) || !topFind(QStringLiteral("ordersSection"))->isVisible(); }, kWait);
    return paid;
}

bool ShiftRoad::settleFromBoard(const QString &orderId) {
    note(QStringLiteral("look up %1").arg(orderId));
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (!openCard(orderId)) continue;
        const Order shown = *shownCard(orderId)->order();
        if (shown.paymentStatus == u"PAID") {
            countPaid(orderId, QStringLiteral("paid, found in the list"));
            return true;
        }
        // a draft or an order closed: nothing to pay from here
        if (!shown.canPay()) return false;
        note(QStringLiteral("pay %1 from its card").arg(orderId));
        if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("payOrder")); }, kWait)) continue;
        if (!QTest::qWaitFor([this] { return topLive(QStringLiteral("takePayment")); }, kWait)) continue;
        if (!payStep(0, true)) {
            ++figures_.retries;
            continue;
        }
        // the dialog closes and the card reads the order again
        if (QTest::qWaitFor([&] { return !paymentDialog() && paidNow(orderId); }, kWait)) {
            countPaid(orderId, QStringLiteral("paid from the list"));
            return true;
        }
        ++figures_.retries;
    }
    return false;
}

// One paid order's money back through its card: `how` 0 whole, 1 a part, 2 its first line.
bool ShiftRoad::refund(const QString &orderId, int how, bool restartInDialog) {
    note(QStringLiteral("refund %1 (%2)").arg(orderId).arg(how));
    if (!openCard(orderId)) return false;
    const auto card = [this, &orderId] { return shownCard(orderId); };
    // the card's full read of the order
    if (!QTest::qWaitFor([&card] { return card() && !card()->order()->payments.isEmpty(); }, kWait)) return stuck(__LINE__);
    const auto refundsOn = [this, &card, &orderId] {
        for (const Refund &r : card()->order()->refunds) refundsSeen_.insert(r.id, r.amount.tiyn());
        return !card()->order()->refunds.isEmpty();
    };
    // done before, its answer lost with the dialog: the card lists it
    if (refundsAsked_.contains(orderId) && refundsOn()) {
        ++figures_.refunds;
        return true;
    }
    if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("refundOrder")); }, kWait)) return stuck(__LINE__);
    if (!QTest::qWaitFor([this] { return topFind(QStringLiteral("refundReason")); }, kWait)) return stuck(__LINE__);
    if (restartInDialog) {
        restart();
        return false;
    }
    const Order order = *card()->order();
    qint64 asked = order.refundable().tiyn();
    if (how == 1) {
        topClick(QStringLiteral("refundScope-part"));
        if (!fill(QStringLiteral("refundAmount"), whole(kPartBack))) return stuck(__LINE__);
        asked = kPartBack;
    } else if (how == 2) {
        topClick(QStringLiteral("refundScope-items"));
        for (const OrderItem &item : order.items)
            if (item.refundable.tiyn() >= 100) {
                (void)QTest::qWaitFor([this, &item] { return topClick(QStringLiteral("refundItem-") + item.id); }, kWait);
                asked = item.refundable.tiyn();
                break;
            }
    }
    const standin::DemoSignIn demo = standin::StandinServer::demo();
    const QString reason = QStringLiteral("Гость передумал");
    if (!fill(QStringLiteral("refundReason"), reason)) return stuck(__LINE__);
    (void)QTest::qWaitFor([this] { return topClick(QStringLiteral("refundByPassword")); }, kWait);
    if (!fill(QStringLiteral("refundAdminLogin"), demo.adminPhone)) return stuck(__LINE__);
    if (!fill(QStringLiteral("refundAdminPassword"), demo.adminPassword)) return stuck(__LINE__);
    refundsAsked_.insert(orderId, asked);
    for (int tries = 0; tries < kTries; ++tries) {
        // a double click on the confirm sends one refund
        if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("refundSubmit"), true); }, kWait)) return stuck(__LINE__);
        // done: the dialog closes; failed: it shows why and takes the confirm again
        const auto dialog = [this]() -> RefundDialog * {
            RefundDialog *d = window()->findChild<RefundDialog *>();
            return d && d->isVisible() ? d : nullptr;
        };
        const bool settled = QTest::qWaitFor(
            [this, &dialog] {
                return !dialog() || (!dialog()->submitting() && topLive(QStringLiteral("refundSubmit"))) || !onMain();
            },
            kWait);
        if (!settled || !onMain()) return stuck(__LINE__);
        if (!dialog()) {
            // the card reads the order again and lists the refund
            if (!QTest::qWaitFor([&card, &refundsOn] { return card() && refundsOn(); }, kWait)) return stuck(__LINE__);
            ++figures_.refunds;
            return true;
        }
        ++figures_.retries;
        note(QStringLiteral("retry refund: ") + dialog()->error().value_or(QString()));
        closeNotices();
    }
    return false;
}

// Cash into the drawer (change money), or out of it against a receipt whose photo goes first.
bool ShiftRoad::moveCash(bool in, bool restartInDialog) {
    const qint64 amount = in ? kCashIn : kCashOut;
    const qint64 signedAmount = in ? amount : -amount;
    note(QStringLiteral("cash %1").arg(signedAmount));
    // done before, its answer lost with the dialog: the tab lists it
    if (!openTab(QStringLiteral("tillTab"))) return stuck(__LINE__);
    if (cashAsked_.value(signedAmount) > 0 && listedOnTab(signedAmount)) return true;
    if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("cashOperation")); }, kWait)) return stuck(__LINE__);
    const QString typeKey = in ? QStringLiteral("cashType-ct-change-in") : QStringLiteral("cashType-ct-receipt");
    if (in) (void)QTest::qWaitFor([this] { return topClick(QStringLiteral("cashDirection-IN")); }, kWait);
    if (!QTest::qWaitFor([this, &typeKey] { return topClick(typeKey); }, kWait)) return stuck(__LINE__);
    if (restartInDialog) {
        restart();
        return false;
    }
    if (!fill(QStringLiteral("cashAmount"), whole(amount))) return stuck(__LINE__);
    if (!in) {
        topClick(QStringLiteral("pickCashPhoto"));
        const QString chosen = Strings::of().photoChosen();
        (void)QTest::qWaitFor([this, &chosen] {
            auto *hint = qobject_cast<QLabel *>(topFind(QStringLiteral("cashPhotoFirstHint")));
            return hint && hint->text() == chosen;
        }, kWait);
    }
    const auto dialog = [this]() -> CashOperationDialog * { return window()->findChild<CashOperationDialog *>(); };
    cashAsked_[signedAmount] = 1;
    for (int tries = 0; tries < kTries; ++tries) {
        if (!QTest::qWaitFor([this] { return topLive(QStringLiteral("postCashOperation")); }, kWait)) return stuck(__LINE__);
        if (in) {
            topClick(QStringLiteral("postCashOperation"), true);
        } else {
            // Enter held on the focused button posts once
            topFind(QStringLiteral("postCashOperation"))->setFocus();
            press(Qt::Key_Return, true);
        }
        const bool settled = QTest::qWaitFor(
            [this, &dialog] {
                return !dialog() || (dialog()->result() && topLive(QStringLiteral("cashOperationOk"))) ||
                       (!dialog()->posting() && topLive(QStringLiteral("postCashOperation"))) ||
                       !onMain();
            },
            kWait);
        if (!settled || !dialog() || !onMain()) return stuck(__LINE__);
        if (const std::optional<CashOperation> done = dialog()->result())
            return shownDone(done->id, QStringLiteral("cashOperationOk"));
        ++figures_.retries;
        auto *typed = qobject_cast<QLineEdit *>(topFind(QStringLiteral("cashAmount")));
        note(QStringLiteral("retry cash: %1; amount %2; %3")
                 .arg(shownNote(), typed ? typed->text() : QString(),
                      server_.requestLog().mid(std::max<qsizetype>(0, server_.requestLog().size() - 3)).join(u'|')));
    }
    return false;
}

// Whether the till tab lists a movement of the amount the road has not seen yet; kept if so.
bool ShiftRoad::listedOnTab(qint64 moved) {
    auto *tab = qobject_cast<TillScreen *>(topFind(QStringLiteral("tillSection")));
    if (!tab || !QTest::qWaitFor([tab] { return tab->state().cashOperations.has_value(); }, kWait)) return false;
    for (const CashOperation &op : *tab->state().cashOperations)
        if (op.amount.tiyn() == std::abs(moved) && (op.direction == u"IN") == (moved > 0) && !cashSeen_.contains(op.id)) {
            cashSeen_.insert(op.id);
            ++figures_.cashOperations;
            return true;
        }
    return false;
}

// A cash operation the till showed done: kept, and its dialog closed by its done button.
bool ShiftRoad::shownDone(const QString &id, const QString &doneKey) {
    cashSeen_.insert(id);
    ++figures_.cashOperations;
    (void)QTest::qWaitFor([this, &doneKey] { return topClick(doneKey); }, kWait);
    return QTest::qWaitFor([this, &doneKey] { return !topFind(doneKey); }, kWait);
}

// A supplier paid in cash from the more-menu, against no invoice: an advance.
bool ShiftRoad::paySupplier() {
    note(QStringLiteral("supplier"));
    if (!openTab(QStringLiteral("tillTab"))) return stuck(__LINE__);
    if (cashAsked_.value(-kSupplier) > 0 && listedOnTab(-kSupplier)) return true;
    if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("more")); }, kWait)) return stuck(__LINE__);
    if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("supplierPayment")); }, kWait)) return stuck(__LINE__);
    // the picker opens over the dialog once the menu that opened the dialog is gone
    const bool picked = QTest::qWaitFor(
        [this] {
            if (topClick(QStringLiteral("supplier-sp-milk"))) return true;
            if (!topFind(QStringLiteral("pickerCancel"))) topClick(QStringLiteral("supplierPick"));
            return false;
        },
        kWait);
    if (!picked) return stuck(__LINE__);
    if (!fill(QStringLiteral("supplierAmount"), whole(kSupplier))) return stuck(__LINE__);
    const auto dialog = [this]() -> SupplierPaymentDialog * { return window()->findChild<SupplierPaymentDialog *>(); };
    cashAsked_[-kSupplier] = 1;
    for (int tries = 0; tries < kTries; ++tries) {
        if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("postSupplierPayment"), true); }, kWait)) return stuck(__LINE__);
        const bool settled = QTest::qWaitFor(
            [this, &dialog] {
                return !dialog() || dialog()->result() || topLive(QStringLiteral("postSupplierPayment")) ||
                       !onMain();
            },
            kWait);
        if (!settled || !dialog() || !onMain()) return stuck(__LINE__);
        if (const std::optional<SupplierPaid> paid = dialog()->result())
            return shownDone(paid->transactionId, QStringLiteral("supplierPaymentOk"));
        ++figures_.retries;
        note(QStringLiteral("retry supplier: ") + shownNote());
    }
    return false;
}

// The till offered to the second cashier with what the drawer should hold, and the till locked.
bool ShiftRoad::handOver() {
    note(QStringLiteral("hand over"));
    const QString to = standin::StandinServer::demo().staff[2].id;
    if (!openTab(QStringLiteral("tillTab"))) return stuck(__LINE__);
    auto *tab = qobject_cast<TillScreen *>(topFind(QStringLiteral("tillSection")));
    if (!tab || !QTest::qWaitFor([tab] { return tab->state().session && tab->expected(); }, kWait)) return stuck(__LINE__);
    sessionId_ = tab->state().session->id;
    const auto offered = [this, &to] {
        return pos().till().pendingHandover() && pos().till().pendingHandover()->toUserId == to;
    };
    if (!offered()) {
        const Money counted = *tab->expected();
        if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("handOverTill")); }, kWait)) return stuck(__LINE__);
        if (!QTest::qWaitFor([this, &to] { return topLive(QStringLiteral("handoverTo-") + to); }, kWait)) return stuck(__LINE__);
        if (!fill(QStringLiteral("handoverCounted"), counted.toApi())) return stuck(__LINE__);
        topClick(QStringLiteral("handoverTo-") + to);
        for (int tries = 0; tries < kTries && !offered(); ++tries) {
            if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("handoverSend")); }, kWait)) return stuck(__LINE__);
            const bool settled = QTest::qWaitFor(
                [this, &offered] {
                    return offered() || topLive(QStringLiteral("handoverSend")) || !onMain();
                },
                kWait);
            if (!settled || !onMain()) return stuck(__LINE__);
            if (!offered()) {
                ++figures_.retries;
                note(QStringLiteral("retry hand-over: ") + shownNote());
            }
        }
        if (!offered()) return stuck(__LINE__);
        (void)QTest::qWaitFor([this] { return !topFind(QStringLiteral("handoverDialog")); }, kWait);
    }
    closeNotices();
    return QTest::qWaitFor([this] { return topClick(QStringLiteral("lockTill")); }, kWait) &&
           QTest::qWaitFor([this] { return onPin(); }, kWait);
}

// The second cashier signs in, counts what was handed over and takes the till.
bool ShiftRoad::takeTill() {
    note(QStringLiteral("take the till"));
    const QString to = standin::StandinServer::demo().staff[2].id;
    const auto taken = [this, &to] { return pos().till().custody() && pos().till().custody()->userId == to; };
    if (!reachMain()) return stuck(__LINE__);
    closeNotices();
    if (taken()) return true;
    if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("takeTillOpen")); }, kWait)) {
        // the banner comes with the till shift's read
        fireAndForget(pos().till().refreshTillShift());
        return false;
    }
    if (!pos().till().pendingHandover()) return stuck(__LINE__);
    const Money counted = pos().till().pendingHandover()->fromCounted;
    if (!QTest::qWaitFor([this] { return topLive(QStringLiteral("takeTill")); }, kWait)) return stuck(__LINE__);
    if (!fill(QStringLiteral("takeCounted"), counted.toApi())) return stuck(__LINE__);
    for (int tries = 0; tries < kTries; ++tries) {
        if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("takeTill")); }, kWait)) return stuck(__LINE__);
        const bool settled = QTest::qWaitFor(
            [this, &taken] {
                return (taken() && !topFind(QStringLiteral("takeTillDialog"))) || topLive(QStringLiteral("takeTill")) ||
                       !onMain();
            },
            kWait);
        if (!settled || !onMain()) return stuck(__LINE__);
        if (taken()) return true;
        ++figures_.retries;
        note(QStringLiteral("retry take: ") + shownNote());
    }
    return false;
}

// The drawer counted as the till expects it, the till closed and its Z report read off the screen.
bool ShiftRoad::closeTill() {
    note(QStringLiteral("close"));
    if (closeSent_) {
        // signed in again after a close whose answer went with the session: a till that asks to be
        // opened was closed, and its Z report was never shown
        const bool past = QTest::qWaitFor(
            [this] {
                if (onPin() && topFind(QStringLiteral("pinPlace"))) {
                    ++figures_.signIns;
                    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window();
                    QTest::keyClicks(target, cashierPin_);
                    QTest::keyClick(target, Qt::Key_Return);
                    (void)QTest::qWaitFor([this] { return !onPin(); }, kWait);
                }
                return onMain() || onTillOpen();
            },
            kWait * 2);
        if (!past) return stuck(__LINE__);
        if (onTillOpen()) {
            // the close was done: the till reads back the session it could not see closed and
            // shows its Z report over the opening screen
            if (!QTest::qWaitFor([this] { return topFind(QStringLiteral("zReportExpected")); }, kWait * 2))
                return stuck(__LINE__);
            figures_.zCash = qobject_cast<QLabel *>(topFind(QStringLiteral("zReportExpected")))->text();
            return QTest::qWaitFor([this] { return topClick(QStringLiteral("zReportDone")); }, kWait);
        }
    }
    if (!openTab(QStringLiteral("tillTab"))) return stuck(__LINE__);
    auto *tab = qobject_cast<TillScreen *>(topFind(QStringLiteral("tillSection")));
    if (!tab || !QTest::qWaitFor([tab] { return tab->state().session && tab->expected(); }, kWait)) return stuck(__LINE__);
    if (!fill(QStringLiteral("tillCloseCounted"), tab->expected()->toApi())) return stuck(__LINE__);
    if (!closeFaulted_) {
        // once: the server closes the till but its answer is lost, and the session goes with the
        // very next request, so the till learns of the close only after the cashier signs in again
        closeFaulted_ = true;
        const QString path = QStringLiteral("/till-sessions/") + tab->state().session->id + QStringLiteral("/close");
        server_.dropAnswers(path);
        auto hook = std::make_shared<QMetaObject::Connection>();
        *hook = QObject::connect(&server_, &standin::StandinServer::requestLogged, &server_,
                                 [this, path, hook](const QString &line) {
                                     if (!line.contains(path) || !line.contains(QStringLiteral("(answer dropped)")))
                                         return;
                                     QObject::disconnect(*hook);
                                     server_.dropAnswers(QString());
                                     // the faults dealt so far are counted before the plan that ends their count
                                     const QMap<QString, int> dealt = server_.faultsDealt();
                                     for (auto it = dealt.cbegin(); it != dealt.cend(); ++it)
                                         figures_.faults[it.key()] += it.value();
                                     standin::StandinServer::FaultPlan gone;
                                     gone.kinds = {standin::StandinServer::Fault::sessionExpired};
                                     gone.perMille = 1000;
                                     gone.reads = true;
                                     gone.limit = 1;
                                     server_.switchFaults(gone);
                                 });
    }
    closeSent_ = true;
    for (int tries = 0; tries < kTries; ++tries) {
        if (!QTest::qWaitFor([this] { return topClick(QStringLiteral("tillClose")); }, kWait)) return stuck(__LINE__);
        const bool settled = QTest::qWaitFor(
            [this] {
                return topFind(QStringLiteral("zReport")) || topLive(QStringLiteral("keepDrafts")) ||
                       topLive(QStringLiteral("tillClose")) || !onMain();
            },
            kWait);
        if (!settled || !onMain()) return stuck(__LINE__);
        if (topClick(QStringLiteral("keepDrafts")))
            (void)QTest::qWaitFor([this] { return topFind(QStringLiteral("zReport")) || topLive(QStringLiteral("tillClose")); }, kWait);
        if (auto *expected = qobject_cast<QLabel *>(topFind(QStringLiteral("zReportExpected")))) {
            figures_.zCash = expected->text();
            return QTest::qWaitFor([this] { return topClick(QStringLiteral("zReportDone")); }, kWait);
        }
        ++figures_.retries;
        note(QStringLiteral("retry close: ") + shownNote());
        closeNotices();
    }
    return false;
}

QStringList ShiftRoad::recheck() {
    figures_.differences.clear();
    checkLedger();
    return figures_.differences;
}

// The desk held against the ledger: every refund part, cash operation and supplier payment the
// till showed done is on the server once and nothing more is; no payment gave back more than it
// took; and the Z report's cash is the ledger's, counted as the server counts its own.
void ShiftRoad::checkDesk(const QJsonObject &ledger) {
    QStringList &differences = figures_.differences;
    const auto differ = [&differences](const QString &what) { differences.append(what); };
    qint64 cash = 0;  // of the closed session, from its parts
    QJsonObject session;
    for (const QJsonValue &v : ledger.value(u"tillSessions").toArray())
        if (v.toObject().value(u"id").toString() == sessionId_) session = v.toObject();
    // a road stopped before the hand-over has no session of its own to hold: its stop fails it
    if (session.isEmpty() && !sessionId_.isEmpty()) {
        differ(QStringLiteral("the till session %1 is not on the server").arg(sessionId_));
    } else if (!session.isEmpty()) {
        cash = session.value(u"openingCounted").toInteger();
    }

    QSet<QString> parts, keys;
    QMap<QString, qint64> refundedOf;  // order -> tiyn given back
    QMap<QString, qint64> partsOnServer;
    for (const QJsonValue &v : ledger.value(u"orders").toArray()) {
        const QJsonObject o = v.toObject();
        const QString orderId = o.value(u"id").toString();
        QHash<QString, QJsonObject> payments;
        for (const QJsonValue &p : o.value(u"payments").toArray()) {
            const QJsonObject payment = p.toObject();
            payments.insert(payment.value(u"id").toString(), payment);
            if (payment.value(u"status").toString() == u"SUCCEEDED" && payment.value(u"kind").toString() == u"CASH" &&
                payment.value(u"tillSessionId").toString() == sessionId_)
                cash += payment.value(u"amount").toInteger();
        }
        QHash<QString, qint64> backFrom;
        for (const QJsonValue &r : o.value(u"refunds").toArray()) {
            const QJsonObject part = r.toObject();
            const QString id = part.value(u"id").toString();
            const QString key = part.value(u"clientRefundId").toString();
            const qint64 amount = part.value(u"amount").toInteger();
            if (parts.contains(id)) differ(QStringLiteral("refund %1 recorded twice").arg(id));
            if (!key.isEmpty() && keys.contains(key)) differ(QStringLiteral("refund part %1 recorded twice").arg(key));
            parts.insert(id);
            keys.insert(key);
            partsOnServer.insert(id, amount);
            refundedOf[orderId] += amount;
            const QString paymentId = part.value(u"paymentId").toString();
            backFrom[paymentId] += amount;
            if (payments.value(paymentId).value(u"kind").toString() == u"CASH" &&
                part.value(u"tillSessionId").toString() == sessionId_)
                cash -= amount;
        }
        for (auto it = backFrom.cbegin(); it != backFrom.cend(); ++it) {
            const qint64 paid = payments.value(it.key()).value(u"amount").toInteger();
            if (it.value() > paid || !payments.contains(it.key()))
                differ(QStringLiteral("payment %1 of order %2 refunded %3 of %4").arg(it.key(), orderId).arg(it.value()).arg(paid));
        }
    }
    for (auto it = refundsAsked_.cbegin(); it != refundsAsked_.cend(); ++it)
        if (refundedOf.value(it.key()) != it.value())
            differ(QStringLiteral("order %1: %2 asked back, %3 refunded").arg(it.key()).arg(it.value()).arg(refundedOf.value(it.key())));
    for (auto it = refundedOf.cbegin(); it != refundedOf.cend(); ++it)
        if (!refundsAsked_.contains(it.key())) differ(QStringLiteral("order %1 refunded on the server only").arg(it.key()));
    for (auto it = refundsSeen_.cbegin(); it != refundsSeen_.cend(); ++it)
        if (partsOnServer.value(it.key(), -1) != it.value())
            differ(QStringLiteral("refund %1 of %2 shown at the till only").arg(it.key()).arg(it.value()));
    for (auto it = partsOnServer.cbegin(); it != partsOnServer.cend(); ++it)
        if (!refundsSeen_.contains(it.key())) differ(QStringLiteral("refund %1 on the server only").arg(it.key()));

    QSet<QString> operations;
    QMap<qint64, int> movedOnServer;  // tiyn, out below zero -> operations
    for (const QJsonValue &v : ledger.value(u"cashOperations").toArray()) {
        const QJsonObject op = v.toObject();
        const QString id = op.value(u"id").toString();
        const qint64 moved = op.value(u"direction").toString() == u"IN" ? op.value(u"amount").toInteger()
                                                                          : -op.value(u"amount").toInteger();
        if (op.value(u"tillSessionId").toString() == sessionId_) cash += moved;
        ++movedOnServer[moved];
        operations.insert(id);
        if (!cashSeen_.contains(id)) differ(QStringLiteral("cash operation %1 of %2 on the server only").arg(id).arg(moved));
        if (moved == -kSupplier && !op.value(u"supplier").toBool())
            differ(QStringLiteral("cash operation %1 is not the supplier's").arg(id));
    }
    for (const QString &id : cashSeen_)
        if (!operations.contains(id)) differ(QStringLiteral("cash operation %1 shown at the till only").arg(id));
    for (auto it = cashAsked_.cbegin(); it != cashAsked_.cend(); ++it)
        if (movedOnServer.value(it.key()) != it.value())
            differ(QStringLiteral("cash %1: %2 asked, %3 done").arg(it.key()).arg(it.value()).arg(movedOnServer.value(it.key())));

    if (!session.isEmpty()) {
        if (session.value(u"status").toString() != u"CLOSED")
            differ(QStringLiteral("the till session is %1 on the server").arg(session.value(u"status").toString()));
        if (session.value(u"cashExpected").toInteger() != cash)
            differ(QStringLiteral("the server expects %1 in the till, its ledger adds up to %2")
                       .arg(session.value(u"cashExpected").toInteger())
                       .arg(cash));
        const QString shown = Strings::of().shouldBeInTill() + QStringLiteral(": ") + Money(cash).format();
        if (session.value(u"closingCounted").toInteger() != cash)
            differ(QStringLiteral("the till counted %1 at its close, the ledger %2")
                       .arg(session.value(u"closingCounted").toInteger())
                       .arg(cash));
        if (figures_.zCash != shown)
            differ(QStringLiteral("the Z report showed \"%1\", the ledger \"%2\"").arg(figures_.zCash, shown));
    }
    int confirmed = 0;
    for (const QJsonValue &v : ledger.value(u"handovers").toArray()) {
        const QJsonObject h = v.toObject();
        if (h.value(u"status").toString() == u"CONFIRMED") ++confirmed;
        if (h.value(u"status").toString() == u"PENDING") differ(QStringLiteral("hand-over %1 left pending").arg(h.value(u"id").toString()));
    }
    if (confirmed != (figures_.handedOver ? 1 : 0))
        differ(QStringLiteral("%1 hand-overs confirmed on the server").arg(confirmed));
}

}  // namespace tolvu::test
