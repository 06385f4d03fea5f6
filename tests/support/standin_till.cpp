#include "tests/support/standin_till.h"

#include "tests/support/await.h"
#include "tests/support/settle.h"

namespace tolvu::test {

// The store is built on the member prefs because the parameter is already moved from; prefs must
// stay declared before store.
StandinParts::StandinParts(const standin::StandinServer &server, std::shared_ptr<PrefsStore> prefsStore,
                           std::shared_ptr<SettingsStore> secretStore, const QString &languageCode)
    : prefs(std::move(prefsStore)), secrets(std::move(secretStore)), store(std::make_shared<LanguageStore>(*prefs)) {
    language = await(kaldro::KaldroLanguage::restore(store, languageCode));
    const kaldro::ConnectEndpoints endpoints{server.directoryUrl(), server.apiUrl() + QStringLiteral("/health")};
    join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(endpoints), store,
                                                 std::nullopt);
    client = std::make_unique<CoreApi>(server.apiUrl());
    controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs);
}

StandinParts::~StandinParts() {
    settle(*controller, *client);
    // The controller was given client, language and join by reference, so it goes while they still
    // exist.
    controller.reset();
}

bool signInDemoAdmin(PosController &controller) {
    const standin::DemoSignIn demo = standin::StandinServer::demo();
    const kaldro::KaldroPhoneStep step = await(controller.session().phoneSignIn().signIn(demo.adminPhone, demo.adminPassword));
    const auto *code = std::get_if<kaldro::KaldroPhoneCode>(&step);
    if (!code) return false;  // the administrator's sign-in asks for the second factor
    controller.session().adminServer(*code, false);
    // code points into step, so step has to stay in scope until this call is done.
    await(controller.session().loginWithCode(code->challenge, demo.adminCode));
    return controller.session().bindAdmin().has_value();
}

bool bindDemoTill(PosController &controller, const QString &tillName) {
    if (!signInDemoAdmin(controller)) return false;
    // What bindTill returns is not read; success is judged by the device token below.
    await(controller.session().bindTill(standin::StandinServer::demo().branchId, tillName));
    return controller.session().deviceToken().has_value();
}

}  // namespace tolvu::test
