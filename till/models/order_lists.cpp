/*
 * Reads the server's replies for order rows, preorders, unfinished orders, the delivery map,
 * address suggestions and reason lists into plain records, and answers small questions about them.
 * Each fromJson takes its fields one by one and fills gaps with a default only where the code
 * names one. Points arrive either as pairs or as objects, and both forms pass the same range
 * check, so the map code can count on real coordinates. Labels are built at the call from the text
 * table passed in, and the last functions decide which orders still count as active.
 */
#include "till/models/order_lists.h"

#include "till/core/json_read.h"

#include <QHash>

#include <algorithm>

namespace tolvu {

namespace {

// Taken when a reply leaves out an order row's source or timing, or the tiles' crs, so code
// testing those fields does not have to handle an absent value.
const QString kPos = QStringLiteral("POS");
const QString kAsap = QStringLiteral("ASAP");
const QString kMercator = QStringLiteral("EPSG:3857");

PreorderItem readPreorderItem(const json::Object &object) {
    const json::Fields o(object);
    PreorderItem r;
    r.name = json::text(o, "name");
    r.qty = json::integer(o, "qty");
    r.modifiers = json::texts(o, "modifiers");
    return r;
}

// A point off the earth is a malformed answer, refused where it is read: the map's pixel and
// tile arithmetic is sound only for points of the world.
double inWorld(double degrees, double limit, const QString &key) {
    // Phrased as "not inside" so that NaN, which fails every comparison, is refused as well. The
    // limits themselves pass: 90 is a valid latitude, 90.5 is not.
    if (!(degrees >= -limit && degrees <= limit)) json::detail::fail(key, QStringLiteral("outside the world"));
    return degrees;
}

// A polygon point is a pair [latitude, longitude].
GeoPoint readPair(const json::Value &v, const QString &key) {
    if (!v.isArray()) json::detail::fail(key, QStringLiteral("expected a [lat, lng] pair"));
    const json::Array pair = v.toArray();
    double at[2] = {0, 0};
    auto element = pair.begin();
    for (qsizetype k = 0; k < 2; ++k) {
        // The end test must come before the element is touched: [43.2] fails here with the key
        // ending in [1]. The code after it relies on fail not returning. Elements past the second
        // are ignored.
        if (element == pair.end() || !(*element).isDouble())
            json::detail::fail(QStringLiteral("%1[%2]").arg(key).arg(k), QStringLiteral("expected a number"));
        // Latitude comes first and has the tighter limit, so [50, 120] is accepted and [120, 50]
        // fails at index 0.
        at[k] = inWorld((*element).toDouble(), k == 0 ? 90 : 180, QStringLiteral("%1[%2]").arg(key).arg(k));
        ++element;
    }
    return {at[0], at[1]};
}

ZoneArea readArea(const json::Object &object) {
    const json::Fields o(object);
    ZoneArea r;
    r.zoneId = json::text(o, "zoneId");
    const json::Array points = json::array(o, "polygon");
    r.polygon.reserve(points.size());
    qsizetype i = 0;
    // The running index goes into the key so that an error names the exact point of the polygon.
    // An empty polygon is accepted and yields an area without points.
    for (const json::Value &point : points) r.polygon.append(readPair(point, json::detail::elementKey("polygon", i++)));
    return r;
}

// Carries the nested tiles object only until DeliveryMap::fromJson moves its parts into the map's
// own flat fields.
struct Tiles {
    QString urlTemplate;
    QStringList subdomains;
    QString attribution;
    QString crs;
};
Tiles readTiles(const json::Object &object) {
    const json::Fields o(object);
    Tiles r;
    r.urlTemplate = json::text(o, "urlTemplate");
    // Called for its check that the key holds an array; the result is dropped and the next line
    // does the reading.
    json::array(o, "subdomains");
    r.subdomains = json::texts(o, "subdomains");
    r.attribution = json::text(o, "attribution");
    r.crs = json::optText(o, "crs").value_or(kMercator);
    return r;
}

// Keeps a missing list apart from an empty one: without the key the result is nullopt, with [] it
// is a list of no points.
std::optional<QList<GeoPoint>> readCandidates(const json::Object &confirm) {
    if (!json::optArray(confirm, "candidates")) return std::nullopt;
    return json::list(confirm, "candidates", GeoPoint::fromJson);
}

}  // namespace

OrderSummary OrderSummary::fromJson(const json::Object &object) {
    const json::Fields o(object);
    OrderSummary r;
    r.id = json::text(o, "id");
    r.number = json::integer(o, "number");
    r.status = json::text(o, "status");
    r.orderType = json::text(o, "orderType");
    r.total = json::amount(o, "total");
    r.paymentStatus = json::text(o, "paymentStatus");
    r.source = json::optText(o, "source").value_or(kPos);
    // Gets the whole row and not a nested object, because AggregatorOrder decides from the row
    // itself whether there is one.
    r.aggregatorOrder = AggregatorOrder::fromJson(o);
    r.awaitingAcceptSince = json::optInstant(o, "awaitingAcceptSince");
    r.openedAtTill = json::optInstant(o, "openedAtTill");
    r.intendedPaymentMethod = json::optText(o, "intendedPaymentMethod");
    r.cashChangeFrom = json::optText(o, "cashChangeFrom");
    r.comment = json::optText(o, "comment");
    r.customerPhone = json::optText(o, "customerPhone");
    // A count the server leaves out becomes 0, so 0 here does not prove that the order is empty.
    r.itemCount = json::optInteger(o, "itemCount").value_or(0);
    r.createdAt = json::instant(o, "createdAt");
    r.stage = json::optText(o, "stage");
    r.training = json::flag(o, "training");
    r.stations = json::list(o, "stations", StationProgress::fromJson);
    r.paymentTypeIds = json::texts(o, "paymentTypeIds");
    r.timing = json::optText(o, "timing").value_or(kAsap);
    r.dueAt = json::optInstant(o, "dueAt");
    r.preorderStartAt = json::optInstant(o, "preorderStartAt");
    return r;
}

QString OrderSummary::stageLabel(const Strings &texts) const {
    return orderStageLabel(status, orderType, stage, stations, texts);
}

Preorder Preorder::fromJson(const json::Object &object) {
    const json::Fields o(object);
    Preorder r;
    r.orderId = json::text(o, "orderId");
    r.number = json::integer(o, "number");
    r.orderType = json::text(o, "orderType");
    r.status = json::text(o, "status");
    r.promisedAt = json::instant(o, "promisedAt");
    r.targetReadyAt = json::optInstant(o, "targetReadyAt");
    r.releaseAt = json::optInstant(o, "releaseAt");
    r.releasedAt = json::optInstant(o, "releasedAt");
    r.late = json::optBoolean(o, "late").value_or(false);
    r.training = json::flag(o, "training");
    r.paymentTiming = json::text(o, "paymentTiming");
    r.due = json::amount(o, "due");
    r.total = json::amount(o, "total");
    r.day = json::optText(o, "day");
    r.source = json::optText(o, "source");
    r.customerName = json::optText(o, "customerName");
    r.customerPhone = json::optText(o, "customerPhone");
    r.items = json::list(o, "items", readPreorderItem);
    r.startsSoon = json::flag(o, "startsSoon");
    // Stays absent when not given, since a default of 0 would read as starting right now.
    r.startsInMinutes = json::optInteger(o, "startsInMinutes");
    return r;
}

UnfinishedOrder UnfinishedOrder::fromJson(const json::Object &object) {
    const json::Fields o(object);
    UnfinishedOrder r;
    r.orderId = json::text(o, "orderId");
    r.number = json::integer(o, "number");
    r.day = json::text(o, "day");
    r.orderType = json::text(o, "orderType");
    r.status = json::text(o, "status");
    r.total = json::amount(o, "total");
    r.due = json::amount(o, "due");
    // Both permissions are taken as the server states them and are not worked out here from status
    // or due.
    r.canComplete = json::boolean(o, "canComplete");
    r.canCancel = json::boolean(o, "canCancel");
    r.training = json::flag(o, "training");
    return r;
}

// The text table takes an int, so the order number has to fit in one; the same holds for named
// below.
QString UnfinishedOrder::title(const Strings &texts) const { return texts.orderTitle(int(number), training); }

QString UnfinishedOrder::named(const Strings &texts) const { return texts.orderNamed(int(number), training); }

GeoPoint GeoPoint::fromJson(const json::Object &object) {
    const json::Fields o(object);
    // Latitude is read and checked first, so when both coordinates are bad the error names lat.
    const double lat = inWorld(json::number(o, "lat"), 90, QStringLiteral("lat"));
    return {lat, inWorld(json::number(o, "lng"), 180, QStringLiteral("lng"))};
}

// Fixed notation avoids exponents, giving 0.000010 and not 1e-05, and QString::number writes a
// decimal point whatever the till's language. Six decimals are about 11 cm of latitude.
QString GeoPoint::latText() const { return QString::number(lat, 'f', 6); }

QString GeoPoint::lngText() const { return QString::number(lng, 'f', 6); }

DeliveryMap DeliveryMap::fromJson(const json::Object &object) {
    const json::Fields o(object);
    DeliveryMap r;
    r.center = json::optRecord(o, "center", GeoPoint::fromJson);
    Tiles tiles = json::record(o, "tiles", readTiles);
    r.urlTemplate = std::move(tiles.urlTemplate);
    r.subdomains = std::move(tiles.subdomains);
    r.attribution = std::move(tiles.attribution);
    r.crs = std::move(tiles.crs);
    // The reply must carry this field, but its value is not kept.
    json::textBytes(o, "geoProvider");
    QList<DeliveryZone> zones = json::requiredList(o, "zones", DeliveryZone::fromJson);
    QHash<QString, qsizetype> at;
    at.reserve(zones.size());
    r.zones.reserve(zones.size());
    for (DeliveryZone &zone : zones) {
        if (const auto seen = at.constFind(zone.id); seen != at.cend()) {
            // A repeated id replaces the earlier zone but keeps its place: A, B, then a second A
            // gives the second A followed by B. This leaves one zone per id.
            r.zones[*seen] = std::move(zone);
            continue;
        }
        // Must run before the append: the current size is the index the zone is about to get, and
        // its id has to be copied before the zone is moved from.
        at.insert(zone.id, r.zones.size());
        r.zones.append(std::move(zone));
    }
    r.areas = json::requiredList(o, "areas", readArea);
    return r;
}

// The pointer refers into this map's own list, so it is good only while the map lives and its
// zones are unchanged. Areas are not matched against zones on reading, so an area's zoneId may
// find nothing here and callers must handle null.
const DeliveryZone *DeliveryMap::zone(const QString &id) const {
    for (const DeliveryZone &z : zones)
        if (z.id == id) return &z;
    return nullptr;
}

// The centre of the box around all areas, not the average of their points, so a border drawn with
// many points does not pull it to one side. Points (43.0, 76.0), (43.4, 76.2) and (43.2, 77.0)
// give (43.2, 76.5).
std::optional<GeoPoint> DeliveryMap::middle() const {
    std::optional<GeoPoint> low;
    std::optional<GeoPoint> high;
    for (const ZoneArea &area : areas) {
        for (const GeoPoint &p : area.polygon) {
            if (!low) {
                // The first point seeds both corners; starting from zero would stretch the box to
                // latitude 0, longitude 0.
                low = high = p;
                continue;
            }
            low->lat = std::min(low->lat, p.lat);
            low->lng = std::min(low->lng, p.lng);
            high->lat = std::max(high->lat, p.lat);
            high->lng = std::max(high->lng, p.lng);
        }
    }
    // Reached without a point when there are no areas or every polygon is empty.
    if (!low) return std::nullopt;
    return GeoPoint{(low->lat + high->lat) / 2, (low->lng + high->lng) / 2};
}

AddressSuggestion AddressSuggestion::fromJson(const json::Object &object) {
    const json::Fields o(object);
    AddressSuggestion r;
    r.text = json::text(o, "text");
    r.street = json::text(o, "street");
    r.house = json::optText(o, "house");
    r.point = json::optRecord(o, "point", GeoPoint::fromJson);
    r.zone = json::optRecord(o, "zone", DeliveryZone::fromJson);
    r.source = json::optText(o, "source");
    r.marks = json::optInteger(o, "marks");
    // Two optionals are nested here: the outer tells whether confirm was sent, and the inner,
    // which is what gets stored, whether it held a candidates list.
    if (auto candidates = json::optRecord(o, "confirm", readCandidates)) r.candidates = std::move(*candidates);
    return r;
}

CancelReason CancelReason::fromJson(const json::Object &object) {
    const json::Fields o(object);
    CancelReason r;
    r.id = json::text(o, "id");
    r.name = json::text(o, "name");
    r.writeOff = json::optBoolean(o, "writeOff").value_or(false);
    return r;
}

DeliveryReason DeliveryReason::fromJson(const json::Object &object) {
    const json::Fields o(object);
    DeliveryReason r;
    r.id = json::text(o, "id");
    r.name = json::text(o, "name");
    r.nameKk = json::optText(o, "nameKk");
    return r;
}

QString DeliveryReason::label(const Strings &texts) const {
    // With the till in Kazakh, a reason without a Kazakh name falls back to the common one instead
    // of showing a blank.
    if (nameKk && texts.common().langCode() == u"kk") return *nameKk;
    return name;
}

bool isActiveOrderStatus(const QString &status) {
    // Lists the ended statuses, not the active ones, so a status this code does not know counts as
    // active and its order stays in view.
    return status != u"CANCELLED" && status != u"COMPLETED" && status != u"DELIVERED" && status != u"RETURNED";
}

bool isActiveOrder(const OrderSummary &summary) {
    // Any preorderStartAt keeps the order out, whatever its status; the time is not compared with
    // the present, so the order becomes active only once a summary arrives without it.
    return !summary.preorderStartAt && isActiveOrderStatus(summary.status);
}

}  // namespace tolvu
