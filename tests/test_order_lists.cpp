// Order rows, preorders, unfinished orders, the delivery map and its points, address
// suggestions and the two reason lists.

#include "tests/support/json_mutation.h"
#include "till/core/instant.h"
#include "till/models/order_lists.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// A complete order row: the optional members are filled in too, so tests can break or drop one
// member at a time and know the rest still reads. Amounts travel as text with two decimals, as in
// "2500.00".
const QByteArray kSummary = R"({
  "id": "o1", "number": 17, "status": "COOKING", "orderType": "PICKUP", "total": "2500.00",
  "paymentStatus": "PAID", "source": "APP", "aggregatorManual": true, "aggregator": "WOLT",
  "aggregatorTitle": "Wolt", "aggregatorOrderNo": "W-9",
  "awaitingAcceptSince": "2025-03-01T04:00:00Z", "openedAtTill": "2025-03-01T04:02:00Z",
  "intendedPaymentMethod": "CASH", "cashChangeFrom": "5000", "comment": "Без звонка",
  "customerPhone": "+77010000000", "itemCount": 3, "createdAt": "2025-03-01T03:59:00Z",
  "stage": "IN_KITCHEN", "training": true, "stations": [{"name": "Гриль", "ready": 0, "total": 2}],
  "paymentTypeIds": ["pt1", "pt2"], "timing": "PREORDER", "dueAt": "2025-03-01T06:00:00Z",
  "preorderStartAt": "2025-03-01T05:30:00Z"
})";

// The second item leaves out "modifiers" on purpose, to show that it reads as an empty list, while
// the first carries two. An amount of "0.00" is a real value here, not a missing one.
const QByteArray kPreorder = R"({
  "orderId": "o2", "number": 5, "orderType": "DELIVERY", "status": "SCHEDULED",
  "promisedAt": "2025-03-01T08:00:00Z", "targetReadyAt": "2025-03-01T07:40:00Z",
  "releaseAt": "2025-03-01T07:10:00Z", "releasedAt": "2025-03-01T07:11:00Z", "late": true, "training": true,
  "paymentTiming": "PREPAID", "due": "0.00", "total": "9000.00", "day": "2025-03-01", "source": "WEB",
  "customerName": "Айдар", "customerPhone": "+77010000000",
  "items": [{"name": "Плов", "qty": 2, "modifiers": ["Без лука", "Острый"]}, {"name": "Чай", "qty": 1}],
  "startsSoon": true, "startsInMinutes": 25
})";

// canComplete and canCancel hold opposite values, so a reader that mixed up the two would be
// caught.
const QByteArray kUnfinished = R"({
  "orderId": "o3", "number": 88, "day": "2025-02-28", "orderType": "DINE_IN", "status": "COOKING",
  "total": "1200.00", "due": "200.00", "canComplete": true, "canCancel": false, "training": true
})";

// Zone z1 appears twice with different names and fees, which zonesKeepTheirFirstPlace relies on.
// The crs differs from the default that the reader falls back to, so a reader that ignored the
// member would show. Polygon points are pairs with latitude first.
const QByteArray kMap = R"({
  "center": {"lat": 43.238, "lng": 76.945},
  "tiles": {"urlTemplate": "https://{s}.tiles.example/{z}/{x}/{y}.png", "subdomains": ["a", "b"],
            "attribution": "© карта", "crs": "EPSG:3395"},
  "geoProvider": "DEMO",
  "zones": [{"id": "z1", "name": "Центр", "fee": "500.00"}, {"id": "z2", "name": "Север", "fee": "900.00"},
            {"id": "z1", "name": "Центр новый", "fee": "600.00"}],
  "areas": [{"zoneId": "z1", "polygon": [[43.20, 76.85], [43.30, 76.95]]},
            {"zoneId": "z2", "polygon": [[43.25, 77.05]]}]
})";

// The last candidate has the whole number 77 as its longitude, so the full read also covers a
// coordinate written without decimals.
const QByteArray kSuggestion = R"({
  "text": "Абая 1, Алматы", "street": "Абая", "house": "1", "point": {"lat": 43.2, "lng": 76.9},
  "zone": {"id": "z1", "name": "Центр", "fee": "500.00"}, "source": "ADDRESS_BASE", "marks": 4,
  "confirm": {"candidates": [{"lat": 43.2, "lng": 76.9}, {"lat": 43.3, "lng": 77}]}
})";

// Maps the record name used in the data rows to a call of that record's reader. The lambdas drop
// the value read, because these rows ask only which member a read fails on. A new record needs an
// entry here before readers() can run its rows.
const QHash<QString, std::function<void(const QJsonObject &)>> &readerTable() {
    static const QHash<QString, std::function<void(const QJsonObject &)>> table{
        {"OrderSummary", [](const QJsonObject &o) { OrderSummary::fromJson(o); }},
        {"Preorder", [](const QJsonObject &o) { Preorder::fromJson(o); }},
        {"UnfinishedOrder", [](const QJsonObject &o) { UnfinishedOrder::fromJson(o); }},
        {"DeliveryMap", [](const QJsonObject &o) { DeliveryMap::fromJson(o); }},
        {"AddressSuggestion", [](const QJsonObject &o) { AddressSuggestion::fromJson(o); }},
        {"CancelReason", [](const QJsonObject &o) { CancelReason::fromJson(o); }},
        {"DeliveryReason", [](const QJsonObject &o) { DeliveryReason::fromJson(o); }},
    };
    return table;
}

// Dereferences the parse result without checking it, so the text must be a valid instant. Use it
// for literals in the tests, not for input under test.
QDateTime at(const char *text) {
    return *parseInstant(QString::fromLatin1(text));
}

// Puts other areas into kMap and leaves its remaining members valid, so only the areas vary.
// jsonObject yields an object and an array cannot stand at its top, so the text is wrapped first:
// "[]" becomes {"a":[]} and the member "a" is taken back out.
DeliveryMap mapWithAreas(const QByteArray &areas) {
    return DeliveryMap::fromJson(withMember(jsonObject(kMap), "areas", jsonObject("{\"a\":" + areas + "}")["a"]));
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. The
// tests share no mutable fields; each builds its own records from the constant JSON above.
class TestOrderLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEveryMember();
    void missingOptionalMembersTakeDefaults();
    // Qt Test pairs this with readers() by the _data suffix and runs readers() once per row.
    // Renaming one slot without the other leaves the test without its rows.
    void readers_data();
    void readers();
    void zonesKeepTheirFirstPlace();
    void wideZoneLists();
    void mapMiddle_data();
    void mapMiddle();
    void coordinateTexts_data();
    void coordinateTexts();
    void rowLabels();
};

void TestOrderLists::readsEveryMember() {
    const OrderSummary s = OrderSummary::fromJson(jsonObject(kSummary));
    QCOMPARE(s.id, "o1");
    QCOMPARE(s.number, 17);
    QCOMPARE(s.status, "COOKING");
    QCOMPARE(s.orderType, "PICKUP");
    // Money counts hundredths: "2500.00" becomes 250000.
    QCOMPARE(s.total, Money(250000));
    QCOMPARE(s.paymentStatus, "PAID");
    QCOMPARE(s.source, "APP");
    // QVERIFY leaves the test on failure, so the next line dereferences only an order that is
    // there.
    QVERIFY(s.aggregatorOrder);
    // The label is built from the title "Wolt" and the order number "W-9", not from the upper-case
    // "aggregator" code.
    QCOMPARE(s.aggregatorOrder->label(stringsFor(u"ru")), "Wolt · № W-9");
    QCOMPARE(s.awaitingAcceptSince, at("2025-03-01T04:00:00Z"));
    QCOMPARE(s.openedAtTill, at("2025-03-01T04:02:00Z"));
    QCOMPARE(s.intendedPaymentMethod, "CASH");
    QCOMPARE(s.cashChangeFrom, "5000");
    QCOMPARE(s.comment, "Без звонка");
    QCOMPARE(s.customerPhone, "+77010000000");
    QCOMPARE(s.itemCount, 3);
    QCOMPARE(s.createdAt, at("2025-03-01T03:59:00Z"));
    QCOMPARE(s.stage, "IN_KITCHEN");
    QVERIFY(s.training);
    QCOMPARE(s.stations.size(), 1);
    QCOMPARE(s.paymentTypeIds, QStringList({"pt1", "pt2"}));
    QCOMPARE(s.timing, "PREORDER");
    QCOMPARE(s.dueAt, at("2025-03-01T06:00:00Z"));
    QCOMPARE(s.preorderStartAt, at("2025-03-01T05:30:00Z"));

    const Preorder p = Preorder::fromJson(jsonObject(kPreorder));
    QCOMPARE(p.orderId, "o2");
    QCOMPARE(p.number, 5);
    QCOMPARE(p.orderType, "DELIVERY");
    QCOMPARE(p.status, "SCHEDULED");
    QCOMPARE(p.promisedAt, at("2025-03-01T08:00:00Z"));
    QCOMPARE(p.targetReadyAt, at("2025-03-01T07:40:00Z"));
    QCOMPARE(p.releaseAt, at("2025-03-01T07:10:00Z"));
    QCOMPARE(p.releasedAt, at("2025-03-01T07:11:00Z"));
    QVERIFY(p.late && p.training && p.startsSoon);
    QCOMPARE(p.paymentTiming, "PREPAID");
    QCOMPARE(p.due, Money::zero);
    QCOMPARE(p.total, Money(900000));
    QCOMPARE(p.day, "2025-03-01");
    QCOMPARE(p.source, "WEB");
    QCOMPARE(p.customerName, "Айдар");
    QCOMPARE(p.customerPhone, "+77010000000");
    // The size is compared before any indexing; a failed QCOMPARE returns, so a short list ends
    // the test rather than being read past its end.
    QCOMPARE(p.items.size(), 2);
    QCOMPARE(p.items[0].name, "Плов");
    QCOMPARE(p.items[0].qty, 2);
    QCOMPARE(p.items[0].modifiers, QStringList({"Без лука", "Острый"}));
    QVERIFY(p.items[1].modifiers.isEmpty());
    QCOMPARE(p.startsInMinutes, 25);

    const UnfinishedOrder u = UnfinishedOrder::fromJson(jsonObject(kUnfinished));
    QCOMPARE(u.orderId, "o3");
    QCOMPARE(u.number, 88);
    QCOMPARE(u.day, "2025-02-28");
    QCOMPARE(u.orderType, "DINE_IN");
    QCOMPARE(u.status, "COOKING");
    QCOMPARE(u.total, Money(120000));
    QCOMPARE(u.due, Money(20000));
    QVERIFY(u.canComplete && !u.canCancel && u.training);

    const DeliveryMap m = DeliveryMap::fromJson(jsonObject(kMap));
    // The outer parentheses are needed: without them the preprocessor would split the macro
    // argument at the comma inside the braces.
    QCOMPARE(m.center, (GeoPoint{43.238, 76.945}));
    QCOMPARE(m.urlTemplate, "https://{s}.tiles.example/{z}/{x}/{y}.png");
    QCOMPARE(m.subdomains, QStringList({"a", "b"}));
    QCOMPARE(m.attribution, "© карта");
    QCOMPARE(m.crs, "EPSG:3395");
    // Both areas survive although the three zone elements fold into two; areas are a separate list
    // that refers to zones by id.
    QCOMPARE(m.areas.size(), 2);
    QCOMPARE(m.areas[0].zoneId, "z1");
    QCOMPARE(m.areas[0].polygon, (QList<GeoPoint>{{43.20, 76.85}, {43.30, 76.95}}));

    const AddressSuggestion a = AddressSuggestion::fromJson(jsonObject(kSuggestion));
    QCOMPARE(a.text, "Абая 1, Алматы");
    QCOMPARE(a.street, "Абая");
    QCOMPARE(a.house, "1");
    QCOMPARE(a.point, (GeoPoint{43.2, 76.9}));
    QVERIFY(a.zone);
    QCOMPARE(a.zone->fee, Money(50000));
    QCOMPARE(a.source, "ADDRESS_BASE");
    QCOMPARE(a.marks, 4);
    // The candidates sit under "confirm" in the JSON but directly on the suggestion once read.
    QCOMPARE(a.candidates, (QList<GeoPoint>{{43.2, 76.9}, {43.3, 77}}));

    const CancelReason c = CancelReason::fromJson(jsonObject(R"({"id":"c1","name":"Гость ушёл","writeOff":true})"));
    QCOMPARE(c.id, "c1");
    QCOMPARE(c.name, "Гость ушёл");
    QVERIFY(c.writeOff);

    const DeliveryReason d =
        DeliveryReason::fromJson(jsonObject(R"({"id":"d1","name":"Новый дом","nameKk":"Жаңа үй"})"));
    QCOMPARE(d.id, "d1");
    QCOMPARE(d.name, "Новый дом");
    QCOMPARE(d.nameKk, "Жаңа үй");
}

// Covers both ways for a member to be missing, left out or null, and checks that each gives the
// default or an empty optional. Wrong values are a different matter, tried in readers_data.
void TestOrderLists::missingOptionalMembersTakeDefaults() {
    // Holds only the members an order row must have. Making another member required in the reader
    // would make this read fail.
    const OrderSummary s =
        OrderSummary::fromJson(jsonObject(R"({"id":"o","number":1,"status":"NEW",)"
                                          R"("orderType":"DINE_IN","total":"0","paymentStatus":"UNPAID",)"
                                          R"("createdAt":"2025-03-01T04:00:00Z"})"));
    // Some defaults are values rather than empty optionals: a row without "source" counts as "POS"
    // and one without "timing" as "ASAP", so callers need no check for these two.
    QCOMPARE(s.source, "POS");
    QCOMPARE(s.itemCount, 0);
    QVERIFY(s.stations.isEmpty());
    QVERIFY(s.paymentTypeIds.isEmpty());
    QCOMPARE(s.timing, "ASAP");
    QVERIFY(!s.training && !s.aggregatorOrder && !s.stage && !s.openedAtTill && !s.preorderStartAt);

    // Starts from the full preorder and nulls its optional members, so the required ones keep
    // valid values and cannot be what decides the result.
    const Preorder p = Preorder::fromJson(withMembers(
        jsonObject(kPreorder),
        jsonObject(R"({"targetReadyAt":null,"releaseAt":null,"releasedAt":null,"late":null,"training":null,)"
                   R"("day":null,"source":null,"customerName":null,"customerPhone":null,"items":null,)"
                   R"("startsSoon":null,"startsInMinutes":null})")));
    // A null item list becomes an empty list, so code that walks the items needs no special case.
    QVERIFY(p.items.isEmpty());
    QVERIFY(!p.late && !p.training && !p.startsSoon);
    QVERIFY(!p.targetReadyAt && !p.releaseAt && !p.releasedAt && !p.day && !p.source && !p.startsInMinutes);

    const UnfinishedOrder u = UnfinishedOrder::fromJson(withMember(jsonObject(kUnfinished), "training", std::nullopt));
    QVERIFY(!u.training);

    // The key "tiles.crs" is a path into the nested object, so the rest of "tiles", which is
    // required, stays in place.
    const DeliveryMap m =
        DeliveryMap::fromJson(withMembers(jsonObject(kMap), jsonObject(R"({"center":null,"tiles.crs":null})")));
    QVERIFY(!m.center);
    QCOMPARE(m.crs, "EPSG:3857");

    const AddressSuggestion bare = AddressSuggestion::fromJson(jsonObject(R"({"text":"Абая","street":"Абая"})"));
    // candidates is itself optional: with no "confirm" there is no list at all, which differs from
    // an empty one.
    QVERIFY(!bare.house && !bare.point && !bare.zone && !bare.source && !bare.marks && !bare.candidates);
    const QJsonObject suggestion = jsonObject(kSuggestion);
    QVERIFY(!AddressSuggestion::fromJson(withMember(suggestion, "confirm.candidates", std::nullopt)).candidates);
    QVERIFY(!AddressSuggestion::fromJson(withMember(suggestion, "confirm", QJsonValue::Null)).candidates);
    // An empty array stays distinguishable from a missing one: the optional is set and holds a
    // list of size 0. Code that tests only whether candidates is set must still expect no
    // elements.
    const auto none = AddressSuggestion::fromJson(withMember(suggestion, "confirm.candidates", QJsonArray()));
    QVERIFY(none.candidates && none.candidates->isEmpty());

    QVERIFY(!CancelReason::fromJson(jsonObject(R"({"id":"c","name":"n"})")).writeOff);
    QVERIFY(!DeliveryReason::fromJson(jsonObject(R"({"id":"d","name":"n"})")).nameKk);
}

// Rows pair a record name and its JSON with the path of the member the read must fail on; an empty
// path means the read must succeed. The lists handed to addRequired and addOptional pair a path
// with a value that member cannot hold.
void TestOrderLists::readers_data() {
    // Must come first: Qt Test needs the columns defined before a row is added.
    addReaderColumns();
    const QJsonObject summary = jsonObject(kSummary);
    addReadRow("OrderSummary", "full", summary, "");
    // The wrong values are near misses where possible: the number 2500 for an amount that travels
    // as text, and the text "17" for a number. Paths reach into lists, as in "stations[0].ready".
    addRequired("OrderSummary", summary,
                {{"id", 5},
                 {"number", "17"},
                 {"status", 5},
                 {"orderType", 5},
                 {"total", 2500},
                 {"paymentStatus", 5},
                 {"createdAt", "x"},
                 {"stations[0].ready", "0"}});
    addOptional("OrderSummary", summary,
                {{"source", 5},
                 {"aggregatorTitle", 5},
                 {"awaitingAcceptSince", 5},
                 {"openedAtTill", "x"},
                 {"intendedPaymentMethod", 5},
                 {"cashChangeFrom", 5000},
                 {"comment", 5},
                 {"customerPhone", 5},
                 {"itemCount", 2.5},
                 {"stage", 5},
                 {"stations", "x"},
                 {"paymentTypeIds", "pt1"},
                 {"timing", 5},
                 {"dueAt", 5},
                 {"preorderStartAt", 5}});
    // The failure names the element, index included, and not just the list.
    addReadRow("OrderSummary", "payment type id number", withMember(summary, "paymentTypeIds[1]", 2),
               "paymentTypeIds[1]");
    // Text in place of the boolean does not fail the read for "training", which is why that member
    // is not among the optional ones above.
    addReadRow("OrderSummary", "training text", withMember(summary, "training", "yes"), "");

    const QJsonObject preorder = jsonObject(kPreorder);
    addReadRow("Preorder", "full", preorder, "");
    // "items[0].name" is required although "items" itself is optional below: the list may be
    // missing, but an item that is present must be complete.
    addRequired("Preorder", preorder,
                {{"orderId", 5},
                 {"number", "5"},
                 {"orderType", 5},
                 {"status", 5},
                 {"promisedAt", 5},
                 {"paymentTiming", 5},
                 {"due", 0},
                 {"total", "nine"},
                 {"items[0].name", 5},
                 {"items[0].qty", "2"}});
    addOptional("Preorder", preorder,
                {{"targetReadyAt", 5},
                 {"releaseAt", 5},
                 {"releasedAt", 5},
                 {"late", "true"},
                 {"day", 5},
                 {"source", 5},
                 {"customerName", 5},
                 {"customerPhone", 5},
                 {"items", "x"},
                 {"items[0].modifiers", "Без лука"},
                 {"startsInMinutes", "25"}});

    const QJsonObject unfinished = jsonObject(kUnfinished);
    addReadRow("UnfinishedOrder", "full", unfinished, "");
    // canCancel is tried with 0 because a number must not pass for false.
    addRequired("UnfinishedOrder", unfinished,
                {{"orderId", 5},
                 {"number", "88"},
                 {"day", 5},
                 {"orderType", 5},
                 {"status", 5},
                 {"total", 5},
                 {"due", 5},
                 {"canComplete", "true"},
                 {"canCancel", 0}});

    const QJsonObject map = jsonObject(kMap);
    addReadRow("DeliveryMap", "full", map, "");
    // "center.lat" and "center.lng" belong here while "center" is in the optional list: a map may
    // have no centre, but one that is given needs both coordinates.
    addRequired("DeliveryMap", map,
                {{"tiles", "x"},
                 {"tiles.urlTemplate", 5},
                 {"tiles.subdomains", "a"},
                 {"tiles.attribution", 5},
                 {"geoProvider", 5},
                 {"zones", QJsonObject()},
                 {"zones[1].id", 5},
                 {"zones[1].name", 5},
                 {"areas", 5},
                 {"areas[0].zoneId", 5},
                 {"areas[0].polygon", QJsonObject()},
                 {"areas[0].polygon[1][1]", true},
                 {"center.lat", "43"},
                 {"center.lng", "76"}});
    addOptional("DeliveryMap", map, {{"center", "x"}, {"tiles.crs", 3857}});
    addReadRow("DeliveryMap", "latitude null", withMember(map, "areas[0].polygon[1][0]", QJsonValue::Null),
               "areas[0].polygon[1][0]");
    addReadRow("DeliveryMap", "latitude text", withMember(map, "areas[0].polygon[1][0]", "43.3"),
               "areas[0].polygon[1][0]");
    // A bare number replaces the whole pair, so the path stops at the point; a bad coordinate
    // inside a pair adds one more index.
    addReadRow("DeliveryMap", "polygon point not a pair", withMember(map, "areas[1].polygon[0]", 43.25),
               "areas[1].polygon[0]");
    // This element repeats z1 in kMap, so the row also shows that a repeated zone's place in the
    // list is still checked.
    addReadRow("DeliveryMap", "zone that is not an object", withMember(map, "zones[2]", "z1"), "zones[2]");
    addReadRow("DeliveryMap", "subdomain number", withMember(map, "tiles.subdomains[0]", 1), "tiles.subdomains[0]");
    addReadRow("DeliveryMap", "whole-number coordinates", withMember(map, "areas[1].polygon[0]", QJsonArray{43, 77}),
               "");
    // points off the earth: refused where read, before any tile arithmetic sees them
    addReadRow("DeliveryMap", "centre far east", withMember(map, "center.lng", 1e9), "center.lng");
    addReadRow("DeliveryMap", "centre in micro-degrees", withMember(map, "center.lng", 76909000), "center.lng");
    addReadRow("DeliveryMap", "centre past the pole", withMember(map, "center.lat", -90.5), "center.lat");
    // The limits are inclusive: longitude -180 and latitude 90 are accepted, while the -90.5 just
    // above is refused.
    addReadRow("DeliveryMap", "the edges of the world", withMember(withMember(map, "center.lng", -180), "center.lat", 90),
               "");
    // The latitude 43.25 is in range, so the path ends in [1], the longitude.
    addReadRow("DeliveryMap", "zone point far off", withMember(map, "areas[1].polygon[0]", QJsonArray{43.25, 77e6}),
               "areas[1].polygon[0][1]");
    addReadRow("DeliveryMap", "zone point past the pole", withMember(map, "areas[0].polygon[1][0]", 1e300),
               "areas[0].polygon[1][0]");

    const QJsonObject suggestion = jsonObject(kSuggestion);
    addReadRow("AddressSuggestion", "full", suggestion, "");
    addRequired("AddressSuggestion", suggestion,
                {{"text", 5}, {"street", 5}, {"point.lat", "x"}, {"zone.id", 5}, {"confirm.candidates[1].lng", "x"}});
    // Points in a suggestion obey the same range as those on the map, both the main point and the
    // candidates.
    addReadRow("AddressSuggestion", "point far off", withMember(suggestion, "point.lng", 46000), "point.lng");
    addReadRow("AddressSuggestion", "candidate far off", withMember(suggestion, "confirm.candidates[1].lat", 1e9),
               "confirm.candidates[1].lat");
    // House numbers are text, so the number 1 is a wrong value here even though the house in
    // kSuggestion is "1".
    addOptional("AddressSuggestion", suggestion,
                {{"house", 1},
                 {"point", "x"},
                 {"zone", "x"},
                 {"source", 5},
                 {"marks", "4"},
                 {"confirm", "x"},
                 {"confirm.candidates", "x"}});

    const QJsonObject cancel = jsonObject(R"({"id":"c1","name":"Гость ушёл","writeOff":true})");
    addRequired("CancelReason", cancel, {{"id", 5}, {"name", 5}});
    addOptional("CancelReason", cancel, {{"writeOff", "true"}});
    const QJsonObject delivery = jsonObject(R"({"id":"d1","name":"Новый дом","nameKk":"Жаңа үй"})");
    addRequired("DeliveryReason", delivery, {{"id", 5}, {"name", 5}});
    addOptional("DeliveryReason", delivery, {{"nameKk", 5}});
}

void TestOrderLists::readers() {
    QFETCH(QString, record);
    QFETCH(QJsonObject, json);
    QFETCH(QString, fails);
    // Looking up an unknown name would give an empty std::function, and calling that throws. This
    // check makes a mistyped record name fail plainly instead.
    QVERIFY(readerTable().contains(record));
    // The path is compared exactly, so a read that fails on some other member fails the test too.
    QCOMPARE(failedKey(readerTable().value(record), json), fails);
}

// Three zone elements give two zones. The repeated z1 stays at index 0 but takes the third
// element's name and its fee, "600.00" or 60000 hundredths; z2 keeps index 1.
void TestOrderLists::zonesKeepTheirFirstPlace() {
    const DeliveryMap m = DeliveryMap::fromJson(jsonObject(kMap));
    QCOMPARE(m.zones.size(), 2);
    QCOMPARE(m.zones[0].id, "z1");
    QCOMPARE(m.zones[0].name, "Центр новый");  // the later element's values
    QCOMPARE(m.zones[0].fee, Money(60000));
    QCOMPARE(m.zones[1].id, "z2");
    QVERIFY(m.zone("z2"));
    QCOMPARE(m.zone("z2")->name, "Север");
    // An id that no zone has gives an empty result, so callers must check before dereferencing.
    QVERIFY(!m.zone("z3"));
}

// Many zones, most named twice: read in one pass, each in its first place with its last values,
// and every area drawn from them finds its zone.
void TestOrderLists::wideZoneLists() {
    constexpr int kZones = 10000;
    QJsonArray zones;
    QJsonArray areas;
    // The first round lists every zone before the second repeats them, so the two copies of a zone
    // lie 10000 places apart. The round number in the name tells which copy's values were kept.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kZones; ++i)
            zones.append(QJsonObject{{"id", QStringLiteral("z%1").arg(i)},
                                     {"name", QStringLiteral("Зона %1/%2").arg(i).arg(round)},
                                     {"fee", "500.00"}});
    for (int i = 0; i < kZones; ++i)
        areas.append(QJsonObject{{"zoneId", QStringLiteral("z%1").arg(i)}, {"polygon", QJsonArray{QJsonArray{43.2, 76.9}}}});
    const DeliveryMap m =
        DeliveryMap::fromJson(withMembers(jsonObject(kMap), QJsonObject{{"zones", zones}, {"areas", areas}}));
    QCOMPARE(m.zones.size(), kZones);
    QCOMPARE(m.zones.first().id, "z0");
    // The ending /1 comes from the second round: z0 holds its first place with its last values.
    QCOMPARE(m.zones.first().name, "Зона 0/1");
    QCOMPARE(m.zones.last().id, QStringLiteral("z%1").arg(kZones - 1));
    QCOMPARE(m.areas.size(), kZones);
}

void TestOrderLists::mapMiddle_data() {
    QTest::addColumn<QByteArray>("areas");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    // The box spans the points of both areas: latitude 43.20 to 43.30 gives 43.25, longitude 76.85
    // to 77.05 gives 76.95. The first area alone would give a longitude of 76.90.
    QTest::newRow("bounding box, not centroid")
        << QByteArray(
               R"([{"zoneId":"z1","polygon":[[43.20,76.85],[43.30,76.95]]},{"zoneId":"z2","polygon":[[43.25,77.05]]}])")
        << true << 43.25 << 76.95;
    // With a single point the middle is that point. Bounds that started from zero would show here,
    // giving -0.75 and 1.25.
    QTest::newRow("one point") << QByteArray(R"([{"zoneId":"z1","polygon":[[-1.5,2.5]]}])") << true << -1.5 << 2.5;
    // The zeros only fill the columns; the test returns before comparing them when no middle is
    // expected.
    QTest::newRow("no areas") << QByteArray("[]") << false << 0.0 << 0.0;
    // An area with an empty polygon reads without error but adds no point, so the middle depends
    // on points and not on the number of areas.
    QTest::newRow("areas without points") << QByteArray(R"([{"zoneId":"z1","polygon":[]}])") << false << 0.0 << 0.0;
}

void TestOrderLists::mapMiddle() {
    QFETCH(QByteArray, areas);
    QFETCH(bool, exists);
    QFETCH(double, lat);
    QFETCH(double, lng);
    const auto middle = mapWithAreas(areas).middle();
    QCOMPARE(middle.has_value(), exists);
    // Comes after the has_value check, so a middle that is missing where one was expected has
    // already failed the test.
    if (!middle) return;
    // QCOMPARE allows a tiny relative difference between doubles, so rounding in the halving does
    // not matter.
    QCOMPARE(middle->lat, lat);
    QCOMPARE(middle->lng, lng);
}

void TestOrderLists::coordinateTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("43.2") << 43.2 << "43.200000";
    QTest::newRow("-0.5") << -0.5 << "-0.500000";
    // The seventh decimal, 9, lifts the sixth from 8 to 9. Shorter values are padded to six
    // decimals, as the other rows show.
    QTest::newRow("rounds the seventh") << 76.9456789 << "76.945679";
    QTest::newRow("whole") << 77.0 << "77.000000";
}

void TestOrderLists::coordinateTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    // The other coordinate is 0, so a text method that read the wrong one would give "0.000000".
    QCOMPARE((GeoPoint{value, 0}).latText(), text);
    QCOMPARE((GeoPoint{0, value}).lngText(), text);
}

void TestOrderLists::rowLabels() {
    const Strings &ru = stringsFor(u"ru");
    const Strings &kk = stringsFor(u"kk");
    const OrderSummary s = OrderSummary::fromJson(jsonObject(kSummary));
    // The counts after the station name are ready and total, here 0 of 2.
    QCOMPARE(s.stageLabel(ru), "Готовится · Гриль 0/2");
    // With no stage the label is one word without station counts, even though the row still lists
    // its station.
    QCOMPARE(OrderSummary::fromJson(withMember(jsonObject(kSummary), "stage", std::nullopt)).stageLabel(kk),
             "Дайындалуда");

    const UnfinishedOrder u = UnfinishedOrder::fromJson(jsonObject(kUnfinished));
    // The escape is a no-break space, which keeps the number sign and the number on one line; an
    // ordinary space would fail the comparison. The order is a training one, and both title and
    // named say so.
    QCOMPARE(u.title(ru), "Учебный №\u00A088");
    QCOMPARE(u.named(kk), "№\u00A088 оқу тапсырысы");

    const DeliveryReason both =
        DeliveryReason::fromJson(jsonObject(R"({"id":"d1","name":"Новый дом","nameKk":"Жаңа үй"})"));
    QCOMPARE(both.label(ru), "Новый дом");
    QCOMPARE(both.label(kk), "Жаңа үй");
    const DeliveryReason onlyRu = DeliveryReason::fromJson(jsonObject(R"({"id":"d2","name":"Новый дом"})"));
    // With no Kazakh name the label falls back to the main name rather than coming out empty.
    QCOMPARE(onlyRu.label(kk), "Новый дом");
}

// Provides a main that starts Qt without a GUI, so the tests need no display. The .moc include
// below is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOrderLists)
#include "test_order_lists.moc"
