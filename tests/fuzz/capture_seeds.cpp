// Writes the stand-in's answers into a folder, one file per answer, as the seeds of the readers'
// mutation loop: a till is bound and signed in, sells, pays, refunds and opens its till, then
// every answer a reader of the till takes is fetched as the server sends it.
// Run by tests/fuzz/capture-seeds; the files are checked in, so a failing input stays
// reproducible after the stand-in changes.

#include "tests/support/await.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/state/pos_controller.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/connect/network_link.h"
#include "ui_kit/update/app_version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>

using namespace tolvu;
using namespace tolvu::test;
using tolvu::standin::StandinServer;

namespace {

// Failed fetches, posts and writes are counted here instead of ending the run, so one pass reports
// as many of them as it can; main turns a count above zero into exit code 1.
int failures = 0;
QByteArray lastDate;  // the "Date" head of the last answer past the client

void note(const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

// The name given here is a contract with the readers' table in fuzz_readers.cpp, which lists its
// seeds by file name without ".json". An existing file is replaced, and a short write counts as a
// failure just as an unopened file does.
void save(const QDir &dir, const QString &name, const QByteArray &text) {
    QFile file(dir.filePath(name + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        note(QStringLiteral("cannot write %1").arg(file.fileName()));
        ++failures;
    }
}

// Catches the client's exception so that the captures after it still run. The caller then saves
// the empty answer, which leaves an empty seed file behind, but the failure is already counted and
// the run ends with exit code 1.
QByteArray fetch(CoreApi &client, const QString &path, const std::optional<Query> &query = std::nullopt) {
    try {
        return await(client.getText(path, query));
    } catch (const std::exception &e) {
        note(QStringLiteral("GET %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
        ++failures;
        return {};
    }
}

// Writes a value back to compact JSON for answers that arrive already parsed or are built here. A
// value that is neither an array nor an object, such as a missing member, comes out as "{}".
QByteArray text(const QJsonValue &value) {
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A POST past the client, for an answer the client reads inside its own call.
QByteArray post(const QString &url, const QByteArray &token, const QJsonObject &body) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
    // The request only makes progress while an event loop runs, so the local loop below blocks
    // this function until the reply is finished. The manager has to live until then, which it does
    // as a local of the same function.
    QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    // Each post overwrites this, whatever its status; answers fetched through the client leave it
    // alone.
    lastDate = reply->rawHeader("Date");
    // a refusal is an answer too (the sign-in's challenge comes in one)
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
        note(QStringLiteral("POST %1 failed: %2").arg(url, reply->errorString()));
        ++failures;
    }
    reply->deleteLater();
    return answer;
}

QString firstId(const QByteArray &answer, const char *list = "items") {
    // A missing list, an empty one or text that is not JSON falls through Qt's defaults to an
    // empty string, so callers test for emptiness and need no exception handling.
    return QJsonDocument::fromJson(answer).object().value(QLatin1StringView(list)).toArray().at(0).toObject().value(u"id").toString();
}

CartLine line(const char *variant, QStringList modifiers = {}) {
    CartLine l;
    l.productVariantId = QString::fromLatin1(variant);
    l.modifierIds = std::move(modifiers);
    l.quantity = 1;
    return l;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Exit code 2 means the capture could not begin (wrong arguments, no folder, no server); 1
    // means it began and something in it failed.
    if (argc != 2) {
        note(QStringLiteral("usage: capture_seeds <folder>"));
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Making "." creates the target folder itself with its missing parents, and succeeds when it
    // is already there.
    if (!dir.mkpath(QStringLiteral("."))) return 2;

    StandinServer server;
    if (!server.start()) return 2;
    TempSettings settings;
    StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<MemoryStore>());
    PosController &c = *parts.controller;
    CoreApi &client = *parts.client;
    // Binding has to come before everything else: the sign-in below works on a bound till, and the
    // device call near the end dereferences the device token without a check.
    if (!bindDemoTill(c, QStringLiteral("Касса у окна"))) return 1;
    const standin::DemoSignIn demo = StandinServer::demo();
    const QString branch = demo.branchId;
    try {
        await(c.session().pinSignIn(demo.staff[0].pin));  // the administrator: refunds too
        server.placeShiftOrders();
        server.addDemoPreorders();
        server.seedLeftOpen();

        // The session's id is kept in opened because the report, operations, mix-up and handover
        // paths are built from it later on.
        const TillSession opened = await(c.till().openTill(QStringLiteral("seed-open"), Money(500000)));
        for (const CartLine &l : {line("v-cappuccino-350", {"m-oat"}), line("v-croissant")}) await(c.order().addLine(l));
        const Order order = await(c.order().acceptCurrent());
        const Payment card = await(c.payments().pay(order.id, QStringLiteral("CARD"), Money(100000)));
        // Taken before the refund and the cash payment below, while the order holds a single
        // payment. Element 0 is therefore the card payment, as it stands before any refund.
        save(dir, QStringLiteral("payment"),
             text(await(client.get(QStringLiteral("/orders/%1").arg(order.id)))
                      .toObject().value(u"payments").toArray().at(0)));
        PaymentsArea::RefundRequest refund;
        // Refunds 90000 of the card's 100000 against the second item, so the order needs both
        // lines added above; with one line, items[1] would be out of range.
        refund.parts = {RefundPart{card.id, Money(90000), order.items[1].id}};
        refund.reason = QStringLiteral("Уронили");
        await(c.payments().refundWithAdmin(order.id, refund));
        // The cash payment follows the refund, so the order fetched further down shows two
        // payments by different methods and a refund between them.
        await(c.payments().pay(order.id, QStringLiteral("CASH"), Money(160000), std::nullopt, std::nullopt,
                               QStringLiteral("№1"), std::nullopt, std::nullopt, QString(), Money(200000)));

        CashArea::CashOperationDraft change;
        change.attempt = QStringLiteral("seed-change");
        change.typeId = QStringLiteral("ct-change-in");
        change.amount = Money(1000000);
        await(c.cash().createCashOperation(change));
        // Starts as a copy of the first draft, so a field added to change carries over to this
        // operation as well unless it is set again here. The attempt differs because the two are
        // separate operations.
        CashArea::CashOperationDraft supplies = change;
        supplies.attempt = QStringLiteral("seed-supplies");
        supplies.typeId = QStringLiteral("ct-supplies");
        supplies.amount = Money(250050);
        supplies.comment = QStringLiteral("Салфетки и стаканы");
        await(c.cash().createCashOperation(supplies));

        const QString orderPath = QStringLiteral("/orders/%1").arg(order.id);
        const QString sessionPath = QStringLiteral("/till-sessions/%1").arg(opened.id);
        const QString branchPath = QStringLiteral("/restaurants/%1").arg(branch);
        // Endpoints under a branch take its id in the path through branchPath; the general lists
        // take the same id as this query parameter.
        const Query atBranch{{QStringLiteral("restaurantId"), branch}};
        // These reads come after the sale, the refund and the cash operations, so the order, the
        // report and the operation lists have entries to show. Moving them up would still save
        // files, but with less for the readers to read.
        save(dir, QStringLiteral("order"), fetch(client, orderPath));
        save(dir, QStringLiteral("order-loyalty"), fetch(client, orderPath + QStringLiteral("/loyalty")));
        save(dir, QStringLiteral("order-history"), fetch(client, orderPath + QStringLiteral("/history")));
        save(dir, QStringLiteral("order-print-jobs"), fetch(client, orderPath + QStringLiteral("/print-jobs")));
        save(dir, QStringLiteral("orders"), fetch(client, QStringLiteral("/orders"), atBranch));
        save(dir, QStringLiteral("preorders"), fetch(client, QStringLiteral("/preorders"), atBranch));
        save(dir, QStringLiteral("unfinished-orders"), fetch(client, branchPath + QStringLiteral("/unfinished-orders")));
        save(dir, QStringLiteral("menu"), fetch(client, QStringLiteral("/menu"), atBranch));
        save(dir, QStringLiteral("payment-methods"), fetch(client, QStringLiteral("/payment-methods"), atBranch));
        save(dir, QStringLiteral("aggregators"), fetch(client, QStringLiteral("/aggregators"), atBranch));
        save(dir, QStringLiteral("cancel-reasons"), fetch(client, QStringLiteral("/cancel-reasons")));
        save(dir, QStringLiteral("delivery-reasons"), fetch(client, QStringLiteral("/delivery-reasons")));
        save(dir, QStringLiteral("delivery-zones"), fetch(client, QStringLiteral("/delivery-zones"), atBranch));
        save(dir, QStringLiteral("delivery-map"), fetch(client, branchPath + QStringLiteral("/delivery-map")));
        save(dir, QStringLiteral("geo-suggest"),
             fetch(client, QStringLiteral("/geo/suggest"), Query{{QStringLiteral("q"), QStringLiteral("Абая")}}));
        save(dir, QStringLiteral("till-shift"), fetch(client, branchPath + QStringLiteral("/till-shift")));
        save(dir, QStringLiteral("till-session"), fetch(client, branchPath + QStringLiteral("/till-sessions/current")));
        save(dir, QStringLiteral("till-sessions"), fetch(client, QStringLiteral("/till-sessions"), atBranch));
        save(dir, QStringLiteral("till-report"), fetch(client, sessionPath + QStringLiteral("/report")));
        save(dir, QStringLiteral("till-operations"), fetch(client, sessionPath + QStringLiteral("/operations")));
        save(dir, QStringLiteral("till-mixup"),
             fetch(client, sessionPath + QStringLiteral("/mixup"), Query{{QStringLiteral("counted"), QStringLiteral("4000")}}));
        save(dir, QStringLiteral("handover-receivers"), fetch(client, branchPath + QStringLiteral("/till-handovers/receivers")));
        save(dir, QStringLiteral("payment-report"), fetch(client, QStringLiteral("/reports/payments-by-method"), atBranch));
        save(dir, QStringLiteral("financial-accounts"), fetch(client, QStringLiteral("/financial-accounts"), atBranch));
        save(dir, QStringLiteral("cash-operation-types"), fetch(client, QStringLiteral("/cash-operation-types"), atBranch));
        save(dir, QStringLiteral("cash-operations"), fetch(client, QStringLiteral("/cash-operations"), atBranch));
        save(dir, QStringLiteral("till-employees"), fetch(client, branchPath + QStringLiteral("/till-employees")));
        // Kept in a variable as well as saved, because the first supplier's id is part of the next
        // two paths. An empty list would leave that part of the paths empty.
        const QByteArray suppliers = fetch(client, branchPath + QStringLiteral("/till-suppliers"));
        save(dir, QStringLiteral("till-suppliers"), suppliers);
        const QString supplier = firstId(suppliers);
        save(dir, QStringLiteral("supplier-obligations"),
             fetch(client, branchPath + QStringLiteral("/suppliers/%1/obligations").arg(supplier)));
        save(dir, QStringLiteral("supplier-open-items"),
             fetch(client, branchPath + QStringLiteral("/till-suppliers/%1/open-items").arg(supplier)));
        save(dir, QStringLiteral("courier-settlements"), fetch(client, QStringLiteral("/courier-cash-settlements"), atBranch));
        const QByteArray jobs = fetch(client, QStringLiteral("/print-jobs"), atBranch);
        save(dir, QStringLiteral("print-jobs"), jobs);
        // The detail needs a job from the list above. With no job in it the file is not written,
        // and this alone does not count as a failure.
        if (const QString job = firstId(jobs); !job.isEmpty())
            save(dir, QStringLiteral("print-job"), fetch(client, QStringLiteral("/print-jobs/%1").arg(job)));
        save(dir, QStringLiteral("print-agents"), fetch(client, QStringLiteral("/print-agents"), atBranch));
        save(dir, QStringLiteral("printers"), fetch(client, QStringLiteral("/printers"), atBranch));
        // Handing over comes after the session's own reads, so those show the till before the
        // handover, and before the pending list, which would otherwise lack this one.
        await(c.till().handOverTill(opened.id, QStringLiteral("seed-handover"), demo.staff[1].id, Money(1650000),
                                    QStringLiteral("Смена")));
        save(dir, QStringLiteral("till-handovers-pending"), fetch(client, branchPath + QStringLiteral("/till-handovers/pending")));
        save(dir, QStringLiteral("network-theme"), fetch(client, QStringLiteral("/network-theme")));

        // the update server's manifest, with the release the stand-in's till would install
        kaldro::AppVersion release;
        // Built here, not fetched, with fixed values throughout, so that apart from the server's
        // origin in the URL the file does not vary from run to run. The size is 70 * 1024 * 1024 =
        // 73400320 bytes.
        release.version = QStringLiteral("0.2.0");
        release.build = 42;
        release.url = QUrl(server.origin() + QStringLiteral("/updates/tolvu-pos-0.2.0.zip"));
        release.size = 73400320;
        release.sha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
        release.date = QDateTime::fromMSecsSinceEpoch(1'790'000'000'000, Qt::UTC);
        // The nesting apps, pos, latest is the shape the update reader looks into: it asks
        // AppVersion::latestOf for the entry "pos".
        save(dir, QStringLiteral("update-manifest"),
             text(QJsonObject{{"apps", QJsonObject{{"pos", QJsonObject{{"latest", release.toJson()}}}}}}));

        // the device calls: the till's own profile, then a check-in point paired and its code
        save(dir, QStringLiteral("device"), text(await(client.deviceMe(*c.session().deviceToken(), false))));
        // No bearer token is sent, since the new point has none yet: this answer is what supplies
        // it. The token is then used to fetch the point's code, so the pairing has to come first.
        const QByteArray pairing = post(server.apiUrl() + QStringLiteral("/devices/pair"), {},
                                        QJsonObject{{"code", server.checkinPairingCode()}, {"kind", QStringLiteral("CHECKIN_POINT")}});
        save(dir, QStringLiteral("pairing"), pairing);
        const QString point = QJsonDocument::fromJson(pairing).object().value(u"deviceToken").toString();
        save(dir, QStringLiteral("point-code"), text(await(client.deviceGet(point)).body));

        // the administrator's sign-in: the challenge, the second factor's setup and the tokens
        const QString login = server.apiUrl() + QStringLiteral("/auth/login");
        const QJsonObject credentials{{"login", demo.adminPhone}, {"password", demo.adminPassword}};
        // The password alone is answered with a refusal that carries a challenge, and post returns
        // that body like any other. The same text becomes the "login" seed and the source of the
        // challenge for the setup below.
        const QByteArray challenged = post(login, {}, credentials);
        save(dir, QStringLiteral("login"), challenged);
        // Reads error.details.challenge from a refusal. An answer without it gives an empty
        // string, which the next request would then send as its challenge.
        const auto challenge = [](const QByteArray &answer) {
            const QJsonObject o = QJsonDocument::fromJson(answer).object();
            return o.value(u"error").toObject().value(u"details").toObject().value(u"challenge").toString();
        };
        save(dir, QStringLiteral("totp-setup"), post(login + QStringLiteral("/second-factor/setup"), {},
                                                     QJsonObject{{"challenge", challenge(challenged)}}));
        // Logs in once more to get a challenge of its own, separate from the one handed to the
        // setup. The inner post finishes before the outer one is sent.
        save(dir, QStringLiteral("session"),
             post(login + QStringLiteral("/second-factor"), {},
                  QJsonObject{{"challenge", challenge(post(login, {}, credentials))}, {"code", demo.adminCode}}));

        // Holds the Date of the last post, which is the second-factor answer just above, so this
        // line has to stay after at least one post. Its only member is the date text.
        save(dir, QStringLiteral("headers"), text(QJsonObject{{"date", QString::fromLatin1(lastDate)}}));

        // the joined network as the till keeps it
        kaldro::NetworkLink link;
        // The link is put together here and written through its own toJsonText, so the seed has
        // the form that NetworkLink::fromJsonText reads in the readers' loop.
        link.code = QStringLiteral("K7M2QX");
        link.networkId = QStringLiteral("n-demo");
        link.name = QStringLiteral("Демо-сеть");
        link.serverUrl = server.apiUrl();
        link.logoUrl = server.origin() + QStringLiteral("/logo.png");
        // Only the eight bytes of the PNG signature, which is enough to give the logo member some
        // binary content without a whole picture.
        link.logo = QByteArray("\x89PNG\r\n\x1a\n", 8);
        save(dir, QStringLiteral("network-link"), link.toJsonText().toUtf8());
    } catch (const std::exception &e) {
        // Steps awaited outside fetch throw to here and end the run, since later steps build on
        // them. Files saved before that stay in the folder.
        note(QStringLiteral("the stand-in's day did not go through: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
