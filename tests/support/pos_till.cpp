/*
 * Builds a till's controller with its stores, language and API client, the client pointed at a
 * fake server in the test. The constructor works from the bottom up, since each part is handed the
 * ones made before it. signedIn() then scripts the server's answers, restores a stored device and
 * signs in by PIN. Teardown settles the open requests before the controller goes.
 */
#include "tests/support/pos_till.h"

#include "tests/support/await.h"
#include "tests/support/settle.h"
#include "till/core/settings_keys.h"

#include <QJsonDocument>
#include <QTest>

namespace tolvu::test {

namespace {
// Shared by at() and central(), so scripted paths and the client's base address agree:
// at("/orders") is "/api/v1/orders".
const QByteArray api = "/api/v1";
}

QByteArray at(const char *path) { return api + path; }
QByteArray at(const QString &path) { return api + path.toUtf8(); }
QByteArray at(const QByteArray &path) { return api + path; }

PosTill::PosTill(int divisor, const QString &languageCode, int clientDivisor)
    : secrets(std::make_shared<tolvu::MemoryStore>()), timers(divisor), clientTimers(clientDivisor) {
    // Listening comes first because central() takes the client's address from the core.
    if (!core.listen()) qFatal("no port");
    // Both answers are read from the fields at each request, so a test may change them after
    // construction.
    core.onHandler("GET", at("/restaurants/r-1/till-shift"), [this](const RecordedRequest &) { return shiftAnswer; });
    core.onHandler("GET", at("/restaurants/r-1/till-handovers/pending"),
                   [this](const RecordedRequest &) { return pendingAnswer; });
    prefs = std::make_shared<PrefsStore>(settings.filePath());
    auto store = std::make_shared<LanguageStore>(*prefs);
    // startIn, when set, wins over the languageCode argument.
    language = await(kaldro::KaldroLanguage::restore(store, startIn.value_or(languageCode)));
    if (startIn) started.append(language.get());
    join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(), store, std::nullopt);
    client = std::make_unique<CoreApi>(central(), std::nullopt, clientTimers);
    clock.at = startTime();
    controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs, timers, clock);
}

PosTill::~PosTill() {
    // The list holds a plain pointer, so it is taken out before the language is destroyed; nothing
    // happens if it was not listed.
    started.removeAll(language.get());
    // Settling needs controller and client both alive, so it comes before the reset.
    settle();
    controller.reset();
}

// The test:: prefix is needed because this method hides the free function of the same name.
void PosTill::settle() { test::settle(*controller, *client); }

QJsonObject PosTill::keptKeys() {
    const std::optional<QString> text = await(prefs->read(QString(keys::prefs::moneyOperationKeys)));
    // Missing or unreadable text ends as an empty object, not as an error.
    return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object().value("keys").toObject();
}

QString PosTill::central() const { return core.url(QString::fromLatin1(api)).toString(); }

void PosTill::signedIn(const QJsonObject &menu, const QStringList &permissions) {
    // Token and device record must be stored before restoreDevice() is called below.
    await(secrets->write(QString(keys::secure::tillDeviceToken), QStringLiteral("dev-1")));
    await(prefs->write(
        QString(keys::prefs::tillDevice),
        TillDevice{QStringLiteral("Касса 1"), QStringLiteral("r-1"), QStringLiteral("Абай")}.toJsonText()));
    core.on("GET", at("/devices/me"),
            FakeResponse::json(QJsonObject{{"name", "Касса 1"}, {"restaurantId", "r-1"}, {"restaurantName", "Абай"}}));
    core.on("POST", at("/auth/pin-login"),
            FakeResponse::json(QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}}));
    QJsonObject me = profile;
    QJsonObject who = user;
    // The fixed ids are put in last and win over those in `user`; its other members are kept.
    who.insert("id", "u1");
    who.insert("companyId", "c1");
    me.insert("user", who);
    me.insert("permissions", QJsonArray::fromStringList(permissions));
    core.on("GET", at("/me"), FakeResponse::json(me));
    core.on("GET", at("/restaurants"),
            FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай"}}}}}));
    core.on("GET", at("/menu"), FakeResponse::json(menu));
    core.on("GET", at("/payment-methods"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    core.on("POST", at("/auth/logout"), FakeResponse::empty());
    await(controller->session().restoreDevice());
    // Waits until the device check has reached the server before the PIN is sent.
    QTRY_VERIFY(!core.requestsTo("GET", at("/devices/me")).isEmpty());
    await(controller->session().pinSignIn(QStringLiteral("1234")));
}

}  // namespace tolvu::test
