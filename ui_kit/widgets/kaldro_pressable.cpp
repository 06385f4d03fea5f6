/*
 * Turns mouse presses and keys into a callback, and draws hover and focus on a layer above the
 * content. Input is gated by `active_`, which refreshActive() works out from the action, the
 * enabled state and the settling, so code that changes one of these has to call it. A mouse tap
 * passes from mousePressEvent() through freshPress() to mouseReleaseEvent() and tap(), while a key
 * goes to tap() directly. setPressed(), setHovered() and setFocused() act on real changes alone
 * and keep the feedback layer and stateChanged() in step with the flags.
 */
#include "ui_kit/widgets/kaldro_pressable.h"

#include "ui_kit/core/timer_factory.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/press_bursts.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kaldro {

// The namespace is spelled out because the bare name would find this member and call itself
// without end.
quint64 KaldroPressable::pressBurst() { return kaldro::pressBurst(); }

// Drawn over the content and any child widget; lets every click through.
class KaldroPressable::Feedback : public QWidget {
public:
    explicit Feedback(KaldroPressable *owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Goes through the owner's virtual paintFeedback(), so a subclass's own look lands on this
    // layer too, above the child widgets.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        owner_->paintFeedback(p);
    }

private:
    KaldroPressable *owner_;
};

KaldroPressable::KaldroPressable(QWidget *parent)
    : QWidget(parent), scale_(new KaldroPressScale(this)) {
    feedback_ = new Feedback(this);
    feedback_->hide();
    setAttribute(Qt::WA_Hover);
    watchPressBursts();
    refreshActive();
}

void KaldroPressable::setSettle(std::chrono::milliseconds settle, const TimerFactory &timers) {
    delete std::exchange(settleTimer_, nullptr);
    if (timers.real(settle) > std::chrono::milliseconds::zero()) {
        settleTimer_ = timers.timer(settle, this, true);
        connect(settleTimer_, &QTimer::timeout, this, [this] {
            settling_ = false;
            refreshActive();
        });
    }
    // With the timer gone nothing would end a settling already begun, and the control would stay
    // inactive.
    if (settling_ && !settleTimer_) {
        settling_ = false;
        refreshActive();
    }
}

bool KaldroPressable::freshPress() const {
    const quint64 burst = pressBurst();
    // If the click that brings the control into view is burst 7, shownBurst_ is 7 and the second
    // click of that double click, still burst 7, is refused. The next burst, 8, passes unless the
    // route came on top during it.
    if (burst <= shownBurst_) return false;
    const RouteStack *stack = RouteStack::existing(this);
    return !stack || burst > stack->onTopSince(this);
}

void KaldroPressable::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    refreshActive();
}

void KaldroPressable::setChild(QWidget *child) {
    // Setting the same child again must stop here, or the child would be deleted below while still
    // in use.
    if (child == child_) return;
    // A widget takes no second layout while it has one, so the old one goes before the new box is
    // made.
    delete layout();
    if (child_) child_->deleteLater();
    child_ = child;
    if (child) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(child);
    }
    feedback_->raise();
    updateGeometry();
}

void KaldroPressable::setBorderRadius(double radius) {
    borderRadius_ = radius;
    feedback_->update();
}

double KaldroPressable::pressScale() const { return scale_->scale(); }

// The size questions go to the child, so that a layout around the control sees its content;
// without a child, or once it is destroyed, QWidget answers.
QSize KaldroPressable::sizeHint() const { return child_ ? child_->sizeHint() : QWidget::sizeHint(); }
QSize KaldroPressable::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QWidget::minimumSizeHint(); }
bool KaldroPressable::hasHeightForWidth() const { return child_ ? child_->hasHeightForWidth() : QWidget::hasHeightForWidth(); }
int KaldroPressable::heightForWidth(int width) const { return child_ ? heightAt(child_, width) : QWidget::heightForWidth(width); }

void KaldroPressable::refreshActive() {
    const bool active = bool(onTap_) && isEnabled() && !settling_;
    // The focus policy is compared as well, so that one changed from outside is put right even
    // when the active state is the same.
    if (active == active_ && focusPolicy() == (active ? Qt::TabFocus : Qt::NoFocus)) return;
    active_ = active;
    setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
    if (active) {
        setCursor(Qt::PointingHandCursor);
        // The pointer may already rest on the control when it becomes active, and then no enter
        // event follows.
        setHovered(underMouse());
    } else {
        unsetCursor();
        if (hasFocus()) clearFocus();
        setPressed(false);
        setHovered(false);
        setFocused(false);
    }
    refreshFeedback();
    update();
}

void KaldroPressable::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    scale_->setPressed(pressed);
    refreshFeedback();
    update();
    Q_EMIT stateChanged();
}

void KaldroPressable::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    refreshFeedback();
    Q_EMIT stateChanged();
}

void KaldroPressable::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    refreshFeedback();
    Q_EMIT stateChanged();
}

void KaldroPressable::setOnLongPress(std::function<void()> onLongPress) {
    onLongPress_ = std::move(onLongPress);
    if (onLongPress_ && !longTimer_) {
        longTimer_ = new QTimer(this);
        longTimer_->setSingleShot(true);
        longTimer_->setInterval(kLongPressMs);
        connect(longTimer_, &QTimer::timeout, this, &KaldroPressable::longPress);
    }
}

void KaldroPressable::longPress() {
    // A press can be dropped by refreshActive() or a deactivated window while the timer runs on;
    // its timeout then does nothing.
    if (!pressed_ || !active_ || !onLongPress_) return;
    // Set before the action, which may destroy the control. The press itself stays on until the
    // release, which finds this flag and does not tap.
    longFired_ = true;
    const std::function<void()> action = onLongPress_;
    action();
}

void KaldroPressable::tap() {
    if (active_ && onTap_) {
        // The action may drop this very control: keep what it runs.
        const std::function<void()> action = onTap_;
        action();
    }
}

void KaldroPressable::paintContent(QPainter &) {}

bool KaldroPressable::showsFeedback() const {
    return active_ && (hovered_ || focused_);
}

void KaldroPressable::refreshFeedback() {
    const bool shown = showsFeedback();
    // isHidden() tells the layer's own flag even while the control is off screen, where
    // isVisible() would be false in either case.
    if (feedback_->isHidden() == shown) feedback_->setVisible(shown);
    if (shown) feedback_->update();
}

void KaldroPressable::paintFeedback(QPainter &painter) {
    if (!showsFeedback()) return;
    const QColor ink = ThemeData::of(this)->colors.onSurface;
    const QRectF box = rect();
    if (hovered_) {
        QColor overlay = ink;
        overlay.setAlphaF(kHoverOpacity);
        paintBox(painter, box, overlay, borderRadius_);
    }
    if (focused_) paintBox(painter, box, Qt::transparent, borderRadius_, Border{.width = kFocusWidth, .color = ink});
}

void KaldroPressable::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintContent(p);
}

// The second press of a double click comes here too, through QWidget's default handler, so two
// quick clicks on a control already in view tap twice.
void KaldroPressable::mousePressEvent(QMouseEvent *event) {
    if (!active_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // taken, so that nothing under the control acts on it either
    if (!freshPress()) return;
    setPressed(true);
    // A control hidden by its own long press never handles the release, so the flag may be left
    // over from the press before.
    longFired_ = false;
    if (longTimer_ && onLongPress_) longTimer_->start();
}

void KaldroPressable::mouseReleaseEvent(QMouseEvent *event) {
    // A press refused by freshPress() never set pressed_, so its release ends here without a tap.
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    event->accept();
    setPressed(false);
    if (longTimer_) longTimer_->stop();
    if (longFired_) {
        longFired_ = false;
        return;
    }
    // Dragged off and let go elsewhere: the press ends without a tap.
    if (rect().contains(event->position().toPoint())) tap();
}

void KaldroPressable::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // Keys are not held to freshPress(); after the control appears only the settling keeps them
    // from tapping.
    if (active_ && !event->isAutoRepeat() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KaldroPressable::enterEvent(QEnterEvent *event) {
    setHovered(active_);
    QWidget::enterEvent(event);
}

void KaldroPressable::leaveEvent(QEvent *event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void KaldroPressable::focusInEvent(QFocusEvent *event) {
    setFocused(active_);
    QWidget::focusInEvent(event);
}

void KaldroPressable::focusOutEvent(QFocusEvent *event) {
    setFocused(false);
    QWidget::focusOutEvent(event);
}

void KaldroPressable::showEvent(QShowEvent *event) {
    // Spontaneous shows come from the window system, such as a window restored, and neither renew
    // the burst nor start the settling again.
    if (!event->spontaneous()) {
        shownBurst_ = pressBurst();
        if (settleTimer_) {
            settling_ = true;
            settleTimer_->start();
            refreshActive();
        }
    }
    QWidget::showEvent(event);
}

void KaldroPressable::hideEvent(QHideEvent *event) {
    // Gone from the screen: nothing may stay pressed or hovered.
    setPressed(false);
    setHovered(false);
    if (longTimer_) longTimer_->stop();
    QWidget::hideEvent(event);
}

void KaldroPressable::changeEvent(QEvent *event) {
    // This arrives also when an ancestor is enabled or disabled, which changes isEnabled() here.
    if (event->type() == QEvent::EnabledChange) refreshActive();
    QWidget::changeEvent(event);
}

bool KaldroPressable::event(QEvent *event) {
    switch (event->type()) {
        case QEvent::TouchCancel:
        case QEvent::WindowDeactivate:
            // The release may never reach this control now; if it does, it finds no press and taps
            // nothing.
            setPressed(false);
            break;
        case QEvent::ChildAdded:
            // feedback_ is still null while the constructor makes the layer, since ChildAdded is
            // sent during that. A child added later would otherwise lie over the feedback.
            if (feedback_ && static_cast<QChildEvent *>(event)->child() != feedback_) feedback_->raise();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void KaldroPressable::resizeEvent(QResizeEvent *event) {
    // The layer is in no layout, so its size has to follow the control by hand.
    feedback_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

}  // namespace kaldro
