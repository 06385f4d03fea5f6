// Payments and multi-part refunds under a server that fails at random (fixed seed): it records
// and then drops the connection, stalls past the client's time-out having recorded or not,
// answers 500, and for a key it already has answers "IDEMPOTENCY_KEY_REUSED" or its first answer
// again. Driven through the controller the way the payment and refund dialogs repeat a take,
// every order must end charged exactly once per payment and every refund part recorded once.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/signed_till.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/exceptions.h"
#include "till/core/settings_store.h"
#include "till/models/order.h"
#include "till/state/pos_controller.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;
using tolvu::test::SignedTill;

namespace {

constexpr int kPayments = 200;
constexpr int kRefunds = 50;
// Takes are not what is measured: on a loaded machine even a clean answer can outlast the
// 30 ms bound for a stretch, so a take is tried again until it ends, as a patient cashier would;
// only a till that never gets through (a minute of takes for one dialog) fails the run.
constexpr qint64 kPatienceMs = 60'000;
struct Patience {
    QElapsedTimer since;
    Patience() { since.start(); }
    bool left() const { return since.elapsed() < kPatienceMs; }
};
constexpr int kClientDivisor = 500;  // the client's 15 s bounds last 30 ms
constexpr int kStallMs = 80;

QString orderId(int i) { return QStringLiteral("o-%1").arg(i); }
Money totalOf(int i) { return Money((1000 + i) * 100 + i % 7); }
// Every third order is split in two payments.
bool split(int i) { return i % 3 == 0; }

// What the server holds, and how it fails.
struct Ledger {
    QRandomGenerator rng;
    QHash<QString, Money> paid;               // by order
    QHash<QString, int> charges;              // payments recorded, by order
    QHash<QString, QByteArray> paymentByKey;  // the first answer, by key
    QHash<QString, int> refundParts;          // times recorded, by order:payment:line
    QHash<QString, QString> refundPartByKey;  // part name, by clientRefundId
    int keyMismatches = 0;                    // "clientPaymentId" not the header's key
    int faults = 0;

    enum class Fate { answer, dropAfterRecord, error, stallAfterRecord, stallBefore };
    // clean: the share of answers (in hundredths) that go back as they should
    Fate roll(int clean) {
        const int r = int(rng.bounded(100));
        if (r < clean) return Fate::answer;
        ++faults;
        const int fault = (r - clean) * 100 / (100 - clean);
        // a lost connection costs the most time (a new connection), a 500 the least
        if (fault < 20) return Fate::dropAfterRecord;
        if (fault < 60) return Fate::error;
        if (fault < 80) return Fate::stallAfterRecord;
        return Fate::stallBefore;
    }
};

FakeResponse serverError() {
    return FakeResponse::json(500, R"({"error":{"code":"INTERNAL_ERROR","message":"boom"}})");
}
FakeResponse reused() {
    return FakeResponse::json(409, R"({"error":{"code":"IDEMPOTENCY_KEY_REUSED","message":"recorded"}})");
}

// How an answer fares on its way back.
FakeResponse deliver(Ledger::Fate fate, FakeResponse answer) {
    if (fate == Ledger::Fate::dropAfterRecord) return FakeResponse::dropped();
    if (fate == Ledger::Fate::stallAfterRecord || fate == Ledger::Fate::stallBefore) answer.headDelayMs = kStallMs;
    return answer;
}

QJsonObject orderJson(const QString &id, Money total, Money paid) {
    const Money due = paid < total ? total - paid : Money::zero;
    return QJsonObject{{"id", id},
                       {"number", 1},
                       {"status", "ACCEPTED"},
                       {"orderType", "PICKUP"},
                       {"source", "POS"},
                       {"version", 1},
                       {"subtotal", total.toApi()},
                       {"discountTotal", "0.00"},
                       {"deliveryFee", "0.00"},
                       {"total", total.toApi()},
                       {"payment", QJsonObject{{"status", due == Money::zero ? "PAID" : "UNPAID"},
                                               {"paid", paid.toApi()},
                                               {"pending", "0.00"},
                                               {"due", due.toApi()},
                                               {"refundDue", "0.00"}}},
                       {"createdAt", "2026-03-01T04:00:00Z"}};
}

void scriptOrder(FakeCore &core, std::shared_ptr<Ledger> ledger, int i) {
    const QString id = orderId(i);
    const Money total = totalOf(i);
    core.onHandler("GET", SignedTill::at("/orders/" + id.toLatin1()), [ledger, id, total](const RecordedRequest &) {
        return FakeResponse::json(orderJson(id, total, ledger->paid.value(id)));
    });
    core.onHandler(
        "POST", SignedTill::at("/orders/" + id.toLatin1() + "/payments"), [ledger, id](const RecordedRequest &r) {
            const QString key = QString::fromLatin1(r.header("Idempotency-Key"));
            const QJsonObject body = r.json();
            if (body.value(u"clientPaymentId").toString() != key) ++ledger->keyMismatches;
            const Ledger::Fate fate = ledger->roll(60);
            if (fate == Ledger::Fate::error) return serverError();
            if (const auto known = ledger->paymentByKey.constFind(key); known != ledger->paymentByKey.cend())
                return deliver(fate, ledger->rng.bounded(2) == 0 ? reused() : FakeResponse::json(201, *known));
            const Money amount = Money::parse(body.value(u"amount").toString());
            const QJsonObject payment{{"id", key},
                                      {"method", "CASH"},
                                      {"status", "SUCCEEDED"},
                                      {"amount", amount.toApi()},
                                      {"change", "0.00"}};
            const FakeResponse answer = FakeResponse::json(payment, 201);
            if (fate != Ledger::Fate::stallBefore) {
                ledger->paymentByKey.insert(key, answer.body);
                ledger->paid[id] = ledger->paid.value(id) + amount;
                ledger->charges[id] += 1;
            }
            return deliver(fate, answer);
        });
}

// The parts of refund i: one per payment, every other one for an order line.
QList<RefundPart> partsOf(int i) {
    QList<RefundPart> parts;
    const int count = 2 + i % 3;
    for (int k = 0; k < count; ++k) {
        std::optional<QString> line;
        if (k % 2 == 0) line = QStringLiteral("l-%1").arg(k);
        parts.append(RefundPart{QStringLiteral("pay-%1").arg(k), Money((k + 1) * 10000), line});
    }
    return parts;
}

void scriptRefund(FakeCore &core, std::shared_ptr<Ledger> ledger, int i) {
    const QString id = QStringLiteral("r-%1").arg(i);
    core.onHandler(
        "POST", SignedTill::at("/orders/" + id.toLatin1() + "/refunds/batch"), [ledger, id](const RecordedRequest &r) {
            QList<std::pair<QString, QString>> parts;  // key, part name
            bool anyKnown = false;
            for (const QJsonValue &value : r.json().value(u"parts").toArray()) {
                const QJsonObject part = value.toObject();
                const QString key = part.value(u"clientRefundId").toString();
                const QString name =
                    id + u':' + part.value(u"paymentId").toString() + u':' + part.value(u"orderItemId").toString();
                parts.append({key, name});
                anyKnown = anyKnown || ledger->refundPartByKey.contains(key);
            }
            const FakeResponse order = FakeResponse::json(orderJson(id, Money(100000), Money(100000)));
            const auto record = [&] {
                for (const auto &[key, name] : parts) {
                    if (ledger->refundPartByKey.contains(key)) continue;
                    ledger->refundPartByKey.insert(key, name);
                    ledger->refundParts[name] += 1;
                }
            };
            const Ledger::Fate fate = ledger->roll(40);
            if (fate == Ledger::Fate::error) return serverError();
            if (anyKnown) {
                record();  // a part with a key never seen is a second refund of it
                return deliver(fate, ledger->rng.bounded(2) == 0 ? reused() : order);
            }
            if (fate != Ledger::Fate::stallBefore) record();
            return deliver(fate, order);
        });
}

struct Takes {
    int finished = 0;
    int recorded = 0;  // a take that met "already recorded"
    int takes = 0;
};

// The order as the dialog shows it; a read that outlasts the short time-out on a loaded machine
// is asked again, as the cashier would.
QCoro::Task<Order> reload(CoreApi *api, QString id) {
    for (const Patience patience;;) {
        try {
            const QJsonValue answer = co_await api->get(QStringLiteral("/orders/") + pathSegment(id));
            co_return Order::fromJson(answer.toObject());
        } catch (const OfflineException &) {
            if (!patience.left()) throw;
        }
    }
}

// The payment dialog of one order. It takes what is due (a split order half first); after a
// take, or after "already recorded", it reloads the order and closes once nothing is due, and
// "already recorded" with something still due is followed by "new operation". Any other
// failure leaves the inputs as they were for the cashier to take again.
QCoro::Task<void> payOrder(PosController *controller, QString id, bool half, Takes *takes) {
    Order order = co_await reload(&controller->api(), id);
    const QString cash = QStringLiteral("CASH");
    for (const Patience patience; patience.left();) {
        ++takes->takes;
        const Money amount = half ? Money(order.due.tiyn() / 2) : order.due;
        const QString label = order.named();
        bool taken = false;
        std::optional<OperationRecorded> recorded;
        try {
            co_await controller->payments().pay(id, cash, amount, std::nullopt, std::nullopt, label, std::nullopt,
                                                std::nullopt, QString(), amount);
            taken = true;
        } catch (const OperationRecorded &e) {
            recorded.emplace(e);
        } catch (const ApiException &) {
        } catch (const OfflineException &) {
        }
        if (!taken && !recorded) continue;
        if (recorded) ++takes->recorded;
        order = co_await reload(&controller->api(), id);
        half = false;
        if (order.due < Money(1)) {
            ++takes->finished;
            co_return;
        }
        if (recorded) co_await recorded->release();
    }
}

// The refund dialog: submits the same parts again after a failure; "already recorded" is the
// end of it (the cashier checks the order's refunds, and starts no new operation).
QCoro::Task<void> refundOrder(PosController *controller, QString id, QList<RefundPart> parts, Takes *takes) {
    PaymentsArea::RefundRequest refund;
    refund.parts = std::move(parts);
    refund.reason = QStringLiteral("брак");
    for (const Patience patience; patience.left();) {
        ++takes->takes;
        bool done = false;
        try {
            co_await controller->payments().refundWithAdmin(id, refund);
            done = true;
        } catch (const OperationRecorded &) {
            ++takes->recorded;
            done = true;
        } catch (const ApiException &) {
        } catch (const OfflineException &) {
        }
        if (done) {
            ++takes->finished;
            co_return;
        }
    }
}

QCoro::Task<void> runAll(PosController *controller, Takes *payments, Takes *refunds) {
    for (int i = 0; i < kPayments; ++i) co_await payOrder(controller, orderId(i), split(i), payments);
    for (int i = 0; i < kRefunds; ++i)
        co_await refundOrder(controller, QStringLiteral("r-%1").arg(i), partsOf(i), refunds);
}

}  // namespace

class TestPaymentReliability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chargedOnceUnderFaults();
};

void TestPaymentReliability::chargedOnceUnderFaults() {
    QElapsedTimer clock;
    clock.start();
    SignedTill till(kClientDivisor);
    till.signIn();
    // The book in memory: on disk each of its thousand saves waits for the disk (on a busy
    // machine, seconds in all); its storage is tested with the book itself.
    till.client->setOperationKeys(std::make_shared<OperationKeys>(std::make_shared<tolvu::MemoryStore>()));
    auto ledger = std::make_shared<Ledger>();
    ledger->rng.seed(20261221);
    for (int i = 0; i < kPayments; ++i) scriptOrder(till.core, ledger, i);
    for (int i = 0; i < kRefunds; ++i) scriptRefund(till.core, ledger, i);

    Takes payments;
    Takes refunds;
    await(runAll(till.controller.get(), &payments, &refunds), 240'000);  // room inside the test's 300 s to close
    qInfo("%d payment takes, %d refund takes, %d faults, %d connections, %lld ms", payments.takes, refunds.takes,
          ledger->faults, till.core.connectionCount(), clock.elapsed());

    QCOMPARE(payments.finished, kPayments);
    QCOMPARE(refunds.finished, kRefunds);
    QCOMPARE(ledger->keyMismatches, 0);
    for (int i = 0; i < kPayments; ++i) {
        const QString id = orderId(i);
        QVERIFY2(ledger->paid.value(id) == totalOf(i), qPrintable(id + u' ' + ledger->paid.value(id).toApi()));
        QCOMPARE(ledger->charges.value(id), split(i) ? 2 : 1);
    }
    int parts = 0;
    for (int i = 0; i < kRefunds; ++i) {
        for (const RefundPart &part : partsOf(i)) {
            ++parts;
            const QString name =
                QStringLiteral("r-%1:").arg(i) + part.paymentId + u':' + part.orderItemId.value_or(QString());
            QVERIFY2(ledger->refundParts.value(name) == 1,
                     qPrintable(name + QStringLiteral(" recorded %1 times").arg(ledger->refundParts.value(name))));
        }
    }
    QCOMPARE(ledger->refundParts.size(), parts);
    // the server did fail, and the repeats did meet what it had recorded
    QVERIFY(payments.takes > kPayments + kPayments / 3);
    QVERIFY(refunds.takes > kRefunds);
    QVERIFY(payments.recorded > 0);
    QVERIFY(refunds.recorded > 0);
    QVERIFY(!till.controller->busy());
}

QTEST_GUILESS_MAIN(TestPaymentReliability)
#include "test_payment_reliability.moc"
