// The demo branch's delivery: its point, three zones around it, the zone of a point, a small
// address book for suggestions, the regular guest's saved addresses, and map tiles drawn here
// (plain generated PNGs, so the map works without the internet).

#include "tools/standin/standin_network.h"
#include "tools/standin/standin_server.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvu::standin {

namespace {

struct DemoZone {
    const char *id;
    const char *name;
    const char *color;
    Tiyn fee;
    double halfLat;  // the zone is a box around the branch, this far north and south
    double halfLng;
};

// nearest first: a point in several boxes lies in the nearest
constexpr DemoZone kZones[] = {
    {"zone-near", "Центр", "#2e7d32", 50000, 0.012, 0.016},
    {"zone-mid", "Ближняя", "#f9a825", 90000, 0.03, 0.04},
    {"zone-far", "Дальняя", "#c62828", 150000, 0.06, 0.08},
};

constexpr double kBranchLat = 43.2380;
constexpr double kBranchLng = 76.9090;

struct DemoAddress {
    const char16_t *street;
    const char16_t *house;
    const char *source;
    int marks;  // 0: none given
    double lat;  // 0: no single point
    double lng;
};

constexpr DemoAddress kAddresses[] = {
    {u"пр. Абая", u"52", "ADDRESS_BASE", 12, 43.2391, 76.9102},
    {u"ул. Байтурсынова", u"80", "OSM_HOUSE", 0, 43.2575, 76.9260},
    {u"ул. Жандосова", u"58", "DEMO", 0, 43.2060, 76.8640},
    {u"пр. Аль-Фараби", u"77", "DEMO", 0, 43.1500, 76.9900},
    {u"ул. Сатпаева", u"30", "PHOTON", 0, 0, 0},  // found in two places
};

QJsonObject zoneJson(const DemoZone &z) {
    return QJsonObject{{"id", z.id}, {"code", z.id}, {"name", QString::fromUtf8(z.name)},
                       {"color", z.color}, {"fee", amountText(z.fee)}};
}

const DemoZone *zoneAt(double lat, double lng) {
    for (const DemoZone &z : kZones)
        if (std::abs(lat - kBranchLat) <= z.halfLat && std::abs(lng - kBranchLng) <= z.halfLng) return &z;
    return nullptr;
}

QJsonObject point(double lat, double lng) { return QJsonObject{{"lat", lat}, {"lng", lng}}; }

// A tile of the made-up town: a block grid whose streets follow the tile's place in the world.
QByteArray drawTile(int z, int x, int y) {
    QImage image(256, 256, QImage::Format_RGB32);
    const bool odd = (x + y) % 2;
    image.fill(odd ? QColor(0xee, 0xec, 0xe4) : QColor(0xf2, 0xf0, 0xe9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int blocks = std::clamp(1 << std::max(0, z - 10), 1, 8);
    const double step = 256.0 / blocks;
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), std::clamp(z - 9, 1, 6)));
    for (int i = 0; i <= blocks; ++i) {
        p.drawLine(QPointF(i * step, 0), QPointF(i * step, 256));
        p.drawLine(QPointF(0, i * step), QPointF(256, i * step));
    }
    // a park now and then, where the tile's numbers say
    if ((x * 7 + y * 13 + z) % 5 == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xcd, 0xe6, 0xc4));
        p.drawRoundedRect(QRectF(step * 0.2, step * 0.2, step * 0.6, step * 0.6), 6, 6);
    }
    p.setPen(QPen(QColor(0xdc, 0xd8, 0xcc), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 255, 255));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

Reply Network::deliveryZones(Call &) {
    QJsonArray items;
    for (const DemoZone &z : kZones) items.append(zoneJson(z));
    return ok(QJsonObject{{"minOrder", amountText(300000)}, {"items", items}});
}

Reply Network::deliveryMap(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    QJsonArray zones;
    QJsonArray areas;
    for (const DemoZone &z : kZones) {
        zones.append(zoneJson(z));
        const double n = kBranchLat + z.halfLat, s = kBranchLat - z.halfLat;
        const double e = kBranchLng + z.halfLng, w = kBranchLng - z.halfLng;
        areas.append(QJsonObject{{"zoneId", z.id},
                                 {"polygon", QJsonArray{QJsonArray{n, w}, QJsonArray{n, e}, QJsonArray{s, e},
                                                        QJsonArray{s, w}}}});
    }
    const QJsonObject tiles{{"urlTemplate", tileOrigin + QStringLiteral("/tiles/{z}/{x}/{y}.png")},
                            {"subdomains", QJsonArray{}},
                            {"attribution", QStringLiteral("Демо-карта Tolvu")},
                            {"crs", "EPSG:3857"}};
    return ok(QJsonObject{{"center", point(kBranchLat, kBranchLng)},
                          {"tiles", tiles},
                          {"geoProvider", "DEMO"},
                          {"zones", zones},
                          {"areas", areas}});
}

Reply Network::geoLocate(Call &c) {
    bool latOk = false, lngOk = false;
    const double lat = c.queryValue("lat").toDouble(&latOk);
    const double lng = c.queryValue("lng").toDouble(&lngOk);
    if (!latOk || !lngOk) return invalidField("lat", "isLatLong", QStringLiteral("Неверная точка"));
    const DemoZone *z = zoneAt(lat, lng);
    return ok(QJsonObject{{"zone", z ? QJsonValue(zoneJson(*z)) : QJsonValue(QJsonValue::Null)}});
}

Reply Network::geoSuggest(Call &c) {
    const QStringList words = c.queryValue("q").toLower().split(QRegularExpression(QStringLiteral("[\\s,.]+")),
                                                                 Qt::SkipEmptyParts);
    QJsonArray items;
    for (const DemoAddress &a : kAddresses) {
        const QString street = QString::fromUtf16(a.street), house = QString::fromUtf16(a.house);
        const QString text = street + QStringLiteral(", ") + house;
        bool fits = !words.isEmpty();
        for (const QString &w : words) fits = fits && text.toLower().contains(w);
        if (!fits) continue;
        QJsonObject item{{"text", QStringLiteral("Алматы, ") + text}, {"street", street}, {"house", house},
                         {"source", a.source}};
        if (a.marks) item.insert(QStringLiteral("marks"), a.marks);
        if (a.lat != 0) {
            item.insert(QStringLiteral("point"), point(a.lat, a.lng));
            if (const DemoZone *z = zoneAt(a.lat, a.lng)) item.insert(QStringLiteral("zone"), zoneJson(*z));
        } else {
            item.insert(QStringLiteral("confirm"),
                        QJsonObject{{"candidates", QJsonArray{point(43.2330, 76.9200), point(43.2460, 76.8830)}}});
        }
        items.append(item);
    }
    return ok(QJsonObject{{"items", items}});
}

QJsonArray Network::savedAddresses(const QString &customerId) const {
    if (customerId != u"cu-regular") return {};
    return QJsonArray{
        QJsonObject{{"street", "пр. Абая"}, {"house", "52"}, {"apartment", "14"}, {"entrance", "2"},
                    {"floor", "4"}, {"latitude", "43.239100"}, {"longitude", "76.910200"},
                    {"pointSource", "MANUAL"}, {"intercomStatus", "WORKS"}},
        QJsonObject{{"street", "ул. Байтурсынова"}, {"house", "80"}, {"floor", "3"}, {"latitude", "43.257500"},
                    {"longitude", "76.926000"}, {"pointSource", "SUGGEST"}},
    };
}

std::optional<QByteArray> Network::tile(const QString &path) {
    static const QRegularExpression form(QStringLiteral("^/tiles/([0-9]{1,2})/([0-9]{1,7})/([0-9]{1,7})\\.png$"));
    const QRegularExpressionMatch m = form.match(path);
    if (!m.hasMatch()) return std::nullopt;
    const int z = m.captured(1).toInt(), x = m.captured(2).toInt(), y = m.captured(3).toInt();
    if (z > 22 || x >= (1 << z) || y >= (1 << z)) return std::nullopt;
    const QString key = path;
    if (const auto kept = tiles.constFind(key); kept != tiles.cend()) return *kept;
    if (tiles.size() > 4096) tiles.clear();
    const QByteArray bytes = drawTile(z, x, y);
    tiles.insert(key, bytes);
    return bytes;
}

}  // namespace tolvu::standin
