/*
 * Shows a set of labelled segments in a track and reports taps, placing them in one row when their
 * labels fit and otherwise in wrapped lines or a column. Label widths from paddedWidth feed
 * arrangementAt, and the nested layout uses that answer both to measure and to place the buttons.
 * Setters that change sizes end in relayout, which discards the cached geometry. A tap only calls
 * onChanged_; the selection moves when setSelected is called, and a button whose state changes
 * then fades to it.
 */
#include "ui_kit/widgets/kaldro_segmented.h"

#include "ui_kit/widgets/kaldro_layout.h"

#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kaldro {

QString KaldroSegmented::keyOf(Arrangement arrangement) {
    switch (arrangement) {
        case Arrangement::row:
            return QStringLiteral("kaldroSegmented.row");
        case Arrangement::wrap:
            return QStringLiteral("kaldroSegmented.wrap");
        case Arrangement::column:
            return QStringLiteral("kaldroSegmented.column");
    }
    return {};
}

// Lays the segments out inside the track's padding, deciding the arrangement from the width.
class KaldroSegmented::Layout : public KaldroLayout {
public:
    Layout(QWidget *box, KaldroSegmented *owner) : KaldroLayout(box), owner_(owner) {}

    Qt::Orientations expandingDirections() const override {
        return owner_->expand() ? Qt::Horizontal : Qt::Orientations();
    }
    // Asks for one row at natural widths, whatever arrangement is in force. The max keeps an empty
    // set from subtracting a gap.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (KaldroSegmentButton *b : owner_->buttons()) {
            const QSize n = b->natural();
            w += n.width();
            h = std::max(h, n.height());
        }
        w += int(kGap) * std::max<int>(0, int(owner_->buttons().size()) - 1);
        return QSize(w, h);
    }
    // No narrower than the widest button minimum, so that a column can hold each button; the
    // height is left at 0 because it depends on the width.
    QSize minimumSize() const override {
        int w = 0;
        for (KaldroSegmentButton *b : owner_->buttons()) w = std::max(w, b->minimumSizeHint().width());
        return QSize(w, 0);
    }

protected:
    // Returns the height needed for the width of r and moves buttons only when apply is set.
    // Measuring and placing share this code, so the height promised is the height used.
    int arrange(const QRect &r, bool apply) const override {
        const QList<KaldroSegmentButton *> buttons = owner_->buttons();
        const int n = int(buttons.size());
        // arrangementAt expects the width of the whole track, so the padding around r is added
        // back.
        const Arrangement arrangement = owner_->arrangementAt(r.width() + 2 * kTrackPadding);
        if (apply) parentWidget()->setObjectName(keyOf(arrangement));
        if (n == 0) return 0;
        const int gap = int(kGap);
        switch (arrangement) {
            case Arrangement::row: {
                int height = 0;
                for (KaldroSegmentButton *b : buttons) height = std::max(height, b->natural().height());
                if (apply) {
                    const double share = (r.width() - gap * (n - 1)) / double(n);
                    double x = r.x();
                    for (KaldroSegmentButton *b : buttons) {
                        const double w = owner_->expand() ? share : b->natural().width();
                        // Edges are rounded rather than widths, so errors do not add up. With
                        // width 100, a gap of 4 and three equal shares of 30.67, the buttons span
                        // 0 to 31, 35 to 65 and 69 to 100, and the last one ends exactly at the
                        // edge.
                        b->setGeometry(
                            QRect(int(std::round(x)), r.y(), int(std::round(x + w)) - int(std::round(x)), height));
                        x += w + gap;
                    }
                }
                return height;
            }
            case Arrangement::wrap: {
                int x = r.x(), y = r.y(), lineHeight = 0;
                for (KaldroSegmentButton *b : buttons) {
                    const QSize size(std::min(b->natural().width(), r.width()), b->natural().height());
                    // The first test keeps a segment as wide as the line from leaving an empty
                    // line above it. With width 100, gap 4 and segments of 40, 50 and 30, the
                    // second ends at 94 and stays; the third would end at 128 and wraps.
                    if (x > r.x() && x + size.width() > r.x() + r.width()) {
                        x = r.x();
                        y += lineHeight + gap;
                        lineHeight = 0;
                    }
                    if (apply) b->setGeometry(QRect(QPoint(x, y), size));
                    x += size.width() + gap;
                    lineHeight = std::max(lineHeight, size.height());
                }
                return y + lineHeight - r.y();
            }
            case Arrangement::column: {
                int y = r.y();
                for (int i = 0; i < n; ++i) {
                    const int h = buttons[i]->natural().height();
                    if (apply) buttons[i]->setGeometry(QRect(r.x(), y, r.width(), h));
                    y += h + (i + 1 < n ? gap : 0);
                }
                return y - r.y();
            }
        }
        return 0;
    }

private:
    KaldroSegmented *owner_;
};

// box_ and layout_ must exist before setSegments, because its rebuild adds every button to
// layout_.
KaldroSegmented::KaldroSegmented(QList<KaldroSegment> segments, QVariant selected,
                                 std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QWidget(parent), selected_(std::move(selected)), onChanged_(std::move(onChanged)), box_(new QWidget(this)) {
    auto *outer = new QVBoxLayout(this);
    const int pad = int(kTrackPadding);
    outer->setContentsMargins(pad, pad, pad, pad);
    outer->addWidget(box_);
    layout_ = new Layout(box_, this);
    box_->setObjectName(keyOf(Arrangement::row));
    relayout();
    setSegments(std::move(segments));
}

void KaldroSegmented::setSegments(QList<KaldroSegment> segments) {
    segments_ = std::move(segments);
    rebuild();
}

void KaldroSegmented::rebuild() {
    // Later, not now: the old segments may be in the middle of the tap that changed them.
    for (KaldroSegmentButton *b : std::as_const(buttons_)) {
        // The old buttons live on until the deferred deletion, so they are taken out of the layout
        // and hidden to keep them from using space or showing beside the new ones.
        layout_->removeWidget(b);
        b->hide();
        b->deleteLater();
    }
    buttons_.clear();
    for (const KaldroSegment &segment : std::as_const(segments_)) {
        auto *button = new KaldroSegmentButton(this, segment);
        buttons_.append(button);
        layout_->addWidget(button);
    }
    refresh();
    relayout();
}

// Compares by value and does not call onChanged_. A value that matches no segment leaves none
// selected.
void KaldroSegmented::setSelected(const QVariant &selected) {
    selected_ = selected;
    for (KaldroSegmentButton *b : std::as_const(buttons_)) b->setSelected(b->segment().value == selected_);
}

void KaldroSegmented::setOnChanged(std::function<void(const QVariant &)> onChanged) {
    onChanged_ = std::move(onChanged);
    refresh();
}

void KaldroSegmented::refresh() {
    for (KaldroSegmentButton *b : std::as_const(buttons_)) {
        b->setSelected(b->segment().value == selected_);
        if (onChanged_ && b->segment().enabled) {
            const QVariant value = b->segment().value;
            // Also when it is already selected: the screen decides what a repeat means.
            b->setOnTap([this, value] {
                // The copy keeps the callback alive while it runs, even if it replaces onChanged_
                // through setOnChanged.
                const auto changed = onChanged_;
                if (changed) changed(value);
            });
        } else {
            b->setOnTap({});
        }
        b->update();
    }
}

void KaldroSegmented::setHeight(std::optional<double> height) {
    height_ = height;
    relayout();
}

double KaldroSegmented::segmentHeight() const {
    return height_ ? *height_ : KaldroSizes::touchTarget(this, kDefaultHeight);
}

void KaldroSegmented::setCompact(bool compact) {
    compact_ = compact;
    relayout();
}

void KaldroSegmented::setExpand(bool expand) {
    expand_ = expand;
    relayout();
}

void KaldroSegmented::setWrap(bool wrap) {
    wrap_ = wrap;
    relayout();
}

void KaldroSegmented::setOnPage(bool onPage) {
    onPage_ = onPage;
    update();
}

// Maximum keeps a track without expand from growing past its size hint. The height-for-width flag
// is set anew because setSizePolicy replaces the whole policy and the height depends on the width.
void KaldroSegmented::relayout() {
    QSizePolicy policy(expand_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (KaldroSegmentButton *b : std::as_const(buttons_)) b->updateGeometry();
    layout_->invalidate();
    updateGeometry();
    update();
}

TextStyle KaldroSegmented::labelStyle(bool selected) const {
    const auto data = ThemeData::of(this);
    const KaldroTheme &t = data->kaldro;
    const TextStyle base = data->type.labelLarge.withSize(compact_ ? 14 : 15);
    return selected ? base.withWeight(700).withColor(t.palette.onSoft)
                    : base.withWeight(600).withColor(t.neutrals.muted);
}

// Measures in the selected style whatever the state, so a segment keeps its width when its weight
// changes from 600 to 700. The cache holds bare text widths for one font and is emptied when the
// font changes; the padding is added afterwards.
double KaldroSegmented::paddedWidth(const QString &label) const {
    // Every layout pass asks each label's width several times; shaping it anew each time was
    // most of a tab switch.
    const QFont font = labelStyle(true).font(uiScale(this));
    if (font != measuredFont_) {
        measuredFont_ = font;
        measured_.clear();
    }
    auto it = measured_.constFind(label);
    if (it == measured_.constEnd()) {
        if (measured_.size() > 64) measured_.clear();
        it = measured_.insert(label, QFontMetricsF(font).horizontalAdvance(label));
    }
    return *it + 2 * sidePadding();
}

// Fills the width cache and draws each label in both weights, so that fonts and glyphs have been
// worked out once before the widget itself paints. The painter's state is restored at the end.
void KaldroSegmented::readyFirstPaint(QPainter &scratch) const {
    const double scale = uiScale(this);
    const QPaintDevice *device = scratch.device();
    const QRectF box(QPointF(0, 0), QSizeF(device->width(), device->height()) / device->devicePixelRatio());
    scratch.save();
    for (const bool selected : {true, false}) {
        scratch.setFont(labelStyle(selected).font(scale));
        for (const KaldroSegment &s : segments_) {
            (void)paddedWidth(s.label);
            scratch.drawText(box, Qt::AlignCenter, s.label);
        }
    }
    scratch.restore();
}

// With expand each segment gets an equal share, so the widest label decides: labels of 60, 60 and
// 130 fail at shares of 100 although their sum, 250, is under 300. Without expand the sum plus
// gaps and padding counts. An infinite or undefined width fits. With no widths the loop is
// skipped, so there is no division by zero.
bool KaldroSegmented::fitsInRow(double width, const QList<double> &paddedWidths, bool expand) {
    if (std::isnan(width) || std::isinf(width)) return true;
    const qsizetype n = paddedWidths.size();
    double total = (n - 1) * kGap + 2 * kTrackPadding;
    for (double w : paddedWidths) {
        if (expand) {
            const double share = (width - 2 * kTrackPadding - (n - 1) * kGap) / n;
            if (w > share) return false;
        }
        total += w;
    }
    return expand || total <= width;
}

bool KaldroSegmented::fitsInRow(double width) const {
    QList<double> widths;
    for (const KaldroSegment &s : segments_) widths.append(paddedWidth(s.label));
    return fitsInRow(width, widths, expand_);
}

// The width from which fitsInRow holds: for labels of 60, 60 and 130 it is 390 with expand and 250
// without, plus gaps and padding. The empty set returns early, as n - 1 would subtract a gap.
double KaldroSegmented::rowWidth() const {
    const qsizetype n = segments_.size();
    if (n == 0) return 2 * kTrackPadding;
    double widest = 0, total = 0;
    for (const KaldroSegment &s : segments_) {
        const double w = paddedWidth(s.label);
        widest = std::max(widest, w);
        total += w;
    }
    // with expand every segment takes the share of the widest
    return (expand_ ? n * widest : total) + (n - 1) * kGap + 2 * kTrackPadding;
}

KaldroSegmented::Arrangement KaldroSegmented::arrangementAt(double width) const {
    if (fitsInRow(width)) return Arrangement::row;
    return wrap_ ? Arrangement::wrap : Arrangement::column;
}

KaldroSegmentButton *KaldroSegmented::button(const QString &key) const {
    for (KaldroSegmentButton *b : buttons_)
        if (b->segment().key == key) return b;
    return nullptr;
}

QSize KaldroSegmented::sizeHint() const {
    const int pad = int(2 * kTrackPadding);
    const QSize inner = layout_->sizeHint();
    return QSize(inner.width() + pad, inner.height() + pad);
}

QSize KaldroSegmented::minimumSizeHint() const {
    const int pad = int(2 * kTrackPadding);
    return QSize(layout_->minimumSize().width() + pad, 0);
}

// The layout works inside the padding, so it is removed before the question and added to the
// answer.
int KaldroSegmented::heightForWidth(int width) const {
    const int pad = int(2 * kTrackPadding);
    return layout_->heightForWidth(width - pad) + pad;
}

void KaldroSegmented::paintEvent(QPaintEvent *) {
    const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
    QPainter p(this);
    paintBox(p, rect(), onPage_ ? n.line : n.page, kTrackRadius);
}

KaldroSegmentButton::KaldroSegmentButton(KaldroSegmented *owner, KaldroSegment segment)
    : KaldroPressable(owner), owner_(owner), segment_(std::move(segment)), fade_(new QVariantAnimation(this)) {
    addKey(this, segment_.key);
    setBorderRadius(KaldroSegmented::kSegmentRadius);
    setAccessibleName(segment_.label);
    fade_->setEasingCurve(KaldroMotion::curve());
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        selection_ = v.toDouble();
        update();
    });
}

void KaldroSegmentButton::setSelected(bool selected) {
    // refresh calls this for every button, so an unchanged state must return here or a running
    // fade would restart.
    if (selected == selected_) return;
    selected_ = selected;
    const double goal = selected ? 1 : 0;
    const int ms = KaldroMotion::of(this, KaldroMotion::kControlMs);
    fade_->stop();
    if (ms == 0) {
        selection_ = goal;
    } else {
        fade_->setDuration(ms);
        // Starts from the strength shown now, not from 0 or 1: switching back at 0.4 fades from
        // 0.4 to 0 without a jump.
        fade_->setStartValue(selection_);
        fade_->setEndValue(goal);
        fade_->start();
    }
    update();
}

// Measured in the selected style, so selecting does not resize the button. A tall line wins over
// the set height: with height 40, line height 30 and vertical padding 8 the result is 46.
QSize KaldroSegmentButton::natural() const {
    const TextStyle style = owner_->labelStyle(true);
    const double scale = uiScale(this);
    const double w = owner_->paddedWidth(segment_.label);
    const double h = std::max(owner_->segmentHeight(), style.lineHeight(scale) + 2 * owner_->verticalPadding());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// Padding plus a single pixel: the label may shrink to nothing, since paintContent elides it.
QSize KaldroSegmentButton::minimumSizeHint() const {
    return QSize(int(std::ceil(2 * owner_->sidePadding())) + 1, natural().height());
}

void KaldroSegmentButton::paintContent(QPainter &painter) {
    const KaldroTheme t = KaldroTheme::of(this);
    QColor fill = t.palette.soft;
    // selection_ scales the alpha, so at 0.5 fill and outline are half as strong; the label's
    // weight and colour follow selected_ and change at once.
    fill.setAlphaF(fill.alphaF() * selection_);
    QColor line = t.action();
    line.setAlphaF(line.alphaF() * selection_);
    paintBox(painter, rect(), fill, KaldroSegmented::kSegmentRadius, Border{.width = 1.5, .color = line});

    const TextStyle style = owner_->labelStyle(selected_);
    QColor ink = style.color;
    if (!isActive() && !selected_) ink.setAlphaF(ink.alphaF() * 0.6);
    const QFont font = style.font(uiScale(this));
    const QRectF box = QRectF(rect()).adjusted(owner_->sidePadding(), 0, -owner_->sidePadding(), 0);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter, QFontMetricsF(font).elidedText(segment_.label, Qt::ElideRight, box.width()));
}

}  // namespace kaldro
