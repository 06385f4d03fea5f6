// Pictures of the self-update: the bars over a screen, the required-update screen and the
// launch screen, each on a real updater brought into its state.

#include "tests/support/update_support.h"
#include "tools/gallery/gallery.h"
#include "ui_kit/update/update_scope.h"

#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

using test::UpdateStage;

// One LOCALAPPDATA for the gallery's run.
test::LocalAppData &localAppData() {
    // Made on the first call and kept until the program ends, so that the shots share one instance
    // whichever of them runs first.
    static test::LocalAppData local;
    return local;
}

void place(QWidget *window, const UpdateStage &stage) {
    // Called for its effect alone: the folder has to be in place before the updater is staged.
    localAppData();
    kaldro::KaldroUpdate *update = test::stageUpdate(stage, window);
    // An empty widget stands for the screen under the bars.
    auto *content = new QWidget;
    auto *fill = new QVBoxLayout(window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new kaldro::KaldroUpdateScope(update, content));
}

// Fields of the stage that a shot does not name keep their defaults, so each shot lists only what
// sets its state apart.
GALLERY_SHOT({.name = "update/bar-ready", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.kept = UpdateStage::Kept::tried});
              }});
GALLERY_SHOT({.name = "update/bar-held-test-server", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.kept = UpdateStage::Kept::tried, .environment = QStringLiteral("staging"), .holds = 1});
              }});
// Differs from the installing bar below only in refuseRun: the install is started here too, but
// the run is refused.
GALLERY_SHOT({.name = "update/bar-failed", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.kept = UpdateStage::Kept::tried, .install = true, .refuseRun = true});
              }});
GALLERY_SHOT({.name = "update/bar-installing", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.kept = UpdateStage::Kept::tried, .install = true});
              }});
GALLERY_SHOT({.name = "update/required", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.minimum = QStringLiteral("0.2")});
              }});
GALLERY_SHOT({.name = "update/required-ask", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.minimum = QStringLiteral("0.2"), .build = 0});
              }});
// Asks for an install while no kept update is named, unlike the bar shots, which is how this one
// reaches its failure.
GALLERY_SHOT({.name = "update/required-failed", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.minimum = QStringLiteral("0.2"), .install = true});
              }});
GALLERY_SHOT({.name = "update/launch", .build = [](QWidget *w, const ShotForm &) {
                  place(w, {.kept = UpdateStage::Kept::atLaunch});
              }});

}  // namespace
}  // namespace tolvu::gallery
