// The stand-in's HTTP plumbing: routing, the staff and device checks, idempotency keys, the
// request log and the realtime socket.

#include "tools/standin/standin_server.h"

#include "tools/standin/standin_network.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <QWebSocket>

namespace tolvu::standin {

// ---- small helpers shared by the handlers ----

QString amountText(Tiyn amount) {
    // Builds the plain decimal form used for data, with a dot and two padded digits after it:
    // 12345 gives "123.45", 5 gives "0.05" and -5 gives "-0.05". The sign is taken off first
    // because a negative remainder would print its own minus among the cents.
    const bool negative = amount < 0;
    const quint64 abs = negative ? quint64(-amount) : quint64(amount);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(abs / 100)
        .arg(abs % 100, 2, 10, QLatin1Char('0'));
}

// Reads back what amountText writes. A JSON number is refused, as are a comma, a plus sign or a
// third decimal digit; the caller gets nullopt and has to turn that into an answer.
std::optional<Tiyn> amountOf(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString().trimmed();
    // At most twelve digits before the dot keep the sum below 10^14, so the multiplication by 100
    // further down cannot overflow 64 bits.
    static const QRegularExpression form(QStringLiteral("^(-?)([0-9]{1,12})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // The fraction is padded on the right, not the left: "12.5" captures "5", which becomes "50"
    // and gives 1250. With no fraction the capture is empty and becomes "00".
    QString cents = m.captured(3);
    while (cents.size() < 2) cents.append(u'0');
    const Tiyn magnitude = m.captured(2).toLongLong() * 100 + cents.toLongLong();
    // The sign is applied to the finished sum rather than to the whole part, since "-0.50" has a
    // whole part of zero and would otherwise lose its minus; here it gives -50.
    return m.captured(1).isEmpty() ? magnitude : -magnitude;
}

// The form for people to read, not for parsing: 1234500 becomes "12 345 ₸" and -150050 becomes "−1
// 500,50 ₸". It uses a typographic minus, no-break spaces and a comma, none of which amountOf
// accepts.
QString moneyText(Tiyn amount) {
    const bool negative = amount < 0;
    // Negating in unsigned arithmetic is defined for the whole range, so the most negative amount
    // has a magnitude too.
    const quint64 abs = negative ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(abs / 100);
    QString text = negative ? QStringLiteral("\u2212") : QString();
    for (qsizetype k = 0; k < digits.size(); ++k) {
        // a no-break space before every whole group of three up to the end
        if (k > 0 && (digits.size() - k) % 3 == 0) text += QChar(0x00A0);
        text += digits[k];
    }
    // Whole amounts show no cents at all; otherwise both digits are shown, so 5 cents read ",05".
    if (abs % 100 != 0) text += QStringLiteral(",%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
    return text + QStringLiteral("\u00A0\u20B8");
}

QString localTimeText(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

// The trailing Z is a literal letter in the format, so the conversion to UTC before it is what
// makes the text true. Milliseconds are kept, unlike in localTimeText, which shows the machine's
// own zone to the minute.
QString instantText(const QDateTime &at) {
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Gives the prefix, a dash and the first twelve hex digits of a random UUID. That is short enough
// to read in a log, and nothing here checks it against ids already in use.
QString newId(const char *prefix) {
    return QString::fromLatin1(prefix) + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The body should be an object or an array, since handleRequest writes just those two as JSON.
Reply ok(const QJsonValue &body) { return Reply{200, body}; }
// The undefined body is the signal handleRequest looks for to answer with headers alone; a null
// value would be written out as an empty array instead.
Reply noContent() { return Reply{204, QJsonValue(QJsonValue::Undefined)}; }

// The one shape for errors: the other refusal helpers end up here, so a client can read
// error.code, error.message and error.details whatever went wrong. The correlation id is new for
// each call.
Reply failure(int status, const QString &code, const QString &message, QJsonObject details) {
    QJsonObject error{{"code", code}, {"message", message}, {"details", details},
                      {"correlationId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    return Reply{status, QJsonObject{{"error", error}}};
}

// Names the broken rule in details.rule, replacing a "rule" the caller may have put there, and
// derives the general code from the status. A status outside 401, 403 and 409, such as 422, reads
// as BUSINESS_RULE_VIOLATED.
Reply ruleFailure(int status, const QString &rule, const QString &message, QJsonObject details) {
    details.insert(QStringLiteral("rule"), rule);
    const QString code = status == 403   ? QStringLiteral("FORBIDDEN")
                         : status == 409 ? QStringLiteral("CONFLICT")
                         : status == 401 ? QStringLiteral("UNAUTHORIZED")
                                         : QStringLiteral("BUSINESS_RULE_VIOLATED");
    return failure(status, code, message, details);
}

// Wraps one field with one reason in the nested lists of a validation error, so a client that
// walks fields and then reasons needs no special case for a single mistake. The message appears
// twice: at the top and beside the field.
Reply invalidField(const QString &field, const QString &rule, const QString &message) {
    const QJsonObject reason{{"rule", rule}, {"message", message}};
    const QJsonObject entry{{"field", field}, {"reasons", QJsonArray{reason}}};
    return failure(422, QStringLiteral("VALIDATION_FAILED"), message, QJsonObject{{"fields", QJsonArray{entry}}});
}

// Serves missing records and unknown addresses alike; handleRequest passes the raw path as the
// thing not found.
Reply notFound(const QString &what) {
    return failure(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Не найдено: ") + what);
}

Reply forbidden(const QString &message) { return failure(403, QStringLiteral("FORBIDDEN"), message); }

// A missing parameter and one given empty both come back as an empty string. Percent escapes are
// decoded, but a plus sign stays a plus sign.
QString Call::queryValue(const char *key) const { return query.queryItemValue(QLatin1StringView(key), QUrl::FullyDecoded); }

// Yields an empty string when the member is missing or is not a string, so a number sent in place
// of text looks like no value. The body itself is empty when the request held no JSON object.
QString Call::text(const char *key) const { return body.value(QLatin1StringView(key)).toString(); }

// ---- routes ----

namespace {

// What handleRequest demands before the handler runs: nothing, a "Device" token of a known device,
// or a "Bearer" token of a live session. Staff routes are also the ones the fault switch may
// touch, so sign-in keeps working while faults are dealt.
enum class Auth { open, device, staff };

// One line of a routing table. The handler is a member pointer of the shared Network class, and
// handleRequest calls it on the server's own derived object.
struct Route {
    QByteArray method;
    QStringList pattern;  // "*" matches one segment
    Auth auth;
    Reply (Network::*handler)(Call &);
};

Route route(const char *method, const char *pattern, Auth auth, Reply (Network::*handler)(Call &)) {
    // Empty parts are skipped here just as handleRequest skips them in the request path, so a
    // doubled or trailing slash still finds its route.
    return Route{method, QString::fromLatin1(pattern).split(u'/', Qt::SkipEmptyParts), auth, handler};
}

const QList<Route> &directoryRoutes() {
    // Built once on first use and kept for the life of the program, which is why match may hand
    // out pointers into the list.
    static const QList<Route> routes{
        route("POST", "directory/sign-in", Auth::open, &Network::directorySignIn),
        route("GET", "directory/networks/*", Auth::open, &Network::directoryNetwork),
    };
    return routes;
}

// Where several paths share a handler, as with orderStep, decideApproval or bonus, the handler has
// to tell them apart from the method and segments in its Call. A new route needs just its line
// here and a handler of the same signature.
const QList<Route> &apiRoutes() {
    using N = Network;
    const Auth o = Auth::open, d = Auth::device, s = Auth::staff;
    // The first entry that fits the method and path wins, so a literal segment must stand above a
    // "*" in the same place if both could fit one request.
    static const QList<Route> routes{
        // sign-in and devices
        route("GET", "health", o, &N::health),
        route("GET", "version", o, &N::appVersions),
        route("GET", "network-connect/*", o, &N::networkConnect),
        route("POST", "auth/login", o, &N::login),
        route("POST", "auth/login/second-factor", o, &N::secondFactor),
        route("POST", "auth/login/second-factor/setup", o, &N::secondFactorSetup),
        route("POST", "auth/login/second-factor/confirm", o, &N::secondFactorConfirm),
        route("POST", "auth/refresh", o, &N::refresh),
        route("POST", "auth/logout", s, &N::logout),
        route("POST", "auth/password", s, &N::password),
        route("POST", "auth/pin-login", d, &N::pinLogin),
        route("GET", "devices/me", d, &N::deviceMe),
        route("GET", "shift-qr/current", d, &N::shiftQr),
        route("POST", "devices/pair", o, &N::pair),
        route("POST", "devices/bind", s, &N::bind),
        route("POST", "devices", s, &N::registerDevice),
        route("GET", "me", s, &N::me),
        route("PUT", "me/language", s, &N::meLanguage),
        route("PUT", "me/offline-pin", s, &N::mePin),
        route("PUT", "me/approval-pin", s, &N::mePin),
        route("GET", "network-theme", s, &N::networkTheme),
        // branch and catalogue
        route("GET", "restaurants", s, &N::restaurants),
        route("GET", "menu", s, &N::menu),
        route("GET", "menu/popular", s, &N::popular),
        route("GET", "payment-methods", s, &N::paymentMethods),
        route("GET", "aggregators", s, &N::aggregators),
        route("GET", "restaurants/*/settings", s, &N::branchSettings),
        route("GET", "restaurants/*/site-accept-mode", s, &N::siteAccept),
        route("PUT", "restaurants/*/site-accept-mode", s, &N::setSiteAccept),
        route("GET", "restaurants/*/branch-edge", s, &N::branchEdge),
        route("PUT", "product-variants/*/availability", s, &N::variantStop),
        route("PUT", "menu-categories/*/availability", s, &N::categoryStop),
        route("PUT", "modifiers/*/availability", s, &N::modifierStop),
        // orders
        route("POST", "orders", s, &N::createOrder),
        route("GET", "orders", s, &N::listOrders),
        route("GET", "orders/*", s, &N::getOrder),
        route("PATCH", "orders/*", s, &N::patchOrder),
        route("PUT", "orders/*/items", s, &N::putItems),
        route("POST", "orders/*/items", s, &N::addItems),
        route("GET", "orders/*/ert", s, &N::ert),
        route("POST", "orders/*/accept", s, &N::accept),
        route("POST", "orders/*/send-to-production", s, &N::sendToProduction),
        route("POST", "orders/*/start-now", s, &N::startNow),
        route("POST", "orders/*/ready-for-pickup", s, &N::orderStep),
        route("POST", "orders/*/complete", s, &N::orderStep),
        route("POST", "orders/*/site-accept", s, &N::orderStep),
        route("POST", "orders/*/reschedule", s, &N::orderStep),
        route("POST", "orders/*/day-close/complete", s, &N::orderStep),
        route("POST", "orders/*/day-close/cancel", s, &N::orderStep),
        route("POST", "orders/*/cancel", s, &N::cancelOrder),
        route("POST", "orders/*/discard-draft", s, &N::discardDraft),
        route("POST", "orders/*/resume", s, &N::resume),
        route("POST", "orders/*/payment-timing", s, &N::paymentTiming),
        route("POST", "orders/*/discounts", s, &N::addDiscount),
        route("POST", "orders/*/discounts/confirm", s, &N::confirmDiscounts),
        route("DELETE", "orders/*/discounts/*", s, &N::removeDiscount),
        route("POST", "orders/*/promo-codes", s, &N::addPromo),
        route("DELETE", "orders/*/promo-codes/*", s, &N::removePromo),
        route("POST", "orders/*/bonus-spend", s, &N::bonus),
        route("DELETE", "orders/*/bonus-spend", s, &N::bonus),
        route("GET", "orders/*/loyalty", s, &N::loyalty),
        route("GET", "orders/*/history", s, &N::orderHistory),
        route("POST", "orders/*/opened-at-till", s, &N::openedAtTill),
        route("POST", "orders/*/complaints", s, &N::complaint),
        route("POST", "orders/*/no-show", s, &N::complaint),
        route("POST", "orders/*/payments", s, &N::pay),
        route("POST", "payments/*/confirm", s, &N::paymentStep),
        route("POST", "payments/*/fail", s, &N::paymentStep),
        route("POST", "orders/*/refunds/batch", s, &N::refundBatch),
        route("POST", "orders/*/approval-requests", s, &N::fileApproval),
        route("POST", "orders/*/payments/approval-requests", s, &N::fileApproval),
        route("POST", "orders/*/discounts/approval-requests", s, &N::fileApproval),
        route("POST", "orders/*/discounts/confirm/approval-requests", s, &N::fileApproval),
        route("GET", "approval-requests/*", s, &N::getApproval),
        route("POST", "approval-requests/*/cancel", s, &N::decideApproval),
        route("POST", "approval-requests/*/approve", s, &N::decideApproval),
        route("POST", "approval-requests/*/reject", s, &N::decideApproval),
        route("GET", "cancel-reasons", s, &N::cancelReasons),
        route("GET", "orders/*/documents/*", s, &N::orderDocument),
        route("POST", "orders/*/print", s, &N::printOrder),
        route("GET", "orders/*/print-jobs", s, &N::orderPrintJobs),
        route("GET", "restaurants/*/unfinished-orders", s, &N::unfinished),
        // till shift, sessions and hand-overs
        route("GET", "restaurants/*/till-shift", s, &N::tillShift),
        route("GET", "restaurants/*/till-handovers/pending", s, &N::pendingHandovers),
        route("GET", "restaurants/*/till-handovers/receivers", s, &N::handoverReceivers),
        route("POST", "restaurants/*/shift-open-requests", s, &N::shiftOpenRequest),
        route("POST", "restaurants/*/till-sessions", s, &N::openTillSession),
        route("GET", "restaurants/*/till-sessions/current", s, &N::currentTillSession),
        route("GET", "till-sessions", s, &N::tillSessionList),
        route("POST", "till-sessions/*/close", s, &N::closeTillSession),
        route("GET", "till-sessions/*/report", s, &N::tillReport),
        route("POST", "till-sessions/*/print", s, &N::printTillReport),
        route("GET", "till-sessions/*/operations", s, &N::tillOperations),
        route("GET", "till-sessions/*/mixup", s, &N::tillMixup),
        route("POST", "till-sessions/*/handovers", s, &N::handOver),
        route("POST", "till-handovers/*/confirm", s, &N::answerHandover),
        route("POST", "till-handovers/*/decline", s, &N::answerHandover),
        route("POST", "till-handovers/*/cancel", s, &N::answerHandover),
        // cash
        route("GET", "cash-operation-types", s, &N::cashOperationTypes),
        route("GET", "cash-operations", s, &N::cashOperations),
        route("POST", "restaurants/*/cash-operations", s, &N::createCashOperation),
        route("POST", "restaurants/*/cash-operations/approval-requests", s, &N::cashApproval),
        route("POST", "restaurants/*/cash-operation-photos", s, &N::cashPhoto),
        route("POST", "cash-operations/*/photos", s, &N::cashOperationPhoto),
        route("POST", "cash-operations/*/print", s, &N::printCashSlip),
        route("POST", "restaurants/*/cash-drawer/open", s, &N::drawer),
        route("GET", "restaurants/*/cash-sources", s, &N::cashSources),
        route("GET", "restaurants/*/till-employees", s, &N::tillEmployees),
        route("GET", "restaurants/*/till-suppliers", s, &N::tillSuppliers),
        route("GET", "restaurants/*/suppliers/*/obligations", s, &N::supplierObligations),
        route("GET", "courier-cash-settlements", s, &N::courierSettlements),
        route("POST", "courier-cash-settlements", s, &N::acceptCourierCash),
        // cash area: suppliers and courier settlements
        route("GET", "restaurants/*/till-suppliers/*/open-items", s, &N::supplierOpenItems),
        route("POST", "restaurants/*/supplier-payments", s, &N::paySupplier),
        route("POST", "courier-cash-settlements/*/confirm", s, &N::confirmSettlement),
        route("POST", "courier-cash-settlements/*/reject", s, &N::rejectSettlement),
        // reports and accounts
        route("GET", "reports/payments-by-method", s, &N::paymentReport),
        route("GET", "financial-accounts", s, &N::financialAccounts),
        route("GET", "till-custody/mine", s, &N::emptyItems),
        // printing
        route("GET", "print-jobs", s, &N::printQueue),
        route("GET", "print-jobs/*", s, &N::printJob),
        route("POST", "print-jobs/*/cancel", s, &N::printJobStep),
        route("POST", "print-jobs/*/reprint", s, &N::printJobStep),
        route("POST", "print-jobs/*/retry", s, &N::printJobStep),
        route("GET", "print-agents", s, &N::printAgents),
        route("GET", "printers", s, &N::printerList),
        route("POST", "printers", s, &N::createPrinter),
        route("PATCH", "printers/*", s, &N::updatePrinter),
        // preorders, out-of-zone reasons, ready-time settings and couriers
        route("GET", "preorders", s, &N::preorderRows),
        route("GET", "delivery-reasons", s, &N::deliveryReasons),
        route("GET", "restaurants/*/ert-settings", s, &N::ertSettings),
        route("GET", "ert/norms", s, &N::ertNorms),
        route("GET", "dispatch/board", s, &N::dispatchBoard),
        route("GET", "deliveries", s, &N::orderDeliveries),
        route("POST", "deliveries/*/assign", s, &N::assignDelivery),
        route("POST", "deliveries/*/mark-for-courier", s, &N::markDelivery),
        // delivery and guests: a pick-up café, so the lists are short
        route("GET", "delivery-zones", s, &N::deliveryZones),
        route("GET", "customers", s, &N::customers),
        route("GET", "customers/*/notes", s, &N::guestNotesOf),
        route("POST", "customers/*/notes", s, &N::addGuestNote),
        // delivery: the zone map and places
        route("GET", "restaurants/*/delivery-map", s, &N::deliveryMap),
        route("GET", "geo/locate", s, &N::geoLocate),
        route("GET", "geo/suggest", s, &N::geoSuggest),
    };
    return routes;
}

// Finds the route and collects what its stars stood for, in path order: DELETE
// orders/7/discounts/d1 gives the args "7" and "d1". On null, args is left alone, and pathKnown
// tells a wrong method from an unknown path; the caller must set it to false beforehand.
const Route *match(const QList<Route> &routes, const QByteArray &method, const QStringList &segments,
                   QStringList &args, bool &pathKnown) {
    for (const Route &r : routes) {
        if (r.pattern.size() != segments.size()) continue;
        // Gathered afresh for each candidate, so segments caught by a pattern that fails further
        // along never reach args.
        QStringList found;
        bool fits = true;
        for (qsizetype i = 0; i < segments.size() && fits; ++i) {
            if (r.pattern[i] == u"*")
                found.append(segments[i]);
            else
                fits = r.pattern[i] == segments[i];
        }
        if (!fits) continue;
        pathKnown = true;
        if (r.method != method) continue;
        args = found;
        return &r;
    }
    return nullptr;
}

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Put: return "PUT";
        case QHttpServerRequest::Method::Delete: return "DELETE";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Head: return "HEAD";
        case QHttpServerRequest::Method::Options: return "OPTIONS";
        case QHttpServerRequest::Method::Patch: return "PATCH";
        // Matches no route, so such a request ends as 405 on a known path and 404 elsewhere. HEAD
        // and OPTIONS fare the same, as neither table lists them.
        default: return "OTHER";
    }
}

QByteArray httpDate() {
    // HTTP dates need English day and month names whatever the machine's language, hence the C
    // locale. The zone is a quoted literal, which holds because the time is already UTC.
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

// What a key stands for: the endpoint and the body as JSON, whatever its member order.
QByteArray fingerprintOf(const QByteArray &method, const QByteArray &path, const QByteArray &body) {
    // Qt keeps object members sorted by key, so parsing and writing again irons out member order
    // and white space: {"b":1,"a":2} and {"a":2,"b":1} hash alike. Array order still counts.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A body that does not parse, an empty one included, is hashed byte for byte.
    const QByteArray canonical = error.error == QJsonParseError::NoError ? doc.toJson(QJsonDocument::Compact) : body;
    // The query string is not part of the path handed in, so two requests that differ in it alone
    // share a fingerprint.
    return QCryptographicHash::hash(method + ' ' + path + '\n' + canonical, QCryptographicHash::Sha256);
}

}  // namespace

// ---- the server ----

struct StandinServer::Network : tolvu::standin::Network {
    using tolvu::standin::Network::Network;
    // One realtime connection. It starts without rights or branch and gets both when its first
    // frame is accepted. The socket deletes itself after disconnecting, and the guarded pointer
    // then turns null, so test it before use.
    struct Listener {
        QPointer<QWebSocket> socket;
        QString restaurantId;
        bool authenticated = false;
    };
    // Entries of vanished sockets stay until publish or cutRealtime sweeps them out.
    QList<Listener> listeners;
};

StandinServer::StandinServer(QObject *parent)
    : QAbstractHttpServer(parent), network_(std::make_unique<Network>(this)) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &StandinServer::acceptSockets);
}

// The sockets are children of the server, and QObject deletes children only after this class's
// members are gone. Aborting them here ends the connections while the listener list still exists.
StandinServer::~StandinServer() {
    for (const auto &l : network_->listeners)
        if (l.socket) l.socket->abort();
}

// Returns false when the port could not be taken. Port 0 lets the system choose a free one, so the
// addresses below are built from the port that listen reports, not from the argument.
bool StandinServer::start(const QHostAddress &host, quint16 port) {
    port_ = listen(host, port);
    host_ = host.toString();
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 becomes
    // [::1].
    if (host.protocol() == QAbstractSocket::IPv6Protocol) host_ = u'[' + host_ + u']';
    // Has to follow the two assignments above, since origin() is put together from host_ and
    // port_.
    network_->tileOrigin = origin();
    return port_ != 0;
}

// Meaningful only after a successful start(), as are the two addresses built on it.
QString StandinServer::origin() const { return QStringLiteral("http://%1:%2").arg(host_).arg(port_); }
QString StandinServer::apiUrl() const { return origin() + QStringLiteral("/api/v1"); }
QString StandinServer::directoryUrl() const { return origin() + QStringLiteral("/directory/api/v1"); }

// A reference to the live list, not a snapshot: it grows with later requests and is emptied by
// clearRequestLog. Copy it to compare before and after.
const QStringList &StandinServer::requestLog() const { return network_->log; }
void StandinServer::clearRequestLog() { network_->log.clear(); }

// Reads the sign-in data from a freshly seeded network with no server behind it, so changes made
// in a running one do not show. Callers such as addOrder use the branch id against the live
// network, which relies on seeding giving the first branch the same id each time.
DemoSignIn StandinServer::demo() {
    const tolvu::standin::Network seeded(nullptr);
    DemoSignIn out;
    const Staff &admin = seeded.staff.first();
    out.adminPhone = admin.phone;
    out.adminPassword = admin.password;
    out.adminCode = QStringLiteral("123456");
    for (const Staff &s : seeded.staff)
        out.staff.append(DemoStaff{s.id, s.displayName, s.pin, s.roleName, s.approvalPin});
    out.branchId = seeded.branches.first().id;
    return out;
}

// Call it after start(), or the addresses have no port yet. People and PINs come from the fresh
// seed through demo(), while the network name, branches and check-in lines come from the running
// network.
QString StandinServer::banner() const {
    const DemoSignIn d = demo();
    QStringList lines;
    lines << QStringLiteral("Tolvu stand-in server: %1").arg(network_->networkName)
          << QStringLiteral("  server address (REST):  %1").arg(apiUrl())
          << QStringLiteral("  network directory:      %1").arg(directoryUrl())
          << QStringLiteral("  realtime:               ws://%1:%2/api/v1/realtime").arg(host_).arg(port_)
          << QStringLiteral("Demo sign-in (made-up data, this machine only):")
          << QStringLiteral("  administrator phone:    %1").arg(d.adminPhone)
          << QStringLiteral("  password:               %1").arg(d.adminPassword)
          << QStringLiteral("  second-factor code:     %1").arg(d.adminCode)
          << QStringLiteral("  PINs at the till:");
    for (const DemoStaff &s : d.staff) lines << QStringLiteral("    %1  %2, %3").arg(s.pin, s.name, s.role.toLower());
    // A second pass over the same people, listing just those who hold an approval PIN.
    for (const DemoStaff &s : d.staff)
        if (!s.approvalPin.isEmpty())
            lines << QStringLiteral("  approval PIN:           %1 (%2: cancelling a cooking order, a refund, "
                                    "a cash operation over its limit)")
                         .arg(s.approvalPin, s.name);
    QStringList branches;
    for (const Branch &b : network_->branches)
        if (b.active) branches << b.name;
    lines << QStringLiteral("  branches:               %1").arg(branches.join(QStringLiteral(", ")));
    lines << network_->checkinBanner();
    return lines.join(u'\n');
}

// Qt calls this when handleRequest returns false. That method returns true on each of its paths
// and answers unknown addresses itself, so this is the fallback the base class requires.
void StandinServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

// The set holds the people whose shift is closed, so someone it has never heard of counts as open.
// Setting the same state twice changes nothing.
void StandinServer::setShiftOpen(const QString &userId, bool open) {
    if (open) {
        network_->shiftsClosed.remove(userId);
    } else {
        network_->shiftsClosed.insert(userId);
    }
}

QString StandinServer::checkinPairingCode() const { return network_->pointPairingCode; }

// Takes one request through fixed stages: the addresses outside the API, the Call, the route, a
// possible fault, the token check, the idempotency key, the handler, the log and the answer.
// Returning true tells Qt the request is dealt with. A refusal at one stage becomes the reply and
// skips the handler, but is still logged.
bool StandinServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    // A socket's opening handshake: the HTTP server answers it with 101 after this returns, so
    // nothing may be written here; an answer of ours before it failed every upgrade.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) return true;
    Network &net = *network_;
    const QByteArray method = methodName(request.method());
    // Kept percent-encoded until it has been split, so an escaped slash inside an id does not cut
    // it in two: orders/a%2Fb gives the segments "orders" and "a/b".
    const QByteArray path = request.url().path(QUrl::FullyEncoded).toLatin1();

    const QList<Route> *routes = nullptr;
    QByteArray under;
    if (path.startsWith("/directory/api/v1/")) {
        routes = &directoryRoutes();
        // The prefix is tested with its closing slash but cut without it, so "/api/v1/orders/7"
        // leaves "/orders/7"; the empty first part is dropped when the segments are collected.
        under = path.mid(int(qstrlen("/directory/api/v1")));
    } else if (path.startsWith("/api/v1/")) {
        routes = &apiRoutes();
        under = path.mid(int(qstrlen("/api/v1")));
    }

    // These two leave before a Call is built: they need no token, take no idempotency key, are
    // never dealt a fault and write their own log line.
    if (path == "/.well-known/kaldro-environment") return answerEnvironment(request, socket, method);
    if (path.startsWith("/tiles/")) return answerTile(request, socket, method, QString::fromLatin1(path));

    Call call;
    call.method = method;
    for (const QByteArray &segment : under.split('/'))
        if (!segment.isEmpty()) call.segments.append(QUrl::fromPercentEncoding(segment));
    call.query = request.query();
    call.rawBody = request.body();
    call.contentType = request.value("content-type");
    call.authorization = request.value("authorization");
    const QJsonDocument doc = QJsonDocument::fromJson(call.rawBody);
    // Anything but a JSON object leaves body empty without an error here. The raw bytes and
    // content type stay in the Call for handlers that take other content.
    if (doc.isObject()) call.body = doc.object();
    const QByteArray ifMatch = request.value("if-match").trimmed();
    if (!ifMatch.isEmpty()) {
        bool number = false;
        // The version may come quoted or bare: "7" in quotes and 7 both give 7. A value that is no
        // whole number, such as * or a weak tag W/"7", is treated as if the header were absent.
        const qint64 version = QByteArray(ifMatch).replace('"', "").toLongLong(&number);
        if (number) call.ifMatch = version;
    }

    Reply reply;
    bool pathKnown = false;
    // Null covers both an address outside the two APIs, where there is no table to search, and a
    // path or method the table lacks.
    const Route *found = routes ? match(*routes, method, call.segments, call.args, pathKnown) : nullptr;
    const QByteArray key = request.value("idempotency-key").trimmed();
    bool replayed = false;
    // ---- the fault switch (standin_faults.cpp)
    const std::optional<Fault> dealt = found && found->auth == Auth::staff ? nextFault(method) : std::nullopt;
    const bool faulty = dealt.has_value();
    // The default is mere filler for when no fault was dealt; each use below checks faulty first.
    const Fault fault = dealt.value_or(Fault::dropBefore);
    // Comes before the session look-up, so whatever it does to the session already counts for this
    // same request.
    if (faulty) spoilSession(fault, call.authorization);
    const bool faultBefore = faulty && (fault == Fault::dropBefore || fault == Fault::errorJson ||
                                        fault == Fault::errorHtml);
    // The handler does not run for these faults and nothing is kept under the key, so a retry is
    // carried out as if for the first time. With the other faults the work is done and recorded,
    // and it is the answer that may suffer.
    if (faultBefore) {
        reply = failure(500, QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Внутренняя ошибка сервера"));
    } else if (!found) {
        reply = pathKnown ? failure(405, QStringLiteral("METHOD_NOT_ALLOWED"), QStringLiteral("Метод не поддерживается"))
                          : notFound(QString::fromLatin1(path));
    } else {
        std::optional<Reply> refused;
        if (found->auth == Auth::staff) {
            const QByteArray token = call.authorization.startsWith("Bearer ") ? call.authorization.mid(7) : QByteArray();
            const auto session = net.sessions.constFind(QString::fromLatin1(token));
            // An empty token stands for a missing header or a different scheme, as well as for
            // "Bearer " with nothing after it.
            if (token.isEmpty() || session == net.sessions.cend()) {
                refused = failure(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Войдите снова"));
            } else {
                call.user = net.staffById(session->userId);
                call.accessToken = QString::fromLatin1(token);
                // A session need not belong to a device, and then call.device stays null. When it
                // is set it points into the network's device list, so it holds only while that
                // list is left unchanged.
                if (session->deviceId)
                    for (const Device &d : net.devices)
                        if (d.id == *session->deviceId) call.device = &d;
            }
        } else if (found->auth == Auth::device) {
            const QByteArray token = call.authorization.startsWith("Device ") ? call.authorization.mid(7) : QByteArray();
            call.device = net.deviceByToken(QString::fromLatin1(token));
            // Device routes have no signed-in person, so their handlers find a device in the Call
            // but no user.
            if (!call.device)
                refused = ruleFailure(401, QStringLiteral("DEVICE_REVOKED"), QStringLiteral("Касса не привязана"));
        }
        const QByteArray fingerprint = fingerprintOf(method, path, call.rawBody);
        // Refused requests never reach the record, so a caller without a valid token cannot fetch
        // a kept answer. GET changes nothing worth guarding and ignores the key.
        if (!refused && !key.isEmpty() && method != "GET") {
            const auto kept = net.kept.constFind(QString::fromLatin1(key));
            if (kept != net.kept.cend()) {
                // Same key and same content means a repeat of a request already carried out: the
                // kept reply goes out again and the handler is not run, so a payment sent twice is
                // booked once. Other content under the key is a conflict.
                if (kept->fingerprint == fingerprint) {
                    reply = kept->reply;
                    replayed = true;
                } else {
                    // what was recorded under the key goes along, so the till shows that one
                    QJsonObject details;
                    if (kept->reply.body.isObject()) details.insert(QStringLiteral("recorded"), kept->reply.body);
                    refused = failure(409, QStringLiteral("IDEMPOTENCY_KEY_REUSED"),
                                      QStringLiteral("Эта операция уже записана с другими данными"), details);
                }
            }
        }
        if (refused) {
            reply = *refused;
        } else if (!replayed) {
            // The arrow binds tighter than the member-pointer operator, so this reads as
            // net.*(found->handler), called with the Call.
            reply = (net.*found->handler)(call);
            // only a done operation is recorded: a refused one may be sent again, changed
            if (!key.isEmpty() && method != "GET" && reply.status < 300)
                net.kept.insert(QString::fromLatin1(key), Network::Kept{fingerprint, reply});
        }
    }

    // Matches on the end of the path, so "/payments" hits that step of whichever order is being
    // paid. The setting is not used up here: matching requests lose their answer until dropAnswers
    // is called again.
    const bool drop = !dropAnswer_.isEmpty() && QString::fromLatin1(path).endsWith(dropAnswer_);
    // A plain line reads "POST /api/v1/orders -> 200". When a request is both replayed and
    // dropped, just the replay is noted; a fault is added after either.
    const QString line = QStringLiteral("%1 %2 -> %3%4%5")
                             .arg(QString::fromLatin1(method), QString::fromLatin1(path))
                             .arg(reply.status)
                             .arg(replayed ? QStringLiteral(" (replayed)")
                                  : drop   ? QStringLiteral(" (answer dropped)")
                                           : QString(),
                                  faulty ? QStringLiteral(" (fault: %1)").arg(faultName(fault)) : QString());
    // Logged before the answer leaves, so a client that has its answer can count on the line being
    // there.
    net.log.append(line);
    Q_EMIT requestLogged(line);
    // By now the handler has run and its result is kept. The client sees a broken connection, and
    // sending the same key again brings the recorded reply: the case of an operation that
    // succeeded while its answer got lost.
    if (drop) {
        socket->abort();
        return true;
    }
    if (faulty) {
        // The fault gets the real answer's bytes to work with, or none for a reply without a body.
        const QByteArray json = reply.body.isObject() ? QJsonDocument(reply.body.toObject()).toJson(QJsonDocument::Compact)
                                : reply.body.isArray() ? QJsonDocument(reply.body.toArray()).toJson(QJsonDocument::Compact)
                                                       : QByteArray();
        // True means the fault has dealt with the socket and nothing more may be written to it. On
        // false the ordinary answer below goes out.
        if (answerWithFault(fault, socket, reply.status, json)) return true;
    }

    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    const QByteArray date = httpDate();
    const QByteArray correlation = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Without a body there is no Content-Type either; this is the path noContent() takes.
    if (reply.body.isUndefined()) {
        responder.write({{"Date", date}, {"X-Correlation-Id", correlation}}, status);
    } else {
        // A value that is neither an object nor an array, such as a bare string, would go out as
        // [], so handlers have to wrap such results.
        const QByteArray body = reply.body.isObject() ? QJsonDocument(reply.body.toObject()).toJson(QJsonDocument::Compact)
                                                      : QJsonDocument(reply.body.toArray()).toJson(QJsonDocument::Compact);
        responder.write(body,
                        {{"Content-Type", "application/json; charset=utf-8"}, {"Date", date},
                         {"X-Correlation-Id", correlation}},
                        status);
    }
    return true;
}

// Not the REST base: the word stands at the origin, as plain text. A demo network is no
// production one, so the till shows its test-server bar.
bool StandinServer::answerEnvironment(const QHttpServerRequest &request, QTcpSocket *socket, const QByteArray &method) {
    // Anything but GET is turned down with 405, HEAD included.
    const int status = method == "GET" ? 200 : 405;
    const QString line = QStringLiteral("%1 %2 -> %3")
                             .arg(QString::fromLatin1(method), QStringLiteral("/.well-known/kaldro-environment"))
                             .arg(status);
    // The log is written here because the request never reaches the common logging at the end of
    // handleRequest.
    network_->log.append(line);
    Q_EMIT requestLogged(line);
    QHttpServerResponder responder = makeResponder(request, socket);
    if (status != 200) {
        responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    responder.write(QByteArray(kDemoEnvironment) + '\n',
                    {{"Content-Type", "text/plain; charset=utf-8"}, {"Date", httpDate()}},
                    QHttpServerResponder::StatusCode::Ok);
    return true;
}

// The map's tiles: open to anyone, as a tile host is, and never a JSON answer.
bool StandinServer::answerTile(const QHttpServerRequest &request, QTcpSocket *socket, const QByteArray &method,
                               const QString &path) {
    // The network is asked for GET alone; another method gets the same 404 as a tile that does not
    // exist. The path arrives whole, with its /tiles/ prefix and still percent-encoded.
    const std::optional<QByteArray> png = method == "GET" ? network_->tile(path) : std::nullopt;
    const QString line = QStringLiteral("%1 %2 -> %3").arg(QString::fromLatin1(method), path).arg(png ? 200 : 404);
    network_->log.append(line);
    Q_EMIT requestLogged(line);
    QHttpServerResponder responder = makeResponder(request, socket);
    if (!png) {
        responder.write(QHttpServerResponder::StatusCode::NotFound);
        return true;
    }
    responder.write(*png, {{"Content-Type", "image/png"}, {"Date", httpDate()}}, QHttpServerResponder::StatusCode::Ok);
    return true;
}

// ---- realtime ----

void StandinServer::acceptSockets() {
    // One signal may find several connections waiting, so the queue is emptied in one go.
    while (hasPendingWebSocketConnections()) {
        // Ownership leaves the smart pointer here and passes to the server as parent two lines
        // down, until the socket deletes itself on disconnecting.
        QWebSocket *socket = nextPendingWebSocketConnection().release();
        if (!socket) break;
        socket->setParent(this);
        const QString path = socket->requestUrl().path();
        const QString line = QStringLiteral("WS %1").arg(path);
        network_->log.append(line);
        Q_EMIT requestLogged(line);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // The upgrade has already been accepted for whatever path was asked, so a wrong one can
        // only be turned away by closing the open socket. It never joins the listeners and gets no
        // events.
        if (path != u"/api/v1/realtime") {
            socket->close(QWebSocketProtocol::CloseCodeNormal);
            continue;
        }
        // Listed without a branch and not yet authenticated; publish passes it over until the
        // first frame is accepted.
        network_->listeners.append(Network::Listener{socket, QString(), false});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) {
            // Looks the entry up by socket for each frame instead of remembering a position,
            // because sweeps elsewhere remove entries and shift the rest.
            for (auto &l : network_->listeners) {
                // Once a socket is authenticated its later frames match nothing here and are
                // dropped without a reply or a log line.
                if (l.socket != socket || l.authenticated) continue;
                // the first frame must be the device's own "auth"
                const QJsonObject auth = QJsonDocument::fromJson(frame.toUtf8()).object();
                // The value has the form of the HTTP header, "Device " and the token, and goes
                // through the same look-up. A frame that is not a JSON object parses to an empty
                // one and so is refused.
                const QString value = auth.value(u"authorization").toString();
                const Device *device = auth.value(u"type") == QJsonValue(QStringLiteral("auth")) &&
                                               value.startsWith(u"Device ")
                                           ? network_->deviceByToken(value.mid(7))
                                           : nullptr;
                const QString line = device ? QStringLiteral("WS auth ok") : QStringLiteral("WS auth refused");
                network_->log.append(line);
                Q_EMIT requestLogged(line);
                if (!device) {
                    // The policy close code and its reason let the client tell a refused token
                    // from a lost connection.
                    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("auth"));
                    return;
                }
                l.authenticated = true;
                // The branch comes from the device record, not from the frame, so a client cannot
                // pick whose events it hears.
                l.restaurantId = device->restaurantId;
                socket->sendTextMessage(QStringLiteral("{\"type\":\"ready\"}"));
                return;
            }
        });
    }
}

// ---- the fault switch (standin_faults.cpp)

tolvu::standin::Network &StandinServer::network() const { return *network_; }

// Ends the connections without a closing handshake, as a network failure would. Dead entries go
// first because the loop uses the pointers unchecked. The sockets are deleted later from the event
// loop, so the pointers hold during the loop, and their entries go at the next sweep.
void StandinServer::cutRealtime() {
    network_->listeners.removeIf([](const Network::Listener &l) { return !l.socket; });
    for (const auto &l : network_->listeners) l.socket->abort();
}

void StandinServer::setSendOnPayment(bool on) { network_->sendOnPayment = on; }

// Give the end of a path to have its answers dropped after the work is done; an empty string
// switches this off.
void StandinServer::dropAnswers(const QString &pathEnd) { dropAnswer_ = pathEnd; }

// The order goes to the first seeded branch and the return value comes from the network. demo()
// seeds a whole network for each call, which is fine for setting up a scene but wasteful in a
// loop.
QString StandinServer::addOrder(const QJsonObject &given) { return network_->addOrder(demo().branchId, given); }

void StandinServer::addDemoPreorders() { network_->seedPreorders(demo().branchId); }

// ---- cancellation and day close

bool StandinServer::ageOrder(const QString &orderId, int days) { return network_->ageOrder(orderId, days); }

bool StandinServer::setLineStatus(const QString &orderId, int line, const QString &productionStatus) {
    return network_->setLineStatus(orderId, line, productionStatus);
}
void StandinServer::placeShiftOrders() { network_->placeShiftOrders(demo().branchId); }

// Leaves two orders from earlier days for the day-close screens: one two days old, still cooking
// and not marked paid, and one a day old, ready for pick-up and paid. They differ in age, status
// and payment so that both cases can be tried.
void StandinServer::seedLeftOpen() {
    const QJsonArray lines{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 2}},
                           QJsonObject{{"productVariantId", "v-croissant"}, {"quantity", 1}}};
    // The order is made first and then moved into the past by its id, since addOrder takes no age
    // here.
    ageOrder(addOrder(QJsonObject{{"items", lines}, {"status", "COOKING"}}), 2);
    ageOrder(addOrder(QJsonObject{{"items", lines}, {"status", "READY_FOR_PICKUP"}, {"paid", true}}), 1);
}

// Tells the tills of one branch that something happened. The frame carries the event's name,
// branch and time but no data, so a till has to fetch what changed through the REST routes.
void StandinServer::publish(const QString &restaurantId, const QString &event) {
    const QJsonObject frame{{"type", "event"},
                            {"event", event},
                            {"restaurantId", restaurantId},
                            {"at", instantText(QDateTime::currentDateTimeUtc())}};
    const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    // Must come before the loop, which uses the socket pointers without checking them.
    network_->listeners.removeIf([](const Network::Listener &l) { return !l.socket; });
    for (const auto &l : network_->listeners)
        if (l.authenticated && l.restaurantId == restaurantId) l.socket->sendTextMessage(text);
}

}  // namespace tolvu::standin
