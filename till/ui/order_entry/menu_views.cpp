#include "till/ui/order_entry/menu_views.h"

#include "till/i18n/strings.h"
#include "till/models/dish_choice.h"
#include "till/models/menu_search.h"
#include "till/ui/order_entry/menu_views_paint.h"
#include "till/ui/order_entry/menu_views_text.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/themed.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace tolvu {

using kaldro::KaldroTheme;
using kaldro::TextStyle;
using namespace kaldro::layouting;

// ---------------------------------------------------------------------------------------------
// What the menu shows

MenuView::MenuView(Menu menu, const QStringList &popularIds, std::optional<QString> chosenSection, QString searchText,
                   bool stopOnly)
    : menu_(std::move(menu)), chosen_(std::move(chosenSection)), search_(std::move(searchText)), stopOnly_(stopOnly) {
    if (popularIds.isEmpty()) return;
    // A product listed under two categories is the later one's. Only the popular ids are
    // hashed: the view is made anew on every change of the screen.
    QHash<QString, MenuProductRef> byId;
    byId.reserve(popularIds.size());
    for (const QString &id : popularIds) byId.insert(id, nullptr);
    for (const MenuCategory &category : menu_.categories())
        for (const MenuProductRef &product : category.products)
            if (const auto found = byId.find(product->id); found != byId.end()) *found = product;
    for (const QString &id : popularIds)
        if (const MenuProductRef &found = byId.value(id)) popular_.append(found);
}

bool MenuView::searching() const { return !search_.trimmed().isEmpty(); }

QList<MenuSection> MenuView::sections(const Strings &texts) const {
    QList<MenuSection> out;
    if (!popular_.isEmpty()) out.append({popularId(), texts.popular()});
    for (const MenuCategory &category : menu_.categories()) out.append({category.id, category.name});
    return out;
}

std::optional<QString> MenuView::current() const {
    const bool popular = !popular_.isEmpty();
    const auto &categories = menu_.categories();
    if (!popular && categories.isEmpty()) return std::nullopt;
    if (chosen_) {
        if (popular && *chosen_ == popularId()) return chosen_;
        for (const MenuCategory &category : categories)
            if (category.id == *chosen_) return chosen_;
    }
    if (popular) return popularId();
    return categories.first().id;
}

QList<MenuProductRef> MenuView::products() const {
    if (searching()) return searchMenu(menu_, search_);
    if (stopOnly_) {
        QList<MenuProductRef> out;
        for (const MenuCategory &category : menu_.categories())
            for (const MenuProductRef &product : category.products)
                if (std::any_of(product->variants.cbegin(), product->variants.cend(),
                                [](const MenuVariant &v) { return v.stopListed(); }))
                    out.append(product);
        return out;
    }
    const std::optional<QString> shown = current();
    if (!shown) return {};
    if (*shown == popularId() && !popular_.isEmpty()) return popular_;
    for (const MenuCategory &category : menu_.categories())
        if (category.id == *shown) return category.products;
    return {};
}

QList<const MenuVariant *> MenuView::stopped() const {
    QList<const MenuVariant *> out;
    for (const MenuCategory &category : menu_.categories())
        for (const MenuProductRef &product : category.products)
            for (const MenuVariant &variant : product->variants)
                if (variant.stopListed()) out.append(&variant);
    return out;
}

std::optional<QString> MenuView::marked() const {
    if (searching() || stopOnly_) return std::nullopt;
    return current();
}

std::optional<QString> dishNote(const MenuProduct &product, const Strings &texts) {
    if (product.availableFromText) return product.availableFromText;
    const auto &variants = product.variants;
    if (variants.empty()) return std::nullopt;
    const auto all = [&](auto test) { return std::all_of(variants.cbegin(), variants.cend(), test); };
    if (all([](const MenuVariant &v) { return v.notListedAt.has_value(); })) return variants.front().notListedAt;
    if (all([](const MenuVariant &v) { return v.stopListed(); }))
        return variants.front().stopReason.value_or(texts.inStopList());
    if (all([](const MenuVariant &v) { return !v.sellable; })) return texts.notForSale();
    return std::nullopt;
}

TextStyle fitWords(const QString &text, const TextStyle &style, double maxWidth, double textScale) {
    if (style.size <= 0 || !std::isfinite(maxWidth)) return style;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QFontMetricsF metrics(style.font(textScale));
    double widest = 0;
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    if (widest <= maxWidth) return style;
    const double size = std::clamp(std::floor(style.size * maxWidth / widest), std::min(11.0, style.size), style.size);
    return style.withSize(size);
}

// ---------------------------------------------------------------------------------------------
// Small pieces

namespace {

double scaleOf(const QWidget *widget) { return kaldro::uiScale(widget); }

TextStyle styled(double size, int weight, double height = 1.2) {
    TextStyle style;
    style.size = size;
    style.weight = weight;
    style.height = height;
    return style.tracked();
}

// The font of styled(size, weight) at a text scale, made once: a paint asks for it many times.
// A deque, as a font handed out stays where it is while others are added.
const QFont &fontOf(double size, int weight, double scale) {
    struct Made {
        double size;
        int weight;
        double scale;
        QFont font;
    };
    static std::deque<Made> made;
    for (const Made &m : std::as_const(made))
        if (m.size == size && m.weight == weight && m.scale == scale) return m.font;
    made.push_back({size, weight, scale, styled(size, weight).font(scale)});
    return made.back().font;
}

// styled(size, weight, height).lineHeight(scale), without making the style.
double lineHeightOf(double size, double height, double scale) { return size * scale * height; }

// The kinds of face drawn from images, so that two kinds never share one.
constexpr quint32 kTileFace = 1, kPriceFace = 2, kTileTitleFace = 3, kTileSizeFace = 4;

// A widget's accessible name, told only when it changes: each change is announced.
void nameWidget(QWidget *widget, const QString &name) {
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

bool anySellable(const MenuProduct &product) {
    return std::any_of(product.variants.cbegin(), product.variants.cend(), [](const MenuVariant &v) { return v.sellable; });
}
bool anyStopped(const MenuProduct &product) {
    return std::any_of(product.variants.cbegin(), product.variants.cend(),
                       [](const MenuVariant &v) { return v.stopListed(); });
}
bool allStopped(const MenuProduct &product) {
    return std::all_of(product.variants.cbegin(), product.variants.cend(),
                       [](const MenuVariant &v) { return v.stopListed(); });
}
bool anyPriceMissing(const MenuProduct &product) {
    return std::any_of(product.variants.cbegin(), product.variants.cend(),
                       [](const MenuVariant &v) { return v.priceMissing; });
}

// Whether two reads of a product look and act alike on a tile or a row: a menu swap keeps the
// widgets of such products and hands them the new product.
bool sameOnScreen(const MenuProduct &a, const MenuProduct &b) {
    if (&a == &b) return true;
    if (a.id != b.id || a.name != b.name || a.availableFromText != b.availableFromText ||
        a.variants.size() != b.variants.size())
        return false;
    return std::equal(a.variants.cbegin(), a.variants.cend(), b.variants.cbegin(), [](const MenuVariant &x, const MenuVariant &y) {
        return x.id == y.id && x.name == y.name && x.sizeLabel == y.sizeLabel && x.price == y.price &&
               x.availability == y.availability && x.sellable == y.sellable && x.stopReason == y.stopReason &&
               x.priceMissing == y.priceMissing && x.notListedAt == y.notListedAt;
    });
}

// The same products in the same order, each alike on screen.
bool sameOnScreen(const QList<MenuProductRef> &a, const QList<MenuProductRef> &b) {
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const MenuProductRef &x, const MenuProductRef &y) {
               return sameOnScreen(*x, *y);
           });
}

// Out of sight and gone once the event that led here has been handled (it may be a tap on it).
void letGo(QWidget *widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Widgets left over are kept for later, parked, while the pool holds fewer than `most`.
template <typename Widget, typename Park>
void keepOrLetGo(const QList<Widget *> &left, QList<Widget *> &pool, int most, Park park) {
    for (Widget *widget : left) {
        if (pool.size() < most) {
            park(widget);
            pool.append(widget);
        } else {
            letGo(widget);
        }
    }
}

// Takes out of `made` the widgets of the dishes no longer among `products`.
template <typename Widget>
QList<Widget *> takeLeaving(QHash<QString, Widget *> &made, const QList<MenuProductRef> &products) {
    QList<Widget *> out;
    if (made.isEmpty()) return out;
    QSet<QString> leaving(made.keyBegin(), made.keyEnd());
    for (const MenuProductRef &product : products)
        if (leaving.remove(product->id) && leaving.isEmpty()) break;
    for (const QString &id : std::as_const(leaving)) out.append(made.take(id));
    return out;
}

QString priceText(const MenuVariant &variant) {
    return variant.price ? variant.price->format() : Strings::of().priceUnknown();
}

// The key of a dish's note: when it is sold later or when it is stopped.
QString noteKey(const MenuProduct &product, const MenuVariant &variant) {
    return (product.availableFromText ? QStringLiteral("unavailable-") : QStringLiteral("stop-")) + variant.id;
}

kaldro::KaldroIcon errorOutlineIcon() {
    return kaldro::KaldroIcon::fromPath(
        "M11 15h2v2h-2zm0-8h2v6h-2zm.99-5C6.47 2 2 6.48 2 12s4.47 10 9.99 10C17.52 22 22 17.52 22 12S17.52 2 11.99 "
        "2zM12 20c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8z");
}

// A text in a style of the menu views whose colour follows a rule of the moment.
kaldro::KaldroText *label(const QString &text, TextStyle style, std::function<QColor(const KaldroTheme &)> colour,
                          QWidget *parent) {
    auto *out = new kaldro::KaldroText(
        text,
        [style, colour = std::move(colour)](const kaldro::ThemeData &data) { return style.withColor(colour(data.kaldro)); },
        parent);
    out->setWordWrap(true);
    return out;
}

QColor inkOr(const KaldroTheme &theme, bool normal) { return normal ? theme.neutrals.ink : theme.neutrals.muted; }

// The dish's note under its title, or the no-aggregator-price notice, or nothing.
QWidget *noteFor(const MenuProduct &product, const MenuVariant &keyVariant, double size, int weight, bool problem,
                 QWidget *parent) {
    if (const auto note = dishNote(product, Strings::of())) {
        auto *text = label(*note, styled(size, weight),
                           [problem](const KaldroTheme &t) { return problem ? t.problem.foreground : t.neutrals.muted; },
                           parent);
        text->setObjectName(noteKey(product, keyVariant));
        return text;
    }
    if (anyPriceMissing(product)) {
        auto *notice = new NoAggregatorPrice(false, parent);
        notice->setObjectName(QStringLiteral("no-aggregator-price-") + product.id);
        return notice;
    }
    return nullptr;
}

}  // namespace

NoAggregatorPrice::NoAggregatorPrice(bool longForm, QWidget *parent) : QWidget(parent), longForm_(longForm) {
    kaldro::followTexts(this, [this] {
        updateGeometry();
        update();
    });
}

QString NoAggregatorPrice::text() const {
    return longForm_ ? Strings::of().noAggregatorPriceLong() : Strings::of().noAggregatorPrice();
}

QFont NoAggregatorPrice::font() const { return styled(12, 600).font(scaleOf(this)); }

QSize NoAggregatorPrice::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(14 + 4 + metrics.horizontalAdvance(text()))), int(std::ceil(std::max(14.0, metrics.height())))};
}

void NoAggregatorPrice::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = KaldroTheme::of(this).attention.foreground;
    const double iconTop = (height() - 14) / 2.0;
    errorOutlineIcon().paint(painter, QRectF(0, iconTop, 14, 14), colour);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width() - 18));
}

// ---------------------------------------------------------------------------------------------
// Sections

class MenuSectionButton : public kaldro::KaldroPressable {
public:
    MenuSectionButton(MenuSection section, double minHeight, QWidget *parent)
        : KaldroPressable(parent), section_(std::move(section)), minHeight_(minHeight) {
        setObjectName(QStringLiteral("category-") + section_.id);
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(tall() ? 12 : 10);
        setAccessibleName(section_.label);
        kaldro::followTheme(this, [this] {
            chipHint_ = {};
            updateGeometry();
        });
    }

    bool tall() const { return minHeight_ >= 56; }
    void setLabel(const QString &text) {
        if (section_.label == text) return;
        section_.label = text;
        setAccessibleName(text);
        chipHint_ = {};
        updateGeometry();
        update();
    }
    void setMarked(bool marked) {
        if (marked_ == marked) return;
        marked_ = marked;
        update();
    }
    bool marked() const { return marked_; }

    QSize sizeHint() const override {
        if (tall()) return {120, heightForWidth(120)};
        // Asked for every chip whenever the screen syncs: measured once per label and theme.
        if (!chipHint_.isValid()) {
            const QFontMetricsF metrics(chipFont());
            chipHint_ = {int(std::ceil(metrics.horizontalAdvance(section_.label) + 2 * 14)), int(minHeight_)};
        }
        return chipHint_;
    }
    QSize minimumSizeHint() const override { return {48, int(minHeight_)}; }
    bool hasHeightForWidth() const override { return tall(); }
    int heightForWidth(int width) const override {
        if (!tall()) return int(minHeight_);
        const QFont font = tallStyle(width).font(scaleOf(this));
        const QRectF box = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1, width - 24), 10000),
                                                            Qt::TextWordWrap, section_.label);
        return std::max(int(minHeight_), int(std::ceil(box.height() + 2 * 10)));
    }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = marked_ ? theme.action() : (tall() ? QColor(Qt::transparent) : theme.neutrals.surface);
        painter.setPen(tall() || marked_ ? QPen(Qt::NoPen) : QPen(theme.neutrals.strongLine, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, borderRadius(), borderRadius());
        painter.setPen(marked_ ? theme.onAction() : theme.neutrals.ink);
        if (tall()) {
            painter.setFont(tallStyle(width()).font(scaleOf(this)));
            painter.drawText(QRectF(12, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                             section_.label);
        } else {
            painter.setFont(chipFont());
            painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, section_.label);
        }
    }

private:
    TextStyle tallStyle(int width) const {
        return fitWords(section_.label, styled(15, 700), std::max(0, width - 24), scaleOf(this));
    }
    QFont chipFont() const { return styled(14, 700).font(scaleOf(this)); }

    MenuSection section_;
    double minHeight_;
    bool marked_ = false;
    mutable QSize chipHint_;
};

namespace {

// Makes the buttons anew when the sections changed, else only renames and re-marks them.
template <typename Place>
void reconcileSections(const MenuView &view, QList<MenuSection> &shown, QList<MenuSectionButton *> &buttons,
                       double minHeight, QWidget *parent, const std::function<void(QString)> *pick, Place place) {
    const QList<MenuSection> sections = view.sections(Strings::of());
    const auto sameIds = [&] {
        if (sections.size() != shown.size()) return false;
        for (qsizetype i = 0; i < sections.size(); ++i)
            if (sections[i].id != shown[i].id) return false;
        return true;
    }();
    if (!sameIds) {
        for (MenuSectionButton *button : std::as_const(buttons)) {
            button->hide();
            button->setParent(nullptr);
            button->deleteLater();
        }
        buttons.clear();
        for (qsizetype i = 0; i < sections.size(); ++i) {
            auto *button = new MenuSectionButton(sections[i], minHeight, parent);
            const QString id = sections[i].id;
            button->setOnTap([pick, id] {
                if (*pick) (*pick)(id);
            });
            buttons.append(button);
            place(button, i);
        }
    } else {
        for (qsizetype i = 0; i < sections.size(); ++i) buttons[i]->setLabel(sections[i].label);
    }
    shown = sections;
    const std::optional<QString> marked = view.marked();
    for (qsizetype i = 0; i < sections.size(); ++i) buttons[i]->setMarked(marked && *marked == sections[i].id);
}

}  // namespace

CategoryColumn::CategoryColumn(QWidget *parent) : QScrollArea(parent), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    Column{.spacing = 6, .margins = Margins::all(8), .items = {Stretch{0}}}.attachTo(content_);
    setWidget(content_);
}

void CategoryColumn::setView(const MenuView &view, std::function<void(QString)> pick) {
    pick_ = std::move(pick);
    auto *column = static_cast<QBoxLayout *>(content_->layout());
    reconcileSections(view, sections_, buttons_, 60, content_, &pick_,
                      [column](MenuSectionButton *button, qsizetype i) { column->insertWidget(int(i), button); });
}

CategoryChips::CategoryChips(QWidget *parent) : QWidget(parent), flow_(new kaldro::KaldroFlowLayout(this, 6, 6)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void CategoryChips::setView(const MenuView &view, std::function<void(QString)> pick) {
    pick_ = std::move(pick);
    reconcileSections(view, sections_, buttons_, 36, this, &pick_, [this](MenuSectionButton *button, qsizetype) {
        // Chips keep their order, and the trailing widget stays last.
        const int at = trailing_ ? flow_->indexOf(trailing_) : flow_->count();
        flow_->insertWidget(at < 0 ? flow_->count() : at, button);
    });
}

void CategoryChips::setTrailing(QWidget *widget) {
    if (trailing_ == widget) return;
    if (trailing_) flow_->removeWidget(trailing_);
    trailing_ = widget;
    if (widget) flow_->addWidget(widget);
}

// ---------------------------------------------------------------------------------------------
// The product table

namespace {

// A price of the table: the price centred, a size label above it or a key cap before it.
class PriceButton : public kaldro::KaldroPressable {
public:
    PriceButton(MenuVariantRef variant, QString label, QString keyCap, QWidget *parent)
        : KaldroPressable(parent), variant_(std::move(variant)), label_(std::move(label)), keyCap_(std::move(keyCap)) {
        setObjectName(QStringLiteral("variant-") + variant_->id);
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(10);
        kaldro::followTexts(this, [this] { rename(); });
    }

    void setLabel(const QString &label) {
        if (label == label_) return;
        label_ = label;
        rename();
        updateGeometry();
    }

    QSize sizeHint() const override { return {112, buttonHeight()}; }
    QSize minimumSizeHint() const override { return {48, buttonHeight()}; }

    int buttonHeight() const {
        const double scale = scaleOf(this);
        const double price = lineHeightOf(14, 1.2, scale);
        const double extra = label_.isEmpty() ? 0 : lineHeightOf(11, 1.2, scale);
        return std::max(36, int(std::ceil(price + extra + 12)));
    }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        const double scale = scaleOf(this);
        const QString price = priceText(*variant_);
        const auto &n = theme.neutrals;
        const FaceLook look{{n.strongLine.rgba(), n.line.rgba(), n.surface.rgba(), n.fill.rgba(), n.page.rgba(),
                             n.ink.rgba(), n.muted.rgba(), n.secondary.rgba(), quint32(variant_->sellable),
                             lookPart(scale), kPriceFace},
                            label_ + QLatin1Char('\n') + price + QLatin1Char('\n') + keyCap_};
        paintFace(painter, size(), look, [&](QPainter &face) { drawFace(face, theme, scale, price); });
    }

private:
    void drawFace(QPainter &painter, const KaldroTheme &theme, double scale, const QString &price) {
        const bool sellable = variant_->sellable;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(sellable ? theme.neutrals.strongLine : theme.neutrals.line, 1));
        painter.setBrush(sellable ? theme.neutrals.surface : theme.neutrals.fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

        const QFont &priceFont = fontOf(14, 700, scale);
        const QColor priceColour = sellable ? theme.neutrals.ink : theme.neutrals.muted;
        if (!keyCap_.isEmpty()) {
            const QFont &capFont = fontOf(12, 600, scale);
            const QFontMetricsF capMetrics(capFont);
            const double capSide = std::max(22.0, capMetrics.height() + 4);
            const double capWidth = std::max(capSide, capMetrics.horizontalAdvance(keyCap_) + 10);
            const double priceWidth = QFontMetricsF(priceFont).horizontalAdvance(price);
            const double total = capWidth + 8 + priceWidth;
            const double left = std::max(6.0, (width() - total) / 2);
            const QRectF cap(left, (height() - capSide) / 2, capWidth, capSide);
            painter.setPen(QPen(theme.neutrals.strongLine, 1));
            painter.setBrush(theme.neutrals.page);
            painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            painter.setFont(capFont);
            painter.setPen(theme.neutrals.secondary);
            capText_.draw(painter, cap, Qt::AlignCenter, keyCap_);
            painter.setFont(priceFont);
            painter.setPen(priceColour);
            priceText_.draw(painter, QRectF(cap.right() + 8, 0, width() - cap.right() - 8, height()),
                            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, price);
            return;
        }
        QRectF priceBox = QRectF(rect()).adjusted(4, 0, -4, 0);
        // Eliding shapes the text once more: done again only when the texts, width or scale change.
        if (elided_.width != width() || elided_.scale != scale || elided_.label != label_ || elided_.price != price)
            elided_ = {.width = width(),
                       .scale = scale,
                       .label = label_,
                       .price = price,
                       .shownLabel = label_.isEmpty() ? QString()
                                                      : QFontMetricsF(fontOf(11, 500, scale))
                                                            .elidedText(label_, Qt::ElideRight, width() - 8),
                       .shownPrice = {}};
        if (!label_.isEmpty()) {
            const double labelHeight = lineHeightOf(11, 1.2, scale);
            const double priceHeight = lineHeightOf(14, 1.2, scale);
            const double top = (height() - labelHeight - priceHeight) / 2;
            painter.setFont(fontOf(11, 500, scale));
            painter.setPen(theme.neutrals.muted);
            labelText_.draw(painter, QRectF(4, top, width() - 8, labelHeight), Qt::AlignCenter | Qt::TextSingleLine,
                            elided_.shownLabel);
            priceBox = QRectF(4, top + labelHeight, width() - 8, priceHeight);
        }
        if (elided_.shownPrice.isNull())
            elided_.shownPrice = QFontMetricsF(priceFont).elidedText(price, Qt::ElideRight, priceBox.width());
        painter.setFont(priceFont);
        painter.setPen(priceColour);
        priceText_.draw(painter, priceBox, Qt::AlignCenter | Qt::TextSingleLine, elided_.shownPrice);
    }

public:
    const MenuVariantRef &variant() const { return variant_; }
    // The same variant of a newer read of the menu.
    void setVariant(MenuVariantRef variant) { variant_ = std::move(variant); }
    // Another variant, of this dish or another: the button shows it alone from now on.
    void showVariant(MenuVariantRef variant, QString label, QString keyCap) {
        variant_ = std::move(variant);
        setObjectName(QStringLiteral("variant-") + variant_->id);
        const bool taller = label.isEmpty() != label_.isEmpty();
        label_ = std::move(label);
        keyCap_ = std::move(keyCap);
        elided_ = {};
        rename();
        if (taller) updateGeometry();
    }

private:
    void rename() {
        nameWidget(this, label_.isEmpty() ? priceText(*variant_) : label_ + QLatin1Char(' ') + priceText(*variant_));
        update();
    }

    struct Elided {
        int width = -1;
        double scale = 0;
        QString label;
        QString price;
        QString shownLabel;
        QString shownPrice;
    };

    MenuVariantRef variant_;
    QString label_;
    QString keyCap_;
    Elided elided_;
    LaidText capText_;
    LaidText labelText_;
    LaidText priceText_;
};

}  // namespace

// One product of the table: its name area beside (wide) or above (narrow) its prices.
class MenuListRow : public QWidget {
public:
    static constexpr int kSide = 14;
    static constexpr int kVertical = 6;

    MenuListRow(MenuProductRef product, const MenuList::Columns &columns, bool wide,
                std::shared_ptr<MenuActions> actions, QWidget *parent)
        : QWidget(parent), actions_(std::move(actions)), held_(bool(actions_->hold)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        name_ = new kaldro::KaldroPressable(this);
        name_->setFocusPolicy(Qt::NoFocus);
        name_->setBorderRadius(8);
        content_ = new QWidget;
        title_ = label({}, styled(15, 700), [this](const KaldroTheme &t) { return inkOr(t, sellable_); }, content_);
        Column{.spacing = 2, .margins = {.top = 2, .bottom = 2}, .items = {title_}}.attachTo(content_);
        name_->setChild(content_);
        // The taps read the product the row shows now: a menu swap may hand it a newer read,
        // and a search another dish.
        name_->setOnTap([this] {
            if (!parked_ && actions_->open) actions_->open(defaultVariant(*product_).ref());
        });
        showDish(std::move(product), columns, wide);
    }

    // Another dish: a search hands the row of a dish no longer found to one newly found, which
    // costs less than making a row. Nothing of the dish shown before stays.
    void showDish(MenuProductRef product, const MenuList::Columns &columns, bool wide) {
        parked_ = false;
        product_ = std::move(product);
        columns_ = columns;
        wide_ = wide;
        const MenuProduct &p = *product_;
        const bool single = p.variants.size() == 1;
        name_->setObjectName(QStringLiteral("dish-") + p.id);
        title_->setText(single ? p.variants.front().title() : p.name);
        if (const bool sellable = anySellable(p); sellable != sellable_) {
            sellable_ = sellable;
            title_->restyle();
        }
        if (QWidget *old = std::exchange(note_, nullptr)) letGo(old);
        note_ = noteFor(p, p.variants.front(), 12, 500, anyStopped(p), content_);
        if (note_) {
            content_->layout()->addWidget(note_);
            // made inside a row already shown, it would stay hidden
            note_->setVisible(true);
        }
        const qsizetype wanted = qsizetype(p.variants.size());
        while (prices_.size() > wanted) letGo(prices_.takeLast());
        const QString keyCap = single ? QStringLiteral("1") : QString();
        for (qsizetype i = 0; i < prices_.size(); ++i) prices_[i]->showVariant(p.variants[size_t(i)].ref(), buttonLabel(i), keyCap);
        while (prices_.size() < wanted) {
            auto *button = new PriceButton(p.variants[size_t(prices_.size())].ref(), buttonLabel(prices_.size()), keyCap, this);
            button->setOnTap([this, button] {
                if (!parked_ && actions_->add) actions_->add(button->variant());
            });
            if (held_)
                button->setOnLongPress([this, button] {
                    if (!parked_ && actions_->hold) actions_->hold(button->variant());
                });
            button->setVisible(true);
            prices_.append(button);
        }
        place(width(), true);
        updateGeometry();
        update();
    }

    // Kept for a dish found later: out of sight where it stands, found by no dish's key, deaf
    // to taps until showDish gives it a dish.
    void park() {
        parked_ = true;
        hide();
        setObjectName({});
        for (QObject *part : findChildren<QObject *>()) part->setObjectName({});
    }

    // A press is going on: the row is not given to another dish under the finger.
    bool pressed() const {
        return name_->pressed() || std::any_of(prices_.cbegin(), prices_.cend(), [](const PriceButton *b) { return b->pressed(); });
    }
    bool held() const { return held_; }

    const MenuProductRef &product() const { return product_; }
    // Whether the row can show the product as a new one would (see sameOnScreen).
    bool fits(const MenuProduct &product, bool held) const { return held == held_ && sameOnScreen(*product_, product); }
    // Other columns or the other arrangement: a price names its size where no heading does.
    void arrange(const MenuList::Columns &columns, bool wide) {
        if (wide == wide_ && columns == columns_) return;
        columns_ = columns;
        wide_ = wide;
        for (qsizetype i = 0; i < prices_.size(); ++i) prices_[i]->setLabel(buttonLabel(i));
        place(width(), true);
        updateGeometry();
    }
    void setProduct(MenuProductRef product) {
        if (product.get() == product_.get()) return;
        product_ = std::move(product);
        for (qsizetype i = 0; i < prices_.size(); ++i) prices_[i]->setVariant(product_->variants[size_t(i)].ref());
    }

    void setSelected(bool selected, const QString &key) {
        setObjectName(selected ? key : QStringLiteral("row-") + product_->id);
        if (selected_ == selected) return;
        selected_ = selected;
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const KaldroTheme theme = KaldroTheme::of(this);
        if (selected_) {
            QColor soft = theme.palette.soft;
            soft.setAlphaF(0.6);
            painter.fillRect(rect(), soft);
        }
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme.neutrals.line);
    }

private:
    QString buttonLabel(qsizetype i) const {
        const auto &variants = product_->variants;
        if (variants.size() == 1) return {};
        const bool headed = wide_ && i < columns_.labels.size() && columns_.labels[i].has_value();
        const MenuVariant &variant = variants[size_t(i)];
        return headed ? QString() : variant.sizeLabel.value_or(variant.name);
    }

    int place(int width, bool apply) const {
        const int w = int(std::round(columns_.width));
        const int n = columns_.count;
        const int inner = std::max(1, width - 2 * kSide);
        const bool single = prices_.size() == 1 && product_->variants.size() == 1;
        const int buttonHeight = prices_.isEmpty() ? 36 : prices_.front()->buttonHeight();
        if (wide_) {
            const int pricesWidth = n * w + (n - 1) * 8;
            const int nameWidth = std::max(1, inner - 8 - pricesWidth);
            const int nameHeight = name_->heightForWidth(nameWidth);
            const int height = std::max(48, std::max(nameHeight, buttonHeight) + 2 * kVertical);
            if (apply) {
                name_->setGeometry(kSide, (height - nameHeight) / 2, nameWidth, nameHeight);
                int x = kSide + nameWidth + 8;
                const int y = (height - buttonHeight) / 2;
                if (single) {
                    prices_.front()->setGeometry(x, y, pricesWidth, buttonHeight);
                } else {
                    for (PriceButton *button : prices_) {
                        button->setGeometry(x, y, w, buttonHeight);
                        x += w + 8;
                    }
                }
            }
            return height;
        }
        const int nameHeight = name_->heightForWidth(inner);
        const int perLine = std::max(1, (inner + 8) / (w + 8));
        const int lines = int((prices_.size() + perLine - 1) / perLine);
        const int pricesHeight = lines * buttonHeight + std::max(0, lines - 1) * 6;
        const int height = std::max(48, kVertical + nameHeight + 4 + pricesHeight + kVertical);
        if (apply) {
            name_->setGeometry(kSide, kVertical, inner, nameHeight);
            const int top = kVertical + nameHeight + 4;
            for (qsizetype i = 0; i < prices_.size(); ++i) {
                const int line = int(i / perLine), at = int(i % perLine);
                prices_[i]->setGeometry(kSide + at * (w + 8), top + line * (buttonHeight + 6), w, buttonHeight);
            }
        }
        return height;
    }

    MenuProductRef product_;
    std::shared_ptr<MenuActions> actions_;
    MenuList::Columns columns_;
    bool wide_ = true;
    bool held_;
    bool selected_ = false;
    bool sellable_ = true;
    bool parked_ = false;
    kaldro::KaldroPressable *name_;
    QWidget *content_;
    kaldro::KaldroText *title_;
    QWidget *note_ = nullptr;
    QList<PriceButton *> prices_;
};

namespace {

const QString kKeyboardRow = QStringLiteral("keyboardRow");

}  // namespace

MenuList::MenuList(QWidget *parent)
    : QWidget(parent),
      actions_(std::make_shared<MenuActions>()),
      header_(new QWidget(this)),
      dishHeading_(label({}, styled(12, 700), [](const KaldroTheme &t) { return t.neutrals.muted; }, header_)),
      empty_(label({}, styled(15, 500), [](const KaldroTheme &t) { return t.neutrals.muted; }, this)),
      list_(new kaldro::KaldroLazyList(this)) {
    dishHeading_->setWordWrap(false);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->hide();
    list_->setEstimatedRowHeight(56);
    kaldro::followTexts(this, [this] {
        dishHeading_->setText(Strings::of().dishColumn());
        empty_->setText(Strings::of().nothingFound());
    });
}

double MenuList::columnWidth(const QWidget *widget) { return 112 * scaleOf(widget); }

MenuList::Columns MenuList::columnsFor(const QList<MenuProductRef> &products, double columnWidth) {
    Columns out;
    out.width = columnWidth;
    for (const MenuProductRef &product : products) out.count = std::max(out.count, int(product->variants.size()));
    for (int i = 0; i < out.count; ++i) {
        // An absent label is one value of its own; a second value settles it (a search may
        // show thousands of products).
        std::optional<QString> only;
        bool shared = true, any = false;
        for (const MenuProductRef &product : products) {
            const auto &variants = product->variants;
            if (variants.size() < 2 || int(variants.size()) < i + 1) continue;
            const auto &size = variants[size_t(i)].sizeLabel;
            if (!size || (any && *size != *only)) {
                shared = false;
                break;
            }
            only = size;
            any = true;
        }
        const QString number = QString::number(i + 1);
        if (shared && any) {
            out.labels.append(*only);
            out.headings.append(number + QStringLiteral(" · ") + *only);
        } else {
            out.labels.append(std::nullopt);
            out.headings.append(number);
        }
    }
    return out;
}

bool MenuList::wideAt(double width, const Columns &columns, double textScale) {
    return width - 28 - columns.count * (columns.width + 8) >= 200 * textScale;
}

void MenuList::setProducts(QList<MenuProductRef> products, MenuActions actions) {
    // A table put aside by the screen makes no rows for a keystroke nobody sees.
    if (isHidden()) {
        pending_ = Pending{std::move(products), std::move(actions)};
        return;
    }
    pending_.reset();
    // Whether prices take a long press is made with the rows.
    const bool holdChanged = bool(actions.hold) != bool(actions_->hold);
    *actions_ = std::move(actions);
    if (!holdChanged && list_->rowCount() == products_.size() && sameOnScreen(products, products_)) {
        // The same rows: a newer read of the menu changes them in place.
        products_ = std::move(products);
        for (int i = 0; i < list_->rowCount(); ++i)
            if (auto *row = static_cast<MenuListRow *>(list_->rowAt(i))) row->setProduct(products_[i]);
        return;
    }
    products_ = std::move(products);
    const Columns columns = columnsFor(products_, columnWidth(this));
    const bool headed = columns != columns_;
    columns_ = columns;
    wide_ = wideAt(width(), columns_, scaleOf(this));
    rebuildRows(headed);
}

void MenuList::setSelectedRow(int row) {
    if (row == selected_) return;
    const int old = selected_;
    selected_ = row;
    for (int index : {old, row})
        if (auto *made = static_cast<MenuListRow *>(list_->rowAt(index)))
            made->setSelected(index == selected_, kKeyboardRow);
}

void MenuList::showSelectedRow() { list_->ensureVisible(selected_); }

void MenuList::rebuildRows(bool relabel) {
    if (relabel || wide_ != headedWide_)
        relabelHeader();
    else
        placeChildren();
    empty_->setVisible(products_.isEmpty());
    list_->setVisible(!products_.isEmpty());
    // The rows made so far wait to be taken again for the products that stay, those of dishes no
    // longer shown for the dishes newly shown; the rest go once the event that led here has been
    // handled (one may be the row whose tap led here).
    const QList<QWidget *> old = list_->takeRows();
    const bool held = bool(actions_->hold);
    Spare spare;
    for (MenuListRow *row : std::exchange(pool_, {})) (row->held() == held ? spare.free : spare.unfit).append(row);
    for (QWidget *row : old) {
        auto *made = static_cast<MenuListRow *>(row);
        spare.rows.insert(made->product()->id, made);
    }
    for (MenuListRow *row : takeLeaving(spare.rows, products_))
        (row->pressed() || row->held() != held ? spare.unfit : spare.free).append(row);
    spare_ = &spare;
    list_->setRows(int(products_.size()), [this](int index) { return makeRow(index); });
    spare_ = nullptr;
    // What is left is kept for the keystrokes to come, up to a full view of rows; a row under a
    // finger or made for an older read of its dish goes.
    const int rowsHeld = list_->height() / 48 + 2;
    for (MenuListRow *row : std::as_const(spare.rows))
        (row->pressed() || row->held() != held ? spare.unfit : spare.free).append(row);
    keepOrLetGo(spare.free, pool_, rowsHeld, [](MenuListRow *row) { row->park(); });
    for (MenuListRow *row : std::as_const(spare.unfit)) letGo(row);
    update();
}

QWidget *MenuList::makeRow(int index) {
    const MenuProductRef &product = products_[index];
    const bool held = bool(actions_->hold);
    MenuListRow *row = spare_ ? spare_->rows.take(product->id) : nullptr;
    if (row && row->fits(*product, held)) {
        row->setProduct(product);
        row->arrange(columns_, wide_);
    } else if (!row && spare_ && !spare_->free.isEmpty()) {
        row = spare_->free.takeLast();
        row->showDish(product, columns_, wide_);
    } else {
        if (row) spare_->unfit.append(row);
        row = new MenuListRow(product, columns_, wide_, actions_, nullptr);
    }
    row->setSelected(index == selected_, kKeyboardRow);
    return row;
}

void MenuList::relabelHeader() {
    for (kaldro::KaldroText *heading : std::as_const(headingLabels_)) heading->deleteLater();
    headingLabels_.clear();
    headedWide_ = wide_;
    if (wide_) {
        for (const QString &text : std::as_const(columns_.headings)) {
            auto *heading = label(text, styled(12, 700), [](const KaldroTheme &t) { return t.neutrals.muted; }, header_);
            heading->setWordWrap(false);
            heading->setAlignment(Qt::AlignCenter);
            heading->show();
            headingLabels_.append(heading);
        }
    }
    placeChildren();
}

void MenuList::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (std::optional<Pending> given = std::exchange(pending_, std::nullopt))
        setProducts(std::move(given->products), std::move(given->actions));
}

void MenuList::resizeEvent(QResizeEvent *) {
    const bool wide = wideAt(width(), columns_, scaleOf(this));
    if (wide != wide_) {
        wide_ = wide;
        rebuildRows(false);
        return;
    }
    placeChildren();
}

void MenuList::placeChildren() {
    const int headerHeight = std::max(32, dishHeading_->sizeHint().height() + 16);
    header_->setGeometry(0, 0, width(), headerHeight);
    const int w = int(std::round(columns_.width));
    const int headingsWidth = wide_ ? columns_.count * (w + 8) : 0;
    dishHeading_->setGeometry(MenuListRow::kSide, 0, std::max(0, width() - 2 * MenuListRow::kSide - headingsWidth),
                              headerHeight);
    int x = width() - MenuListRow::kSide - headingsWidth;
    for (kaldro::KaldroText *heading : std::as_const(headingLabels_)) {
        heading->setGeometry(x + 8, 0, w, headerHeight);
        x += w + 8;
    }
    const QRect body(0, headerHeight + 1, width(), std::max(0, height() - headerHeight - 1));
    list_->setGeometry(body);
    empty_->setGeometry(body);
}

void MenuList::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRect(0, header_->height(), width(), 1), KaldroTheme::of(this).neutrals.line);
}

// ---------------------------------------------------------------------------------------------
// The tiles

namespace {

// The count of a product in the order, in the action colour.
class CountBadge : public QWidget {
public:
    explicit CountBadge(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    void setCount(int count) {
        if (count == count_ && isVisibleTo(parentWidget()) == (count >= 1)) return;
        count_ = count;
        setVisible(count >= 1);
        updateGeometry();
        update();
    }
    // Asked each time the tile places its face: measured once per count and scale.
    QSize sizeHint() const override {
        const double scale = scaleOf(this);
        if (hint_.count != count_ || hint_.scale != scale) {
            const QFontMetricsF metrics(font15());
            hint_ = {.count = count_,
                     .scale = scale,
                     .size = {std::max(30, int(std::ceil(metrics.horizontalAdvance(QString::number(count_)) + 12))),
                              std::max(30, int(std::ceil(metrics.height() + 6)))}};
        }
        return hint_.size;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KaldroTheme theme = KaldroTheme::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.action());
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(theme.onAction());
        painter.setFont(font15());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(count_));
    }

private:
    const QFont &font15() const { return fontOf(15, 800, scaleOf(this)); }
    struct Hint {
        int count = -1;
        double scale = 0;
        QSize size;
    };
    int count_ = 0;
    mutable Hint hint_;
};

// One size of a tile: its size label over its price.
class TileSize : public kaldro::KaldroPressable {
public:
    TileSize(MenuVariantRef variant, QWidget *parent) : KaldroPressable(parent), variant_(std::move(variant)) {
        setObjectName(QStringLiteral("variant-") + variant_->id);
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(0);
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        kaldro::followTexts(this, [this] { retext(); });
    }
    QSize sizeHint() const override { return {60, 52}; }
    QSize minimumSizeHint() const override { return {24, 52}; }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        const double scale = scaleOf(this);
        const QString price = variant_->price ? variant_->price->format(false) : Strings::of().priceUnknown();
        const FaceLook look{{theme.neutrals.ink.rgba(), theme.neutrals.muted.rgba(), quint32(variant_->sellable),
                             lookPart(scale), kTileSizeFace},
                            name() + QLatin1Char('\n') + price};
        const double lines = lineHeightOf(15, 1.2, scale) + lineHeightOf(12, 1.2, scale);
        const QRectF texts = QRectF(4, (height() - lines) / 2, width() - 8, lines).adjusted(-2, -2, 2, 2);
        paintFaceOver(painter, size(), look, onSellable_ ? theme.neutrals.surface : theme.neutrals.fill, {texts},
                      [&](QPainter &face) { drawFace(face, theme, scale, price); });
    }

private:
    void drawFace(QPainter &painter, const KaldroTheme &theme, double scale, const QString &price) {
        const double firstHeight = lineHeightOf(15, 1.2, scale), secondHeight = lineHeightOf(12, 1.2, scale);
        const double top = (height() - firstHeight - secondHeight) / 2;
        const QRectF firstBox(4, top, width() - 8, firstHeight);
        const QRectF secondBox(4, firstBox.bottom(), width() - 8, secondHeight);
        // Eliding shapes the text once more: done again only when the width or the scale changes.
        const bool stale = elided_.width != width() || elided_.scale != scale;
        if (stale) elided_ = {.width = width(), .scale = scale, .name = {}, .price = {}};
        painter.setFont(fontOf(15, 800, scale));
        if (stale) {
            const QString full = name();
            elided_.name = nameText_.fitsOnOneLine(painter.font(), firstBox.width(), full)
                               ? full
                               : QFontMetricsF(painter.font()).elidedText(full, Qt::ElideRight, firstBox.width());
        }
        painter.setPen(variant_->sellable ? theme.neutrals.ink : theme.neutrals.muted);
        nameText_.draw(painter, firstBox, Qt::AlignCenter | Qt::TextSingleLine, elided_.name);
        painter.setFont(fontOf(12, 600, scale));
        if (stale) {
            elided_.price = priceText_.fitsOnOneLine(painter.font(), secondBox.width(), price)
                                ? price
                                : QFontMetricsF(painter.font()).elidedText(price, Qt::ElideRight, secondBox.width());
        }
        painter.setPen(theme.neutrals.muted);
        priceText_.draw(painter, secondBox, Qt::AlignCenter | Qt::TextSingleLine, elided_.price);
    }

public:
    const MenuVariantRef &variant() const { return variant_; }
    // The same variant of a newer read of the menu.
    void setVariant(MenuVariantRef variant) { variant_ = std::move(variant); }
    // The tile under the size is filled as a dish that can be sold, or muted.
    void setOnSellable(bool onSellable) { onSellable_ = onSellable; }
    // Another variant, of this dish or another: the size shows it alone from now on.
    void showVariant(MenuVariantRef variant) {
        variant_ = std::move(variant);
        setObjectName(QStringLiteral("variant-") + variant_->id);
        retext();
    }

private:
    struct Elided {
        int width = -1;
        double scale = 0;
        QString name;
        QString price;
    };

    void retext() {
        nameWidget(this, name() + QLatin1Char(' ') + (variant_->price ? variant_->price->format() : QString()));
        elided_ = {};
        update();
    }

    QString name() const { return variant_->sizeLabel.value_or(variant_->name); }
    MenuVariantRef variant_;
    bool onSellable_ = true;
    Elided elided_;
    LaidText nameText_;
    LaidText priceText_;
};

}  // namespace

namespace {

// The upper part of a tile: the title, then the dish's note or its one price, the
// no-aggregator-price notice and the count badge. The title and price are painted; the
// note, notice and badge are widgets of their own, as they carry keys.
class TileFace : public kaldro::KaldroPressable {
public:
    static constexpr int kLeft = 12, kRight = 10, kTop = 10, kBottom = 10, kGap = 6;

    TileFace(const MenuProduct &product, QWidget *parent) : KaldroPressable(parent) {
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(12);
        badge_ = new CountBadge(this);
        showDish(product);
        kaldro::followTheme(this, [this] {
            measured_ = {};
            updateGeometry();
        });
    }

    // The face of this dish, or of another one when the tile is given to it: nothing of the
    // dish shown before stays.
    void showDish(const MenuProduct &product) {
        single_ = product.variants.size() == 1;
        sellable_ = anySellable(product);
        const MenuVariant &d = defaultVariant(product);
        title_ = single_ ? d.title() : product.name;
        price_.clear();
        for (QWidget *under : {std::exchange(note_, nullptr), std::exchange(notice_, nullptr)}) {
            if (!under) continue;
            under->hide();
            under->setParent(nullptr);
            under->deleteLater();
        }
        if (const auto note = dishNote(product, Strings::of())) {
            note_ = noteFor(product, d, 13, 500, allStopped(product), this);
        } else {
            if (single_) price_ = d.price ? d.price->format() : Strings::of().priceUnknown();
            if (anyPriceMissing(product)) notice_ = noteFor(product, d, 13, 500, false, this);
        }
        // made inside a face already shown, they would stay hidden
        for (QWidget *under : {note_, notice_})
            if (under) under->setVisible(true);
        badge_->setObjectName(QStringLiteral("count-") + product.id);
        // the tile places its face again itself
        measured_ = {};
        update();
    }

    CountBadge *badge() const { return badge_; }
    void setCount(int count) {
        badge_->setCount(count);
        measured_ = {};
    }

    bool hasHeightForWidth() const override { return true; }
    // Asked several times per layout pass; wrapping the title is what costs.
    int heightForWidth(int width) const override {
        if (measured_.width != width) measured_ = {.width = width, .height = place(width, false)};
        return measured_.height;
    }
    QSize sizeHint() const override { return {168, heightForWidth(168)}; }
    QSize minimumSizeHint() const override { return {60, 76}; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        KaldroPressable::resizeEvent(event);
        place(width(), true);
    }

    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        const double scale = scaleOf(this);
        const QColor ink = inkOr(theme, sellable_);
        const FaceLook look{{ink.rgba(), lookPart(scale), lookPart(titleBox_.x()), lookPart(titleBox_.y()),
                             lookPart(titleBox_.width()), lookPart(titleBox_.height()), lookPart(priceBox_.x()),
                             lookPart(priceBox_.y()), lookPart(priceBox_.width()), lookPart(priceBox_.height()),
                             kTileTitleFace},
                            title_ + QLatin1Char('\n') + price_};
        QList<QRectF> texts{titleBox_.adjusted(-2, -2, 2, 2)};
        if (!price_.isEmpty()) texts.append(priceBox_.adjusted(-2, -2, 2, 2));
        // the tile's fill lies under the face
        const QColor under = sellable_ ? theme.neutrals.surface : theme.neutrals.fill;
        paintFaceOver(painter, size(), look, under, texts, [&](QPainter &face) {
            face.setFont(fontOf(16, 800, scale));
            face.setPen(ink);
            titleText_.draw(face, titleBox_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title_);
            if (!price_.isEmpty()) {
                face.setFont(fontOf(15, 700, scale));
                priceText_.draw(face, priceBox_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, price_);
            }
        });
    }

private:

    int textWidth(int width) const {
        const int badge = badge_->isVisibleTo(const_cast<TileFace *>(this)) ? badge_->sizeHint().width() + kGap : 0;
        return std::max(1, width - kLeft - kRight - badge);
    }

    int place(int width, bool apply) const {
        const double scale = scaleOf(this);
        const int inner = textWidth(width);
        // The font the title is painted in, so that one layout serves the measure and the paint.
        const QFont titleFont(fontOf(16, 800, scale).resolve(font()), this);
        // Word-wrapped lines at the title's line height.
        QFontMetricsF metrics(titleFont);
        const double wrapped = titleText_.height(titleFont, inner, Qt::TextWordWrap, title_);
        const double lineCount = std::max(1.0, std::round(wrapped / metrics.lineSpacing()));
        const int titleHeight = int(std::ceil(lineCount * std::max(metrics.lineSpacing(), lineHeightOf(16, 1.25, scale))));
        int y = kTop;
        auto *self = const_cast<TileFace *>(this);
        if (apply) self->titleBox_ = QRectF(kLeft, y, inner, titleHeight);
        y += titleHeight;
        if (!price_.isEmpty()) {
            const int priceHeight = int(std::ceil(lineHeightOf(15, 1.2, scale)));
            if (apply) self->priceBox_ = QRectF(kLeft, y + 2, inner, priceHeight);
            y += 2 + priceHeight;
        }
        for (QWidget *under : {note_, notice_}) {
            if (!under) continue;
            const int h = under->hasHeightForWidth() ? under->heightForWidth(inner) : under->sizeHint().height();
            if (apply) under->setGeometry(kLeft, y + 2, inner, h);
            y += 2 + h;
        }
        if (apply) {
            const QSize badge = badge_->sizeHint();
            badge_->setGeometry(width - kRight - badge.width(), kTop, badge.width(), badge.height());
        }
        return std::max(76, y + kBottom);
    }

    struct Measured {
        int width = -1;
        int height = 0;
    };
    mutable Measured measured_;
    QString title_;
    QString price_;
    bool single_ = true;
    bool sellable_ = true;
    QWidget *note_ = nullptr;
    QWidget *notice_ = nullptr;
    CountBadge *badge_ = nullptr;
    QRectF titleBox_;
    QRectF priceBox_;
    mutable LaidText titleText_;
    LaidText priceText_;
};

}  // namespace

class MenuTile : public QWidget {
public:
    MenuTile(MenuProductRef product, int count, std::shared_ptr<MenuActions> actions, QWidget *parent)
        : QWidget(parent), product_(std::move(product)), actions_(std::move(actions)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        face_ = new TileFace(*product_, this);
        // The taps read the product the tile shows now: a menu swap may hand it a newer read,
        // and a search another dish.
        face_->setOnTap([this] {
            if (!parked_ && actions_->add) actions_->add(defaultVariant(*product_).ref());
        });
        face_->setOnLongPress([this] {
            if (!parked_) hold(defaultVariant(*product_).ref());
        });
        face_->setAccessibleDescription(Strings::of().modifiersStop());
        showSizes();
        showCount(count);
        kaldro::followTexts(this, [this] { nameCount(); });
    }

    const MenuProductRef &product() const { return product_; }
    // Where the product stands among those the tiles show.
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }

    // Another dish: a search hands the tile of a dish no longer found to one newly found,
    // which costs less than making a tile.
    void showDish(MenuProductRef product, int count) {
        parked_ = false;
        product_ = std::move(product);
        face_->showDish(*product_);
        showSizes();
        count_ = -1;
        showCount(count);
    }

    // A newer read of the product that looks and acts the same (sameOnScreen).
    void setProduct(MenuProductRef product) {
        if (product.get() == product_.get()) return;
        product_ = std::move(product);
        for (qsizetype i = 0; i < sizes_.size(); ++i) sizes_[i]->setVariant(product_->variants[size_t(i)].ref());
    }

    void setCount(int count) {
        if (count != count_) showCount(count);
    }

    // Kept for a dish found later: out of sight, found by no dish's key, deaf to taps until
    // showDish gives it a dish.
    void park(QWidget *keeper) {
        parked_ = true;
        setParent(keeper);
        hide();
        for (QObject *part : findChildren<QObject *>()) part->setObjectName({});
    }

    // A press is going on: the tile is not given to another dish under the finger.
    bool pressed() const {
        return face_->pressed() || std::any_of(sizes_.cbegin(), sizes_.cend(), [](const TileSize *s) { return s->pressed(); });
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {168, heightForWidth(168)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const KaldroTheme theme = KaldroTheme::of(this);
        const bool inOrder = count_ >= 1;
        const double border = inOrder ? 2 : 1;
        const QColor edge =
            inOrder ? (theme.isDark() ? theme.palette.darkAccent : theme.palette.color) : theme.neutrals.line;
        const QColor fill = anySellable(*product_) ? theme.neutrals.surface : theme.neutrals.fill;
        const QColor line = theme.neutrals.line;
        // The lines between the sizes follow from the width, the count and the strip's place.
        const QRect first = sizes_.isEmpty() ? QRect() : sizes_.first()->geometry();
        const FaceLook look{{edge.rgba(), fill.rgba(), line.rgba(), quint32(inOrder), quint32(sizes_.size()),
                             quint32(first.top()), quint32(first.height()), 0, 0, kTileFace},
                            {}};
        paintFace(painter, size(), look, [&](QPainter &face) {
            face.setRenderHint(QPainter::Antialiasing);
            face.setPen(QPen(edge, border));
            face.setBrush(fill);
            const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
            face.drawRoundedRect(box, 14, 14);
            if (sizes_.isEmpty()) return;
            face.setRenderHint(QPainter::Antialiasing, false);
            face.fillRect(QRect(kEdge, first.top() - 1, width() - 2 * kEdge, 1), line);
            for (qsizetype i = 1; i < sizes_.size(); ++i) {
                const QRect size = sizes_[i]->geometry();
                face.fillRect(QRect(size.left() - 1, size.top(), 1, std::min(52, size.height())), line);
            }
        });
    }

private:
    static constexpr int kEdge = 2;  // room for the in-order border

    // The face's key, and one size under it for each variant of a dish of more than one.
    void showSizes() {
        const MenuProduct &p = *product_;
        const bool single = p.variants.size() == 1;
        face_->setObjectName(single ? QStringLiteral("variant-") + defaultVariant(p).id : QStringLiteral("tile-") + p.id);
        const qsizetype wanted = single ? 0 : qsizetype(p.variants.size());
        while (sizes_.size() > wanted) {
            TileSize *size = sizes_.takeLast();
            size->hide();
            size->setParent(nullptr);
            size->deleteLater();
        }
        for (qsizetype i = 0; i < sizes_.size(); ++i) sizes_[i]->showVariant(p.variants[size_t(i)].ref());
        const bool sellable = anySellable(p);
        while (sizes_.size() < wanted) {
            auto *size = new TileSize(p.variants[size_t(sizes_.size())].ref(), this);
            size->setOnTap([this, size] {
                if (!parked_ && actions_->add) actions_->add(size->variant());
            });
            size->setOnLongPress([this, size] {
                if (!parked_) hold(size->variant());
            });
            // made inside a tile already shown, it would stay hidden
            size->setVisible(true);
            sizes_.append(size);
        }
        for (TileSize *size : std::as_const(sizes_)) size->setOnSellable(sellable);
    }

    void showCount(int count) {
        count_ = count;
        face_->setCount(count);
        nameCount();
        // The badge takes room from the title.
        place(width(), true);
        updateGeometry();
        update();
    }

    void nameCount() { nameWidget(face_, count_ >= 1 ? Strings::of().inOrderCount(count_) : QString()); }

    // Opens the choice, or offers the stop list for a dish stopped in full.
    void hold(MenuVariantRef variant) {
        if (allStopped(*product_) && actions_->hold)
            actions_->hold(std::move(variant));
        else if (actions_->open)
            actions_->open(std::move(variant));
    }

    // The face over the size strip, which shares the width equally with a line between sizes.
    int place(int width, bool apply) const {
        const int inner = std::max(1, width - 2 * kEdge);
        int faceHeight = face_->heightForWidth(inner);
        const int stripHeight = sizes_.isEmpty() ? 0 : 1 + 52;
        const int natural = kEdge + faceHeight + stripHeight + kEdge;
        // A row makes its tiles equally tall: the face takes what is left.
        if (apply && height() > natural) faceHeight += height() - natural;
        if (apply) {
            face_->setGeometry(kEdge, kEdge, inner, faceHeight);
            const int top = kEdge + faceHeight + 1;
            const int count = int(sizes_.size());
            for (int i = 0; i < count; ++i) {
                const int left = kEdge + inner * i / count + (i > 0 ? 1 : 0);
                const int right = kEdge + inner * (i + 1) / count;
                sizes_[i]->setGeometry(left, top, right - left, 52);
            }
        }
        return natural;
    }

    MenuProductRef product_;
    std::shared_ptr<MenuActions> actions_;
    TileFace *face_ = nullptr;
    QList<TileSize *> sizes_;
    int count_ = 0;
    int index_ = 0;
    bool parked_ = false;
};

namespace {

// One line of tiles, all as tall as the tallest, and blank cells after the last tile.
class TileRow : public QWidget {
public:
    TileRow(QWidget *parent = nullptr) : QWidget(parent) {
        Row{.spacing = 10}.attachTo(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // A tile already in the row stays where it is in the widget tree: it is neither made again
    // nor hidden and shown on the way.
    void setTiles(QList<MenuTile *> tiles, int columns) {
        auto *box = static_cast<QBoxLayout *>(layout());
        const int blanks = std::max(0, columns - int(tiles.size()));
        // The same tiles in the same places: the layout stands as it is, placed again only where
        // a tile's content asked for it.
        if (holds(tiles, blanks)) {
            tiles_ = std::move(tiles);
            for (MenuTile *tile : std::as_const(tiles_)) tile->show();
            box->activate();
            return;
        }
        while (QLayoutItem *item = box->takeAt(0)) delete item;
        tiles_ = std::move(tiles);
        while (blanks_.size() < blanks) blanks_.append(new QWidget(this));
        // Shown while the layout is empty: a widget shown in a shown row lays the row out again.
        for (MenuTile *tile : std::as_const(tiles_)) {
            if (tile->parentWidget() != this) tile->setParent(this);
            tile->show();
        }
        for (int i = 0; i < blanks_.size(); ++i) blanks_[i]->setVisible(i < blanks);
        for (MenuTile *tile : std::as_const(tiles_)) box->addWidget(tile, 1);
        for (int i = 0; i < blanks; ++i) box->addWidget(blanks_[i], 1);
        // placed now, not on the next pass of the event loop: the row may keep its size
        box->activate();
    }
    // The tiles wait to be placed again, in this row or another; until then the layout still
    // holds them, so that a row given the same tiles keeps it.
    QList<MenuTile *> takeTiles() { return std::exchange(tiles_, {}); }
    const QList<MenuTile *> &tiles() const { return tiles_; }

private:
    // The layout holds these tiles and then the first `blanks` blank cells, in this order (a
    // tile that left the row left its layout with it).
    bool holds(const QList<MenuTile *> &tiles, int blanks) const {
        const QLayout *box = layout();
        if (box->count() != tiles.size() + blanks) return false;
        for (int i = 0; i < box->count(); ++i) {
            const QWidget *widget = box->itemAt(i)->widget();
            if (widget != (i < tiles.size() ? static_cast<QWidget *>(tiles[i]) : blanks_.value(i - tiles.size())))
                return false;
        }
        return std::all_of(blanks_.cbegin(), blanks_.cend(), [&, i = 0](const QWidget *blank) mutable {
            return !blank->isHidden() == (i++ < blanks);
        });
    }

    QList<MenuTile *> tiles_;
    QList<QWidget *> blanks_;
};

}  // namespace

MenuTiles::MenuTiles(QWidget *parent)
    : QWidget(parent), actions_(std::make_shared<MenuActions>()), list_(new kaldro::KaldroLazyList(this)) {
    list_->setSpacing({.gap = 10, .top = 0, .bottom = 16, .side = 0});
    list_->setEstimatedRowHeight(130);
}

int MenuTiles::columnsAt(double width, double textScale) {
    return std::clamp(int(std::floor((width + 10) / (168 * textScale + 10))), 1, 6);
}

void MenuTiles::setProducts(QList<MenuProductRef> products, QHash<QString, int> counts, MenuActions actions) {
    // Tiles put aside by the screen are not made for a keystroke nobody sees.
    if (isHidden()) {
        pending_ = Pending{std::move(products), std::move(counts), std::move(actions)};
        return;
    }
    pending_.reset();
    *actions_ = std::move(actions);
    counts_ = std::move(counts);
    if (columns_ > 0 && sameOnScreen(products, products_)) {
        // The same tiles: a newer read of the menu or new counts change them in place.
        products_ = std::move(products);
        for (int r = 0; r < list_->rowCount(); ++r)
            if (auto *row = dynamic_cast<TileRow *>(list_->rowAt(r)))
                for (MenuTile *tile : row->tiles()) {
                    const MenuProductRef &product = products_[tile->index()];
                    tile->setProduct(product);
                    tile->setCount(counts_.value(product->id));
                }
        return;
    }
    products_ = std::move(products);
    columns_ = columnsAt(width(), scaleOf(this));
    rebuildRows();
}

void MenuTiles::rebuildRows() {
    // The rows and tiles made so far wait to be given again, the tiles to the products that stay
    // and the rows to the lines in view; the rest go once the event that led here has been
    // handled (one may be the tile whose tap led here).
    const QList<QWidget *> old = list_->takeRows();
    Spare spare;
    spare.free = std::exchange(pool_, {});
    QList<QWidget *> others;
    for (QWidget *row : old) {
        if (auto *tiles = dynamic_cast<TileRow *>(row)) {
            spare.rows.append(tiles);
            for (MenuTile *tile : tiles->takeTiles()) spare.tiles.insert(tile->product()->id, tile);
        } else {
            others.append(row);
        }
    }
    // The tiles of dishes no longer found are given to the dishes newly found.
    for (MenuTile *tile : takeLeaving(spare.tiles, products_)) (tile->pressed() ? spare.unfit : spare.free).append(tile);
    spare_ = &spare;
    if (products_.isEmpty()) {
        list_->setRows(1, [](int) {
            auto *empty = label(Strings::of().nothingFound(), styled(15, 500),
                                [](const KaldroTheme &t) { return t.neutrals.muted; }, nullptr);
            empty->setAlignment(Qt::AlignCenter);
            empty->setContentsMargins(32, 32, 32, 32);
            return empty;
        });
    } else {
        const int rows = int((products_.size() + columns_ - 1) / columns_);
        list_->setRows(rows, [this](int index) { return makeRow(index); });
    }
    spare_ = nullptr;
    // What is left is kept for the keystrokes to come, up to a full view of rows and tiles; a
    // tile under a finger or made for an older read of its dish goes.
    const int rowsHeld = height() / 90 + 2;
    const int tilesHeld = std::max(1, columns_) * rowsHeld;
    for (MenuTile *tile : std::as_const(spare.tiles)) (tile->pressed() ? spare.unfit : spare.free).append(tile);
    keepOrLetGo(spare.free, pool_, tilesHeld, [this](MenuTile *tile) { tile->park(this); });
    for (MenuTile *tile : std::as_const(spare.unfit)) letGo(tile);
    keepOrLetGo(spare.rows, rowPool_, rowsHeld, [](QWidget *row) { row->hide(); });
    for (QWidget *row : std::as_const(others)) letGo(row);
}

QWidget *MenuTiles::makeRow(int index) {
    TileRow *row = nullptr;
    if (spare_ && !spare_->rows.isEmpty())
        row = static_cast<TileRow *>(spare_->rows.takeFirst());
    else if (!rowPool_.isEmpty())
        row = static_cast<TileRow *>(rowPool_.takeLast());
    else
        row = new TileRow;
    QList<MenuTile *> tiles;
    for (int at = index * columns_; at < std::min(int(products_.size()), (index + 1) * columns_); ++at) {
        const MenuProductRef &product = products_[at];
        const int count = counts_.value(product->id);
        MenuTile *tile = spare_ ? spare_->tiles.take(product->id) : nullptr;
        if (tile && sameOnScreen(*tile->product(), *product)) {
            tile->setProduct(product);
            tile->setCount(count);
        } else if (!tile && spare_ && !spare_->free.isEmpty()) {
            // one let go from this very row stays where it is, neither moved nor hidden
            const auto here = std::find_if(spare_->free.cbegin(), spare_->free.cend(),
                                           [row](const MenuTile *free) { return free->parentWidget() == row; });
            tile = here == spare_->free.cend() ? spare_->free.takeLast() : spare_->free.takeAt(here - spare_->free.cbegin());
            tile->showDish(product, count);
        } else {
            if (tile) spare_->unfit.append(tile);
            tile = new MenuTile(product, count, actions_, row);
        }
        tile->setIndex(at);
        tiles.append(tile);
    }
    row->setTiles(std::move(tiles), columns_);
    return row;
}

void MenuTiles::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (std::optional<Pending> given = std::exchange(pending_, std::nullopt))
        setProducts(std::move(given->products), std::move(given->counts), std::move(given->actions));
}

void MenuTiles::resizeEvent(QResizeEvent *) {
    list_->setGeometry(rect());
    const int columns = columnsAt(width(), scaleOf(this));
    if (columns != columns_ && columns_ > 0) {
        columns_ = columns;
        rebuildRows();
    }
}

}  // namespace tolvu
