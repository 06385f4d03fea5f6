/*
 * Runs the till's parsers on arbitrary bytes and tells a refusal from a fault. Each function in
 * the table returned by readers() feeds one text to one or more parsers, catches the exception
 * type that means "refused" and returns whether the text was accepted. Whatever else is thrown
 * passes through to readOnce, which records it as a misread. The table names the seed files each
 * reader starts from, seedFiles loads them from a folder, and textMembers draws the plain strings
 * out of JSON answers.
 */
#include "tests/fuzz/fuzz_readers.h"

#include "till/api/core_api.h"
#include "till/api/http_date.h"
#include "till/core/instant.h"
#include "till/core/json_read.h"
#include "till/core/money.h"
#include "till/printing/print_models.h"
#include "till/state/pos_controller.h"
#include "ui_kit/brand/brand_palette.h"
#include "ui_kit/connect/network_link.h"
#include "ui_kit/connect/phone.h"
#include "ui_kit/connect/phone_sign_in.h"
#include "ui_kit/connect/sign_in_flow.h"
#include "ui_kit/theme/network_theme.h"
#include "ui_kit/update/app_version.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <typeinfo>

namespace tolvu::fuzz {

namespace {

const QString kWhat = QStringLiteral("answer");

// An answer as the client reads it twice over: parsed straight from its text (getText,
// getItems), and taken from Qt's reading of it (get, post), which the readers convert.
template <typename Read>
bool answer(const QByteArray &text, Read read) {
    // Set by the first reading alone. The second reading runs even when the first is refused, and
    // its outcome is not reported; it is there so that an unexpected exception on that path
    // surfaces too.
    bool done = false;
    try {
        read(json::answerObject(json::parse(text, kWhat), kWhat));
        done = true;
    } catch (const JsonReadError &) {
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Text that Qt cannot parse, or whose top level is an array, has no second reading.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        try {
            read(json::Object(document.object()));
        } catch (const JsonReadError &) {
        }
    }
    return done;
}

// An answer only the client's get() reads (its reader takes Qt's object).
template <typename Read>
bool qtAnswer(const QByteArray &text, Read read) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Broken syntax and a top level that is not an object are refused here, so read is not called
    // with an empty object standing in for them.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    try {
        read(document.object());
        return true;
    } catch (const JsonReadError &) {
        return false;
    }
}

template <typename T>
bool items(const QByteArray &text) {
    // The records are expected under "items"; a JsonReadError from one of them refuses the whole
    // answer.
    return answer(text, [](const json::Object &o) { json::listInSlices(o, "items", T::fromJson); });
}

template <typename T>
bool record(const QByteArray &text) {
    return answer(text, [](const json::Object &o) { T::fromJson(o); });
}

QString utf8(const QByteArray &text) { return QString::fromUtf8(text); }

bool amount(const QByteArray &text) {
    const QString t = utf8(text);
    // The result is dropped on purpose, here and in the readers below: the call is made so that an
    // exception out of it reaches readOnce. Only Money::parse decides what is returned.
    Money::tryInput(t);
    try {
        Money::parse(t);
        return true;
    } catch (const FormatError &) {
        return false;
    }
}

bool instant(const QByteArray &text) {
    const QString t = utf8(text);
    parseInstant(t);
    parseDay(t);
    // Stored first, not written inside the return, because || would skip the byte reading whenever
    // the QString reading had succeeded. Both run on every text.
    const bool bytes = parseInstantUtf8(std::string_view(text.constData(), std::size_t(text.size()))).has_value();
    return parseInstantUtc(t).has_value() || bytes;
}

bool phone(const QByteArray &text) {
    const QString t = utf8(text);
    kaldro::kaldroLoginOf(t);
    kaldro::shownPhone(t);
    // Exercises the formatter in both directions. For ten characters, the first call pairs the
    // first five at position 5 with all ten at position 10; the second pairs all ten with the five
    // at position 0. An empty text gives half = 0.
    const int half = int(t.size() / 2);
    kaldro::KaldroPhoneFormatter::format({t.left(half), half}, {t, int(t.size())});
    kaldro::KaldroPhoneFormatter::format({t, int(t.size())}, {t.left(half), 0});
    return kaldro::normalizePhone(t).has_value();
}

bool networkCode(const QByteArray &text) {
    const QString t = utf8(text);
    kaldro::isKaldroServerUrl(t);
    return kaldro::normalizeNetworkCode(t).has_value();
}

bool httpDate(const QByteArray &text) { return parseHttpDate(text, 2026).has_value(); }

// An empty result from the encoder is how a text it cannot encode shows up, so it counts as a
// refusal.
bool qrText(const QByteArray &text) { return !kaldro::KaldroQrCode::encode(utf8(text)).empty(); }

bool pointCode(const QByteArray &text) {
    // A fixed instant in place of the clock makes the same text give the same result on each run,
    // so a failing input can be replayed.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'790'000'000'000, Qt::UTC);
    return qtAnswer(text, [&now](const QJsonObject &o) {
        const PointCode code = PointCode::fromJson(o, now.addSecs(3), now);
        // Goes on to use the parsed code, since a value can pass fromJson and still trip the
        // countdown or the QR encoder.
        code.secondsLeft(now);
        kaldro::KaldroQrCode::encode(code.qr);
    });
}

bool device(const QByteArray &text) {
    // Sits outside qtAnswer's try, so even a JsonReadError thrown here is recorded as a misread,
    // while the same exception from fromJson below is a plain refusal.
    TillDevice::fromText(utf8(text));
    return qtAnswer(text, [](const QJsonObject &o) { TillDevice::fromJson(o); });
}

bool session(const QByteArray &text) {
    // Built on the first call and shared by the later ones, which avoids making a client for each
    // mutated text.
    static CoreApi client(QStringLiteral("http://127.0.0.1:9"), std::nullopt);
    return qtAnswer(text, [](const QJsonObject &o) { client.accept(o); });
}

bool paymentMethods(const QByteArray &text) {
    return answer(text, [](const json::Object &o) {
        // The reads run in order and the first JsonReadError ends them, so a broken "items" keeps
        // "courier" and "types" from being reached for that text.
        json::list(o, "items", PaymentMethod::fromJson);
        json::texts(o, "courier");
        json::list(o, "types", PaymentType::fromJson);
    });
}

bool deliveryZones(const QByteArray &text) {
    return answer(text, [](const json::Object &o) {
        json::amount(o, "minOrder");
        json::list(o, "items", DeliveryZone::fromJson);
        json::optRecord(o, "zone", DeliveryZone::fromJson);
    });
}

bool currentSession(const QByteArray &text) {
    return answer(text, [](const json::Object &o) { json::optRecord(o, "session", TillSession::fromJson); });
}

// The till's cash accounts among the branch's, picked by kind as the till area does.
bool accounts(const QByteArray &text) {
    return answer(text, [](const json::Object &o) {
        for (const QJsonObject &item : json::qtObjects(o, "items")) {
            // Compared as a JSON value, so a type that is missing or is a number simply matches
            // neither kind and the item is passed over without an error.
            const QJsonValue type = item.value(u"type");
            if (type == QJsonValue(QStringLiteral("CASH_REGISTER")) || type == QJsonValue(QStringLiteral("COURIER_CASH")))
                CashAccount::fromJson(item);
        }
    });
}

bool openItems(const QByteArray &text) {
    return qtAnswer(text, [](const QJsonObject &o) { SupplierOpenItems::fromJson(o); });
}

bool theme(const QByteArray &text) {
    // Text that does not parse becomes an empty object and still goes through both readers, which
    // shows how they deal with missing members.
    const QJsonValue value = QJsonDocument::fromJson(text).object();
    kaldro::BrandPalette::fromJson(value.toObject().value(u"palette"));
    return kaldro::NetworkTheme::fromJson(value).has_value();
}

bool versions(const QByteArray &text) {
    // Reads the whole text as if it were a single version, with the result dropped; the return
    // value depends on latestOf alone.
    kaldro::AppVersion::fromJson(QJsonDocument::fromJson(text).object());
    return kaldro::AppVersion::latestOf(text, QStringLiteral("pos")).has_value();
}

// The network a refused sign-in names, and the networks a phone of several is listed in.
bool loginNetworks(const QByteArray &text) {
    const QJsonObject details =
        QJsonDocument::fromJson(text).object().value(u"error").toObject().value(u"details").toObject();
    // In the loop below, fromJson stands to the left of || so that each entry is parsed even after
    // one has been accepted. Swapping the operands would skip the rest of the list.
    bool any = kaldro::KaldroLoginNetwork::fromJson(details.value(u"network")).has_value();
    for (const QJsonValue &entry : details.value(u"networks").toArray())
        any = kaldro::KaldroLoginNetwork::fromJson(entry).has_value() || any;
    return any;
}

bool storedLink(const QByteArray &text) { return kaldro::NetworkLink::fromJsonText(utf8(text)).has_value(); }

bool totpSetup(const QByteArray &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return false;
    try {
        // Valid JSON with an array at the top reaches fromJson as an empty object, because only
        // the syntax is checked above. This parser refuses with its own exception type, hence the
        // separate catch.
        kaldro::KaldroTotpSetup::fromJson(document.object());
        return true;
    } catch (const kaldro::KaldroFormatError &) {
        return false;
    }
}

QStringList names(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *n : list) out.append(QString::fromLatin1(n));
    return out;
}

}  // namespace

const QList<Reader> &readers() {
    // Each row gives a reader's name, its seed files, a flag and its function. The flag is true
    // for the readers that take a bare text and false for those that take JSON. Seed names must
    // match those written by capture_seeds.cpp and can differ from the reader's name:
    // "address-suggestions" starts from "geo-suggest", and "print-jobs" from two files.
    static const QList<Reader> all{
        {"menu", names({"menu"}), false, record<Menu>},
        {"order", names({"order"}), false, record<Order>},
        {"payment", names({"payment"}), false, record<Payment>},
        {"order-loyalty", names({"order-loyalty"}), false, record<OrderLoyalty>},
        {"order-history", names({"order-history"}), false, record<OrderOperationHistory>},
        {"orders", names({"orders"}), false, items<OrderSummary>},
        {"preorders", names({"preorders"}), false, items<Preorder>},
        {"unfinished-orders", names({"unfinished-orders"}), false, items<UnfinishedOrder>},
        {"payment-methods", names({"payment-methods"}), false, paymentMethods},
        {"aggregators", names({"aggregators"}), false, items<TillAggregator>},
        {"cancel-reasons", names({"cancel-reasons"}), false, items<CancelReason>},
        {"delivery-reasons", names({"delivery-reasons"}), false, items<DeliveryReason>},
        {"delivery-zones", names({"delivery-zones"}), false, deliveryZones},
        {"delivery-map", names({"delivery-map"}), false, record<DeliveryMap>},
        {"address-suggestions", names({"geo-suggest"}), false, items<AddressSuggestion>},
        {"till-shift", names({"till-shift"}), false, record<TillShiftState>},
        {"till-session", names({"till-session"}), false, currentSession},
        {"till-sessions", names({"till-sessions"}), false, items<TillSession>},
        {"till-report", names({"till-report"}), false, record<TillReport>},
        {"till-operations", names({"till-operations"}), false, items<TillOperation>},
        {"till-mixup", names({"till-mixup"}), false, items<TillMixupHint>},
        {"till-handovers", names({"till-handovers-pending"}), false, items<TillHandover>},
        {"handover-receivers", names({"handover-receivers"}), false, items<HandoverReceiver>},
        {"payment-report", names({"payment-report"}), false, record<PaymentReport>},
        {"cash-accounts", names({"financial-accounts"}), false, accounts},
        {"cash-operation-types", names({"cash-operation-types"}), false, items<CashOperationType>},
        {"cash-operations", names({"cash-operations"}), false, items<CashOperation>},
        {"till-employees", names({"till-employees"}), false, items<TillEmployee>},
        {"till-suppliers", names({"till-suppliers"}), false, items<TillSupplier>},
        {"supplier-obligations", names({"supplier-obligations"}), false, items<SupplierObligation>},
        {"supplier-open-items", names({"supplier-open-items"}), false, openItems},
        {"courier-settlements", names({"courier-settlements"}), false, items<CourierSettlement>},
        {"print-jobs", names({"print-jobs", "order-print-jobs"}), false, items<PrintJob>},
        {"print-job", names({"print-job"}), false, record<PrintJobDetail>},
        {"print-agents", names({"print-agents"}), false, items<PrintAgentInfo>},
        {"printers", names({"printers"}), false, items<PrinterInfo>},
        {"session", names({"session"}), false, session},
        {"device", names({"device"}), false, device},
        {"point-code", names({"point-code"}), false, pointCode},
        {"network-theme", names({"network-theme"}), false, theme},
        {"update-manifest", names({"update-manifest"}), false, versions},
        {"login-networks", names({"login"}), false, loginNetworks},
        {"network-link", names({"network-link"}), false, storedLink},
        {"totp-setup", names({"totp-setup"}), false, totpSetup},
        {"amount", {}, true, amount},
        {"instant", {}, true, instant},
        {"phone", {}, true, phone},
        {"network-code", {}, true, networkCode},
        {"http-date", names({"headers"}), true, httpDate},
        {"qr-text", {}, true, qrText},
    };
    return all;
}

// The match is exact and an unknown name gives null. The pointer leads into the static table, so
// it stays valid and the caller does not own it.
const Reader *reader(const QString &name) {
    for (const Reader &r : readers())
        if (name == QLatin1StringView(r.name)) return &r;
    return nullptr;
}

// Three outcomes are possible: read is true for an accepted text, read is false with misread empty
// for an ordinary refusal, and misread is filled when an exception escaped the reader.
Outcome readOnce(const Reader &reader, const QByteArray &text) {
    Outcome out;
    try {
        out.read = reader.read(text);
    } catch (const std::exception &e) {
        out.misread = QStringLiteral("%1: %2").arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
    } catch (...) {
        out.misread = QStringLiteral("an exception of no standard type");
    }
    return out;
}

QList<std::pair<QString, QByteArray>> seedFiles(const QString &folder) {
    QList<std::pair<QString, QByteArray>> out;
    const QDir dir(folder);
    // Sorting by name gives the seeds the same order on each run, whatever order the file system
    // lists them in.
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        // A file that cannot be opened is left out without a message, so the result may be shorter
        // than the folder's listing.
        if (!file.open(QIODevice::ReadOnly)) continue;
        // Drops the five characters of ".json", so "menu.json" becomes "menu", the form used in
        // the readers' table.
        out.append({name.chopped(5), file.readAll()});
    }
    return out;
}

namespace {
// Walks arrays and objects depth first and keeps string values only; member names, numbers,
// booleans and nulls are passed over.
void collectTexts(const QJsonValue &v, QList<QByteArray> &out) {
    if (v.isString()) {
        out.append(v.toString().toUtf8());
    } else if (v.isArray()) {
        for (const QJsonValue &e : v.toArray()) collectTexts(e, out);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) collectTexts(it.value(), out);
    }
}
}  // namespace

QList<QByteArray> textMembers(const QList<QByteArray> &answers) {
    QList<QByteArray> out;
    for (const QByteArray &text : answers) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // Text that does not parse arrives here as an empty object and adds nothing.
        collectTexts(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), out);
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first: b, a, b
    // becomes a, b, b and then a, b.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace tolvu::fuzz
