// Role names read from the profile and shown in each language, the about card's rows, its
// version row and its side-by-side switch, and the till's about dialog over a signed-in till.

#include "tests/support/await.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/ui/common/pos_about.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/i18n/role_name.h"
#include "tests/support/update_support.h"
#include "ui_kit/update/update_scope.h"
#include "ui_kit/update/kaldro_about_card.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace kaldro;
using tolvu::test::await;

namespace {

using Rows = QList<QPair<QString, QString>>;

// code and name are inserted last, so they win over the same keys in more.
QJsonObject role(const QString &code, const QString &name, QJsonObject more = {}) {
    more.insert("code", code);
    more.insert("name", name);
    return more;
}

// An Undefined revokedAt leaves the key out, while a default QJsonValue writes an explicit null.
// The tests need both forms, as well as real values.
QJsonObject assigned(const QJsonObject &r, QJsonValue revokedAt = QJsonValue::Undefined) {
    QJsonObject a{{"role", r}};
    if (!revokedAt.isUndefined()) a.insert("revokedAt", revokedAt);
    return a;
}

// A themed top-level widget for one card; the theme service belongs to the window, so nothing has
// to hold on to it.
struct Window : QWidget {
    explicit Window(int width = 600, double textScale = 1.0) {
        tolvu::test::testTheme(this, textScale);
        auto *column = new QVBoxLayout(this);
        // Without margins the card is exactly as wide as the window, which the breakpoint test
        // relies on.
        column->setContentsMargins(0, 0, 0, 0);
        resize(width, 600);
    }
    KaldroAboutCard *put(KaldroAboutCard *card) {
        layout()->addWidget(card);
        // The stretch takes up the spare height, so the card keeps the height its content asks for
        // instead of filling the window.
        static_cast<QVBoxLayout *>(layout())->addStretch();
        show();
        return card;
    }
};

}  // namespace

class TestAboutCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rolesFromTheProfile_data() {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QStringList>("codes");
        const QJsonObject cashier = role("CASHIER", "Кассир");
        QTest::newRow("not an object") << QJsonValue(QJsonArray{}) << QStringList{};
        QTest::newRow("no assignments") << QJsonValue(QJsonObject{}) << QStringList{};
        QTest::newRow("assignments as an object")
            << QJsonValue(QJsonObject{{"roleAssignments", QJsonObject{{"role", cashier}}}}) << QStringList{};
        // Two assignments with the same code give one role, even though their names differ.
        QTest::newRow("one role twice") << QJsonValue(QJsonObject{
            {"roleAssignments", QJsonArray{assigned(cashier), assigned(role("CASHIER", "Другой"))}}})
                                        << QStringList{"CASHIER"};
        // Both the date and the plain false in revokedAt count as revoked, whereas null and a
        // missing key do not. The first two COOK entries are therefore dropped, CASHIER is taken,
        // and the last COOK follows it, which also fixes the expected order.
        QTest::newRow("a revoked one does not take the code")
            << QJsonValue(QJsonObject{{"roleAssignments",
                                       QJsonArray{assigned(role("COOK", "Повар"), "2024-01-01T00:00:00Z"),
                                                  assigned(role("COOK", "Повар"), false), assigned(cashier, QJsonValue()),
                                                  assigned(role("COOK", "Повар"))}}})
            << QStringList{"CASHIER", "COOK"};
        // Five bad entries come before the good one: a number, a string, a role that is not an
        // object, a role without a name, and a code that is not a string. None of them stops the
        // reading, and the nameless OWNER does not use up the code for the valid one.
        QTest::newRow("malformed entries skipped")
            << QJsonValue(QJsonObject{{"roleAssignments", QJsonArray{1, "CASHIER", QJsonObject{{"role", "OWNER"}},
                                                                     assigned(QJsonObject{{"code", "OWNER"}}),
                                                                     assigned(QJsonObject{{"code", 5}, {"name", "x"}}),
                                                                     assigned(role("OWNER", "Владелец"))}}})
            << QStringList{"OWNER"};
    }
    // Compares codes and their order only; the names are covered by the language test below.
    void rolesFromTheProfile() {
        QFETCH(QJsonValue, answer);
        QFETCH(QStringList, codes);
        QStringList got;
        for (const KaldroRoleName &r : KaldroRoleName::fromMe(answer)) got << r.code;
        QCOMPARE(got, codes);
    }

    void roleInEachLanguage_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("ru");
        QTest::addColumn<QString>("kk");
        // For a known code that is not renamed, the program's own strings win over the name in the
        // profile, so "Продавец" is shown as "Кассир". The next row shows that nameKk is passed
        // over in the same way.
        QTest::newRow("system role") << role("CASHIER", "Продавец") << "Кассир" << "Кассир";
        QTest::newRow("system role, kk") << role("COOK", "Повар сети", {{"nameKk", "Аспаз желі"}}) << "Повар" << "Аспаз";
        QTest::newRow("renamed") << role("CASHIER", "Продавец", {{"renamed", true}, {"nameKk", "Сатушы"}})
                                 << "Продавец" << "Сатушы";
        // A nameKk of spaces counts as absent, so Kazakh falls back to the role's name.
        QTest::newRow("renamed, blank kk") << role("CASHIER", "Продавец", {{"renamed", true}, {"nameKk", "  "}})
                                           << "Продавец" << "Продавец";
        // The flag has to be the boolean true; the string "true" leaves the role a system one.
        QTest::newRow("renamed only when true") << role("CASHIER", "Продавец", {{"renamed", "true"}}) << "Кассир"
                                                << "Кассир";
        // A code the program has no strings for uses the profile's names without any renamed flag.
        // The two spellings look alike but end in different letters, so the row can tell which
        // name was used.
        QTest::newRow("unknown code") << role("BARISTA", "Бариста", {{"nameKk", "Баристa"}}) << "Бариста" << "Баристa";
        QTest::newRow("kk name a number") << role("BARISTA", "Бариста", {{"nameKk", 7}}) << "Бариста" << "Бариста";
    }
    void roleInEachLanguage() {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, ru);
        QFETCH(QString, kk);
        const QList<KaldroRoleName> roles =
            KaldroRoleName::fromMe(QJsonObject{{"roleAssignments", QJsonArray{assigned(fields)}}});
        // Stops the test here if the list is empty, before first() is called on it.
        QCOMPARE(roles.size(), 1);
        QCOMPARE(roles.first().inLanguage(kaldroStringsFor(u"ru")), ru);
        QCOMPARE(roles.first().inLanguage(kaldroStringsFor(u"kk")), kk);
    }

    // The names x and y must not appear, as both codes have strings of their own. An empty list
    // joins to an empty string.
    void rolesJoined() {
        const QList<KaldroRoleName> roles = KaldroRoleName::fromMe(QJsonObject{
            {"roleAssignments", QJsonArray{assigned(role("CASHIER", "x")), assigned(role("COURIER", "y"))}}});
        QCOMPARE(KaldroRoleName::join(roles, kaldroStringsFor(u"ru")), QStringLiteral("Кассир, Курьер"));
        QCOMPARE(KaldroRoleName::join({}, kaldroStringsFor(u"ru")), QString());
    }

    // The version row comes only with an update scope around the card, and build 0 shows the bare
    // version with no build number.
    void cardRowsAndVersion_data() {
        QTest::addColumn<bool>("scope");
        QTest::addColumn<int>("build");
        QTest::addColumn<Rows>("rows");
        const KaldroStrings &t = kaldroStringsFor(u"ru");
        const Rows people{{t.aboutUser(), "Айгерим"}};
        QTest::newRow("no update scope") << false << 5 << people;
        QTest::newRow("build 0") << true << 0 << (people + Rows{{t.aboutVersion(), "1.4.2"}});
        QTest::newRow("build 17") << true << 17 << (people + Rows{{t.aboutVersion(), t.versionAndBuild("1.4.2", 17)}});
    }
    void cardRowsAndVersion() {
        QFETCH(bool, scope);
        QFETCH(int, build);
        QFETCH(Rows, rows);
        Window window;
        // Made in every case, so the row without a scope shows that an updater in the window alone
        // does not bring a version row.
        KaldroUpdate *update = tolvu::test::versionOnlyUpdate(QStringLiteral("1.4.2"), build, &window);
        // Three kinds of value: one with spaces around it, which must be trimmed, one of spaces
        // only and one absent, both of which must give no row.
        auto *card = new KaldroAboutCard({{aboutUser(), QStringLiteral("  Айгерим ")},
                                          {QStringLiteral("Роль"), QStringLiteral("   ")},
                                          {kaldroStringsFor(u"ru").branch(), std::nullopt}});
        // Inside the update scope, or in the window's content beside none.
        if (scope) {
            auto *page = new QWidget;
            (new QVBoxLayout(page))->addWidget(card);
            window.layout()->addWidget(new KaldroUpdateScope(update, page));
            window.show();
        } else {
            window.put(card);
        }
        QCOMPARE(card->shownRows(), rows);
        auto *value = qobject_cast<QLabel *>(findByKeyIn(card, QStringLiteral("about-") + aboutUser()));
        QVERIFY(value);
        QCOMPARE(value->text(), QStringLiteral("Айгерим"));
        // The blank row must be missing as a widget too, not just from shownRows.
        QVERIFY(!findByKeyIn(card, QStringLiteral("about-Роль")));
    }

    // The switch point grows with the text scale: 340 at scale 1 and 340 * 1.25 = 425 at scale
    // 1.25. That is why a width of 400 is side by side at scale 1 but stacked at 1.25.
    void labelsBesideValuesFromTheBreakpoint_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<bool>("side");
        QTest::newRow("330 at 1") << 330 << 1.0 << false;
        QTest::newRow("340 at 1") << 340 << 1.0 << true;
        QTest::newRow("400 at 1.25") << 400 << 1.25 << false;
        QTest::newRow("425 at 1.25") << 425 << 1.25 << true;
    }
    void labelsBesideValuesFromTheBreakpoint() {
        QFETCH(int, width);
        QFETCH(double, textScale);
        QFETCH(bool, side);
        Window window(width, textScale);
        auto *card = window.put(new KaldroAboutCard({{aboutUser(), QStringLiteral("Айгерим")},
                                                      {QStringLiteral("Филиал"), QStringLiteral("Абай")}}));
        // The width is settled by the layout after show, so it is waited for before any geometry
        // is read.
        QTRY_COMPARE(card->width(), width);
        QCOMPARE(card->sideBySide(), side);
        const QList<QLabel *> labels = card->findChildren<QLabel *>();
        // Two rows of a label and a value each. There is no update scope here, so no version row
        // adds more labels, and the indexes below follow the order in which the labels were
        // created.
        QCOMPARE(labels.size(), 4);
        const QRect label = labels.at(0)->geometry();
        const QRect value = labels.at(1)->geometry();
        QCOMPARE(label.left(), 16);
        QCOMPARE(label.top(), 12);
        if (side) {
            // The label column scales with the text while the padding of 16 and the gap of 12 do
            // not: at scale 1.25 the label is 140 wide and the value starts at 16 + 140 + 12 =
            // 168.
            QCOMPARE(label.width(), qRound(112 * textScale));
            QCOMPARE(value.left(), 16 + qRound(112 * textScale) + 12);
            QCOMPARE(value.top(), label.top());
        } else {
            QCOMPARE(value.left(), 16);
            // QRect::bottom() is the last row inside the rectangle, so the first 1 steps past it
            // and the 2 is the gap.
            QCOMPARE(value.top(), label.bottom() + 1 + 2);
        }
        // right() is likewise inclusive: in a card 340 wide the value ends at 323.
        QCOMPARE(value.right(), width - 16 - 1);
        // the second row below the first, past its padding and the divider
        QVERIFY(labels.at(2)->geometry().top() >= std::max(label.bottom(), value.bottom()) + 1 + 12 + 1 + 12);
        QCOMPARE(card->height(), card->heightForWidth(width));
    }

    void aboutDialogOfASignedInTill() {
        tolvu::test::PosTill till(1);
        till.user = QJsonObject{{"displayName", "  Айгерим Сейткали "}};
        till.profile = QJsonObject{{"roleAssignments", QJsonArray{assigned(role("CASHIER", "Кассир")),
                                                                  assigned(role("BARISTA", "Бариста"))}}};
        till.signedIn();
        // The restaurant may arrive after the sign-in returns, and the branch row needs it.
        QTRY_VERIFY(till.controller->restaurant());

        Window window;
        window.show();
        tolvu::test::scopeIn(&window, tolvu::test::versionOnlyUpdate(QStringLiteral("0.1.0"), 3, &window));
        // The dialog is looked up straight after this call, while the task is kept and awaited
        // once the dialog has been closed.
        auto task = tolvu::showPosAbout(&window, till.controller.get());
        QWidget *dialog = findByKey(&window, QStringLiteral("aboutDialog"));
        QVERIFY(dialog);
        auto *card = dialog->findChild<KaldroAboutCard *>();
        QVERIFY(card);
        const KaldroStrings &t = KaldroStrings::of();
        // The display name is trimmed, and the role label is asked for with the number of roles,
        // here 2.
        QCOMPARE(card->shownRows(), (Rows{{t.aboutUser(), "Айгерим Сейткали"},
                                          {t.aboutRole(2), "Кассир, Бариста"},
                                          {t.branch(), "Абай"},
                                          {t.aboutVersion(), t.versionAndBuild("0.1.0", 3)}}));
        QTest::mouseClick(findByKeyIn(dialog, QStringLiteral("kaldroClose")), Qt::LeftButton);
        await(std::move(task));
        // Closing has to take the dialog off the window's route stack as well.
        QCOMPARE(RouteStack::of(&window)->openCount(), 0);
    }

    // The dialog has to open with no one signed in, and its card then has no rows.
    void aboutDialogBeforeSignIn() {
        tolvu::test::PosTill till(1);
        Window window;
        window.show();
        auto task = tolvu::showPosAbout(&window, till.controller.get());
        auto *card = findByKey(&window, QStringLiteral("aboutCard"));
        QVERIFY(card);
        // no cashier, roles or branch yet, and no update scope: nothing to show
        QCOMPARE(static_cast<KaldroAboutCard *>(card)->shownRows(), Rows{});
        // The dialog is closed first, then its task is awaited, so the task is finished before the
        // window and the till go out of scope.
        RouteStack::of(&window)->closeAll();
        await(std::move(task));
    }

private:
    // Outside the slots section, so Qt Test does not run it as a test.
    static QString aboutUser() { return kaldroStringsFor(u"ru").aboutUser(); }
};

QTEST_MAIN(TestAboutCard)
#include "test_about_card.moc"
