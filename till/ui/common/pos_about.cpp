/*
 * Builds a card from one reading of the controller's cashier, roles and branch, puts it in a
 * titled frame and shows that as a dialog. showPosAbout passes on a builder, which calls
 * aboutContent with the route it is given; the frame's close handler pops that same route.
 */
#include "till/ui/common/pos_about.h"

#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "ui_kit/i18n/role_name.h"
#include "ui_kit/update/kaldro_about_card.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/widget_keys.h"

namespace tolvu {

using namespace kaldro;

namespace {

constexpr double kAboutWidth = 520;

QWidget *aboutContent(KaldroRoute *route, const PosController &controller) {
    const KaldroStrings &t = KaldroStrings::of();
    const QList<KaldroRoleName> roles = controller.roles();
    const std::optional<Restaurant> branch = controller.restaurant();
    // The role label takes the number of roles, so its wording can differ between one and several.
    // Without a restaurant the branch row gets nullopt, not an empty name.
    auto *card = new KaldroAboutCard({
        {t.aboutUser(), controller.cashierName()},
        {t.aboutRole(int(roles.size())), KaldroRoleName::join(roles, t)},
        {t.branch(), branch ? std::optional(branch->name) : std::nullopt},
    });
    auto *frame = new KaldroDialogFrame({.title = t.aboutTitle(),
                                         .body = card,
                                         .titleSize = 24,
                                         .bodyPadding = {24, 4, 24, 20},
                                         .onClose = [route] { route->pop(); }});
    addKey(frame, QStringLiteral("aboutDialog"));
    return frame;
}

}  // namespace

QCoro::Task<void> showPosAbout(QWidget *screen, PosController *controller) {
    // the controller lives for the process; the dialog reads it once, as it opens
    RouteBuilder builder = [controller](KaldroRoute *route) { return aboutContent(route, *controller); };
    co_await openKaldroDialog(screen, std::move(builder), true, kAboutWidth);
}

}  // namespace tolvu
