/*
 * Animates widgets by writing opacity, offset and scale into one graphics effect per widget. Each
 * animation value passes through apply() into the effect, which paints a pixmap of the widget
 * accordingly. When an animation finishes, settle() removes the effect only if all three values
 * are at rest, so one animation ending does not cut off another. If motion is reduced or the
 * widget carries a foreign effect, the end state is set at once instead.
 */
#include "ui_kit/theme/motion.h"

#include "ui_kit/theme/theme_service.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace kaldro {

namespace {
// Blocks and pages rise by this much into place.
constexpr double kRise = 12;
}  // namespace

// With no theme service, motion counts as not reduced.
bool KaldroMotion::reduced(const QWidget *widget) {
    const ThemeService *service = ThemeService::of(widget);
    return service && service->reducedMotion();
}

// The position is kept as a fraction of the time line, so it holds in both directions and across a
// change of duration. An entrance of 220 ms turned round at 55 ms has t = 0.25, and leaving then
// takes the remaining 55 ms.
void playTurning(QVariantAnimation *animation, bool forward, int ms) {
    // Continue from where a reversed run stands.
    const double t = animation->state() == QAbstractAnimation::Running
                         ? double(animation->currentTime()) / animation->duration()
                         : (forward ? 0.0 : 1.0);
    animation->stop();
    animation->setDuration(ms);
    animation->setDirection(forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    animation->start();
    // Must follow start(), which puts the time at 0 or, when running backward, at the full
    // duration.
    animation->setCurrentTime(int(t * ms));
}

KaldroMotionEffect *KaldroMotionEffect::on(QWidget *widget) {
    if (!widget) return nullptr;
    // The cast gives null for an effect of another kind, which is left in place.
    if (QGraphicsEffect *existing = widget->graphicsEffect()) return qobject_cast<KaldroMotionEffect *>(existing);
    auto *effect = new KaldroMotionEffect(widget);
    widget->setGraphicsEffect(effect);
    return effect;
}

void KaldroMotionEffect::settle(QWidget *widget) {
    if (!widget) return;
    auto *effect = qobject_cast<KaldroMotionEffect *>(widget->graphicsEffect());
    // Qt deletes the effect here, so callers fetch it from the widget each time and keep no
    // pointer to it.
    if (effect && effect->atRest()) widget->setGraphicsEffect(nullptr);
}

void KaldroMotionEffect::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void KaldroMotionEffect::setOffset(QPointF offset) {
    if (offset == offset_) return;
    offset_ = offset;
    // The offset is part of boundingRectFor(), so the cached bounds must be renewed or the moved
    // widget would be clipped.
    updateBoundingRect();
    update();
}

void KaldroMotionEffect::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
}

// Covers the resting place and the shifted one: a 100 x 40 box with offset (0, 12) becomes 100 x
// 52.
QRectF KaldroMotionEffect::boundingRectFor(const QRectF &rect) const { return rect.united(rect.translated(offset_)); }

void KaldroMotionEffect::draw(QPainter *painter) {
    if (atRest()) {
        drawSource(painter);
        return;
    }
    if (opacity_ <= 0) return;
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    const QRectF box(origin, pixmap.deviceIndependentSize());
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(offset_);
    if (scale_ != 1) {
        // Moving the origin to the centre and back makes the widget shrink around its middle, not
        // its top left corner.
        painter->translate(box.center());
        painter->scale(scale_, scale_);
        painter->translate(-box.center());
    }
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}

KaldroEntrance::KaldroEntrance(QWidget *target, QPointF from, int durationMs)
    : QObject(target), target_(target), from_(from), durationMs_(durationMs), animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(KaldroMotion::curve());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, &KaldroEntrance::done);
}

void KaldroEntrance::enter() { play(true); }
void KaldroEntrance::leave() { play(false); }

bool KaldroEntrance::isRunning() const { return animation_->state() == QAbstractAnimation::Running; }

void KaldroEntrance::play(bool forward) {
    // Set before anything else because done() reads it to decide whether to hide the widget.
    leaving_ = !forward;
    const int ms = KaldroMotion::of(target_, durationMs_);
    if (ms == 0 || !KaldroMotionEffect::on(target_)) {
        animation_->stop();
        apply(1);
        // Called by hand, as no animation runs here to send finished.
        done();
        return;
    }
    playTurning(animation_, forward, ms);
    // The first value may equal the last one seen, which sends no valueChanged.
    apply(animation_->currentValue().toDouble());
}

void KaldroEntrance::apply(double v) {
    progress_ = v;
    if (!target_) return;
    // At 1 an existing effect is reset but none is created, so a widget in place stays without
    // one.
    if (v >= 1) {
        if (auto *effect = qobject_cast<KaldroMotionEffect *>(target_->graphicsEffect())) {
            effect->setOpacity(1);
            effect->setOffset({});
        }
        return;
    }
    if (KaldroMotionEffect *effect = KaldroMotionEffect::on(target_)) {
        effect->setOpacity(v);
        // With from = (0, 12), v = 0.25 gives opacity 0.25 and an offset of 9 px.
        effect->setOffset(from_ * (1 - v));
    }
}

void KaldroEntrance::done() {
    if (leaving_ && target_) {
        target_->hide();
        // The order matters: the widget is hidden first, so it does not flash at full opacity;
        // then the effect is reset, so settle() can remove it and the next show is not
        // transparent. apply(1) also sets progress_ to 1, hence the 0 afterwards.
        apply(1);
        progress_ = 0;
    }
    KaldroMotionEffect::settle(target_);
    Q_EMIT finished();
}

KaldroFadeSlideIn::KaldroFadeSlideIn(QWidget *target) : KaldroEntrance(target, {0, kRise}) {
    // A widget already on screen gets no further Show event to wait for, so it enters at once.
    if (target->isVisible()) {
        played_ = true;
        enter();
    } else {
        target->installEventFilter(this);
    }
}

bool KaldroFadeSlideIn::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show && !played_) {
        played_ = true;
        watched->removeEventFilter(this);
        enter();
    }
    return false;
}

KaldroPageTransitionsBuilder::KaldroPageTransitionsBuilder(QWidget *page) : KaldroEntrance(page, {0, kRise}, transitionDuration) {}

KaldroPressScale::KaldroPressScale(QWidget *target)
    : QObject(target), target_(target), animation_(new QVariantAnimation(this)) {
    animation_->setEasingCurve(KaldroMotion::curve());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
    // After a press the scale rests at 0.98 and the effect stays on; after the release it is back
    // at 1 and can go.
    connect(animation_, &QVariantAnimation::finished, this, [this] { KaldroMotionEffect::settle(target_); });
}

void KaldroPressScale::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    const double goal = pressed ? kPressedScale : 1.0;
    const int ms = KaldroMotion::of(target_, KaldroMotion::kControlMs);
    animation_->stop();
    if (ms == 0 || !KaldroMotionEffect::on(target_)) {
        apply(1);
        KaldroMotionEffect::settle(target_);
        return;
    }
    animation_->setDuration(ms);
    // Starts from the current scale, so a release in mid-press turns back without a jump.
    animation_->setStartValue(scale_);
    animation_->setEndValue(goal);
    animation_->start();
}

void KaldroPressScale::apply(double scale) {
    scale_ = scale;
    if (auto *effect = qobject_cast<KaldroMotionEffect *>(target_ ? target_->graphicsEffect() : nullptr))
        effect->setScale(scale);
    else if (target_ && scale != 1)
        if (KaldroMotionEffect *made = KaldroMotionEffect::on(target_)) made->setScale(scale);
}

}  // namespace kaldro
