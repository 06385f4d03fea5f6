/*
 * Fills and lays out the dialog where an order gets its guest, address, delivery zone and payment
 * to the courier. What has been entered lives in the text fields and in members such as point_,
 * manualZoneId_ and guestPays_; form() gathers it into a DeliveryForm, which answers the questions
 * of validity, zone and totals. The handlers change the state first and then call sync(), which
 * redraws the face from it. The constructor has to create the fields, then the columns and the
 * footer, and only then call sync(), which needs those widgets to exist.
 */
#include "till/ui/orders/delivery_dialog.h"

#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/map/map_icons.h"
#include "till/ui/map/zone_map.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTimer>

namespace tolvu {

using namespace kaldro;
using namespace kaldro::layouting;

namespace {

const QString kManual = QStringLiteral("MANUAL");
const QString kDot = QStringLiteral(" \u00B7 ");
// These names are the keys of fields_, the keys of the label table in the constructor and the tail
// of the widget keys. A name missing from the table would get an empty label.
const char *const kFieldNames[] = {"phone", "name", "search", "street", "house", "apartment", "entrance", "floor",
                                   "comment"};

TextStyle secondary13(const ThemeData &d) { return d.type.bodySmall.withSize(13).withColor(d.kaldro.neutrals.secondary); }

// Fields side by side while they fit at their least width, else one under another.
class FieldRow : public QWidget {
public:
    // A field without a stretch of its own gets 1, so an empty list shares the row evenly.
    FieldRow(QList<QWidget *> items, double least, QList<int> stretches = {})
        : least_(least), count_(int(items.size())) {
        std::vector<Item> cells;
        for (qsizetype i = 0; i < items.size(); ++i) cells.push_back(Cell{.item = items[i], .stretch = stretches.value(i, 1)});
        // resizeEvent turns the row into a column where the fields do not fit
        layout_ = Row{.spacing = 10, .items = cells}.attachTo(this);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The least widths plus the gaps of 10 between them. Two fields of at least 220 need 2 *
        // 220 + 10 = 450; at 449 they stand one under the other.
        const bool side = width() >= count_ * least_ + (count_ - 1) * 10;
        layout_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        layout_->setSpacing(side ? 10 : 12);
    }

private:
    QBoxLayout *layout_;
    double least_;
    int count_;
};

QWidget *gapped(QWidget *w, int gap) { return withGapAbove(w, gap); }

}  // namespace

QCoro::Task<void> DeliveryDialog::show(QWidget *screen, PosController *controller, bool openMap) {
    RouteBuilder builder = [controller, openMap](KaldroRoute *route) -> QWidget * {
        return new DeliveryDialog(route, controller, openMap);
    };
    // The dialog is waited for, and the screen may be destroyed in that time, so it is reached
    // through a guarded pointer afterwards.
    const QPointer<QWidget> shown(screen);
    co_await openKaldroDialog(screen, std::move(builder), true, kMaxWidth);
    // what the notes said was about the dialog
    if (shown)
        if (KaldroNoteBar *bar = KaldroNoteBar::of(shown)) bar->hideNote();
}

DeliveryDialog::DeliveryDialog(KaldroRoute *route, PosController *controller, bool openMap)
    : route_(route), controller_(controller), openMap_(openMap) {
    const Strings &s = Strings::of();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QHash<QString, QString> labels{
        {"phone", s.guestPhone()},       {"name", s.firstName()},       {"search", s.addressStreetHouse()},
        {"street", s.street()},          {"house", s.house()},          {"apartment", s.apartment()},
        {"entrance", s.entrance()},      {"floor", s.floor()},          {"comment", s.landmark()}};
    // The columns built later take these widgets by name and give them their place.
    for (const char *name : kFieldNames) {
        const QString n = QString::fromLatin1(name);
        auto *f = new TillField(labels.value(n), QStringLiteral("delivery-") + n);
        fields_.insert(n, f);
    }
    zoneReason_ = new TillField(s.whyZoneByHand(), QStringLiteral("zoneReason"));
    zoneReason_->edit()->setMaxLength(500);
    zoneReason_->showCounter(500);
    changeFrom_ = new TillField(s.ownAmount(), QStringLiteral("changeFromInput"));
    // Only a hint for on-screen keyboards; it does not check the text. syncPayment() reads the
    // amount with Money::tryInput().
    changeFrom_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    changeFrom_->box()->setSuffix(s.tengeSign());
    orderComment_ = new TillField(s.orderComment(), QStringLiteral("delivery-orderComment"));
    fields_.value("search")->box()->setLeadingIcon(icons::place(), [](const KaldroTheme &t) { return t.neutrals.secondary; });

    // the opening: what the order already says
    const std::optional<Order> order = controller_ ? controller_->order().current() : std::nullopt;
    // The fields are filled before their textChanged handlers are connected, so this starts no
    // search and no redraw; the sync() near the end of the constructor shows it all at once.
    filling_ = true;
    if (order) {
        field("phone")->setText(order->customerPhone.value_or(QString()));
        field("name")->setText(order->customerName.value_or(QString()));
        guestPays_ = order->intendedPaymentMethod;
        intercom_ = order->intercomStatus;
        if (order->cashChangeFrom) {
            try {
                changeFrom_->edit()->setText(Money::parse(*order->cashChangeFrom).format(false));
            } catch (...) {
                // an amount the till cannot read is left for the cashier to type again
            }
        }
        orderComment_->edit()->setText(order->comment.value_or(QString()));
        // Only a zone chosen by hand is taken over, with its id and reason; for a zone of another
        // kind manualZone_ is left as it was.
        if (order->deliveryZone && order->deliveryZone->manual()) {
            manualZone_ = true;
            manualZoneId_ = order->deliveryZone->id;
            zoneReason_->edit()->setText(order->deliveryZone->reason.value_or(QString()));
        }
    }
    filling_ = false;

    auto *body = new QWidget;
    QWidget *guestColumn = buildGuestColumn();
    QWidget *zoneColumn = buildZoneColumn();
    // the columns stand one under the other where they do not fit side by side
    columns_ = Row{.spacing = 24,
                   .items = {Cell{.item = guestColumn, .stretch = 1, .align = Qt::AlignTop},
                             Cell{.item = zoneColumn, .stretch = 1, .align = Qt::AlignTop}}}
                   .attachTo(body);

    const QString eyebrow = order ? order->title(s) + kDot + s.delivery() : s.delivery();
    frame_ = new KaldroDialogFrame({.title = s.guestAndAddress(),
                                    .body = body,
                                    .eyebrow = eyebrow,
                                    .titleSize = 24,
                                    .bodyPadding = QMarginsF(24, 16, 24, 16),
                                    .footer = buildFooter(),
                                    .onClose = [this] {
                                        if (route_) route_->pop();
                                    },
                                    .headerDivider = true});
    addKey(frame_, QStringLiteral("deliveryDialog"));
    Column{.spacing = 6, .items = {frame_}}.attachTo(this);

    // every typed change brings the rules up to date; the order comment alone does not
    for (const char *name : kFieldNames) {
        const QString n = QString::fromLatin1(name);
        connect(field(n), &QLineEdit::textChanged, this, [this, n] {
            // The search text is not part of form(), so it starts a search and returns without a
            // redraw.
            if (n == u"search") {
                if (!filling_) search();
                return;
            }
            // addressEdited() runs before sync(), so the redraw already shows whatever it changed.
            // filling_ holds it back while the text is being set by the program and not typed.
            if ((n == u"street" || n == u"house") && !filling_) addressEdited();
            // a phone written in (found, opened) shows from its "+", not from its end
            if (n == u"phone" && !field(n)->hasFocus()) field(n)->setCursorPosition(0);
            sync();
        });
    }
    for (TillField *f : {zoneReason_, changeFrom_}) connect(f->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    if (controller_) {
        // These two signals redraw only the footer, where the order's sums and the controller's
        // busy state show; the cashier's input is not touched.
        connect(controller_, &PosCore::sharedChanged, this, [this] { syncFooter(); });
        connect(&controller_->order(), &OrderArea::changed, this, [this] { syncFooter(); });
    }

    // Draws the face before the loads begin: with no zones and no map yet, the map and the manual
    // zone block are simply hidden.
    sync();
    fireAndForget(loadZones());
    fireAndForget(loadMap());
    if (openMap_) {
        QPointer<DeliveryDialog> self(this);
        // Put off to the next turn of the event loop, so the map opens after the constructor has
        // returned, not from inside it.
        QTimer::singleShot(0, this, [self] {
            if (self) fireAndForget(self->pickOnMap());
        });
    }
}

DeliveryDialog::~DeliveryDialog() {
    if (searchTimer_) searchTimer_->stop();
}

// Null for a name without a field; the callers here use the known names and do not test the
// result.
QLineEdit *DeliveryDialog::field(const QString &name) const {
    TillField *f = fields_.value(name);
    return f ? f->edit() : nullptr;
}

bool DeliveryDialog::searchPending() const { return searchTimer_ && searchTimer_->isActive(); }

// A snapshot taken anew at each call: the order comes from the controller, the texts straight from
// the widgets. Nothing is cached, so a value changed between two calls shows in the second one,
// and the fields must exist before the first.
DeliveryForm DeliveryDialog::form() const {
    DeliveryForm f;
    f.order = controller_ ? controller_->order().current() : std::nullopt;
    f.zones = zones_;
    f.zonesLoaded = zonesLoaded_;
    f.phone = field("phone")->text();
    f.street = field("street")->text();
    f.house = field("house")->text();
    f.point = point_;
    f.pointSource = pointSource_;
    f.locatedZone = locatedZone_;
    f.located = located_;
    f.zoneUnknown = zoneUnknown_;
    f.candidates = candidates_;
    f.manualZone = manualZone_;
    f.manualZoneId = manualZoneId_;
    f.zoneReason = zoneReason_->edit()->text();
    f.guestPays = guestPays_;
    f.changeFrom = changeFrom_->edit()->text();
    return f;
}

void DeliveryDialog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // kWideFrom is scaled, so a larger interface goes over to one column at a larger width.
    const double wide = kWideFrom * uiScale();
    const bool side = width() >= wide;
    columns_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns_->setSpacing(side ? 24 : 16);
    // Side by side, the summary gets what is left after 48 and 420, but at least 200: a width of
    // 1000 gives 532, while a width of 600 would give 132 and be raised to 200. In one column the
    // limit is lifted.
    if (summaryBlock_) summaryBlock_->setMaximumWidth(side ? std::max(200, width() - 48 - 420) : QWIDGETSIZE_MAX);
}

// ---- the guest and the address ----

QWidget *DeliveryDialog::buildGuestColumn() {
    const Strings &s = Strings::of();
    auto *column = new QWidget;

    auto *findButton = new KaldroButton(s.find(), KaldroButtonKind::secondary);
    findButton->setIcon(icons::search());
    findButton->setMinimumSize(64, 56);
    addKey(findButton, QStringLiteral("findGuest"));
    findButton->setOnPressed([this] { fireAndForget(find()); });
    auto *phoneWithFind = new QWidget;
    Row{.spacing = 8,
        .items = {Cell{.item = fields_.value("phone"), .stretch = 1}, Cell{.item = findButton, .align = Qt::AlignBottom}}}
        .attachTo(phoneWithFind);
    // the phone shares its half with the find button: it takes a little more than the name
    auto *phoneRow = new FieldRow({phoneWithFind, fields_.value("name")}, 220, {3, 2});

    // Holds the guest badge and the saved addresses; syncGuest() keeps it hidden until a lookup
    // was made or there are saved addresses.
    lookupBlock_ = new QWidget;
    auto *lookupFlow = new KaldroFlowLayout(lookupBlock_, 8, 8);
    guestBadge_ = new StatusBadge(KaldroStatus::neutral, s.newGuest(), icons::personAdd());
    addKey(guestBadge_, QStringLiteral("guestFound"));
    lookupFlow->addWidget(guestBadge_);
    savedBlock_ = new QWidget;
    savedFlow_ = new KaldroFlowLayout(savedBlock_, 8, 8);
    // The label is added first and stays; syncGuest() adds and removes only the chips after it.
    savedFlow_->addWidget(new KaldroText(s.guestAddresses(), secondary13));
    lookupFlow->addWidget(savedBlock_);
    QWidget *lookup = gapped(lookupBlock_, 10);

    QWidget *search = gapped(fields_.value("search"), 16);
    suggestionList_ = new QWidget;
    Column{.spacing = 2}.attachTo(suggestionList_);  // filled by showSuggestions
    suggestionCard_ = new KaldroCard(suggestionList_, QMargins(6, 6, 6, 6));
    addKey(suggestionCard_, QStringLiteral("suggestions"));
    QWidget *suggestions = gapped(suggestionCard_, 6);

    QWidget *street = gapped(new FieldRow({fields_.value("street"), fields_.value("house")}, 140), 12);
    // The 2 is only a starting text; syncGuest() puts in the real number of candidates.
    doubt_ = new KaldroNotice(KaldroStatus::attention, s.addressOnMapIn(2), s.markHouseOnMap(), icons::warning());
    addKey(doubt_, QStringLiteral("addressDoubt"));
    QWidget *doubt = gapped(doubt_, 12);
    QWidget *flat = gapped(
        new FieldRow({fields_.value("apartment"), fields_.value("entrance"), fields_.value("floor")}, 110), 12);

    auto *intercom = new QWidget;
    auto *intercomLabel = new KaldroSectionLabel(s.intercom());
    QList<KaldroSegment> segments;
    for (const char *code : {"WORKS", "BROKEN", "NONE"})
        segments.append(KaldroSegment{QString::fromLatin1(code), s.intercomChoice(QString::fromLatin1(code)),
                                      QStringLiteral("intercom-") + QString::fromLatin1(code)});
    // Tapping the chosen code again clears it: with BROKEN set, another BROKEN makes intercom_
    // empty. The member decides, and syncGuest() sets the shown selection from it.
    intercomChoice_ = new KaldroSegmented(segments, QVariant(), [this](const QVariant &v) {
        const QString code = v.toString();
        intercom_ = intercom_ == code ? std::nullopt : std::optional<QString>(code);
        sync();
    });
    intercomChoice_->setHeight(44);
    addKey(intercomChoice_, QStringLiteral("intercom"));
    Column{.spacing = 8, .items = {intercomLabel, intercomChoice_}}.attachTo(intercom);
    QWidget *intercomGapped = gapped(intercom, 12);

    QWidget *comment = gapped(new FieldRow({fields_.value("comment"), orderComment_}, 220), 12);
    Column{.items = {phoneRow, lookup, search, suggestions, street, doubt, flat, intercomGapped, comment}}.attachTo(column);
    return column;
}

// ---- the map, the zone and the payment ----

QWidget *DeliveryDialog::buildZoneColumn() {
    const Strings &s = Strings::of();
    auto *column = new QWidget;

    mapHolder_ = new KaldroBox([](const ThemeData &d) { return KaldroBox::Look{.fill = d.kaldro.neutrals.fill, .radius = 16}; });
    mapHolder_->setFixedHeight(kMapHeight);
    auto *overlay = new QWidget;
    auto *hintBox = new KaldroBox([](const ThemeData &d) {
        return KaldroBox::Look{.fill = d.kaldro.neutrals.surface, .radius = 10, .border = Border{1, d.kaldro.neutrals.line}};
    });
    mapHint_ = new KaldroText([](const ThemeData &d) { return d.type.bodySmall.withSize(13); });
    addKey(mapHint_, QStringLiteral("mapHint"));
    // the style's own spacing where the hint box and the map's grid always had it
    Row{.spacing = 6, .margins = {10, 6, 10, 6}, .items = {mapHint_}}.attachTo(hintBox);
    markButton_ = new KaldroButton(s.markOnMap(), KaldroButtonKind::secondary);
    markButton_->setCompact(true);
    addKey(markButton_, QStringLiteral("markOnMap"));
    // Switches marking mode; syncMap() then renames the button and the hint, and a plain tap on
    // the map starts to place the point.
    markButton_->setOnPressed([this] {
        marking_ = !marking_;
        sync();
    });
    Row{.spacing = 8,
        .margins = Margins::all(10),
        .items = {Cell{.item = hintBox, .stretch = 1, .align = Qt::AlignBottom},
                  Cell{.item = markButton_, .align = Qt::AlignBottom}}}
        .attachTo(overlay);
    // the map goes under the overlay in the same cell once it is there
    Grid{.columnSpacing = 6, .rowSpacing = 6, .rows = {{Cell{.item = overlay, .align = Qt::AlignBottom}}}}.attachTo(
        mapHolder_);

    auto *line = new QWidget;
    legend_ = new QWidget;
    legendFlow_ = new KaldroFlowLayout(legend_, 12, 6);
    auto *pickButton = new KaldroButton(s.pointOnMap(), KaldroButtonKind::secondary);
    pickButton->setIcon(icons::mapSheet());
    pickButton->setCompact(true);
    addKey(pickButton, QStringLiteral("pickOnMap"));
    pickButton->setOnPressed([this] { fireAndForget(pickOnMap()); });
    manualButton_ = new KaldroButton(s.chooseZoneByHand(), KaldroButtonKind::secondary);
    manualButton_->setCompact(true);
    addKey(manualButton_, QStringLiteral("manualZone"));
    // Switching back to the zone by address leaves manualZoneId_ and the reason as they are, so a
    // return to the manual choice finds them again.
    manualButton_->setOnPressed([this] {
        manualZone_ = !manualZone_;
        sync();
    });
    Row{.spacing = 6,
        .items = {Cell{.item = legend_, .stretch = 1}, Cell{.item = pickButton, .align = Qt::AlignTop},
                  Cell{.item = manualButton_, .align = Qt::AlignTop}}}
        .attachTo(line);
    QWidget *lineGapped = gapped(line, 10);

    // The look is a function that asks form() for the zone, not a fixed colour, which is why
    // syncZones() calls update() on this box and restyle() on the title after a change.
    zoneBox_ = new KaldroBox([this](const ThemeData &d) {
        const bool known = form().zoneKnown();
        return KaldroBox::Look{.fill = known ? d.kaldro.success.background : d.kaldro.neutral.background, .radius = 14};
    });
    zoneTitle_ = new KaldroText([this](const ThemeData &d) {
        return d.type.titleSmall.withColor(form().zoneKnown() ? d.kaldro.success.foreground : d.kaldro.neutrals.ink);
    });
    zoneLine_ = new KaldroText([](const ThemeData &d) { return d.type.bodySmall.withSize(13); });
    zoneLine_->setWordWrap(true);
    addKey(zoneLine_, QStringLiteral("zoneLine"));
    Column{.spacing = 4, .margins = {14, 12, 14, 12}, .items = {zoneTitle_, zoneLine_}}.attachTo(zoneBox_);
    QWidget *zone = gapped(zoneBox_, 10);

    noZones_ = new KaldroText(s.noDeliveryZones(), secondary13);
    noZones_->setWordWrap(true);
    addKey(noZones_, QStringLiteral("noZones"));
    QWidget *noZones = gapped(noZones_, 10);

    manualBlock_ = new QWidget;
    auto *chips = new QWidget;
    zoneChipsFlow_ = new KaldroFlowLayout(chips, 8, 8);
    Column{.spacing = 10, .items = {chips, zoneReason_}}.attachTo(manualBlock_);
    QWidget *manual = gapped(manualBlock_, 10);

    auto *pays = new QWidget;
    auto *paysLabel = new KaldroSectionLabel(s.howGuestPaysCourier());
    // Starts without segments; syncPayment() fills in the courier methods from the catalogue.
    guestPaysChoice_ = new KaldroSegmented({}, QVariant(), [this](const QVariant &v) {
        const QString code = v.toString();
        guestPays_ = guestPays_ == code ? std::nullopt : std::optional<QString>(code);
        // A second tap on the same method has cleared it by now. Any result other than CASH,
        // nothing included, also empties the change amount, which would otherwise stay in form()
        // behind a hidden block.
        if (guestPays_ != u"CASH") changeFrom_->edit()->clear();
        sync();
    });
    guestPaysChoice_->setHeight(44);
    guestPaysChoice_->setWrap(true);
    addKey(guestPaysChoice_, QStringLiteral("guestPays"));
    Column{.spacing = 8, .items = {paysLabel, guestPaysChoice_}}.attachTo(pays);
    QWidget *paysGapped = gapped(pays, 14);

    changeBlock_ = new QWidget;
    auto *chipLine = new QWidget;
    changeFlow_ = new KaldroFlowLayout(chipLine, 8, 8);
    changeFlow_->addWidget(new KaldroText(s.changeFromLabel(), secondary13));
    // An empty amount is how "no change" is kept. clear() on an already empty field sends no
    // signal, so sync() is called here too and sets the chip's selection right.
    noChange_ = new TillChip(s.noChangeChip(), [this] {
        changeFrom_->edit()->clear();
        sync();
    });
    addKey(noChange_, QStringLiteral("noChangeFrom"));
    changeFlow_->addWidget(noChange_);
    changeError_ = new KaldroText([](const ThemeData &d) { return d.type.bodySmall.withColor(d.kaldro.problem.foreground); });
    addKey(changeError_, QStringLiteral("changeError"));
    Column{.spacing = 10, .items = {chipLine, changeFrom_, changeError_}}.attachTo(changeBlock_);
    QWidget *change = gapped(changeBlock_, 10);
    Column{.items = {mapHolder_, lineGapped, zone, noZones, manual, paysGapped, change, Stretch{1}}}.attachTo(column);
    return column;
}

QWidget *DeliveryDialog::buildFooter() {
    const Strings &s = Strings::of();
    auto *footer = new QWidget;
    summaryBlock_ = new QWidget;
    summary_ = new KaldroText(secondary13);
    summary_->setWordWrap(true);
    addKey(summary_, QStringLiteral("deliverySummary"));
    totalLine_ = new KaldroText([](const ThemeData &d) { return d.type.bodyLarge.withSize(16).withWeight(600); });
    addKey(totalLine_, QStringLiteral("deliveryTotal"));
    Column{.spacing = 4, .items = {summary_, totalLine_}}.attachTo(summaryBlock_);
    auto *cancel = new KaldroButton(s.common().cancel(), KaldroButtonKind::secondary);
    addKey(cancel, QStringLiteral("cancelDelivery"));
    // Closes without a result and without saving; the edits go with the dialog.
    cancel->setOnPressed([this] {
        if (route_) route_->pop();
    });
    // Gets its handler from syncFooter(), which gives and takes it as the form and the controller
    // allow.
    saveButton_ = new KaldroButton(s.common().save(), KaldroButtonKind::main);
    saveButton_->setMinimumSize(200, 54);
    addKey(saveButton_, QStringLiteral("saveDelivery"));
    Row{.spacing = 16,
        .items = {Cell{.item = summaryBlock_, .stretch = 1},
                  Cell{.item = new KaldroButtonRow({cancel, saveButton_}), .align = Qt::AlignBottom}}}
        .attachTo(footer);
    return footer;
}

// ---- bringing the face up to date ----

void DeliveryDialog::sync() {
    // Each part redraws from the members and form(). None of them writes into a text field, so a
    // textChanged handler that calls sync() does not set itself off again.
    syncGuest();
    syncMap();
    syncZones();
    syncPayment();
    syncFooter();
}

// True when all five parts match the fields, ignoring case and outer spaces. A part missing from
// the saved address reads as empty: an address without an entrance matches only while the entrance
// field is blank.
bool DeliveryDialog::isTyped(const QJsonObject &address) const {
    for (const char *key : {"street", "house", "apartment", "entrance", "floor"}) {
        const QString saved = address.value(QLatin1StringView(key)).toString().trimmed().toLower();
        if (saved != field(QString::fromLatin1(key))->text().trimmed().toLower()) return false;
    }
    return true;
}

void DeliveryDialog::syncGuest() {
    const Strings &s = Strings::of();
    lookupBlock_->setVisible(lookedUp_ || !savedAddresses_.isEmpty());
    // Shown after a lookup whether or not it found someone; customerId_ decides between the two
    // texts.
    guestBadge_->setVisible(lookedUp_);
    guestBadge_->setStatus(customerId_ ? KaldroStatus::success : KaldroStatus::neutral);
    guestBadge_->setText(customerId_ ? s.guestFound() : s.newGuest());
    savedBlock_->setVisible(!savedAddresses_.isEmpty());
    // The chips are rebuilt only when their number changes. Another list of the same length keeps
    // them, which works because labels and selection are set anew below and a tap reads
    // savedAddresses_ by index at that moment.
    if (savedChips_.size() != savedAddresses_.size()) {
        qDeleteAll(savedChips_);
        savedChips_.clear();
        for (qsizetype i = 0; i < savedAddresses_.size(); ++i) {
            auto *chip = new TillChip(DeliveryForm::addressLabel(savedAddresses_[i], s), [this, i] {
                // The list may have become shorter since the chip was made, hence the test of the
                // index.
                if (i < savedAddresses_.size()) fireAndForget(useAddress(savedAddresses_[i]));
            });
            addKey(chip, QStringLiteral("savedAddress-%1").arg(i));
            savedFlow_->addWidget(chip);
            savedChips_.append(chip);
        }
    }
    for (qsizetype i = 0; i < savedChips_.size(); ++i) {
        savedChips_[i]->setLabel(DeliveryForm::addressLabel(savedAddresses_[i], s));
        savedChips_[i]->setSelected(isTyped(savedAddresses_[i]));
    }
    const DeliveryForm f = form();
    doubt_->setVisible(f.addressDoubt());
    if (candidates_) doubt_->setTitle(s.addressOnMapIn(int(candidates_->size())));
    suggestionCard_->setVisible(!suggestions_.isEmpty());
    intercomChoice_->setSelected(intercom_ ? QVariant(*intercom_) : QVariant());
}

void DeliveryDialog::syncMap() {
    const Strings &s = Strings::of();
    // The map is centred on the first of these that exists: the marked point, the first address
    // candidate, the branch map's own centre, its middle(). Two candidates without a mark, for
    // example, centre it on the first of them.
    std::optional<GeoPoint> centre = point_;
    if (!centre && candidates_ && !candidates_->isEmpty()) centre = candidates_->first();
    if (!centre && branchMap_) centre = branchMap_->center ? branchMap_->center : branchMap_->middle();
    // Without a branch map or any centre the whole holder is hidden, the hint and the mark button
    // with it.
    mapHolder_->setVisible(branchMap_ && centre);
    if (branchMap_ && centre) {
        map::ZoneMapFields fields{.map = *branchMap_,
                                  .centre = *centre,
                                  .marked = point_,
                                  .onTap = [this](GeoPoint p) {
                                      // A plain tap counts only in marking mode, while a long
                                      // press places the point at any time; the hint text follows
                                      // the same switch.
                                      if (marking_) placePoint(p);
                                  },
                                  .onLongPress = [this](GeoPoint p) { placePoint(p); },
                                  .zoom = 12,
                                  .trustedOrigin = controller_ ? controller_->delivery().tileOrigin() : QUrl()};
        // The widget is made once and later only gets new fields, so a redraw does not build the
        // map again.
        if (!zoneMap_) {
            zoneMap_ = new map::ZoneMap(std::move(fields));
            addKey(zoneMap_, QStringLiteral("deliveryMap"));
            if (controller_) zoneMap_->followLink(*controller_);
            zoneMap_->setCornerRadius(16);
            // The cast relies on the Grid that buildZoneColumn() attached to the holder. The map
            // shares cell 0, 0 with the overlay and is lowered, or it would cover the hint and the
            // button.
            static_cast<QGridLayout *>(mapHolder_->layout())->addWidget(zoneMap_, 0, 0);
            zoneMap_->lower();
        } else {
            zoneMap_->setFields(std::move(fields));
        }
    }
    mapHint_->setText(marking_ ? s.tapTheHouse() : s.holdOnHouse());
    markButton_->setLabel(marking_ ? s.common().cancel() : s.markOnMap());
    markButton_->setKind(marking_ ? KaldroButtonKind::row : KaldroButtonKind::secondary);
}

void DeliveryDialog::syncZones() {
    const Strings &s = Strings::of();
    const DeliveryForm f = form();
    // the legend and the chips follow the zone list, which arrives once
    if (zoneChips_.size() != zones_.size()) {
        // takeAt() hands the layout item over, and deleting the item does not delete its widget,
        // so both are deleted here.
        while (QLayoutItem *item = legendFlow_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        qDeleteAll(zoneChips_);
        zoneChips_.clear();
        for (const DeliveryZone &z : zones_) {
            auto *entry = new QWidget;
            const QColor colour = map::zoneColour(z.color);
            auto *square = new KaldroBox([colour](const ThemeData &) { return KaldroBox::Look{.fill = colour, .radius = 3}; });
            square->setFixedSize(10, 10);
            auto *name = new KaldroText(z.name + u' ' + z.fee.format(), secondary13);
            Row{.spacing = 6, .items = {Cell{.item = square, .align = Qt::AlignVCenter}, name}}.attachTo(entry);
            legendFlow_->addWidget(entry);

            const QString id = z.id;
            auto *chip = new TillChip(z.name + kDot + z.fee.format(), [this, id] {
                // Tapping the chosen zone again clears the choice. The id is captured, not the
                // zone, so the chip does not depend on the list it was built from.
                manualZoneId_ = manualZoneId_ == id ? std::nullopt : std::optional<QString>(id);
                sync();
            });
            addKey(chip, QStringLiteral("zone-") + id);
            zoneChipsFlow_->addWidget(chip);
            zoneChips_.append(chip);
        }
    }
    // Chips and zones share their order, since the chips were made in one pass over zones_.
    for (qsizetype i = 0; i < zoneChips_.size(); ++i) zoneChips_[i]->setSelected(manualZoneId_ == zones_[i].id);
    manualButton_->setVisible(!f.noZones());
    manualButton_->setLabel(manualZone_ ? s.zoneByAddress() : s.chooseZoneByHand());
    manualButton_->setKind(manualZone_ ? KaldroButtonKind::row : KaldroButtonKind::secondary);
    zoneTitle_->setText(f.zoneKnown() ? s.zoneKnown() : s.zoneNotYet());
    zoneTitle_->restyle();
    zoneBox_->update();
    zoneLine_->setText(f.zoneLine(s));
    noZones_->setVisible(f.noZones());
    // without zones there is nothing to choose by hand, so nothing to give a reason for
    manualBlock_->setVisible(manualZone_ && !zones_.isEmpty());
}

void DeliveryDialog::syncPayment() {
    const Strings &s = Strings::of();
    const QStringList methods = controller_ ? controller_->catalogue().courierMethods() : QStringList();
    QList<KaldroSegment> segments;
    for (const QString &m : methods)
        segments.append(KaldroSegment{m, DeliveryForm::courierLabel(m, methods, s), QStringLiteral("guestPays-") + m});
    // Segments are replaced only if a key or a label differs. The sizes are compared first because
    // std::equal with one end iterator reads as many elements of the second range as the first one
    // has.
    if (segments.size() != guestPaysChoice_->segments().size() ||
        !std::equal(segments.cbegin(), segments.cend(), guestPaysChoice_->segments().cbegin(),
                    [](const KaldroSegment &a, const KaldroSegment &b) { return a.key == b.key && a.label == b.label; }))
        guestPaysChoice_->setSegments(segments);
    guestPaysChoice_->setSelected(guestPays_ ? QVariant(*guestPays_) : QVariant());

    const DeliveryForm f = form();
    const bool cash = guestPays_ == u"CASH";
    changeBlock_->setVisible(cash);
    const QList<Money> steps = f.changeSteps();
    // The chips are made again only when the suggested amounts differ from the ones shown;
    // shownSteps_ then gives each chip its amount by index.
    if (steps != shownSteps_) {
        qDeleteAll(changeChips_);
        changeChips_.clear();
        for (const Money &step : steps) {
            auto *chip = new TillChip(step.format(), [this, step] {
                filling_ = true;
                changeFrom_->edit()->setText(step.format(false));
                filling_ = false;
                // setText() already leads to a redraw if the text changes; this call covers a tap
                // on the amount that is already there.
                sync();
            });
            // The key carries the amount divided by 100: a step of 500000 tiyn gives
            // changeFrom-5000.
            addKey(chip, QStringLiteral("changeFrom-%1").arg(step.tiyn() / 100));
            changeFlow_->addWidget(chip);
            changeChips_.append(chip);
        }
        shownSteps_ = steps;
    }
    const QString typed = changeFrom_->edit()->text();
    // Empty text selects the no-change chip; text that cannot be read gives no amount and selects
    // no chip at all. The comparison is by amount, so it does not matter whether the sum was typed
    // or tapped.
    const std::optional<Money> amount = Money::tryInput(typed);
    noChange_->setSelected(typed.isEmpty());
    for (qsizetype i = 0; i < changeChips_.size(); ++i) changeChips_[i]->setSelected(amount && *amount == shownSteps_[i]);
    const std::optional<Money> total = f.totalWithDelivery();
    changeError_->setVisible(f.changeTooSmall());
    if (total) changeError_->setText(s.lessThanTotal(total->format()));
}

void DeliveryDialog::syncFooter() {
    const Strings &s = Strings::of();
    const DeliveryForm f = form();
    summaryBlock_->setVisible(f.order.has_value());
    if (f.order) {
        const Order &o = *f.order;
        QStringList parts{s.dishesSum(o.subtotal.format())};
        if (o.discountTotal != Money::zero) parts << s.discountsSum(o.discountTotal.format());
        parts << (o.aggregatorCourier() ? s.aggregatorCourierDelivers() : s.deliveryByZone());
        // The minimum is named only when it is known and the aggregator's courier does not deliver
        // the order.
        if (minOrder_ && !o.aggregatorCourier()) parts << s.deliveryMinimum(minOrder_->format());
        summary_->setText(parts.join(kDot));
        const std::optional<Money> total = f.totalWithDelivery();
        // Until form() can give a total, the line carries the totalAfterHouse() text in its place.
        totalLine_->setText(total ? s.totalWithDelivery(total->format()) : s.totalAfterHouse());
    }
    const bool busy = saving_ || (controller_ && controller_->busy());
    // With an incomplete form, a save under way or a busy controller the button gets an empty
    // handler, so a press does not start save(). This has to be set anew whenever one of the three
    // changes.
    saveButton_->setOnPressed(f.valid() && !busy ? std::function<void()>([this] { fireAndForget(save()); })
                                                 : std::function<void()>());
}

// ---- IntercomStatusLine ----

IntercomStatusLine::IntercomStatusLine(const QString &status, QWidget *parent) : QWidget(parent), status_(status) {
    addKey(this, QStringLiteral("intercomStatus"));
    const bool broken = status == u"BROKEN";
    // Only BROKEN gets the icon; for other statuses warning is null and Row receives a cell
    // without a widget.
    KaldroIconView *warning =
        broken ? new KaldroIconView(icons::warning(), 18, [](const KaldroTheme &t) { return t.attention.foreground; })
               : nullptr;
    auto *text = new KaldroText(Strings::of().intercomStatus(status), [broken](const ThemeData &d) {
        return broken ? d.type.bodyMedium.withSize(15).withWeight(700).withColor(d.kaldro.attention.foreground)
                      : d.type.bodyMedium.withSize(15).withWeight(600).withColor(d.kaldro.neutrals.muted);
    });
    Row{.spacing = 4, .items = {Cell{.item = warning, .align = Qt::AlignVCenter}, text, Stretch{1}}}.attachTo(this);
}

}  // namespace tolvu
