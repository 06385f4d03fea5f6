#pragma once
// A till signed in to branch "r-1" against a FakeCore: for controller tests of operations that
// need an open branch and nothing of its catalogue. The answers of the sign-in and the branch
// opening are scripted; everything else the test scripts itself.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/state/pos_controller.h"
#include "till/state/settings_keys.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

namespace tolvu::test {

struct BranchTill {
    static QByteArray at(const char *path) { return QByteArray("/api/v1") + path; }

    // language: what the till speaks from the start ("ru", "kk").
    explicit BranchTill(const QString &languageCode = QStringLiteral("ru")) {
        if (!core.listen()) qFatal("no port");
        prefs = std::make_shared<PrefsStore>(settings.filePath());
        auto store = std::make_shared<LanguageStore>(*prefs);
        language = await(kaldro::KaldroLanguage::restore(store, languageCode));
        join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(), store,
                                                     std::nullopt);
        client = std::make_unique<CoreApi>(core.url(QStringLiteral("/api/v1")).toString());
        controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs, timers);
    }
    ~BranchTill() { controller.reset(); }

    void signIn() {
        await(secrets->write(QString(keys::secure::tillDeviceToken), QStringLiteral("dev-1")));
        await(prefs->write(
            QString(keys::prefs::tillDevice),
            TillDevice{QStringLiteral("Касса 1"), QStringLiteral("r-1"), QStringLiteral("Абай")}.toJsonText()));
        core.on("GET", at("/devices/me"),
                FakeResponse::json(QJsonObject{{"name", "Касса 1"}, {"restaurantId", "r-1"}, {"restaurantName", "Абай"}}));
        core.on("POST", at("/auth/pin-login"),
                FakeResponse::json(QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}}));
        core.on("GET", at("/me"),
                FakeResponse::json(QJsonObject{{"user", QJsonObject{{"id", "u1"}, {"companyId", "c1"}}},
                                               {"permissions", QJsonArray{"order.create"}}}));
        core.on("GET", at("/restaurants"),
                FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай"}}}}}));
        core.on("GET", at("/menu"), FakeResponse::json(QJsonObject{{"categories", QJsonArray{}}}));
        core.on("GET", at("/payment-methods"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        await(controller->restoreDevice());
        QTRY_VERIFY(!core.requestsTo("GET", at("/devices/me")).isEmpty());
        await(controller->pinSignIn(QStringLiteral("1234")));
        if (!controller->restaurant()) qFatal("the branch did not open");
        core.clearRequests();
    }

    FakeCore core;
    TempSettings settings;
    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<SettingsStore> secrets = std::make_shared<tolvu::MemoryStore>();
    std::unique_ptr<kaldro::KaldroLanguage> language;
    std::unique_ptr<kaldro::NetworkJoin> join;
    ScaledTimerFactory timers{1000};
    std::unique_ptr<CoreApi> client;
    std::unique_ptr<PosController> controller;
};

}  // namespace tolvu::test
