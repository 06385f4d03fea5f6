#pragma once
// PosController: the owner of the till's areas, built on the shared rules of PosCore. It builds
// each area, wires each to the neighbours it needs, hands it out and passes on its changed()
// (for the tests and tools that watch the whole till); screens take the areas they use, listen
// to those areas' changed() and PosCore::sharedChanged(), and call their operations; none of
// them talks to the server itself. Each area lives in files of its own, till/state/<area>_area.* (the session also in
// session_binding.cpp and session_routing.cpp, the order in order_attributes.cpp); the owner's
// own wiring is in pos_controller_core.cpp, pos_controller_board.cpp and pos_controller_print.cpp.

#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/core/clock.h"
#include "till/core/json_read.h"
#include "till/core/settings_store.h"
#include "till/models/approval.h"
#include "till/models/cart_line.h"
#include "till/models/delivery_details.h"
#include "till/models/menu.h"
#include "till/models/order.h"
#include "till/models/order_history.h"
#include "till/models/order_lists.h"
#include "till/models/order_loyalty.h"
#include "till/models/payment_types.h"
#include "till/models/refund_plan.h"
#include "till/models/till_records.h"
#include "till/state/cancellation_area.h"
#include "till/state/cash_area.h"
#include "till/state/catalogue_area.h"
#include "till/state/checkin_point.h"
#include "till/state/delivery_area.h"
#include "till/state/drafts_area.h"
#include "till/state/lookups_area.h"
#include "till/state/order_area.h"
#include "till/state/order_lists_area.h"
#include "till/state/payments_area.h"
#include "till/state/placed_orders_area.h"
#include "till/state/pos_core.h"
#include "till/state/pos_neighbours.h"
#include "till/state/preorders_area.h"
#include "till/state/print_area.h"
#include "till/state/screen_mode.h"
#include "till/state/session_area.h"
#include "till/state/till_area.h"
#include "ui_kit/connect/network_join.h"
#include "ui_kit/connect/phone_sign_in.h"
#include "ui_kit/connect/sign_in_flow.h"
#include "ui_kit/core/theme_choice.h"
#include "ui_kit/i18n/kaldro_language.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace tolvu {

class PosController : public PosCore {
    Q_OBJECT
public:
    // Calls nothing on the server and reads no store. The client, language and network join
    // must outlive the controller; timers: how long the controller's periods really last; clock:
    // "now" and "today" of the controller and of what it builds (it must outlive the controller).
    PosController(CoreApi &api, kaldro::KaldroLanguage &language, kaldro::NetworkJoin &networkJoin,
                  std::shared_ptr<SettingsStore> secrets, std::shared_ptr<PrefsStore> prefs,
                  const TimerFactory &timers = TimerFactory::system(), const Clock &clock = Clock::system(),
                  QObject *parent = nullptr);
    ~PosController() override;

    // ---- areas ----
    // The device, the cashier's sign-in and lock, the binding, the server and the branch edge.
    SessionArea &session() { return *session_; }
    const SessionArea &session() const { return *session_; }
    // The menu, stop lists, the branch settings and payment types, the site-accept mode.
    CatalogueArea &catalogue() { return *catalogue_; }
    const CatalogueArea &catalogue() const { return *catalogue_; }
    // The order at the till and its cart.
    OrderArea &order() { return *order_; }
    const OrderArea &order() const { return *order_; }
    DraftsArea &drafts() { return *drafts_; }
    const DraftsArea &drafts() const { return *drafts_; }
    // Orders that have left the cart: the kitchen send, status steps, approvals, sends once paid.
    PlacedOrdersArea &placed() { return *placed_; }
    const PlacedOrdersArea &placed() const { return *placed_; }
    // The lists of the board, preorders, unfinished orders and history; an order's receipts.
    OrderListsArea &lists() { return *lists_; }
    const OrderListsArea &lists() const { return *lists_; }
    PaymentsArea &payments() { return *payments_; }
    const PaymentsArea &payments() const { return *payments_; }
    // The till shift, sessions, hand-overs and the till reports.
    TillArea &till() { return *till_; }
    const TillArea &till() const { return *till_; }
    // Cash in and out, the drawer, supplier payments and couriers' cash.
    CashArea &cash() { return *cash_; }
    // Cancelling placed orders, closing earlier days' orders, an order's history.
    CancellationArea &cancellation() { return *cancellation_; }
    // The zones, the zone map, the zone of a point and address suggestions.
    DeliveryArea &delivery() { return *delivery_; }
    // Guests and their notes, deliveries and couriers, delivery reasons, ready-time settings.
    LookupsArea &lookups() { return *lookups_; }
    // The preorders list and the ready-time settings.
    PreordersArea &preordersArea() { return *preordersArea_; }
    // The print queue, the order's print jobs, printers and agents, and the in-app preview.
    PrintArea &print() { return *print_; }
    PreviewPrinter &previewPrinter() { return print_->previewPrinter(); }

    // ---- the owner's own ----
    kaldro::NetworkJoin &networkJoin() const { return *networkJoin_; }
    // Light, dark or the system's form; given by start-up, read by the root view. Null when none
    // was given (the form then stays as the theme service has it).
    kaldro::KaldroThemeChoice *themeChoice() const { return themeChoice_; }
    void setThemeChoice(kaldro::KaldroThemeChoice *choice) { themeChoice_ = choice; }
    // The order screen's arrangement; built (and its restore started) on first use.
    PosScreenModeChoice &screenMode();
    // The staff check-in point of this till; built on first use, kept for the process.
    CheckinPoint &point();

private:
    // The client's failures and announcements reach the session and the till shift.
    void installClientCallbacks();
    PlacedOrdersArea::Neighbours placedNeighbours();
    // Shows the kitchen document in the in-app preview when no kitchen print job exists; its
    // failures are dropped.
    QCoro::Task<void> previewIfUnprinted(Order order);
    // A till report or cash slip, answered either as sent to printers or with the lines to show here.
    QCoro::Task<PrintResult> printOrPreview(QString path, JsonBody body, QString document);

    // the areas, each built on those before it (and gone before them)
    std::unique_ptr<PaymentsArea> payments_;
    std::unique_ptr<OrderArea> order_;
    std::unique_ptr<DraftsArea> drafts_;
    PlacedOrdersArea *placed_;
    OrderListsArea *lists_;

    // given
    kaldro::KaldroThemeChoice *themeChoice_ = nullptr;
    kaldro::NetworkJoin *networkJoin_;
    std::unique_ptr<CashArea> cash_;
    PreordersArea *preordersArea_;
    std::unique_ptr<PrintArea> print_;
    std::unique_ptr<LanguageStore> screenModeStore_;
    PosScreenModeChoice *screenMode_ = nullptr;
    CancellationArea *cancellation_;
    CheckinPoint *point_ = nullptr;
    DeliveryArea *delivery_;
    LookupsArea *lookups_;
    TillArea *till_;
    CatalogueArea *catalogue_;
    SessionArea *session_;
};

}  // namespace tolvu
