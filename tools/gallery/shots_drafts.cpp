// Pictures of parked drafts: the sheet (a side panel on a wide window, a bottom sheet on a
// compact one) with empty and filled drafts, the deletion's confirmation, and the bar of the
// draft left unplaced.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/pos_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/parked_drafts.h"

#include <QJsonArray>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// Builds the parked orders as server JSON, loads them into a till through a fake /orders route,
// and opens the sheet or the deletion's confirmation on the result. The window owns the till
// through DraftsHolder, so the till outlives the build. The unplaced bar needs no till and is fed
// an order made by hand. In this helper, extra is inserted last, so it replaces a default such as
// the order type or adds a key such as the phone.
QJsonObject draftRow(const char *id, int number, qint64 items, const char *total, const char *at,
                     const QJsonObject &extra = {}) {
    QJsonObject out{{"id", id},         {"number", number},     {"status", "DRAFT"}, {"orderType", "PICKUP"},
                    {"total", total},   {"paymentStatus", "UNPAID"}, {"itemCount", items}, {"createdAt", at}};
    for (auto it = extra.begin(); it != extra.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

const QJsonArray kDrafts{
    draftRow("d-3", 41, 3, "7450.00", "2026-12-21T06:40:00Z", {{"orderType", "DELIVERY"}}),
    draftRow("d-2", 38, 0, "0.00", "2026-12-21T05:55:00Z", {{"customerPhone", "+77015550101"}}),
    draftRow("d-1", 35, 0, "0.00", "2026-12-21T04:05:00Z"),
    draftRow("d-0", 31, 12, "128900.00", "2026-12-21T03:20:00Z", {{"orderType", "DINE_IN"}}),
};

// Its constructor returns with the drafts already loaded: the route is registered first, then the
// sign-in, then a blocking wait for loadParked(). Without that wait the sheet would open on an
// empty list.
struct DraftsHolder : QObject {
    DraftsHolder(QObject *parent, const QString &language) : QObject(parent) {
        till = std::make_unique<test::PosTill>(1, language);
        till->core.on("GET", test::at("/orders"), test::FakeResponse::json(QJsonObject{{"items", kDrafts}}));
        till->signedIn();
        test::await(till->controller->drafts().loadParked());
    }
    std::unique_ptr<test::PosTill> till;
};

GALLERY_SHOT({.name = "drafts/sheet", .build = [](QWidget *w, const ShotForm &form) {
                  auto *holder = new DraftsHolder(w, form.language);
                  fireAndForget(showParkedDrafts(w, holder->till->controller.get(), !form.compact));
              }});

GALLERY_SHOT({.name = "drafts/confirm-delete", .build = [](QWidget *w, const ShotForm &form) {
                  auto *holder = new DraftsHolder(w, form.language);
                  // Index 1 is draft 38 when the order of kDrafts is kept: no items, but a phone
                  // number. A shorter list would give a default summary instead of failing.
                  OrderSummary draft = holder->till->controller->drafts().parked().value(1);
                  fireAndForget(confirmDeleteDraft(w, draft));
              }, .widthMatters = false});

GALLERY_SHOT({.name = "drafts/unplaced-bar", .build = [](QWidget *w, const ShotForm &) {
                  auto *column = new QVBoxLayout(w);
                  column->setContentsMargins(0, 0, 0, 0);
                  Order draft;
                  draft.number = 57;
                  draft.orderType = QStringLiteral("DELIVERY");
                  draft.total = Money::parse("12450");
                  column->addWidget(new UnplacedDraftBar(draft, 4, [] {}));
                  // The stretch takes the spare height, so the bar keeps its own height at the
                  // top.
                  column->addStretch(1);
              }});

}  // namespace
}  // namespace tolvu::gallery
