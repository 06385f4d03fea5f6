// The approval dialog offscreen against a real HTTP server: what each answer of the remote
// request's poll does to the face, the PIN field's limits and hint, a close control that cannot
// report "not approved" while the operation is still running, and one that closes during an ask.

#include "tests/support/await.h"
#include "tests/support/pay_desk.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/payments/approval_dialog.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tolvu;
using namespace tolvu::test;

namespace {

QCoro::Task<QString> filed(PosController *controller) {
    co_return co_await controller->payments().requestNoRevenueApproval("o-1", "t-nr", Money(100), "r");
}

// A confirm call that ends when the test lets it.
QCoro::Task<void> held(Completion<void> gate, std::shared_ptr<int> calls, bool fail) {
    ++*calls;
    co_await gate.wait();
    if (fail) throw ApiException(422, "BUSINESS_RULE_VIOLATED", "Неверный PIN", {}, std::nullopt);
}

// An ask whose id comes when the test lets it.
QCoro::Task<QString> heldAsk(Completion<void> gate) {
    co_await gate.wait();
    co_return QStringLiteral("ar-9");
}

struct Shown {
    Shown(PayDesk &desk, std::shared_ptr<Completion<void>> gate, std::shared_ptr<int> calls, bool fail,
          ApprovalDialog::RequestCall ask = {})
        : task(ApprovalDialog::show(
              desk.window.get(), &desk.pos(),
              ask ? ask : ApprovalDialog::RequestCall([pos = &desk.pos()] { return filed(pos); }),
              [gate, calls, fail](Approval) { return held(*gate, calls, fail); }, "Подтверждение", "Без выручки")) {
        QTRY_VERIFY(dialog = desk.window->findChild<ApprovalDialog *>());
    }
    QCoro::Task<std::optional<bool>> task;
    QPointer<ApprovalDialog> dialog;
};

}  // namespace

class TestApprovalDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pollAnswers_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("rejected with a comment") << "REJECTED" << "нет" << "Администратор отказал: нет" << false;
        QTest::newRow("rejected") << "REJECTED" << "" << "Администратор отказал" << false;
        QTest::newRow("cancelled") << "CANCELLED" << ""
                                   << "Запрос больше не действует: администратор не ответил вовремя" << false;
        QTest::newRow("still pending") << "PENDING" << "" << "" << true;
    }

    void pollAnswers() {
        QFETCH(QString, status);
        QFETCH(QString, comment);
        QFETCH(QString, error);
        QFETCH(bool, waiting);
        PayDesk desk(QJsonArray{}, Money(100), QSize(1024, 768));
        desk.till.core.on("POST", at("/orders/o-1/payments/approval-requests"),
                          FakeResponse::json(QJsonObject{{"id", "ar-1"}}, 201));
        QJsonObject answer{{"status", status}};
        if (!comment.isEmpty()) answer.insert("decisionComment", comment);
        desk.till.core.on("GET", at("/approval-requests/ar-1"), FakeResponse::json(answer));
        auto calls = std::make_shared<int>(0);
        Shown shown(desk, std::make_shared<Completion<void>>(), calls, false);
        desk.click("approvalAsk");
        QTRY_VERIFY(desk.till.core.requestsTo("GET", at("/approval-requests/ar-1")).size() >= (waiting ? 2 : 1));
        QTRY_COMPARE(shown.dialog->requestId().has_value(), waiting);
        QCOMPARE(shown.dialog->polling(), waiting);
        QCOMPARE(shown.dialog->error().value_or(QString()), error);
        QCOMPARE(bool(desk.find("approvalWaiting")), waiting);
        QCOMPARE(bool(desk.find("approvalPin")), !waiting);
        QCOMPARE(*calls, 0);
        if (waiting) {
            // closing while waiting withdraws the request and gives false at once
            desk.click("kaldroClose");
            QCOMPARE(await(std::move(shown.task)), std::optional<bool>(false));
            QTRY_COMPARE(desk.till.core.requestsTo("POST", at("/approval-requests/ar-1/cancel")).size(), 1);
        }
    }

    void pinAndCloseWhileConfirming() {
        PayDesk desk(QJsonArray{}, Money(100), QSize(1024, 768));
        auto gate = std::make_shared<Completion<void>>();
        auto calls = std::make_shared<int>(0);
        Shown shown(desk, gate, calls, true);
        auto *pin = desk.find<QLineEdit>("approvalPin");
        pin->setFocus();
        QTest::keyClicks(pin, "12a345");
        QCOMPARE(pin->text(), QStringLiteral("12345"));  // digits only
        QVERIFY(desk.find("approvalPinDigits"));  // why confirm waits
        QTest::keyClick(pin, Qt::Key_Return);
        QVERIFY(!desk.find<kaldro::KaldroPressable>("approvalConfirm")->isActive());
        QCOMPARE(*calls, 0);
        QTest::keyClicks(pin, "67");
        QCOMPARE(pin->text(), QStringLiteral("123456"));  // at most six
        QVERIFY(!desk.find("approvalPinDigits"));
        QTest::keyClick(pin, Qt::Key_Return);
        QTest::keyClick(pin, Qt::Key_Return);
        QCOMPARE(*calls, 1);
        // while the operation runs nothing closes the dialog: not the close control, not Esc
        auto *close = desk.find<kaldro::KaldroPressable>("kaldroClose");
        QVERIFY(!close->isActive());
        QVERIFY(!desk.find<kaldro::KaldroPressable>("approvalAsk")->isActive());
        QTest::keyClick(pin, Qt::Key_Escape);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(shown.dialog);
        gate->complete();
        QTRY_COMPARE(shown.dialog->error().value_or(QString()), QStringLiteral("Неверный PIN"));
        QCOMPARE(pin->text(), QStringLiteral("123456"));
        QVERIFY(close->isActive());
        desk.click("kaldroClose");
        QCOMPARE(await(std::move(shown.task)), std::optional<bool>(false));
        QCOMPARE(*calls, 1);
    }

    // An ask is only a request for an id: closing meanwhile gives false at once, and the id
    // that comes late is withdrawn at the server.
    void closeWhileAsking() {
        PayDesk desk(QJsonArray{}, Money(100), QSize(1024, 768));
        auto gate = std::make_shared<Completion<void>>();
        auto calls = std::make_shared<int>(0);
        Shown shown(desk, std::make_shared<Completion<void>>(), calls, false, [gate] { return heldAsk(*gate); });
        desk.click("approvalAsk");
        QVERIFY(shown.dialog->busy());
        QVERIFY(desk.find<kaldro::KaldroPressable>("kaldroClose")->isActive());
        desk.click("kaldroClose");
        QCOMPARE(await(std::move(shown.task)), std::optional<bool>(false));
        gate->complete();
        QTRY_COMPARE(desk.till.core.requestsTo("POST", at("/approval-requests/ar-9/cancel")).size(), 1);
        QVERIFY(desk.till.core.requestsTo("GET", at("/approval-requests/ar-9")).isEmpty());
        QCOMPARE(*calls, 0);
    }
};

QTEST_MAIN(TestApprovalDialog)
#include "test_approval_dialog.moc"
