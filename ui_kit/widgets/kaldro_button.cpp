/*
 * Draws a text button whose label wraps when space is short, and lays out rows of such buttons.
 * For KaldroButton, look() merges kind, compact size and problem ink into one style, and
 * measuring, painting and feedback all take their numbers from it. Setters that can change the
 * size also ask for a new layout. KaldroButtonRow leaves the geometry to its nested Layout, which
 * decides between row and column from the width and the text scale, then shares the width among
 * the visible buttons.
 */
#include "ui_kit/widgets/kaldro_button.h"

#include "ui_kit/widgets/kaldro_layout.h"

#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/themed.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kaldro {

namespace {
constexpr double kCompactPadding = 14;
constexpr double kCompactLabel = 14;
const QSizeF kCompactMin(48, 40);
// Measuring and painting must use the same flags, or a label could wrap in one and not in the
// other.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;
}  // namespace

KaldroButton::KaldroButton(const QString &label, KaldroButtonKind kind, QWidget *parent)
    : KaldroPressable(parent), label_(label), kind_(kind) {
    setAccessibleName(label);
    relook();
    followTheme(this, [this] {
        // The pressable base keeps a radius of its own, so it has to be told when the theme brings
        // another one.
        setBorderRadius(look().radius);
        updateGeometry();
        update();
    });
}

void KaldroButton::setLabel(const QString &label) {
    if (label == label_) return;
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void KaldroButton::setKind(KaldroButtonKind kind) {
    kind_ = kind;
    relook();
}

void KaldroButton::setIcon(KaldroIcon icon) {
    icon_ = std::move(icon);
    updateGeometry();
    update();
}

void KaldroButton::setCompact(bool compact) {
    compact_ = compact;
    relook();
}

void KaldroButton::setExpand(bool expand) {
    expand_ = expand;
    relook();
}

// Maximum lets the button shrink below its hint, where the label wraps, but not grow past it;
// Expanding takes all the width offered. The height is fixed for a width and comes from
// heightForWidth(). The radius is set again because it depends on the kind's style.
void KaldroButton::relook() {
    QSizePolicy policy(expand_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setBorderRadius(look().radius);
    updateGeometry();
    update();
}

// Builds the style in layers, and the order matters: first the kind, then compact, which replaces
// padding, minimum size and label, and last the changes that must hold in both sizes.
ButtonStyle KaldroButton::look() const {
    const auto data = ThemeData::of(this);
    const KaldroTheme &t = data->kaldro;
    ButtonStyle s;
    switch (kind_) {
        case KaldroButtonKind::main:
            s = data->filledButton;
            // Holds for the full size only: a compact main button gets its minimum from
            // kCompactMin below, 40 px high.
            s.minimumSize.setHeight(kMainMinHeight);
            break;
        case KaldroButtonKind::secondary:
            s = data->outlinedButton;
            break;
        case KaldroButtonKind::danger:
            s = data->dangerButton;
            break;
        case KaldroButtonKind::row:
            s = data->outlinedButton;
            s.background = t.palette.soft;  // darkSoft in the dark form
            s.foreground = s.overlay = t.palette.onSoft;
            s.disabledBackground = Qt::transparent;
            s.border = Border{.width = 1.5, .color = t.action()};
            break;
        case KaldroButtonKind::text:
            s = data->textButton;
            break;
    }
    if (compact_) {
        s.paddingHorizontal = kCompactPadding;
        s.paddingVertical = 0;
        s.minimumSize = kCompactMin;
        s.label = s.label.withSize(kCompactLabel).withWeight(600).tracked();
    }
    // Comes after the compact step, which would otherwise set the weight back to 600.
    if (kind_ == KaldroButtonKind::row) s.label = s.label.withWeight(700);
    if (problemInk_) {
        s.foreground = s.overlay = t.problem.foreground;
        // A kind without an outline must not gain one, so only an existing border is recoloured.
        if (s.border.width > 0) s.border.color = t.problem.foreground;
    }
    return s;
}

void KaldroButton::setProblemInk(bool problem) {
    if (problemInk_ == problem) return;
    problemInk_ = problem;
    // Only colours change here, so no new layout is asked for.
    update();
}

QColor KaldroButton::background() const {
    const ButtonStyle s = look();
    return isActive() ? s.background : s.disabledBackground;
}

QColor KaldroButton::foreground() const {
    const ButtonStyle s = look();
    return isActive() ? s.foreground : s.disabledForeground;
}

double KaldroButton::iconSize() const {
    if (icon_.isNull()) return 0;
    return compact_ ? 18 : 20;
}

double KaldroButton::textWidthAt(double width) const {
    const ButtonStyle s = look();
    const double icon = iconSize();
    // a pixel of slack: the width the size hint gave a one-line label must not wrap it, and the
    // wrapping layout can measure a hair wider than the label's advance
    return std::max(1.0, width - 2 * s.paddingHorizontal - (icon > 0 ? icon + kIconGap : 0) + 1);
}

QSize KaldroButton::sizeHint() const {
    const ButtonStyle s = look();
    const QFontMetricsF fm(s.label.font(uiScale(this)));
    const double icon = iconSize();
    // The gap stands between icon and label, so a button with only an icon leaves it out and the
    // icon stays centred.
    const double content = fm.horizontalAdvance(label_) + (icon > 0 ? icon + (label_.isEmpty() ? 0 : kIconGap) : 0);
    const double w = std::max(s.minimumSize.width(), std::ceil(content) + 2 * s.paddingHorizontal);
    // The width is rounded up before the height is taken from it, so the hint describes a width
    // the button can really get.
    return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

QSize KaldroButton::minimumSizeHint() const {
    const ButtonStyle s = look();
    return QSize(int(s.minimumSize.width()), int(s.minimumSize.height()));
}

// Measures the wrapped label in a box of practically endless height and turns that height into a
// line count. The style's own line height may differ from the font's spacing, so the larger of
// lines × line height, measured text and icon wins. A text 40 px high at a spacing of 19 gives
// 2.1, rounded to 2 lines. An empty label still counts as one.
int KaldroButton::heightForWidth(int width) const {
    const ButtonStyle s = look();
    const double scale = uiScale(this);
    const QFontMetricsF fm(s.label.font(scale));
    const QRectF text = fm.boundingRect(QRectF(0, 0, textWidthAt(width), 1e6), kTextFlags, label_);
    const double lines = std::max(1.0, std::round(text.height() / fm.lineSpacing()));
    const double textHeight = std::max({lines * s.label.lineHeight(scale), text.height(), iconSize()});
    return int(std::ceil(std::max(s.minimumSize.height(), textHeight + 2 * s.paddingVertical)));
}

void KaldroButton::paintContent(QPainter &painter) {
    const ButtonStyle s = look();
    const QColor fg = foreground();
    const QRectF box = rect();
    Border border = s.border;
    // look() gives the row kind its action-coloured outline in every state; the disabled one is
    // greyed here.
    if (!isActive() && kind_ == KaldroButtonKind::row) border.color = ThemeData::of(this)->kaldro.neutrals.strongLine;
    paintBox(painter, box, background(), s.radius, border);

    const QFont font = s.label.font(uiScale(this));
    const QFontMetricsF fm(font);
    const double icon = iconSize();
    // The text box is cut down to the label's own width when that is less than the room, so icon
    // and text can be centred together.
    const double textWidth = std::min(textWidthAt(box.width()), fm.horizontalAdvance(label_) + 1);
    const QRectF textBox = fm.boundingRect(QRectF(0, 0, textWidth, 1e6), kTextFlags, label_);
    const double contentWidth = textBox.width() + (icon > 0 ? icon + (label_.isEmpty() ? 0 : kIconGap) : 0);
    // In a box 120 px wide, a 20 px icon, the 8 px gap and 60 px of text make 88: the icon starts
    // at 16 and the text at 44.
    double x = box.center().x() - contentWidth / 2;
    if (icon > 0) {
        icon_.paint(painter, QRectF(x, box.center().y() - icon / 2, icon, icon), fg);
        x += icon + (label_.isEmpty() ? 0 : kIconGap);
    }
    painter.setFont(font);
    painter.setPen(fg);
    painter.drawText(QRectF(x, box.top(), textBox.width(), box.height()), kTextFlags, label_);
}

bool KaldroButton::showsFeedback() const {
    return isActive() && (hovered() || focused() || pressed());
}

void KaldroButton::paintFeedback(QPainter &painter) {
    if (!showsFeedback()) return;
    const ButtonStyle s = look();
    QColor overlay = s.overlay;
    // Pressed wins over the other states; keyboard focus shares the strength of hovering.
    overlay.setAlphaF(pressed() ? s.pressedOverlayOpacity : s.hoverOverlayOpacity);
    paintBox(painter, rect(), overlay, s.radius);
}

// Row or reversed column by the width it is given.
class KaldroButtonRow::Layout : public KaldroLayout {
public:
    Layout(QWidget *parent, QList<int> flexes, double breakpoint)
        : KaldroLayout(parent), flexes_(std::move(flexes)), breakpoint_(breakpoint) {}

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QLayoutItem *item : visibleItems()) {
            const QSize hint = item->sizeHint();
            w += hint.width();
            h = std::max(h, hint.height());
        }
        // No gap for a single button, and not a negative one when none is visible.
        w += int(kRowGap) * std::max<int>(0, int(visibleItems().size()) - 1);
        return QSize(w, h);
    }
    // Only the widest button counts, since the row can turn into a column. A larger minimum would
    // keep the parent from ever getting that narrow.
    QSize minimumSize() const override {
        int w = 0;
        for (QLayoutItem *item : visibleItems()) w = std::max(w, item->minimumSize().width());
        return QSize(w, 0);
    }

    // The threshold grows with the text: a breakpoint of 440 at scale 1.5 asks for 660 px.
    bool isRow(int width) const { return rowAt(width, breakpoint_, uiScale(parentWidget())); }

private:
    static int heightOf(QLayoutItem *item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

protected:
    // Returns the height taken, and moves the items only when apply is true. Hidden buttons are
    // left out before anything is counted.
    int arrange(const QRect &r, bool apply) const override {
        const QList<QLayoutItem *> items = visibleItems();
        if (items.isEmpty()) return 0;
        const int n = int(items.size());
        if (!isRow(r.width())) {
            // The main action (last) on top.
            int y = r.y();
            for (int i = n - 1; i >= 0; --i) {
                const int h = heightOf(items[i], r.width());
                if (apply) put(items[i], QRect(r.x(), y, r.width(), h));
                // The gap is left out after the last item placed, which is the first button.
                y += h + (i > 0 ? int(kColumnGap) : 0);
            }
            return y - r.y();
        }
        const double free = r.width() - kRowGap * (n - 1);
        QList<double> widths;
        // The flexes belong to buttons by position, so they are used only if there is one for
        // every visible button. When one is hidden the row falls back to size hints.
        const bool flexed = flexes_.size() == n && std::accumulate(flexes_.cbegin(), flexes_.cend(), 0) > 0;
        if (flexed) {
            const double total = std::accumulate(flexes_.cbegin(), flexes_.cend(), 0);
            // In a 300 px row with two buttons, free is 290; flexes 1 and 2 give about 96.7 and
            // 193.3.
            for (int f : flexes_) widths.append(free * f / total);
        } else {
            // Without flexes each button starts from its hint. Hints of 200 and 300 with 400 free
            // are scaled by 0.8 to 160 and 240.
            double sum = 0;
            for (QLayoutItem *item : items) {
                widths.append(item->sizeHint().width());
                sum += widths.last();
            }
            // Wider than the row: every button gives up the same share of its width.
            if (sum > free && sum > 0)
                for (double &w : widths) w *= free / sum;
        }
        int height = 0;
        // Heights are taken at the floored widths that are used for placing; a fraction more could
        // hide a line break.
        for (int i = 0; i < n; ++i) height = std::max(height, heightOf(items[i], int(std::floor(widths[i]))));
        if (apply) {
            const double used = std::accumulate(widths.cbegin(), widths.cend(), 0.0) + kRowGap * (n - 1);
            double x = r.right() + 1 - used;  // aligned to the end
            for (int i = 0; i < n; ++i) {
                const int w = int(std::floor(widths[i]));
                const int h = heightOf(items[i], w);
                // Lower buttons are centred against the tallest one.
                put(items[i], QRect(int(std::round(x)), r.y() + (height - h) / 2, w, h));
                // x moves on by the unrounded width, so rounding losses do not add up along the
                // row.
                x += widths[i] + kRowGap;
            }
        }
        return height;
    }

private:
    QList<int> flexes_;
    double breakpoint_;
};

KaldroButtonRow::KaldroButtonRow(const QList<QWidget *> &buttons, const QList<int> &flexes, double breakpoint,
                                 QWidget *parent)
    : QWidget(parent), layout_(new Layout(this, flexes, breakpoint)) {
    for (QWidget *button : buttons) layout_->addWidget(button);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool KaldroButtonRow::isRow() const { return layout_->isRow(width()); }

// Items without a widget are skipped.
QList<QWidget *> KaldroButtonRow::buttons() const {
    QList<QWidget *> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget *w = layout_->itemAt(i)->widget()) out.append(w);
    return out;
}

}  // namespace kaldro
