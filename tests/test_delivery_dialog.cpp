// The delivery dialog and the map point picker offscreen against a real HTTP server: the
// form's rules (zone in force, change steps, validity), the picker's load, retry and located
// states with a slow and a failing server, zone answers for replaced points dropped, the
// suggestions' delay, a suggestion taken and then edited, and a found guest's addresses.

#include "tests/support/await.h"
#include "tests/support/branch_till.h"
#include "tests/support/order_server.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/till_field.h"
#include "till/ui/map/tile_store.h"
#include "till/ui/map/zone_map.h"
#include "till/ui/orders/delivery_dialog.h"
#include "till/ui/orders/delivery_form.h"
#include "till/ui/orders/map_picker.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace tolvu;
using namespace tolvu::test;

namespace {

QJsonObject zoneJson(const char *id, const char *fee, const char *color = "#2e7d32") {
    return QJsonObject{{"id", id}, {"name", QString::fromLatin1(id).toUpper()}, {"fee", fee}, {"color", color}};
}

QJsonObject mapJson() {
    return QJsonObject{
        {"center", QJsonObject{{"lat", 43.238}, {"lng", 76.909}}},
        {"tiles", QJsonObject{{"urlTemplate", "https://tiles.invalid/{z}/{x}/{y}.png"},
                              {"subdomains", QJsonArray{}},
                              {"attribution", "demo"}}},
        {"geoProvider", "DEMO"},
        {"zones", QJsonArray{zoneJson("near", "500.00"), zoneJson("far", "900.00", "#c62828")}},
        {"areas", QJsonArray{QJsonObject{{"zoneId", "near"},
                                         {"polygon", QJsonArray{QJsonArray{43.25, 76.89}, QJsonArray{43.25, 76.93},
                                                                QJsonArray{43.22, 76.93}}}}}}};
}

FakeResponse located(const std::optional<QJsonObject> &zone, int delayMs = 0) {
    FakeResponse r = FakeResponse::json(QJsonObject{{"zone", zone ? QJsonValue(*zone) : QJsonValue(QJsonValue::Null)}});
    r.headDelayMs = delayMs;
    return r;
}

// A signed-in till at branch r-1 that pays couriers in cash, by card or Kaspi, with a window.
struct Desk {
    Desk() {
        till.core.on("GET", at("/payment-methods"),
                     FakeResponse::json(QJsonObject{{"items", QJsonArray{}}, {"courier", QJsonArray{"CASH", "CARD", "KASPI"}}}));
        till.signIn();
        window = std::make_unique<QWidget>();
        testTheme(window.get());
        window->resize(1280, 900);
        window->show();
    }
    ~Desk() {
        // a dialog still open is closed first, so the flow waiting on it ends before its window goes
        if (window) kaldro::RouteStack::of(window.get())->closeAll();
        till.settle();
        window.reset();
    }
    PosController &pos() { return *till.controller; }
    int asked(const char *path) const { return int(till.core.requestsTo("GET", at(path)).size()); }
    template <typename W = QWidget>
    W *find(const QString &key) const {
        return qobject_cast<W *>(kaldro::findByKey(window.get(), key));
    }
    QString text(const QString &key) const {
        auto *label = find<QLabel>(key);
        return label ? label->text() : QString();
    }
    bool enabled(const QString &key) const {
        auto *button = find<kaldro::KaldroButton>(key);
        return button && button->isActive();
    }

    BranchTill till;
    std::unique_ptr<QWidget> window;
};

}  // namespace

class TestDeliveryDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The map pickers' shared tile store goes while the application is still whole: its
    // connections are not left to the application's own teardown.
    void cleanupTestCase() { delete &map::TileStore::shared(); }
    void changeSteps_data();
    void changeSteps();
    void validity_data();
    void validity();
    void zoneInForce();
    void courierLabels();
    void pickerLocates();
    void pickerFailures();
    void pickerDropsOldAnswers();
    void dialogMapAndPoint();
    void suggestionsDebounce();
    void suggestionTakenThenEdited();
    void guestWithAddresses();
    void saveSendsWhatChanged();
    void withoutZonesAndClosed();
};

// ---- the form's rules ----

void TestDeliveryDialog::changeSteps_data() {
    QTest::addColumn<QString>("total");  // of the order; with a zone fee 0 it is the total with delivery
    QTest::addColumn<bool>("withOrder");
    QTest::addColumn<QList<qint64>>("tenge");
    QTest::newRow("no order") << "0.00" << false << QList<qint64>{5000, 10000, 20000};
    QTest::newRow("12 300") << "12300.00" << true << QList<qint64>{15000, 20000};
    QTest::newRow("exactly 5 000") << "5000.00" << true << QList<qint64>{10000, 20000};
    QTest::newRow("4 999,50") << "4999.50" << true << QList<qint64>{5000, 10000, 20000};
}

void TestDeliveryDialog::changeSteps() {
    QFETCH(QString, total);
    QFETCH(bool, withOrder);
    QFETCH(QList<qint64>, tenge);
    DeliveryForm form;
    if (withOrder)
        form.order = Order::fromJson(orderJson("o-1", 7, "DRAFT", 1,
                                               QJsonObject{{"total", total},
                                                           {"deliveryZone", zoneJson("near", "0.00")}}));
    QList<qint64> got;
    for (const Money &m : form.changeSteps()) got << m.tiyn() / 100;
    QCOMPARE(got, tenge);
}

void TestDeliveryDialog::validity_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("manualZone");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("candidates");
    QTest::addColumn<QString>("pointSource");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("valid");
    QTest::newRow("complete") << "+770712345" << false << "" << "" << false << "" << "" << true;
    QTest::newRow("phone of 9") << " 770712345 " << false << "" << "" << false << "" << "" << false;
    QTest::newRow("manual, reason ab") << "+770712345" << true << "near" << " ab " << false << "" << "" << false;
    QTest::newRow("manual, reason abc") << "+770712345" << true << "near" << "abc" << false << "" << "" << true;
    QTest::newRow("manual, no zone") << "+770712345" << true << "" << "a long reason" << false << "" << "" << false;
    QTest::newRow("candidates") << "+770712345" << false << "" << "" << true << "SUGGEST" << "" << false;
    QTest::newRow("candidates, put by hand") << "+770712345" << false << "" << "" << true << "MANUAL" << "" << true;
    QTest::newRow("candidates, manual zone") << "+770712345" << true << "near" << "abc" << true << "" << "" << true;
    QTest::newRow("change too small") << "+770712345" << false << "" << "" << false << "" << "3 000" << false;
    QTest::newRow("change enough") << "+770712345" << false << "" << "" << false << "" << "5000" << true;
}

void TestDeliveryDialog::validity() {
    QFETCH(QString, phone);
    QFETCH(bool, manual);
    QFETCH(QString, manualZone);
    QFETCH(QString, reason);
    QFETCH(bool, candidates);
    QFETCH(QString, pointSource);
    QFETCH(QString, change);
    QFETCH(bool, valid);
    DeliveryForm form;
    form.order = Order::fromJson(orderJson("o-1", 7, "DRAFT", 1,
                                           QJsonObject{{"total", "4000.00"}, {"deliveryFee", "0.00"},
                                                       {"deliveryZone", zoneJson("near", "500.00")}}));
    form.zones = {DeliveryZone::fromJson(zoneJson("near", "500.00"))};
    form.zonesLoaded = true;
    form.phone = phone;
    form.street = QStringLiteral("Абая");
    form.house = QStringLiteral("52");
    form.manualZone = manual;
    if (!manualZone.isEmpty()) form.manualZoneId = manualZone;
    form.zoneReason = reason;
    if (candidates) form.candidates = QList<GeoPoint>{{43.1, 76.1}, {43.2, 76.2}};
    if (!pointSource.isEmpty()) form.pointSource = pointSource;
    form.guestPays = QStringLiteral("CASH");
    form.changeFrom = change;
    QCOMPARE(form.valid(), valid);
    // without street or house it is never valid
    form.house = QStringLiteral("  ");
    QVERIFY(!form.valid());
}

// Manual zone, else the located zone (none when outside), else the order's; the total follows
// the zone in force, and an aggregator's courier keeps the order's total.
void TestDeliveryDialog::zoneInForce() {
    const Strings &s = Strings::of();
    DeliveryForm form;
    form.order = Order::fromJson(orderJson("o-1", 7, "DRAFT", 1,
                                           QJsonObject{{"total", "4500.00"}, {"deliveryFee", "500.00"},
                                                       {"deliveryZone", zoneJson("near", "500.00")}}));
    form.zones = {DeliveryZone::fromJson(zoneJson("near", "500.00")), DeliveryZone::fromJson(zoneJson("far", "900.00"))};
    QCOMPARE(form.zoneNow()->id, QStringLiteral("near"));
    QCOMPARE(*form.totalWithDelivery(), Money(450000));
    QCOMPARE(form.zoneLine(s), s.zoneIs(QStringLiteral("NEAR · ") + Money(50000).format()));

    form.located = true;  // outside every zone
    QVERIFY(!form.zoneNow());
    QVERIFY(!form.totalWithDelivery());
    QCOMPARE(form.zoneLine(s), s.pointOutsideZones());
    QVERIFY(!form.zoneKnown());
    form.zoneUnknown = true;  // the lookup failed: not known, and not "outside"
    QCOMPARE(form.zoneLine(s), s.zoneNotDetermined());

    form.manualZone = true;
    form.manualZoneId = QStringLiteral("far");
    QCOMPARE(form.zoneNow()->id, QStringLiteral("far"));
    QCOMPARE(*form.totalWithDelivery(), Money(490000));
    QCOMPARE(form.zoneLine(s), s.zoneManualReason());

    // cash of 3 000 against 4 900: too small; with no zone now nothing to compare with
    form.guestPays = QStringLiteral("CASH");
    form.changeFrom = QStringLiteral("3000");
    QVERIFY(form.changeTooSmall());
    form.manualZoneId.reset();
    QVERIFY(!form.changeTooSmall());
}

void TestDeliveryDialog::courierLabels() {
    const Strings &s = Strings::of();
    const QStringList three{"CASH", "CARD", "KASPI"};
    QCOMPARE(DeliveryForm::courierLabel("CASH", three, s), s.paymentMethod("CASH"));
    QCOMPARE(DeliveryForm::courierLabel("CARD", three, s), s.common().cardTo(true));
    QCOMPARE(DeliveryForm::courierLabel("KASPI", three, s), QStringLiteral("Kaspi QR"));
    const QStringList four{"CASH", "CARD", "KASPI", "HALYK"};
    QCOMPARE(DeliveryForm::courierLabel("CARD", four, s), s.cardToCourier());
    QCOMPARE(DeliveryForm::courierLabel("HALYK", four, s), s.halykToCourier());
    // a saved address: the flat left out when empty
    const QJsonObject address{{"street", "Абая"}, {"house", "52"}, {"apartment", ""}, {"floor", "3"}};
    QCOMPARE(DeliveryForm::addressLabel(address, s), QStringLiteral("Абая, 52 · ") + s.floor() + QStringLiteral(" 3"));
}

// ---- the picker ----

// A starting point is located once the map is there; a tap outside every zone reads "finding",
// then "outside", and the point can be taken.
void TestDeliveryDialog::pickerLocates() {
    Desk desk;
    const Strings &s = Strings::of();
    desk.till.core.on("GET", at("/restaurants/r-1/delivery-map"), FakeResponse::json(mapJson()));
    desk.till.core.on("GET", at("/geo/locate"), located(zoneJson("near", "500.00"), 200));
    desk.till.core.on("GET", at("/geo/locate"), located(std::nullopt, 200));
    auto result = std::make_shared<std::optional<GeoPoint>>();
    auto run = [](QWidget *w, PosController *p, std::shared_ptr<std::optional<GeoPoint>> out) -> QCoro::Task<void> {
        *out = co_await MapPickerDialog::show(w, p, GeoPoint{43.24, 76.91});
    };
    fireAndForget(run(desk.window.get(), &desk.pos(), result));
    MapPickerDialog *picker = nullptr;
    QTRY_VERIFY(picker = desk.window->findChild<MapPickerDialog *>());
    QTRY_VERIFY(picker->zoneMap());
    QTRY_COMPARE(desk.text("pickedZone"), QStringLiteral("NEAR · ") + Money(50000).format());
    QCOMPARE(desk.asked("/geo/locate"), 1);

    picker->zoneMap()->fields().onTap(GeoPoint{43.0, 76.0});
    QCOMPARE(desk.text("pickedZone"), s.findingZone());
    QVERIFY(!desk.enabled("usePoint"));
    QTRY_COMPARE(desk.text("pickedZone"), s.pointOutsideZones());
    QVERIFY(desk.enabled("usePoint"));
    QTest::mouseClick(desk.find("usePoint"), Qt::LeftButton);
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, (GeoPoint{43.0, 76.0}));
}

// A failed load shows the error and its retry, which clears it and loads again; a failed
// locate keeps the point with its zone unknown, never "outside every zone".
void TestDeliveryDialog::pickerFailures() {
    Desk desk;
    const Strings &s = Strings::of();
    desk.till.core.on("GET", at("/restaurants/r-1/delivery-map"), failed(500, "INTERNAL"));
    FakeResponse slow = FakeResponse::json(mapJson());
    slow.headDelayMs = 200;
    desk.till.core.on("GET", at("/restaurants/r-1/delivery-map"), slow);
    desk.till.core.on("GET", at("/geo/locate"), failed(500, "INTERNAL"));
    fireAndForget(discard(MapPickerDialog::show(desk.window.get(), &desk.pos(), std::nullopt)));
    MapPickerDialog *picker = nullptr;
    QTRY_VERIFY(picker = desk.window->findChild<MapPickerDialog *>());
    QTRY_VERIFY(picker->error().has_value());
    QTRY_VERIFY(desk.find("mapRetry"));
    QTest::mouseClick(desk.find("mapRetry"), Qt::LeftButton);
    QVERIFY(!picker->error().has_value());  // cleared before the load goes out
    QTRY_VERIFY(picker->zoneMap());
    QCOMPARE(desk.text("pickedZone"), s.tapWhereGuest());

    picker->zoneMap()->fields().onTap(GeoPoint{43.24, 76.91});
    QTRY_VERIFY(picker->located());
    QVERIFY(picker->zoneUnknown());
    QCOMPARE(desk.text("pickedZone"), s.zoneNotDetermined());
    QVERIFY(desk.enabled("usePoint"));
}

// Two taps whose answers may come in any order: the zone shown is always the second point's.
void TestDeliveryDialog::pickerDropsOldAnswers() {
    Desk desk;
    desk.till.core.on("GET", at("/restaurants/r-1/delivery-map"), FakeResponse::json(mapJson()));
    desk.till.core.onHandler("GET", at("/geo/locate"), [](const RecordedRequest &r) {
        const bool first = r.query().queryItemValue("lat").startsWith("43.1");
        return located(first ? zoneJson("far", "900.00") : zoneJson("near", "500.00"), first ? 300 : 0);
    });
    fireAndForget(discard(MapPickerDialog::show(desk.window.get(), &desk.pos(), std::nullopt)));
    MapPickerDialog *picker = nullptr;
    QTRY_VERIFY(picker = desk.window->findChild<MapPickerDialog *>());
    QTRY_VERIFY(picker->zoneMap());
    auto first = picker->pick(GeoPoint{43.1, 76.9});
    auto second = picker->pick(GeoPoint{43.24, 76.91});
    await(std::move(second));
    await(std::move(first));
    QCOMPARE(*picker->point(), (GeoPoint{43.24, 76.91}));
    QCOMPARE(picker->zone()->id, QStringLiteral("near"));

    // the same in the delivery dialog's own point taking
    fireAndForget(DeliveryDialog::show(desk.window.get(), &desk.pos()));
    DeliveryDialog *dialog = nullptr;
    QTRY_VERIFY(dialog = desk.window->findChild<DeliveryDialog *>());
    auto a = dialog->usePoint(GeoPoint{43.1, 76.9}, "MANUAL");
    auto b = dialog->usePoint(GeoPoint{43.24, 76.91}, "SAVED");
    await(std::move(b));
    await(std::move(a));
    const DeliveryForm form = dialog->form();
    QCOMPARE(*form.point, (GeoPoint{43.24, 76.91}));
    QCOMPARE(*form.pointSource, QStringLiteral("SAVED"));
    QCOMPARE(form.locatedZone->id, QStringLiteral("near"));
}

// ---- the dialog ----

// The embedded map opens on the branch; a plain tap places nothing until marking mode, a long
// press always places; the zones come as a legend.
void TestDeliveryDialog::dialogMapAndPoint() {
    Desk desk;
    const Strings &s = Strings::of();
    desk.till.core.on("GET", at("/restaurants/r-1/delivery-map"), FakeResponse::json(mapJson()));
    desk.till.core.on("GET", at("/delivery-zones"),
                      FakeResponse::json(QJsonObject{{"minOrder", "3000.00"},
                                                     {"items", QJsonArray{zoneJson("near", "500.00"), zoneJson("far", "900.00")}}}));
    desk.till.core.on("GET", at("/geo/locate"), located(zoneJson("far", "900.00")));
    fireAndForget(DeliveryDialog::show(desk.window.get(), &desk.pos()));
    DeliveryDialog *dialog = nullptr;
    QTRY_VERIFY(dialog = desk.window->findChild<DeliveryDialog *>());
    QTRY_VERIFY(dialog->zoneMap());
    QTRY_VERIFY(dialog->form().zonesLoaded);
    QCOMPARE(desk.text("zoneLine"), s.zoneOnSave());
    QCOMPARE(desk.text("mapHint"), s.holdOnHouse());

    dialog->zoneMap()->fields().onTap(GeoPoint{43.2, 76.8});
    QCOMPARE(desk.asked("/geo/locate"), 0);
    QTest::mouseClick(desk.find("markOnMap"), Qt::LeftButton);
    QVERIFY(dialog->marking());
    QCOMPARE(desk.text("mapHint"), s.tapTheHouse());
    dialog->zoneMap()->fields().onTap(GeoPoint{43.2, 76.8});
    QVERIFY(!dialog->marking());
    QTRY_VERIFY(dialog->form().located);
    QCOMPARE(*dialog->form().pointSource, QStringLiteral("MANUAL"));
    QCOMPARE(desk.text("zoneLine"), s.zoneByPoint(QStringLiteral("FAR · ") + Money(90000).format()));
    dialog->zoneMap()->fields().onLongPress(GeoPoint{43.21, 76.81});
    QTRY_COMPARE(desk.asked("/geo/locate"), 2);

    // no phone and no address: no saving
    QVERIFY(!desk.enabled("saveDelivery"));
    desk.find<QLineEdit>("delivery-phone")->setText("+77071234567");
    desk.find<QLineEdit>("delivery-street")->setText("Абая");
    desk.find<QLineEdit>("delivery-house")->setText("52");
    QVERIFY(desk.enabled("saveDelivery"));

    // a zone by hand wants a reason of three letters
    QTest::mouseClick(desk.find("manualZone"), Qt::LeftButton);
    QCOMPARE(desk.text("zoneLine"), s.zoneManualReason());
    QVERIFY(!desk.enabled("saveDelivery"));
    QTRY_VERIFY(desk.find("zone-near") && desk.find("zone-near")->isVisible());
    QTest::mouseClick(desk.find("zone-near"), Qt::LeftButton);
    desk.find<QLineEdit>("zoneReason")->setText("ab");
    QVERIFY(!desk.enabled("saveDelivery"));
    desk.find<QLineEdit>("zoneReason")->setText("abc");
    QVERIFY(desk.enabled("saveDelivery"));
}

// Two letters and the delay: one request; one letter: none, and the list empties; three letters
// typed at once: one request for the whole text; text the dialog writes itself asks nothing.
void TestDeliveryDialog::suggestionsDebounce() {
    Desk desk;
    desk.till.core.on("GET", at("/geo/suggest"),
                      items(QJsonArray{QJsonObject{{"text", "Алматы, Абая, 52"}, {"street", "Абая"}, {"house", "52"}}}));
    fireAndForget(DeliveryDialog::show(desk.window.get(), &desk.pos()));
    DeliveryDialog *dialog = nullptr;
    QTRY_VERIFY(dialog = desk.window->findChild<DeliveryDialog *>());
    QLineEdit *search = desk.find<QLineEdit>("delivery-search");
    QTest::keyClicks(search, QStringLiteral("ab"));
    QVERIFY(dialog->searchPending());
    QTRY_COMPARE(dialog->suggestions().size(), 1);
    QCOMPARE(desk.asked("/geo/suggest"), 1);
    QVERIFY(desk.find("suggestion-0"));

    QTest::keyClick(search, Qt::Key_Backspace);
    QTRY_VERIFY(!dialog->searchPending());
    QTRY_VERIFY(dialog->suggestions().isEmpty());
    QCOMPARE(desk.asked("/geo/suggest"), 1);

    search->clear();
    QTest::keyClicks(search, QStringLiteral("aby"));
    QTRY_COMPARE(dialog->suggestions().size(), 1);
    const QList<RecordedRequest> asked = desk.till.core.requestsTo("GET", at("/geo/suggest"));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().query().queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("aby"));

    dialog->pickSuggestion(dialog->suggestions().first());
    QCOMPARE(search->text(), QStringLiteral("Алматы, Абая, 52"));
    QVERIFY(!dialog->searchPending());
    QVERIFY(dialog->suggestions().isEmpty());
}

// A suggestion with a point and a zone shows that zone at once, without a locate; typing into
// the street drops the point; one with candidates raises the doubt and keeps saving off.
void TestDeliveryDialog::suggestionTakenThenEdited() {
    Desk desk;
    const Strings &s = Strings::of();
    fireAndForget(DeliveryDialog::show(desk.window.get(), &desk.pos()));
    DeliveryDialog *dialog = nullptr;
    QTRY_VERIFY(dialog = desk.window->findChild<DeliveryDialog *>());
    desk.find<QLineEdit>("delivery-phone")->setText("+77071234567");

    AddressSuggestion one;
    one.text = QStringLiteral("Алматы, Абая, 52");
    one.street = QStringLiteral("Абая");
    one.house = QStringLiteral("52");
    one.point = GeoPoint{43.24, 76.91};
    one.zone = DeliveryZone::fromJson(zoneJson("near", "500.00"));
    dialog->pickSuggestion(one);
    QCOMPARE(desk.text("zoneLine"), s.zoneByPoint(QStringLiteral("NEAR · ") + Money(50000).format()));
    QCOMPARE(desk.asked("/geo/locate"), 0);
    QVERIFY(desk.enabled("saveDelivery"));
    QTest::keyClicks(desk.find<QLineEdit>("delivery-street"), QStringLiteral("x"));
    QVERIFY(!dialog->form().point);
    QCOMPARE(desk.text("zoneLine"), s.zoneOnSave());

    AddressSuggestion two = one;
    two.point.reset();
    two.zone.reset();
    two.candidates = QList<GeoPoint>{{43.23, 76.92}, {43.25, 76.88}};
    dialog->pickSuggestion(two);
    QVERIFY(desk.find("addressDoubt"));
    QCOMPARE(desk.text("zoneLine"), s.addressInPlaces(2));
    QVERIFY(!desk.enabled("saveDelivery"));
    QTest::mouseClick(desk.find("manualZone"), Qt::LeftButton);
    QVERIFY(!desk.find("addressDoubt"));
}

// A found guest with two addresses: the first is filled in and located, its chip selected; a
// changed flat deselects it; a later lookup that finds no one keeps the chips.
void TestDeliveryDialog::guestWithAddresses() {
    Desk desk;
    const Strings &s = Strings::of();
    const QJsonObject guest{
        {"id", "cu-1"}, {"phone", "+77070000077"}, {"name", "Айгерим"},
        {"addresses", QJsonArray{QJsonObject{{"street", "Абая"}, {"house", "52"}, {"apartment", "14"},
                                             {"latitude", "43.239100"}, {"longitude", "76.910200"},
                                             {"intercomStatus", "BROKEN"}},
                                 QJsonObject{{"street", "Сатпаева"}, {"house", "30"}, {"floor", "3"}}}}};
    desk.till.core.on("GET", at("/customers"), items(QJsonArray{guest}));
    desk.till.core.on("GET", at("/customers"), items(QJsonArray{}));
    desk.till.core.on("GET", at("/geo/locate"), located(zoneJson("near", "500.00")));
    fireAndForget(DeliveryDialog::show(desk.window.get(), &desk.pos()));
    DeliveryDialog *dialog = nullptr;
    QTRY_VERIFY(dialog = desk.window->findChild<DeliveryDialog *>());
    desk.find<QLineEdit>("delivery-phone")->setText("87070000077");
    QTest::mouseClick(desk.find("findGuest"), Qt::LeftButton);
    QTRY_VERIFY(desk.find("savedAddress-1"));
    QTRY_COMPARE(desk.text("zoneLine"), s.zoneByPoint(QStringLiteral("NEAR · ") + Money(50000).format()));
    QCOMPARE(desk.find<QLineEdit>("delivery-phone")->text(), QStringLiteral("+77070000077"));
    QCOMPARE(desk.find<QLineEdit>("delivery-apartment")->text(), QStringLiteral("14"));
    QCOMPARE(*dialog->form().pointSource, QStringLiteral("MANUAL"));
    QVERIFY(desk.find<TillChip>("savedAddress-0")->isSelected());
    QVERIFY(!desk.find<TillChip>("savedAddress-1")->isSelected());
    QCOMPARE(desk.find<kaldro::StatusBadge>("guestFound")->status(), kaldro::KaldroStatus::success);
    QTest::keyClicks(desk.find<QLineEdit>("delivery-apartment"), QStringLiteral("5"));
    QVERIFY(!desk.find<TillChip>("savedAddress-0")->isSelected());

    QTest::mouseClick(desk.find("findGuest"), Qt::LeftButton);
    QTRY_COMPARE(desk.find<kaldro::StatusBadge>("guestFound")->status(), kaldro::KaldroStatus::neutral);
    QVERIFY(desk.find("savedAddress-1"));
}

// The order's comment kept and its hand-picked zone given up: the delivery data, then the zone
// reset, and nothing else; then the dialog closes.
void TestDeliveryDialog::saveSendsWhatChanged() {
    OrderTill desk;
    desk.draft();
    QJsonObject manual = zoneJson("far", "900.00");
    manual.insert("source", "MANUAL_ZONE");
    manual.insert("reason", "Гость попросил");
    desk.server.order = merged(desk.server.order, QJsonObject{{"comment", "Без лука"}, {"deliveryZone", manual}});
    await(desk.pos().order().refreshCurrent());
    desk.till.core.clearRequests();
    auto window = std::make_unique<QWidget>();
    testTheme(window.get());
    window->resize(1280, 900);
    window->show();
    fireAndForget(DeliveryDialog::show(window.get(), &desk.pos()));
    DeliveryDialog *dialog = nullptr;
    QTRY_VERIFY(dialog = window->findChild<DeliveryDialog *>());
    const auto find = [&window](const char *key) { return kaldro::findByKey(window.get(), QString::fromLatin1(key)); };
    QVERIFY(dialog->form().manualZone);
    QCOMPARE(dialog->form().zoneReason, QStringLiteral("Гость попросил"));
    QCOMPARE(qobject_cast<QLineEdit *>(find("delivery-orderComment"))->text(), QStringLiteral("Без лука"));
    qobject_cast<QLineEdit *>(find("delivery-phone"))->setText(" +77071234567 ");
    qobject_cast<QLineEdit *>(find("delivery-street"))->setText("Абая ");
    qobject_cast<QLineEdit *>(find("delivery-house"))->setText("52");
    QTest::mouseClick(find("manualZone"), Qt::LeftButton);
    QVERIFY(!dialog->form().manualZone);
    QPointer<DeliveryDialog> open(dialog);
    QTest::mouseClick(find("saveDelivery"), Qt::LeftButton);
    QTRY_VERIFY(!open);
    const QList<QJsonObject> sent = desk.server.bodies("PATCH", "/orders/o-1");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].value("customer").toObject(), (QJsonObject{{"phone", "+77071234567"}}));
    QCOMPARE(sent[0].value("deliveryAddress").toObject(), (QJsonObject{{"street", "Абая"}, {"house", "52"}}));
    QVERIFY(sent[1].contains("deliveryZoneId"));
    QVERIFY(sent[1].value("deliveryZoneId").isNull());
    QVERIFY(!sent[1].contains("comment"));
    kaldro::RouteStack::of(window.get())->closeAll();
}

// The zones did not load: hand-picking is offered but has no zone to pick, so it asks no
// reason; the amount the guest pays from is in tenge; and closing the dialog takes the note at
// the window's foot with it.
void TestDeliveryDialog::withoutZonesAndClosed() {
    Desk desk;
    desk.till.core.on("GET", at("/delivery-zones"), FakeResponse::json(500, R"({"code":"INTERNAL_ERROR"})"));
    fireAndForget(DeliveryDialog::show(desk.window.get(), &desk.pos()));
    DeliveryDialog *dialog = nullptr;
    QTRY_VERIFY(dialog = desk.window->findChild<DeliveryDialog *>());
    QTRY_VERIFY(desk.asked("/delivery-zones") >= 1);
    QTRY_VERIFY(desk.find("manualZone"));
    QTest::mouseClick(desk.find("manualZone"), Qt::LeftButton);
    QVERIFY(dialog->form().manualZone);
    QVERIFY(!desk.find("zoneReason"));
    QVERIFY(!desk.enabled("saveDelivery"));

    QTest::mouseClick(desk.find("guestPays-CASH"), Qt::LeftButton);
    QWidget *change = desk.find("changeFromInput");
    QVERIFY(change);
    const QList<QLabel *> units = change->parentWidget()->findChildren<QLabel *>();
    QVERIFY(std::any_of(units.cbegin(), units.cend(), [](QLabel *l) { return l->text() == QStringLiteral("\u20B8"); }));

    kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(desk.window.get());
    bar->showNote({.text = QStringLiteral("Адрес не найден"), .persistent = true});
    QPointer<DeliveryDialog> open(dialog);
    QTest::mouseClick(desk.find("cancelDelivery"), Qt::LeftButton);
    QTRY_VERIFY(!bar->isShowing());
    QTRY_VERIFY(!open);
}

QTEST_MAIN(TestDeliveryDialog)
#include "test_delivery_dialog.moc"
