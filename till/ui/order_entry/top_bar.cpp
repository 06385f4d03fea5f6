/*
 * Lays out and feeds the bar at the top of the till: brand, section tabs, site mode, link state,
 * print queue, cashier, lock and menu. Data arrives through setState() and the controller's change
 * signals, and both lead to sync(), which fills the child widgets and ends in arrange(). arrange()
 * measures the texts with widths(), lets fitTopBar() decide which parts have room, then places the
 * children by hand from both edges and leaves the middle to the tabs. Taps go out through the
 * Actions callbacks, and an empty callback is ignored.
 */
#include "till/ui/order_entry/top_bar.h"

#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/order_entry/more_menu.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvu {

using kaldro::KaldroText;
using kaldro::TextStyle;
using kaldro::ThemeData;
using namespace kaldro::layouting;

// The orders count is replaced even when the argument is empty, which removes the counter; the
// other badges are carried over.
PosBadges PosBadges::copyWith(std::optional<int> ordersCount) const {
    PosBadges out = *this;
    out.orders = ordersCount;
    return out;
}

// The first grapheme is taken instead of the first QChar, so a letter with a combining accent or a
// character stored as a surrogate pair stays whole. A blank name gives K.
QString brandLetter(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("K");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

// Decides from measured widths alone which parts of the bar are shown. If the full bar fits, the
// other tests are skipped; otherwise the parts are tested one after another, each test building on
// the earlier answers. The cashier can't show without the brand text, and the counters go only
// once both the brand text and the link word are gone.
TopBarFit fitTopBar(const TopBarWidths &w) {
    TopBarFit fit;
    const double available = w.width - 40 - 32 - 12 - w.site;
    const double left = w.brand + 56 + w.tabs + w.counters;
    const double full = left + (w.linkWord + 42) + (w.printLabel + 56) + (w.cashier + 16) + 48 + 48 + 30;
    // With width 1200, no site chip, brand 150, tabs 400, counters 88, link word 50, print label
    // 60 and cashier 100, available is 1116 and full is 1144. The full bar fails, but the brand
    // text (898), link word (954) and cashier (1070) still fit, so just the print label is
    // shortened.
    fit.everything = full <= available;
    fit.brandText = fit.everything || left + 204 <= available;
    // From here the left side is counted as it will be shown: without the brand text its width is
    // given back to the link word and the counters.
    const double lead = (fit.brandText ? w.brand + 56 : 56) + w.tabs + w.counters;
    fit.linkWord = fit.everything || lead + 204 + w.linkWord + 6 <= available;
    const double right = 204 + (fit.linkWord ? w.linkWord + 6 : 0);
    fit.counters = fit.everything || lead + right <= available;
    // This test uses left, which includes the brand text, and not lead. Room freed by hiding the
    // brand is therefore not handed to the cashier.
    fit.cashier = fit.everything || left + right + w.cashier + 16 <= available;
    // siteShortExtra is how much wider the other site text is than the one counted in w.site. It
    // may be negative, and then this follows fit.everything.
    fit.siteShort = fit.everything && full + w.siteShortExtra <= available;
    return fit;
}

// Failures outrank waiting jobs: with 2 failed and 5 waiting the label and count speak of the 2,
// and the waiting ones show once no failures are left. A count of 0 means there is no number to
// show on a narrow bar.
PrintLabel printLabelOf(const PosBadges &badges, const Strings &strings) {
    if (badges.failedPrints >= 1) return {strings.printErrors(badges.failedPrints), badges.failedPrints, true};
    if (badges.waitingPrints >= 1) return {strings.printWaiting(badges.waitingPrints), badges.waitingPrints, false};
    return {strings.print(), 0, false};
}

namespace {

// The bar's type, as the bar names it.
struct TopBarStyles {
    TextStyle tab;          // section tabs
    TextStyle brandName;    // shown
    TextStyle brandWidth;   // the name as the fitting measures it
    TextStyle small;        // 13 px: address, link word and print label as measured, shift-open text
    TextStyle chip;         // 14 px semi-bold: the site text
    TextStyle chipPlain;    // 14 px: the link word and print label as shown
    TextStyle cashier;      // shown
    TextStyle cashierWidth; // measured

    // The styles are read from the widget's theme on each call, so callers that ask again while
    // measuring or painting pick up a changed theme.
    static TopBarStyles of(const QWidget *widget) {
        const auto data = ThemeData::of(widget);
        const auto &type = data->type;
        const QColor ink = data->kaldro.neutrals.ink;
        return TopBarStyles{
            .tab = type.titleSmall.withSize(16).withWeight(600),
            .brandName = type.titleSmall.withSize(16).withWeight(700).withColor(ink),
            .brandWidth = type.titleSmall.withSize(16),
            .small = type.bodyMedium.withSize(13).withColor(data->kaldro.neutrals.muted),
            .chip = type.titleSmall.withSize(14).withWeight(600),
            .chipPlain = type.bodyMedium.withSize(14),
            .cashier = type.bodyMedium.withSize(15).withColor(ink),
            .cashierWidth = type.titleSmall,
        };
    }
};

// The label is a pointer to a Strings method rather than a text, so it can be read again after a
// language change. The key becomes the tab's object name.
struct SectionTabDef {
    PosSection section;
    QString (Strings::*label)() const;
    const char *key;
};

// The order here is the order of the tabs on screen.
constexpr SectionTabDef kTabs[] = {
    {PosSection::order, &Strings::tabNewOrder, "newOrderTab"},
    {PosSection::orders, &Strings::tabShiftOrders, "shiftOrders"},
    {PosSection::preorders, &Strings::tabPreorders, "preorders"},
    {PosSection::till, &Strings::tabTill, "tillTab"},
};

// The square stays 44 px whatever the text scale; the letter's font does follow the scale.
class BrandMark final : public QWidget {
public:
    explicit BrandMark(QWidget *parent) : QWidget(parent) {
        setFixedSize(44, 44);
        setObjectName(QStringLiteral("brandMark"));
    }
    void setName(const QString &name) {
        letter_ = brandLetter(name);
        update();
    }
    QString letter() const { return letter_; }
    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        kaldro::paintBox(p, rect(), kaldro::KaldroTheme::of(this).palette.color, 12);
        const auto data = ThemeData::of(this);
        p.setFont(data->type.titleLarge.withWeight(700).font(kaldro::uiScale(this)));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, letter_);
    }

private:
    QString letter_ = QStringLiteral("K");
};

}  // namespace

// A section tab: its label and, for the orders and preorders tabs, a counter.
class SectionTab final : public kaldro::KaldroPressable {
public:
    SectionTab(PosSection section, QWidget *parent) : KaldroPressable(parent), section_(section) {
        setBorderRadius(12);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        count_ = new kaldro::KaldroCount(0, this);
        // A click on the counter falls through to the tab, so it selects the section like a click
        // on the label.
        count_->setAttribute(Qt::WA_TransparentForMouseEvents);
        count_->hide();
        fade_ = new QVariantAnimation(this);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->setEasingCurve(kaldro::KaldroMotion::curve());
        // The animation's value is kept in selection_, which paintContent uses as the strength of
        // the selected fill.
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            selection_ = v.toDouble();
            update();
        });
        kaldro::followTheme(this, [this] { updateGeometry(); });
    }
    PosSection section() const { return section_; }
    void setLabel(const QString &label) {
        if (label_ == label) return;
        label_ = label;
        updateGeometry();
        update();
    }
    // The text colour follows selected_ and switches at once, while the fill fades through
    // selection_. Setting the current state again returns early, so repeated sync() calls don't
    // restart the fade.
    void setSelected(bool selected) {
        if (selected_ == selected) return;
        selected_ = selected;
        const int ms = kaldro::KaldroMotion::of(this, kaldro::KaldroMotion::kControlMs);
        if (ms == 0) {
            // With motion turned off, a fade still under way must stop first, or its next step
            // would overwrite the final value set below.
            fade_->stop();
            selection_ = selected ? 1 : 0;
            update();
        } else {
            kaldro::playTurning(fade_, selected, ms);
        }
        setProperty("selected", selected);
    }
    bool selected() const { return selected_; }
    // Absent: no counter.
    void setCount(std::optional<int> count) {
        if (count) count_->setCount(*count);
        const bool shown = count.has_value();
        // isVisibleTo(this) tells whether the counter would show along with the tab. isVisible()
        // would be false as long as the bar itself is hidden, and the comparison would go wrong.
        if (shown != count_->isVisibleTo(this)) {
            count_->setVisible(shown);
            updateGeometry();
        }
        // Placed again even if the visibility is unchanged, because a new number can change the
        // counter's width.
        place();
    }
    // An 80 px label with a 20 px counter gives 14 + 80 + 14 + 8 + 20 = 136 px. place() puts that
    // counter at x 102, which leaves 14 px free on its right.
    QSize sizeHint() const override {
        const double label = textWidth(this, label_, TopBarStyles::of(this).tab);
        double w = 14 + label + 14;
        if (count_->isVisibleTo(this)) w += 8 + count_->sizeHint().width();
        return QSize(int(std::ceil(w)), 48);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        KaldroPressable::resizeEvent(event);
        place();
    }
    void paintContent(QPainter &p) override {
        const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
        if (selection_ > 0) {
            QColor fill = theme.palette.soft;
            // The theme colour's own alpha is scaled, so a half-done fade of an opaque colour
            // paints at 0.5.
            fill.setAlphaF(fill.alphaF() * selection_);
            kaldro::paintBox(p, rect(), fill, 12);
        }
        const TopBarStyles styles = TopBarStyles::of(this);
        p.setFont(styles.tab.font(kaldro::uiScale(this)));
        p.setPen(selected_ ? theme.palette.onSoft : theme.neutrals.secondary);
        p.drawText(QRectF(14, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    }

private:
    void place() {
        if (!count_->isVisibleTo(this)) return;
        const QSize c = count_->sizeHint();
        const double label = textWidth(this, label_, TopBarStyles::of(this).tab);
        count_->setGeometry(int(14 + label + 8), (height() - c.height()) / 2, c.width(), c.height());
    }

    PosSection section_;
    QString label_;
    bool selected_ = false;
    // How far the selected fill has faded in, from 0 to 1; selected_ is the state it is heading
    // for.
    double selection_ = 0;
    kaldro::KaldroCount *count_;
    QVariantAnimation *fade_;
};

// ---- LinkChip ----

LinkChip::LinkChip(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kaldro::followTheme(this, [this] { updateGeometry(); });
    // A language change alters the word, its width and the tooltip; passing the present state
    // through setState() again refreshes them together.
    kaldro::followTexts(this, [this] { setState(offline_, compact_); });
}

QString LinkChip::word() const { return offline_ ? Strings::of().offline() : Strings::of().online(); }

// The fields are stored before the geometry update because word(), sizeHint() and the painting
// read them.
void LinkChip::setState(bool offline, bool compact) {
    offline_ = offline;
    compact_ = compact;
    setToolTip(offline ? Strings::of().linkLost() : Strings::of().tillOnline());
    setProperty("offline", offline);
    updateGeometry();
    update();
}

QSize LinkChip::sizeHint() const {
    const TopBarStyles styles = TopBarStyles::of(this);
    const double line = styles.chipPlain.lineHeight(kaldro::uiScale(this));
    // The compact chip is 28 px wide, just the dot and its padding. With a 40 px word the full one
    // is 12 + 8 + 6 + 40 + 12 = 78 px, and paintEvent starts the word at 26, after the dot and its
    // gap.
    double w = compact_ ? 10 + 8 + 10 : 12 + 8 + 6 + textWidth(this, word(), styles.chipPlain) + 12;
    return QSize(int(std::ceil(w)), int(std::ceil(std::max(8.0, line) + 16)));
}

void LinkChip::paintEvent(QPaintEvent *) {
    const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
    const kaldro::StatusColors &colours = offline_ ? theme.problem : theme.success;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kaldro::paintBox(p, rect(), colours.background, 18);
    const double pad = compact_ ? 10 : 12;
    p.setPen(Qt::NoPen);
    // When online the dot takes the palette's main colour, not the success foreground that the
    // word uses.
    p.setBrush(offline_ ? colours.foreground : theme.palette.color);
    p.drawEllipse(QRectF(pad, height() / 2.0 - 4, 8, 8));
    if (compact_) return;
    const TopBarStyles styles = TopBarStyles::of(this);
    p.setFont(styles.chipPlain.font(kaldro::uiScale(this)));
    p.setPen(colours.foreground);
    p.drawText(QRectF(pad + 14, 0, width() - pad - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, word());
}

// The compact chip shows its tooltip on a tap as well.
void LinkChip::mousePressEvent(QMouseEvent *event) {
    if (compact_) QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
    QWidget::mousePressEvent(event);
}

// ---- TopBarChip ----

TopBarChip::TopBarChip(kaldro::KaldroIcon icon, QWidget *parent) : KaldroPressable(parent), icon_(std::move(icon)) {
    setBorderRadius(12);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A style counts as changed by its size or weight alone. A difference in colour is passed over,
// since the chip paints its text in the look's foreground.
void TopBarChip::setText(const QString &text, const kaldro::TextStyle &style) {
    if (text_ == text && style_.size == style.size && style_.weight == style.weight) return;
    text_ = text;
    style_ = style;
    updateGeometry();
    update();
}

// The look is a function called at each paint, so its colours come from the theme of that moment
// and not from the time it was set.
void TopBarChip::setLook(std::function<Look(const QWidget *)> look) {
    look_ = std::move(look);
    update();
}

void TopBarChip::setPadding(double padding) {
    padding_ = padding;
    updateGeometry();
}

// The width has a floor of 48 px: an icon alone with a padding of 8 needs 34 and still gets 48.
QSize TopBarChip::sizeHint() const {
    double w = padding_ + 18 + padding_;
    if (!text_.isEmpty()) w += 6 + textWidth(this, text_, style_);
    return QSize(int(std::ceil(std::max(48.0, w))), 48);
}

void TopBarChip::paintContent(QPainter &p) {
    const Look look = look_ ? look_(this) : Look{Qt::transparent, kaldro::KaldroTheme::of(this).neutrals.secondary};
    QColor fg = look.foreground;
    // The half-strength colour needs both conditions; a chip that is still enabled keeps its full
    // colour even when it isn't active.
    if (!isActive() && !isEnabled()) fg.setAlphaF(0.5);
    if (look.background.alpha() > 0) kaldro::paintBox(p, rect(), look.background, 14);
    const double content = 18 + (text_.isEmpty() ? 0 : 6 + textWidth(this, text_, style_));
    // Icon and text are centred as one block. The text starts 24 px after the block's left edge:
    // 18 for the icon and 6 for the gap.
    const double x = (width() - content) / 2;
    icon_.paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), fg);
    if (text_.isEmpty()) return;
    p.setFont(style_.font(kaldro::uiScale(this)));
    p.setPen(fg);
    p.drawText(QRectF(x + 24, 0, width() - x - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// ---- PosTopBar ----

PosTopBar::PosTopBar(PosController &controller, Actions actions, QWidget *parent)
    : QWidget(parent), controller_(controller), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("posTopBar"));
    // The width hint is ignored so that the layout may squeeze the bar to the width it has;
    // arrange() then drops parts to suit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    mark_ = new BrandMark(this);
    name_ = new KaldroText([](const ThemeData &) { return TextStyle{}; }, this);
    name_->setStyle([this](const ThemeData &) { return TopBarStyles::of(this).brandName; });
    name_->setObjectName(QStringLiteral("branchName"));
    address_ = new KaldroText([this](const ThemeData &) { return TopBarStyles::of(this).small; }, this);
    address_->setObjectName(QStringLiteral("branchAddress"));

    auto *tabsBox = new QWidget;
    std::vector<Item> tabs;
    for (const SectionTabDef &def : kTabs) {
        auto *tab = new SectionTab(def.section, tabsBox);
        tab->setObjectName(QString::fromLatin1(def.key));
        const PosSection section = def.section;
        tab->setOnTap([this, section] {
            if (actions_.section) actions_.section(section);
        });
        tabs.push_back(tab);
        tabs_.append(tab);
    }
    // The stretch takes the spare width, so the tabs stay packed to the left when the area is
    // wider than they are.
    tabs.push_back(Stretch{1});
    Row{.spacing = 4, .items = tabs}.attachTo(tabsBox);
    tabArea_ = kaldro::kaldroScrollArea(tabsBox, this, Qt::Horizontal);
    tabArea_->setObjectName(QStringLiteral("sectionTabs"));

    site_ = new TopBarChip(icons::language(), this);
    site_->setObjectName(QStringLiteral("siteMode"));
    link_ = new LinkChip(this);
    link_->setObjectName(QStringLiteral("linkState"));
    print_ = new TopBarChip(icons::print(), this);
    print_->setObjectName(QStringLiteral("printQueue"));
    print_->setOnTap([this] {
        if (actions_.print) actions_.print();
    });
    cashier_ = new KaldroText([this](const ThemeData &) { return TopBarStyles::of(this).cashier; }, this);
    cashier_->setObjectName(QStringLiteral("cashierName"));
    since_ = new KaldroText([this](const ThemeData &) { return TopBarStyles::of(this).small; }, this);
    since_->setObjectName(QStringLiteral("shiftSince"));
    lock_ = new TopBarChip(icons::lock(), this);
    lock_->setObjectName(QStringLiteral("lockTill"));
    lock_->setOnTap([this] {
        // The lock button reports through the same menu callback as the menu entries, with a fixed
        // id.
        if (actions_.menu) actions_.menu(QStringLiteral("lock"));
    });
    more_ = new TopBarChip(icons::moreVertical(), this);
    more_->setObjectName(QStringLiteral("more"));
    more_->setPadding(8);
    more_->setOnTap([this] { openMore(); });

    // A theme change alters fonts and widths, not data, so arrange() is enough. Texts and
    // controller changes need sync(). Both use the children made above, so the hooks come after
    // them.
    kaldro::followTheme(this, [this] { arrange(); });
    kaldro::followTexts(this, [this] { sync(); });
    connect(&controller_, &PosCore::sharedChanged, this, &PosTopBar::sync);
    connect(&controller_.session(), &SessionArea::changed, this, &PosTopBar::sync);
    connect(&controller_.catalogue(), &CatalogueArea::changed, this, &PosTopBar::sync);
    connect(&controller_.till(), &TillArea::changed, this, &PosTopBar::sync);
}

// The section, badges and items are stored together before the single sync(), so the bar isn't
// laid out from a mix of old and new values.
void PosTopBar::setState(PosSection section, const PosBadges &badges, QList<PosMenuItem> items) {
    section_ = section;
    badges_ = badges;
    items_ = std::move(items);
    sync();
}

// Either trouble is enough: the link being down, or the till core being out of reach while the
// link is up.
bool PosTopBar::offline() const { return !controller_.linkUp() || controller_.till().coreUnreachable(); }

// Copies the present data into the children. The closing arrange() is part of the job: it decides
// whether the address and the shift text are shown by looking at the texts set here, and it sizes
// the chips.
void PosTopBar::sync() {
    const Strings &s = Strings::of();
    const std::optional<Restaurant> restaurant = controller_.restaurant();
    const QString name = restaurant ? restaurant->name : QString();
    static_cast<BrandMark *>(mark_)->setName(name);
    name_->setText(name);
    const QString address = restaurant ? restaurant->address.value_or(QString()) : QString();
    address_->setText(address);
    for (SectionTab *tab : tabs_) {
        for (const SectionTabDef &def : kTabs)
            if (def.section == tab->section()) tab->setLabel((s.*def.label)());
        tab->setSelected(tab->section() == section_);
    }
    cashier_->setText(controller_.cashierName().value_or(QString()));
    const std::optional<QDateTime> since = controller_.till().checkInAt();
    since_->setText(since ? s.shiftOpenSince(hhmm(*since)) : QString());
    print_->setToolTip(s.printQueue());
    const bool problem = badges_.failedPrints >= 1;
    // The flag is captured by value because the look runs later, at paint time. A change in the
    // badges reaches it through the next sync(), which sets a new look.
    print_->setLook([problem](const QWidget *w) {
        const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(w);
        const kaldro::StatusColors &c = problem ? theme.problem : theme.neutral;
        return TopBarChip::Look{c.background, c.foreground};
    });
    lock_->setToolTip(s.common().lockTill());
    more_->setToolTip(s.more());
    // With no value the block is skipped and the chip keeps its former settings; arrange() hides
    // it in that case.
    const std::optional<bool> manual = controller_.catalogue().siteManual();
    if (manual) {
        const bool mayChange = controller_.catalogue().canChangeSiteAccept();
        site_->setToolTip(s.siteModeHint(*manual, mayChange));
        site_->setProperty("manual", *manual);
        const bool isManual = *manual;
        site_->setLook([isManual](const QWidget *w) {
            const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(w);
            const kaldro::StatusColors &c = isManual ? theme.attention : theme.neutral;
            return TopBarChip::Look{c.background, c.foreground};
        });
        // The tap asks for the opposite of the present mode, so a manual site calls
        // siteMode(false). When the change isn't allowed or the controller is busy, the handler is
        // cleared, or the one from an earlier sync() would go on answering.
        if (mayChange && !controller_.busy())
            site_->setOnTap([this, isManual] {
                if (actions_.siteMode) actions_.siteMode(!isManual);
            });
        else
            site_->setOnTap({});
    }
    arrange();
}

// Measures from the texts, not from the widgets as they stand, so parts hidden by the last layout
// still count and can come back when the bar widens.
TopBarWidths PosTopBar::widths(double width) const {
    const Strings &s = Strings::of();
    const TopBarStyles st = TopBarStyles::of(this);
    TopBarWidths w;
    w.width = width;
    // The 32 px are the tab's two paddings of 14 and the row's spacing of 4.
    for (const SectionTabDef &def : kTabs) w.tabs += textWidth(this, (s.*def.label)(), st.tab) + 32;
    // A badge takes its 44 px as soon as it holds a value, and a count of zero is a value too.
    w.counters = (badges_.orders ? 44 : 0) + (badges_.preorders ? 44 : 0);
    const std::optional<Restaurant> restaurant = controller_.restaurant();
    // Name and address stand one over the other, so the wider of the two sets the width; the
    // cashier and the shift text below are treated alike.
    w.brand = std::max(textWidth(this, restaurant ? restaurant->name : QString(), st.brandWidth),
                       textWidth(this, restaurant ? restaurant->address.value_or(QString()) : QString(), st.small));
    w.linkWord = textWidth(this, offline() ? s.offline() : s.online(), st.small);
    w.printLabel = textWidth(this, printLabelOf(badges_, s).label, st.small);
    const std::optional<QDateTime> since = controller_.till().checkInAt();
    w.cashier = std::max(textWidth(this, controller_.cashierName().value_or(QString()), st.cashierWidth),
                         textWidth(this, since ? s.shiftOpenSince(hhmm(*since)) : QString(), st.small));
    if (const std::optional<bool> manual = controller_.catalogue().siteManual()) {
        const double word = textWidth(this, s.siteModeWord(*manual), st.chip);
        w.site = word + 62;
        w.siteShortExtra = textWidth(this, s.siteModeShort(*manual), st.chip) - word;
    }
    return w;
}

// Works in a fixed order: decide the fit, set texts and visibility, then place. The placing code
// asks for size hints and visibility, which would be out of date if it ran earlier.
void PosTopBar::arrange() {
    const Strings &s = Strings::of();
    const TopBarStyles st = TopBarStyles::of(this);
    const TopBarWidths w = widths(width());
    fit_ = fitTopBar(w);

    const PrintLabel label = printLabelOf(badges_, s);
    // On a tight bar the label shrinks to its number, so 3 waiting jobs show as "3"; with nothing
    // to count the text is empty and the icon stands alone.
    print_->setText(fit_.everything ? label.label : label.count > 0 ? QString::number(label.count) : QString(),
                    st.chipPlain);
    link_->setState(offline(), !fit_.linkWord);
    const std::optional<bool> manual = controller_.catalogue().siteManual();
    site_->setVisible(manual.has_value());
    if (manual) site_->setText(fit_.siteShort ? s.siteModeShort(*manual) : s.siteModeWord(*manual), st.chip);
    for (SectionTab *tab : tabs_) {
        std::optional<int> count;
        // The count stays empty both when the fit dropped the counters and when the badge has no
        // value, and setCount() hides the counter in either case.
        if (fit_.counters && tab->section() == PosSection::orders) count = badges_.orders;
        if (fit_.counters && tab->section() == PosSection::preorders) count = badges_.preorders;
        tab->setCount(count);
    }
    name_->setVisible(fit_.brandText);
    address_->setVisible(fit_.brandText && !address_->text().isEmpty());
    cashier_->setVisible(fit_.cashier);
    since_->setVisible(fit_.cashier && !since_->text().isEmpty());

    const QRect box = rect().adjusted(20, 8, -20, -8);
    // QRect::center() rounds down: in a bar 72 px high the box runs from 8 to 63 and midY is 35.
    // The + 1 below makes up for it, so a 48 px chip lands at y 12 with 12 px above and below.
    const int midY = box.center().y();
    const auto centred = [midY](QWidget *widget, int x) {
        const QSize hint = widget->sizeHint();
        widget->setGeometry(x, midY - hint.height() / 2 + 1, hint.width(), hint.height());
        return x + hint.width();
    };
    // Two lines, one over the other, centred on the bar's middle; width: the wider.
    const auto stacked = [midY](QWidget *top, QWidget *bottom, int x, int width) {
        const int h1 = top->sizeHint().height();
        // A hidden lower line counts as zero height, so the upper line alone is centred. With
        // heights of 20 and 16 the pair starts 18 px above midY.
        const int h2 = bottom->isVisibleTo(bottom->parentWidget()) ? bottom->sizeHint().height() : 0;
        const int y = midY - (h1 + h2) / 2;
        top->setGeometry(x, y, width, h1);
        bottom->setGeometry(x, y + h1, width, h2);
    };

    int x = box.left();
    x = centred(mark_, x);
    if (fit_.brandText) {
        x += 12;
        // the fitting measures the name in the regular weight; it is shown bold and gets that width
        const int bw = std::max({int(std::ceil(w.brand)), name_->sizeHint().width(),
                                 address_->isVisibleTo(this) ? address_->sizeHint().width() : 0});
        stacked(name_, address_, x, bw);
        x += bw;
    }
    // The gap before the tabs applies whether or not the brand text was placed.
    x += 16;

    // right is the first pixel past the free space. QRect::right() names the last pixel inside,
    // hence the + 1: a bar 1200 px wide starts from 1180.
    int right = box.right() + 1;
    // Moves the edge left by the widget's width, then puts the widget there. The calls below
    // therefore run from right to left across the screen.
    const auto fromRight = [&right, &centred](QWidget *widget) {
        right -= widget->sizeHint().width();
        centred(widget, right);
    };
    fromRight(more_);
    fromRight(lock_);
    right -= 4;
    if (fit_.cashier) {
        const int cw = int(std::ceil(w.cashier));
        right -= cw;
        stacked(cashier_, since_, right, cw);
        right -= 16;
    }
    fromRight(print_);
    right -= 10;
    fromRight(link_);
    // Without a site mode the chip is hidden, and neither its width nor its gap is taken from the
    // tabs.
    if (manual) {
        right -= 10;
        fromRight(site_);
    }
    // The tabs get whatever is left between the two sides, less a gap of 8 px. If the sides meet,
    // the width is held at 0 instead of going negative; tabs that don't fit can be scrolled
    // sideways.
    tabArea_->setGeometry(x, box.top(), std::max(0, right - 8 - x), box.height());
    update();
}

void PosTopBar::openMore() {
    // The menu's callback may run after the bar has been destroyed, so it goes through a QPointer
    // and does nothing once the bar is gone.
    QPointer<PosTopBar> self(this);
    const QList<PosMenuItem> items = items_;
    openMoreMenu(more_, controller_, items, [self](QString id) {
        if (self && self->actions_.menu) self->actions_.menu(id);
    });
}

QSize PosTopBar::sizeHint() const { return QSize(1200, 72); }
// A minimum width of 0 lets the window go narrower than the bar's contents; the height stays at
// 72.
QSize PosTopBar::minimumSizeHint() const { return QSize(0, 72); }

void PosTopBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The fit depends on the width, so a resize has to decide anew which parts show, not just move
    // them.
    arrange();
}

void PosTopBar::paintEvent(QPaintEvent *) {
    const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
    QPainter p(this);
    p.fillRect(rect(), theme.neutrals.surface);
    // The dividing line is painted over the bar's own last pixel row, so it adds nothing to the
    // height.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.neutrals.line);
}

}  // namespace tolvu
