#include "tests/support/standin_till.h"

#include "tests/support/await.h"
#include "tests/support/settle.h"

#include <QTest>

namespace tolvu::test {

StandinParts::StandinParts(const standin::StandinServer &server, std::shared_ptr<PrefsStore> prefsStore,
                           std::shared_ptr<SettingsStore> secretStore)
    : prefs(std::move(prefsStore)), secrets(std::move(secretStore)), store(std::make_shared<LanguageStore>(*prefs)) {
    language = await(kaldro::KaldroLanguage::restore(store, QStringLiteral("ru")));
    const kaldro::ConnectEndpoints endpoints{server.directoryUrl(), server.apiUrl() + QStringLiteral("/health")};
    join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(endpoints), store,
                                                 std::nullopt);
    client = std::make_unique<CoreApi>(server.apiUrl());
    controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs);
}

StandinParts::~StandinParts() {
    settle(*controller, *client);
    controller.reset();
}

void bindDemoTill(PosController &controller, const QString &tillName) {
    const standin::DemoSignIn demo = standin::StandinServer::demo();
    const kaldro::KaldroPhoneStep step = await(controller.phoneSignIn().signIn(demo.adminPhone, demo.adminPassword));
    const auto *code = std::get_if<kaldro::KaldroPhoneCode>(&step);
    QVERIFY2(code, "the administrator's sign-in asks for the second factor");
    controller.adminServer(*code, false);
    await(controller.loginWithCode(code->challenge, demo.adminCode));
    QVERIFY(controller.bindAdmin().has_value());
    await(controller.bindTill(demo.branchId, tillName));
}

}  // namespace tolvu::test
