/*
 * Lets the cashier price a delivery that no zone covers, from the notice in the cart to the saved
 * choice. A button in the notice and one in the cart line switch the order's zonePicking on; the
 * picker then loads zones and reasons and collects one price choice and one reason. A tap on a
 * zone or a listed reason that completes the pair saves at once, while a typed reason waits for
 * its button. The picker holds the choice in its own fields, and sync() derives selection,
 * handlers and visibility from them and from busy(), so a change to these fields must be followed
 * by sync().
 */
#include "till/ui/orders/out_of_zone.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/orders/orders_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::addKey;

using kaldro::KaldroBox;
using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

constexpr int kTallHeight = 64;
constexpr int kShortHeight = 52;
// Reason tiles and the done button are lower than the zone tiles by this much: 64 - 4 = 60 in the
// tall layout, 52 - 4 = 48 in the short one.
constexpr int kReasonLess = 4;
constexpr int kGap = 8;

// A square of the zone's colour before its name.
class ZoneDot final : public QWidget {
public:
    explicit ZoneDot(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(10, 10); }
    // The colour is read only while painting, so a new one needs the repaint asked for here.
    void setColour(const QColor &colour) {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        kaldro::paintBox(p, rect(), colour_, 3);
    }

private:
    QColor colour_;
};

// Two tiles a row of equal width, an odd last one beside empty space.
void placeInPairs(QGridLayout *grid, const QList<PickTile *> &tiles) {
    // Row i / 2, column i % 2: of five tiles the last has index 4 and lands in row 2, column 0.
    for (qsizetype i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], int(i / 2), int(i % 2));
}

// The tiles go in by placeInPairs once they are known.
void pairGrid(QWidget *box) {
    // The grid layout is attached once and stays through every refill. fillZones and fillReasons
    // cast the box's layout to QGridLayout, so a box must have come through here first.
    Grid{.columnSpacing = kGap, .rowSpacing = kGap, .columnStretch = {1, 1}}.attachTo(box);
}

void clearGrid(QWidget *box) {
    // Only the tiles themselves are taken, as their own children go with them. Hiding takes a tile
    // out of the layout's reckoning at once, while deleteLater leaves the object alive until the
    // event loop runs, so a tile whose handler is still on the stack is not destroyed under it.
    for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
}

}  // namespace

// ---- the notice ----

OutOfZoneBlock::OutOfZoneBlock(PosController &controller, bool tall, std::function<void()> putOnMap, QWidget *parent)
    : KaldroBox(
          [](const ThemeData &d) {
              QColor edge = d.kaldro.attention.foreground;
              edge.setAlphaF(0.25);
              return Look{.fill = d.kaldro.attention.background, .radius = 16, .border = {.width = 1, .color = edge}};
          },
          parent),
      controller_(controller),
      putOnMap_(std::move(putOnMap)) {
    const Strings &s = Strings::of();
    addKey(this, QStringLiteral("outOfZone"));
    const auto attention = [](const ThemeData &d) { return d.kaldro.attention.foreground; };
    auto *icon = new kaldro::KaldroIconView(
        icons::wrongLocation(), 22, [](const kaldro::KaldroTheme &t) { return t.attention.foreground; }, this);
    // the texts take this block first, so the children keep their order
    auto *title = new SayText([](const Strings &t) { return t.outOfZones(); }, bodyStyle(16, 700, attention), this);
    auto *hint = new SayText([](const Strings &t) { return t.outOfZonesHint(); }, bodyStyle(13, 400, attention), this);
    for (KaldroText *t : {static_cast<KaldroText *>(title), static_cast<KaldroText *>(hint)}) t->setWordWrap(true);
    map_ = new KaldroButton(s.putPointOnMap(), KaldroButtonKind::secondary, this);
    addKey(map_, QStringLiteral("putPointOnMap"));
    anyway_ = new KaldroButton(s.deliverAnyway(), KaldroButtonKind::main, this);
    addKey(anyway_, QStringLiteral("deliverAnyway"));
    sayLabel(map_, &Strings::putPointOnMap);
    sayLabel(anyway_, &Strings::deliverAnyway);
    // The two buttons share the lower row 100 to 115, so the main one is a little wider: of 430
    // pixels it gets 230 and the map button 200.
    Column{.spacing = 10,
           .margins = Margins::all(14),
           .items = {Row{.spacing = 10,
                         .items = {Cell{.item = icon, .align = Qt::AlignTop},
                                   Cell{.item = Column{.spacing = 2, .items = {title, hint}}, .stretch = 1}}},
                     Row{.spacing = kGap,
                         .items = {Cell{.item = map_, .stretch = 100}, Cell{.item = anyway_, .stretch = 115}}}}}
        .attachTo(this);
    setTall(tall);
    connect(&controller_, &PosCore::sharedChanged, this, &OutOfZoneBlock::sync);
    // The connection reports later changes only, so the handlers for the present state are set
    // here.
    sync();
}

// May be called again at any time after construction: it touches nothing but the buttons' size
// rules, so no sync is needed. The minimum is 64 wide and 64 or 52 high.
void OutOfZoneBlock::setTall(bool tall) {
    for (KaldroButton *b : {map_, anyway_}) {
        b->setMinimumSize(64, tall ? kTallHeight : kShortHeight);
        b->setExpand(true);
    }
}

void OutOfZoneBlock::sync() {
    // While the controller is busy both buttons get an empty handler, so a tap can't start another
    // change. The map button also has none when no putOnMap was given.
    const bool open = !controller_.busy();
    // The handler holds the controller and not this block, so it is the controller that has to
    // outlive it.
    PosController *c = &controller_;
    map_->setOnPressed(open && putOnMap_ ? putOnMap_ : std::function<void()>());
    anyway_->setOnPressed(open ? std::function<void()>([c] { c->order().setZonePicking(true); }) : std::function<void()>());
}

// ---- the manual line ----

ManualDeliveryLine::ManualDeliveryLine(PosController &controller, const Order &order, QWidget *parent)
    : KaldroBox([](const ThemeData &d) { return Look{.fill = d.kaldro.neutral.background, .radius = 14}; }, parent),
      controller_(controller),
      order_(order) {
    addKey(this, QStringLiteral("manualDelivery"));
    setMinimumHeight(48);
    dot_ = new ZoneDot(this);
    dot_->setObjectName(QStringLiteral("manualDeliveryDot"));
    text_ = plainText(QString(), bodyStyle(14, 600), QStringLiteral("manualDeliveryText"));
    text_->setParent(this);  // before the button, as the children always stood
    change_ = new KaldroButton(Strings::of().change(), KaldroButtonKind::text, this);
    addKey(change_, QStringLiteral("changeManualDelivery"));
    Row{.spacing = 8, .margins = {14, 4, 4, 4}, .items = {dot_, Cell{.item = text_, .stretch = 1}, change_}}.attachTo(this);
    connect(&controller_, &PosCore::sharedChanged, this, &ManualDeliveryLine::sync);
    followTexts(this, [this] { sync(); });
}

// The line works on its own copy of the order. A changed order shows only after this call;
// sharedChanged by itself redraws from the old copy with the new busy state.
void ManualDeliveryLine::setOrder(const Order &order) {
    order_ = order;
    sync();
}

QString ManualDeliveryLine::text() const { return text_->text(); }

void ManualDeliveryLine::sync() {
    const Strings &s = Strings::of();
    // An own price takes precedence over a zone, so the dot is shown only when there is no own
    // price and the zone has a colour. This must agree with the choice of text below.
    const std::optional<QColor> colour =
        !order_.deliveryFeeManual && order_.deliveryZone && order_.deliveryZone->color
            ? std::optional<QColor>(zoneColor(*order_.deliveryZone->color))
            : std::nullopt;
    // An order with both an own price and a zone reads as an own price. With neither the text is
    // emptied, and a zone without a reason passes an empty one on.
    if (order_.deliveryFeeManual)
        text_->setText(s.ownPriceLine(noBreak(order_.deliveryFeeManual->amount.format()), order_.deliveryFeeManual->reason));
    else if (order_.deliveryZone)
        text_->setText(s.zoneByHandLine(order_.deliveryZone->name, order_.deliveryZone->reason.value_or(QString())));
    else
        text_->clear();
    dot_->setVisible(colour.has_value());
    if (colour) static_cast<ZoneDot *>(dot_)->setColour(*colour);
    change_->setLabel(s.change());
    // Only a draft can still be changed; on any other order the line stays readable without its
    // button.
    change_->setVisible(order_.isDraft());
    PosController *c = &controller_;
    change_->setOnPressed(!controller_.busy() ? std::function<void()>([c] { c->order().setZonePicking(true); })
                                              : std::function<void()>());
}

// ---- the folded lines ----

FoldedLines::FoldedLines(const Order &order, QWidget *parent)
    : KaldroBox([](const ThemeData &d) { return Look{.fill = d.kaldro.neutral.background, .radius = 12}; }, parent) {
    addKey(this, QStringLiteral("foldedLines"));
    text_ = plainText(QString(), bodyStyle(14, 500), QStringLiteral("foldedLinesText"));
    // the style's own spacing, as the block always had
    Row{.spacing = 6, .margins = {14, 10, 14, 10}, .items = {text_}}.attachTo(this);
    setOrder(order);
}

// The text is made from the number of entries in the order and its subtotal. No copy of the order
// is kept, so the owner has to call this after each change.
void FoldedLines::setOrder(const Order &order) {
    text_->setText(Strings::of().itemsSummary(int(order.items.size()), noBreak(order.subtotal.format())));
}

QString FoldedLines::text() const { return text_->text(); }

// ---- a tile ----

PickTile::PickTile(QString title, QString sub, std::optional<QColor> dot, bool feeLook, QWidget *parent)
    : KaldroPressable(parent), title_(std::move(title)), sub_(std::move(sub)), dot_(dot), feeLook_(feeLook) {
    // The same radius as the boxes drawn in paintContent; change them together.
    setBorderRadius(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The texts are painted and not child labels, so assistive tools learn them from here. A title
    // "Centre" with the sub text "500" is named "Centre 500".
    setAccessibleName(sub_.isEmpty() ? title_ : title_ + u' ' + sub_);
}

void PickTile::setSelected(bool selected) {
    // The picker's sync sets this on its tiles at every keystroke, so an unchanged state must not
    // cost a repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    // announced as a button with its state
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

// This is a floor and not a fixed height: sizeHint takes the larger of it and what the texts need.
// The layout has to be told, or it would go on using the old hint.
void PickTile::setHeight(int height) {
    height_ = height;
    updateGeometry();
}

QSize PickTile::sizeHint() const {
    const auto d = ThemeData::of(this);
    const double scale = kaldro::uiScale(this);
    const QFontMetricsF title(d->type.bodyMedium.withWeight(600).font(scale));
    // Ten pixels of air above and below the text. With a title 20 high and a sub text 24 high the
    // need is 20 + 20 + 24 + 2 = 66, which beats a floor of 64; the title alone needs 40, so there
    // the floor decides.
    double h = title.height() + 20;
    if (!sub_.isEmpty()) h += QFontMetricsF(d->type.bodyLarge.withWeight(700).font(scale)).height() + 2;
    // The 28 are the 14 pixel insets that paintContent keeps on the left and right.
    return QSize(int(title.horizontalAdvance(title_)) + 28, std::max(height_, int(std::ceil(h))));
}

// A tile may be squeezed to 64 pixels in width, since the title is then elided, but never below
// the hinted height, which would cut the text lines.
QSize PickTile::minimumSizeHint() const { return QSize(64, sizeHint().height()); }

void PickTile::paintContent(QPainter &p) {
    const auto d = ThemeData::of(this);
    const kaldro::KaldroTheme &t = d->kaldro;
    const double scale = kaldro::uiScale(this);
    // Both states are drawn in this same box, so selecting a tile thickens its border from 1 to 2
    // without moving the text.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (selected_)
        kaldro::paintBox(p, box, t.palette.soft, 12, {.width = 2, .color = t.palette.color});
    else
        kaldro::paintBox(p, box, t.neutrals.surface, 12, {.width = 1, .color = t.neutrals.line});
    // Disabled or inactive comes first: such a tile is muted even when it is selected.
    const QColor ink = !isEnabled() || !isActive() ? t.neutrals.muted : selected_ ? t.palette.onSoft : t.neutrals.ink;
    const kaldro::TextStyle titleStyle = d->type.bodyMedium.withWeight(600);
    // a zone without a colour shows its fee in the small muted style
    const kaldro::TextStyle subStyle = feeLook_ && dot_ ? d->type.bodyLarge.withSize(16).withWeight(700)
                                                        : d->type.bodySmall.withWeight(500);
    const QFontMetricsF tm(titleStyle.font(scale));
    const QFontMetricsF sm(subStyle.font(scale));
    // The text lines are centred as one block. In a tile 64 high with lines of 20 and 22 the block
    // is 44, so the title starts at 10 and the sub text at 32, leaving 10 below.
    const double textHeight = tm.height() + (sub_.isEmpty() ? 0 : sm.height() + 2);
    double y = (height() - textHeight) / 2;
    const double left = 14;
    double x = left;
    const Qt::Alignment align = (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    if (dot_) {
        kaldro::paintBox(p, QRectF(x, y + (tm.height() - 10) / 2, 10, 10), *dot_, 3);
        x += 18;
    }
    p.setFont(titleStyle.font(scale));
    p.setPen(ink);
    // A centred title ignores the dot's shift and uses equal insets, so its middle is the tile's
    // middle. In a tile 200 wide it gets 172 pixels; a left-aligned one behind a dot gets 200 - 32
    // - 14 = 154.
    const QRectF titleRect(centred_ ? left : x, y, width() - (centred_ ? left : x) - left, tm.height());
    p.drawText(titleRect, align, tm.elidedText(title_, Qt::ElideRight, titleRect.width()));
    if (sub_.isEmpty()) return;
    y += tm.height() + 2;
    p.setFont(subStyle.font(scale));
    p.setPen(feeLook_ && dot_ ? ink : t.neutrals.muted);
    // The sub text starts at the left inset again, below the dot and not below the title.
    p.drawText(QRectF(left, y, width() - 2 * left, sm.height()), align, sub_);
}

// ---- the picker ----

OutOfZonePicker::OutOfZonePicker(PosController &controller, bool tall, QWidget *parent)
    : KaldroBox(
          [](const ThemeData &d) {
              return Look{.fill = d.kaldro.neutrals.surface, .radius = 16,
                          .border = {.width = 2, .color = d.kaldro.palette.color}};
          },
          parent),
      controller_(controller),
      tall_(tall),
      reasons_(controller.lookups().deliveryReasons()) {
    addKey(this, QStringLiteral("zonePicker"));
    // The parts must exist before the connections are made, because sync uses their pointers
    // unchecked.
    build();
    connect(&controller_, &PosCore::sharedChanged, this, &OutOfZonePicker::sync);
    connect(&controller_.session(), &SessionArea::changed, this, &OutOfZonePicker::sync);
    followTexts(this, [this] { sync(); });
}

// Makes the lasting parts once. Both grids start empty; fillZones and fillReasons put the tiles in
// and may do so repeatedly.
void OutOfZonePicker::build() {
    const Strings &s = Strings::of();
    const auto muted = [](const ThemeData &d) { return d.kaldro.neutrals.muted; };
    // the parts without a parent of their own take this picker at once, so the children keep
    // the order they always had
    KaldroText *heading = plainText(s.deliverAnyway(), bodyStyle(16, 700));
    auto *close = new KaldroButton(s.pickerCancel(), KaldroButtonKind::text, this);
    heading->setParent(this);
    sayText(heading, &Strings::deliverAnyway);
    sayLabel(close, &Strings::pickerCancel);
    addKey(close, QStringLiteral("closeZonePicker"));
    PosController *c = &controller_;
    close->setOnPressed([c] {
        // The picking may have ended by another way before the tap, so the flag is cleared only
        // while it is set.
        if (c->order().zonePicking()) c->order().setZonePicking(false);
    });

    step_ = plainText(QString(), bodyStyle(12, 600, muted), QStringLiteral("zonePickerStep"));
    step_->setParent(this);
    progress_ = new kaldro::KaldroCircularProgress(this);
    zoneGrid_ = new QWidget(this);
    zoneGrid_->setObjectName(QStringLiteral("zoneGrid"));
    pairGrid(zoneGrid_);

    priceBox_ = new QWidget(this);
    price_ = new QLineEdit(priceBox_);
    addKey(price_, QStringLiteral("ownPriceField"));
    // The hint merely steers on-screen keyboards. Whether the typed text counts as a price is
    // decided in priceNow.
    price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    price_->setMaxLength(16);
    price_->setFont(ThemeData::of(this)->type.headlineSmall.withWeight(700).font(kaldro::uiScale(this)));
    new AmountController(price_);
    // chosen() depends on the typed price, so each edit has to refresh the done button.
    connect(price_, &QLineEdit::textChanged, this, [this] { sync(); });
    KaldroText *tenge = plainText(s.tengeSign(), bodyStyle(20, 700));
    KaldroText *priceHint = plainText(s.ownPriceHint(), bodyStyle(12, 400, muted));
    sayText(priceHint, &Strings::ownPriceHint);
    Column{.spacing = 4,
           .items = {Row{.spacing = 4, .items = {Cell{.item = price_, .stretch = 1}, tenge}}, priceHint}}
        .attachTo(priceBox_);

    KaldroText *reasonSaves = plainText(s.reasonSaves(), bodyStyle(12, 600, muted));
    reasonSaves->setParent(this);
    sayText(reasonSaves, &Strings::reasonSaves);
    reasonGrid_ = new QWidget(this);
    reasonGrid_->setObjectName(QStringLiteral("reasonGrid"));
    pairGrid(reasonGrid_);
    // This tile hangs on the picker and not on reasonGrid_, so it survives when clearGrid empties
    // the grid for new reasons.
    ownReasonTile_ = new PickTile(s.ownReason(), QString(), std::nullopt, false, this);
    ownReasonTile_->setCentred(true);
    ownReasonTile_->setHeight((tall_ ? kTallHeight : kShortHeight) - kReasonLess);
    addKey(ownReasonTile_, QStringLiteral("ownReason"));

    ownReasonRow_ = new QWidget(this);
    ownReasonField_ = new DialogField(
        {.key = QStringLiteral("ownReasonField"), .hint = s.ownReasonHint(), .maxLength = 500}, ownReasonRow_);
    connect(ownReasonField_, &DialogField::textChanged, this, [this] { sync(); });
    ownReasonDone_ = new KaldroButton(s.common().done(), KaldroButtonKind::main, ownReasonRow_);
    addKey(ownReasonDone_, QStringLiteral("ownReasonDone"));
    ownReasonDone_->setMinimumHeight((tall_ ? kTallHeight : kShortHeight) - kReasonLess);
    Row{.spacing = kGap,
        .items = {Cell{.item = ownReasonField_, .stretch = 1}, Cell{.item = ownReasonDone_, .align = Qt::AlignTop}}}
        .attachTo(ownReasonRow_);

    KaldroText *journal = plainText(s.reasonInJournal(), bodyStyle(12, 400, muted));
    sayText(journal, &Strings::reasonInJournal);
    // The progress ring and the zone grid both have their place here, and sync shows one of them
    // at a time. The closing stretch takes the spare height, so the parts stay together at the
    // top.
    Column{.spacing = 10,
           .margins = {16, 12, 16, 16},
           .items = {Row{.spacing = 10, .items = {Cell{.item = heading, .stretch = 1}, close}}, step_,
                     Cell{.item = progress_, .align = Qt::AlignHCenter}, zoneGrid_, priceBox_, reasonSaves, reasonGrid_,
                     ownReasonTile_, ownReasonRow_, journal, Stretch{1}}}
        .attachTo(this);
}

void OutOfZonePicker::showEvent(QShowEvent *event) {
    KaldroBox::showEvent(event);
    // A widget can be shown many times; the flag keeps the loading to the first.
    if (started_) return;
    started_ = true;
    fireAndForget(load());
}

QCoro::Task<void> OutOfZonePicker::load() {
    // The picker can be destroyed while the coroutine is suspended. After the first co_await only
    // locals are used until self has been checked.
    QPointer<OutOfZonePicker> self(this);
    PosController *c = &controller_;
    // the reasons never fail (the cached list stands in); the task starts at once and runs
    // beside the zones
    QCoro::Task<QList<DeliveryReason>> reasons = c->lookups().loadDeliveryReasons();
    const std::optional<DeliveryArea::DeliveryZones> zones = co_await guard(this, c->delivery().deliveryZones());
    // Awaited before the check on self, so the task started above is brought to its end even when
    // the picker is gone.
    QList<DeliveryReason> loaded = co_await std::move(reasons);
    if (!self) co_return;
    // No answer becomes an empty list and not an empty optional. An empty optional means still
    // loading, and the progress ring would then stay for good.
    self->zones_ = zones ? zones->zones : QList<DeliveryZone>();
    self->reasons_ = std::move(loaded);
    self->fillZones();
    self->fillReasons();
    // Fresh tiles have neither a handler nor a selection until sync gives them both.
    self->sync();
}

std::optional<Money> OutOfZonePicker::priceNow() const {
    const std::optional<Money> price = Money::tryInput(price_->text());
    // Money counts in tiyn, 100 to a tenge: 500 tenge is 50000 and passes, 500.50 is 50050 and
    // leaves a remainder of 50, so it is no price here.
    if (!price || price->tiyn() % 100 != 0) return std::nullopt;
    return price;
}

// An own price counts only once the field holds a valid amount. pickOwn and pickZone each undo the
// other's choice, so a zone and an own price are not held together.
bool OutOfZonePicker::chosen() const { return zoneId_.has_value() || (ownPrice_ && priceNow().has_value()); }

// Unlike pickZone this doesn't save when a reason is already picked, as the price is still to be
// typed. A tap on the reason afterwards saves.
void OutOfZonePicker::pickOwn() {
    ownPrice_ = true;
    zoneId_.reset();
    sync();
    // Comes after sync, which makes the price box visible; a hidden field can't take the focus at
    // once.
    price_->setFocus();
}

void OutOfZonePicker::pickZone(const QString &zoneId) {
    zoneId_ = zoneId;
    ownPrice_ = false;
    sync();
    // Covers the order reason first, zone second; pickReason covers the reverse. A typed reason is
    // not in reasonName_, so with that one the done button is still needed.
    if (reasonName_) fireAndForget(save(*reasonName_));
}

void OutOfZonePicker::pickReason(const QString &name) {
    reasonName_ = name;
    ownReason_ = false;
    sync();
    if (chosen()) fireAndForget(save(name));
}

void OutOfZonePicker::pickOwnReason() {
    ownReason_ = true;
    // Without this a later tap on a zone would save with the listed reason picked before.
    reasonName_.reset();
    sync();
    // With an own price the focus is left alone, since the price field may be in use.
    if (!ownPrice_) ownReasonField_->line()->setFocus();
}

void OutOfZonePicker::fillZones() {
    clearGrid(zoneGrid_);
    // The map and ownPriceTile_ hold plain pointers to tiles just marked for deletion, so they are
    // emptied before anything can reach them.
    zoneTiles_.clear();
    ownPriceTile_ = nullptr;
    // Kept beside the map because the map sorts by id, while the grid must follow the order in
    // which the zones came.
    QList<PickTile *> tiles;
    const int height = tall_ ? kTallHeight : kShortHeight;
    for (const DeliveryZone &z : zones_.value_or(QList<DeliveryZone>())) {
        const std::optional<QColor> dot = z.color ? std::optional<QColor>(zoneColor(*z.color)) : std::nullopt;
        auto *tile = new PickTile(z.name, noBreak(z.fee.format()), dot, true, zoneGrid_);
        tile->setHeight(height);
        addKey(tile, QStringLiteral("pickZone-") + z.id);
        const QString id = z.id;
        tile->setProperty("zoneId", id);
        zoneTiles_.insert(id, tile);
        tiles.append(tile);
    }
    // The own price is offered only with the right to set it, and always last: after three zones
    // it has index 3, which is row 1, column 1.
    if (controller_.canManualDeliveryPrice()) {
        const Strings &s = Strings::of();
        ownPriceTile_ = new PickTile(s.ownPrice(), s.ownPriceSub(), std::nullopt, false, zoneGrid_);
        ownPriceTile_->setCentred(true);
        ownPriceTile_->setHeight(height);
        addKey(ownPriceTile_, QStringLiteral("ownPrice"));
        tiles.append(ownPriceTile_);
    }
    placeInPairs(static_cast<QGridLayout *>(zoneGrid_->layout()), tiles);
}

void OutOfZonePicker::fillReasons() {
    clearGrid(reasonGrid_);
    reasonTiles_.clear();
    QList<PickTile *> tiles;
    for (const DeliveryReason &r : reasons_) {
        auto *tile = new PickTile(r.label(), QString(), std::nullopt, false, reasonGrid_);
        tile->setHeight((tall_ ? kTallHeight : kShortHeight) - kReasonLess);
        addKey(tile, QStringLiteral("reason-") + r.id);
        // The label is only for show; the name is what pickReason receives and save passes on.
        tile->setProperty("reasonName", r.name);
        reasonTiles_.insert(r.id, tile);
        tiles.append(tile);
    }
    placeInPairs(static_cast<QGridLayout *>(reasonGrid_->layout()), tiles);
}

// Brings the parts in line with the fields and may run at any time after build, as often as
// wanted. The tile handlers hold a guarded pointer, so one that outlives the picker does nothing.
void OutOfZonePicker::sync() {
    const Strings &s = Strings::of();
    const bool open = !controller_.busy();
    const QPointer<OutOfZonePicker> self(this);
    step_->setText(controller_.canManualDeliveryPrice() ? s.zoneOrOwnPrice() : s.zoneAndFee());
    progress_->setVisible(!zones_);
    zoneGrid_->setVisible(zones_.has_value());
    // At first there are no tiles, so reasons known before the load are laid out here; later the
    // counts agree and the tiles stay. This relies on unique reason ids, as the map holds one tile
    // for each id.
    if (reasonTiles_.size() != reasons_.size()) fillReasons();
    for (auto it = zoneTiles_.cbegin(); it != zoneTiles_.cend(); ++it) {
        const QString id = it.key();
        it.value()->setSelected(!ownPrice_ && zoneId_ == id);
        it.value()->setOnTap(open ? std::function<void()>([self, id] {
            if (self) self->pickZone(id);
        })
                                  : std::function<void()>());
    }
    if (ownPriceTile_) {
        ownPriceTile_->setSelected(ownPrice_);
        ownPriceTile_->setOnTap(open ? std::function<void()>([self] {
            if (self) self->pickOwn();
        })
                                     : std::function<void()>());
    }
    // Hiding the box doesn't clear it: a price typed before switching to a zone is there again on
    // return.
    priceBox_->setVisible(ownPrice_);
    for (PickTile *tile : std::as_const(reasonTiles_)) {
        const QString name = tile->property("reasonName").toString();
        tile->setSelected(!ownReason_ && reasonName_ == name);
        tile->setOnTap(open ? std::function<void()>([self, name] {
            if (self) self->pickReason(name);
        })
                            : std::function<void()>());
    }
    ownReasonTile_->setSelected(ownReason_);
    ownReasonTile_->setOnTap(open ? std::function<void()>([self] {
        if (self) self->pickOwnReason();
    })
                                  : std::function<void()>());
    ownReasonRow_->setVisible(ownReason_);
    // Surrounding spaces don't count. An empty field shows no complaint, "ab" shows the helper,
    // and "abc" is long enough to save once a price is chosen and the controller is free.
    const QString typed = ownReasonField_->text().trimmed();
    ownReasonField_->setHelper(!typed.isEmpty() && typed.size() < 3 ? s.reasonTooShort() : QString());
    const bool canSave = typed.size() >= 3 && chosen() && open;
    ownReasonDone_->setOnPressed(canSave ? std::function<void()>([self] {
        if (self) fireAndForget(self->save(self->ownReasonField_->text().trimmed()));
    })
                                         : std::function<void()>());
}

// The reason is taken by value, because the coroutine can run on after the caller's string has
// changed or gone.
QCoro::Task<void> OutOfZonePicker::save(QString reason) {
    QPointer<OutOfZonePicker> self(this);
    PosController *c = &controller_;
    bool saved = false;
    if (ownPrice_) {
        const std::optional<Money> price = priceNow();
        // The field may no longer hold a valid price; then nothing is sent and the picker stays
        // open.
        if (!price) co_return;
        saved = co_await guard(this, c->order().setDeliveryFeeManual(*price, reason));
    } else if (zoneId_) {
        saved = co_await guard(this, c->order().setDeliveryZone(*zoneId_, reason));
    }
    // After a failure the picker stays open with its choice intact. The flag is asked again
    // because the cancel button may have ended the picking during the wait.
    if (saved && self && c->order().zonePicking()) c->order().setZonePicking(false);
}

}  // namespace tolvu
