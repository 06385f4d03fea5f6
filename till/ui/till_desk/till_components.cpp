/*
 * Supplies the building blocks of the till screens, from the top bar and the status strip to the
 * difference box and the mix-up notice. Where a height depends on the width, one function both
 * measures and places, told apart by an apply flag, so the height reported for a width is the one
 * later filled. The strip and its actions depend on each other most closely: the strip's layout
 * writes its choice of row or stack into a property, which the actions read when they are measured
 * and placed. Texts that can change are set again from followTexts callbacks, and colours are
 * looked up through the theme instead of being stored.
 */
#include "till/ui/till_desk/till_components.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/order_entry/top_bar.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/orders/orders_screen.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"

#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroStatus;
using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

// The bar's surface with its one-line bottom border.
class BarSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
        QPainter p(this);
        p.fillRect(rect(), t.neutrals.surface);
        // Painted after the surface, which would otherwise cover it. The line takes the last pixel
        // row inside the widget, so it adds nothing to the height.
        p.fillRect(QRect(0, height() - 1, width(), 1), t.neutrals.line);
    }
};

// The brand letter, white and bold on the brand's main colour.
class LetterTile : public QWidget {
public:
    // Takes a function, not a string: the letter is asked for at each paint. Whoever changes the
    // letter must therefore call update() on the tile.
    LetterTile(std::function<QString()> letter, QWidget *parent) : QWidget(parent), letter_(std::move(letter)) {
        setFixedSize(int(BranchTopBar::kTile), int(BranchTopBar::kTile));
        setObjectName(QStringLiteral("branchLetter"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
        QPainter p(this);
        kaldro::paintBox(p, rect(), t.palette.color, 10);
        QFont font = ThemeData::of(this)->type.titleMedium.withSize(18).withWeight(700).font();
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, letter_());
    }

private:
    std::function<QString()> letter_;
};

// An item's width on one line: a wrapping label's whole text unbroken.
int lineWidth(QLayoutItem *item) {
    // A wrapping label's size hint may describe text already broken into lines, so the unbroken
    // width comes from the font metrics. The 2 extra pixels keep the text from breaking at exactly
    // its own width.
    if (const auto *label = qobject_cast<const QLabel *>(item->widget()))
        return label->fontMetrics().horizontalAdvance(label->text()) + 2;
    return item->sizeHint().width();
}

// Two items on one line with the free space between them; the second goes under the first
// when they do not fit side by side.
class SpreadLine : public kaldro::KaldroLayout {
public:
    SpreadLine(QWidget *parent, int lineGap) : KaldroLayout(parent), lineGap_(lineGap) {}
    // the height follows the width (heightForWidth): these only say how wide
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        // Starts from the gap between the two items. Items 90 and 60 wide with side margins of 16
        // ask for 12 + 90 + 60 + 32 = 194, the width that holds both on one line.
        int w = kGap;
        for (QLayoutItem *item : items()) w += lineWidth(item);
        return QSize(w + m.left() + m.right(), heightForWidth(w + m.left() + m.right()));
    }
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        // The items can go one under the other, so the widest one alone sets the minimum. The
        // height stays 0 because the real one comes from heightForWidth.
        int w = 0;
        for (QLayoutItem *item : items()) w = std::max(w, item->minimumSize().width());
        return QSize(w + m.left() + m.right(), 0);
    }

protected:
    int arrange(const QRect &outer, bool apply) const override {
        // The items are arranged inside the margins, and the vertical margins are added back so
        // that the caller gets the full outer height.
        const QMargins m = contentsMargins();
        return arrangeIn(outer.marginsRemoved(m), apply) + m.top() + m.bottom();
    }

private:
    int arrangeIn(const QRect &rect, bool apply) const {
        const QList<QLayoutItem *> shown = visibleItems();
        // A lone visible item gets the full width, and with none the height is 0, before the
        // margins are added.
        if (shown.size() < 2) {
            if (shown.isEmpty()) return 0;
            const int h = shown[0]->heightForWidth(rect.width());
            if (apply) put(shown[0], QRect(rect.topLeft(), QSize(rect.width(), h)));
            return h;
        }
        // Only the first two visible items are placed; a third would get no geometry.
        QLayoutItem *first = shown[0];
        QLayoutItem *second = shown[1];
        const int firstWidth = lineWidth(first);
        // Capped at the row's width so that a wide second item cannot run past the edge once it
        // stands on its own line.
        const int secondWidth = std::min(second->sizeHint().width(), rect.width());
        const int secondHeight = second->sizeHint().height();
        // In a row 268 wide, 150 + 12 + 90 = 252 fits, and the second item starts 178 from the
        // left. With a first item of 180 the sum is 282, so the second goes below.
        if (firstWidth + kGap + secondWidth <= rect.width()) {
            const int firstHeight = first->sizeHint().height();
            const int h = std::max(firstHeight, secondHeight);
            if (apply) {
                put(first, QRect(rect.left(), rect.top() + (h - firstHeight) / 2, firstWidth, firstHeight));
                // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the
                // true right edge.
                put(second, QRect(rect.right() + 1 - secondWidth, rect.top() + (h - secondHeight) / 2, secondWidth,
                                  secondHeight));
            }
            return h;
        }
        // On its own line the first item may use the full width and wrap, so its height is asked
        // for that width and not taken from the size hint.
        const int firstHeight = first->heightForWidth(rect.width());
        if (apply) {
            put(first, QRect(rect.topLeft(), QSize(rect.width(), firstHeight)));
            put(second, QRect(rect.left(), rect.top() + firstHeight + lineGap_, secondWidth, secondHeight));
        }
        return firstHeight + lineGap_ + secondHeight;
    }

    static constexpr int kGap = 12;
    int lineGap_;
};

}  // namespace

QWidget *wrappingRow(const QList<QWidget *> &widgets, int gap, int lineGap) {
    auto *row = new QWidget;
    auto *flow = new kaldro::KaldroFlowLayout(row, gap, lineGap);
    for (QWidget *w : widgets) flow->addWidget(w);
    // A narrower row breaks into more lines and grows taller, so the policy declares that the
    // height follows the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

// ---- BranchTopBar ----

BranchTopBar::BranchTopBar(PosController &controller, QWidget *parent)
    : KaldroTopBarMark(new BarSurface, parent), controller_(controller) {
    setObjectName(QStringLiteral("branchTopBar"));
    QWidget *bar = findChild<BarSurface *>();
    bar->setMinimumHeight(int(kMinHeight));
    // The tile reads letter_ through this lambda when it paints; sync() is what fills it.
    tile_ = new LetterTile([this] { return letter_; }, bar);
    name_ = plainText({}, bodyStyle(16, 700), QStringLiteral("branchName"));
    name_->setWordWrap(false);
    address_ = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("branchAddress"));
    address_->setWordWrap(false);
    link_ = new LinkChip(bar);
    link_->setObjectName(QStringLiteral("linkState"));
    // The stretch on the text column takes the free width, which holds the link chip at the right
    // edge.
    Row{.spacing = 12,
        .margins = Margins::symmetric(16, 12),
        .items = {Cell{.item = tile_, .align = Qt::AlignVCenter},
                  Cell{.item = Column{.spacing = 2, .items = {name_, address_}}, .stretch = 1},
                  Cell{.item = link_, .align = Qt::AlignVCenter}}}
        .attachTo(bar);
    // Two triggers lead to the same sync(): the session's data and the app's texts, since the
    // fallback name is itself a translated string.
    connect(&controller_.session(), &SessionArea::changed, this, &BranchTopBar::sync);
    kaldro::followTexts(this, [this] { sync(); });
}

// A missing name and an empty one are treated alike, so the bar has a title before a branch is
// known.
QString BranchTopBar::nameOf(const std::optional<QString> &branchName) {
    return branchName && !branchName->isEmpty() ? *branchName : Strings::of().till();
}

// Takes the first whole grapheme, not the first QChar: "e" followed by a combining accent is two
// units and must stay together, and a character outside the basic plane would be cut in half. A
// blank name gives "K". Upper-casing can lengthen the text, as "ß" becomes "SS".
QString BranchTopBar::letterOf(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("K");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

void BranchTopBar::sync() {
    const std::optional<Restaurant> branch = controller_.restaurant();
    const QString name = nameOf(branch ? std::optional<QString>(branch->name) : std::nullopt);
    letter_ = letterOf(name);
    // The tile has no text property that would trigger a repaint, so it has to be told after
    // letter_ changes.
    tile_->update();
    name_->setText(name);
    const QString address = branch ? branch->address.value_or(QString()) : QString();
    address_->setText(address);
    // An empty label would still take up a line and its spacing, pushing the name off centre.
    address_->setVisible(!address.isEmpty());
    link_->setState(!controller_.linkUp(), false);
}

// ---- TillStrip ----

namespace {
// How the strip lays its actions out for the width it is measured or placed at: the actions
// cannot tell from their own width, and the strip's width is still the old one while its
// height for a new width is asked.
constexpr char kStackedProperty[] = "tillStripStacked";
}  // namespace

// Icon, then the texts; the actions beside them when wide, under them each full width when not.
class TillStrip::Layout : public kaldro::KaldroLayout {
public:
    Layout(TillStrip *strip) : KaldroLayout(strip), strip_(strip) {}
    // the height at the width the strip has (the height follows the width)
    QSize sizeHint() const override { return QSize(480, heightForWidth(std::max(strip_->width(), 200))); }
    // The height is left at 0 because it depends on the width; a fixed minimum could contradict
    // heightForWidth.
    QSize minimumSize() const override { return QSize(200, 0); }
    bool wide(int width) const { return TillStrip::wideAt(width, kaldro::uiScale(strip_)); }

protected:
    // Finds its items by position, in the order the TillStrip constructor adds them; the third is
    // absent when the strip has no actions. For a width of 600 and a 24-pixel icon, the padding
    // leaves 572, the texts start at 50 and 536 remains for texts and actions.
    int arrange(const QRect &outer, bool apply) const override {
        const QRect rect = outer.marginsRemoved(QMargins(kPadding, kPadding, kPadding, kPadding));
        QLayoutItem *icon = items().value(0);
        QLayoutItem *texts = items().value(1);
        QLayoutItem *actions = items().value(2);
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // while the strip is not yet on screen, and the height is asked for before that.
        const bool withActions = actions && actions->widget() && !actions->widget()->isHidden();
        const int iconSize = icon->sizeHint().width();
        const int textLeft = rect.left() + iconSize + kIconGap;
        const int fullText = rect.right() + 1 - textLeft;
        if (apply) put(icon, QRect(rect.left(), rect.top(), iconSize, iconSize));
        // Must come before the actions are measured or placed below, and also when apply is false:
        // their heightForWidth reads this property to choose between row and stack. The test uses
        // the outer width, the same measure as wideAt() elsewhere.
        if (withActions) actions->widget()->setProperty(kStackedProperty, !wide(outer.width()));
        if (!withActions) {
            const int h = texts->heightForWidth(fullText);
            if (apply) put(texts, QRect(textLeft, rect.top(), fullText, h));
            return std::max(h, iconSize) + 2 * kPadding;
        }
        if (wide(outer.width())) {
            // The actions get at most half of the space beside the icon, so long button labels
            // cannot squeeze out the texts. Out of 536, actions asking for 200 leave 536 - 200 -
            // 12 = 324 for the texts.
            const int actionsWidth = std::min(actions->sizeHint().width(), fullText / 2);
            const int textWidth = fullText - actionsWidth - kIconGap;
            const int th = texts->heightForWidth(textWidth);
            const int ah = actions->heightForWidth(actionsWidth);
            // The tallest part sets the height; the texts stay at the top while the actions are
            // centred against it.
            const int h = std::max({th, ah, iconSize});
            if (apply) {
                put(texts, QRect(textLeft, rect.top(), textWidth, th));
                put(actions, QRect(rect.right() + 1 - actionsWidth, rect.top() + (h - ah) / 2, actionsWidth, ah));
            }
            return h + 2 * kPadding;
        }
        // In the narrow form both parts get the full text width. Texts 44 high and actions 98 high
        // give 44 + 12 + 98 + 28 = 182.
        const int th = texts->heightForWidth(fullText);
        const int ah = actions->heightForWidth(fullText);
        if (apply) {
            put(texts, QRect(textLeft, rect.top(), fullText, th));
            put(actions, QRect(textLeft, rect.top() + th + kIconGap, fullText, ah));
        }
        return std::max(th, iconSize) + kIconGap + ah + 2 * kPadding;
    }

private:
    static constexpr int kPadding = 14;
    static constexpr int kIconGap = 12;
    TillStrip *strip_;
};

namespace {

// The actions in a wrapping row, or one under another at full width.
class StripActions : public QWidget {
public:
    // Takes the buttons over as children but has no layout: place() alone sets their geometry. The
    // wide function answers for a strip width, not for the width of this widget.
    StripActions(const QList<QWidget *> &actions, std::function<bool(int)> wide) : wide_(std::move(wide)) {
        for (QWidget *a : actions) {
            a->setParent(this);
            actions_.append(a);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The hint describes one unbroken row. Each width is counted with a gap after it, so the last
    // gap is taken off again; the max keeps an empty list at 0 instead of a negative width.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QWidget *a : actions_) {
            w += a->sizeHint().width() + TillStrip::kActionGap;
            h = std::max(h, a->sizeHint().height());
        }
        return QSize(std::max(0, w - TillStrip::kActionGap), h);
    }
    bool stacked() const {
        // The strip's layout has the first word, as it knows the width being tried. Until it has
        // written the property, the parent's current width decides, or this widget's own if there
        // is no parent.
        if (const QVariant asked = property(kStackedProperty); asked.isValid()) return asked.toBool();
        return !wide_(parentWidget() ? parentWidget()->width() : width());
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Returns the height needed for the width and moves the buttons only when apply is set. x and
    // y are the next free position, and line is the height of the tallest button in the current
    // row.
    int place(int width, bool apply) const {
        int x = 0, y = 0, line = 0;
        const bool stack = stacked();
        for (QWidget *a : actions_) {
            const QSize hint = a->sizeHint();
            if (stack) {
                // A widget whose height does not depend on its width answers -1 here, and then the
                // hint wins.
                const int h = std::max(hint.height(), a->heightForWidth(width));
                if (apply) a->setGeometry(0, y, width, h);
                y += h + TillStrip::kActionGap;
                continue;
            }
            const int w = std::min(hint.width(), width);
            // The x > 0 test keeps a button as wide as the row from leaving an empty line above
            // it. At width 200, buttons of 120 and 90 need more than 200 and so take two lines.
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + TillStrip::kActionGap;
                line = 0;
            }
            if (apply) a->setGeometry(x, y, w, hint.height());
            x += w + TillStrip::kActionGap;
            line = std::max(line, hint.height());
        }
        // A stack ends with one gap too many, which is removed; in row form y is the top of the
        // last line, so that line's height is added.
        return stack ? std::max(0, y - TillStrip::kActionGap) : y + line;
    }
    QList<QWidget *> actions_;
    std::function<bool(int)> wide_;
};

}  // namespace

TillStrip::TillStrip(KaldroStatus status, kaldro::KaldroIcon icon, const QString &title, const QString &text,
                     const QList<QWidget *> &actions, QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) {
              // Reads status_, a member initialised only after the KaldroBox base, so this
              // function must not run during the base's constructor. The same holds for
              // DifferenceBox and its difference_.
              return Look{kaldro::statusColors(d.kaldro, status_).background, 16, {}};
          },
          parent),
      status_(status) {
    setObjectName(QStringLiteral("tillStrip"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *layout = new Layout(this);
    // Both functions give the status foreground; the icon asks with a KaldroTheme and the texts
    // with a ThemeData.
    const auto fg = [this](const kaldro::KaldroTheme &t) { return kaldro::statusColors(t, status_).foreground; };
    const auto ink = [this](const ThemeData &d) { return kaldro::statusColors(d.kaldro, status_).foreground; };
    auto *iconView = new kaldro::KaldroIconView(std::move(icon), 24, fg, this);
    auto *texts = new QWidget(this);
    Column{.spacing = 2,
           .items = {plainText(title, bodyStyle(16, 700, ink), QStringLiteral("tillStripTitle")),
                     plainText(text, bodyStyle(14, 400, ink), QStringLiteral("tillStripText"))}}
        .attachTo(texts);
    // The order of these calls is fixed: Layout::arrange reads icon, texts and actions as items 0,
    // 1 and 2.
    layout->addWidget(iconView);
    layout->addWidget(texts);
    if (!actions.isEmpty()) {
        actions_ = new StripActions(actions, [this](int width) { return wideAt(width, kaldro::uiScale(this)); });
        actions_->setParent(this);
        layout->addWidget(actions_);
    }
}

// Answers for the strip's current width with the same test the layout uses, and is false when
// there are no actions.
bool TillStrip::actionsBeside() const { return actions_ && wideAt(width(), kaldro::uiScale(this)); }

// ---- DifferenceBox ----

DifferenceBox::DifferenceBox(Money difference, QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) {
              return Look{kaldro::statusColors(d.kaldro, status()).background, 14, {}};
          },
          parent),
      difference_(difference) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The colour goes through status(), so it follows the sign of the current difference and not
    // the one given at construction.
    const auto ink = [this](const ThemeData &d) { return kaldro::statusColors(d.kaldro, status()).foreground; };
    label_ = plainText({}, bodyStyle(15, 600, ink), QStringLiteral("differenceLabel"));
    amount_ = plainText({}, bodyStyle(22, 800, ink), QStringLiteral("differenceAmount"));
    // Only the label may break into lines; the amount has to stay in one piece to be read
    // correctly.
    label_->setWordWrap(true);
    amount_->setWordWrap(false);
    auto *line = new SpreadLine(this, 4);
    line->setContentsMargins(16, 12, 16, 12);
    line->addWidget(label_);
    line->addWidget(amount_);
    // Setting the same difference again is enough to refresh the wording and the amount's format
    // when the texts change.
    kaldro::followTexts(this, [this] { setDifference(difference_); });
}

// Zero counts as attention, in line with the surplus wording that setDefault gives it.
KaldroStatus DifferenceBox::status() const {
    return difference_ < Money::zero ? KaldroStatus::problem : KaldroStatus::attention;
}

// The sign is written here and the amount is formatted as a magnitude, so format() cannot add a
// second one. A shortage of 12.50 is negated to 12.50 and gets the true minus sign U+2212, not a
// hyphen; zero gets a plus.
QString DifferenceBox::amountText(Money difference) {
    const bool shortage = difference < Money::zero;
    const Money magnitude = shortage ? Money::zero - difference : difference;
    return (shortage ? QStringLiteral("\u2212") : QStringLiteral("+")) + magnitude.format();
}

QString DifferenceBox::labelText() const { return label_->text(); }
QString DifferenceBox::shownAmount() const { return amount_->text(); }

void DifferenceBox::setDifference(Money difference) {
    // Stored first, because restyle() and the repaint below take their colours from status(),
    // which reads this member. A change of sign changes the texts' ink as well as the background.
    difference_ = difference;
    label_->setText(difference < Money::zero ? Strings::of().shortage() : Strings::of().surplus());
    amount_->setText(amountText(difference));
    label_->restyle();
    amount_->restyle();
    update();
}

// ---- OperationFacts ----

namespace {
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), kaldro::KaldroTheme::of(this).neutrals.line);
    }
};
}  // namespace

OperationFacts::OperationFacts(const QList<Fact> &facts, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("operationFacts"));
    std::vector<Item> items;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        items.emplace_back(Column{
            .spacing = 2,
            .margins = {.top = 10, .bottom = 10},
            .items = {plainText(facts[i].first, bodyStyle(13, 400, mutedInk), QStringLiteral("factLabel-%1").arg(i)),
                      plainText(facts[i].second, bodyStyle(16, 500), QStringLiteral("factValue-%1").arg(i))}});
        // Dividers stand only between facts: three facts give two lines, and none follows the last
        // one.
        if (i + 1 < facts.size()) items.emplace_back(new Divider);
    }
    if (!actions.isEmpty()) {
        items.emplace_back(Space{12});
        items.emplace_back(wrappingRow(actions, 10, 10));
    }
    Column{.items = items}.attachTo(this);
}

// ---- ThinBar ----

ThinBar::ThinBar(int height, QWidget *parent) : QWidget(parent), height_(height) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThinBar::setFraction(std::optional<double> fraction) {
    // Clamped before the comparison, so going from 1.0 to 1.2 counts as no change and causes no
    // repaint. An empty fraction stands for loading and is passed through.
    if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

void ThinBar::showEvent(QShowEvent *) {
    // only a loading bar moves; Motion off (tests) leaves it still
    if (!fraction_ && !timer_ && kaldro::Motion::of(this, 100) > 0) timer_ = startTimer(40);
}

void ThinBar::hideEvent(QHideEvent *) {
    // A hidden bar should not keep waking the event loop. Resetting the id to 0 lets the next
    // showEvent start a new timer.
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

void ThinBar::timerEvent(QTimerEvent *) {
    // Steps of 2 up to 140 make 70 ticks of 40 ms, so one round takes about 2.8 seconds.
    phase_ = (phase_ + 2) % 140;
    update();
}

void ThinBar::paintEvent(QPaintEvent *) {
    const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
    QPainter p(this);
    const double r = height() / 2.0;
    kaldro::paintBox(p, rect(), t.neutrals.line, r);
    if (fraction_) {
        // At zero nothing is filled, leaving the plain track without a speck of colour at its left
        // end.
        if (*fraction_ > 0) kaldro::paintBox(p, QRectF(0, 0, width() * *fraction_, height()), t.palette.color, r);
        return;
    }
    const double segment = width() * 0.3;
    // The segment enters from outside the left edge. For a width of 200 it is 60 long: phase 0
    // puts it at -60, phase 50 at 70 and phase 100 at 200, just past the right edge. The phases
    // from 100 on leave the track empty for a moment.
    const double x = (phase_ / 100.0) * (width() + segment) - segment;
    p.setClipRect(rect());
    kaldro::paintBox(p, QRectF(x, 0, segment, height()), t.palette.color, r);
}

QCoro::Task<void> openOrdersPage(QWidget *screen, PosController *controller) {
    // The builder dereferences the controller when the page is made, so it must not be null and
    // must still exist then.
    co_await openPage(screen, Strings::of().ordersAndReceipts(), [controller](kaldro::KaldroRoute *) -> QWidget * {
        return new OrdersScreen(*controller, false);
    });
}

// ---- MixupNotice ----

QString MixupNotice::textOf(const QList<TillMixupHint> &hints) {
    const Strings &t = Strings::of();
    QStringList lines;
    for (const TillMixupHint &h : hints)
        lines << t.mixupText(h.surplus.format(), h.paymentTypeName, h.amount.format(), int(h.orderNo), hhmm(h.at));
    // Added once after all hints, so even an empty list yields this line.
    lines << t.mixupOnlyHint();
    return lines.join(u'\n');
}

MixupNotice::MixupNotice(PosController &controller, const QList<TillMixupHint> &hints, QWidget *parent)
    : QWidget(parent), controller_(&controller) {
    setObjectName(QStringLiteral("mixupNotice"));
    notice_ = new kaldro::KaldroNotice(KaldroStatus::attention, QString(), std::nullopt, deskIcons::compareArrows(),
                                       nullptr, this);
    QList<QWidget *> buttons;
    // Pairs each button with its order number, because the labels are left empty here and filled
    // by the followTexts callback below.
    QList<std::pair<kaldro::KaldroButton *, qint64>> numbered;
    for (const TillMixupHint &h : hints) {
        auto *open = new kaldro::KaldroButton(QString(), kaldro::KaldroButtonKind::secondary);
        open->setObjectName(QStringLiteral("mixupOrder-") + h.paymentId);
        // The order id is copied into the handler, since the loop's hint is out of reach by the
        // time of a press; the controller is tested at each press.
        open->setOnPressed([this, orderId = h.orderId] {
            if (controller_) fireAndForget(OrderCard::show(this, controller_, orderId, std::nullopt));
        });
        buttons << open;
        numbered.append({open, h.orderNo});
    }
    Column{.spacing = 10, .items = {notice_, wrappingRow(buttons, 8, 8)}}.attachTo(this);
    // The hints and the button list are captured by value: the callback can run again long after
    // the constructor's arguments are gone.
    kaldro::followTexts(this, [this, hints, numbered] {
        notice_->setTitle(Strings::of().mixupTitle());
        notice_->setText(textOf(hints));
        for (const auto &[open, no] : numbered) open->setLabel(Strings::of().orderNoOpen(int(no)));
    });
}

}  // namespace tolvu
