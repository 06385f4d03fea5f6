/*
 * Shows the branch map so that the cashier can choose a point, and hands that point back or
 * nothing. State changes happen in load() and pick(); each then calls sync(), which alone turns
 * the fields into a view: it selects one of four stacked pages, feeds the map, writes the zone
 * line and arms the confirm button. The constructor starts load(), which passes a starting point
 * on to pick(), so it is located the same way as a tapped one. Both coroutines recheck a QPointer
 * before touching members after a wait, because the dialog may be closed meanwhile.
 */
#include "till/ui/orders/map_picker.h"

#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/map/zone_map.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QStackedLayout>
#include <QBoxLayout>

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

QCoro::Task<std::optional<GeoPoint>> MapPickerDialog::show(QWidget *screen, PosController *controller,
                                                           std::optional<GeoPoint> point) {
    RouteBuilder builder = [controller, point](KaldroRoute *route) -> QWidget * {
        return new MapPickerDialog(route, controller, point);
    };
    // With kBodyWidth at 640 the dialog gets a width of 688, which leaves 48 beside the fixed-size
    // body.
    co_return co_await showKaldroDialog<GeoPoint>(screen, std::move(builder), true, kBodyWidth + 48);
}

MapPickerDialog::MapPickerDialog(KaldroRoute *route, PosController *controller, std::optional<GeoPoint> point)
    : route_(route), controller_(controller), point_(point) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    body->setFixedSize(kBodyWidth, kBodyHeight);
    stack_ = new QStackedLayout(body);

    // the pages take the style's own child margins and spacing where they always had them
    progress_ = new QWidget;
    Column{.spacing = 6,
           .margins = Margins::all(9),
           .items = {Cell{.item = new KaldroCircularProgress, .align = Qt::AlignCenter}}}
        .attachTo(progress_);
    stack_->addWidget(progress_);

    errorHolder_ = new QWidget;
    Column{.spacing = 6}.attachTo(errorHolder_);  // the failure goes in when it comes
    stack_->addWidget(errorHolder_);

    noMap_ = new QWidget;
    auto *noMapText = new KaldroText(s.noBranchMap(), [](const ThemeData &d) { return d.type.bodyLarge; });
    noMapText->setWordWrap(true);
    noMapText->setAlignment(Qt::AlignCenter);
    addKey(noMapText, QStringLiteral("noBranchMap"));
    Column{.spacing = 6, .margins = Margins::all(9), .items = {Cell{.item = noMapText, .align = Qt::AlignCenter}}}
        .attachTo(noMap_);
    stack_->addWidget(noMap_);

    mapView_ = new QWidget;
    line_ = new KaldroText([](const ThemeData &d) { return d.type.bodyLarge; });
    addKey(line_, QStringLiteral("pickedZone"));
    // the map goes above, in the stretch's place, once it is there
    Column{.spacing = 8, .items = {Stretch{1}, line_}}.attachTo(mapView_);
    stack_->addWidget(mapView_);

    auto *cancel = new KaldroButton(s.common().cancel(), KaldroButtonKind::text);
    addKey(cancel, QStringLiteral("mapCancel"));
    cancel->setOnPressed([this] {
        // Popping without a value is what makes show() answer with nothing; the close button of
        // the frame does the same.
        if (route_) route_->pop();
    });
    use_ = new KaldroButton(s.setPoint(), KaldroButtonKind::main);
    addKey(use_, QStringLiteral("usePoint"));

    auto *frame = new KaldroDialogFrame({.title = s.mapPointTitle(),
                                         .body = body,
                                         .titleSize = 20,
                                         .footer = new KaldroButtonRow({cancel, use_}),
                                         .onClose = [this] {
                                             if (route_) route_->pop();
                                         }});
    addKey(frame, QStringLiteral("mapPicker"));
    Column{.spacing = 6, .items = {frame}}.attachTo(this);
    // With no map and no error yet, this first pass puts up the progress page and leaves the
    // confirm button without a handler until a point is located.
    sync();
    fireAndForget(load());
}

// A chosen point wins over the map's own centre, and middle() is the last resort. A loaded map
// that yields no centre here sends sync() to the noMap_ page.
std::optional<GeoPoint> MapPickerDialog::centre() const {
    if (point_) return point_;
    if (!map_) return std::nullopt;
    if (map_->center) return map_->center;
    return map_->middle();
}

// The order of the tests matters. Until located_ is true, zone_ may still belong to the previous
// point, and a failed lookup leaves zone_ empty too, so it must be told apart before an empty
// zone_ is read as outside all zones.
QString MapPickerDialog::zoneLine() const {
    const Strings &s = Strings::of();
    if (!point_) return s.tapWhereGuest();
    if (!located_) return s.findingZone();
    if (zoneUnknown_) return s.zoneNotDetermined();
    if (!zone_) return s.pointOutsideZones();
    return zone_->name + QStringLiteral(" \u00B7 ") + zone_->fee.format();
}

void MapPickerDialog::sync() {
    const std::optional<GeoPoint> at = centre();
    if (!map_ || !at) {
        if (error_) {
            if (!loadError_) {
                // The error block is built once; later failures only change its text, and its
                // retry runs load() again.
                loadError_ = new KaldroLoadError(*error_, [this] { fireAndForget(load()); }, QStringLiteral("mapRetry"));
                errorHolder_->layout()->addWidget(loadError_);
            } else {
                loadError_->setText(*error_);
            }
            stack_->setCurrentWidget(errorHolder_);
        } else {
            stack_->setCurrentWidget(map_ ? noMap_ : progress_);
        }
    } else {
        // The mark is point_ alone, so without a choice the map is centred but carries no mark.
        map::ZoneMapFields fields{.map = *map_,
                                  .centre = *at,
                                  .marked = point_,
                                  .onTap = [this](GeoPoint p) { fireAndForget(pick(p)); },
                                  .zoom = kZoom,
                                  .trustedOrigin = controller_ ? controller_->delivery().tileOrigin() : QUrl()};
        if (!zoneMap_) {
            zoneMap_ = new map::ZoneMap(std::move(fields));
            addKey(zoneMap_, QStringLiteral("pickerMap"));
            if (controller_) zoneMap_->followLink(*controller_);
            // takeAt() gives up ownership of the stretch item, so it is deleted by hand. Index 0
            // keeps the map above the zone line, and stretch 1 gives it the spare height.
            auto *column = static_cast<QBoxLayout *>(mapView_->layout());
            delete column->takeAt(0);  // the stretch that held its place
            column->insertWidget(0, zoneMap_, 1);
        } else {
            zoneMap_->setFields(std::move(fields));
        }
        line_->setText(zoneLine());
        stack_->setCurrentWidget(mapView_);
    }
    // A point counts as ready once its lookup has ended, also when the zone is unknown or there is
    // none. While a lookup runs the handler is empty, so no point is taken before its zone line is
    // final.
    const bool ready = point_ && located_;
    use_->setOnPressed(ready ? std::function<void()>([this] {
        if (route_ && point_) route_->pop(*point_);
    })
                             : std::function<void()>());
}

QCoro::Task<void> MapPickerDialog::load() {
    QPointer<MapPickerDialog> self(this);
    // On a retry this brings the progress page back before the new request starts.
    if (error_) {
        error_.reset();
        sync();
    }
    if (!controller_) co_return;
    std::exception_ptr failure;
    std::optional<DeliveryMap> loaded;
    try {
        loaded = co_await controller_->delivery().deliveryMap();
    } catch (...) {
        // The failure is only stored here, so that both outcomes pass the self check below before
        // any member is touched.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        error_ = errorMessage(failure, Strings::of());
        sync();
        co_return;
    }
    map_ = std::move(loaded);
    sync();
    if (point_) co_await pick(*point_);
}

QCoro::Task<void> MapPickerDialog::pick(GeoPoint point) {
    QPointer<MapPickerDialog> self(this);
    // Numbers the picks so that only the latest answer counts: after two quick taps picks_ is 2,
    // and an answer that comes back with mine == 1 is dropped.
    const quint64 mine = ++picks_;
    point_ = point;
    located_ = false;
    zoneUnknown_ = false;
    sync();
    if (!controller_) co_return;
    const std::optional<std::optional<DeliveryZone>> answer = co_await guard(this, controller_->delivery().locate(point));
    if (!self || mine != picks_) co_return;
    // The outer optional is empty when the lookup failed, the inner one when the point lies in no
    // zone. Both leave zone_ empty, and zoneUnknown_ keeps the difference.
    zone_ = answer.value_or(std::nullopt);
    zoneUnknown_ = !answer;
    located_ = true;
    sync();
}

}  // namespace tolvu
