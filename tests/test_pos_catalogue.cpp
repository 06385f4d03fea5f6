// PosController's catalogue against a real HTTP server on loopback: the menu and its quiet
// refresh, popular products, payment methods and types, branch settings, the site-accept mode,
// stop lists, and the realtime events that reload the menu and the settings.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/pos_till.h"
#include "till/api/core_api.h"
#include "till/core/exceptions.h"
#include "till/state/pos_controller.h"
#include "till/core/settings_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeRealtime;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

// Entries of extra go in after the categories, and QJsonObject::insert replaces an existing key,
// so an extra "categories" would win over the first argument.
QJsonObject menuWith(const QJsonArray &categories, const QJsonObject &extra = {}) {
    QJsonObject out{{"categories", categories}};
    for (auto it = extra.begin(); it != extra.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

// Name and empty product list are fixed, so the tests tell one menu from another by the number of
// categories or by their ids.
QJsonObject category(const char *id) { return QJsonObject{{"id", id}, {"name", "Супы"}, {"products", QJsonArray{}}}; }

// The mode matters as much as the code: entries in CALLBACK mode are expected to drop out of the
// till's own methods.
QJsonObject method(const char *code, const char *mode) { return QJsonObject{{"method", code}, {"mode", mode}}; }

// The id doubles as the display name, and the method is CARD whatever the kind, so the checks can
// turn on kind and mode alone.
QJsonObject type(const char *id, const char *kind, const char *mode) {
    return QJsonObject{{"id", id}, {"displayName", id}, {"kind", kind}, {"method", "CARD"}, {"mode", mode}};
}

using Till = tolvu::test::PosTill;

}  // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, where there is one. A test builds its own Till, so fake answers, request counts and
// sign-in do not carry over to the next. The usual course is to set an answer on the fake core,
// sign in or call a refresh, then check both the catalogue's state and the requests that the core
// recorded.
class TestPosCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuRefreshSkipsUnchangedText();
    void menuFailures();
    void newerMenuRequestWins();
    void paymentMethods_data();
    void paymentMethods();
    void aggregatorTypesOnlyForTheirOrders();
    void branchSwitches_data();
    void branchSwitches();
    void siteAccept();
    void stopLists_data();
    void stopLists();
    void realtimeUrl_data();
    void realtimeUrl();
    void eventsReloadAfterQuiet();
};

void TestPosCatalogue::menuRefreshSkipsUnchangedText() {
    Till till;
    // Has to be in place before signedIn, because the opening is what reads the popular list. The
    // ids come as p2, p1 and are expected back in that order, so sorting them would fail the test.
    till.core.on("GET", at("/menu/popular"),
                 FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"productId", "p2"}},
                                                                     QJsonObject{{"productId", "p1"}}}}}));
    const QJsonObject first = menuWith({category("c1")});
    till.signedIn(first);
    const RecordedRequest opening = till.core.requestsTo("GET", at("/menu")).first();
    QCOMPARE(opening.query().queryItemValue("restaurantId"), QStringLiteral("r-1"));
    QCOMPARE(opening.query().queryItemValue("channel"), QStringLiteral("POS"));
    QVERIFY(till.controller->catalogue().menu());
    QCOMPARE(till.controller->catalogue().menu()->categories().size(), 1);
    // Popular products may arrive after signedIn has returned, hence the retry. Waiting here also
    // keeps that late answer out of the period in which the spy below counts signals.
    QTRY_COMPARE(till.controller->catalogue().popular(), (QStringList{"p2", "p1"}));
    const std::optional<QString> text = till.controller->catalogue().menuText();
    QVERIFY(text);

    // the same answer again: asked, but neither read nor announced
    QSignalSpy changed(&till.controller->catalogue(), &CatalogueArea::changed);
    await(till.controller->catalogue().refreshMenu());
    // One request from the opening plus one from the refresh: the saving is in reading and
    // announcing the answer, not in asking for it.
    QCOMPARE(till.core.requestsTo("GET", at("/menu")).size(), 2);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(till.controller->catalogue().menuText(), text);

    // a changed answer replaces the menu once
    till.core.on("GET", at("/menu"), FakeResponse::json(menuWith({category("c1"), category("c2")})));
    await(till.controller->catalogue().refreshMenu());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(till.controller->catalogue().menu()->categories().size(), 2);
    QVERIFY(till.controller->catalogue().menuText() != text);
    // Compares addresses, not contents: the sale menu has to be the very menu held by the
    // catalogue, and an equal copy would not pass.
    QCOMPARE(till.controller->catalogue().saleMenu(), &*till.controller->catalogue().menu());
}

// Menus are read off the UI thread, so answers may come back in any order: the menu of the
// later request stays, whichever answer lands last.
void TestPosCatalogue::newerMenuRequestWins() {
    Till till;
    till.signedIn(menuWith({category("c1")}));
    // Counts only the requests made after sign-in, since the handler is installed after the
    // opening has read its menu. Request 1 gets "old" with a delay, and later ones get the two new
    // categories at once.
    int asked = 0;
    till.core.onHandler("GET", at("/menu"), [&asked](const RecordedRequest &) {
        if (++asked > 1) return FakeResponse::json(menuWith({category("new1"), category("new2")}));
        FakeResponse older = FakeResponse::json(menuWith({category("old")}));
        older.headDelayMs = 300;  // lands after the newer answer, as a rule
        return older;
    });
    const qsizetype before = till.core.requestsTo("GET", at("/menu")).size();
    // A QCoro task starts running when it is called, so the request goes out here although the
    // task is awaited only further down.
    QCoro::Task<void> first = till.controller->catalogue().refreshMenu();
    // The second refresh may start only once the core has received the first. Otherwise the two
    // could arrive swapped, and the handler would give the "old" menu to the later request.
    QTRY_COMPARE(till.core.requestsTo("GET", at("/menu")).size(), before + 1);
    QCoro::Task<void> second = till.controller->catalogue().refreshMenu();
    await(std::move(second));
    // The older answer must have been dealt with before the checks. Without this wait they would
    // run while it is still delayed and would pass even if it went on to overwrite the newer menu.
    await(std::move(first));
    QCOMPARE(till.controller->catalogue().menu()->categories().size(), 2);
    // The count alone shows that two categories are held; the id shows that they came from the
    // second request.
    QCOMPARE(till.controller->catalogue().menu()->categories().first().id, QStringLiteral("new1"));
}

void TestPosCatalogue::menuFailures() {
    Till till;
    till.signedIn(menuWith({category("c1")}));
    const std::optional<QString> text = till.controller->catalogue().menuText();
    QSignalSpy changed(&till.controller->catalogue(), &CatalogueArea::changed);
    // Three ways to fail: an HTTP 500 with an error body, a 200 whose body is an array instead of
    // an object, and a well-formed object whose category has a number for its id.
    for (const FakeResponse &bad :
         {FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "X"}}}}, 500), FakeResponse::json(200, "[]"),
          FakeResponse::json(QJsonObject{{"categories", QJsonArray{QJsonObject{{"id", 5}}}}})}) {
        till.core.on("GET", at("/menu"), bad);
        // the quiet refresh swallows it; the forced reload passes it on; neither changes the menu
        await(till.controller->catalogue().refreshMenu());
        // Declared inside the loop so that a throw for one bad answer cannot stand in for a
        // missing throw on the next.
        bool threw = false;
        try {
            await(till.controller->catalogue().reloadMenu());
        } catch (const TillException &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(till.controller->catalogue().menuText(), text);
        QCOMPARE(till.controller->catalogue().menu()->categories().size(), 1);
    }
    // Covers the whole loop: three quiet refreshes and three forced reloads, and not one signal
    // that the catalogue changed.
    QCOMPARE(changed.size(), 0);

    // signing out empties the menu, and a reload answered after it does not bring it back
    FakeResponse late = FakeResponse::json(menuWith({category("c9")}));
    // The delay leaves time for the logout to run while the menu answer is still on its way.
    late.headDelayMs = 100;
    till.core.on("GET", at("/menu"), late);
    till.core.on("POST", at("/auth/logout"), FakeResponse::empty());
    // Started but not yet awaited, so that the sign-out can overtake it.
    QCoro::Task<void> reload = till.controller->catalogue().reloadMenu();
    // The eighth menu request is this reload: 1 from the opening, 3 × 2 from the loop above, then
    // 1. Waiting for it makes sure the request was sent while still signed in; otherwise the
    // logout could come first and the late answer would not be tested.
    QTRY_COMPARE(till.core.requestsTo("GET", at("/menu")).size(), 8);
    await(till.controller->session().logout());
    QVERIFY(!till.controller->catalogue().menu());
    // There is no try around this, so a reload overtaken by a logout has to end quietly, unlike
    // one that is started after the logout.
    await(std::move(reload));
    QVERIFY(!till.controller->catalogue().menu());
    QVERIFY(!till.controller->catalogue().menuText());
    QVERIFY(!till.controller->catalogue().saleMenu());
    bool threw = false;
    try {
        // With nobody signed in, a forced reload is refused with StateError; it does not return as
        // if it had worked.
        await(till.controller->catalogue().reloadMenu());
    } catch (const StateError &) {
        threw = true;
    }
    QVERIFY(threw);
}

void TestPosCatalogue::paymentMethods_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("courier");
    QTest::addColumn<int>("types");
    QTest::addColumn<int>("offered");
    // KASPI is in CALLBACK mode, so of these three methods CASH and CARD remain, in the order the
    // server gave them.
    const QJsonArray items{method("CASH", "IMMEDIATE"), method("KASPI", "CALLBACK"), method("CARD", "IMMEDIATE")};
    // The courier list is taken as sent. All three types are kept, but t2 is in CALLBACK mode and
    // is not offered, which gives 3 and 2. The aggregator type t3 still counts as offered here.
    QTest::newRow("types and couriers given")
        << QJsonObject{{"items", items},
                       {"courier", QJsonArray{"CASH"}},
                       {"types", QJsonArray{type("t1", "CARD", "IMMEDIATE"), type("t2", "ONLINE", "CALLBACK"),
                                            type("t3", "AGGREGATOR", "IMMEDIATE")}}}
        << QStringList{"CASH", "CARD"} << QStringList{"CASH"} << 3 << 2;
    // With no "courier" key, couriers get both remaining methods. With no "types" key, a type is
    // made for each remaining method, so CASH and CARD give 2 types, both of them offered.
    QTest::newRow("one type per method, couriers take them all")
        << QJsonObject{{"items", items}} << QStringList{"CASH", "CARD"} << QStringList{"CASH", "CARD"} << 2 << 2;
}

void TestPosCatalogue::paymentMethods() {
    QFETCH(QJsonObject, answer);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, courier);
    QFETCH(int, types);
    QFETCH(int, offered);
    Till till;
    till.signedIn();
    // Set after signedIn, so what is checked below can only come from refreshSettings, not from
    // the opening.
    till.core.on("GET", at("/payment-methods"), FakeResponse::json(answer));
    till.core.on("GET", at("/aggregators"),
                 FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"code", "GLOVO"}, {"title", "Glovo"}}}}}));
    till.core.on("GET", at("/restaurants/r-1/settings"), FakeResponse::json(QJsonObject{{"cashSlipPrint", true}}));
    QSignalSpy changed(&till.controller->catalogue(), &CatalogueArea::changed);
    await(till.controller->catalogue().refreshSettings());
    // A lower bound, because one settings refresh reads several answers and the number of signals
    // it takes to announce them is not fixed here.
    QVERIFY(changed.size() >= 1);
    // last() picks the request made by the refresh, in case the opening has already asked for the
    // same path.
    QCOMPARE(till.core.requestsTo("GET", at("/payment-methods")).last().query().queryItemValue("restaurantId"),
             QStringLiteral("r-1"));
    QStringList got;
    for (const PaymentMethod &m : till.controller->catalogue().paymentMethods()) got.append(m.method);
    QCOMPARE(got, methods);
    QCOMPARE(till.controller->catalogue().courierMethods(), courier);
    QCOMPARE(till.controller->catalogue().paymentTypes().size(), types);
    QCOMPARE(till.controller->catalogue().offeredPaymentTypes().size(), offered);
    for (const PaymentType &t : till.controller->catalogue().offeredPaymentTypes()) QVERIFY(t.mode != u"CALLBACK");
    // no aggregator-only rule yet: every offered type, for any order
    QCOMPARE(till.controller->catalogue().paymentTypesFor(std::nullopt).size(), offered);
    // the rest of the settings refresh
    QCOMPARE(till.core.requestsTo("GET", at("/aggregators")).last().query().queryItemValue("till"), QStringLiteral("true"));
    QCOMPARE(till.controller->catalogue().aggregators().size(), 1);
    // Comes from the branch settings answer, which shows that refreshSettings reads the branch as
    // well as the payment methods and aggregators.
    QVERIFY(till.controller->catalogue().cashSlipPrint());
}

void TestPosCatalogue::aggregatorTypesOnlyForTheirOrders() {
    Till till;
    // The rule arrives with the shift answer, so it must be set before signedIn reads the shift.
    till.shiftAnswer = FakeResponse::json(QJsonObject{{"aggregatorPaymentOrdersOnly", true}});
    till.signedIn();
    till.core.on("GET", at("/payment-methods"),
                 FakeResponse::json(QJsonObject{
                     {"items", QJsonArray{method("CARD", "IMMEDIATE")}},
                     {"types", QJsonArray{type("t1", "CARD", "IMMEDIATE"), type("t3", "AGGREGATOR", "IMMEDIATE")}}}));
    await(till.controller->catalogue().refreshSettings());
    QVERIFY(till.controller->till().aggregatorPaymentOrdersOnly());
    // A type's id is optional; a missing one becomes an empty string, which shows up as a mismatch
    // in the comparison instead of being skipped.
    const auto ids = [](const QList<PaymentType> &types) {
        QStringList out;
        for (const PaymentType &t : types) out.append(t.id.value_or(QString()));
        return out;
    };
    Order own;
    own.source = QStringLiteral("POS");
    Order aggregators;
    aggregators.source = QStringLiteral("AGGREGATOR");
    // With the rule on, t3 is hidden both when there is no order and when the order's source is
    // POS. An AGGREGATOR order gets t1 as well as t3: the rule keeps aggregator types away from
    // other orders but does not limit aggregator orders to them.
    QCOMPARE(ids(till.controller->catalogue().paymentTypesFor(std::nullopt)), QStringList{"t1"});
    QCOMPARE(ids(till.controller->catalogue().paymentTypesFor(own)), QStringList{"t1"});
    QCOMPARE(ids(till.controller->catalogue().paymentTypesFor(aggregators)), (QStringList{"t1", "t3"}));
}

void TestPosCatalogue::branchSwitches_data() {
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<bool>("printOnly");
    QTest::addColumn<bool>("cashSlip");
    QTest::newRow("print only") << QJsonObject{{"kitchenMode", "PRINT_ONLY"}} << true << false;
    QTest::newRow("mixed") << QJsonObject{{"kitchenMode", "MIXED"}, {"cashSlipPrint", true}} << true << true;
    // SCREEN alone does not make a branch print-only, but together with orderReadyBy set to TILL
    // it does.
    QTest::newRow("ready at the till") << QJsonObject{{"kitchenMode", "SCREEN"}, {"orderReadyBy", "TILL"}} << true << false;
    // The cash slip needs a JSON true: the string "true" leaves the switch off.
    QTest::newRow("kitchen screen") << QJsonObject{{"kitchenMode", "SCREEN"}, {"cashSlipPrint", "true"}} << false << false;
}

void TestPosCatalogue::branchSwitches() {
    QFETCH(QJsonObject, settings);
    QFETCH(bool, printOnly);
    QFETCH(bool, cashSlip);
    Till till;
    till.signedIn();
    // the opening read nothing: no settings, both switches off
    QVERIFY(!till.controller->catalogue().settings());
    QVERIFY(!till.controller->catalogue().printOnly());
    till.core.on("GET", at("/restaurants/r-1/settings"), FakeResponse::json(settings));
    await(till.controller->catalogue().refreshBranch());
    // The settings are kept as the server sent them, whole, alongside the two switches worked out
    // from them.
    QCOMPARE(till.controller->catalogue().settings(), std::optional<QJsonObject>(settings));
    QCOMPARE(till.controller->catalogue().printOnly(), printOnly);
    QCOMPARE(till.controller->catalogue().cashSlipPrint(), cashSlip);
    // a failed read keeps them
    till.core.on("GET", at("/restaurants/r-1/settings"), FakeResponse::json(200, "[]"));
    // The body is an array where an object is expected. The refresh must swallow that, as a throw
    // would escape the test, and must leave the last good settings in place.
    await(till.controller->catalogue().refreshBranch());
    QCOMPARE(till.controller->catalogue().settings(), std::optional<QJsonObject>(settings));
}

void TestPosCatalogue::siteAccept() {
    Till till;
    // The opening reads this mode, so the answer has to be ready before signedIn.
    till.core.on("GET", at("/restaurants/r-1/site-accept-mode"),
                 FakeResponse::json(QJsonObject{{"manual", true}, {"canChange", true}}));
    till.signedIn();
    QCOMPARE(till.controller->catalogue().siteManual(), std::optional<bool>(true));
    // The answer did not name a limit, so the default of 5 minutes applies.
    QCOMPARE(till.controller->catalogue().lateAfterMinutes(), 5);
    QVERIFY(till.controller->catalogue().canChangeSiteAccept());

    till.core.on("GET", at("/restaurants/r-1/site-accept-mode"),
                 FakeResponse::json(QJsonObject{{"lateAfterMinutes", 12.7}, {"canChange", "yes"}}));
    await(till.controller->catalogue().refreshSiteAccept());
    // An answer without "manual" makes the mode unknown; the earlier true is not carried over.
    QCOMPARE(till.controller->catalogue().siteManual(), std::nullopt);
    // The fraction is cut off, not rounded: 12.7 becomes 12, where rounding would give 13.
    QCOMPARE(till.controller->catalogue().lateAfterMinutes(), 12);
    // As with the cash slip, only a JSON true counts, so the string "yes" does not grant the right
    // to change the mode.
    QVERIFY(!till.controller->catalogue().canChangeSiteAccept());

    // the server may refuse the switch: the answer decides
    till.core.on("PUT", at("/restaurants/r-1/site-accept-mode"), FakeResponse::json(QJsonObject{{"manual", false}}));
    // Watches the controller and not the catalogue, because the busy flag belongs to the
    // controller.
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    // Asks for true and is told false. The result and the stored mode both follow the server's
    // answer, not the request.
    QVERIFY(!await(till.controller->catalogue().setSiteManual(true)));
    QCOMPARE(till.core.requestsTo("PUT", at("/restaurants/r-1/site-accept-mode")).last().json(),
             (QJsonObject{{"manual", true}}));
    QCOMPARE(till.controller->catalogue().siteManual(), std::optional<bool>(false));
    // The reply to the switch names no limit, and the 12 read earlier stays; it does not fall back
    // to 5.
    QCOMPARE(till.controller->catalogue().lateAfterMinutes(), 12);
    QVERIFY(!till.controller->busy());
    QVERIFY(changed.size() >= 2);  // busy raised, then lowered

    till.core.on("PUT", at("/restaurants/r-1/site-accept-mode"), FakeResponse::json(QJsonObject{{"manual", true}}));
    // The same request as before, this time confirmed by the server, so the result is true.
    QVERIFY(await(till.controller->catalogue().setSiteManual(true)));
}

void TestPosCatalogue::stopLists_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<int>("count");
    // The id used by the test is "v 1"; its space must be sent as %20 for the request to match
    // this path.
    QTest::newRow("dish") << "dish" << "/product-variants/v%201/availability" << QJsonObject{} << 0;
    QTest::newRow("category, three changed")
        << "category" << "/menu-categories/v%201/availability"
        << QJsonObject{{"changed", QJsonArray{"a", "b", "c"}}} << 3;
    // "changed" is a number here, not a list. The count is the length of the list, so this gives
    // 0, not 3.
    QTest::newRow("category, no list") << "category" << "/menu-categories/v%201/availability"
                                       << QJsonObject{{"changed", 3}} << 0;
    QTest::newRow("modifier") << "modifier" << "/modifiers/v%201/availability" << QJsonObject{} << 0;
}

void TestPosCatalogue::stopLists() {
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QJsonObject, answer);
    QFETCH(int, count);
    Till till;
    till.signedIn();
    // Hides which of the three calls a row needs. Only the category call reports a count; the dish
    // and modifier branches fall through to the fixed 0, which is why their rows expect 0.
    const auto run = [&](std::optional<QString> reason, bool stop) {
        const QString id = QStringLiteral("v 1");
        if (kind == u"dish") await(till.controller->catalogue().setDishStop(id, reason, stop));
        if (kind == u"modifier") await(till.controller->catalogue().setModifierStop(id, reason, stop));
        if (kind == u"category") return await(till.controller->catalogue().setCategoryStop(id, reason, stop));
        return 0;
    };
    till.core.on("PUT", at(path), FakeResponse::json(answer));
    // Menu requests are counted from here, so those made by the opening do not matter.
    const qsizetype menus = till.core.requestsTo("GET", at("/menu")).size();
    QCOMPARE(run(QStringLiteral("нет курицы"), true), count);
    QCOMPARE(till.core.requestsTo("PUT", at(path)).last().json(),
             (QJsonObject{{"restaurantId", "r-1"}, {"status", "STOP_LIST"}, {"reason", "нет курицы"}}));
    // An accepted change is followed by exactly one menu reload, already requested by the time the
    // call returns.
    QCOMPARE(till.core.requestsTo("GET", at("/menu")).size(), menus + 1);
    run(std::nullopt, false);
    // Lifting a stop sends status ACTIVE and leaves the reason key out altogether; the exact
    // comparison would fail on an empty or null reason.
    QCOMPARE(till.core.requestsTo("PUT", at(path)).last().json(), (QJsonObject{{"restaurantId", "r-1"}, {"status", "ACTIVE"}}));

    // a refused change is not followed by a reload
    till.core.on("PUT", at(path), FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "X"}}}}, 409));
    bool threw = false;
    try {
        run(std::nullopt, true);
    } catch (const ApiException &) {
        threw = true;
    }
    QVERIFY(threw);
    // Two more than at the start, one for each accepted change; the refused one added none.
    QCOMPARE(till.core.requestsTo("GET", at("/menu")).size(), menus + 2);
}

void TestPosCatalogue::realtimeUrl_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("realtime");
    // https becomes wss, while the port and the path stay and "/realtime" is added at the end.
    QTest::newRow("tls") << "https://core.example.kz:8443/api/v1" << "wss://core.example.kz:8443/api/v1/realtime";
    // The trailing slash must not turn into a double one, "/realtime" goes before the query, and
    // the plus sign in the query must come through unchanged.
    QTest::newRow("plain, query kept") << "http://10.0.0.5:8080/api/v1/?branch=a+b"
                                       << "ws://10.0.0.5:8080/api/v1/realtime?branch=a+b";
    QTest::newRow("no path") << "https://core.example.kz" << "wss://core.example.kz/realtime";
}

void TestPosCatalogue::realtimeUrl() {
    QFETCH(QString, server);
    QFETCH(QString, realtime);
    QCOMPARE(CatalogueArea::realtimeUrl(server).toString(), realtime);
}

void TestPosCatalogue::eventsReloadAfterQuiet() {
    Till till(4);  // quiet 75 ms, reconnect after 1.25 s
    FakeRealtime stream;
    QVERIFY(stream.listen());
    till.signedIn();
    // the opening tried the central server's address; it is not a stream there, so it waits
    QTRY_VERIFY(!till.core.requestsTo("GET", at("/realtime")).isEmpty());
    // The address may be switched only once the client is waiting to reconnect: the next attempt
    // then picks up the new address.
    QTRY_VERIFY(till.controller->catalogue().eventsReconnecting());
    // a reconnect follows the client's address
    QSignalSpy connected(&stream, &FakeRealtime::clientConnected);
    till.client->setServerUrl(stream.url().toString());
    // The longer limit leaves room for the reconnect delay of 1.25 s before the new attempt.
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, 5000);
    // The same client address serves the ordinary requests, so it goes back to the fake core once
    // the stream is open; the reloads counted below would otherwise go to the stream server. The
    // open stream has to survive the change.
    till.client->setServerUrl(till.central());
    QTRY_VERIFY(till.controller->catalogue().eventsListening());

    // The defaults make an event the till should accept; the second and third arguments spoil the
    // branch or the message type.
    const auto event = [](const char *name, const char *restaurant = "r-1", const char *kind = "event") {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", kind}, {"restaurantId", restaurant}, {"event", name}})
                                     .toJson(QJsonDocument::Compact));
    };
    const qsizetype menus = till.core.requestsTo("GET", at("/menu")).size();
    // Payment methods stand in for the whole settings refresh, which asks for them each time.
    const qsizetype settings = till.core.requestsTo("GET", at("/payment-methods")).size();
    // ignored: another branch, not an event, an event of no group
    stream.send(event("PriceChanged", "r-2"));
    stream.send(event("PriceChanged", "r-1", "hello"));
    stream.send(event("OrderCreated"));
    // Twice the quiet period of 75 ms, so a reload wrongly set off by these three messages would
    // have been sent by now.
    QTest::qWait(150);
    QCOMPARE(till.core.requestsTo("GET", at("/menu")).size(), menus);

    // Events come 25 ms apart, well inside the 75 ms quiet period, yet the burst lasts about 125
    // ms. Each event has to restart the wait: a timer running from the first one alone would
    // reload in mid-burst and ask for the menu again afterwards.
    for (int i = 0; i < 5; ++i) {
        stream.send(event("PriceChanged"));
        QTest::qWait(25);
    }
    stream.send(event("HoursChanged"));
    QTRY_COMPARE(till.core.requestsTo("GET", at("/menu")).size(), menus + 1);
    QTRY_COMPARE(till.core.requestsTo("GET", at("/payment-methods")).size(), settings + 1);
    // The retries above pass as soon as the first reload arrives. This wait gives a second,
    // unwanted one time to show up before the counts are compared again.
    QTest::qWait(150);
    QCOMPARE(till.core.requestsTo("GET", at("/menu")).size(), menus + 1);
    QCOMPARE(till.core.requestsTo("GET", at("/payment-methods")).size(), settings + 1);

    // a lost stream is reopened
    stream.closeAll();
    QTRY_VERIFY(till.controller->catalogue().eventsReconnecting());
    // The same detour as before: point the client at the stream while it waits, then back to the
    // core once connected.
    till.client->setServerUrl(stream.url().toString());
    // The spy has been counting since the first connection, so the reopened stream is number 2.
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 5000);
    till.client->setServerUrl(till.central());
}

// Runs the tests under QCoreApplication: the loopback servers and timers need an event loop, but
// no display. The .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestPosCatalogue)
#include "test_pos_catalogue.moc"
