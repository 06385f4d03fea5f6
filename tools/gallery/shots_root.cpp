// Pictures of the root view: its own pages, and the entry screens it chooses for a till against
// the stand-in server (fresh, with the administrator signed in, bound).

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/quiet_update.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/app/pos_app.h"
#include "till/app/startup.h"
#include "ui_kit/theme/network_theme.h"

#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

// Shows a root page by itself, with no till, controller or server behind it, which suits pages
// that only last a moment.
void page(QWidget *window, RootScreen row) {
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rootPage(row));
}

// Picks the step RootHolder takes before restoring the device; fresh takes none.
enum class TillState { fresh, adminSignedIn, bound };

// A till over a stand-in of its own, living as long as the shot's window.
struct RootHolder : QObject {
    // checked: the updater has asked the stand-in what start-up's asks, and shows its answer.
    RootHolder(QWidget *window, const ShotForm &form, TillState state, bool checked = false)
        : QObject(window), update(test::quietUpdater()) {
        // Without a server the window stays empty; parts and app remain null, which the destructor
        // can bear.
        if (!server.start()) return;
        parts = std::make_unique<test::StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                                     std::make_shared<MemoryStore>(), form.language);
        PosController &controller = *parts->controller;
        if (checked) {
            update = tillUpdater(*parts->client, kaldro::KaldroAppInfo::load(), test::quietOptions());
            test::await(update->check());
        }
        if (state == TillState::adminSignedIn) test::signInDemoAdmin(controller);
        if (state == TillState::bound) test::bindDemoTill(controller, QStringLiteral("Касса у окна"));
        // Runs after the sign-in or binding above, so it finds what they stored, and before PosApp
        // exists, so the app opens on a settled state.
        test::await(controller.session().restoreDevice());
        theme = std::make_unique<kaldro::NetworkThemeController>(parts->store);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new PosApp(controller, theme.get(), *update, RootScreens::till(), window);
        layout->addWidget(app);
    }
    // The holder is the window's child and older than app, so it's deleted first. The app refers
    // to the controller, theme and updater held here and must go before them. The QPointer is null
    // if the app has already gone.
    ~RootHolder() override { delete app.data(); }

    // Members are destroyed from the bottom up: the updater goes before the parts whose client it
    // may use, and the server goes last.
    standin::StandinServer server;
    test::TempSettings settings;
    std::unique_ptr<test::StandinParts> parts;
    std::unique_ptr<kaldro::NetworkThemeController> theme;
    std::unique_ptr<kaldro::KaldroUpdate> update;
    QPointer<PosApp> app;
};

GALLERY_SHOT({.name = "root/loading-branch",
              .build = [](QWidget *window, const ShotForm &) { page(window, RootScreen::loading); }});
GALLERY_SHOT({.name = "root/before-restore",
              .build = [](QWidget *window, const ShotForm &) { page(window, RootScreen::empty); },
              .widthMatters = false});
// The window owns the holder as its parent, so the bare new isn't a leak.
GALLERY_SHOT({.name = "root/fresh-till",
              .build = [](QWidget *window, const ShotForm &form) { new RootHolder(window, form, TillState::fresh); }});
GALLERY_SHOT({.name = "root/branch-choice",
              .build = [](QWidget *window, const ShotForm &form) { new RootHolder(window, form, TillState::adminSignedIn); }});
GALLERY_SHOT({.name = "root/bound-till-pin",
              .build = [](QWidget *window, const ShotForm &form) { new RootHolder(window, form, TillState::bound); }});
GALLERY_SHOT({.name = "root/bound-till-pin-on-standin",
              .build = [](QWidget *window, const ShotForm &form) { new RootHolder(window, form, TillState::bound, true); }});

}  // namespace
}  // namespace tolvu::gallery
