// The guest's dialogs against a real HTTP server on loopback: the phone's clean-up and the "+7"
// rule, promo codes applied and removed with the promotions shown after each, and bonuses spent
// and returned, with the server's refusals and a lost link shown in the dialog's error line.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/payments/loyalty_dialogs.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace tolvu;
using namespace kaldro;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeResponse;

namespace {

FakeResponse refused(int status, const char *code, const char *message) {
    return FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}, status);
}

struct Screen {
    Screen() {
        test::testTheme(&window);
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget *key(const QString &name) const { return findByKey(&window, name); }
    QLineEdit *field(const QString &name) const { return qobject_cast<QLineEdit *>(key(name)); }
    bool active(const QString &name) const {
        auto *pressable = qobject_cast<KaldroPressable *>(key(name));
        return pressable && pressable->isActive();
    }
    void click(const QString &name) {
        QWidget *w = key(name);
        QVERIFY2(w, qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    QString text(const QString &name) const {
        auto *label = qobject_cast<QLabel *>(key(name));
        return label ? label->text() : QString();
    }
    QWidget window;
};

// Draft o-1 at a till, a window over it, and the loyalty state the server reports in turn.
struct Guest : Screen {
    explicit Guest(const QList<QJsonObject> &states) {
        desk.draft();
        for (const QJsonObject &state : states) desk.till.core.on("GET", at("/orders/o-1/loyalty"), FakeResponse::json(state));
    }
    int loads() const { return int(desk.till.core.requestsTo("GET", at("/orders/o-1/loyalty")).size()); }
    test::OrderTill desk;
};

const QJsonObject kPromotions{
    {"promotions",
     QJsonArray{QJsonObject{{"name", "Комбо"}, {"applied", true}, {"amount", "1200.00"}},
                QJsonObject{{"name", "Вечер"}, {"applied", false}, {"reason", "NEEDS_CUSTOMER"}},
                QJsonObject{{"name", "Десерт"}, {"applied", false}}}},
    {"promoCodes", QJsonArray{}}};

QJsonObject withCodes(const QStringList &codes) {
    QJsonObject state = kPromotions;
    state.insert("promoCodes", QJsonArray::fromStringList(codes));
    return state;
}

}  // namespace

class TestLoyaltyDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phoneCleanUp_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // empty: Save stays off
        QTest::newRow("groups with blanks") << "+7 701 234 56 78" << "+77012345678";
        QTest::newRow("operator code in parentheses, hyphens") << "+7 (701) 234-56-78" << "+77012345678";
        QTest::newRow("tab and no-break space") << "+7\t701\u00A0234 56 78" << "+77012345678";
        QTest::newRow("run together") << "+77012345678" << "+77012345678";
        QTest::newRow("eleven digits from 8") << "8 701 234 56 78" << "";
        QTest::newRow("without +7") << "7012345678" << "";
        QTest::newRow("+7 and nine digits") << "+7 701 234 56 7" << "";
        QTest::newRow("+7 and eleven digits") << "+7 701 234 56 789" << "";
        QTest::newRow("digits of another script") << "+7 701 234 56 7\u0668" << "";
        QTest::newRow("dots between groups") << "+7.701.234.56.78" << "";
        QTest::newRow("+7 alone") << "+7" << "";
    }
    void phoneCleanUp() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Screen screen;
        auto dialog = GuestPhoneDialog::show(&screen.window, std::nullopt, true);
        QLineEdit *phone = screen.field(QStringLiteral("guestPhoneInput"));
        QVERIFY(phone);
        QCOMPARE(phone->text(), QStringLiteral("+7"));
        QTRY_VERIFY(phone->hasFocus());
        QVERIFY(!screen.active(QStringLiteral("saveGuestPhone")));
        phone->setText(typed);
        QCOMPARE(screen.active(QStringLiteral("saveGuestPhone")), !stored.isEmpty());
        QCOMPARE(GuestPhoneDialog::cleanPhone(typed).value_or(QString()), stored);
        if (stored.isEmpty()) {
            QTest::keyClick(phone, Qt::Key_Return);
            QCOMPARE(RouteStack::of(&screen.window)->openCount(), 1);
            screen.click(QStringLiteral("cancelGuestPhone"));
            QCOMPARE(await(std::move(dialog)), std::nullopt);
            return;
        }
        screen.click(QStringLiteral("saveGuestPhone"));
        QCOMPARE(await(std::move(dialog)), std::optional<QString>(stored));
    }

    void phoneDialogStartsFromTheOrderAndNamesWhatItIsFor() {
        Screen screen;
        auto dialog = GuestPhoneDialog::show(&screen.window, QStringLiteral("+77010000000"), false);
        QCOMPARE(screen.field(QStringLiteral("guestPhoneInput"))->text(), QStringLiteral("+77010000000"));
        const QList<QLabel *> labels = RouteStack::of(&screen.window)->top()->findChildren<QLabel *>();
        const auto shown = [&labels](const QString &text) {
            return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->isVisible() && l->text() == text; });
        };
        QVERIFY(shown(stringsFor(u"ru").forCodes()));
        QVERIFY(!shown(stringsFor(u"ru").forBonusesAndCodes()));
        RouteStack::of(&screen.window)->closeAll();
        QCOMPARE(await(std::move(dialog)), std::nullopt);
    }

    void promotionsAndPromoCodes() {
        const Strings &s = stringsFor(u"ru");
        Guest g({kPromotions, withCodes({"LETO25"}), withCodes({})});
        g.desk.server.answers("POST", "/orders/o-1/promo-codes");
        g.desk.server.answers("DELETE", "/orders/o-1/promo-codes/LETO25");
        auto dialog = PromotionsDialog::show(&g.window, &g.desk.pos());
        QTRY_VERIFY(g.key(QStringLiteral("promo-Комбо")));
        QCOMPARE(g.loads(), 1);
        const auto endOf = [&g](const char *name) {
            auto *end = qobject_cast<QLabel *>(findByKeyIn(g.key(QString::fromUtf8(name)), QStringLiteral("promoEnd")));
            return end ? end->text() : QStringLiteral("none");
        };
        QCOMPARE(endOf("promo-Комбо"), QStringLiteral("\u22121\u00A0200\u00A0₸"));
        QCOMPARE(endOf("promo-Вечер"), s.promotionReason(QStringLiteral("NEEDS_CUSTOMER")));
        QCOMPARE(endOf("promo-Десерт"), QString());

        // two characters, blanks or not, apply nothing
        QLineEdit *code = g.field(QStringLiteral("promoCodeInput"));
        code->setText(QStringLiteral("  ab  "));
        QVERIFY(!g.active(QStringLiteral("applyPromoCode")));
        QTest::keyClick(code, Qt::Key_Return);
        QTest::qWait(0);
        QVERIFY(g.desk.till.core.requestsTo("POST", at("/orders/o-1/promo-codes")).isEmpty());

        code->setText(QStringLiteral(" LETO25 "));
        QVERIFY(g.active(QStringLiteral("applyPromoCode")));
        g.click(QStringLiteral("applyPromoCode"));
        QTRY_VERIFY(g.key(QStringLiteral("code-LETO25")));
        QCOMPARE(g.desk.server.bodies("POST", "/orders/o-1/promo-codes").first(), (QJsonObject{{"code", "LETO25"}}));
        QCOMPARE(code->text(), QString());
        QCOMPARE(g.loads(), 2);

        g.click(QStringLiteral("removeCode-LETO25"));
        QTRY_VERIFY(!g.key(QStringLiteral("code-LETO25")));
        QCOMPARE(g.desk.till.core.requestsTo("DELETE", at("/orders/o-1/promo-codes/LETO25")).size(), 1);
        QVERIFY(!g.key(QStringLiteral("loyaltyError")));
        RouteStack::of(&g.window)->closeAll();
        await(std::move(dialog));
    }

    void refusedCodesStayForCorrection() {
        Guest g({withCodes({"DRUG"})});
        g.desk.till.core.on("POST", at("/orders/o-1/promo-codes"),
                            refused(422, "BUSINESS_RULE_VIOLATED", "Промокод истёк"));
        g.desk.till.core.on("DELETE", at("/orders/o-1/promo-codes/DRUG"), FakeResponse::dropped());
        auto dialog = PromotionsDialog::show(&g.window, &g.desk.pos());
        QTRY_VERIFY(g.key(QStringLiteral("code-DRUG")));
        g.field(QStringLiteral("promoCodeInput"))->setText(QStringLiteral("ZIMA"));
        QTest::keyClick(g.field(QStringLiteral("promoCodeInput")), Qt::Key_Return);
        QTRY_COMPARE(g.text(QStringLiteral("loyaltyError")), QStringLiteral("Промокод истёк"));
        QCOMPARE(g.field(QStringLiteral("promoCodeInput"))->text(), QStringLiteral("ZIMA"));
        // a removal that cannot reach the server keeps the chip and says so
        g.click(QStringLiteral("removeCode-DRUG"));
        QTRY_COMPARE(g.text(QStringLiteral("loyaltyError")), stringsFor(u"ru").offline());
        QVERIFY(g.key(QStringLiteral("code-DRUG")));
        QVERIFY(g.active(QStringLiteral("removeCode-DRUG")));
        RouteStack::of(&g.window)->closeAll();
        await(std::move(dialog));
    }

    void bonusesSpent() {
        Guest g({QJsonObject{{"bonusAvailable", "3250.00"}, {"bonusMax", "1500.00"}}});
        g.desk.till.core.on("POST", at("/orders/o-1/bonus-spend"), refused(422, "BUSINESS_RULE_VIOLATED", "Не больше 1 500 ₸"));
        auto dialog = BonusDialog::show(&g.window, &g.desk.pos());
        QTRY_VERIFY(g.field(QStringLiteral("bonusAmount")));
        QCOMPARE(g.field(QStringLiteral("bonusAmount"))->text(), QStringLiteral("1500.00"));
        QCOMPARE(g.text(QStringLiteral("bonusAvailable")), stringsFor(u"ru").bonusAvailable(Money(325000).format()));
        QVERIFY(!g.key(QStringLiteral("cancelBonus")));
        g.field(QStringLiteral("bonusAmount"))->setText(QStringLiteral("0"));
        QVERIFY(!g.active(QStringLiteral("spendBonus")));
        g.field(QStringLiteral("bonusAmount"))->setText(QStringLiteral("2 000"));
        g.click(QStringLiteral("spendBonus"));
        QTRY_COMPARE(g.text(QStringLiteral("loyaltyError")), QStringLiteral("Не больше 1 500 ₸"));
        QCOMPARE(g.field(QStringLiteral("bonusAmount"))->text(), QStringLiteral("2 000"));
        QCOMPARE(RouteStack::of(&g.window)->openCount(), 1);

        g.desk.till.core.clearScript();
        g.desk.server.answers("POST", "/orders/o-1/bonus-spend");
        g.field(QStringLiteral("bonusAmount"))->setText(QStringLiteral("1 000"));
        g.click(QStringLiteral("spendBonus"));
        QCOMPARE(await(std::move(dialog)), std::optional<bool>(true));
        QCOMPARE(g.desk.server.bodies("POST", "/orders/o-1/bonus-spend").last(), (QJsonObject{{"amount", "1000.00"}}));
    }

    void bonusesReturnedWithoutAGuest() {
        Guest g({QJsonObject{{"bonusSpent", "500.00"}}});
        g.desk.till.core.on("DELETE", at("/orders/o-1/bonus-spend"), FakeResponse::dropped());
        auto dialog = BonusDialog::show(&g.window, &g.desk.pos());
        QTRY_VERIFY(g.key(QStringLiteral("cancelBonus")));
        const QList<QLabel *> labels = RouteStack::of(&g.window)->top()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel *l) {
            return l->isVisible() && l->text() == stringsFor(u"ru").bonusNeedsGuest();
        }));
        QVERIFY(!g.key(QStringLiteral("bonusAmount")));
        QVERIFY(!g.key(QStringLiteral("spendBonus")));
        g.click(QStringLiteral("cancelBonus"));
        QTRY_COMPARE(g.text(QStringLiteral("loyaltyError")), stringsFor(u"ru").offline());

        g.desk.till.core.clearScript();
        g.desk.server.answers("DELETE", "/orders/o-1/bonus-spend");
        g.click(QStringLiteral("cancelBonus"));
        QCOMPARE(await(std::move(dialog)), std::optional<bool>(true));
    }
};

QTEST_MAIN(TestLoyaltyDialogs)
#include "test_loyalty_dialogs.moc"
