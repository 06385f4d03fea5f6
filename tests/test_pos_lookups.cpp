// PosController's delivery, courier and guest lookups against a real HTTP server on loopback:
// what goes over the wire, how the replies are read, the shared per-guest notes loads and the
// delivery reasons that survive a failed reload.

#include "tests/support/await.h"
#include "tests/support/branch_till.h"
#include "tests/support/fake_core.h"
#include "till/api/core_api.h"
#include "till/core/exceptions.h"
#include "till/core/settings_keys.h"
#include "till/state/checkin_point.h"
#include "till/state/pos_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

// One zone as the server lists it: zone("z2") gets the name "Z2" and carries its fee as a decimal
// string. Only the id reaches the expected values below, so the fee can stay at its default.
QJsonObject zone(const char *id, const char *fee = "500.00") {
    return QJsonObject{{"id", id}, {"name", QString::fromLatin1(id).toUpper()}, {"fee", fee}};
}

// Lists travel inside an object under "items". items({}) is a list that is present but empty,
// which is a different reply from an object with no items key at all; the delivery rows cover
// both.
QJsonObject items(const QJsonArray &array) { return QJsonObject{{"items", array}}; }

// The id doubles as the name. The status is what shiftCouriers filters on.
QJsonObject courier(const char *id, const char *status) {
    return QJsonObject{{"userId", id}, {"name", id}, {"status", status}};
}

// The body is the same for every status, so a test can ask for 409 or 422 where only the refusal
// itself counts and not its error code.
FakeResponse failure(int status = 500) {
    return FakeResponse::json(status, "{\"error\":{\"code\":\"INTERNAL\",\"message\":\"сбой\"}}");
}

// One till signed in to branch r-1 (or not signed in at all).
struct Till : test::BranchTill {
    // Opens branch r-1, which the reads in run need before they send anything. Tests that skip
    // this call either use lookups that work without a branch or check that a read refuses without
    // one.
    void signedIn() { signIn(); }
    // Goes through at() as the scripted routes do, so the caller writes the short path. The query
    // is no part of the match; it is checked separately on the recorded request.
    QList<RecordedRequest> asked(const char *method, const char *path) const {
        return core.requestsTo(method, at(path));
    }
};

// Kept as an int in the data table and cast back in branchReads. A new value needs a case in run,
// a row in branchReads_data and a place in the list of readsNeedAnOpenBranch.
enum class Read { zones, map, locate, suggest, delivery, couriers, norms, ertSettings };

// Runs one of the reads that name the open branch and gives what the till made of the reply.
QString run(PosController &c, Read read) {
    // Each case squeezes its reply into one string, so a single column can hold the expectation
    // for any of the reads. There is no default, which lets a compiler that checks enum switches
    // report a missing case. Exceptions are not caught here and reach the caller, as
    // readsNeedAnOpenBranch requires.
    switch (read) {
        case Read::zones: {
            const DeliveryArea::DeliveryZones z = await(c.delivery().deliveryZones());
            QStringList ids;
            for (const DeliveryZone &one : z.zones) ids << one.id;
            // Money first, then the ids as received, so one comparison covers both the reading of
            // minOrder and the order of the zones.
            return z.minOrder.format() + QLatin1Char(' ') + ids.join(QLatin1Char(','));
        }
        case Read::map:
            return await(c.delivery().deliveryMap()).attribution;
        case Read::locate: {
            // Coordinates with few decimals show the fixed format on the wire: 43.2 must go out as
            // 43.200000 and 76.95 as 76.950000.
            const std::optional<DeliveryZone> found = await(c.delivery().locate(GeoPoint{43.2, 76.95}));
            return found ? found->id : QStringLiteral("none");
        }
        case Read::suggest: {
            QStringList texts;
            // The blanks at both ends must go and the one inside must stay.
            for (const AddressSuggestion &s : await(c.delivery().suggestAddress(QStringLiteral("  Абай 1 ")))) texts << s.text;
            return texts.join(QLatin1Char(','));
        }
        case Read::delivery: {
            // The slash in the id checks the escaping: it has to arrive as o%2F1.
            const std::optional<QJsonObject> d = await(c.lookups().orderDelivery(QStringLiteral("o/1")));
            return d ? d->value("id").toString() : QStringLiteral("none");
        }
        case Read::couriers: {
            QStringList ids;
            for (const QJsonObject &one : await(c.lookups().shiftCouriers())) ids << one.value("userId").toString();
            return ids.join(QLatin1Char(','));
        }
        case Read::norms:
            return QString::number(await(c.lookups().ertNorms()).size());
        case Read::ertSettings:
            return await(c.lookups().ertSettings()).value("kitchenMode").toString();
    }
    return {};
}

}  // namespace

class TestPosLookups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a data slot with its test by name alone: the _data slot fills the table, then
    // the test runs once for each row. Renaming one without the other leaves QFETCH without data.
    void branchReads_data();
    void branchReads();
    void readsNeedAnOpenBranch();
    void zonesNeedMinOrder();
    void shortAddressTextAsksNothing_data();
    void shortAddressTextAsksNothing();
    void suggestionsForAGuest();
    void customerByPhone();
    void courierWrites();
    void deliveryReasonsSurviveFailures();
    void guestNotesShareOneLoad();
    void failedNotesLoadIsAskedAgain();
    void staleNotesFailureKeepsNewerLoad();
    void guestNoteDropsOnlyThatGuest();
    void pointIsBuiltOnceAndIdle();
};

// QFETCH, the columns and the values in the rows must agree on the exact type. That is why the
// rows write int(...) and QByteArray(...): a bare string literal streamed into a row becomes a
// QString and would not fit the path or query column.
void TestPosLookups::branchReads_data() {
    QTest::addColumn<int>("read");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("expected");

    // The expectation reads only tiles.attribution. The empty lists show that a map without
    // subdomains, zones or areas is still a valid reply.
    const QJsonObject map{{"tiles", QJsonObject{{"urlTemplate", "https://t/{z}/{x}/{y}.png"},
                                                {"subdomains", QJsonArray{}},
                                                {"attribution", "Тайлы"}}},
                          {"geoProvider", "OSM"},
                          {"zones", QJsonArray{}},
                          {"areas", QJsonArray{}}};
    QTest::newRow("zones in the server's order")
        << int(Read::zones) << at("/delivery-zones") << QByteArray("restaurantId=r-1")
        << QJsonObject{{"minOrder", "3000.50"}, {"items", QJsonArray{zone("z2"), zone("z1")}}}
        << QStringLiteral("3\u00a0000,50\u00a0₸ z2,z1");
    // The branch is part of the path here, so the query must be empty; the ready-time settings row
    // works the same way.
    QTest::newRow("zone map") << int(Read::map) << at("/restaurants/r-1/delivery-map") << QByteArray() << map
                              << QStringLiteral("Тайлы");
    QTest::newRow("point in a zone") << int(Read::locate) << at("/geo/locate")
                                     << QByteArray("restaurantId=r-1&lat=43.200000&lng=76.950000")
                                     << QJsonObject{{"zone", zone("z3")}} << QStringLiteral("z3");
    // A null zone is a proper answer and gives an empty optional, not an exception.
    QTest::newRow("point outside every zone")
        << int(Read::locate) << at("/geo/locate") << QByteArray("restaurantId=r-1&lat=43.200000&lng=76.950000")
        << QJsonObject{{"zone", QJsonValue::Null}} << QStringLiteral("none");
    // With no guest given, the query ends after q: customerId is left out rather than sent empty.
    QTest::newRow("suggestions of the trimmed text")
        << int(Read::suggest) << at("/geo/suggest")
        << QByteArray("restaurantId=r-1&q=") + QUrl::toPercentEncoding(QStringLiteral("Абай 1"))
        << items({QJsonObject{{"text", "Абай 10"}, {"street", "Абай"}},
                  QJsonObject{{"text", "Абай 12"}, {"street", "Абай"}}})
        << QStringLiteral("Абай 10,Абай 12");
    // Two deliveries come back for the order and the first one is taken.
    QTest::newRow("delivery of an order")
        << int(Read::delivery) << at("/deliveries") << QByteArray("restaurantId=r-1&orderId=o%2F1")
        << items({QJsonObject{{"id", "d1"}}, QJsonObject{{"id", "d2"}}}) << QStringLiteral("d1");
    QTest::newRow("no delivery: empty list")
        << int(Read::delivery) << at("/deliveries") << QByteArray("restaurantId=r-1&orderId=o%2F1") << items({})
        << QStringLiteral("none");
    // A reply without items, or with null in its place, counts as no delivery, just like an empty
    // list; it is not treated as unreadable.
    QTest::newRow("no delivery: items missing")
        << int(Read::delivery) << at("/deliveries") << QByteArray("restaurantId=r-1&orderId=o%2F1") << QJsonObject{}
        << QStringLiteral("none");
    QTest::newRow("no delivery: items null")
        << int(Read::delivery) << at("/deliveries") << QByteArray("restaurantId=r-1&orderId=o%2F1")
        << QJsonObject{{"items", QJsonValue::Null}} << QStringLiteral("none");
    // FREE, ON_DELIVERY and RETURNING stay, while OFFLINE and UNAVAILABLE drop out. Of c1 to c5
    // that leaves c1, c3 and c5, in board order.
    QTest::newRow("couriers who can ride, in order")
        << int(Read::couriers) << at("/dispatch/board") << QByteArray("restaurantId=r-1")
        << QJsonObject{{"couriers",
                        QJsonArray{courier("c1", "FREE"), courier("c2", "OFFLINE"), courier("c3", "ON_DELIVERY"),
                                   courier("c4", "UNAVAILABLE"), courier("c5", "RETURNING")}}}
        << QStringLiteral("c1,c3,c5");
    QTest::newRow("a board without couriers")
        << int(Read::couriers) << at("/dispatch/board") << QByteArray("restaurantId=r-1")
        << QJsonObject{{"queue", QJsonArray{}}} << QString();
    // The second norm has no effectiveMinutes and must still be counted: the list is handed on
    // without dropping incomplete entries.
    QTest::newRow("cooking norms as they stand")
        << int(Read::norms) << at("/ert/norms") << QByteArray("restaurantId=r-1")
        << items({QJsonObject{{"productVariantId", "v1"}, {"effectiveMinutes", 7}},
                  QJsonObject{{"productVariantId", "v2"}}})
        << QStringLiteral("2");
    QTest::newRow("ready-time settings") << int(Read::ertSettings) << at("/restaurants/r-1/ert-settings")
                                         << QByteArray()
                                         << QJsonObject{{"kitchenMode", "STATIONS"}, {"deliveryMinutes", 40}}
                                         << QStringLiteral("STATIONS");
}

void TestPosLookups::branchReads() {
    QFETCH(int, read);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, query);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, expected);

    // A new till and server for each row, so the requests counted below belong to this row alone.
    Till till;
    till.signedIn();
    till.core.on("GET", path, FakeResponse::json(reply));
    QCOMPARE(run(*till.controller, Read(read)), expected);
    const QList<RecordedRequest> sent = till.core.requestsTo("GET", path);
    // Checked before first() is called: QCOMPARE leaves the test on a mismatch, so an empty list
    // is never asked for its first element.
    QCOMPARE(sent.size(), 1);
    // The raw bytes are compared, not decoded values, which pins both the order of the parameters
    // and their escaping.
    QCOMPARE(sent.first().rawQuery, query);
    QVERIFY(!till.controller->busy());
}

void TestPosLookups::readsNeedAnOpenBranch() {
    Till till;
    for (const Read read : {Read::zones, Read::map, Read::locate, Read::suggest, Read::delivery, Read::couriers,
                            Read::norms, Read::ertSettings}) {
        // The error comes out through run, whether the read throws at the call or when its task is
        // awaited.
        QVERIFY_THROWS_EXCEPTION(StateError, run(*till.controller, read));
    }
    // The list of all requests is empty, not just those to one path: the refusal comes before
    // anything is sent.
    QVERIFY(till.core.requests().isEmpty());
}

// The minimum order is required. A reply that leaves it out and one that holds text which is no
// amount both fail the whole read, although the zone in them is fine. No zero is put in its place.
void TestPosLookups::zonesNeedMinOrder() {
    Till till;
    till.signedIn();
    till.core.on("GET", at("/delivery-zones"), FakeResponse::json(items({zone("z1")})));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(till.controller->delivery().deliveryZones()));
    till.core.on("GET", at("/delivery-zones"),
                 FakeResponse::json(QJsonObject{{"minOrder", "много"}, {"items", QJsonArray{zone("z1")}}}));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(till.controller->delivery().deliveryZones()));
}

// The limit is two characters, counted after trimming: "  а  " is five characters long but holds
// only one letter, so it asks nothing.
void TestPosLookups::shortAddressTextAsksNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asks");
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("one letter between blanks") << QStringLiteral("  а  ") << false;
    QTest::newRow("blanks only") << QStringLiteral("    ") << false;
    QTest::newRow("two letters") << QStringLiteral("аб") << true;
    QTest::newRow("two letters between blanks") << QStringLiteral(" аб ") << true;
}

void TestPosLookups::shortAddressTextAsksNothing() {
    QFETCH(QString, text);
    QFETCH(bool, asks);
    Till till;
    till.signedIn();
    // Scripted for the rows that must not ask as well. A request sent by mistake would then bring
    // back one suggestion and fail both counts below.
    till.core.on("GET", at("/geo/suggest"),
                 FakeResponse::json(items({QJsonObject{{"text", "Абая 1"}, {"street", "Абая"}}})));
    const QList<AddressSuggestion> found = await(till.controller->delivery().suggestAddress(text));
    QCOMPARE(till.asked("GET", "/geo/suggest").size(), asks ? 1 : 0);
    QCOMPARE(found.size(), asks ? 1 : 0);
    // Both asking rows send the same text, since the blanks around it are cut off. QCOMPARE leaves
    // the test when it fails, so it needs no braces to stand under the if.
    if (asks) QCOMPARE(till.asked("GET", "/geo/suggest").first().query().queryItemValue("q"), QStringLiteral("аб"));
}

void TestPosLookups::suggestionsForAGuest() {
    Till till;
    till.signedIn();
    till.core.on("GET", at("/geo/suggest"), FakeResponse::json(items({})));
    // The plus in the guest id must go out as %2B, because servers commonly read a bare plus in a
    // query as a blank. The guest comes last, after the branch and the text.
    await(till.controller->delivery().suggestAddress(QStringLiteral("Сатпаева"), QStringLiteral("g+1")));
    const RecordedRequest sent = till.asked("GET", "/geo/suggest").first();
    QCOMPARE(sent.rawQuery, QByteArray("restaurantId=r-1&q=") + QUrl::toPercentEncoding(QStringLiteral("Сатпаева")) +
                                "&customerId=g%2B1");
}

void TestPosLookups::customerByPhone() {
    // no branch needed: guests belong to the network
    Till till;
    // Two guests match and the first is taken. The second has only an id, which does not spoil the
    // reply.
    till.core.on("GET", at("/customers"),
                 FakeResponse::json(items({QJsonObject{{"id", "g1"}, {"phone", "+77011234567"}, {"name", "Айгерим"}},
                                           QJsonObject{{"id", "g2"}}})));
    // The number is sent as typed, blanks and hyphens included; nothing is normalised before the
    // request.
    const std::optional<QJsonObject> guest = await(till.controller->lookups().findCustomer(QStringLiteral("+7 701 123-45-67")));
    QVERIFY(guest);
    QCOMPARE(guest->value("id").toString(), QStringLiteral("g1"));
    const RecordedRequest sent = till.asked("GET", "/customers").first();
    // a bare "+" would reach the server as a blank
    QCOMPARE(sent.rawQuery, QByteArray("phone=%2B7%20701%20123-45-67"));
    // FullyDecoded is needed here: by default QUrlQuery leaves %2B as it is, and the comparison
    // with a real plus would fail.
    QCOMPARE(sent.query().queryItemValue("phone", QUrl::FullyDecoded), QStringLiteral("+7 701 123-45-67"));

    till.core.on("GET", at("/customers"), FakeResponse::json(items({})));
    QVERIFY(!await(till.controller->lookups().findCustomer(QStringLiteral("+77000000000"))));
    till.core.on("GET", at("/customers"), failure());
    // A server failure throws, while an empty list gives an empty optional. The caller can
    // therefore tell an unknown guest from a lookup that did not work.
    QVERIFY_THROWS_EXCEPTION(ApiException, await(till.controller->lookups().findCustomer(QStringLiteral("+77000000000"))));
}

// The till is not signed in here: these writes name the delivery itself and need no open branch.
void TestPosLookups::courierWrites() {
    Till till;
    // The slash in "d/1" has to be escaped, or the id would split into two path segments and reach
    // another route.
    till.core.on("POST", at("/deliveries/d%2F1/assign"), FakeResponse::json(QJsonObject{{"status", "ASSIGNED"}}));
    const QJsonObject assigned = await(till.controller->lookups().assignCourier(QStringLiteral("d/1"), QStringLiteral("c7")));
    QCOMPARE(assigned.value("status").toString(), QStringLiteral("ASSIGNED"));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments. The whole body is compared, so an added key would fail the test.
    QCOMPARE(till.core.requestsTo("POST", at("/deliveries/d%2F1/assign")).first().json(),
             (QJsonObject{{"courierUserId", "c7"}}));

    const QByteArray markPath = at("/deliveries/d1/mark-for-courier");
    till.core.on("POST", markPath, FakeResponse::json(QJsonObject{{"status", "DELIVERED"}}));
    await(till.controller->lookups().markForCourier(QStringLiteral("d1"), QStringLiteral("ON_THE_WAY"),
                                          QStringLiteral(" выехал ")));
    await(till.controller->lookups().markForCourier(QStringLiteral("d1"), QStringLiteral("DELIVERED"), QStringLiteral("отдал"),
                                          QStringLiteral("CASH")));
    const QList<RecordedRequest> marks = till.core.requestsTo("POST", markPath);
    QCOMPARE(marks.size(), 2);
    // The shape of a version 7 UUID: the third group starts with the version digit 7, and the
    // fourth with 8, 9, a or b for the variant.
    const QRegularExpression uuid7(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString firstId = marks[0].json().value("clientEventId").toString();
    const QString secondId = marks[1].json().value("clientEventId").toString();
    QVERIFY2(uuid7.match(firstId).hasMatch(), qPrintable(firstId));
    QVERIFY2(uuid7.match(secondId).hasMatch(), qPrintable(secondId));
    // Each mark gets its own event id, even for the same delivery.
    QVERIFY(firstId != secondId);
    // keys in their order on the wire; the reason unchanged; no payment without a method
    const QByteArray onTheWay =
        "{\"status\":\"ON_THE_WAY\",\"reason\":\" выехал \",\"clientEventId\":\"" + firstId.toLatin1() + "\"}";
    const QByteArray delivered = "{\"status\":\"DELIVERED\",\"reason\":\"отдал\",\"clientEventId\":\"" +
                                 secondId.toLatin1() + "\",\"payment\":{\"method\":\"CASH\"}}";
    // Compared as bytes, because two QJsonObject values are equal whatever the order of their keys
    // was on the wire.
    QCOMPARE(marks[0].body, onTheWay);
    QCOMPARE(marks[1].body, delivered);

    till.core.on("POST", markPath, failure(409));
    QVERIFY_THROWS_EXCEPTION(ApiException,
                             await(till.controller->lookups().markForCourier(QStringLiteral("d1"), QStringLiteral("DELIVERED"),
                                                                   QStringLiteral("отдал"))));
}

void TestPosLookups::deliveryReasonsSurviveFailures() {
    Till till;
    const auto reason = [](const char *id, const char *name) {
        // nameKk is null in both reasons, so a reason without that name has to be readable.
        return QJsonObject{{"id", id}, {"name", name}, {"nameKk", QJsonValue::Null}};
    };
    // nothing loaded yet: a failure gives the empty list
    till.core.on("GET", at("/delivery-reasons"), failure());
    QVERIFY(await(till.controller->lookups().loadDeliveryReasons()).isEmpty());

    till.core.on("GET", at("/delivery-reasons"),
                 FakeResponse::json(items({reason("m1", "Новый район"), reason("m2", "Далеко")})));
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    QList<DeliveryReason> got = await(till.controller->lookups().loadDeliveryReasons());
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[1].name, QStringLiteral("Далеко"));
    QCOMPARE(till.controller->lookups().deliveryReasons().size(), 2);

    // a failed request and an unreadable reply alike leave the last good list
    for (const FakeResponse &bad :
         {failure(), FakeResponse::json(items({QJsonObject{{"id", "m3"}}})), FakeResponse::dropped()}) {
        till.core.on("GET", at("/delivery-reasons"), bad);
        // Only growth is checked, not an exact count, so the test holds even if a failed GET is
        // tried more than once. Growth also proves that the old list came back after a real
        // attempt and not in place of one.
        const qsizetype before = till.asked("GET", "/delivery-reasons").size();
        got = await(till.controller->lookups().loadDeliveryReasons());
        QVERIFY(till.asked("GET", "/delivery-reasons").size() > before);
        QCOMPARE(got.size(), 2);
        // The reply with m3 has no name and is thrown away whole: nothing of it is mixed into the
        // list of m1 and m2.
        QCOMPARE(got[0].id, QStringLiteral("m1"));
    }
    QCOMPARE(till.controller->lookups().deliveryReasons().size(), 2);
}

void TestPosLookups::guestNotesShareOneLoad() {
    Till till;
    const QJsonObject notes{{"notes", QJsonArray{QJsonObject{{"text", "Аллергия на орехи"}, {"kind", "NOTE"}}}},
                            {"noShowCount", 1},
                            {"complaintCount", 0}};
    FakeResponse slow = FakeResponse::json(notes);
    // Keeps the first load open long enough for the second ask to arrive while it is still
    // running.
    slow.headDelayMs = 100;
    till.core.on("GET", at("/customers/g1/notes"), slow);

    // Both tasks are started before either is awaited. Awaiting the first straight away would test
    // only the finished result and not the sharing of a running load.
    QCoro::Task<std::optional<QJsonObject>> first = till.controller->lookups().guestNotes(QStringLiteral("g1"));
    QCoro::Task<std::optional<QJsonObject>> second = till.controller->lookups().guestNotes(QStringLiteral("g1"));
    QCOMPARE(await(std::move(first)), std::optional<QJsonObject>(notes));
    QCOMPARE(await(std::move(second)), std::optional<QJsonObject>(notes));
    // finished, it stays: no request for a third ask
    QCOMPARE(await(till.controller->lookups().guestNotes(QStringLiteral("g1"))), std::optional<QJsonObject>(notes));
    QCOMPARE(till.asked("GET", "/customers/g1/notes").size(), 1);
    // a new order forgets every guest's notes
    till.controller->drafts().newOrder();
    QCOMPARE(await(till.controller->lookups().guestNotes(QStringLiteral("g1"))), std::optional<QJsonObject>(notes));
    // One request served the first three asks, and the fourth needed another because newOrder had
    // emptied the store.
    QCOMPARE(till.asked("GET", "/customers/g1/notes").size(), 2);
}

void TestPosLookups::failedNotesLoadIsAskedAgain() {
    Till till;
    FakeResponse slowFailure = failure();
    slowFailure.headDelayMs = 100;
    till.core.on("GET", at("/customers/g1/notes"), slowFailure);
    // Replies scripted for the same route are used in turn: the first GET takes the slow failure
    // and the next one takes this.
    till.core.on("GET", at("/customers/g1/notes"), FakeResponse::json(QJsonObject{{"notes", QJsonArray{}}}));

    QCoro::Task<std::optional<QJsonObject>> first = till.controller->lookups().guestNotes(QStringLiteral("g1"));
    QCoro::Task<std::optional<QJsonObject>> second = till.controller->lookups().guestNotes(QStringLiteral("g1"));
    // A failed load ends in an empty optional for both waiting callers, not in an exception.
    QVERIFY(!await(std::move(first)));
    QVERIFY(!await(std::move(second)));
    QCOMPARE(till.asked("GET", "/customers/g1/notes").size(), 1);

    QVERIFY(await(till.controller->lookups().guestNotes(QStringLiteral("g1"))));
    // The failure was not kept as a result, so the later ask loads again: two requests in all.
    QCOMPARE(till.asked("GET", "/customers/g1/notes").size(), 2);

    // an id that cannot be a path segment fails the load, never the caller
    QVERIFY(!await(till.controller->lookups().guestNotes(QStringLiteral(".."))));
}

void TestPosLookups::staleNotesFailureKeepsNewerLoad() {
    // a note added while the first load is still out: the new load it causes must survive the
    // old one's failure
    Till till;
    FakeResponse slowFailure = failure();
    slowFailure.headDelayMs = 300;
    till.core.on("GET", at("/customers/g1/notes"), slowFailure);
    till.core.on("GET", at("/customers/g1/notes"), FakeResponse::json(QJsonObject{{"noShowCount", 2}}));
    till.core.on("POST", at("/customers/g1/notes"), FakeResponse::json(QJsonObject{{"id", "n1"}}));

    QCoro::Task<std::optional<QJsonObject>> old = till.controller->lookups().guestNotes(QStringLiteral("g1"));
    // Waits until the first GET has reached the server, so that it takes the failing reply and the
    // load caused by the note takes the good one.
    QTRY_COMPARE(till.asked("GET", "/customers/g1/notes").size(), 1);
    await(till.controller->lookups().addGuestNote(QStringLiteral("g1"), QStringLiteral("Просит не звонить")));
    // Answered by the second load while the first may still be out: the saved note has already
    // detached the guest from the old load.
    QCOMPARE(await(till.controller->lookups().guestNotes(QStringLiteral("g1")))->value("noShowCount").toInt(), 2);
    QVERIFY(!await(std::move(old)));

    QCOMPARE(await(till.controller->lookups().guestNotes(QStringLiteral("g1")))->value("noShowCount").toInt(), 2);
    // If the late failure had removed whatever was stored for g1, the ask above would have caused
    // a third request.
    QCOMPARE(till.asked("GET", "/customers/g1/notes").size(), 2);
}

void TestPosLookups::guestNoteDropsOnlyThatGuest() {
    Till till;
    till.core.on("GET", at("/customers/g1/notes"), FakeResponse::json(QJsonObject{{"noShowCount", 0}}));
    till.core.on("GET", at("/customers/g2/notes"), FakeResponse::json(QJsonObject{{"noShowCount", 3}}));
    till.core.on("POST", at("/customers/g1/notes"),
                 FakeResponse::json(QJsonObject{{"id", "n1"}, {"text", " Звонить в домофон "}}));
    // Both guests are loaded first, so that the counts below show whose notes were dropped.
    await(till.controller->lookups().guestNotes(QStringLiteral("g1")));
    await(till.controller->lookups().guestNotes(QStringLiteral("g2")));

    // Created after the two loads, so it counts only signals from here on.
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    const QJsonObject added =
        await(till.controller->lookups().addGuestNote(QStringLiteral("g1"), QStringLiteral(" Звонить в домофон ")));
    QCOMPARE(added.value("id").toString(), QStringLiteral("n1"));
    QCOMPARE(changed.size(), 1);
    // The text keeps its blanks on the way out; a note is not trimmed.
    QCOMPARE(till.core.requestsTo("POST", at("/customers/g1/notes")).first().json(),
             (QJsonObject{{"text", " Звонить в домофон "}}));

    await(till.controller->lookups().guestNotes(QStringLiteral("g1")));
    await(till.controller->lookups().guestNotes(QStringLiteral("g2")));
    // g1 was loaded before and after the note, which makes two. g2 kept its first load, so its
    // count stays at one.
    QCOMPARE(till.asked("GET", "/customers/g1/notes").size(), 2);
    QCOMPARE(till.asked("GET", "/customers/g2/notes").size(), 1);

    // a guest never loaded: still announced
    till.core.on("POST", at("/customers/g9/notes"), FakeResponse::json(QJsonObject{{"id", "n2"}}));
    await(till.controller->lookups().addGuestNote(QStringLiteral("g9"), QStringLiteral("Постоянный гость")));
    QCOMPARE(changed.size(), 2);

    // a refused note changes nothing
    till.core.on("POST", at("/customers/g2/notes"), failure(422));
    QVERIFY_THROWS_EXCEPTION(ApiException,
                             await(till.controller->lookups().addGuestNote(QStringLiteral("g2"), QStringLiteral("x"))));
    QCOMPARE(changed.size(), 2);
    await(till.controller->lookups().guestNotes(QStringLiteral("g2")));
    // Still one request: the refused note threw before g2's stored notes were dropped.
    QCOMPARE(till.asked("GET", "/customers/g2/notes").size(), 1);
}

void TestPosLookups::pointIsBuiltOnceAndIdle() {
    Till till;
    // Stored before the point is built. paired() is still false below, which shows that building
    // the point does not look at the stored token.
    await(till.secrets->write(QString(keys::secure::checkinPointToken), QStringLiteral("pt-1")));
    CheckinPoint &point = till.controller->point();
    // Addresses are compared, so a second object with equal contents would not pass.
    QCOMPARE(&till.controller->point(), &point);
    QCOMPARE(&point.clock(), &till.controller->clock());  // the till's clock, not the machine's
    // building it read nothing and asked nothing
    QVERIFY(!point.loaded());
    QVERIFY(!point.paired());
    // Gives the event loop a moment, so that a request started in the background by building the
    // point would show up here.
    QTest::qWait(20);
    QVERIFY(till.core.requests().isEmpty());

    till.core.on(
        "GET", at("/shift-qr/current"),
        FakeResponse::json(QJsonObject{{"qr", "Q1"}, {"restaurantId", "r-1"}, {"refreshAt", "2030-01-01T00:00:00Z"}}));
    await(point.show());
    QVERIFY(point.code());
    // show() is what reads the token: the stored "pt-1" now appears in the header under the Device
    // scheme.
    QCOMPARE(till.core.requestsTo("GET", at("/shift-qr/current")).first().header("Authorization"),
             QByteArray("Device pt-1"));
    point.hide();
}

// The guiless main creates a QCoreApplication, which supplies the event loop that the network and
// the timers need without a display. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestPosLookups)
#include "test_pos_lookups.moc"
