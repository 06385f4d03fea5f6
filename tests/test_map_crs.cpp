// The map's projections judged against PROJ, the field's reference, forward and back; the
// bounds' corners, the tile arithmetic, the tile address rules and the zone colours.

#include "till/ui/map/map_crs.h"
#include "till/ui/map/tile_source.h"
#include "till/ui/map/zone_map.h"

#include <QTest>

#include <proj.h>

#include <cmath>

using namespace tolvu;
using namespace tolvu::map;

namespace {

// A PROJ transformation from WGS84 degrees (longitude first) to the named system.
class Reference {
public:
    explicit Reference(const char *target) {
        context_ = proj_context_create();
        PJ *raw = proj_create_crs_to_crs(context_, "EPSG:4326", target, nullptr);
        pj_ = raw ? proj_normalize_for_visualization(context_, raw) : nullptr;
        if (raw) proj_destroy(raw);
    }
    ~Reference() {
        if (pj_) proj_destroy(pj_);
        proj_context_destroy(context_);
    }
    bool ok() const { return pj_ != nullptr; }
    QPointF forward(double lat, double lng) const {
        const PJ_COORD out = proj_trans(pj_, PJ_FWD, proj_coord(lng, lat, 0, 0));
        return QPointF(out.xy.x, out.xy.y);
    }
    GeoPoint back(QPointF metres) const {
        const PJ_COORD out = proj_trans(pj_, PJ_INV, proj_coord(metres.x(), metres.y(), 0, 0));
        return GeoPoint{out.lp.phi, out.lp.lam};
    }

private:
    PJ_CONTEXT *context_;
    PJ *pj_ = nullptr;
};

QList<GeoPoint> samplePoints() {
    QList<GeoPoint> points{{0, 0}, {55.75, 37.62}, {43.238, 76.909}, {-33.86, 151.21}, {85, -179.5}, {-85, 179.9}};
    for (int lat = -80; lat <= 80; lat += 20)
        for (int lng = -180; lng <= 180; lng += 45) points.append(GeoPoint{double(lat), double(lng)});
    return points;
}

}  // namespace

class TestMapCrs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data();
    void choice();
    void againstProj_data();
    void againstProj();
    void forwardEdges();
    void inverseEdges();
    void pixels();
    void tileMaths();
    void templateRules_data();
    void templateRules();
    void everyAddressJudged();
    void farCoveringListsNothing_data();
    void farCoveringListsNothing();
    void colours();
};

void TestMapCrs::choice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("3395") << "EPSG:3395" << "EPSG:3395";
    QTest::newRow("3857") << "EPSG:3857" << "EPSG:3857";
    QTest::newRow("empty") << "" << "EPSG:3857";
    QTest::newRow("other") << "EPSG:4326" << "EPSG:3857";
    QTest::newRow("lower case") << "epsg:3395" << "EPSG:3857";
}

void TestMapCrs::choice() {
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(mapCrs(name).code(), code);
}

void TestMapCrs::againstProj_data() {
    QTest::addColumn<QString>("crs");
    QTest::newRow("ellipsoidal Mercator") << "EPSG:3395";
    QTest::newRow("Web Mercator") << "EPSG:3857";
}

// Every point of the table and the grid, forward to metres and back to degrees, by our maths
// and by PROJ: the two agree to a tenth of a millimetre and a billionth of a degree.
void TestMapCrs::againstProj() {
    QFETCH(QString, crs);
    const Reference proj(crs.toLatin1().constData());
    QVERIFY2(proj.ok(), "PROJ has no such transformation");
    const MapCrs &ours = mapCrs(crs);
    for (const GeoPoint &p : samplePoints()) {
        const QPointF mine = ours.project(p);
        const QPointF theirs = proj.forward(p.lat, p.lng);
        const QByteArray where = QByteArray::number(p.lat) + ", " + QByteArray::number(p.lng);
        QVERIFY2(std::abs(mine.x() - theirs.x()) < 1e-4, where);
        QVERIFY2(std::abs(mine.y() - theirs.y()) < 1e-4, where);
        const GeoPoint again = ours.unproject(theirs);
        const GeoPoint reference = proj.back(mine);
        QVERIFY2(std::abs(again.lat - p.lat) < 1e-9 && std::abs(again.lng - p.lng) < 1e-9, where);
        QVERIFY2(std::abs(reference.lat - p.lat) < 1e-9 && std::abs(reference.lng - p.lng) < 1e-9, where);
    }
}

void TestMapCrs::forwardEdges() {
    const QPointF origin = EllipticalMercator::projectXY(0, 0);
    QCOMPARE(origin.x(), 0.0);
    QVERIFY(std::abs(origin.y()) < 1e-9);
    QVERIFY(std::abs(EllipticalMercator::projectXY(0, 180).x() - 20037508.3428) < 1e-4);
    // the latitude is held at the limit, the longitude is not
    const double top = EllipticalMercator::projectXY(85.0840591556, 0).y();
    QCOMPARE(EllipticalMercator::projectXY(89, 0).y(), top);
    QVERIFY(std::abs(top - 20037508.48) < 0.01);
    QVERIFY(EllipticalMercator::projectXY(0, 200).x() > EllipticalMercator::kBound);
}

void TestMapCrs::inverseEdges() {
    const GeoPoint origin = EllipticalMercator::unprojectXY(0, 0);
    QCOMPARE(origin.lat, 0.0);
    QCOMPARE(origin.lng, 0.0);
    QVERIFY(EllipticalMercator::unprojectXY(0, 1000).lat > 0);
    QVERIFY(EllipticalMercator::unprojectXY(0, -1000).lat < 0);
    // far up the loop settles near the pole and stops
    const GeoPoint far = EllipticalMercator::unprojectXY(0, 1e9);
    QVERIFY(far.lat > 89.99 && far.lat <= 90);
    QCOMPARE(EllipticalMercator::unprojectXY(3e7, 0).lng, 180.0);
    QCOMPARE(EllipticalMercator::unprojectXY(-3e7, 0).lng, -180.0);
    const QPointF moscow = EllipticalMercator::projectXY(55.75, 37.62);
    const GeoPoint back = EllipticalMercator::unprojectXY(moscow.x(), moscow.y());
    QVERIFY(std::abs(back.lat - 55.75) < 1e-9);
    QVERIFY(std::abs(back.lng - 37.62) < 1e-9);
}

void TestMapCrs::pixels() {
    const MapCrs &crs = mapCrs(QStringLiteral("EPSG:3395"));
    QCOMPARE(crs.latLngToXY(GeoPoint{0, 0}, 256), QPointF(128, 128));
    const double tiny = std::ldexp(1.0, -54);
    for (const int z : {0, 1}) {
        const double s = 256 * std::exp2(z);
        const QRectF bounds = crs.getProjectedBounds(z);
        QCOMPARE(bounds.left(), tiny * s);
        QCOMPARE(bounds.top(), tiny * s);
        QCOMPARE(bounds.right(), s);
        QCOMPARE(bounds.bottom(), s);
    }
    // a pixel and back, at a street zoom
    const double s = MapCrs::scale(15);
    const GeoPoint almaty{43.238, 76.909};
    const GeoPoint again = crs.xyToLatLng(crs.latLngToXY(almaty, s), s);
    QVERIFY(std::abs(again.lat - almaty.lat) < 1e-9 && std::abs(again.lng - almaty.lng) < 1e-9);
}

void TestMapCrs::tileMaths() {
    QCOMPARE(TileMath::tileZoom(12.4), 12);
    QCOMPARE(TileMath::tileZoom(12.6), 13);
    QCOMPARE(TileMath::tileZoom(20), 17);  // deeper views enlarge zoom-17 tiles
    QCOMPARE(TileMath::tileZoom(-1), 0);

    const TileId at = TileMath::tileAt(QPointF(300, 10), 1);
    QCOMPARE(at, (TileId{1, 1, 0}));
    QCOMPARE(TileMath::tileAt(QPointF(-10, 10), 1).x, 1);  // wrapped round the world

    // the whole world at zoom 1, and a view that crosses the antimeridian and the top edge
    QCOMPARE(TileMath::covering(QRectF(0, 0, 512, 512), 1).size(), 4);
    const QList<TileMath::Slot> across = TileMath::covering(QRectF(-100, -100, 200, 200), 1);
    QCOMPARE(across.size(), 2);
    QCOMPARE(across[0].tile, (TileId{1, 1, 0}));
    QCOMPARE(across[0].column, -1);
    QCOMPARE(across[1].tile, (TileId{1, 0, 0}));

    // at zoom 18 a zoom-17 tile covers 512 pixels
    QCOMPARE(TileMath::tileRect(17, 2, 3, 18), QRectF(1024, 1536, 512, 512));
    const QList<TileMath::Slot> deep = TileMath::covering(QRectF(0, 0, 1024, 512), 18);
    QCOMPARE(deep.size(), 2);
    QCOMPARE(deep[0].tile.z, 17);
}

void TestMapCrs::templateRules_data() {
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QStringList>("subdomains");
    QTest::addColumn<QString>("trusted");
    QTest::addColumn<QString>("url");  // of tile 5/3/7; empty: the template is refused

    const QStringList abc{"a", "b", "c"};
    QTest::newRow("https") << "https://tile.example.kz/{z}/{x}/{y}.png" << QStringList() << ""
                           << "https://tile.example.kz/5/3/7.png";
    QTest::newRow("subdomain by x + y") << "https://{s}.tile.example.kz/{z}/{x}/{y}.png" << abc << ""
                                        << "https://b.tile.example.kz/5/3/7.png";
    QTest::newRow("bad subdomains left out")
        << "https://{s}.tile.example.kz/{z}/{x}/{y}.png" << QStringList{"a/b", "evil.kz#", "c"} << ""
        << "https://c.tile.example.kz/5/3/7.png";
    QTest::newRow("no usable subdomain") << "https://{s}.tile.example.kz/{z}/{x}/{y}.png"
                                         << QStringList{"a.b", ""} << "" << "";
    QTest::newRow("plain http elsewhere") << "http://tile.example.kz/{z}/{x}/{y}.png" << QStringList() << "" << "";
    QTest::newRow("plain http on loopback") << "http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png" << QStringList() << ""
                                            << "http://127.0.0.1:8080/tiles/5/3/7.png";
    QTest::newRow("plain http on localhost") << "http://localhost/t/{z}/{x}/{y}" << QStringList() << ""
                                             << "http://localhost/t/5/3/7";
    QTest::newRow("plain http on the till's server")
        << "http://edge.lan:8443/tiles/{z}/{x}/{y}.png" << QStringList() << "http://edge.lan:8443/api/v1"
        << "http://edge.lan:8443/tiles/5/3/7.png";
    QTest::newRow("another port of the till's server")
        << "http://edge.lan:9000/tiles/{z}/{x}/{y}.png" << QStringList() << "http://edge.lan:8443/api/v1" << "";
    QTest::newRow("https server, http tiles")
        << "http://edge.lan/tiles/{z}/{x}/{y}.png" << QStringList() << "https://edge.lan/api/v1" << "";
    QTest::newRow("file") << "file:///tmp/{z}/{x}/{y}.png" << QStringList() << "" << "";
    QTest::newRow("ftp") << "ftp://tile.example.kz/{z}/{x}/{y}.png" << QStringList() << "" << "";
    QTest::newRow("javascript") << "javascript:alert({z})" << QStringList() << "" << "";
    QTest::newRow("other placeholder") << "https://tile.example.kz/{z}/{x}/{y}.png?key={apikey}" << QStringList()
                                       << "" << "";
    QTest::newRow("retina placeholder, always empty") << "https://tile.example.kz/{z}/{x}/{y}{r}.png" << QStringList()
                                                      << "" << "https://tile.example.kz/5/3/7.png";
    QTest::newRow("{s} as the scheme") << "{s}://tile.example.kz/{z}/{x}/{y}.png" << QStringList{"https", "file"} << ""
                                       << "";
    QTest::newRow("{s} as the port") << "https://tile.example.kz:{s}/{z}/{x}/{y}.png" << QStringList{"443"} << ""
                                     << "";
    QTest::newRow("{s} past the first label") << "https://tile.{s}.example.kz/{z}/{x}/{y}.png" << abc << "" << "";
    QTest::newRow("{s} in the path") << "https://tile.example.kz/{s}/{z}/{x}/{y}.png" << abc << "" << "";
    QTest::newRow("{s} inside the first label") << "https://tile-{s}.example.kz/{z}/{x}/{y}.png" << abc << ""
                                                << "https://tile-b.example.kz/5/3/7.png";
    QTest::newRow("{x} in the host") << "https://{x}.tile.example.kz/{z}/{y}.png" << QStringList() << "" << "";
    QTest::newRow("{z} in the port") << "https://tile.example.kz:{z}/{x}/{y}.png" << QStringList() << "" << "";
    QTest::newRow("{y} in the fragment") << "https://tile.example.kz/{z}/{x}.png#{y}" << QStringList() << "" << "";
    QTest::newRow("numbers in the query") << "https://tile.example.kz/tile?z={z}&x={x}&y={y}" << QStringList() << ""
                                          << "https://tile.example.kz/tile?z=5&x=3&y=7";
    QTest::newRow("a hyphen for a subdomain") << "https://{s}.tile.example.kz/{z}/{x}/{y}.png" << QStringList{"-"}
                                              << "" << "";
    QTest::newRow("subdomains edged with hyphens left out")
        << "https://{s}.tile.example.kz/{z}/{x}/{y}.png" << QStringList{"-a", "b-", "c"} << ""
        << "https://c.tile.example.kz/5/3/7.png";
    QTest::newRow("a subdomain that leaves loopback over http")
        << "http://{s}:8080/{z}/{x}/{y}.png" << QStringList{"localhost", "elsewhere"} << ""
        << "http://localhost:8080/5/3/7.png";
    QTest::newRow("stray brace") << "https://tile.example.kz/{z}/{x}/{y.png" << QStringList() << "" << "";
    QTest::newRow("credentials") << "https://user:secret@tile.example.kz/{z}/{x}/{y}.png" << QStringList() << ""
                                 << "";
    QTest::newRow("no host") << "https:///{z}/{x}/{y}.png" << QStringList() << "" << "";
    QTest::newRow("empty") << "" << QStringList() << "" << "";
}

void TestMapCrs::templateRules() {
    QFETCH(QString, urlTemplate);
    QFETCH(QStringList, subdomains);
    QFETCH(QString, trusted);
    QFETCH(QString, url);
    const std::optional<TileSource> source = TileSource::from(urlTemplate, subdomains, QUrl(trusted));
    QCOMPARE(source.has_value(), !url.isEmpty());
    if (source) QCOMPARE(source->url(5, 3, 7).toString(), url);
}

// Every address a source gives is on a scheme and host that was judged: the subdomain that
// would have sent tiles over plain http to another host is left out, whatever x + y is.
void TestMapCrs::everyAddressJudged() {
    const std::optional<TileSource> source =
        TileSource::from(QStringLiteral("http://{s}:8080/{z}/{x}/{y}.png"), {"localhost", "elsewhere", "LOCALHOST"});
    QVERIFY(source);
    QCOMPARE(source->subdomains(), QStringList({"localhost", "LOCALHOST"}));
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            const QUrl url = source->url(12, x, y);
            QCOMPARE(url.scheme(), QStringLiteral("http"));
            QCOMPARE(url.host(), QStringLiteral("localhost"));
            QCOMPARE(url.port(), 8080);
        }
}

// A view far off the world or larger than any screen lists no tiles instead of billions; the
// cases that overflowed the column arithmetic before.
void TestMapCrs::farCoveringListsNothing_data() {
    QTest::addColumn<QRectF>("viewport");
    QTest::addColumn<double>("zoom");
    const QPointF farEast = Epsg3857().latLngToXY(GeoPoint{43.238, 1e9}, MapCrs::scale(12));
    const QPointF microDegrees = Epsg3857().latLngToXY(GeoPoint{43.238, 76909000}, MapCrs::scale(16));
    const QPointF deep = Epsg3857().latLngToXY(GeoPoint{43.238, 46000}, MapCrs::scale(24));
    QTest::newRow("longitude 1e9") << QRectF(farEast, QSizeF(512, 384)) << 12.0;
    QTest::newRow("micro-degrees at 16") << QRectF(microDegrees, QSizeF(512, 384)) << 16.0;
    QTest::newRow("46,000 degrees at 24") << QRectF(deep, QSizeF(512, 384)) << 24.0;
    QTest::newRow("a view wider than the world many times") << QRectF(0, 0, 1e9, 1e9) << 3.0;
    QTest::newRow("not a number") << QRectF(qQNaN(), 0, 512, 384) << 12.0;
    QTest::newRow("an endless zoom") << QRectF(0, 0, 512, 384) << qInf();
}

void TestMapCrs::farCoveringListsNothing() {
    QFETCH(QRectF, viewport);
    QFETCH(double, zoom);
    QVERIFY(TileMath::covering(viewport, zoom).isEmpty());
}

void TestMapCrs::colours() {
    QCOMPARE(zoneColour(QStringLiteral("#2e7d32")), QColor(0x2e, 0x7d, 0x32));
    const QColor grey = zoneColour(std::nullopt);
    QCOMPARE(zoneColour(QStringLiteral("green")), grey);
    QCOMPARE(zoneColour(QStringLiteral("FF8800")), QColor(0xFF, 0x88, 0x00));
    QCOMPARE(zoneColour(QStringLiteral("#CCFF8800")), QColor(0xFF, 0x88, 0x00));
    QCOMPARE(zoneColour(QStringLiteral("#gg0000")), grey);
    QVERIFY(grey != QColor(Qt::black));
}

QTEST_MAIN(TestMapCrs)
#include "test_map_crs.moc"
