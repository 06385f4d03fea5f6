/*
 * Shows the choices of a dish in two forms, a panel driven by keys and a sheet for touch, both
 * working on a shared DishChoice. dishSections() turns the choice into sections whose options
 * carry their own actions, and DishSections lays these out as tiles. Running an action changes the
 * choice and leads back to sync(), which reads the choice again and refreshes the widgets, so the
 * choice is the one source of state. The panel reports through its callbacks, the sheet through
 * the value its route is popped with; both refuse to add while choice_->missing() names something.
 */
#include "till/ui/order_entry/dish_panel.h"

#include "till/i18n/strings.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/key_cap.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_hot_keys.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_keypad.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tolvu {

using kaldro::KaldroTheme;
using kaldro::TextStyle;
using namespace kaldro::layouting;

// ---------------------------------------------------------------------------------------------
// Keys and sections

std::optional<int> digitOf(const QKeyEvent &event) {
    // Options are numbered from 1, so 0 counts as no digit; let through, it would become index -1
    // in optionIndexOf().
    const auto digit = kaldro::hotDigitOf(event);
    if (!digit || *digit == 0) return std::nullopt;
    return digit;
}

// Digits cover the first nine options and the letter row goes on from there: "3" gives 2, and the
// first letter of the row gives 9.
std::optional<int> optionIndexOf(const QKeyEvent &event) {
    if (const auto digit = digitOf(event)) return *digit - 1;
    if (const auto letter = kaldro::hotLetterRowIndexOf(event)) return 9 + *letter;
    return std::nullopt;
}

// The reverse of optionIndexOf(), to be kept in step with it: 0 gives "1", 8 gives "9", 9 gives
// "Q" and 18 gives "P". From 19 on the text is empty and the tile hides its key cap.
QString optionHotKey(int index) {
    static const QString kLetters = QStringLiteral("QWERTYUIOP");
    if (index >= 0 && index < 9) return QString::number(index + 1);
    if (index >= 9 && index < 19) return kLetters.mid(index - 9, 1);
    return {};
}

namespace {

// A zero difference gives an empty text, which makes the tile hide its price.
QString deltaText(const Money &delta) {
    return delta == Money() ? QString() : QStringLiteral("+") + delta.format();
}

// The order of the tests matters. A maximum of one is asked first, then a minimum, so a group with
// minimum 2 and maximum 3 reads as "at least 2"; the maximum is named only when nothing is
// required. Modifiers without a group have no limits to tell.
QString groupSubtitle(const ChoiceGroup &group, const Strings &texts) {
    if (!group.group) return texts.severalChoice();
    const ModifierGroup &g = *group.group;
    if (g.maxSelect && *g.maxSelect == 1) return g.minSelect == 0 ? texts.oneOfChoice() : texts.requiredOne();
    if (g.minSelect >= 1) return texts.requiredAtLeast(g.minSelect);
    if (!g.maxSelect) return texts.severalChoice();
    return texts.notMoreThan(*g.maxSelect);
}

}  // namespace

// Slots come first, then modifier groups. This order is also the numbering of the hot keys, since
// DishSections counts options straight through the list.
QList<DishSection> dishSections(DishChoice &choice, const Strings &texts, std::function<void()> changed) {
    QList<DishSection> out;
    // The choice is the screen's and outlives the options made here; the variant's product is
    // held alive by the choice.
    DishChoice *target = &choice;
    const MenuVariant &variant = choice.variant();
    for (const MenuSlot &slot : variant.slots) {
        // With fewer than two sellable options there is nothing to decide, so the slot is left
        // out. With two sellable options out of three the section appears and lists all three.
        if (sellableOptions(slot).size() < 2) continue;
        DishSection section;
        section.title = slot.quantity >= 2 ? slot.name + QStringLiteral(" × ") + QString::number(slot.quantity) : slot.name;
        section.subtitle = texts.requiredOne();
        section.required = true;
        const std::optional<QString> chosen = choice.slotChoice(slot.id);
        for (const SlotOption &option : slot.options) {
            DishOption item;
            item.name = option.name;
            item.price = deltaText(option.priceDelta);
            item.selected = chosen && *chosen == option.productVariantId;
            // The slot id is part of the key because the same product variant can be offered in
            // two slots, and setSections() compares keys to decide whether its tiles can stay.
            item.key = QStringLiteral("slot-") + slot.id + QLatin1Char('-') + option.productVariantId;
            if (option.sellable) {
                // The slot and the option are captured as copies, so the action does not depend on
                // the loop's references. An option left without an action is the disabled state
                // that the tile and runOption() look for.
                item.action = [target, slot, option, changed] {
                    target->choose(slot, option);
                    if (changed) changed();
                };
            } else {
                item.note = texts.outOfStock();
            }
            section.options.append(item);
        }
        out.append(section);
    }
    for (const ChoiceGroup &group : choice.shownGroups()) {
        // Modifiers that belong to no group are shown under the general extras title and are not
        // required.
        DishSection section;
        section.title = group.group ? group.group->name : texts.extras();
        section.subtitle = groupSubtitle(group, texts);
        section.required = group.group && group.group->minSelect > 0;
        for (const MenuModifier &modifier : group.modifiers) {
            DishOption item;
            item.name = modifier.name;
            item.price = deltaText(modifier.priceDelta);
            item.selected = choice.selected().contains(modifier.id);
            item.key = QStringLiteral("modifier-") + modifier.id;
            if (modifier.stopListed) {
                item.note = texts.inStopList();
            } else {
                // The group's limits are left to toggle(); the callback then has the sections
                // built again, so the marks come from the choice and not from the tap.
                item.action = [target, modifier, changed] {
                    target->toggle(modifier);
                    if (changed) changed();
                };
            }
            section.options.append(item);
        }
        out.append(section);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Pieces

namespace {

double scaleOf(const QWidget *widget) { return kaldro::uiScale(widget); }

TextStyle styled(double size, int weight) {
    TextStyle style;
    style.size = size;
    style.weight = weight;
    style.height = 1.2;
    return style.tracked();
}

// Style and colour are functions, not values, so a label can depend on the state of its owner: the
// owner changes the state and then calls restyle().
kaldro::KaldroText *text(const QString &content, std::function<TextStyle()> style,
                         std::function<QColor(const KaldroTheme &)> colour, QWidget *parent = nullptr) {
    auto *out = new kaldro::KaldroText(
        content,
        [style = std::move(style), colour = std::move(colour)](const kaldro::ThemeData &data) {
            return style().withColor(colour(data.kaldro));
        },
        parent);
    out->setWordWrap(true);
    return out;
}

QColor muted(const KaldroTheme &t) { return t.neutrals.muted; }
QColor ink(const KaldroTheme &t) { return t.neutrals.ink; }
QColor problem(const KaldroTheme &t) { return t.problem.foreground; }

kaldro::KaldroIcon chevronLeftIcon() { return kaldro::KaldroIcon::fromPath("M15.41 7.41 14 6l-6 6 6 6 1.41-1.41L10.83 12z"); }

// An icon and a text on one line, painted, with a border when outlined: the back and
// put-in-stop buttons.
class IconTextButton : public kaldro::KaldroPressable {
public:
    IconTextButton(kaldro::KaldroIcon icon, double iconSize, QString label, bool outlined, bool danger, QSize least,
                   QWidget *parent = nullptr)
        : KaldroPressable(parent),
          icon_(std::move(icon)),
          iconSize_(iconSize),
          label_(std::move(label)),
          outlined_(outlined),
          danger_(danger),
          least_(least) {
        // Taking no focus on a tap leaves the keys with the panel or the wish field.
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(12);
        setAccessibleName(label_);
    }
    void setLabel(const QString &label) {
        label_ = label;
        setAccessibleName(label);
        // The size hint depends on the text, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    // Margins, icon, gap and text add up: a 20 px icon with a 30 px text gives 14 + 20 + 6 + 30 +
    // 14 = 84. The given least size is the lower bound, and its height is used as it stands.
    QSize sizeHint() const override {
        const double width = 14 + iconSize_ + 6 + QFontMetricsF(font15()).horizontalAdvance(label_) + 14;
        return QSize(int(std::ceil(width)), least_.height()).expandedTo(least_);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        const QColor colour = danger_ ? theme.problem.foreground : theme.neutrals.ink;
        painter.setRenderHint(QPainter::Antialiasing);
        if (outlined_) {
            painter.setPen(QPen(danger_ ? theme.problem.foreground : theme.neutrals.strongLine, 1));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen is centred on its path; the half-pixel inset keeps the whole line
            // inside the widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
        const double textWidth = QFontMetricsF(font15()).horizontalAdvance(label_);
        const double total = iconSize_ + 6 + textWidth;
        // Icon, gap and text are centred as one block, so the text is measured with the font it is
        // painted in.
        const double left = (width() - total) / 2;
        icon_.paint(painter, QRectF(left, (height() - iconSize_) / 2, iconSize_, iconSize_), colour);
        painter.setFont(font15());
        painter.setPen(colour);
        painter.drawText(QRectF(left + iconSize_ + 6, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         label_);
    }

private:
    QFont font15() const { return styled(15, 600).font(scaleOf(this)); }
    kaldro::KaldroIcon icon_;
    double iconSize_;
    QString label_;
    bool outlined_;
    bool danger_;
    QSize least_;
};

// The filled add button: the price text and, in the panel, the "Enter" key cap.
class AddButton : public kaldro::KaldroPressable {
public:
    AddButton(double textSize, QSize least, bool keyCap, QWidget *parent = nullptr)
        : KaldroPressable(parent), least_(least) {
        setObjectName(QStringLiteral("addToCart"));
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(14);
        auto *content = new QWidget;
        label_ = text({}, [textSize] { return styled(textSize, 700); },
                      [this](const KaldroTheme &t) { return isActive() ? t.onAction() : t.neutrals.muted; }, content);
        label_->setWordWrap(false);
        // Without a key cap cap_ stays null, which syncCap() checks for.
        if (keyCap) {
            cap_ = new KeyCap(QStringLiteral("Enter"), false, true, true, content);
            // the cap takes the label's colour: the surface colour is dark in the dark theme
            kaldro::followTheme(this, [this] { syncCap(); });
        }
        Row{.spacing = 10, .margins = Margins::symmetric(18, 8), .items = {Stretch{0}, label_, cap_, Stretch{0}}}
            .attachTo(content);
        setChild(content);
    }
    void syncCap() {
        if (!cap_) return;
        const KaldroTheme t = KaldroTheme::of(this);
        cap_->setSurroundingColor(isActive() ? t.onAction() : t.neutrals.muted);
        cap_->setActive(isActive());
    }
    void setLabel(const QString &label) {
        label_->setText(label);
        setAccessibleName(label);
    }
    void setEnabledFor(std::function<void()> action) {
        // The handler is set first, because the label, the cap and the background ask isActive()
        // for their colours and must be refreshed after it may have changed.
        setOnTap(std::move(action));
        label_->restyle();
        syncCap();
        update();
    }
    // The least size keeps the touch target large enough while a long price can still widen the
    // button.
    QSize minimumSizeHint() const override { return KaldroPressable::minimumSizeHint().expandedTo(least_); }
    QSize sizeHint() const override { return KaldroPressable::sizeHint().expandedTo(least_); }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isActive() ? theme.action() : theme.neutrals.fill);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }

private:
    kaldro::KaldroText *label_;
    KeyCap *cap_ = nullptr;
    QSize least_;
};

// Two groups pushed to the two ends of a line; the second goes under the first when the
// line is too short for both.
class TwoEnds : public QWidget {
public:
    TwoEnds(QWidget *start, QWidget *end, int gap, int lineGap, QWidget *parent = nullptr)
        : QWidget(parent), start_(start), end_(end), gap_(gap), lineGap_(lineGap) {
        start->setParent(this);
        end->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        // The hint asks for the width of both groups on one line; the small minimum width lets the
        // line shrink until the second group wraps.
        return {start_->sizeHint().width() + gap_ + end_->sizeHint().width(), heightForWidth(600)};
    }
    QSize minimumSizeHint() const override { return {100, heightForWidth(100)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *e) override {
        // There is no QLayout here, so a child whose hint or visibility changes is handled by
        // hand: the parent is told of the new height and the two groups are placed again.
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place(width(), true);
        }
        return QWidget::event(e);
    }

private:
    static int heightAt(const QWidget *w, int width) {
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
    // With apply false it only measures, so heightForWidth() and the real placement share one
    // calculation and cannot disagree. At width 600 with gap 14, a start of 300 and an end of 200
    // need 514 and fit: the start gets 386 and the end sits at x 400. At width 500 they are
    // stacked.
    int place(int width, bool apply) const {
        // isHidden() reports only an explicit hide, while isVisible() would also be false before
        // the parent is on screen and make the first measurement wrong.
        const bool showEnd = !end_->isHidden();
        const int startWidth = start_->sizeHint().width();
        const int endWidth = showEnd ? end_->sizeHint().width() : 0;
        if (!showEnd || startWidth + gap_ + endWidth <= width) {
            const int sw = showEnd ? std::max(0, width - gap_ - endWidth) : width;
            const int sh = heightAt(start_, sw), eh = showEnd ? heightAt(end_, endWidth) : 0;
            const int h = std::max(sh, eh);
            if (apply) {
                start_->setGeometry(0, (h - sh) / 2, sw, sh);
                if (showEnd) end_->setGeometry(width - endWidth, (h - eh) / 2, endWidth, eh);
            }
            return h;
        }
        const int sh = heightAt(start_, width);
        // In the stacked form the end group keeps its own width, cut to the line's, and is still
        // pushed to the right edge.
        const int ew = std::min(width, endWidth), eh = heightAt(end_, ew);
        if (apply) {
            start_->setGeometry(0, 0, width, sh);
            end_->setGeometry(width - ew, sh + lineGap_, ew, eh);
        }
        return sh + lineGap_ + eh;
    }
    QWidget *start_;
    QWidget *end_;
    int gap_;
    int lineGap_;
};

// A rounded box with a thin border around what it holds.
class BorderedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KaldroTheme theme = KaldroTheme::of(this);
        kaldro::paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.neutrals.surface, 12,
                         {.width = 1, .color = theme.neutrals.line});
    }
};

// A hairline across the width.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), KaldroTheme::of(this).neutrals.line);
    }
};

QWidget *row(std::vector<Item> items, int spacing) {
    auto *out = new QWidget;
    Row{.spacing = spacing, .items = std::move(items)}.attachTo(out);
    return out;
}

// Keeps a grouped price such as "1 500" from breaking across two lines.
QString noBreakPrice(const Money &price) {
    QString out = price.format();
    out.replace(QLatin1Char(' '), QChar(0x00A0));
    return out;
}

// The variant's id is the segment's value, which makeSizes() looks up on a pick. A variant without
// a size label is shown by its name.
QList<kaldro::KaldroSegment> sizeSegments(const DishChoice &choice) {
    QList<kaldro::KaldroSegment> out;
    for (const MenuVariant &variant : choice.variant().product().variants)
        out.append({variant.id, variant.sizeLabel.value_or(variant.name), QStringLiteral("size-") + variant.id,
                    variant.sellable});
    return out;
}

// The sizes of a dish of several variants; picking one switches the choice's variant.
kaldro::KaldroSegmented *makeSizes(std::shared_ptr<DishChoice> choice, double height, std::function<void()> changed) {
    // A dish with one variant gets no control, so callers must be ready for a null result.
    if (choice->variant().product().variants.size() < 2) return nullptr;
    auto *sizes = new kaldro::KaldroSegmented(sizeSegments(*choice), choice->variant().id);
    sizes->setObjectName(QStringLiteral("dishSizes"));
    sizes->setHeight(height);
    // The handler lives in a widget; a weak pointer keeps it from extending the life of the choice
    // and makes a late pick do nothing.
    std::weak_ptr<DishChoice> weak = choice;
    sizes->setOnChanged([weak, changed](const QVariant &value) {
        const auto held = weak.lock();
        if (!held) return;
        for (const MenuVariant &variant : held->variant().product().variants)
            if (variant.id == value.toString()) held->setVariant(variant);
        if (changed) changed();
    });
    return sizes;
}

// The quantity, never under 1; `after` follows each change.
kaldro::KaldroQuantityStepper *makeQuantity(std::shared_ptr<DishChoice> choice, double size, std::function<void()> after) {
    std::weak_ptr<DishChoice> weak = choice;
    return new kaldro::KaldroQuantityStepper({.value = int(choice->quantity()),
                                              .onChanged =
                                                  [weak, after](int value) {
                                                      // The lower bound is applied here as well as in the
                                                      // stepper, so the choice does not get 0 whatever the
                                                      // control reports.
                                                      if (const auto held = weak.lock()) held->setQuantity(std::max(1, value));
                                                      if (after) after();
                                                  },
                                              .min = 1,
                                              .buttonSize = size});
}

kaldro::KaldroText *makeMissing() {
    auto *missing = text({}, [] { return styled(13, 600); }, problem);
    missing->setObjectName(QStringLiteral("variantError"));
    return missing;
}

// The till's field (touch height, border, focus ring); the line edit inside carries the key.
QLineEdit *makeWish(DishChoice &choice) {
    // The caller gets the inner line edit, and puts the box around it into its layout through
    // parentWidget().
    auto *box = new TillInputBox;
    QLineEdit *wish = box->edit();
    wish->setObjectName(QStringLiteral("itemComment"));
    wish->setMaxLength(300);
    wish->setText(choice.comment());
    DishChoice *target = &choice;
    // textEdited reports typing but not setText(), so filling the field from the choice does not
    // write back. The raw pointer relies on the choice outliving the field; the panel and the
    // sheet hold a share of it for that.
    QObject::connect(wish, &QLineEdit::textEdited, wish, [target](const QString &t) { target->setComment(t); });
    return wish;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Option tiles and the section grid

class DishOptionTile : public kaldro::KaldroPressable {
public:
    DishOptionTile(bool tall, QWidget *parent) : KaldroPressable(parent), tall_(tall) {
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(12);
        setMinimumHeight(tall ? 60 : 44);
        auto *content = new QWidget;
        cap_ = new KeyCap(QString(), false, false, true, content);
        // The style and colour functions read option_ when they run, so setOption() stores the new
        // option before it calls restyle().
        name_ = text({}, [this] { return styled(tall_ ? 16 : 14, option_.selected ? 700 : 500); },
                     [this](const KaldroTheme &t) { return option_.action ? t.neutrals.ink : t.neutrals.muted; });
        note_ = text(
            {}, [] { return styled(12, 500); }, problem);
        price_ = text({}, [this] { return styled(tall_ ? 15 : 14, 700); },
                      [this](const KaldroTheme &t) { return option_.action ? t.neutrals.ink : t.neutrals.muted; });
        price_->setWordWrap(false);
        Row{.spacing = 10,
            .margins = Margins::symmetric(12, 6),
            .items = {cap_, Cell{.item = Column{.spacing = 1, .items = {name_, note_}}, .stretch = 1}, price_}}
            .attachTo(content);
        setChild(content);
    }

    // Makes an existing tile show another state of its option, so a tap elsewhere in the group can
    // be reflected without new widgets. An empty note, price or hot key hides its part and gives
    // the room to the name.
    void setOption(const DishOption &option, const QString &hotKey) {
        option_ = option;
        setObjectName(option.key);
        cap_->setLabel(hotKey);
        cap_->setVisible(!hotKey.isEmpty());
        cap_->setAccent(option.selected);
        cap_->setActive(bool(option.action));
        name_->setText(option.name);
        name_->restyle();
        note_->setText(option.note.value_or(QString()));
        note_->setVisible(option.note.has_value());
        price_->setText(option.price);
        price_->setVisible(!option.price.isEmpty());
        price_->restyle();
        setAccessibleName(option.name);
        setAccessibleDescription(option.selected ? QStringLiteral("selected") : QString());
        const std::function<void()> action = option.action;
        // The tap works on its own copy of the action: running it leads through sync() back to
        // this method, which overwrites option_.
        setOnTap(action ? [action] { action(); } : std::function<void()>());
        update();
    }
    const DishOption &option() const { return option_; }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroTheme theme = KaldroTheme::of(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.neutrals.surface, edge = theme.neutrals.line;
        double width = 1;
        // Being disabled wins over being selected, so an option without an action is drawn grey
        // with a plain edge even while it is chosen.
        if (!option_.action) {
            fill = theme.neutrals.fill;
        } else if (option_.selected) {
            fill = theme.palette.soft;
            edge = theme.isDark() ? theme.palette.darkAccent : theme.palette.color;
            width = tall_ ? 2 : 1;
        }
        painter.setPen(QPen(edge, width));
        painter.setBrush(fill);
        // The inset is half the pen width, 1 px for the 2 px edge of a tall tile, so a thicker
        // edge is not cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
    }

private:
    bool tall_;
    DishOption option_;
    KeyCap *cap_;
    kaldro::KaldroText *name_;
    kaldro::KaldroText *note_;
    kaldro::KaldroText *price_;
};

struct DishSections::Box : public QWidget {
    Box(Style style, QWidget *parent) : QWidget(parent), style(style) {
        // Only the computer style paints a frame, so only it needs padding inside.
        const int pad = style == Style::computer ? 12 : 0;
        auto *header = new QWidget;
        auto *flow = new kaldro::KaldroFlowLayout(header, 10, 2);
        title = text({}, [style] { return styled(style == Style::tablet ? 18 : 16, 800); }, ink);
        title->setWordWrap(false);
        subtitle = text({}, [this] { return styled(13, required ? 600 : 400); },
                        [this](const KaldroTheme &t) { return required ? t.attention.foreground : t.neutrals.muted; });
        subtitle->setWordWrap(false);
        flow->addWidget(title);
        flow->addWidget(subtitle);
        tiles = Column{.spacing = 8}.build();
        // Boxes in one row get the same height; the stretch at the end takes the surplus, so the
        // tiles of a short section stay at the top.
        Column{.spacing = 8, .margins = Margins::all(pad), .items = {header, tiles, Stretch{0}}}.attachTo(this);
    }
    void paintEvent(QPaintEvent *) override {
        if (style != Style::computer) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KaldroTheme theme = KaldroTheme::of(this);
        painter.setPen(QPen(theme.neutrals.line, 1));
        painter.setBrush(theme.neutrals.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    Style style;
    // Read by the subtitle's style and colour functions; after changing it the subtitle has to be
    // restyled.
    bool required = false;
    kaldro::KaldroText *title;
    kaldro::KaldroText *subtitle;
    QBoxLayout *tiles;
    // Runs parallel to the options of the section, which setSections() relies on when it updates
    // tiles by position.
    QList<DishOptionTile *> options;
};

DishSections::DishSections(Style style, bool hotKeys, QWidget *parent)
    : QWidget(parent), style_(style), hotKeys_(hotKeys) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Counts how many columns of the least width fit. A tablet width of 700 at scale 1 gives 700 /
// 260, so 2; a width of 1000 is held at 3; at scale 1.5 a column needs 390 and 700 gives 1. A very
// narrow width still gets one column.
int DishSections::columnsAt(double width, Style style, double textScale) {
    const double column = (style == Style::tablet ? 260 : 300) * textScale;
    return std::clamp(int(std::floor(width / column)), 1, style == Style::tablet ? 3 : 2);
}

// Titles and option keys, compared in order, decide between updating and rebuilding. A usual tap
// changes only marks, so the tiles stay, among them the one whose tap is still running; a change
// of variant or of the shown groups makes new ones.
void DishSections::setSections(QList<DishSection> sections) {
    const auto keysOf = [](const QList<DishSection> &list) {
        QStringList keys;
        for (const DishSection &s : list) {
            keys.append(s.title);
            for (const DishOption &o : s.options) keys.append(o.key);
        }
        return keys;
    };
    const bool same = keysOf(sections) == keysOf(sections_) && boxes_.size() == sections.size();
    sections_ = std::move(sections);
    if (!same) {
        rebuild();
        return;
    }
    // Runs on across the sections without a reset, in the same way as runOption() counts.
    int index = 0;
    for (qsizetype s = 0; s < sections_.size(); ++s) {
        boxes_[s]->subtitle->setText(sections_[s].subtitle);
        for (qsizetype o = 0; o < sections_[s].options.size(); ++o, ++index)
            boxes_[s]->options[o]->setOption(sections_[s].options[o], hotKeys_ ? optionHotKey(index) : QString());
    }
}

void DishSections::rebuild() {
    for (Box *box : std::as_const(boxes_)) {
        // A rebuild can start from a tap on one of these tiles, so the boxes are hidden and
        // detached now and deleted once control is back in the event loop.
        box->hide();
        box->setParent(nullptr);
        box->deleteLater();
    }
    boxes_.clear();
    int index = 0;
    for (const DishSection &section : std::as_const(sections_)) {
        auto *box = new Box(style_, this);
        box->required = section.required;
        box->title->setText(section.title);
        box->subtitle->setText(section.subtitle);
        // The subtitle was styled in the constructor, before required was known.
        box->subtitle->restyle();
        for (const DishOption &option : section.options) {
            auto *tile = new DishOptionTile(style_ == Style::tablet, box);
            tile->setOption(option, hotKeys_ ? optionHotKey(index++) : QString());
            box->tiles->addWidget(tile);
            box->options.append(tile);
        }
        // A child added to a parent that is already on screen stays hidden until it is shown.
        box->show();
        boxes_.append(box);
    }
    updateGeometry();
    // The width may be unchanged, in which case no resize event would come to place the new boxes.
    place(width(), true);
}

// The index counts over all sections: with sections of 3 and 4 options, index 4 becomes 1 in the
// second. A disabled option and an index past the end both give false.
bool DishSections::runOption(int index) {
    for (const DishSection &section : std::as_const(sections_)) {
        if (index < section.options.size()) {
            // Taken as a copy, and followed by a return at once, because the action can replace
            // sections_ while this loop is still on it.
            if (const auto action = section.options[index].action) {
                action();
                return true;
            }
            return false;
        }
        index -= int(section.options.size());
    }
    return false;
}

// Fills rows from left to right and gives the boxes of a row the height of the tallest. In the
// computer style at width 614 and scale 1 there are 2 columns of (614 - 14) / 2 = 300, the second
// at x 314. With apply false nothing moves.
int DishSections::place(int width, bool apply) const {
    // Without boxes the final subtraction of the gap would give a negative height.
    if (boxes_.isEmpty()) return 0;
    const int gap = style_ == Style::tablet ? 18 : 14;
    const int columns = columnsAt(width, style_, scaleOf(this));
    const int columnWidth = std::max(1, (width - (columns - 1) * gap) / columns);
    int y = 0;
    for (qsizetype first = 0; first < boxes_.size(); first += columns) {
        int rowHeight = 0;
        for (qsizetype i = first; i < std::min<qsizetype>(first + columns, boxes_.size()); ++i)
            rowHeight = std::max(rowHeight, boxes_[i]->heightForWidth(columnWidth));
        if (apply)
            for (qsizetype i = first; i < std::min<qsizetype>(first + columns, boxes_.size()); ++i)
                boxes_[i]->setGeometry(int(i - first) * (columnWidth + gap), y, columnWidth, rowHeight);
        y += rowHeight + gap;
    }
    // The loop adds a gap after the last row too, which is taken off here.
    return y - gap;
}

int DishSections::heightForWidth(int width) const { return place(width, false); }
QSize DishSections::sizeHint() const { return {600, heightForWidth(600)}; }
void DishSections::resizeEvent(QResizeEvent *) { place(width(), true); }
void DishSections::paintEvent(QPaintEvent *) {}

// ---------------------------------------------------------------------------------------------
// The panel

DishPanel::DishPanel(std::shared_ptr<DishChoice> choice, Actions actions, QWidget *parent)
    : QWidget(parent), choice_(std::move(choice)), actions_(std::move(actions)) {
    // The panel itself must be able to hold the focus, since keyPressEvent() handles the option
    // keys, Enter and Esc.
    setFocusPolicy(Qt::StrongFocus);

    auto *back = new IconTextButton(chevronLeftIcon(), 20, QStringLiteral("Esc"), true, false, {48, 44});
    back->setObjectName(QStringLiteral("dishBack"));
    back->setOnTap([this] {
        if (actions_.close) actions_.close();
    });
    title_ = text({}, [] { return styled(22, 800); }, ink);
    title_->setObjectName(QStringLiteral("dishTitle"));
    keysHint_ = text({}, [] { return styled(13, 400); }, muted);
    auto *titles = new QWidget;
    Column{.spacing = 2, .items = {title_, keysHint_}}.attachTo(titles);
    auto *start = row({Cell{.item = back, .align = Qt::AlignTop}, Cell{.item = titles, .stretch = 1}}, 12);

    sizes_ = makeSizes(choice_, 40, [this] { changed(); });
    auto *stop = new IconTextButton(icons::block(), 18, QString(), false, true, {48, 44});
    stop->setObjectName(QStringLiteral("dishToStop"));
    stop->setOnTap([this] {
        if (actions_.putInStop) {
            // The callback may lead to the end of the panel and of actions_ with it, so a local
            // copy is the one that runs. The other callbacks below are called in the same way.
            const auto putInStop = actions_.putInStop;
            putInStop();
        }
    });
    toStop_ = stop;
    auto *head = new TwoEnds(start, row({sizes_, stop}, 10), 14, 10);

    auto *body = new QWidget;
    sections_ = new DishSections(DishSections::Style::computer, true);
    auto *wishBox = new BorderedBox;
    auto *wishLabel = text({}, [] { return styled(15, 700); }, ink);
    wishLabel->setWordWrap(false);
    wish_ = makeWish(*choice_);
    // A line edit keeps most keys for itself; the filter sees them first.
    wish_->installEventFilter(this);
    Row{.spacing = 12,
        .margins = Margins::symmetric(12, 8),
        .items = {wishLabel, Cell{.item = wish_->parentWidget(), .stretch = 1}}}
        .attachTo(wishBox);
    Column{.spacing = 14, .items = {sections_, wishBox, Stretch{0}}}.attachTo(body);
    // Only the sections and the wish scroll; the title line and the foot with the add button stay
    // in view.
    QWidget *bodyScroll = kaldro::kaldroScrollArea(body);

    auto *quantityLabel = text({}, [] { return styled(14, 400); }, muted);
    quantityLabel->setWordWrap(false);
    quantity_ = makeQuantity(choice_, 44, [this] { changed(); });
    missing_ = makeMissing();
    missing_->setWordWrap(false);
    auto *add = new AddButton(16, {64, 48}, true);
    addButton_ = add;
    auto *foot = new TwoEnds(row({quantityLabel, quantity_}, 12), row({missing_, add}, 12), 14, 10);
    Column{.items = {head, Space{14}, Cell{.item = bodyScroll, .stretch = 1}, Space{12}, foot}}.attachTo(this);

    // Placed after the widgets are made, because the function ends in sync(), which uses nearly
    // all of them. The labels were created empty and get their texts here.
    kaldro::followTexts(this, [this, wishLabel, quantityLabel, stop] {
        wishLabel->setText(Strings::of().kitchenWish());
        wish_->setPlaceholderText(Strings::of().kitchenWishHint());
        quantityLabel->setText(Strings::of().quantity());
        stop->setLabel(Strings::of().putInStop());
        sync();
    });
    // The panel takes the keys once it is on screen.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, as the panel is not shown yet while it is being built. With
        // the panel as context the call is dropped if it is destroyed first, and a hidden panel
        // does not pull the focus.
        if (isVisible()) setFocus(Qt::OtherFocusReason);
    });
}

void DishPanel::setPutInStop(std::function<void()> putInStop) {
    actions_.putInStop = std::move(putInStop);
    // An empty function takes the button away instead of leaving one that does nothing.
    toStop_->setVisible(bool(actions_.putInStop));
}

// Copies the state of the choice into the widgets and may be repeated freely. It does not notify
// the owner; that is left to changed(), so a change of language is not reported as a change of the
// order.
void DishPanel::sync() {
    const Strings &texts = Strings::of();
    title_->setText(choice_->variant().title());
    if (sizes_) {
        // The segments go in before the selection, so the chosen id is among them when it is set.
        sizes_->setSegments(sizeSegments(*choice_));
        sizes_->setSelected(choice_->variant().id);
    }
    toStop_->setVisible(bool(actions_.putInStop));
    sections_->setSections(dishSections(*choice_, texts, [this] { changed(); }));
    keysHint_->setText(texts.keysToggle());
    // The hint explains the option keys and has no use for a dish without options.
    keysHint_->setVisible(!sections_->sections().isEmpty());
    quantity_->setValue(int(choice_->quantity()));
    const std::optional<QString> missing = choice_->missing(texts);
    missing_->setText(missing.value_or(QString()));
    missing_->setVisible(missing.has_value());
    auto *add = static_cast<AddButton *>(addButton_);
    add->setLabel(texts.inOrderAmount(noBreakPrice(choice_->hint())));
    // While something is missing the button gets an empty action, and the text beside it says what
    // is needed.
    add->setEnabledFor(missing ? std::function<void()>() : [this] { addStep(); });
}

void DishPanel::changed() {
    // The panel is brought up to date before the owner hears of the change.
    sync();
    if (actions_.changed) {
        const auto notify = actions_.changed;
        notify();
    }
}

void DishPanel::addStep() {
    // Enter comes here without passing the button, so the check the button stands for is made
    // again.
    if (choice_->missing(Strings::of())) return;
    // Takes the field as it stands, which also covers text that did not come in by typing.
    choice_->setComment(wish_->text());
    if (actions_.add) {
        const auto add = actions_.add;
        add();
    }
}

bool DishPanel::eventFilter(QObject *watched, QEvent *event) {
    // The wish field types everything but Esc and Enter, which the panel takes.
    if (watched == wish_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            // Esc in the field only returns the focus to the panel; a second Esc then reaches
            // keyPressEvent() and closes. Returning true keeps the key from the field.
            setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            addStep();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DishPanel::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (actions_.close) {
            const auto close = actions_.close;
            close();
        }
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        addStep();
        return;
    }
    const auto index = optionIndexOf(*event);
    // Ctrl, Alt and Meta combinations are passed on, so a shortcut such as Ctrl+1 does not toggle
    // an option. Shift is not in the mask.
    if (!index || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A digit or letter never reaches another handler while the panel has the keys.
    event->accept();
    // The result is not needed: a key for a disabled or absent option has been accepted just the
    // same.
    sections_->runOption(*index);
}

// ---------------------------------------------------------------------------------------------
// The sheet

namespace {

class DishSheetContent : public QWidget {
public:
    DishSheetContent(std::shared_ptr<DishChoice> choice, bool canStop, kaldro::KaldroRoute *route)
        : choice_(std::move(choice)), route_(route) {
        // The title is the product's name and stays as it is, since the size control beside it
        // shows the variant.
        title_ = text(choice_->variant().product().name, [] { return styled(24, 800); }, ink);
        title_->setObjectName(QStringLiteral("dishTitle"));
        swipe_ = text({}, [] { return styled(14, 400); }, muted);
        auto *titles = new QWidget;
        Column{.spacing = 2, .items = {title_, swipe_}}.attachTo(titles);
        sizes_ = makeSizes(choice_, 56, [this] { sync(); });
        auto *stop = new IconTextButton(icons::block(), 20, QString(), true, true, {56, 56});
        stop->setObjectName(QStringLiteral("dishToStop"));
        stop->setVisible(canStop);
        // False tells the caller to put the dish in stop; the add button pops true.
        stop->setOnTap([this] { route_->pop(false); });
        stop_ = stop;
        auto *end = new QWidget;
        auto *flow = new kaldro::KaldroFlowLayout(end, 10, 10);
        // A dish with one variant has no size control to add.
        if (sizes_) flow->addWidget(sizes_);
        flow->addWidget(stop);
        auto *head = new TwoEnds(titles, end, 16, 10);

        auto *headRule = new Divider;
        auto *body = new QWidget;
        sections_ = new DishSections(DishSections::Style::tablet, false);
        wishLabel_ = text({}, [] { return styled(14, 600); }, muted);
        wish_ = makeWish(*choice_);
        Column{.spacing = 16, .items = {sections_, wishLabel_, wish_->parentWidget()}}.attachTo(body);
        QWidget *bodyScroll = kaldro::kaldroScrollArea(body);
        auto *footRule = new Divider;

        quantity_ = makeQuantity(choice_, 64, [this] { sync(); });
        missing_ = makeMissing();
        missing_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        add_ = new AddButton(19, {64, 64}, false);
        // Left without a layout here; arrange() gives it one at the first sync().
        footer_ = new QWidget;
        Column{.spacing = 12,
               .margins = {.left = 20, .top = 8, .right = 20, .bottom = 16},
               .items = {head, headRule, Cell{.item = bodyScroll, .stretch = 1}, footRule, footer_}}
            .attachTo(this);
        kaldro::followTexts(this, [this] {
            swipe_->setText(Strings::of().swipeToClose());
            wishLabel_->setText(Strings::of().kitchenWish());
            static_cast<IconTextButton *>(stop_)->setLabel(Strings::of().putInStop());
            sync();
        });
    }

    // The counterpart of the panel's sync(). Options, sizes and quantity call it directly, because
    // nobody outside the sheet follows the changes before it closes.
    void sync() {
        const Strings &texts = Strings::of();
        if (sizes_) {
            sizes_->setSegments(sizeSegments(*choice_));
            sizes_->setSelected(choice_->variant().id);
        }
        sections_->setSections(dishSections(*choice_, texts, [this] { sync(); }));
        quantity_->setValue(int(choice_->quantity()));
        const std::optional<QString> missing = choice_->missing(texts);
        missing_->setText(missing.value_or(QString()));
        missing_->setVisible(missing.has_value());
        add_->setLabel(texts.addAmount(noBreakPrice(choice_->hint())));
        add_->setEnabledFor(missing ? std::function<void()>() : [this] {
            // Saved before the pop, so the wish is in the choice when the waiting caller goes on.
            choice_->setComment(wish_->text());
            route_->pop(true);
        });
        // Sets up the footer on the first run and, after a change of language, puts the new hint
        // into the wish field.
        arrange();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    // The hint of the wish field only where there is room; the footer in one line or stacked.
    void arrange() {
        const double scale = scaleOf(this);
        wish_->setPlaceholderText(width() >= 600 * scale ? Strings::of().kitchenWishHint() : QString());
        // A footer whose width is zero is judged by the sheet's width less its two 20 px margins:
        // 700 leaves 660, which at scale 1 is enough for one line.
        const bool wide = footer_->width() >= 640 * scale || (footer_->width() == 0 && width() - 40 >= 640 * scale);
        // Resizing calls this often; the footer is rebuilt only when its form changes or when it
        // has no layout yet.
        if (wide == wideFooter_ && footer_->layout()) return;
        wideFooter_ = wide;
        // Deleting a layout does not delete its widgets, so the same controls go into the new one.
        // On the first run this deletes null, which does nothing.
        delete footer_->layout();
        if (wide) {
            Row{.spacing = 16, .items = {quantity_, Cell{.item = missing_, .stretch = 1}, add_}}.attachTo(footer_);
            // Wide, but not more than half of the inner width: a sheet of 900 at scale 1 gives
            // 360, one of 680 gives 320.
            add_->setMinimumWidth(int(std::min(360 * scale, (width() - 40) / 2.0)));
        } else {
            Column{.spacing = 10,
                   .items = {missing_, Row{.spacing = 12, .items = {quantity_, Cell{.item = add_, .stretch = 1}}}}}
                .attachTo(footer_);
            // Removes the minimum left by the one-line form, which could be too wide for the
            // stacked one.
            add_->setMinimumWidth(0);
        }
    }

    std::shared_ptr<DishChoice> choice_;
    kaldro::KaldroRoute *route_;
    kaldro::KaldroText *title_;
    kaldro::KaldroText *swipe_;
    kaldro::KaldroSegmented *sizes_ = nullptr;
    QWidget *stop_;
    DishSections *sections_;
    kaldro::KaldroText *wishLabel_;
    QLineEdit *wish_;
    kaldro::KaldroQuantityStepper *quantity_;
    kaldro::KaldroText *missing_;
    AddButton *add_;
    QWidget *footer_;
    // Starts as stacked; the first arrange() still builds the footer because there is no layout to
    // keep.
    bool wideFooter_ = false;
};

}  // namespace

// Gives true when the dish is to be added and false when it is to be put in stop. The selections
// and the wish are not returned but are found in the shared choice.
QCoro::Task<std::optional<bool>> DishSheet::show(QWidget *screen, std::shared_ptr<DishChoice> choice, bool canStop) {
    // Named before the co_await: GCC 12 destroys a temporary made inside one twice.
    kaldro::RouteBuilder builder = [choice, canStop](kaldro::KaldroRoute *route) -> QWidget * {
        // The content takes its own share of the choice, so the raw pointers inside its option
        // actions stay valid while the sheet exists.
        auto *content = new DishSheetContent(choice, canStop, route);
        content->setObjectName(QStringLiteral("dishSheet"));
        return content;
    };
    co_return co_await kaldro::showKaldroSheet<bool>(screen, std::move(builder));
}

}  // namespace tolvu
