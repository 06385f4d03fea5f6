#pragma once
// A till controller pointed at a stand-in server: its directory, its connectivity check and its
// REST base; the stores are the test's. And the administrator's binding of a fresh till through
// the stand-in's directory, as the sign-in screen runs it.

#include "till/api/core_api.h"
#include "till/state/pos_controller.h"
#include "tools/standin/standin_server.h"

#include <memory>

namespace tolvu::test {

struct StandinParts {
    StandinParts(const standin::StandinServer &server, std::shared_ptr<PrefsStore> prefs,
                 std::shared_ptr<SettingsStore> secrets, const QString &languageCode = QStringLiteral("ru"));
    ~StandinParts();  // lets the controller's work end first

    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<SettingsStore> secrets;
    std::shared_ptr<LanguageStore> store;
    std::unique_ptr<kaldro::KaldroLanguage> language;
    std::unique_ptr<kaldro::NetworkJoin> join;
    std::unique_ptr<CoreApi> client;
    std::unique_ptr<PosController> controller;
};

// The demo administrator's phone, password and code; false when the sign-in does not go as the
// demo says. Then, with a till name, the binding to the demo branch.
bool signInDemoAdmin(PosController &controller);
bool bindDemoTill(PosController &controller, const QString &tillName);

}  // namespace tolvu::test
