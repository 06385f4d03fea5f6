/*
 * Puts a signed-in till, a visible window and a fake server with a one-line order together, so
 * payment dialogs can be worked by mouse clicks. Each accepted payment is added to the order and
 * moves money between due, pending and paid, and the next GET hands that state back to the till.
 * Teardown runs the other way: dialogs, window, then the till.
 */
#include "tests/support/pay_desk.h"

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "till/state/pos_controller.h"
#include "ui_kit/widgets/route_stack.h"

#include <QMouseEvent>

namespace tolvu::test {

QJsonObject paymentType(const char *id, const char *kind, const char *method, const char *name,
                        const QJsonObject &extra) {
    QJsonObject type{{"id", id}, {"kind", kind}, {"method", method}, {"displayName", name}};
    // Members of extra win over the four basic ones.
    return merged(type, extra);
}

PayDesk::PayDesk(QJsonArray types, Money due, QSize size) {
    till.core.onHandler("GET", at("/payment-methods"), [types](const RecordedRequest &) {
        return FakeResponse::json(QJsonObject{{"items", QJsonArray{}}, {"types", types}});
    });
    till.signedIn();
    // Two units at half of due each, so that quantity times unit price meets the line total when
    // due halves evenly.
    order = orderJson("o-1", 41, "ACCEPTED", 3,
                      QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "i-1"},
                                                                   {"productVariantId", "v-1"},
                                                                   {"name", "Плов"},
                                                                   {"quantity", 2},
                                                                   {"unitPrice", Money(due.tiyn() / 2).toApi()},
                                                                   {"lineTotal", due.toApi()}}}},
                                  {"subtotal", due.toApi()},
                                  {"total", due.toApi()}});
    // Must follow the assignment above, which brings a payment block of zeros.
    setAmounts(due);
    till.core.onHandler("GET", at("/orders/o-1"), [this](const RecordedRequest &) {
        FakeResponse answer = FakeResponse::json(order);
        answer.headDelayMs = readDelayMs;
        return answer;
    });
    till.core.onHandler("POST", at("/orders/o-1/payments"), [this](const RecordedRequest &request) {
        // The count includes the request being answered, hence the minus one: the first payment
        // has index 0. With two scripted answers the second payment takes index 1, and so does
        // every later one.
        const int served = payments() - 1;
        if (!payAnswers.isEmpty()) {
            FakeResponse scripted = payAnswers.at(std::min<int>(served, int(payAnswers.size()) - 1));
            // A scripted 201 is not sent as it stands; it lets the payment go through the ordinary
            // path below, so it is recorded. Any other status returns at once and leaves the order
            // unchanged.
            if (scripted.status != 201) return scripted;
        }
        const QJsonObject body = request.json();
        const Money amount = Money::parse(body.value("amount").toString());
        const QString type = body.value("paymentTypeId").toString();
        const bool held = pendingTypes.contains(type);
        QJsonObject payment{{"id", QStringLiteral("p-%1").arg(payments_.size() + 1)},
                            {"method", body.value("method").toString(QStringLiteral("CASH"))},
                            {"status", held ? "PENDING" : "SUCCEEDED"},
                            {"amount", amount.toApi()}};
        // Change is given only when the body names a tendered sum: 5000 tendered for 3000 gives
        // 2000.
        if (body.contains("tendered"))
            payment.insert("change", (Money::parse(body.value("tendered").toString()) - amount).toApi());
        payments_.append(payment);
        // The order holds its own copy of the array, so it is stored again after each append.
        order["payments"] = payments_;
        // The amounts are read before setAmounts, which replaces the whole block.
        const QJsonObject state = order.value("payment").toObject();
        const Money dueNow = Money::parse(state.value("due").toString());
        const Money pendingNow = Money::parse(state.value("pending").toString());
        const Money paidNow = Money::parse(state.value("paid").toString());
        // With 3000 due, a held payment of 1000 leaves 3000 due and 1000 pending; an ordinary one
        // leaves 2000 due and 1000 paid.
        if (held) {
            setAmounts(dueNow, pendingNow + amount, paidNow);
        } else {
            setAmounts(dueNow - amount, pendingNow, paidNow + amount);
        }
        FakeResponse answer = FakeResponse::json(payment, 201);
        answer.headDelayMs = payDelayMs;
        return answer;
    });
    window = std::make_unique<QWidget>();
    testTheme(window.get());
    window->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
}

PayDesk::~PayDesk() {
    // The routes are closed while their window still exists.
    if (window) kaldro::RouteStack::of(window.get())->closeAll();
    window.reset();
    // Widgets queued by deleteLater are deleted now, before the till, a member destroyed after
    // this body, goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<QJsonObject> PayDesk::paymentBodies() const {
    QList<QJsonObject> out;
    for (const RecordedRequest &request : till.core.requestsTo("POST", at("/orders/o-1/payments")))
        out.append(request.json());
    return out;
}

void PayDesk::setAmounts(Money due, Money pending, Money paid) {
    // The status depends on due alone: "PARTIAL" also stands when nothing is paid yet or a payment
    // is only pending.
    order["payment"] = QJsonObject{{"status", due > Money::zero ? "PARTIAL" : "PAID"},
                                   {"paid", paid.toApi()},
                                   {"pending", pending.toApi()},
                                   {"due", due.toApi()},
                                   {"refundDue", "0.00"}};
}

// The control may come into view a frame after the change that shows it: wait for it.
void PayDesk::click(const QString &key) const {
    QTRY_VERIFY2(find(key), qPrintable(key));
    // The control is looked up again, as the wait ran the event loop and the widget may have been
    // replaced. If the wait fails, the macro reports the key and no click is made.
    QTest::mouseClick(find(key), Qt::LeftButton);
}

}  // namespace tolvu::test
