#pragma once
// A till whose cashier is signed in to branch r-1 of a FakeCore, for the tests of the till and
// cash operations; and what those tests ask of the wire: error answers, the money-operation key
// book in the preferences, and bodies as sent.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/settle.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/state/pos_controller.h"
#include "till/state/settings_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

namespace tolvu::test {

inline const QByteArray apiRoot = "/api/v1";

inline QByteArray at(const char *path) { return apiRoot + path; }

// An error answer as the server words it.
inline FakeResponse failed(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "отказ"}, {"details", details}}}}, status);
}

inline FakeResponse items(const QJsonArray &list) { return FakeResponse::json(QJsonObject{{"items", list}}); }

template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

struct BranchTill {
    // divisor: every period of the controller divided by it (the 5 s poll lasts 50 ms by default).
    explicit BranchTill(int divisor = 100) : timers(divisor) {
        if (!core.listen()) qFatal("no port");
        prefs = std::make_shared<PrefsStore>(settings.filePath());
        auto store = std::make_shared<LanguageStore>(*prefs);
        language = await(kaldro::KaldroLanguage::restore(store, QStringLiteral("ru")));
        join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(), store, std::nullopt);
        client = std::make_unique<CoreApi>(core.url(QString::fromLatin1(apiRoot)).toString());
        controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs, timers);
    }
    ~BranchTill() {
        settle(*controller, *client);
        controller.reset();
    }

    // The cashier u1 signs in; the branch opens with the given till-shift answer. The till-shift
    // and pending hand-over reads are answered by shiftAnswer and pendingAnswer as they are then.
    void signedIn(const QJsonObject &tillShift = {}) {
        shiftAnswer = FakeResponse::json(tillShift);
        core.onHandler("GET", at("/restaurants/r-1/till-shift"),
                       [this](const RecordedRequest &) { return shiftAnswer; });
        core.onHandler("GET", at("/restaurants/r-1/till-handovers/pending"),
                       [this](const RecordedRequest &) { return pendingAnswer; });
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
                                               {"permissions", QJsonArray{"order.create"}}}));
        core.on("GET", at("/restaurants"),
                FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай"}}}}}));
        core.on("GET", at("/menu"), FakeResponse::json(QJsonObject{{"categories", QJsonArray{}}}));
        core.on("GET", at("/payment-methods"), items({}));
        core.on("POST", at("/auth/logout"), FakeResponse::empty());
        await(controller->restoreDevice());
        QTRY_VERIFY(!core.requestsTo("GET", at("/devices/me")).isEmpty());
        await(controller->pinSignIn(QStringLiteral("1234")));
    }

    // The money-operation keys kept now, by operation name.
    QJsonObject keptKeys() {
        const std::optional<QString> text = await(prefs->read(QString(keys::prefs::moneyOperationKeys)));
        return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object().value("keys").toObject();
    }

    FakeCore core;
    FakeResponse shiftAnswer;
    FakeResponse pendingAnswer = items({});
    TempSettings settings;
    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<SettingsStore> secrets = std::make_shared<tolvu::MemoryStore>();
    std::unique_ptr<kaldro::KaldroLanguage> language;
    std::unique_ptr<kaldro::NetworkJoin> join;
    ScaledTimerFactory timers;
    std::unique_ptr<CoreApi> client;
    std::unique_ptr<PosController> controller;
};

// Runs an operation for its effect on the wire and on the controller.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

}  // namespace tolvu::test
