// Pictures of the delivery map and dialogs: the zone map with its zones and the two markers,
// the map point picker (loading, a located point, a point outside, a failed load, a branch
// without a map) and the delivery dialog with a guest, an address, the zone and cash.
// The tiles are the stand-in's own, drawn on this machine.

#include "tools/gallery/gallery.h"

#include "tests/support/branch_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/map/zone_map.h"
#include "till/ui/orders/delivery_dialog.h"
#include "till/ui/orders/map_picker.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// The tiles' server, shared by every picture of the run.
standin::StandinServer &tileServer() {
    // The first call starts the server and later calls get the same one, because a function-local
    // static runs its initialiser once. It is held by bare pointer, so no static destructor
    // touches it; the callback given to atGalleryEnd deletes it instead.
    static standin::StandinServer *server = [] {
        auto *s = new standin::StandinServer;
        s->start();
        atGalleryEnd([s] { delete s; });
        return s;
    }();
    return *server;
}

// The name is a QString because it comes translated from sample(), while the id, fee and colour
// are plain literals. The fee stays a decimal string, such as "500.00", and not a JSON number.
QJsonObject zoneJson(const char *id, const QString &name, const char *fee, const char *color) {
    return QJsonObject{{"id", id}, {"name", name}, {"fee", fee}, {"color", color}};
}

// Gives a rectangle around the fixed centre as [lat, lng] pairs, clockwise from the north-west
// corner, with the first corner not repeated. The order matters: swapping two neighbouring corners
// would make the outline cross itself. The arguments are half sizes in degrees, so box(0.012,
// 0.016) spans latitude 43.226 to 43.250 and longitude 76.893 to 76.925.
QJsonArray box(double halfLat, double halfLng) {
    const double lat = 43.238, lng = 76.909;
    return QJsonArray{QJsonArray{lat + halfLat, lng - halfLng}, QJsonArray{lat + halfLat, lng + halfLng},
                      QJsonArray{lat - halfLat, lng + halfLng}, QJsonArray{lat - halfLat, lng - halfLng}};
}

// The order is part of the contract: the pictures below take [0] for "near" and [1] for "mid" as
// the answer to a located point. The ids must match the zoneId values in mapJson, which tie each
// area to its zone.
QJsonArray zones(const ShotForm &form) {
    return QJsonArray{zoneJson("near", sample(form, "Центр", "Орталық"), "500.00", "#2e7d32"),
                      zoneJson("mid", sample(form, "Ближняя", "Жақын"), "900.00", "#f9a825"),
                      zoneJson("far", sample(form, "Дальняя", "Алыс"), "1500.00", "#c62828")};
}

// With withPlace false the answer keeps its tiles and zones but has an empty area list and no
// centre, which is how a branch without a map is described. Otherwise the three areas are nested
// boxes around one centre, listed from the smallest, so a point near the centre lies in all of
// them.
QJsonObject mapJson(const ShotForm &form, bool withPlace = true) {
    QJsonObject m{{"tiles", QJsonObject{{"urlTemplate", tileServer().origin() + "/tiles/{z}/{x}/{y}.png"},
                                        {"subdomains", QJsonArray{}},
                                        {"attribution", sample(form, "Демо-карта Tolvu", "Tolvu демо-картасы")}}},
                  {"geoProvider", "DEMO"},
                  {"zones", zones(form)},
                  {"areas", withPlace ? QJsonArray{QJsonObject{{"zoneId", "near"}, {"polygon", box(0.012, 0.016)}},
                                                   QJsonObject{{"zoneId", "mid"}, {"polygon", box(0.03, 0.04)}},
                                                   QJsonObject{{"zoneId", "far"}, {"polygon", box(0.06, 0.08)}}}
                                      : QJsonArray{}}};
    // The key is left out altogether, not set to null, when there is no place. The zone-map
    // picture dereferences the parsed centre, so it needs the default withPlace.
    if (withPlace) m.insert("center", QJsonObject{{"lat", 43.238}, {"lng", 76.909}});
    return m;
}

// Wraps the till in a QObject so that its life can be tied to a window through Qt.
struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    std::unique_ptr<test::BranchTill> till;
};

// A cashier at branch r-1 whose server answers the map, the zones and the zone of a point.
test::BranchTill &tillOn(QWidget *window, const ShotForm &form, test::FakeResponse map) {
    // The holder gets no parent; the destroyed signal of the window deletes it. The reference this
    // function returns is therefore good for as long as the window lives, and the pictures keep no
    // owner of their own.
    auto *holder = new TillHolder(nullptr);
    QObject::connect(window, &QObject::destroyed, [holder] { delete holder; });
    holder->till = std::make_unique<test::BranchTill>(form.language);
    test::BranchTill &till = *holder->till;
    // The answers are registered before signedIn(), so a request sent during sign-in already finds
    // its reply. A picture that needs /geo/locate adds that route itself, after this function
    // returns and before a point is used.
    till.core.on("GET", test::at("/payment-methods"),
                 test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}, {"courier", QJsonArray{"CASH", "CARD", "KASPI"}}}));
    till.core.on("GET", test::at("/restaurants/r-1/delivery-map"), map);
    // These are the same zones as in the map answer, so the names and fees agree wherever either
    // list is used.
    till.core.on("GET", test::at("/delivery-zones"),
                 test::FakeResponse::json(QJsonObject{{"minOrder", "3000.00"}, {"items", zones(form)}}));
    till.signedIn();
    return till;
}

// Every tile in view painted and faded in.
QString tilesIn(QWidget *window, const char *key) {
    // A missing key and a widget of another type both end as null here, since qobject_cast passes
    // null through, and both are reported as a map not there yet.
    auto *map = qobject_cast<map::ZoneMap *>(kaldro::findByKey(window, QString::fromLatin1(key)));
    if (!map) return QStringLiteral("no map yet");
    // The test is a count: from four drawn tiles on, the map is taken as ready. A returned text
    // names what the picture still waits for, and the last return names nothing.
    if (map->tilesDrawn() < 4) return QStringLiteral("tiles still coming");
    return {};
}

// Opens the picker and turns the event loop until it appears as a child of the window, for five
// seconds at most. The result is null if it never does. A start of nullopt opens the picker with
// no point chosen.
MapPickerDialog *pickerOn(QWidget *window, PosController &pos, std::optional<GeoPoint> start) {
    // The task is started but not awaited, so the build can go on and look for the dialog.
    fireAndForget(MapPickerDialog::show(window, &pos, start));
    MapPickerDialog *picker = nullptr;
    (void)QTest::qWaitFor([&] { return (picker = window->findChild<MapPickerDialog *>()); }, 5000);
    return picker;
}

GALLERY_SHOT({.name = "delivery/zone-map",
              .build = [](QWidget *window, const ShotForm &form) {
                  // This map is drawn without a till: the JSON is parsed directly and handed to
                  // the widget. The marked point lies 0.009 degrees north and 0.016 east of the
                  // centre, so the two markers stand apart.
                  DeliveryMap m = DeliveryMap::fromJson(mapJson(form));
                  auto *column = new QVBoxLayout(window);
                  column->setContentsMargins(0, 0, 0, 0);
                  auto *view = new map::ZoneMap(
                      map::ZoneMapFields{.map = m, .centre = *m.center, .marked = GeoPoint{43.247, 76.925}, .zoom = 12});
                  // Both the expected keys and tilesIn() look the widget up by this key, so the
                  // three names must stay equal.
                  kaldro::addKey(view, QStringLiteral("zoneMap"));
                  column->addWidget(view);
              },
              .shows = {"zoneMap"},
              .check = [](QWidget *window, const ShotForm &) { return tilesIn(window, "zoneMap"); }});

GALLERY_SHOT({.name = "delivery/picker-located",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::BranchTill &till = tillOn(window, form, test::FakeResponse::json(mapJson(form)));
                  // The point used below is 0.014 degrees north and 0.021 east of the centre:
                  // beyond the near box (0.012, 0.016) but within the mid one (0.03, 0.04). The
                  // canned answer is therefore zones()[1], in agreement with the areas drawn. It
                  // is registered first because the picker opens with the point already set.
                  till.core.on("GET", test::at("/geo/locate"),
                               test::FakeResponse::json(QJsonObject{{"zone", zones(form)[1]}}));
                  pickerOn(window, *till.controller, GeoPoint{43.252, 76.93});
              },
              .shows = {"pickerMap", "pickedZone", "usePoint"},
              .check = [](QWidget *window, const ShotForm &) {
                  auto *p = window->findChild<MapPickerDialog *>();
                  // The zone's answer is awaited before the tiles, as a map full of tiles may
                  // still lack the located zone.
                  if (!p || !p->located()) return QStringLiteral("not located yet");
                  return tilesIn(window, "pickerMap");
              }});

GALLERY_SHOT({.name = "delivery/picker-outside",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::BranchTill &till = tillOn(window, form, test::FakeResponse::json(mapJson(form)));
                  // A null zone is a successful answer, so located() is still expected to become
                  // true. The point lies 0.072 degrees north and 0.081 east of the centre, just
                  // past the far box (0.06, 0.08).
                  till.core.on("GET", test::at("/geo/locate"),
                               test::FakeResponse::json(QJsonObject{{"zone", QJsonValue::Null}}));
                  pickerOn(window, *till.controller, GeoPoint{43.31, 76.99});
              },
              .shows = {"pickerMap", "pickedZone"},
              .check = [](QWidget *window, const ShotForm &) {
                  auto *p = window->findChild<MapPickerDialog *>();
                  if (!p || !p->located()) return QStringLiteral("not located yet");
                  return tilesIn(window, "pickerMap");
              }});

GALLERY_SHOT({.name = "delivery/picker-tap",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::BranchTill &till = tillOn(window, form, test::FakeResponse::json(mapJson(form)));
                  // No point is given, so no locate route is registered and the check waits for
                  // tiles alone. The pickedZone line is expected even before a point is chosen.
                  pickerOn(window, *till.controller, std::nullopt);
              },
              .shows = {"pickerMap", "pickedZone"},
              .check = [](QWidget *window, const ShotForm &) { return tilesIn(window, "pickerMap"); }});

GALLERY_SHOT({.name = "delivery/picker-loading",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::FakeResponse slow = test::FakeResponse::json(mapJson(form));
                  // The delay of 60 seconds is far longer than the 5 that pickerOn() waits, so the
                  // map answer is still pending when the picker appears. It must be set before the
                  // call, because tillOn() takes the response by value.
                  slow.headDelayMs = 60000;
                  test::BranchTill &till = tillOn(window, form, slow);
                  pickerOn(window, *till.controller, std::nullopt);
              },
              .hides = {"pickerMap", "mapRetry"},
              .namesTrouble = true});

GALLERY_SHOT({.name = "delivery/picker-failed",
              .build = [](QWidget *window, const ShotForm &form) {
                  // Just the map request fails, with status 500; the payment methods and zones
                  // still answer, so sign-in goes as in the other pictures.
                  test::BranchTill &till = tillOn(
                      window, form,
                      test::FakeResponse::json(
                          QJsonObject{{"error", QJsonObject{{"code", "INTERNAL"}, {"message", "Сервер не ответил"}}}}, 500));
                  pickerOn(window, *till.controller, std::nullopt);
              },
              .shows = {"mapRetry"},
              .namesTrouble = true});

GALLERY_SHOT({.name = "delivery/picker-no-map",
              .build = [](QWidget *window, const ShotForm &form) {
                  // The request itself succeeds here. What leads to the notice is an answer
                  // without areas and centre, not an error status.
                  test::BranchTill &till = tillOn(window, form, test::FakeResponse::json(mapJson(form, false)));
                  pickerOn(window, *till.controller, std::nullopt);
              },
              .shows = {"noBranchMap"}});

GALLERY_SHOT({.name = "delivery/dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::BranchTill &till = tillOn(window, form, test::FakeResponse::json(mapJson(form)));
                  till.core.on("GET", test::at("/geo/locate"),
                               test::FakeResponse::json(QJsonObject{{"zone", zones(form)[0]}}));
                  fireAndForget(DeliveryDialog::show(window, till.controller.get()));
                  // The wait has two conditions, the dialog and then its map, since the map comes
                  // with a later answer. If the dialog never appears the build stops; if just the
                  // map is late, the fields are filled all the same.
                  DeliveryDialog *dialog = nullptr;
                  (void)QTest::qWaitFor([&] { return (dialog = window->findChild<DeliveryDialog *>()) && dialog->zoneMap(); },
                                        5000);
                  if (!dialog) return;
                  dialog->field("phone")->setText(QStringLiteral("+7 707 123 45 67"));
                  dialog->field("name")->setText(sample(form, "Айгерим", "Айгерім"));
                  dialog->field("street")->setText(sample(form, "пр. Абая", "Абай даңғылы"));
                  dialog->field("house")->setText(QStringLiteral("52"));
                  dialog->field("apartment")->setText(QStringLiteral("14"));
                  dialog->field("floor")->setText(QStringLiteral("4"));
                  // The point is 0.0015 degrees north and 0.0022 east of the centre, inside the
                  // near box, which matches the zones()[0] answer above. The call is not awaited;
                  // the check below waits for its outcome through form().located.
                  fireAndForget(dialog->usePoint(GeoPoint{43.2395, 76.9112}, QStringLiteral("MANUAL")));
              },
              .wide = {1440, 960},
              .compact = {800, 1200},
              .shows = {"deliveryMap", "zoneLine", "saveDelivery"},
              .check = [](QWidget *window, const ShotForm &) {
                  auto *d = window->findChild<DeliveryDialog *>();
                  if (!d || !d->form().located) return QStringLiteral("not located yet");
                  return tilesIn(window, "deliveryMap");
              }});

}  // namespace
}  // namespace tolvu::gallery
