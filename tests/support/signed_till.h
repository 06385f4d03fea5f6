#pragma once
// A till whose cashier is signed in to branch r-1, against a FakeCore on loopback and a real
// settings file: for tests of the controller's operations on placed orders.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/clock.h"
#include "till/state/pos_controller.h"
#include "till/state/settings_keys.h"
#include "ui_kit/connect/network_join.h"
#include "ui_kit/i18n/kaldro_language.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace tolvu::test {

struct SignedTill {
    static constexpr const char *base = "/api/v1";

    // clientDivisor: the client's time-outs divided by it (15 s / clientDivisor); the
    // controller's own periods stay as they are.
    explicit SignedTill(int clientDivisor = 1) : clientTimers(clientDivisor) {
        if (!core.listen()) qFatal("no port");
        prefs = std::make_shared<PrefsStore>(settings.filePath());
        auto store = std::make_shared<LanguageStore>(*prefs);
        language = await(kaldro::KaldroLanguage::restore(store, QStringLiteral("ru")));
        join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(), store, std::nullopt);
        client = std::make_unique<CoreApi>(core.url(QString::fromLatin1(base)).toString(), std::nullopt, clientTimers);
        controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs, timers);
    }
    ~SignedTill() { controller.reset(); }

    static QByteArray at(const QByteArray &path) { return QByteArray(base) + path; }

    void signIn(const QStringList &permissions = {QStringLiteral("order.create")}) {
        await(secrets->write(QString(keys::secure::tillDeviceToken), QStringLiteral("dev-1")));
        await(prefs->write(
            QString(keys::prefs::tillDevice),
            TillDevice{QStringLiteral("Касса 1"), QStringLiteral("r-1"), QStringLiteral("Абай")}.toJsonText()));
        core.on(
            "GET", at("/devices/me"),
            FakeResponse::json(QJsonObject{{"name", "Касса 1"}, {"restaurantId", "r-1"}, {"restaurantName", "Абай"}}));
        core.on("POST", at("/auth/pin-login"),
                FakeResponse::json(QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}}));
        core.on("GET", at("/me"),
                FakeResponse::json(QJsonObject{{"user", QJsonObject{{"id", "u1"}, {"companyId", "c1"}}},
                                               {"permissions", QJsonArray::fromStringList(permissions)}}));
        core.on("GET", at("/restaurants"),
                FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай"}}}}}));
        core.on("GET", at("/menu"), FakeResponse::json(QJsonObject{{"categories", QJsonArray{}}}));
        core.on("GET", at("/payment-methods"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        await(controller->restoreDevice());
        QTRY_VERIFY(!core.requestsTo("GET", at("/devices/me")).isEmpty());
        await(controller->pinSignIn(QStringLiteral("1234")));
        core.clearRequests();
    }

    // The key book the controller's client writes to.
    OperationKeys &keys() const { return *client->operationKeys(); }

    FakeCore core;
    TempSettings settings;
    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<SettingsStore> secrets = std::make_shared<tolvu::MemoryStore>();
    std::unique_ptr<kaldro::KaldroLanguage> language;
    std::unique_ptr<kaldro::NetworkJoin> join;
    ScaledTimerFactory clientTimers;
    ScaledTimerFactory timers{1};
    std::unique_ptr<CoreApi> client;
    std::unique_ptr<PosController> controller;
};

}  // namespace tolvu::test
