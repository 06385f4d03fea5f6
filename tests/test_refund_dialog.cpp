// The refund dialog against a real HTTP server on loopback: what each scope sends over one and
// several payments, what the cashier sees before sending, the approval road and the login road,
// the refund keys of a repeated submit, the recorded refund and its new operation, and the error
// under the administrator box for every kind of failure.

#include "tests/support/await.h"
#include "tests/support/refund_orders.h"
#include "tests/support/signed_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/payments/refund_dialog.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>

#include <memory>

using namespace tolvu;
using namespace kaldro;
using tolvu::test::await;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;
using tolvu::test::SignedTill;

// QTest keeps data columns as QVariant, so FakeResponse has to be known to the meta-type system
// before errorTable_data can add a column of it and errorTable can fetch it back.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

namespace {

// The permission list decides which road a submit takes. With refund.create the batch goes
// straight out. Without it, submit opens the approval dialog first, unless the login road was
// chosen in the refund dialog.
const QStringList kCashier{QStringLiteral("order.create"), QStringLiteral("refund.create")};
const QStringList kNoRight{QStringLiteral("order.create")};
// The two fixtures balance: payments of 3000 + 5000 equal lines of 4200 + 1200 + 2600, both 8000.
// i-2 was paid 1200 and has 0 left to refund, and i-3 is a line of quantity 3 with its full 2600
// left. The expected splits below are worked out from these numbers, so changing one figure moves
// many rows.
const QString kTwoPayments = QStringLiteral("p-1 CASH 3000; p-2 CARD 5000");
const QString kLines = QStringLiteral("i-1 4200; i-2 1200 0; i-3 2600 2600 3");
QByteArray batch() { return SignedTill::at("/orders/o-1/refunds/batch"); }

// Builds the server's error envelope. The dialog tells refusals apart by what is in it: a "rule"
// inside details separates two answers that share the same status and code, and the message is the
// text the cashier sees when no more specific wording applies.
FakeResponse failed(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "отказ сервера"}, {"details", details}}}}, status);
}

// "p-2 4200 i-1; p-1 2600" from the parts of a batch as they went over the wire.
QString partsSent(const RecordedRequest &request) {
    QStringList out;
    for (const QJsonValue &v : request.json().value(u"parts").toArray()) {
        const QJsonObject part = v.toObject();
        // section keeps what stands before the first dot, so an amount sent as "4200.00" or as
        // "4200" reads the same here, and the rows don't depend on how many decimals go over the
        // wire.
        QString text = part.value(u"paymentId").toString() + u' ' + part.value(u"amount").toString().section(u'.', 0, 0);
        // A part carries orderItemId when it refunds a marked line. The whole and part scopes send
        // parts without it, so their text ends after the amount.
        if (part.contains(u"orderItemId")) text += u' ' + part.value(u"orderItemId").toString();
        out.append(text);
    }
    return out.join(QStringLiteral("; "));
}

// The keys come out in the order of the parts, so the lists of two requests can be compared
// position by position. A part without a key would give an empty string instead of shortening the
// list.
QStringList refundIds(const RecordedRequest &request) {
    QStringList out;
    for (const QJsonValue &part : request.json().value(u"parts").toArray())
        out.append(part.toObject().value(u"clientRefundId").toString());
    return out;
}

// Finds a label by its exact text, for hints that the tests don't look up by key. isVisible is
// true only when the ancestors are shown as well, so this works because the fixture shows its
// window first.
bool labelShown(QWidget *root, const QString &text) {
    const QList<QLabel *> labels = root->findChildren<QLabel *>();
    return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->isVisible() && l->text() == text; });
}

// A cashier's till, a window, and the refund dialog open over it.
struct Refunding {
    // The order of steps matters. The till is signed in before the dialog is given its controller,
    // the window is exposed before anything is clicked, and the batch answer is scripted before
    // the dialog could send one. The scripted answer is a success, so a test that wants a failure
    // calls clearScript and scripts its own.
    explicit Refunding(const QString &payments = kTwoPayments, const QStringList &permissions = kCashier) {
        till.signIn(permissions);
        test::testTheme(&window);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        till.core.on("POST", batch(), FakeResponse::json(test::refundOrderJson(payments, kLines)));
        // show returns a task that finishes when the dialog closes: with the order after a refund,
        // with nullopt when the cashier goes back. The dialog is already on the route stack when
        // show returns, which is why the next line can find it there. Tests await the task by
        // moving it out, so it can be awaited once per fixture.
        result.emplace(RefundDialog::show(&window, till.controller.get(), test::refundOrder(payments, kLines)));
        dialog = RouteStack::of(&window)->top()->findChild<RefundDialog *>();
    }

    // The search stays inside the refund dialog. Widgets of the approval dialog lie in another
    // route above it, so the tests look those up from the window with findByKey.
    QWidget *key(const QString &name) const { return findByKeyIn(dialog, name); }
    bool visible(const QString &name) const { return key(name) != nullptr; }
    void click(const QString &name) {
        QWidget *w = key(name);
        QVERIFY2(w, qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void type(const QString &name, const QString &text) {
        QWidget *w = key(name);
        QVERIFY2(w, qPrintable(name));
        if (auto *line = qobject_cast<QLineEdit *>(w)) line->setText(text);
        if (auto *lines = qobject_cast<QPlainTextEdit *>(w)) lines->setPlainText(text);
    }
    // A missing label and a label with no text both read as an empty string. Where absence is the
    // point, the tests ask visible instead.
    QString text(const QString &name) const {
        auto *label = qobject_cast<QLabel *>(key(name));
        return label ? label->text() : QString();
    }
    bool submitActive() const { return qobject_cast<KaldroButton *>(key(QStringLiteral("refundSubmit")))->isActive(); }
    int batches() const { return int(till.core.requestsTo("POST", batch()).size()); }

    // Members are destroyed in reverse order, so the task and the window go before the till whose
    // controller the dialog was given. Moving the till below them would let the controller go
    // first.
    SignedTill till;
    QWidget window;
    // The task can be made only in the constructor's body, once the window is up, so the optional
    // lets the member start out empty.
    std::optional<QCoro::Task<std::optional<Order>>> result;
    // A QPointer turns null when the dialog is deleted, which may happen once the task is done.
    // Read the dialog's state before awaiting the result.
    QPointer<RefundDialog> dialog;
};

}  // namespace

// Each test builds its own Refunding, so scripts, recorded requests and typed input don't leak
// from one to the next. State that depends on an answer from the server is polled with QTRY
// macros, and a finished refund is taken from the awaited task.
class TestRefundDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // scope: whole, part, items; then what is typed, marked and picked, and what goes out
    void scopesAcrossPayments_data() {
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("sent");  // or "refused: " and the planner's message
        const Strings &s = stringsFor(u"ru");
        QTest::newRow("whole, one payment") << "p-1 CASH 3000" << "whole" << "" << QStringList() << "" << "p-1 3000";
        QTest::newRow("whole, the larger payment first") << kTwoPayments << "whole" << "" << QStringList() << ""
                                                         << "p-2 5000; p-1 3000";
        // p-1 has 3000 - 1000 = 2000 left. p-2 is still pending, so it has nothing to give back
        // and gets no part.
        QTest::newRow("whole, a payment partly refunded") << "p-1 CASH 3000-1000; p-2 CARD 700 PENDING" << "whole" << ""
                                                          << QStringList() << "" << "p-1 2000";
        // The amount is typed with a group space and still reads as 4000. With no payment picked
        // it comes from p-2, the larger one, which holds 5000; p-1 with 3000 could not carry it.
        QTest::newRow("part from the larger payment") << kTwoPayments << "part" << "4 000" << QStringList() << ""
                                                      << "p-2 4000";
        QTest::newRow("part from a picked payment") << kTwoPayments << "part" << "2000" << QStringList() << "p-1"
                                                    << "p-1 2000";
        // p-1 holds 3000, and the 1000 missing from 4000 is not taken from p-2, because a typed
        // amount comes from one payment. Money counts tiyn, so 300000 is 3000 tenge.
        QTest::newRow("part beyond the picked payment")
            << kTwoPayments << "part" << "4000" << QStringList() << "p-1"
            << "refused: " + s.refundMax(Money(300000).format());
        QTest::newRow("part with tiyn") << kTwoPayments << "part" << "150.50" << QStringList() << ""
                                        << "refused: " + s.refundWholeTenge();
        QTest::newRow("part of nothing") << kTwoPayments << "part" << "0" << QStringList() << ""
                                         << "refused: " + s.enterRefundAmount();
        QTest::newRow("items, nothing marked") << kTwoPayments << "items" << "" << QStringList() << ""
                                               << "refused: " + s.markItems();
        QTest::newRow("items, one line on one payment") << "p-1 CASH 8000" << "items" << "" << QStringList{"i-1"} << ""
                                                        << "p-1 4200 i-1";
        // i-1 takes 4200 of the 5000 on p-2 and leaves 800. i-3 needs 2600: it takes those 800,
        // then 1800 from p-1. One line can therefore give two parts with the same orderItemId.
        QTest::newRow("items, lines spread over two payments")
            << kTwoPayments << "items" << "" << QStringList{"i-1", "i-3"} << "" << "p-2 4200 i-1; p-2 800 i-3; p-1 1800 i-3";
        // Picking p-1 moves it to the front: i-1 uses up its 3000, and the remaining 1200 of 4200
        // comes from p-2. For marked lines the pick sets the order and doesn't limit the refund to
        // that payment.
        QTest::newRow("items, the picked payment first")
            << kTwoPayments << "items" << "" << QStringList{"i-1"} << "p-1" << "p-1 3000 i-1; p-2 1200 i-1";
    }
    void scopesAcrossPayments() {
        QFETCH(QString, payments);
        QFETCH(QString, scope);
        QFETCH(QString, amount);
        QFETCH(QStringList, marked);
        QFETCH(QString, picked);
        QFETCH(QString, sent);
        Refunding r(payments);
        // The scope is chosen first because the controls that follow depend on it; the payment
        // chooser, for one, is absent under the whole scope that the dialog opens with.
        r.click(QStringLiteral("refundScope-") + scope);
        if (!amount.isEmpty()) r.type(QStringLiteral("refundAmount"), amount);
        for (const QString &line : marked) r.click(QStringLiteral("refundItem-") + line);
        if (!picked.isEmpty()) r.click(QStringLiteral("refundPayment-") + picked);
        // The reason is filled in for the refused rows too, so an inactive submit button there
        // comes from the plan and not from a missing reason.
        r.type(QStringLiteral("refundReason"), QStringLiteral("Гость отказался"));
        if (sent.startsWith(u"refused: ")) {
            // "refused: " is nine characters long, so mid(9) leaves the planner's message alone. A
            // change to the prefix has to change this number as well.
            QCOMPARE(r.text(QStringLiteral("refundPlanError")), sent.mid(9));
            QVERIFY(!r.visible(QStringLiteral("refundTotal")));
            QVERIFY(!r.submitActive());
            r.click(QStringLiteral("refundSubmit"));
            QCOMPARE(r.batches(), 0);
            return;
        }
        QVERIFY(!r.visible(QStringLiteral("refundPlanError")));
        QVERIFY(r.submitActive());
        r.click(QStringLiteral("refundSubmit"));
        const std::optional<Order> done = await(std::move(*r.result));
        QVERIFY(done);
        QCOMPARE(done->id, QStringLiteral("o-1"));
        QCOMPARE(r.batches(), 1);
        QCOMPARE(partsSent(r.till.core.requestsTo("POST", batch()).first()), sent);
        const QJsonObject body = r.till.core.requestsTo("POST", batch()).first().json();
        QCOMPARE(body.value(u"reason").toString(), QStringLiteral("Гость отказался"));
        QCOMPARE(body.value(u"channel").toString(), QStringLiteral("SAME_METHOD"));
        // This cashier has the refund right, so the request names neither an administrator's login
        // nor an approval.
        QVERIFY(!body.contains(u"approver") && !body.contains(u"approval"));
    }

    void whatTheCashierSeesBeforeSending() {
        const Strings &s = stringsFor(u"ru");
        {
            // one refundable payment: never a chooser
            Refunding one(QStringLiteral("p-1 CASH 3000; p-2 CARD 700 PENDING"));
            for (const char *scope : {"whole", "part", "items"}) {
                one.click(QStringLiteral("refundScope-") + QLatin1StringView(scope));
                QVERIFY(!one.visible(QStringLiteral("refundPayment-p-1")));
            }
            // The label of the first channel lists the methods that can be refunded. The pending
            // card payment is left out, so it names cash alone, and the cash hint follows from
            // that.
            QCOMPARE(one.dialog->findChild<KaldroSegmented *>(QStringLiteral("refundChannel"))
                         ->segments()
                         .first()
                         .label,
                     QStringLiteral("Тем же способом · Наличные"));
            QVERIFY(labelShown(one.dialog, s.cashRefundHint()));
        }
        Refunding r(QStringLiteral("p-1 CASH 3000; p-2 CARD 5000; p-3 CARD 1000"));
        // The dialog opens on the whole scope, where there is nothing to choose between payments,
        // so the chooser stays away even with three of them. It appears once the scope is part.
        QVERIFY(!r.visible(QStringLiteral("refundPayment-p-1")));
        r.click(QStringLiteral("refundScope-part"));
        QVERIFY(r.visible(QStringLiteral("refundPayment-p-1")) && r.visible(QStringLiteral("refundPayment-p-3")));
        // the largest refundable payment is preferred from the start
        QVERIFY(qobject_cast<KaldroOptionCard *>(r.key(QStringLiteral("refundPayment-p-2")))->fields().selected);
        // Two of the three payments are by card, yet the label says "Карта" once: methods are
        // listed without repeats. With a card among them the terminal hint is shown.
        QCOMPARE(r.dialog->findChild<KaldroSegmented *>(QStringLiteral("refundChannel"))->segments().first().label,
                 QStringLiteral("Тем же способом · Наличные, Карта"));
        QVERIFY(labelShown(r.dialog, s.terminalRefundHint()));
        r.click(QStringLiteral("refundKaspiTransfer"));
        QVERIFY(labelShown(r.dialog, s.kaspiRefundHint()));

        r.click(QStringLiteral("refundScope-items"));
        auto *three = qobject_cast<KaldroOptionCard *>(r.key(QStringLiteral("refundItem-i-3")));
        // The quantity is added to the title for i-3, which has three pieces. i-1 below shows its
        // bare name, so a single piece gets no "× 1".
        QCOMPARE(three->fields().title, QStringLiteral("Самса с тыквой × 3"));
        QCOMPARE(three->fields().text, s.paidAmount(Money(260000).format()) + QStringLiteral(" · ") +
                                           s.canRefund(Money(260000).format()));
        auto *one = qobject_cast<KaldroOptionCard *>(r.key(QStringLiteral("refundItem-i-1")));
        QCOMPARE(one->fields().title, QStringLiteral("Лагман с говядиной"));
        // a line with nothing left to refund cannot be marked
        auto *done = qobject_cast<KaldroOptionCard *>(r.key(QStringLiteral("refundItem-i-2")));
        QCOMPARE(done->fields().text, s.alreadyRefunded());
        // The click goes to the widget itself, as a cashier's would. The card stays unselected,
        // and the plan error still asks to mark items, so the click did not reach the plan either.
        QTest::mouseClick(done, Qt::LeftButton);
        QVERIFY(!done->fields().selected);
        QCOMPARE(r.text(QStringLiteral("refundPlanError")), s.markItems());
        // the scope changes nothing else: the amount typed before still stands
        r.click(QStringLiteral("refundScope-part"));
        r.type(QStringLiteral("refundAmount"), QStringLiteral("1000"));
        r.click(QStringLiteral("refundScope-items"));
        r.click(QStringLiteral("refundScope-part"));
        // The field regroups its digits, so "1000" comes back as "1 000". Compare with the grouped
        // form when reading this field.
        QCOMPARE(qobject_cast<QLineEdit *>(r.key(QStringLiteral("refundAmount")))->text(), QStringLiteral("1 000"));
    }

    void submitNeedsReasonAndOnTheLoginRoadBothFields() {
        Refunding r;
        QVERIFY(!r.submitActive());
        // Six characters are typed but two remain after trimming, and submit stays inactive, while
        // the four letters below are enough. The length is therefore judged without the spaces
        // around the text.
        r.type(QStringLiteral("refundReason"), QStringLiteral("  ок  "));
        QVERIFY(!r.submitActive());
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        QVERIFY(r.submitActive());
        r.click(QStringLiteral("refundByPassword"));
        QVERIFY(r.dialog->byPassword());
        QVERIFY(!r.visible(QStringLiteral("refundByPassword")));
        QVERIFY(!r.submitActive());
        // A login of spaces counts as empty, even with a password beside it. The checks that
        // follow fill and clear one field at a time, so each is shown to be required while the
        // reason stays valid.
        r.type(QStringLiteral("refundAdminLogin"), QStringLiteral("   "));
        r.type(QStringLiteral("refundAdminPassword"), QStringLiteral("pw"));
        QVERIFY(!r.submitActive());
        r.type(QStringLiteral("refundAdminLogin"), QStringLiteral("admin"));
        QVERIFY(r.submitActive());
        r.type(QStringLiteral("refundAdminPassword"), QString());
        QVERIFY(!r.submitActive());
    }

    // A cashier without the right signs with an administrator's login and password.
    void loginRoadSendsTheApproverAndKeepsThePasswordSafe() {
        Refunding r(kTwoPayments, kNoRight);
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        r.click(QStringLiteral("refundByPassword"));
        // The login is typed with spaces around it and goes out trimmed: the request below carries
        // "admin".
        r.type(QStringLiteral("refundAdminLogin"), QStringLiteral(" admin "));
        // Held by QPointer because the field may be deleted with the dialog. The last check of
        // this test needs to tell a deleted field from one that still holds text.
        QPointer<QLineEdit> password = qobject_cast<QLineEdit *>(r.key(QStringLiteral("refundAdminPassword")));
        QVERIFY(password);
        // masked with "•", kept from input methods, never copied
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), 0x2022);
        QVERIFY(password->inputMethodHints() & Qt::ImhSensitiveData);
        QVERIFY(password->inputMethodHints() & Qt::ImhHiddenText);
        QCOMPARE(password->contextMenuPolicy(), Qt::NoContextMenu);
        password->setText(QStringLiteral("s3cret"));
        // The clipboard gets a known text first, so a copy that does nothing can be told from one
        // that empties it. Both the copy slot and the keyboard shortcut are tried, with the whole
        // password selected.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        password->selectAll();
        password->copy();
        QTest::keyClick(password, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        r.click(QStringLiteral("refundSubmit"));
        QVERIFY(await(std::move(*r.result)));
        const QJsonObject body = r.till.core.requestsTo("POST", batch()).first().json();
        // The whole object is compared, so an extra field beside login and password would fail
        // too. No approval dialog comes up on this road although the cashier lacks the right: the
        // task finishes straight from the submit.
        QCOMPARE(body.value(u"approver").toObject(), (QJsonObject{{"login", "admin"}, {"password", "s3cret"}}));
        QVERIFY(!body.contains(u"approval"));
        // the dialog has closed: the password is gone from its field, or the field is gone
        QVERIFY(!password || password->text().isEmpty());
    }

    void closingClearsThePassword() {
        Refunding r;
        r.click(QStringLiteral("refundByPassword"));
        QPointer<QLineEdit> password = qobject_cast<QLineEdit *>(r.key(QStringLiteral("refundAdminPassword")));
        password->setText(QStringLiteral("s3cret"));
        r.click(QStringLiteral("refundBack"));
        // Going back ends the task with nullopt, which tells the caller that no refund was made.
        QCOMPARE(await(std::move(*r.result)), std::nullopt);
        QVERIFY(!password || password->text().isEmpty());
    }

    // Lost answers: the same parts go out again under the same keys, and the one that lands is kept.
    void aRepeatedRefundReusesItsKeys() {
        Refunding r;
        r.till.core.clearScript();
        // A dropped connection leaves the client unsure whether the server recorded the refund.
        // Sending again under new keys could pay the guest twice, so the keys must outlive the
        // failure.
        r.till.core.on("POST", batch(), FakeResponse::dropped());
        r.click(QStringLiteral("refundScope-items"));
        r.click(QStringLiteral("refundItem-i-1"));
        r.click(QStringLiteral("refundItem-i-3"));
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        r.click(QStringLiteral("refundSubmit"));
        QTRY_COMPARE(r.text(QStringLiteral("refundError")), stringsFor(u"ru").noServerRefundSafe());
        QVERIFY(!r.dialog->submitting());
        QVERIFY(!r.visible(QStringLiteral("refundNewOperation")));
        const QStringList first = refundIds(r.till.core.requestsTo("POST", batch()).first());
        // i-1 gives one part on p-2, and i-3 gives two, 800 on p-2 and 1800 on p-1, so the batch
        // has three keys.
        QCOMPARE(first.size(), 3);

        r.till.core.clearScript();
        r.till.core.on("POST", batch(), FakeResponse::json(test::refundOrderJson(kTwoPayments, kLines)));
        r.click(QStringLiteral("refundSubmit"));
        QVERIFY(await(std::move(*r.result)));
        // The last request is the repeat. Its keys must match in value and in order, because each
        // one belongs to a particular part.
        QCOMPARE(refundIds(r.till.core.requestsTo("POST", batch()).last()), first);
    }

    // "already recorded" is a refund the server has: said so, and a new operation on request.
    void alreadyRecordedOffersANewOperation() {
        Refunding r;
        r.till.core.clearScript();
        r.till.core.on("POST", batch(), failed(409, "IDEMPOTENCY_KEY_REUSED"));
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        r.click(QStringLiteral("refundSubmit"));
        QTRY_COMPARE(r.text(QStringLiteral("refundError")), stringsFor(u"ru").refundRecorded());
        // While the dialog holds a recorded refund, a submit sends nothing; the check of batches
        // below pins that at one request.
        QVERIFY(r.dialog->holdsRecorded());
        const QStringList first = refundIds(r.till.core.requestsTo("POST", batch()).first());
        // nothing goes out again while the refund stays recorded, and the note stays
        r.click(QStringLiteral("refundSubmit"));
        QTRY_VERIFY(!r.dialog->submitting());
        QCOMPARE(r.batches(), 1);
        QCOMPARE(r.text(QStringLiteral("refundError")), stringsFor(u"ru").refundRecorded());

        r.click(QStringLiteral("refundNewOperation"));
        QTRY_VERIFY(!r.visible(QStringLiteral("refundError")));
        QVERIFY(!r.dialog->holdsRecorded());
        r.till.core.clearScript();
        r.till.core.on("POST", batch(), FakeResponse::json(test::refundOrderJson(kTwoPayments, kLines)));
        // The reason typed before is still there after the new operation starts, so submit is
        // active without more input.
        QVERIFY(r.submitActive());
        r.click(QStringLiteral("refundSubmit"));
        QVERIFY(await(std::move(*r.result)));
        const QStringList again = refundIds(r.till.core.requestsTo("POST", batch()).last());
        QCOMPARE(again.size(), first.size());
        // Both batches refund the whole order and have equally many parts, so keys are compared
        // pair by pair. A single reused key would make the server take the new refund for the
        // recorded one.
        for (int i = 0; i < again.size(); ++i) QVERIFY(again[i] != first[i]);
    }

    // Without the right and off the login road, the approval dialog asks an administrator and
    // the refund goes out with the approval it gives.
    void approvalRoadByPin() {
        const Strings &s = stringsFor(u"ru");
        Refunding r(kTwoPayments, kNoRight);
        r.click(QStringLiteral("refundScope-items"));
        r.click(QStringLiteral("refundItem-i-1"));
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        r.click(QStringLiteral("refundSubmit"));
        QTRY_VERIFY(findByKey(&r.window, QStringLiteral("approvalDialog")));
        // The refund dialog counts as submitting for as long as the approval dialog is open,
        // although no batch has left yet.
        QVERIFY(r.dialog->submitting());
        QCOMPARE(r.batches(), 0);
        const QList<QLabel *> labels = RouteStack::of(&r.window)->top()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->text() == s.adminConfirmsRefund(); }));
        // i-1 is 4200 tenge, written as 420000 tiyn. The check of the opening words pins the
        // Russian text itself, which a comparison with the string table alone would not.
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) {
            return l->text() == s.refundWhat(Money(420000).format()) && l->text().startsWith(u"Возврат гостю");
        }));

        // the remote road files a request for the same refund
        r.till.core.on("POST", SignedTill::at("/orders/o-1/approval-requests"),
                       FakeResponse::json(QJsonObject{{"id", "ar-1"}}, 201));
        r.till.core.on("POST", SignedTill::at("/approval-requests/ar-1/cancel"), FakeResponse::empty());
        QTest::mouseClick(findByKey(&r.window, QStringLiteral("approvalAsk")), Qt::LeftButton);
        QTRY_COMPARE(r.till.core.requestsTo("POST", SignedTill::at("/orders/o-1/approval-requests")).size(), 1);
        const QJsonObject asked =
            r.till.core.requestsTo("POST", SignedTill::at("/orders/o-1/approval-requests")).first().json();
        QCOMPARE(asked.value(u"kind").toString(), QStringLiteral("REFUND"));
        QCOMPARE(asked.value(u"reason").toString(), QStringLiteral("брак"));
        QCOMPARE(asked.value(u"parts").toArray().size(), 1);
        QTRY_VERIFY(findByKey(&r.window, QStringLiteral("approvalWaiting")));
        QTest::mouseClick(findByKey(&r.window, QStringLiteral("approvalWithdraw")), Qt::LeftButton);

        // the PIN typed on this till
        auto *pin = qobject_cast<QLineEdit *>(findByKey(&r.window, QStringLiteral("approvalPin")));
        QTRY_VERIFY(pin && pin->isVisible());
        pin->setText(QStringLiteral("246810"));
        // the confirm button settles a moment after the dialog appears
        QTRY_VERIFY(qobject_cast<KaldroPressable *>(findByKey(&r.window, QStringLiteral("approvalConfirm")))->isActive());
        QTest::mouseClick(findByKey(&r.window, QStringLiteral("approvalConfirm")), Qt::LeftButton);
        const std::optional<Order> done = await(std::move(*r.result));
        QVERIFY(done);
        QCOMPARE(r.batches(), 1);
        const RecordedRequest sent = r.till.core.requestsTo("POST", batch()).first();
        QCOMPARE(sent.json().value(u"approval").toObject(), (QJsonObject{{"pin", "246810"}}));
        QVERIFY(!sent.json().contains(u"approver"));
        // The parts are those of the first plan: the remote request that was filed and withdrawn
        // has not changed what is refunded.
        QCOMPARE(partsSent(sent), QStringLiteral("p-2 4200 i-1"));
        // Both the approval dialog and the refund dialog must be gone. Their routes may close
        // slightly after the task is done, hence the polling.
        QTRY_COMPARE(RouteStack::of(&r.window)->openCount(), 0);
    }

    void approvalClosedLeavesTheRefundOpen() {
        Refunding r(kTwoPayments, kNoRight);
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        r.click(QStringLiteral("refundSubmit"));
        QTRY_VERIFY(findByKey(&r.window, QStringLiteral("approvalDialog")));
        QTest::mouseClick(findByKey(&r.window, QStringLiteral("kaldroClose")), Qt::LeftButton);
        QTRY_VERIFY(!r.dialog->submitting());
        // One open route is the refund dialog itself. Closing the approval is a change of mind and
        // not a failure, so no error is set and the cashier can submit again at once.
        QCOMPARE(RouteStack::of(&r.window)->openCount(), 1);
        QVERIFY(!r.dialog->error());
        QVERIFY(!r.visible(QStringLiteral("refundError")));
        QVERIFY(r.submitActive());
        QCOMPARE(r.batches(), 0);
    }

    // A refund the server already has, met on the approval road: said in the approval dialog,
    // and in the refund dialog with its new operation once the approval dialog is closed.
    void recordedOnTheApprovalRoad() {
        const Strings &s = stringsFor(u"ru");
        Refunding r(kTwoPayments, kNoRight);
        r.till.core.clearScript();
        r.till.core.on("POST", batch(), failed(409, "IDEMPOTENCY_KEY_REUSED"));
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        r.click(QStringLiteral("refundSubmit"));
        QTRY_VERIFY(findByKey(&r.window, QStringLiteral("approvalPin")));
        qobject_cast<QLineEdit *>(findByKey(&r.window, QStringLiteral("approvalPin")))->setText(QStringLiteral("246810"));
        // the confirm button settles a moment after the dialog appears
        QTRY_VERIFY(qobject_cast<KaldroPressable *>(findByKey(&r.window, QStringLiteral("approvalConfirm")))->isActive());
        QTest::mouseClick(findByKey(&r.window, QStringLiteral("approvalConfirm")), Qt::LeftButton);
        const auto approvalError = [&r] {
            auto *label = qobject_cast<QLabel *>(findByKey(&r.window, QStringLiteral("approvalError")));
            return label ? label->text() : QString();
        };
        QTRY_COMPARE(approvalError(), s.refundRecorded());
        // The refusal is shown inside the approval dialog, and the refund stays in its submitting
        // state until that dialog is closed. The note and the new operation reach the refund
        // dialog after that.
        QVERIFY(r.dialog->submitting());
        QTest::mouseClick(findByKey(&r.window, QStringLiteral("kaldroClose")), Qt::LeftButton);
        QTRY_VERIFY(!r.dialog->submitting());
        QCOMPARE(r.text(QStringLiteral("refundError")), s.refundRecorded());
        QVERIFY(r.visible(QStringLiteral("refundNewOperation")));
    }

    void errorTable_data() {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("error");
        const Strings &s = stringsFor(u"ru");
        // Same status and code as the row below. The rule in the details is what turns "no right"
        // into "wrong login".
        QTest::newRow("wrong administrator login")
            << failed(403, "FORBIDDEN", QJsonObject{{"rule", "APPROVER_INVALID"}}) << s.approverInvalid();
        QTest::newRow("no right") << failed(403, "FORBIDDEN") << s.noRefundRight();
        // A code without wording of its own shows the server's message unchanged.
        QTest::newRow("other refusal") << failed(422, "BUSINESS_RULE_VIOLATED") << QStringLiteral("отказ сервера");
        QTest::newRow("unreachable") << FakeResponse::dropped() << s.noServerRefundSafe();
        // A 200 status alone doesn't make a refund: the body is an array where an order is
        // expected, so the dialog reports a failure instead of closing.
        QTest::newRow("answer not an order") << FakeResponse::json(200, "[]") << s.refundFailed();
    }
    void errorTable() {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, error);
        Refunding r;
        r.till.core.clearScript();
        r.till.core.on("POST", batch(), answer);
        r.click(QStringLiteral("refundScope-part"));
        r.type(QStringLiteral("refundAmount"), QStringLiteral("1500"));
        r.type(QStringLiteral("refundReason"), QStringLiteral("брак"));
        r.click(QStringLiteral("refundSubmit"));
        // This has to come before the polling line. The click sets the submitting state at once,
        // and without seeing it first, the wait for its end could pass before the request had
        // started.
        QVERIFY(r.dialog->submitting());
        QTRY_VERIFY(!r.dialog->submitting());
        QCOMPARE(r.text(QStringLiteral("refundError")), error);
        QVERIFY(!r.visible(QStringLiteral("refundNewOperation")));
        // the input stays for another try, and the dialog stays open
        QCOMPARE(qobject_cast<QLineEdit *>(r.key(QStringLiteral("refundAmount")))->text(), QStringLiteral("1 500"));
        QVERIFY(r.submitActive());
        QCOMPARE(RouteStack::of(&r.window)->openCount(), 1);
    }
};

// QTEST_MAIN creates a QApplication because widgets are in play. The class is declared in a source
// file, so its moc output is included below.
QTEST_MAIN(TestRefundDialog)
#include "test_refund_dialog.moc"
