// The zone map offscreen: its tiles from a real server (what each tile request carries, the
// size cap and the image check, one decode per tile), the stand-in's own tiles and map, the
// polygons' order, taps and long presses as points, and the camera following a new centre.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/memory_store.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/state/pos_controller.h"
#include "till/ui/map/tile_store.h"
#include "till/ui/map/zone_map.h"
#include "tools/standin/standin_server.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tolvu;
using namespace tolvu::map;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

QByteArray png(QColor colour = Qt::green, QSize size = QSize(256, 256)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeResponse bytesAnswer(QByteArray body, const char *type = "image/png") {
    FakeResponse r;
    r.status = 200;
    r.headers = {{"Content-Type", type}};
    r.body = std::move(body);
    return r;
}

DeliveryZone zone(const char *id, std::optional<QString> colour) {
    DeliveryZone z;
    z.id = QString::fromLatin1(id);
    z.name = z.id;
    z.color = std::move(colour);
    return z;
}

DeliveryMap mapOf(const QString &urlTemplate) {
    DeliveryMap m;
    m.center = GeoPoint{43.238, 76.909};
    m.urlTemplate = urlTemplate;
    m.attribution = QStringLiteral("Карта <b>демо</b>");
    m.crs = QStringLiteral("EPSG:3857");
    m.zones = {zone("a", QStringLiteral("#ff0000")), zone("b", QStringLiteral("#00ff00")), zone("c", std::nullopt)};
    const auto box = [](double d) {
        return QList<GeoPoint>{{43.238 + d, 76.909 - d}, {43.238 + d, 76.909 + d}, {43.238 - d, 76.909 + d},
                               {43.238 - d, 76.909 - d}};
    };
    m.areas = {ZoneArea{box(0.01), "a"}, ZoneArea{box(0.02), "b"}, ZoneArea{box(0.03), "c"}};
    return m;
}

// A tile host on loopback that answers every tile alike, with a store of its own.
struct TileHost {
    explicit TileHost(const FakeResponse &answer = bytesAnswer(png())) {
        if (!tiles.listen()) qFatal("the tile host cannot listen");
        tiles.onPrefix("GET", "/t/", answer);
    }
    DeliveryMap map() const { return mapOf(QStringLiteral("http://127.0.0.1:%1/t/{z}/{x}/{y}.png").arg(tiles.port())); }
    FakeCore tiles;
    TileStore store;
};

// A map in a shown window of its own.
struct Shown {
    explicit Shown(ZoneMapFields fields, TileStore *store, QSize size = QSize(512, 384)) {
        window = std::make_unique<QWidget>();
        test::testTheme(window.get());
        map = new ZoneMap(std::move(fields), store, window.get());
        map->resize(size);
        window->resize(size);
        window->show();
    }
    std::unique_ptr<QWidget> window;
    ZoneMap *map;
};

}  // namespace

class TestZoneMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tilesFromServer();
    void refusedTiles_data();
    void refusedTiles();
    void standinTiles();
    void polygonOrder();
    void tapAndLongPress();
    void followsCentre();
    void overzoom();
    void farPointDrawsAMap();
    void keptWithinItsBytes();
    void failedTilesHealOnATimer();
    void unreachedTilesAskedWhenTheHostAnswers();
    void zoomShowsKeptTilesMeanwhile();
};

// Every tile is asked once with the map's own user agent and nothing of the till's sign-in, is
// decoded once, and is painted from the store on every later frame.
void TestZoneMap::tilesFromServer() {
    FakeCore tiles;
    QVERIFY(tiles.listen());
    tiles.onPrefix("GET", "/t/", bytesAnswer(png()));
    TileStore store;
    Shown shown(ZoneMapFields{.map = mapOf(QStringLiteral("http://127.0.0.1:%1/t/{z}/{x}/{y}.png").arg(tiles.port())),
                              .centre = GeoPoint{43.238, 76.909}},
                &store);
    QVERIFY(shown.map->source().has_value());
    QTRY_VERIFY(shown.map->ready());
    QTRY_VERIFY(shown.map->tilesDrawn() >= 4);
    QTRY_COMPARE(store.decodes(), store.fetches());
    const int fetched = store.fetches();
    QCOMPARE(int(tiles.requests().size()), fetched);
    for (const RecordedRequest &r : tiles.requests()) {
        QCOMPARE(r.header("User-Agent"), TileStore::userAgent());
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("Cookie"));
        QVERIFY(r.path.startsWith("/t/12/"));
    }
    // another frame and a small pan: the same tiles, no new request and no new decode
    shown.map->panBy(QPointF(3, 2));
    shown.map->repaint();
    QCOMPARE(store.fetches(), fetched);
    QCOMPARE(store.decodes(), fetched);
}

void TestZoneMap::refusedTiles_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("over the cap") << png() + QByteArray(TileStore::kMaxBytes, 'x') << QByteArray("image/png");
    QTest::newRow("not an image") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")
                                  << QByteArray("image/png");
    QTest::newRow("a GIF") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) << QByteArray("image/gif");
    // a small body that would unpack to a picture of many megabytes: refused by its header
    QImage huge(8000, 8000, QImage::Format_Mono);
    huge.fill(0);
    QByteArray hugePng;
    QBuffer buffer(&hugePng);
    buffer.open(QIODevice::WriteOnly);
    huge.save(&buffer, "PNG");
    QTest::newRow("unpacks beyond a tile") << hugePng << QByteArray("image/png");
    QTest::newRow("one pixel too wide") << png(Qt::green, QSize(TileStore::kMaxSide + 1, 256)) << QByteArray("image/png");
}

// A tile that is too big or not a PNG or JPEG is never shown and never asked again.
void TestZoneMap::refusedTiles() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    FakeCore tiles;
    QVERIFY(tiles.listen());
    tiles.onPrefix("GET", "/t/", bytesAnswer(body, type.constData()));
    TileStore store;
    const QUrl url = tiles.url(QStringLiteral("/t/1/0/0.png"));
    QVERIFY(!store.tile(url));
    QTRY_VERIFY(store.failed(url));
    QVERIFY(!store.tile(url));
    QCOMPARE(store.decodes(), 0);
    QCOMPARE(store.fetches(), 1);
}

// The stand-in's map names its own tiles, which it draws: the map shows them with the zones.
void TestZoneMap::standinTiles() {
    standin::StandinServer server;
    QVERIFY(server.start());
    test::TempSettings settings;
    test::StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<MemoryStore>());
    PosController &pos = *parts.controller;
    QVERIFY(test::bindDemoTill(pos, QStringLiteral("Касса у окна")));
    test::await(pos.session().pinSignIn(standin::StandinServer::demo().staff[1].pin));
    QTRY_VERIFY(pos.restaurant().has_value());
    const DeliveryMap map = test::await(pos.delivery().deliveryMap());
    QCOMPARE(map.zones.size(), 3);
    QCOMPARE(map.areas.size(), 3);
    QVERIFY(map.center.has_value());
    TileStore store;
    Shown shown(ZoneMapFields{.map = map, .centre = *map.center, .trustedOrigin = pos.delivery().tileOrigin()}, &store);
    QVERIFY(shown.map->source().has_value());
    QTRY_VERIFY(shown.map->tilesDrawn() >= 4);
    QTRY_COMPARE(store.decodes(), store.fetches());
    const QImage frame = shown.map->grab().toImage();
    // the branch marker in the brand colour stands in the middle, over the tiles
    QVERIFY(frame.pixelColor(frame.width() / 2, frame.height() / 2) != frame.pixelColor(2, 2));

    // the zone of a point and the suggestions come from the same demo data
    const std::optional<DeliveryZone> inside = test::await(pos.delivery().locate(*map.center));
    QVERIFY(inside.has_value());
    QCOMPARE(inside->id, QStringLiteral("zone-near"));
    QVERIFY(!test::await(pos.delivery().locate(GeoPoint{43.0, 76.0})).has_value());
    const QList<AddressSuggestion> found = test::await(pos.delivery().suggestAddress(QStringLiteral("Сатпаева")));
    QCOMPARE(found.size(), 1);
    QVERIFY(found[0].candidates.has_value());
}

// Areas A, B, C are handed over as C, B, A, each in its zone's colour (grey without one).
void TestZoneMap::polygonOrder() {
    TileStore store;
    ZoneMap map(ZoneMapFields{.map = mapOf(QString()), .centre = GeoPoint{43.238, 76.909}}, &store);
    QStringList order;
    for (const ZoneMap::Polygon &p : map.polygons()) order << p.zoneId;
    QCOMPARE(order, (QStringList{"c", "b", "a"}));
    QCOMPARE(map.polygons().first().colour, zoneColour(std::nullopt));
    QCOMPARE(map.polygons().last().colour, QColor(0xff, 0, 0));
    QVERIFY(!map.source().has_value());  // no template: no tiles, the rest still draws
}

void TestZoneMap::tapAndLongPress() {
    TileStore store;
    QList<GeoPoint> taps, presses;
    Shown shown(ZoneMapFields{.map = mapOf(QString()),
                              .centre = GeoPoint{43.238, 76.909},
                              .onTap = [&taps](GeoPoint p) { taps.append(p); },
                              .onLongPress = [&presses](GeoPoint p) { presses.append(p); }},
                &store);
    QTRY_VERIFY(shown.map->ready());
    const QPoint middle(256, 192);
    QTest::mouseClick(shown.map, Qt::LeftButton, {}, middle);
    QCOMPARE(taps.size(), 1);
    QVERIFY(std::abs(taps[0].lat - 43.238) < 1e-4 && std::abs(taps[0].lng - 76.909) < 1e-4);
    QCOMPARE(presses.size(), 0);

    // held: a long press and no tap on release
    QTest::mousePress(shown.map, Qt::LeftButton, {}, QPoint(300, 100));
    QTRY_COMPARE(presses.size(), 1);
    QTest::mouseRelease(shown.map, Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(taps.size(), 1);
    QVERIFY(presses[0].lat > 43.238 && presses[0].lng > 76.909);

    // a drag pans and is no tap
    const GeoPoint before = shown.map->centre();
    QTest::mousePress(shown.map, Qt::LeftButton, {}, QPoint(200, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 240), shown.map->mapToGlobal(QPointF(260, 240)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.map, &move);
    QTest::mouseRelease(shown.map, Qt::LeftButton, {}, QPoint(260, 240));
    QCOMPARE(taps.size(), 1);
    QVERIFY(shown.map->centre().lng < before.lng);
    QVERIFY(shown.map->centre().lat > before.lat);
}

// Before the view is ready a new centre changes nothing; after, it moves the camera at the
// zoom the cashier left it at.
void TestZoneMap::followsCentre() {
    TileStore store;
    const GeoPoint first{43.238, 76.909}, second{43.25, 76.93};
    ZoneMap hidden(ZoneMapFields{.map = mapOf(QString()), .centre = first}, &store);
    hidden.setFields(ZoneMapFields{.map = mapOf(QString()), .centre = second});
    QVERIFY(!hidden.ready());
    QVERIFY(std::abs(hidden.centre().lat - first.lat) < 1e-9);

    Shown shown(ZoneMapFields{.map = mapOf(QString()), .centre = first}, &store);
    QTRY_VERIFY(shown.map->ready());
    shown.map->zoomBy(2, QPointF(256, 192));
    shown.map->setFields(ZoneMapFields{.map = mapOf(QString()), .centre = second});
    QCOMPARE(shown.map->zoom(), 14.0);
    QVERIFY(std::abs(shown.map->centre().lat - second.lat) < 1e-9);
    QVERIFY(std::abs(shown.map->centre().lng - second.lng) < 1e-9);
    // the same centre again leaves a panned camera where it is
    shown.map->panBy(QPointF(40, 0));
    const GeoPoint panned = shown.map->centre();
    shown.map->setFields(ZoneMapFields{.map = mapOf(QString()), .centre = second, .marked = second});
    QCOMPARE(shown.map->centre().lng, panned.lng);
}

// Deeper than zoom 17 the zoom-17 tiles are enlarged, never asked at their own zoom.
void TestZoneMap::overzoom() {
    FakeCore tiles;
    QVERIFY(tiles.listen());
    tiles.onPrefix("GET", "/t/", bytesAnswer(png(Qt::blue)));
    TileStore store;
    Shown shown(ZoneMapFields{.map = mapOf(QStringLiteral("http://127.0.0.1:%1/t/{z}/{x}/{y}.png").arg(tiles.port())),
                              .centre = GeoPoint{43.238, 76.909},
                              .zoom = 19},
                &store);
    QTRY_VERIFY(shown.map->tilesDrawn() >= 1);
    for (const RecordedRequest &r : tiles.requests()) QVERIFY(r.path.startsWith("/t/17/"));
    // a 512 × 384 view at zoom 19 needs at most 2 × 2 enlarged tiles
    QVERIFY(store.fetches() <= 4);
}

// A centre given far off the world (1e9 degrees east) still opens on a map with the view's own
// few tiles, not a list of billions.
void TestZoneMap::farPointDrawsAMap() {
    TileHost host;
    TileStore &store = host.store;
    DeliveryMap m = host.map();
    m.center = GeoPoint{43.238, 1e9};
    Shown shown(ZoneMapFields{.map = m, .centre = GeoPoint{43.238, 1e9}, .marked = GeoPoint{43.238, 76909000}}, &store);
    QTRY_VERIFY(shown.map->tilesDrawn() >= 4);
    // a 512 × 384 view needs at most 3 × 3 tiles
    QVERIFY(store.fetches() <= 9);
    for (double zoom : {16.0, 24.0, -5.0, qQNaN()}) {
        shown.map->moveTo(GeoPoint{43.238, 76909000}, zoom);
        shown.map->repaint();
    }
    QVERIFY(store.fetches() <= 9 + 3 * 9);
}

// The tiles kept are counted in bytes: many tiles through a store of three tiles' budget keep
// no more than that, each still decoded once.
void TestZoneMap::keptWithinItsBytes() {
    TileHost host;
    const FakeCore &tiles = host.tiles;
    const qint64 tile = 256 * 256 * 4;
    TileStore store(nullptr, 3 * tile);
    for (int x = 0; x < 8; ++x) QVERIFY(!store.tile(tiles.url(QStringLiteral("/t/5/%1/0.png").arg(x))));
    QTRY_COMPARE(store.decodes(), 8);
    QVERIFY(store.keptBytes() <= 3 * tile);
    QVERIFY(store.keptBytes() > 0);
    QVERIFY(store.kept(tiles.url(QStringLiteral("/t/5/7/0.png"))) || store.kept(tiles.url(QStringLiteral("/t/5/6/0.png"))));
}

// With the tile host back after failing, the shown map fills by itself: nothing else repaints it.
void TestZoneMap::failedTilesHealOnATimer() {
    FakeResponse down;
    down.status = 503;
    TileHost host(down);
    FakeCore &tiles = host.tiles;
    host.store.setRetryMs(50);
    Shown shown(ZoneMapFields{.map = host.map(), .centre = GeoPoint{43.238, 76.909}}, &host.store);
    QTRY_VERIFY(!tiles.requests().isEmpty() && shown.map->retrying());
    QCOMPARE(shown.map->tilesDrawn(), 0);
    tiles.clearScript();
    tiles.onPrefix("GET", "/t/", bytesAnswer(png()));
    QTRY_VERIFY(shown.map->tilesDrawn() >= 4);
    // hidden, it asks nothing more
    shown.window->hide();
    QVERIFY(!shown.map->retrying());
}

// A tile the host could not be reached for is asked again as soon as another tile arrives.
void TestZoneMap::unreachedTilesAskedWhenTheHostAnswers() {
    FakeCore tiles;
    QVERIFY(tiles.listen());
    tiles.on("GET", "/t/1/0/0.png", FakeResponse::dropped());
    tiles.on("GET", "/t/1/1/0.png", bytesAnswer(png()));
    TileStore store;
    store.setRetryMs(24 * 3600 * 1000);  // the timer never comes into it
    const QUrl lost = tiles.url(QStringLiteral("/t/1/0/0.png"));
    QVERIFY(!store.tile(lost));
    QTRY_VERIFY(store.failed(lost));
    QVERIFY(!store.tile(lost));  // not yet
    QSignalSpy retrying(&store, &TileStore::retrying);
    QVERIFY(!store.tile(tiles.url(QStringLiteral("/t/1/1/0.png"))));
    QTRY_COMPARE(retrying.size(), 1);
    QVERIFY(!store.failed(lost));
    const int before = store.fetches();
    QVERIFY(!store.tile(lost));
    QCOMPARE(store.fetches(), before + 1);
}

// Right after a zoom the new zoom's tiles are not there yet: the view shows the kept ones scaled
// in their place rather than the bare background.
void TestZoneMap::zoomShowsKeptTilesMeanwhile() {
    TileHost host;
    TileStore &store = host.store;
    Shown shown(ZoneMapFields{.map = host.map(), .centre = GeoPoint{43.238, 76.909}}, &store);
    QTRY_VERIFY(shown.map->tilesDrawn() >= 4 && store.decodes() == store.fetches());
    shown.map->repaint();
    const int drawn = shown.map->tilesDrawn();
    QCOMPARE(shown.map->standInsDrawn(), 0);
    // in: the zoom-12 tiles enlarged; no event runs between, so no zoom-13 tile can have come
    shown.map->zoomBy(1, QPointF(256, 192));
    shown.map->repaint();
    QVERIFY(shown.map->standInsDrawn() > 0);
    QVERIFY(shown.map->tilesDrawn() >= drawn);
    QTRY_VERIFY(store.decodes() == store.fetches() && (shown.map->repaint(), shown.map->standInsDrawn() == 0));
    // and out again past the kept ones: four zoom-13 tiles shrunk into each zoom-11 one
    shown.map->zoomBy(-2, QPointF(256, 192));
    shown.map->repaint();
    QVERIFY(shown.map->standInsDrawn() > 0);
}

QTEST_MAIN(TestZoneMap)
#include "test_zone_map.moc"
