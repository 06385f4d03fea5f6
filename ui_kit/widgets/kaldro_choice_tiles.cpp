/*
 * Implements three pressable controls that paint themselves: a one-line label and value with a
 * chevron, a tile with a radio or ring mark, and a card with title, text and an optional trailing
 * text. Each derives its size and its painting from the same style and inset helpers, so the two
 * must be changed together. Selecting never changes an inset, which keeps text from moving or
 * wrapping anew. On the card, selection_ runs from 0 to 1 and every selection-dependent colour,
 * width and dot size is worked out from it.
 */
#include "ui_kit/widgets/kaldro_choice_tiles.h"

#include "ui_kit/brand/color_math.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/themed.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kaldro {

namespace {

constexpr int kWrap = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

// The height of the text wrapped at width, at least one line of the style.
double wrappedHeight(const TextStyle &style, double scale, const QString &text, double width) {
    const QFontMetricsF fm(style.font(scale));
    // Never measures at a width below 1, which a very narrow parent could otherwise cause; the box
    // is tall enough that the text is not cut off.
    const double h = fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), kWrap, text).height();
    return std::max(h, style.lineHeight(scale));
}

void drawText(QPainter &painter, const TextStyle &style, double scale, const QRectF &box, int flags,
              const QString &text) {
    painter.setFont(style.font(scale));
    painter.setPen(style.color);
    painter.drawText(box, flags, text);
}

QColor brandOf(const KaldroTheme &t) { return t.isDark() ? t.palette.darkAccent : t.palette.color; }

// Tiles fill the width they are given and take their height from heightForWidth().
QSizePolicy tilePolicy() {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    return policy;
}

}  // namespace

// ---- KaldroSelectButton ----

KaldroSelectButton::KaldroSelectButton(const QString &label, const QString &value, std::function<void()> onTap,
                                       QWidget *parent)
    : KaldroPressable(parent), label_(label), value_(value) {
    setBorderRadius(12);
    // The text stays on one line, so the button has no height for width. It may get narrower than
    // its hint, and then the line fades out.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The accessible name is the value alone; the label is not part of it, so setLabel() leaves it
    // as it is.
    setAccessibleName(value);
    setOnTap(std::move(onTap));
    followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

void KaldroSelectButton::setLabel(const QString &label) {
    label_ = label;
    updateGeometry();
    update();
}

void KaldroSelectButton::setValue(const QString &value) {
    value_ = value;
    setAccessibleName(value);
    updateGeometry();
    update();
}

TextStyle KaldroSelectButton::labelStyle() const {
    const auto data = ThemeData::of(this);
    return kaldroBaseStyle(*data).withSize(14).withWeight(400).withColor(data->kaldro.neutrals.muted);
}

TextStyle KaldroSelectButton::valueStyle() const {
    const auto data = ThemeData::of(this);
    return kaldroBaseStyle(*data).withSize(14).withWeight(600).withColor(data->kaldro.neutrals.ink);
}

// The space between the two texts is measured in the label's font, just as paintContent() draws
// it, so the value starts where it was counted.
double KaldroSelectButton::lineWidth() const {
    const double scale = uiScale(this);
    return QFontMetricsF(labelStyle().font(scale)).horizontalAdvance(label_ + QLatin1Char(' ')) +
           QFontMetricsF(valueStyle().font(scale)).horizontalAdvance(value_);
}

bool KaldroSelectButton::fades() const {
    // The half pixel absorbs rounding: a line that fits exactly must not be faded. sizeHint()
    // rounds the line up, so at that width nothing fades.
    return lineWidth() > width() - 2 * kPaddingH - kChevronGap - kChevron + 0.5;
}

QSize KaldroSelectButton::sizeHint() const {
    const double scale = uiScale(this);
    const double w = std::ceil(lineWidth()) + kChevronGap + kChevron + 2 * kPaddingH;
    const double line = std::max(labelStyle().lineHeight(scale), valueStyle().lineHeight(scale));
    const double h = std::max(KaldroSizes::touchTarget(this, kMinHeight), line + 2 * kPaddingV);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize KaldroSelectButton::minimumSizeHint() const {
    // What has to remain is the padding, the chevron with its gap, and room for the fade.
    return QSize(int(2 * kPaddingH + kChevronGap + kChevron + kFade), sizeHint().height());
}

void KaldroSelectButton::paintContent(QPainter &painter) {
    const KaldroTheme t = KaldroTheme::of(this);
    const QRectF box = rect();
    paintBox(painter, box, t.neutrals.surface, 12, Border{.width = 1, .color = t.neutrals.strongLine});
    const double scale = uiScale(this);
    const QRectF line = box.adjusted(kPaddingH, kPaddingV, -(kPaddingH + kChevronGap + kChevron), -kPaddingV);
    painter.save();
    // Neither text is shortened, so without the clip a long value would run on under the chevron.
    painter.setClipRect(line);
    const TextStyle label = labelStyle();
    const double labelWidth = QFontMetricsF(label.font(scale)).horizontalAdvance(label_ + QLatin1Char(' '));
    drawText(painter, label, scale, line, Qt::AlignLeft | Qt::AlignVCenter, label_ + QLatin1Char(' '));
    // Moving only the left edge puts the value behind the label and its space while both share one
    // vertical centre.
    drawText(painter, valueStyle(), scale, line.adjusted(labelWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
             value_);
    painter.restore();
    if (fades()) {
        // The end of a line that does not fit fades into the surface.
        const QRectF fade(line.right() - kFade, line.top(), kFade, line.height());
        QLinearGradient gradient(fade.topLeft(), fade.topRight());
        // The surface colour at zero alpha, not Qt::transparent, which is black with no alpha and
        // could darken the middle of the fade.
        QColor clear = t.neutrals.surface;
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, t.neutrals.surface);
        painter.fillRect(fade, gradient);
    }
    KaldroIcon::chevronDown().paint(
        painter, QRectF(box.right() - kPaddingH - kChevron, box.center().y() - kChevron / 2, kChevron, kChevron),
        t.neutrals.muted);
}

// ---- KaldroChoiceTile ----

struct KaldroChoiceTile::Metrics {
    // Border plus padding: the same in both states, so the content never moves.
    double insetH = 0;
    // Counted from the outer edge, so it includes the border of either state.
    double insetV = 0;
    double mark = 0;
    double markDrop = 0;   // how far below the label's top the mark sits
    double gap = 0;        // between the mark and the label
    bool centred = false;  // mark and label centred in the height, else at the top
};

KaldroChoiceTile::KaldroChoiceTile(Mark mark, const QString &label, bool selected, std::function<void()> onTap,
                                   QWidget *parent)
    : KaldroPressable(parent), mark_(mark), label_(label), selected_(selected) {
    setBorderRadius(12);
    setSizePolicy(tilePolicy());
    setAccessibleName(label);
    setOnTap(std::move(onTap));
    followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

const KaldroChoiceTile::Metrics &KaldroChoiceTile::metrics() const {
    // Set against the text's first line, since this form is aligned to the top and a wrapped label
    // grows downwards.
    static constexpr Metrics radio{.insetH = 13, .insetV = 13, .mark = 20, .markDrop = 1, .gap = 10};
    // The thicker border of a selected tile goes into its 12 px padding.
    static constexpr Metrics ring{.insetH = 15, .insetV = 12 + 2, .mark = 20, .gap = 12, .centred = true};
    return mark_ == Mark::radio ? radio : ring;
}

void KaldroChoiceTile::setLabel(const QString &label) {
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void KaldroChoiceTile::setSelected(bool selected) {
    selected_ = selected;
    // Border and mark change but the metrics do not, so a repaint is enough.
    update();
}

TextStyle KaldroChoiceTile::style() const {
    const auto data = ThemeData::of(this);
    const TextStyle base = kaldroBaseStyle(*data);
    const TextStyle label = mark_ == Mark::radio ? base.withWeight(600) : base.withSize(16).withWeight(500).tracked();
    return label.withColor(data->kaldro.neutrals.ink);
}

// The border is 1 px wide when idle and 2 when selected. Both forms do this, but the radio form is
// marked in the action colour and the ring form in ink.
Border KaldroChoiceTile::border() const {
    const KaldroTheme t = KaldroTheme::of(this);
    if (!selected_) return {.width = 1, .color = mark_ == Mark::radio ? t.neutrals.line : t.neutrals.strongLine};
    return {.width = 2, .color = mark_ == Mark::radio ? t.action() : t.neutrals.ink};
}

QRectF KaldroChoiceTile::labelRect() const {
    const Metrics &m = metrics();
    const double x = m.insetH + m.mark + m.gap;
    // Must match the width in heightForWidth(), or the label could wrap into more lines than the
    // tile has height for. A radio tile of 200 px gives 200 - 13 - 43 = 144 here and 200 - 26 - 20
    // - 10 = 144 there.
    const double w = std::max(1.0, width() - m.insetH - x);
    const double h = wrappedHeight(style(), uiScale(this), label_, w);
    return QRectF(x, m.centred ? (height() - h) / 2 : m.insetV, w, h);
}

QSize KaldroChoiceTile::sizeHint() const {
    const Metrics &m = metrics();
    const QFontMetricsF fm(style().font(uiScale(this)));
    // Rounded up so that the label fits on one line at the hinted width.
    const int w = int(std::ceil(fm.horizontalAdvance(label_) + m.mark + m.gap + 2 * m.insetH));
    return QSize(w, heightForWidth(w));
}

int KaldroChoiceTile::heightForWidth(int width) const {
    const Metrics &m = metrics();
    const double w = std::max(1.0, width - 2 * m.insetH - m.mark - m.gap);
    // A radio mark takes 20 + 1 px with its drop, so one line of 20 px gives a content of 21, and
    // 21 + 26 = 47 before the touch target is applied.
    const double content = std::max(m.mark + m.markDrop, wrappedHeight(style(), uiScale(this), label_, w));
    return int(std::ceil(std::max(KaldroSizes::touchTarget(this, kMinHeight), content + 2 * m.insetV)));
}

void KaldroChoiceTile::paintContent(QPainter &painter) {
    const Metrics &m = metrics();
    const KaldroTheme t = KaldroTheme::of(this);
    paintBox(painter, rect(), t.neutrals.surface, 12, border());
    if (mark_ == Mark::radio) {
        const QRectF icon(m.insetH, m.insetV + m.markDrop, m.mark, m.mark);
        (selected_ ? KaldroIcon::radioChecked() : KaldroIcon::radioUnchecked())
            .paint(painter, icon, selected_ ? brandOf(t) : t.neutrals.muted);
        drawText(painter, style(), uiScale(this), labelRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label_);
        return;
    }
    // Centred in the full height, as labelRect() does with the label, so the two stay level when
    // the label wraps.
    const QRectF ring(m.insetH, (height() - m.mark) / 2.0, m.mark, m.mark);
    // A box with a radius of half its side is a circle. Selection shows as a much thicker ring
    // instead of a separate dot.
    paintBox(painter, ring, Qt::transparent, m.mark / 2,
             selected_ ? Border{.width = 6, .color = t.neutrals.ink} : Border{.width = 2, .color = t.neutrals.muted});
    drawText(painter, style(), uiScale(this), labelRect(), kWrap, label_);
}

// ---- KaldroOptionCard ----

namespace {
// Border plus padding, horizontal and vertical: the same in both states.
constexpr double kCardInsetH = 17;
// Larger than the thickest border of 2 px, so the border can grow during the fade without reaching
// the content.
constexpr double kCardInsetV = 13;
constexpr double kMarkGap = 12;
constexpr double kTrailingGap = 10;
}  // namespace

// selection_ starts at its goal, so a card made as selected appears that way without a fade.
KaldroOptionCard::KaldroOptionCard(Fields fields, std::function<void()> onTap, QWidget *parent)
    : KaldroPressable(parent), fields_(std::move(fields)), selection_(fields_.selected ? 1 : 0),
      fade_(new QVariantAnimation(this)) {
    setBorderRadius(12);
    setSizePolicy(tilePolicy());
    setAccessibleName(fields_.title);
    setAccessibleDescription(fields_.text);
    fade_->setEasingCurve(KaldroMotion::curve());
    // The animation only moves selection_ and repaints; the size does not depend on it, so no
    // layout runs during the fade.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        selection_ = v.toDouble();
        update();
    });
    setOnTap(std::move(onTap));
    followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

// Takes over all fields at once and still fades a changed selection.
void KaldroOptionCard::setFields(Fields fields) {
    const bool selected = fields.selected;
    fields_ = std::move(fields);
    // setSelected() returns early when nothing changes, so the stored flag is first set to the
    // opposite. That makes it run in every case. When the selection is in truth the same and at
    // rest, the fade goes from a value to that same value and nothing is seen.
    fields_.selected = !selected;
    setAccessibleName(fields_.title);
    setAccessibleDescription(fields_.text);
    setSelected(selected);
    updateGeometry();
    update();
}

void KaldroOptionCard::setSelected(bool selected) {
    if (selected == fields_.selected) return;
    fields_.selected = selected;
    const double goal = selected ? 1 : 0;
    const int ms = KaldroMotion::of(this, KaldroMotion::kControlMs);
    // A running fade must end first, or its next step would overwrite the value set below.
    fade_->stop();
    // A duration of 0 means no motion: the card jumps to its final look.
    if (ms == 0) {
        selection_ = goal;
    } else {
        fade_->setDuration(ms);
        // Starts from what is on screen now, not from the opposite end. A card deselected at 0.6
        // fades from 0.6 to 0 without a jump.
        fade_->setStartValue(selection_);
        fade_->setEndValue(goal);
        fade_->start();
    }
    update();
}

void KaldroOptionCard::changeEvent(QEvent *event) {
    // Fill and title colour follow isActive(), so the card has to be painted again.
    if (event->type() == QEvent::EnabledChange) update();
    KaldroPressable::changeEvent(event);
}

QColor KaldroOptionCard::fill() const {
    const KaldroTheme t = KaldroTheme::of(this);
    return isActive() ? t.neutrals.surface : t.neutrals.page;
}

Border KaldroOptionCard::border() const {
    const KaldroTheme t = KaldroTheme::of(this);
    // Halfway through the fade the border is 1.5 px wide and its colour halfway between line and
    // action.
    return Border{.width = 1 + selection_, .color = lerpColor(t.neutrals.line, t.action(), selection_)};
}

TextStyle KaldroOptionCard::titleStyle() const {
    const auto data = ThemeData::of(this);
    const KaldroNeutrals &n = data->kaldro.neutrals;
    return kaldroBaseStyle(*data).withSize(16).withWeight(600).tracked().withColor(isActive() ? n.ink : n.muted);
}

TextStyle KaldroOptionCard::textStyle() const {
    const auto data = ThemeData::of(this);
    return kaldroBaseStyle(*data).withSize(13).withWeight(400).tracked().withColor(data->kaldro.neutrals.muted);
}

TextStyle KaldroOptionCard::trailingStyle() const {
    const auto data = ThemeData::of(this);
    return kaldroBaseStyle(*data).withSize(16).withWeight(700).tracked().withColor(data->kaldro.neutrals.ink);
}

double KaldroOptionCard::startWidth() const {
    // Only the radio mark stands before the text; the check is counted in endWidth().
    return fields_.mark == KaldroOptionMark::radio ? kRadio + kMarkGap : 0;
}

// The room to keep free on the right. It has to cover what paintContent() draws there: the
// trailing text and, outside it, the check mark. Rounding up keeps a fraction of a pixel from
// being taken from the text column.
double KaldroOptionCard::endWidth() const {
    double w = 0;
    if (fields_.trailing)
        w += kTrailingGap + QFontMetricsF(trailingStyle().font(uiScale(this))).horizontalAdvance(*fields_.trailing);
    if (fields_.mark == KaldroOptionMark::check) w += kMarkGap + kCheck;
    return std::ceil(w);
}

// Gives the box of title and text together, centred in the height of the card. Both are wrapped at
// the width left between the marks and the trailing text, which is kept at 1 px or more.
QRectF KaldroOptionCard::columnAt(const QRectF &box) const {
    const QRectF inner = box.adjusted(kCardInsetH, kCardInsetV, -kCardInsetH, -kCardInsetV);
    const double w = std::max(1.0, inner.width() - startWidth() - endWidth());
    const double scale = uiScale(this);
    const double h = wrappedHeight(titleStyle(), scale, fields_.title, w) +
                     wrappedHeight(textStyle(), scale, fields_.text, w);
    return QRectF(inner.left() + startWidth(), inner.center().y() - h / 2, w, h);
}

QRectF KaldroOptionCard::textColumn() const { return columnAt(rect()); }

QSize KaldroOptionCard::sizeHint() const {
    const double scale = uiScale(this);
    // The wider of the two texts decides, so neither wraps at the hinted width.
    const double text = std::max(QFontMetricsF(titleStyle().font(scale)).horizontalAdvance(fields_.title),
                                 QFontMetricsF(textStyle().font(scale)).horizontalAdvance(fields_.text));
    const int w = int(std::ceil(text + startWidth() + endWidth() + 2 * kCardInsetH));
    return QSize(w, heightForWidth(w));
}

int KaldroOptionCard::heightForWidth(int width) const {
    // The box has no height yet, so only the column's height is used; its position means nothing
    // here.
    const QRectF column = columnAt(QRectF(0, 0, width, 0));
    // A short text must not make the card lower than a mark needs. Both mark sizes count whichever
    // mark is set, so cards of different kinds keep the same least height.
    const double content = std::max({column.height(), kCheck, kRadio});
    return int(std::ceil(std::max(KaldroSizes::touchTarget(this, kMinHeight), content + 2 * kCardInsetV)));
}

void KaldroOptionCard::paintContent(QPainter &painter) {
    const KaldroTheme t = KaldroTheme::of(this);
    const QRectF box = rect();
    const double scale = uiScale(this);
    paintBox(painter, box, fill(), kRadius, border());

    const QRectF column = textColumn();
    const TextStyle title = titleStyle();
    // Measured with the same width and style as in columnAt(), so the text below starts right
    // under the title's last line.
    const double titleHeight = wrappedHeight(title, scale, fields_.title, column.width());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    drawText(painter, title, scale, QRectF(column.left(), column.top(), column.width(), titleHeight), flags,
             fields_.title);
    drawText(painter, textStyle(), scale, column.adjusted(0, titleHeight, 0, 0), flags, fields_.text);

    const double cy = box.center().y();
    const QColor action = t.action();
    // end is the right edge still free: the check mark takes its part first and moves it left, and
    // the trailing text is then set against it.
    double end = box.right() - kCardInsetH;
    if (fields_.mark == KaldroOptionMark::check) {
        const QRectF mark(end - kCheck, cy - kCheck / 2, kCheck, kCheck);
        paintBox(painter, mark, lerpColor(t.neutrals.surface, action, selection_), 7,
                 Border{.width = 1.5, .color = lerpColor(t.neutrals.faint, action, selection_)});
        // At 0 the tick would be fully transparent. Above that its opacity rises together with the
        // fill beneath it.
        if (selection_ > 0)
            KaldroIcon::check().paint(painter, QRectF(mark.center().x() - 9, mark.center().y() - 9, 18, 18),
                                      withOpacity(readableOn(action), selection_));
        end = mark.left() - kMarkGap;
    }
    if (fields_.trailing) {
        const TextStyle trailing = trailingStyle();
        const double w = QFontMetricsF(trailing.font(scale)).horizontalAdvance(*fields_.trailing);
        // One pixel more than the measured width guards against clipping by rounding. It grows to
        // the left, so the right edge stays put.
        drawText(painter, trailing, scale, QRectF(end - w - 1, box.top(), w + 1, box.height()),
                 Qt::AlignRight | Qt::AlignVCenter, *fields_.trailing);
    }
    if (fields_.mark == KaldroOptionMark::radio) {
        // Starts at the inset, where the text column would begin without a mark; startWidth() has
        // moved the column to the right by this size and the gap.
        const QRectF mark(kCardInsetH, cy - kRadio / 2, kRadio, kRadio);
        paintBox(painter, mark, Qt::transparent, kRadio / 2,
                 Border{.width = 1.5 + 0.5 * selection_, .color = lerpColor(t.neutrals.faint, action, selection_)});
        if (selection_ > 0) {
            // The dot grows from its centre: at 0.5 it is 6 px wide with a radius of 3, at 1 it is
            // 12 px.
            const double dot = 12 * selection_;
            paintBox(painter, QRectF(mark.center().x() - dot / 2, mark.center().y() - dot / 2, dot, dot), action,
                     dot / 2);
        }
    }
}

}  // namespace kaldro
