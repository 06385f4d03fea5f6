// The stop-list dialog against a signed-in till on the loopback server: the category states,
// the dish search, a dish stopped with a reason (and every button off while it goes), a
// modifier returned at once, a category's return cancelled; and the single-dish change.

#include "tests/support/await.h"
#include "tests/support/cafe_menu.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/ui/common/till_field.h"
#include "till/ui/order_entry/modifier_stops_dialog.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// The café menu with one variant's availability changed, as the server answers after a change.
QJsonObject menuWith(const QString &variantId, const QString &availability) {
    // Qt's JSON types are values, so toArray() and toObject() hand back copies. An edit deep in
    // the tree reaches the result only because each level is written back into its parent,
    // innermost first: variant, variants, product, products, category, categories. Leave out one
    // of these steps and the change is lost without an error.
    QJsonObject menu = cafeMenuJson();
    QJsonArray categories = menu.value("categories").toArray();
    for (qsizetype c = 0; c < categories.size(); ++c) {
        QJsonObject category = categories[c].toObject();
        QJsonArray products = category.value("products").toArray();
        for (qsizetype p = 0; p < products.size(); ++p) {
            QJsonObject product = products[p].toObject();
            QJsonArray variants = product.value("variants").toArray();
            for (qsizetype v = 0; v < variants.size(); ++v) {
                QJsonObject variant = variants[v].toObject();
                if (variant.value("id").toString() == variantId) {
                    variant.insert("availability", availability);
                    // The two fields move together: "STOP_LIST" gives sellable false, "ACTIVE"
                    // gives true. An id that matches no variant leaves the menu's content as it
                    // was.
                    variant.insert("sellable", availability == u"ACTIVE");
                }
                variants.replace(v, variant);
            }
            product.insert("variants", variants);
            products.replace(p, product);
        }
        category.insert("products", products);
        categories.replace(c, category);
    }
    menu.insert("categories", categories);
    return menu;
}

// The flag is shared by value, so the coroutine holds its own reference across the suspension; it
// turns true only once the awaited show() has finished.
QCoro::Task<void> openStops(QWidget *screen, PosController *controller, std::shared_ptr<bool> closed) {
    co_await ModifierStopsDialog::show(screen, controller);
    *closed = true;
}

// An empty optional means the change is still being asked or sent; a value, true or false, means
// the coroutine has finished. Tests wait for has_value() before they read the answer.
QCoro::Task<void> changeDish(QWidget *screen, PosController *controller, MenuVariantRef variant,
                             std::shared_ptr<std::optional<bool>> out) {
    *out = co_await changeDishStop(screen, controller, variant);
}

// Each test builds its own signed-in till and window, so stops, searches and recorded requests do
// not carry over between tests.
struct Fixture {
    Fixture() {
        till.signedIn(cafeMenuJson(), {QStringLiteral("order.create"), QStringLiteral("stoplist.manage")});
        tolvu::test::testTheme(&window);
        window.resize(1100, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void open() {
        // The coroutine runs up to its first suspension inside this call, and the wait below then
        // lets the event loop bring up the dialog. Lookups of the dialog's widgets belong after
        // open().
        task.emplace(openStops(&window, till.controller.get(), closed));
        QTRY_VERIFY(kaldro::findByKey(&window, "modifierStops"));
    }
    QWidget *key(const QString &k) const { return kaldro::findByKey(&window, k); }
    // False covers three cases alike: no widget under the key, a widget of another type, and a
    // button that is not active.
    bool active(const QString &k) const {
        auto *p = qobject_cast<kaldro::KaldroPressable *>(key(k));
        return p && p->isActive();
    }
    // The row must already exist, as its pointer is used unchecked. A row without a badge gives an
    // empty string, and with several badges the first one found counts.
    QString badgeOf(const QString &row) const {
        const auto badges = key(row)->findChildren<kaldro::StatusBadge *>();
        return badges.isEmpty() ? QString() : badges.first()->label()->text();
    }
    // Looks in the menu the controller holds now, so sign-in has to come first. An unknown id
    // gives an empty reference.
    MenuVariantRef variant(const QString &id) const {
        for (const MenuVariantRef &v : till.controller->catalogue().menu()->variants())
            if (v->id == id) return v;
        return {};
    }
    void typeReason(const QString &reason) {
        QTRY_VERIFY(key("reason"));
        qobject_cast<QLineEdit *>(key("reason"))->setText(reason);
        QTest::mouseClick(key("confirm"), Qt::LeftButton);
    }

    // Members are destroyed in reverse order, so the window and the dialogs under it go while the
    // till and its controller still exist. Keep the till declared before the window.
    PosTill till;
    QWidget window;
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
    // Optional because the single-dish test uses the fixture without opening the stop list.
    std::optional<QCoro::Task<void>> task;
};

}  // namespace

class TestModifierStops : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void categoriesAndDishSearch();
    void dishStoppedWithAReasonWhileEverythingWaits();
    void modifierReturnsAtOnceAndCategoryReturnCanBeCancelled();
    void singleDishChangeConfirmsAReturn();
};

void TestModifierStops::categoriesAndDishSearch() {
    Fixture f;
    f.open();
    const Strings &t = Strings::of();
    // Coffee: 14 variants, the cocoa stopped; breakfasts all on sale.
    QCOMPARE(f.badgeOf("categoryStop-coffee"), t.partlyStopped(1, 14));
    // A partly stopped category can go either way, so both buttons are there; one with nothing
    // stopped has nothing to return and lacks the second.
    QVERIFY(f.key("categoryStopOn-coffee") && f.key("categoryStopOff-coffee"));
    QCOMPARE(f.badgeOf("categoryStop-food"), t.onSale());
    QVERIFY(!f.key("categoryStopOff-food"));
    // Without a search the stopped dishes are listed; a search lists what it finds.
    QVERIFY(f.key("dishStop-cocoa-1"));
    QCOMPARE(f.badgeOf("dishStop-cocoa-1"), t.inStopList());
    auto *search = qobject_cast<QLineEdit *>(f.key("dishStopSearch"));
    QVERIFY(search);
    // the till's field, with its border and focus ring, of touch height
    QVERIFY(qobject_cast<TillInputBox *>(search->parentWidget()));
    QTRY_VERIFY(search->parentWidget()->height() >= kaldro::KaldroSizes::kMinTouchTarget);
    search->setText(QStringLiteral("ЛАТТЕ 0,4"));
    // Waiting for the match first means the two absence checks below look at the filtered list,
    // not the one before the search.
    QTRY_VERIFY(f.key("dishStop-latte-m"));
    QVERIFY(!f.key("dishStop-latte-s"));
    QVERIFY(!f.key("dishStop-cocoa-1"));
    // A query of spaces alone counts as no search, so the stopped cocoa is listed again.
    search->setText(QStringLiteral("   "));
    QTRY_VERIFY(f.key("dishStop-cocoa-1"));
    // Every modifier of the menu once, sorted by name.
    QVERIFY(f.key("modifierStop-milk-oat"));
    QCOMPARE(f.badgeOf("modifierStop-syrup-salted"), t.inStopList());
}

void TestModifierStops::dishStoppedWithAReasonWhileEverythingWaits() {
    Fixture f;
    f.open();
    // Espresso is on sale and so is not listed by default; the search brings up its row and
    // button.
    qobject_cast<QLineEdit *>(f.key("dishStopSearch"))->setText(QStringLiteral("эспрессо"));
    QTRY_VERIFY(f.key("dishStopToggle-espresso-1"));
    f.till.core.on("PUT", at("/product-variants/espresso-1/availability"),
                   [] {
                       // Held long enough to look at the dialog while the change goes.
                       FakeResponse slow = FakeResponse::json(QJsonObject{});
                       // The delay must outlast the checks made during the change, yet stay under
                       // the 5000 ms that QTRY macros wait by default, since the badge check below
                       // waits through it.
                       slow.headDelayMs = 2000;
                       return slow;
                   }());
    // The reply to the PUT is an empty object and carries no state; a menu fetched afterwards
    // shows espresso-1 as stopped. Both replies are set before the click that starts the exchange.
    f.till.core.on("GET", at("/menu"), FakeResponse::json(menuWith("espresso-1", "STOP_LIST")));
    QTest::mouseClick(f.key("dishStopToggle-espresso-1"), Qt::LeftButton);
    f.typeReason(QStringLiteral("сломалась кофемашина"));
    // While the change goes, no stop or return button acts; the search stays usable.
    QTRY_VERIFY(!f.till.core.requestsTo("PUT", at("/product-variants/espresso-1/availability")).isEmpty());
    QVERIFY(!f.active("categoryStopOn-coffee"));
    QVERIFY(!f.active("modifierStopToggle-milk-oat"));
    QVERIFY(f.key("dishStopSearch")->isEnabled());
    QTRY_COMPARE(f.badgeOf("dishStop-espresso-1"), Strings::of().inStopList());
    QTRY_VERIFY(f.active("modifierStopToggle-milk-oat"));
    const auto puts = f.till.core.requestsTo("PUT", at("/product-variants/espresso-1/availability"));
    QCOMPARE(puts.size(), 1);
    // The whole body is compared, so an extra or missing field fails as well as a wrong value.
    QCOMPARE(puts.first().json(), (QJsonObject{{"restaurantId", "r-1"},
                                               {"status", "STOP_LIST"},
                                               {"reason", "сломалась кофемашина"}}));
}

void TestModifierStops::modifierReturnsAtOnceAndCategoryReturnCanBeCancelled() {
    Fixture f;
    f.open();
    f.till.core.on("PUT", at("/modifiers/syrup-salted/availability"), FakeResponse::json(QJsonObject{}));
    QTest::mouseClick(f.key("modifierStopToggle-syrup-salted"), Qt::LeftButton);
    QTRY_COMPARE(f.till.core.requestsTo("PUT", at("/modifiers/syrup-salted/availability")).size(), 1);
    // A return carries no reason field, unlike a stop, and no reason prompt appears for it.
    QCOMPARE(f.till.core.requestsTo("PUT", at("/modifiers/syrup-salted/availability")).first().json(),
             (QJsonObject{{"restaurantId", "r-1"}, {"status", "ACTIVE"}}));
    QVERIFY(!f.key("reason"));

    // A category's return asks first; "back" sends nothing.
    QTRY_VERIFY(f.active("categoryStopOff-coffee"));
    QTest::mouseClick(f.key("categoryStopOff-coffee"), Qt::LeftButton);
    QTRY_VERIFY(f.key("categoryBackConfirm"));
    QTest::mouseClick(f.key("confirmBack"), Qt::LeftButton);
    QTRY_VERIFY(!f.key("categoryBackConfirm"));
    // Checked after the confirmation has gone, when the cancelled choice has been handled.
    QVERIFY(f.till.core.requestsTo("PUT", at("/menu-categories/coffee/availability")).isEmpty());
    // The dialog closes with its close button.
    QTest::mouseClick(f.key("kaldroClose"), Qt::LeftButton);
    QTRY_VERIFY(*f.closed);
}

void TestModifierStops::singleDishChangeConfirmsAReturn() {
    Fixture f;
    f.till.core.on("PUT", at("/product-variants/cocoa-1/availability"), FakeResponse::json(QJsonObject{}));
    auto result = std::make_shared<std::optional<bool>>();
    // The same call serves both directions: the stopped cocoa-1 leads to a return confirmation,
    // while latte-s, which is on sale, leads to the reason prompt further down.
    auto task = changeDish(&f.window, f.till.controller.get(), f.variant("cocoa-1"), result);
    QTRY_VERIFY(f.key("dishBackConfirm"));
    QTest::mouseClick(f.key("dishBackConfirm"), Qt::LeftButton);
    QTRY_VERIFY(result->has_value());
    // The first star goes through the shared pointer and the second through the optional, which
    // must hold a value by then.
    QCOMPARE(**result, true);
    QCOMPARE(f.till.core.requestsTo("PUT", at("/product-variants/cocoa-1/availability")).first().json(),
             (QJsonObject{{"restaurantId", "r-1"}, {"status", "ACTIVE"}}));

    // A stop without a reason sends nothing and gives false.
    auto second = std::make_shared<std::optional<bool>>();
    auto task2 = changeDish(&f.window, f.till.controller.get(), f.variant("latte-s"), second);
    QTRY_VERIFY(f.key("reason"));
    QTest::mouseClick(f.key("back"), Qt::LeftButton);
    QTRY_VERIFY(second->has_value());
    // False here is an answer, not a pending state: backing out finishes the coroutine with no
    // change made.
    QCOMPARE(**second, false);
    QVERIFY(f.till.core.requestsTo("PUT", at("/product-variants/latte-s/availability")).isEmpty());
}

QTEST_MAIN(TestModifierStops)
#include "test_modifier_stops.moc"
