/*
 * Builds the pieces the cart is assembled from: the scrolling area with faded edges, the row of a
 * cart line, the choices of type and source, the action grid and the send and pay pair. They are
 * placed by hand: in most of them one arrange function both measures and places, so the height
 * promised to the parent matches what is drawn. New values are stored first, then the children are
 * updated and arranged again. Presses leave through callbacks, except that the order source calls
 * the controller itself.
 */
#include "till/ui/order_entry/cart_panel_parts.h"

#include "ui_kit/theme/scrolling.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/key_cap.h"
#include "till/ui/order_entry/menu_views.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_keypad.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tolvu {

using namespace kaldro;
using namespace kaldro::layouting;

namespace {

double scaleOf(const QWidget *w) { return uiScale(w); }

TextStyle styled(const QWidget *w, double size, int weight) {
    return ThemeData::of(w)->type.bodyMedium.withSize(size).withWeight(weight);
}

// A single line's width and the height of the text broken at `width`, in a style.
QSizeF measure(const QWidget *w, const QString &text, const TextStyle &style, double width) {
    // The font is taken at the current interface scale, the same way the buttons set it when
    // painting; otherwise the measured and painted sizes would part.
    const QFontMetricsF fm(style.font(scaleOf(w)));
    // The flags match those of drawText in the buttons, so the text breaks at the same places. A
    // width of zero or less, possible in a very narrow button, is raised to 1, and the huge height
    // lets any number of lines be counted.
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap | Qt::AlignCenter, text);
    return r.size();
}

// Position and size are rounded separately, so a fractional layout can shift an edge by a pixel: x
// 10.5 becomes 11 and width 100.4 becomes 100.
void setGeom(QWidget *w, double x, double y, double width, double height) {
    w->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(width)), int(std::lround(height))));
}

}  // namespace

// ---- fading scroll ----

namespace {
// A strip that blends the rows into the page colour at one edge of the scrolling area; top_ tells
// which end of the gradient is solid.
class Fade : public QWidget {
public:
    // The strip lies over the rows, so it must let presses through to them.
    Fade(bool top, QWidget *parent) : QWidget(parent), top_(top) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor page = KaldroTheme::of(this).neutrals.surface;
        // The same colour with zero alpha, so that only the opacity changes along the strip and
        // not the hue.
        QColor clear = page;
        clear.setAlpha(0);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, top_ ? page : clear);
        g.setColorAt(1, top_ ? clear : page);
        p.fillRect(rect(), g);
    }

private:
    bool top_;
};
}  // namespace

// The strips are children of the scroll area itself and not of its content, so they stay at the
// edges while the rows move beneath them.
FadingScroll::FadingScroll(QWidget *parent)
    : QScrollArea(parent), topFade_(new Fade(true, this)), bottomFade_(new Fade(false, this)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The package's thin overlay bar, as every list of the till scrolls.
    kaldro::KaldroScrollBehavior::install(this, Qt::Vertical);
    topFade_->hide();
    bottomFade_->hide();
    // the flags change after the current pass, and only when they really change
    const auto later = [this] {
        // A burst of scroll bar signals leads to one check: the flag stays set until the queued
        // call has run. The timer is tied to this object, so it is dropped if the area is
        // destroyed first.
        if (checking_) return;
        checking_ = true;
        QTimer::singleShot(0, this, [this] {
            checking_ = false;
            check();
        });
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    // The range has to be watched as well as the value: a line added below the visible part
    // changes what is hidden there without moving the bar.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, later);
}

// The strip is 28 pixels as a share of the height, but at most 30 percent of it. A height of 560
// gives 0.05, thus 28 pixels; a height of 80 would give 0.35 and is held at 0.3, thus 24. Zero,
// negative or infinite heights give no strip, which also keeps the division valid.
double FadingScroll::fadeFraction(double height) {
    if (!std::isfinite(height) || height <= 0) return 0;
    return std::clamp(28 / height, 0.0, 0.3);
}

// Finds out whether content is hidden above or below the visible part and shows the matching
// strip. It is called from the queued check and from a resize, and returns early when neither
// answer has changed.
void FadingScroll::check() {
    const QScrollBar *bar = verticalScrollBar();
    const bool above = std::max(bar->value() - bar->minimum(), 0) > 0.5;
    const bool below = std::max(bar->maximum() - bar->value(), 0) > 0.5;
    if (above == above_ && below == below_) return;
    above_ = above;
    below_ = below;
    topFade_->setVisible(above_);
    bottomFade_->setVisible(below_);
    place();
}

// Geometry is taken from the viewport, in the coordinates of the scroll area, which is the parent
// of both strips.
void FadingScroll::place() {
    const QRect v = viewport()->geometry();
    const int fade = int(std::lround(v.height() * fadeFraction(v.height())));
    topFade_->setGeometry(v.x(), v.y(), v.width(), fade);
    // QRect::bottom() is the last row inside the rectangle, hence the 1: with y 0, height 560 and
    // a strip of 28 it starts at 559 + 1 - 28 = 532.
    bottomFade_->setGeometry(v.x(), v.bottom() + 1 - fade, v.width(), fade);
    // Without this the viewport could cover the strips, as siblings are drawn in stacking order.
    topFade_->raise();
    bottomFade_->raise();
}

void FadingScroll::resizeEvent(QResizeEvent *event) {
    // The base class goes first because it gives the viewport its new size, which place() reads.
    // place() is then called on its own, as check() skips it when the flags stay the same.
    QScrollArea::resizeEvent(event);
    place();
    check();
}

// ---- a line row ----

CartLineRow::CartLineRow(std::function<void(int, int)> onQuantity, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent), onQuantity_(std::move(onQuantity)), onSelect_(std::move(onSelect)) {
    // The size depends on v_.mode, read each time the style is worked out; setValues therefore
    // restyles this text and the details when the mode changes.
    title_ = new KaldroText(
        [this](const ThemeData &d) {
            return d.type.titleMedium.withSize(v_.mode == PosScreenMode::tablet ? 16 : 15)
                .withWeight(700)
                .withColor(d.kaldro.neutrals.ink);
        },
        this);
    title_->setWordWrap(true);
    details_ = new DotText(
        QString(),
        [this](const ThemeData &d) {
            return d.type.bodyMedium.withSize(v_.mode == PosScreenMode::tablet ? 14 : 13)
                .withWeight(600)
                .withColor(d.kaldro.attention.foreground);
        },
        this);
    noPrice_ = new NoAggregatorPrice(true, this);
    stepper_ = new KaldroQuantityStepper({.value = 1}, this);
    times_ =
        new KaldroText([](const ThemeData &d) { return d.type.titleSmall.withColor(d.kaldro.neutrals.ink); }, this);
    price_ = new KaldroText(
        [](const ThemeData &d) {
            return d.type.titleMedium.withSize(16).withWeight(700).withColor(d.kaldro.neutrals.ink);
        },
        this);
    price_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    perUnit_ = new KaldroText(
        [](const ThemeData &d) { return d.type.bodySmall.withSize(12).withColor(d.kaldro.neutrals.muted); }, this);
    perUnit_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Total and unit price joined in one text under the title. It replaces the two separate price
    // texts in the wide tablet shape and is hidden in the others.
    totalLine_ = new KaldroText(
        [](const ThemeData &d) {
            return d.type.bodyMedium.withSize(15).withWeight(700).withColor(d.kaldro.neutrals.muted);
        },
        this);
    setAttribute(Qt::WA_Hover);
}

// The price of one piece, given only when it says more than the total and is exact. A total of
// 270000 tiyn for 3 pieces gives 90000; 100000 for 3 leaves a remainder, so nothing is returned
// rather than a rounded price that does not multiply back to the total.
std::optional<Money> CartLineRow::unitPrice(const OrderItem &item) {
    if (item.quantity < 2) return std::nullopt;
    if (item.lineTotal.tiyn() % item.quantity != 0) return std::nullopt;
    return Money(item.lineTotal.tiyn() / item.quantity);
}

// Joins up to three lines: modifiers, components, comment. A modifier listed among the excluded
// names goes without the plus sign, so cheese added and onion excluded read "+ Cheese · Onion".
// Empty parts leave no blank line, and an item with none of them gives an empty string, which
// makes setValues hide the text.
QString CartLineRow::details(const OrderItem &item) {
    QStringList parts;
    QStringList modifiers;
    for (const QString &name : item.modifierNames)
        modifiers.append(item.excludedNames.contains(name) ? name : QStringLiteral("+ ") + name);
    if (!modifiers.isEmpty()) parts.append(modifiers.join(QStringLiteral(" \u00B7 ")));
    if (!item.componentNames.isEmpty()) parts.append(item.componentNames.join(QStringLiteral(" \u00B7 ")));
    if (item.comment && !item.comment->isEmpty()) parts.append(u'\u00AB' + *item.comment + u'\u00BB');
    return parts.join(u'\n');
}

// Rows are reused for other lines, so everything that depends on the line is set again here,
// including the object names that carry its index. The children get their texts and sizes before
// arrange, which measures them.
void CartLineRow::setValues(Values values) {
    // Compared before v_ is replaced; afterwards the old mode is lost.
    const bool restyle = values.mode != v_.mode;
    v_ = std::move(values);
    const QString n = QString::number(v_.index);
    setObjectName(QStringLiteral("cart-") + n);
    setAccessibleDescription(v_.selected ? QStringLiteral("selected") : QString());
    title_->setText(v_.item.title());
    const QString detail = details(v_.item);
    details_->setSourceText(detail);
    details_->setVisible(!detail.isEmpty());
    noPrice_->setVisible(v_.item.aggregatorPriceMissing);
    noPrice_->setObjectName(QStringLiteral("line-no-aggregator-price-") + n);
    // One of the two is shown, the stepper for a line that can be changed and the plain count
    // otherwise. arrange() picks by the same flag.
    stepper_->setVisible(v_.editable);
    times_->setVisible(!v_.editable);
    times_->setText(QStringLiteral("\u00D7 ") + QString::number(v_.item.quantity));
    // the keys name the line by its index, which the row may change
    const QList<KaldroStepButton *> steps = stepper_->findChildren<KaldroStepButton *>();
    // The first button found is taken as the one that lowers the quantity and the second as the
    // one that raises it. With any other number of buttons the names are left alone.
    if (steps.size() == 2) {
        steps[0]->setObjectName(QStringLiteral("dec-") + n);
        steps[1]->setObjectName(QStringLiteral("inc-") + n);
    }
    // The button size enters the size hint of the stepper, so it has to be set before the row is
    // arranged.
    const double button = v_.mode == PosScreenMode::tablet ? 52 : 32;
    for (auto *b : steps) b->setSize(button);
    stepper_->setValue(int(v_.item.quantity));
    // A line that can be edited but is not live keeps its stepper in view with no callback, so a
    // press on it reaches no cart line.
    if (v_.editable && v_.live) {
        const int index = v_.index;
        const int quantity = int(v_.item.quantity);
        stepper_->setOnChanged([this, index, quantity](int value) {
            // the row may be handed another line before the call comes back
            if (onQuantity_ && v_.index == index && v_.item.quantity == quantity) onQuantity_(index, value);
        });
    } else {
        stepper_->setOnChanged({});
    }
    const QString total = noBreak(v_.item.lineTotal.format());
    price_->setText(total);
    const std::optional<Money> unit = unitPrice(v_.item);
    // An empty text is the sign for arrange() that there is no unit price to place.
    perUnit_->setText(unit ? s().perUnit(noBreak(unit->format())) : QString());
    totalLine_->setText(unit ? total + QStringLiteral(" \u00B7 ") + perUnit_->text() : total);
    // The style functions cannot notice a new mode by themselves, and the heights measured below
    // depend on the font sizes.
    if (restyle) {
        title_->restyle();
        details_->restyle();
    }
    updateGeometry();
    // Called directly because new values often leave the row's size unchanged, and then no resize
    // event would come to place the children.
    arrange(width(), true);
    update();
}

// Chooses the arrangement from the mode and the width passed in, not from the present width, so a
// height can be asked for a width the row does not have yet. The limits grow with the interface
// scale: at 1.25 the wide tablet shape needs 375 pixels and the wide computer shape 425.
CartLineRow::Shape CartLineRow::shapeAt(int width) const {
    const double k = scaleOf(this);
    if (v_.mode == PosScreenMode::tablet && width >= 300 * k) return Shape::tabletWide;
    if (v_.mode == PosScreenMode::computer && width >= 340 * k) return Shape::computerWide;
    return Shape::narrow;
}

// Measures the row for a width and, with apply set, also moves and shows the children. Measuring
// must leave them untouched, so each setGeom, show and hide on this path depends on apply. The
// result includes the padding above and below.
int CartLineRow::arrange(int width, bool apply) const {
    const bool computer = v_.mode == PosScreenMode::computer;
    const double padV = computer ? 6 : 8;
    const double padH = computer ? 8 : 0;
    const double inner = std::max(1.0, width - 2 * padH);
    QWidget *quantity = v_.editable ? static_cast<QWidget *>(stepper_) : times_;
    const QSize q = quantity->sizeHint();
    // At least 84 wide, so the prices of rows with smaller amounts take equal columns and their
    // steppers line up.
    const double priceW =
        std::max<double>({84.0, double(price_->sizeHint().width()), double(perUnit_->sizeHint().width())});
    const bool unit = !perUnit_->text().isEmpty();

    // the title column: title, details, the no-price note
    const auto column = [&](double x, double y, double w, bool withTotal) {
        // Stacks the texts from y downwards and returns the height used. Each one is measured at
        // its final width because the texts wrap; hidden ones take no room.
        double yy = y;
        const int th = heightAt(title_, int(w));
        if (apply) setGeom(title_, x, yy, w, th);
        yy += th;
        // isVisibleTo asks whether the text would show if the row did. isVisible would be false
        // while the row is not on screen yet, and the height would come out too small.
        if (details_->isVisibleTo(this)) {
            const int dh = heightAt(details_, int(w));
            if (apply) setGeom(details_, x, yy + 2, w, dh);
            yy += dh + 2;
        }
        if (noPrice_->isVisibleTo(this)) {
            const QSize np = noPrice_->sizeHint();
            if (apply) setGeom(noPrice_, x, yy + 2, std::min<double>(w, np.width()), np.height());
            yy += np.height() + 2;
        }
        if (withTotal) {
            const int lh = heightAt(totalLine_, int(w));
            if (apply) setGeom(totalLine_, x, yy + 2, w, lh);
            yy += lh + 2;
        }
        return yy - y;
    };
    // Places the total with the unit price right under it. Both are single lines, so their size
    // hints are enough for the height.
    const auto priceColumn = [&](double x, double y, double w) {
        const int ph = price_->sizeHint().height();
        if (apply) setGeom(price_, x, y, w, ph);
        double h = ph;
        if (unit) {
            const int uh = perUnit_->sizeHint().height();
            if (apply) setGeom(perUnit_, x, y + ph, w, uh);
            h += uh;
        }
        return h;
    };

    double height = 0;
    switch (shapeAt(width)) {
        case Shape::tabletWide: {
            // The texts take what the quantity leaves: in a row 400 wide with a quantity of 150,
            // 400 - 8 - 150 = 242.
            const double w = inner - 8 - q.width();
            const double ch = column(padH, padV, w, true);
            const double rowH = std::max<double>(ch, q.height());
            if (apply) {
                // Centred against the texts when they are taller; otherwise rowH is the control's
                // own height and the offset is 0.
                setGeom(quantity, padH + inner - q.width(), padV + (rowH - q.height()) / 2, q.width(), q.height());
                price_->hide();
                perUnit_->hide();
                totalLine_->show();
            }
            height = rowH;
            break;
        }
        case Shape::computerWide: {
            // Texts, quantity and price side by side with gaps of 10. At width 500 the padding
            // leaves 484; with a quantity of 100 and a price of 84 the texts get 280, the quantity
            // starts at 298 and the price at 408.
            const double w = inner - 10 - q.width() - 10 - priceW;
            const double ch = column(padH, padV, w, false);
            const double rowH = std::max<double>(ch, q.height());
            if (apply) {
                totalLine_->hide();
                price_->show();
                perUnit_->setVisible(unit);
                setGeom(quantity, padH + w + 10, padV + (rowH - q.height()) / 2, q.width(), q.height());
            }
            const double ph = priceColumn(padH + inner - priceW, padV, priceW);
            height = std::max(rowH, ph);
            break;
        }
        case Shape::narrow: {
            // The price may take half the row at most, so a long amount cannot squeeze out the
            // title.
            const double pw = std::min(priceW, inner / 2);
            const double w = inner - 8 - pw;
            if (apply) {
                totalLine_->hide();
                price_->show();
                perUnit_->setVisible(unit);
            }
            const double ch = column(padH, padV, w, false);
            const double ph = priceColumn(padH + inner - pw, padV, pw);
            // The quantity goes on a line of its own, 6 pixels under whichever of the two columns
            // is taller.
            const double top = std::max(ch, ph) + 6;
            if (apply) setGeom(quantity, padH + inner - q.width(), padV + top, q.width(), q.height());
            height = top + q.height();
            break;
        }
    }
    // The cases count from padV down, so both paddings are added here, and the sum is rounded up
    // so that no fraction cuts off the last pixel row.
    return int(std::ceil(height + 2 * padV));
}

int CartLineRow::heightForWidth(int width) const { return arrange(width, false); }

QSize CartLineRow::sizeHint() const { return {320, heightForWidth(320)}; }

void CartLineRow::resizeEvent(QResizeEvent *) { arrange(width(), true); }

void CartLineRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KaldroTheme t = KaldroTheme::of(this);
    // The selection is drawn in computer mode only; a selected row in another mode keeps the plain
    // dividing line.
    if (v_.mode == PosScreenMode::computer && v_.selected) {
        paintBox(p, QRectF(rect()), t.palette.soft, 10,
                 {.width = 2, .color = t.isDark() ? t.palette.darkAccent : t.palette.color});
    } else {
        p.fillRect(QRectF(0, height() - 1, width(), 1), t.neutrals.line);
    }
}

void CartLineRow::mousePressEvent(QMouseEvent *event) {
    if (v_.selectable && onSelect_ && event->button() == Qt::LeftButton) {
        onSelect_(v_.index);
        event->accept();
        return;
    }
    // The base class ignores the press, so it travels on to the parent widget.
    QWidget::mousePressEvent(event);
}

// ---- order type ----

namespace {

// One order type as a painted tile, used on the tablet when all types have room. The fixed height
// of 56 is repeated in arrange() and heightForWidth() of the choice below, and the three must
// agree.
class TypeButton : public KaldroPressable {
public:
    TypeButton(QString label, QWidget *parent) : KaldroPressable(parent), label_(std::move(label)) {
        setBorderRadius(12);
        setMinimumHeight(56);
        setAccessibleName(label_);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }
    QSize sizeHint() const override { return {80, 56}; }

protected:
    void paintContent(QPainter &p) override {
        const KaldroTheme t = KaldroTheme::of(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selected_)
            paintBox(p, QRectF(rect()), t.neutrals.ink, 12);
        else
            paintBox(p, QRectF(rect()), t.neutrals.surface, 12, {.width = 1, .color = t.neutrals.strongLine});
        const TextStyle st = styled(this, 15, selected_ ? 800 : 700);
        p.setFont(st.font(scaleOf(this)));
        // The selected colour is tested first, so the type of an order that can no longer change
        // still stands out while the other tiles turn muted.
        p.setPen(selected_ ? t.neutrals.page : (isEnabled() ? t.neutrals.ink : t.neutrals.muted));
        p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextWordWrap, label_);
    }

private:
    QString label_;
    bool selected_ = false;
};

}  // namespace

// Holds two controls for the same choice, a segmented one and a row of tiles, and shows one of
// them at a time. Both report a pick through onPick_ and take the selection from setValues, so the
// choice shown follows the caller.
TypeChoice::TypeChoice(std::function<void(QString)> onPick, QWidget *parent)
    : QWidget(parent), onPick_(std::move(onPick)), segmented_(new KaldroSegmented({}, {}, {}, this)) {
    addKey(this, QStringLiteral("orderType"));
    segmented_->setExpand(true);
    segmented_->setOnChanged([this](const QVariant &value) {
        if (onPick_) onPick_(value.toString());
    });
}

// Measures each label in weight 800, the one of a selected tile, so that picking a type cannot
// make the row stop fitting. Three types in 420 pixels have (420 - 12) / 3 = 136 each, so the
// widest label may take 120.
bool TypeChoice::buttonsFit(const QWidget *context, const QStringList &types, double width) {
    // No types means no tiles, which also keeps the divisions by the count here and in arrange()
    // away from zero.
    if (types.isEmpty()) return false;
    double widest = 0;
    for (const QString &code : types)
        widest = std::max(widest, textWidth(context, s().cartType(code), styled(context, 15, 800)));
    const double room = (width - (types.size() - 1) * 6.0) / types.size();
    return widest + 16 <= room;
}

void TypeChoice::setValues(QStringList types, QString current, bool enabled, PosScreenMode mode) {
    // a language change names the types anew
    const bool rebuild = types != types_ || mode != mode_ || &s() != texts_;
    texts_ = &s();
    types_ = std::move(types);
    current_ = std::move(current);
    enabled_ = enabled;
    mode_ = mode;
    // The controls are made anew only when the types, the mode or the language have changed;
    // otherwise just the selection and the enabled state are updated on the existing ones.
    if (rebuild) {
        QList<KaldroSegment> segments;
        for (const QString &code : types_)
            segments.append({.value = code, .label = s().cartType(code), .key = QStringLiteral("type-") + code});
        segmented_->setSegments(segments);
        // A tile may be running the very press that led here, so it is deleted later from the
        // event loop, and hidden now so that it does not linger on screen.
        for (KaldroPressable *b : std::as_const(typeButtons_)) {
            b->hide();
            b->deleteLater();
        }
        typeButtons_.clear();
        // Other modes keep an empty list, which makes the loops over the tiles do nothing.
        if (mode_ == PosScreenMode::tablet) {
            for (const QString &code : types_) {
                auto *b = new TypeButton(s().cartType(code), this);
                b->setFocusPolicy(Qt::NoFocus);
                typeButtons_.append(b);
            }
        }
    }
    segmented_->setHeight(mode_ == PosScreenMode::computer ? 40 : 48);
    segmented_->setSelected(current_);
    segmented_->setEnabled(enabled_);
    for (int i = 0; i < typeButtons_.size(); ++i) {
        auto *b = static_cast<TypeButton *>(typeButtons_[i]);
        const QString code = types_[i];
        b->setSelected(code == current_);
        // While the choice is disabled the tile gets an empty handler, so a tap picks nothing.
        b->setOnTap(enabled_ ? std::function<void()>([this, code] {
            if (onPick_) onPick_(code);
        })
                             : std::function<void()>());
    }
    arrange();
    updateGeometry();
}

void TypeChoice::arrange() {
    // Decided again on each call, as the width may have changed. heightForWidth() makes the same
    // test, and the two must stay alike or the parent would reserve the wrong height.
    buttons_ = mode_ == PosScreenMode::tablet && buttonsFit(this, types_, width());
    segmented_->setVisible(!buttons_);
    for (int i = 0; i < typeButtons_.size(); ++i) {
        auto *b = typeButtons_[i];
        b->setVisible(buttons_);
        // the keys follow whichever control is shown
        if (buttons_) {
            // Both controls use the same keys, so those of the hidden one are blanked; a search by
            // name could otherwise find the control that is not on screen.
            for (auto *seg : segmented_->findChildren<KaldroPressable *>()) seg->setObjectName(QString());
            addKey(b, QStringLiteral("type-") + types_[i]);
        } else {
            b->setObjectName(QString());
        }
    }
    if (!buttons_) {
        QList<KaldroSegment> segments;
        for (const QString &code : types_)
            segments.append({.value = code, .label = s().cartType(code), .key = QStringLiteral("type-") + code});
        // A missing key on the first segment tells that the tiles were shown before and blanked
        // the names. The segments are then set again to get them back, and the selection with
        // them; in the usual case nothing is rebuilt.
        if (segmented_->findChild<KaldroPressable *>(QStringLiteral("type-") + types_.value(0)) == nullptr &&
            !types_.isEmpty()) {
            segmented_->setSegments(segments);
            segmented_->setSelected(current_);
        }
        setGeom(segmented_, 0, 0, width(), heightAt(segmented_, width()));
        return;
    }
    // The tiles share the width equally with gaps of 6: three in 420 pixels are 136 wide and start
    // at 0, 142 and 284.
    const double w = (width() - (typeButtons_.size() - 1) * 6.0) / typeButtons_.size();
    for (int i = 0; i < typeButtons_.size(); ++i) setGeom(typeButtons_[i], i * (w + 6), 0, w, 56);
}

int TypeChoice::heightForWidth(int width) const {
    if (mode_ == PosScreenMode::tablet && buttonsFit(this, types_, width)) return 56;
    return heightAt(segmented_, width);
}

QSize TypeChoice::sizeHint() const { return {300, heightForWidth(300)}; }

void TypeChoice::resizeEvent(QResizeEvent *) { arrange(); }

// ---- source ----

namespace {

// A frameless line edit inside a painted box, so that the border can follow the state of the
// field. The edit is handed out through the pointer given, while the box stays its owner.
class FieldBox : public KaldroBox {
public:
    explicit FieldBox(QLineEdit **edit, QWidget *parent = nullptr)
        : KaldroBox(
              [this](const ThemeData &d) {
                  const bool empty = field_ && field_->text().trimmed().isEmpty();
                  const bool focus = field_ && field_->hasFocus();
                  Border b = focus ? d.input.focusedBorder : d.input.enabledBorder;
                  // The empty state is tested last and wins over focus: an empty field keeps the
                  // attention border even while the cashier stands in it.
                  if (empty) b = {.width = 1.5, .color = d.kaldro.attention.foreground};
                  return Look{.fill = d.input.fill, .radius = d.input.radius, .border = b};
              },
              parent) {
        field_ = new QLineEdit(this);
        field_->setFrame(false);
        // The border is painted by the box, which does not repaint by itself when its child gains
        // or loses focus.
        field_->installEventFilter(this);
        connect(field_, &QLineEdit::textChanged, this, [this] { update(); });
        *edit = field_;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
        return KaldroBox::eventFilter(watched, event);
    }

private:
    QLineEdit *field_ = nullptr;
};

}  // namespace

// Choice of the order's source, with the source's own order number and a price banner below when
// it is not the till. The widgets are made once here; sync() fills them from the controller and
// decides which are visible.
OrderFrom::OrderFrom(PosController *controller, bool compact, QWidget *parent)
    : QWidget(parent), pos_(controller), compact_(compact) {
    choice_ = new KaldroSelectButton(
        s().orderFrom(), QString(), [this] { fireAndForget(pick()); }, this);
    addKey(choice_, QStringLiteral("orderFrom"));
    // A press on the button leaves the keyboard focus where it was.
    choice_->setFocusPolicy(Qt::NoFocus);
    numberBox_ = new FieldBox(&number_, this);
    numberLabel_ = new KaldroText([](const ThemeData &d) { return d.input.floatingLabel; }, numberBox_);
    numberLabel_->setWordWrap(true);
    number_->setParent(numberBox_);
    Column{.margins = Margins::symmetric(12, compact_ ? 4 : 8), .items = {numberLabel_, number_}}.attachTo(numberBox_);
    number_->setMaxLength(40);
    addKey(number_, QStringLiteral("aggregatorOrderNo"));
    // The base colour is made transparent so that the fill painted by the box shows through the
    // edit.
    followTheme(number_, [this] {
        const auto data = ThemeData::of(this);
        number_->setFont(data->type.titleMedium.withWeight(700).font(scaleOf(this)));
        QPalette p = number_->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, data->kaldro.neutrals.ink);
        number_->setPalette(p);
    });
    // the done key and leaving the field both save; an unchanged number sends nothing
    connect(number_, &QLineEdit::editingFinished, this, [this] { save(); });
    // Keeps the hint in step with the typing, without waiting for a save. The handler uses
    // required_, which is made just below, so the field must not be given a text before that.
    connect(number_, &QLineEdit::textChanged, this, [this] {
        required_->setVisible(hasAggregator_ && number_->text().trimmed().isEmpty());
        // The hint adds to the height, so the parent has to ask for it again.
        updateGeometry();
    });
    required_ = new KaldroText(
        s().aggregatorOrderNoRequired(),
        [](const ThemeData &d) {
            return d.type.bodySmall.withSize(12).withWeight(600).withColor(d.kaldro.attention.foreground);
        },
        this);
    required_->setWordWrap(true);
    addKey(required_, QStringLiteral("aggregatorOrderNoRequired"));
    banner_ = new KaldroBox(
        [](const ThemeData &d) {
            return KaldroBox::Look{.fill = d.kaldro.attention.background,
                                   .radius = 12,
                                   .border = {.width = 2, .color = d.kaldro.attention.foreground}};
        },
        this);
    addKey(banner_, QStringLiteral("aggregatorBanner"));
    bannerText_ = new KaldroText(
        [](const ThemeData &d) {
            return d.type.titleLarge.withSize(20).withWeight(800).withColor(d.kaldro.attention.foreground);
        },
        banner_);
    bannerText_->setWordWrap(true);
    Column{.margins = Margins::symmetric(14, 10), .items = {bannerText_}}.attachTo(banner_);
}

// Shown when there are sources to choose from, and also when the order already has one though the
// list is empty. Once an order exists it decides alone; the pending choice counts only before
// that.
bool OrderFrom::shownFor(const PosController &pos) {
    if (!pos.catalogue().aggregators().isEmpty()) return true;
    if (pos.order().current()) return pos.order().current()->aggregatorOrder.has_value();
    return pos.order().pendingAggregator().has_value();
}

// Nothing stands for the till itself. As in shownFor, an existing order is asked first and the
// pending choice only when there is none.
std::optional<QString> OrderFrom::chosenCode() const {
    if (pos_->order().current()) {
        if (pos_->order().current()->aggregatorOrder) return pos_->order().current()->aggregatorOrder->aggregator;
        return std::nullopt;
    }
    return pos_->order().pendingAggregator();
}

void OrderFrom::sync() {
    const std::optional<TillAggregator> chosen = pos_->catalogue().orderAggregatorInfo();
    // Set before anything else is updated, because the visibility, the layout and save() all
    // depend on it.
    hasAggregator_ = chosen.has_value();
    const QString tillEntry = s().till() + QStringLiteral(" \u00B7 ") + s().orderFromTillPrices();
    choice_->setLabel(s().orderFrom());
    required_->setText(s().aggregatorOrderNoRequired());
    choice_->setValue(chosen ? chosen->title : tillEntry);
    choice_->setEnabled(pos_->order().canChooseAggregator() && !pos_->busy());
    numberBox_->setVisible(hasAggregator_);
    banner_->setVisible(hasAggregator_);
    if (chosen) {
        numberLabel_->setText(s().aggregatorOrderNoLabel(chosen->code, chosen->title) + QStringLiteral(" *"));
        bannerText_->setText(s().aggregatorPrices(chosen->code, chosen->title));
        banner_->setAccessibleName(bannerText_->text() + QStringLiteral(". ") + s().aggregatorPricesHint());
    }
    // The number can be typed before an order exists and while it is a draft; after that the field
    // is locked.
    const bool editable = !pos_->order().current() || pos_->order().current()->isDraft();
    number_->setEnabled(editable);
    // follow the controller, but never overwrite what the cashier is typing
    const QString number = pos_->order().current()
                               ? (pos_->order().current()->aggregatorOrder
                                      ? pos_->order().current()->aggregatorOrder->aggregatorOrderNo.value_or(QString())
                                      : QString())
                               : pos_->order().aggregatorOrderNo().value_or(QString());
    // The controller's number is compared with the last one known here, not with the text. While
    // "A1" is unchanged in the controller, a half-typed "A12" survives each sync. If "B7" arrives
    // during typing, only lastNumber_ follows it, and on leaving the field save() finds "A12"
    // different and sends it.
    if (!lastNumber_ || *lastNumber_ != number) {
        lastNumber_ = number;
        if (!number_->hasFocus()) number_->setText(number);
    }
    required_->setVisible(hasAggregator_ && number_->text().trimmed().isEmpty());
    numberBox_->update();
    updateGeometry();
    // The visibility of the number, the hint and the banner may have changed with the width
    // unchanged, so the placing is done here without waiting for a resize.
    arrange(width(), true);
}

void OrderFrom::save() {
    if (!hasAggregator_) return;
    const QString typed = number_->text().trimmed();
    if (typed == lastNumber_.value_or(QString())) return;
    // Recorded before the call, since QLineEdit reports the end of editing on Enter and again when
    // focus leaves; the second report then finds nothing new. Should the controller still hold the
    // old number at the next sync, it counts as a change there and goes back into the field once
    // unfocused.
    lastNumber_ = typed;
    fireAndForget(guard(this, pos_->order().setAggregatorOrderNo(typed)));
}

// Offers the till and the listed sources in a dialog and stores the pick on the order. The
// controller is copied to a local and this widget is watched, because the widget may be gone when
// the dialog closes.
QCoro::Task<void> OrderFrom::pick() {
    const QPointer<OrderFrom> self(this);
    PosController *pos = pos_;
    struct Entry {
        QString value, text, key;
    };
    // The till is an entry with an empty value. That keeps it apart from a closed dialog, which
    // gives no value at all.
    QList<Entry> entries{{QString(), s().till() + QStringLiteral(" \u00B7 ") + s().orderFromTillPrices(),
                          QStringLiteral("orderFrom-till")}};
    for (const TillAggregator &a : pos->catalogue().aggregators())
        entries.append({a.code, a.title, QStringLiteral("orderFrom-") + a.code});
    const std::optional<TillAggregator> chosen = pos->catalogue().orderAggregatorInfo();
    // The order's source may be absent from the list; it is added then, so that one tile is always
    // marked as selected.
    if (chosen && std::none_of(entries.begin(), entries.end(), [&](const Entry &e) { return e.value == chosen->code; }))
        entries.append({chosen->code, chosen->title, QStringLiteral("orderFrom-") + chosen->code});
    const QString selected = chosen ? chosen->code : QString();
    RouteBuilder builder = [entries, selected](KaldroRoute *route) -> QWidget * {
        auto *body = new QWidget;
        std::vector<Item> tiles;
        for (const Entry &e : entries) {
            const QString value = e.value;
            auto *tile = new KaldroRadioTile(e.text, e.value == selected, [route, value] { route->pop(value); });
            addKey(tile, e.key);
            tiles.push_back(tile);
        }
        Column{.spacing = 6, .items = tiles}.attachTo(body);
        return new KaldroDialogFrame(
            {.title = s().orderFrom(), .body = body, .titleSize = 20, .onClose = [route] { route->pop(); }});
    };
    const std::optional<QString> picked = co_await showKaldroDialog<QString>(this, builder, true, 420);
    if (!self || !picked) co_return;
    const std::optional<QString> code = picked->isEmpty() ? std::nullopt : std::optional<QString>(*picked);
    // The present choice is read again after the dialog, and picking the one already set sends
    // nothing.
    if (code == self->chosenCode()) co_return;
    co_await guard(self.data(), pos->order().setOrderAggregator(code));
}

// Measures and, with apply set, places the parts from top to bottom: choice and number, the hint
// for a blank number, the banner. With a choice of 40, a stacked field of 50 and a hint of 16, the
// field starts at 50, the hint at 104 and the banner at 128.
int OrderFrom::arrange(int width, bool apply) const {
    const double k = scaleOf(this);
    const int choiceH = std::max(heightAt(choice_, width), compact_ ? 40 : 48);
    if (!hasAggregator_) {
        if (apply) setGeom(choice_, 0, 0, width, choiceH);
        return choiceH;
    }
    double y = 0;
    // side by side only while the chosen source still reads in full
    const bool side = width >= 360 * k && choice_->sizeHint().width() <= (width - 8) / 2.0;
    double fieldY, fieldX, fieldW;
    if (side) {
        const double w = (width - 8) / 2.0;
        fieldX = w + 8;
        fieldW = w;
        fieldY = 0;
        if (apply) setGeom(choice_, 0, 0, w, choiceH);
    } else {
        if (apply) setGeom(choice_, 0, 0, width, choiceH);
        fieldX = 0;
        fieldW = width;
        fieldY = choiceH + 10;
    }
    // Side by side the field is at least as tall as the choice; the choice is then stretched to
    // the field in turn.
    const int fieldH = std::max(heightAt(numberBox_, int(fieldW)), side ? choiceH : 0);
    if (apply) setGeom(numberBox_, fieldX, fieldY, fieldW, fieldH);
    // side by side, the two stand equally tall
    if (apply && side) setGeom(choice_, 0, 0, (width - 8) / 2.0, fieldH);
    y = fieldY + fieldH;
    // The same test for a blank number as the one that shows the hint, so no gap is left for a
    // hidden one.
    if (!number_->text().trimmed().isEmpty()) {
        y = std::max<double>(y, choiceH);
    } else {
        const int rh = heightAt(required_, int(fieldW));
        if (apply) setGeom(required_, fieldX, y + 4, fieldW, rh);
        y = std::max<double>(y + 4 + rh, choiceH);
    }
    const int bh = heightAt(banner_, width);
    if (apply) setGeom(banner_, 0, y + 8, width, bh);
    return int(std::ceil(y + 8 + bh));
}

int OrderFrom::heightForWidth(int width) const { return arrange(width, false); }
QSize OrderFrom::sizeHint() const { return {320, heightForWidth(320)}; }
void OrderFrom::resizeEvent(QResizeEvent *) { arrange(width(), true); }

// ---- action buttons ----

namespace {

TextStyle actionStyle(const QWidget *w) { return styled(w, 14, 600); }

// The text used for measuring widths only: two extra spaces after the shortcut stand for the edges
// of the key cap. The painted button draws the label and the cap separately.
QString actionText(const CartActionGrid::ActionText &a) {
    return a.shortcut ? a.label + u' ' + *a.shortcut + QStringLiteral("  ") : a.label;
}

// One action as a painted button with an optional icon and key cap. The grid decides on icons for
// all buttons together and hands the answer in with the action.
class ActionButton : public KaldroPressable {
public:
    explicit ActionButton(QWidget *parent)
        : KaldroPressable(parent), cap_(new KeyCap(QString(), false, false, true, this)) {
        setBorderRadius(12);
        setFocusPolicy(Qt::NoFocus);
        cap_->hide();
    }
    void setAction(const CartAction &action, PosScreenMode mode, bool icons) {
        action_ = action;
        mode_ = mode;
        icons_ = icons;
        setObjectName(action.id);
        setAccessibleName(action.label);
        cap_->setVisible(action.shortcut.has_value());
        if (action.shortcut) cap_->setLabel(*action.shortcut);
        setOnTap(action.press);
        update();
    }
    int heightFor(int width) const {
        const double minH = mode_ == PosScreenMode::computer ? 48 : 52;
        // What is left for the label: 8 pixels at each side, 18 for the icon with a gap of 8, and
        // the cap with a gap of 6. A button 160 wide with an icon and no cap leaves 160 - 16 - 26
        // = 118.
        const double textW = width - 16 - (icons_ ? 26 : 0) - (cap_->isVisible() ? cap_->sizeHint().width() + 6 : 0);
        const double h = measure(this, action_.label, actionStyle(this), textW).height() + 16;
        return int(std::ceil(std::max(minH, h)));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }

protected:
    void paintContent(QPainter &p) override {
        const KaldroTheme t = KaldroTheme::of(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = action_.active ? t.palette.soft : t.neutrals.surface;
        const QColor border = action_.active ? t.palette.soft : t.neutrals.strongLine;
        QColor ink = action_.active ? t.palette.onSoft : t.neutrals.ink;
        if (!isActive()) ink = t.neutrals.muted;
        paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fill, 12, {.width = 1, .color = border});
        const TextStyle st = actionStyle(this);
        const double capW = cap_->isVisible() ? cap_->sizeHint().width() + 6 : 0;
        const double iconW = icons_ && !action_.icon.isNull() ? 26 : 0;
        const double textW = std::max(1.0, width() - 16 - iconW - capW);
        const QSizeF ts = measure(this, action_.label, st, textW);
        const double total = iconW + std::min(ts.width(), textW) + capW;
        // Icon, label and cap are centred as one group. With width 160, an icon, a label of 60 and
        // no cap the group is 86 wide, so the icon starts at 37 and the label at 63.
        double x = (width() - total) / 2;
        if (iconW > 0) action_.icon.paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), ink);
        x += iconW;
        p.setFont(st.font(scaleOf(this)));
        p.setPen(ink);
        const double tw = std::min(ts.width(), textW);
        // One pixel more than measured, so that a rounding difference does not push the last word
        // to a new line.
        p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignCenter | Qt::TextWordWrap, action_.label);
        if (cap_->isVisible()) {
            const QSize cs = cap_->sizeHint();
            // The cap is a child widget, yet its place depends on the label's measured width, so
            // it is moved here along with the painting.
            cap_->setGeometry(int(x + tw + 6), (height() - cs.height()) / 2, cs.width(), cs.height());
        }
    }

private:
    CartAction action_;
    PosScreenMode mode_ = PosScreenMode::tablet;
    bool icons_ = false;
    KeyCap *cap_;
};

}  // namespace

// Finds how many buttons go side by side. In computer mode the whole text with its shortcut has to
// fit on one line, in three columns at most; on the tablet labels may wrap, so only the longest
// single word counts and all actions may share a row.
int CartActionGrid::actionColumns(const QWidget *context, PosScreenMode mode, double width,
                                  const QList<ActionText> &actions) {
    if (actions.isEmpty()) return 1;
    const TextStyle st = actionStyle(context);
    if (mode == PosScreenMode::computer) {
        double widest = 0;
        for (const ActionText &a : actions) widest = std::max(widest, textWidth(context, actionText(a), st));
        // At width 340 three columns have 108 each and allow a text of 86; two columns have 166
        // and allow 144.
        if (widest + 22 <= (width - 16) / 3) return 3;
        if (widest + 22 <= (width - 8) / 2) return 2;
        return 1;
    }
    double word = 0;
    for (const ActionText &a : actions)
        for (const QString &w : a.label.split(u' ', Qt::SkipEmptyParts))
            word = std::max(word, textWidth(context, w, st));
    // Tries the largest number first. Four actions in 340 pixels have 79 each, enough for a word
    // of 55; three columns have 108 and allow 84.
    for (int n = int(actions.size()); n >= 1; --n)
        if (word + 24 <= (width - (n - 1) * 8) / n) return n;
    // Even when the longest word is too wide for the full row, the answer must be at least 1,
    // because the callers divide by it.
    return 1;
}

// Icons are shown on all buttons or on none, depending on the widest text. Two columns in 340
// pixels have 166 each, so icons appear while that text takes 118 or less.
bool CartActionGrid::actionIcons(const QWidget *context, double width, int columns, const QList<ActionText> &actions) {
    double widest = 0;
    for (const ActionText &a : actions)
        widest = std::max(widest, textWidth(context, actionText(a), actionStyle(context)));
    return widest + 48 <= (width - (columns - 1) * 8) / columns;
}

CartActionGrid::CartActionGrid(QWidget *parent) : QWidget(parent) {}

// Buttons are kept and given new actions by position; only the difference in number is removed
// from the end or added. The contents themselves are set in arrange().
void CartActionGrid::setActions(QList<CartAction> actions, PosScreenMode mode) {
    actions_ = std::move(actions);
    mode_ = mode;
    while (buttons_.size() > actions_.size()) {
        // the button may be in the middle of the press that changed the actions
        KaldroPressable *b = buttons_.takeLast();
        b->hide();
        b->deleteLater();
    }
    while (buttons_.size() < actions_.size()) {
        auto *b = new ActionButton(this);
        // A child made after its parent is on screen stays hidden until it is shown.
        b->show();
        buttons_.append(b);
    }
    arrange(width(), true);
    updateGeometry();
}

// Measures the grid and, with apply set, also fills and places the buttons. A plain measurement
// reads the actions the buttons already hold, so setActions() has to apply once before a height is
// asked for.
int CartActionGrid::arrange(int width, bool apply) {
    QList<ActionText> texts;
    for (const CartAction &a : actions_) texts.append({a.label, a.shortcut});
    const int columns = actionColumns(this, mode_, width, texts);
    const bool icons = actionIcons(this, width, columns, texts);
    if (apply) {
        columns_ = columns;
        icons_ = icons;
        // Done before the rows are measured, since heightFor() works on the action, mode and icon
        // flag stored in the button.
        for (int i = 0; i < actions_.size(); ++i)
            static_cast<ActionButton *>(buttons_[i])->setAction(actions_[i], mode_, icons);
    }
    const double cell = (width - (columns - 1) * 8.0) / columns;
    double y = 0;
    for (int row = 0; row * columns < actions_.size(); ++row) {
        // A row is as tall as its tallest button, so a label that wraps raises its neighbours with
        // it.
        int rowH = 0;
        for (int c = 0; c < columns && row * columns + c < actions_.size(); ++c)
            rowH = std::max(rowH, static_cast<ActionButton *>(buttons_[row * columns + c])->heightFor(int(cell)));
        if (apply)
            for (int c = 0; c < columns && row * columns + c < actions_.size(); ++c)
                setGeom(buttons_[row * columns + c], c * (cell + 8), y, cell, rowH);
        y += rowH + 8;
    }
    // Takes off the gap counted after the last row: five actions in three columns with rows of 48
    // bring y to 112 and the height to 104. Without actions there is no such gap, so the height is
    // 0.
    return actions_.isEmpty() ? 0 : int(y - 8);
}

int CartActionGrid::heightForWidth(int width) const {
    // The cast is sound because arrange() writes to members and buttons only when apply is set.
    return const_cast<CartActionGrid *>(this)->arrange(width, false);
}
QSize CartActionGrid::sizeHint() const { return {320, heightForWidth(320)}; }
void CartActionGrid::resizeEvent(QResizeEvent *) { arrange(width(), true); }

// ---- send and pay ----

namespace {

TextStyle payStyle(const QWidget *w, PosScreenMode mode) {
    return mode == PosScreenMode::tablet ? styled(w, 16, 800) : styled(w, 15, 700);
}
TextStyle subStyle(const QWidget *w) { return styled(w, 12, 500); }

// Half of the send and pay pair: a title with a key cap beside it and a subtitle below. Style,
// padding and filling come from the pair, as the same button can hold either role.
class PairButton : public KaldroPressable {
public:
    explicit PairButton(QWidget *parent)
        : KaldroPressable(parent), cap_(new KeyCap(QString(), false, false, true, this)) {
        setBorderRadius(14);
        setFocusPolicy(Qt::NoFocus);
        cap_->hide();
    }
    void set(const CartPayPair::Label &label, bool filled, PosScreenMode mode, TextStyle title, double padH,
             std::function<void()> press) {
        label_ = label;
        filled_ = filled;
        mode_ = mode;
        title_ = title;
        padH_ = padH;
        cap_->setVisible(label.keyCap.has_value());
        if (label.keyCap) cap_->setLabel(*label.keyCap);
        cap_->setSurroundingColor(std::nullopt);
        setAccessibleName(label.subtitle ? label.title + QStringLiteral(", ") + *label.subtitle : label.title);
        setOnTap(std::move(press));
        update();
    }
    QString title() const { return label_.title; }
    // The width in which the title and its key cap stand on one line.
    int oneLineWidth() const {
        // With a title of 90, a cap of 24 and a padding of 8 the width is 90 + 32 + 16 and one
        // spare pixel, 139.
        const double cap = cap_->isVisible() ? cap_->sizeHint().width() + 8 : 0;
        return int(std::ceil(textWidth(this, label_.title, title_) + cap + 2 * padH_)) + 1;
    }
    int heightFor(int width) const {
        const double minH = mode_ == PosScreenMode::tablet ? 64 : 52;
        // The cap takes room from the title only; the subtitle below has the full width between
        // the paddings. A title of 20 and a subtitle of 15 need 51 with the margins, so on the
        // tablet the minimum of 64 applies.
        const double w = width - 2 * padH_ - (cap_->isVisible() ? cap_->sizeHint().width() + 8 : 0);
        double h = measure(this, label_.title, title_, w).height();
        if (label_.subtitle) h += measure(this, *label_.subtitle, subStyle(this), width - 2 * padH_).height();
        return int(std::ceil(std::max(minH, h + 16)));
    }

protected:
    void paintContent(QPainter &p) override {
        const KaldroTheme t = KaldroTheme::of(this);
        const auto data = ThemeData::of(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = filled_ ? t.action() : t.neutrals.surface;
        QColor ink = filled_ ? t.onAction() : t.neutrals.ink;
        if (!isActive()) {
            fill = filled_ ? data->filledButton.disabledBackground : t.neutrals.surface;
            ink = filled_ ? data->filledButton.disabledForeground : t.neutrals.muted;
        }
        paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fill, 14,
                 filled_ ? Border{} : Border{.width = 1, .color = t.neutrals.strongLine});
        const double capW = cap_->isVisible() ? cap_->sizeHint().width() + 8 : 0;
        const double w = width() - 2 * padH_;
        const QSizeF ts = measure(this, label_.title, title_, w - capW);
        const QSizeF ss = label_.subtitle ? measure(this, *label_.subtitle, subStyle(this), w) : QSizeF(0, 0);
        // Title and subtitle are centred as one block, and the cap is then centred on the title's
        // height, not the button's.
        const double top = (height() - ts.height() - ss.height()) / 2;
        const double tx = (width() - ts.width() - capW) / 2;
        p.setPen(ink);
        p.setFont(title_.font(scaleOf(this)));
        p.drawText(QRectF(tx, top, ts.width() + 1, ts.height()), Qt::AlignCenter | Qt::TextWordWrap, label_.title);
        if (cap_->isVisible()) {
            const QSize cs = cap_->sizeHint();
            cap_->setGeometry(int(tx + ts.width() + 8), int(top + (ts.height() - cs.height()) / 2), cs.width(),
                              cs.height());
        }
        if (label_.subtitle) {
            p.setFont(subStyle(this).font(scaleOf(this)));
            p.drawText(QRectF(padH_, top + ts.height(), w, ss.height()), Qt::AlignCenter | Qt::TextWordWrap,
                       *label_.subtitle);
        }
    }

private:
    CartPayPair::Label label_;
    bool filled_ = false;
    PosScreenMode mode_ = PosScreenMode::tablet;
    TextStyle title_;
    double padH_ = 8;
    KeyCap *cap_;
};

}  // namespace

CartPayPair::CartPayPair(QWidget *parent)
    : QWidget(parent), first_(new PairButton(this)), second_(new PairButton(this)) {
    // what the cashier presses next is never under a note
    KaldroNoteBar::keepClear(this);
}

// A fixed sample amount is measured, not the real total, so the buttons do not jump between side
// by side and stacked as the order grows.
double CartPayPair::paySampleWidth(const QWidget *context, PosScreenMode mode) {
    return textWidth(context, s().payAmount(QStringLiteral("10\u00A0280\u00A0\u20B8")), payStyle(context, mode));
}

double CartPayPair::sendLabelWidth(const QWidget *context, const Label &send) {
    // The same size and weight that setValues() gives the send title; the two have to change
    // together or the width would be wrong.
    double w = textWidth(context, send.title, styled(context, 15, 700));
    if (send.subtitle) w = std::max(w, textWidth(context, *send.subtitle, subStyle(context)));
    return w;
}

void CartPayPair::setValues(Values values) {
    v_ = std::move(values);
    auto *first = static_cast<PairButton *>(first_);
    auto *second = static_cast<PairButton *>(second_);
    const bool tablet = v_.mode == PosScreenMode::tablet;
    const TextStyle sendStyle = styled(this, 15, 700);
    // A paid order leaves sending as the main step, so send moves to the second, filled button and
    // the first becomes a label with no handler. Otherwise send is first and outlined, and pay is
    // the filled one.
    if (v_.paidInFull) {
        first->set({s().paidLabel(), std::nullopt, std::nullopt}, false, v_.mode, sendStyle, tablet ? 16 : 8, {});
        second->set(v_.send, true, v_.mode, sendStyle, tablet ? 16 : 8,
                    v_.enabled ? v_.onSend : std::function<void()>());
        // The names follow the role and not the position, so a search for "send" finds the right
        // button in both cases.
        first->setObjectName(QStringLiteral("pay"));
        second->setObjectName(QStringLiteral("send"));
    } else {
        // With enabled off both handlers are empty, while the labels remain.
        first->set(v_.send, false, v_.mode, sendStyle, tablet ? 16 : 8,
                   v_.enabled ? v_.onSend : std::function<void()>());
        second->set(v_.pay, true, v_.mode, payStyle(this, v_.mode), tablet ? 16 : 8,
                    v_.enabled ? v_.onPay : std::function<void()>());
        first->setObjectName(QStringLiteral("send"));
        second->setObjectName(QStringLiteral("pay"));
    }
    arrange(width(), true);
    updateGeometry();
}

// Decides between side by side and stacked, and returns the height needed. The decision rests on
// the sample amount, so an unusually long total wraps inside its button and leaves the arrangement
// alone.
int CartPayPair::arrange(int width, bool apply) {
    auto *first = static_cast<PairButton *>(first_);
    auto *second = static_cast<PairButton *>(second_);
    const double sample = paySampleWidth(this, v_.mode);
    bool stacked;
    double firstShare = 100, secondShare = 135;
    if (v_.mode == PosScreenMode::tablet) {
        // With a sample of 150 and a send label of 80 the buttons need 182 and 128, so with the
        // gap they stand side by side from a width of 320.
        const double p = sample + 32;
        const double sw = sendLabelWidth(this, v_.send) + 48;
        stacked = p + sw + 10 > width;
        // The shares are the real widths here: in 360 pixels send gets the 128 it needs and pay
        // the remaining 222.
        firstShare = std::round(sw);
        secondShare = std::round(width - 10 - sw);
    } else {
        // Outside the tablet both buttons are reckoned at the pay button's need: a sample of 150
        // asks for 198 * 2 + 10 = 406.
        stacked = (sample + 48) * 2 + 10 > width;
    }
    if (apply) stacked_ = stacked;
    if (stacked) {
        const int h2 = second->heightFor(width);
        const int h1 = first->heightFor(width);
        if (apply) {
            // Stacked, the second button goes on top, so the filled main step comes first.
            setGeom(second, 0, 0, width, h2);
            setGeom(first, 0, h2 + 8, width, h1);
        }
        return h2 + 8 + h1;
    }
    const double room = width - 10;
    // Outside the tablet the fixed shares 100 and 135 apply: a room of 470 splits into 200 and
    // 270.
    double w1 = room * firstShare / std::max(1.0, firstShare + secondShare);
    // a send title longer than its share (the ready mark beside its key cap) takes the width it needs
    // on one line, while the pay button keeps room for its sample amount
    if (v_.mode != PosScreenMode::tablet)
        w1 = std::max(w1, std::min<double>(first->oneLineWidth(), room - (sample + 48)));
    const double w2 = room - w1;
    // Both get the height of the taller one, measured at their final widths because titles may
    // wrap.
    const int h = std::max(first->heightFor(int(w1)), second->heightFor(int(w2)));
    if (apply) {
        setGeom(first, 0, 0, w1, h);
        setGeom(second, w1 + 10, 0, w2, h);
    }
    return h;
}

// Without apply, arrange() leaves stacked_ and the buttons as they are, so the cast does not
// change the object.
int CartPayPair::heightForWidth(int width) const { return const_cast<CartPayPair *>(this)->arrange(width, false); }
QSize CartPayPair::sizeHint() const { return {320, heightForWidth(320)}; }
void CartPayPair::resizeEvent(QResizeEvent *) { arrange(width(), true); }

}  // namespace tolvu
