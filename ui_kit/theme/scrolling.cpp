/*
 * Hides the native scroll bars of an area, paints a thumb over its content, lets the pointer drag
 * that content and settles what the wheel does. The constructor of KaldroScrollBehavior sets this
 * up and enters the behaviour in a shared map, by which the other code tells a managed area from
 * any other. Thumbs and wheel rules are event filters on one area or its viewport, while a single
 * DragScroll filters the whole application. Movement goes through the hidden QScrollBars: drags
 * and sideways wheels set their values, and the thumb follows their signals.
 */
#include "ui_kit/theme/scrolling.h"

#include "ui_kit/brand/color_math.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kaldro {

namespace {

// One map for the process, filled by the constructor and cleared by the destructor of
// KaldroScrollBehavior. The area pointers serve only as keys for lookup.
QHash<const QAbstractScrollArea *, KaldroScrollBehavior *> &behaviours() {
    static QHash<const QAbstractScrollArea *, KaldroScrollBehavior *> map;
    return map;
}

QScrollBar *barOf(const QAbstractScrollArea *area, Qt::Orientation axis) {
    return axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

bool canScroll(const QScrollBar *bar) { return bar->maximum() > bar->minimum(); }

// The area whose viewport this widget is, when the area scrolls our way.
QAbstractScrollArea *managedAreaOf(QWidget *viewport) {
    // Other children of the area, such as the overlay thumb, have the same parent, so the viewport
    // itself is compared as well.
    auto *area = qobject_cast<QAbstractScrollArea *>(viewport->parentWidget());
    return area && area->viewport() == viewport && KaldroScrollBehavior::of(area) ? area : nullptr;
}

// Widgets that drag for their own ends (selecting text, moving a handle).
bool dragsItself(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w);
}

// Lets any pointer drag a scroll area's content. It watches the application's mouse
// events, because the press lands on the child under the pointer, not on the viewport.
// Past the drag distance the child's press is cancelled (a release far outside it, so
// nothing is clicked) and the content follows the pointer until release.
class DragScroll final : public QObject {
public:
    static void ensure() {
        static QPointer<DragScroll> instance;
        // The application owns the filter. When it goes, the QPointer turns null, so a later
        // application object gets a filter of its own.
        if (!instance && qApp) {
            instance = new DragScroll(qApp);
            qApp->installEventFilter(instance);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The release sent by cancelPress runs through this same filter; without the flag,
        // release() would take it for the real one and end the drag just begun.
        if (cancelling_) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            press(watched, static_cast<QMouseEvent *>(event));
            // The press is passed on, since it may still turn out to be a plain click on the
            // child.
            return false;
        case QEvent::MouseMove:
            return move(static_cast<QMouseEvent *>(event));
        case QEvent::MouseButtonRelease:
            return release(static_cast<QMouseEvent *>(event));
        default:
            return false;
        }
    }

private:
    using QObject::QObject;
    enum class State { idle, pressed, dragging, ignored };

    struct Candidate {
        QPointer<QAbstractScrollArea> area;
        int startH = 0;
        int startV = 0;
    };

    void press(QObject *watched, QMouseEvent *e) {
        // The same press comes again for each parent it propagates to.
        if (state_ != State::idle) return;
        // The filter also sees mouse events sent to the top-level QWindow, which is no widget and
        // must not reach the cast below.
        if (e->button() != Qt::LeftButton || !watched->isWidgetType()) return;
        auto *target = static_cast<QWidget *>(watched);
        candidates_.clear();
        // Walks outward, so candidates_ runs from the innermost area to the outermost: for a
        // sideways list inside a vertical page, the list comes first. The bar values at the press
        // are kept as the base for the drag.
        for (QWidget *w = target; w; w = w->parentWidget()) {
            if (dragsItself(w)) break;
            if (QAbstractScrollArea *area = managedAreaOf(w))
                candidates_.push_back({area, area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
            if (w->isWindow()) break;
        }
        // A press without candidates becomes ignored, not idle. Otherwise its repeat for a parent
        // would start the walk further out, beyond the text field or slider that had stopped it,
        // and the surrounding list would drag.
        state_ = candidates_.empty() ? State::ignored : State::pressed;
        target_ = target;
        start_ = e->globalPosition();
    }

    bool move(QMouseEvent *e) {
        if (!(e->buttons() & Qt::LeftButton)) return false;
        const QPointF delta = e->globalPosition() - start_;
        if (state_ == State::pressed) {
            // With a drag distance of 10, a move by (6, 3) counts as 9 and leaves the press a
            // possible click.
            if (delta.manhattanLength() < QApplication::startDragDistance()) return false;
            // Equal distances count as vertical. The axis is chosen once and holds until the
            // release.
            const Qt::Orientation axis = std::abs(delta.x()) > std::abs(delta.y()) ? Qt::Horizontal : Qt::Vertical;
            chosen_ = {};
            for (const Candidate &c : candidates_) {
                if (!c.area) continue;
                // The innermost area that drags along this axis and has room wins, so a vertical
                // drag over a sideways list goes to the page around it. Only the range is tested,
                // so a list already at its end still takes the drag.
                if (KaldroScrollBehavior::of(c.area)->drags(axis) && canScroll(barOf(c.area, axis))) {
                    chosen_ = c;
                    axis_ = axis;
                    break;
                }
            }
            if (!chosen_.area) {
                // Ignored until the release: turning the pointer another way later in the same
                // gesture starts no drag.
                state_ = State::ignored;
                return false;
            }
            state_ = State::dragging;
            cancelPress();
        }
        if (state_ != State::dragging) return false;
        // The area may be destroyed during the drag. Moves are swallowed all the same, because the
        // child has already been told that its press is over.
        if (chosen_.area) {
            // Counts from the values at the press and the whole distance, so rounding does not add
            // up over many moves. From a start of 200, a pointer 35 pixels higher (delta -35)
            // gives 235.
            if (axis_ == Qt::Vertical)
                chosen_.area->verticalScrollBar()->setValue(chosen_.startV - int(std::lround(delta.y())));
            else
                chosen_.area->horizontalScrollBar()->setValue(chosen_.startH - int(std::lround(delta.x())));
        }
        return true;
    }

    bool release(QMouseEvent *e) {
        if (e->button() != Qt::LeftButton || state_ == State::idle) return false;
        // After a drag the child has had its release from cancelPress, so the real one is
        // swallowed; in the other states it passes on and completes the click.
        const bool swallow = state_ == State::dragging;
        state_ = State::idle;
        candidates_.clear();
        chosen_ = {};
        target_ = nullptr;
        return swallow;
    }

    void cancelPress() {
        if (!target_) return;
        const QPointF away(-1e6, -1e6);
        QMouseEvent cancel(QEvent::MouseButtonRelease, away, target_->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
        cancelling_ = true;
        QCoreApplication::sendEvent(target_, &cancel);
        cancelling_ = false;
    }

    State state_ = State::idle;
    std::vector<Candidate> candidates_;
    Candidate chosen_;
    Qt::Orientation axis_ = Qt::Vertical;
    // A QPointer, since the pressed widget may be deleted before the drag starts.
    QPointer<QWidget> target_;
    QPointF start_;
    bool cancelling_ = false;
};

}  // namespace

// Reached only through install and installPages, which look in the map first, so an area gets one
// behaviour. The area owns it as its parent.
KaldroScrollBehavior::KaldroScrollBehavior(QAbstractScrollArea *area, Qt::Orientations axes, bool pages)
    : QObject(area), axes_(axes), pages_(pages) {
    behaviours().insert(area, this);
    buildScrollbar(area);
    buildOverscrollIndicator(area);
    getScrollPhysics(area);
    DragScroll::ensure();
}

void KaldroScrollBehavior::buildScrollbar(QAbstractScrollArea *area) {
    // The bars are only hidden: they go on keeping range and value, on which thumb, drag and wheel
    // rely.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (axes_.testFlag(Qt::Vertical)) vertical_ = new KaldroScrollbar(area, Qt::Vertical);
    if (axes_.testFlag(Qt::Horizontal)) horizontal_ = new KaldroScrollbar(area, Qt::Horizontal);
}

// An area that runs both ways fails the exact comparison and keeps Qt's own wheel handling.
void KaldroScrollBehavior::buildOverscrollIndicator(QAbstractScrollArea *area) {
    // Qt's own end-of-list behaviour stays; sideways lists (not pages) get the wheel rule.
    if (!pages_ && axes_ == Qt::Horizontal) new WheelScrollsAcross(area);
}

void KaldroScrollBehavior::getScrollPhysics(QAbstractScrollArea *area) {
    if (pages_) new StillPagePhysics(area);
}

KaldroScrollBehavior::~KaldroScrollBehavior() {
    // Finds the entry by value because, when the area destroys this as its child, its
    // QAbstractScrollArea part is already gone. An entry left behind could be found for a new area
    // at the same address.
    behaviours().removeIf([this](const auto &entry) { return entry.value() == this; });
}

// A second call returns the behaviour already there and ignores the axes given; an area set up for
// pages stays that way.
KaldroScrollBehavior *KaldroScrollBehavior::install(QAbstractScrollArea *area, Qt::Orientations axes) {
    if (KaldroScrollBehavior *existing = of(area)) return existing;
    return new KaldroScrollBehavior(area, axes, false);
}

KaldroScrollBehavior *KaldroScrollBehavior::installPages(QAbstractScrollArea *area, Qt::Orientation axis) {
    if (KaldroScrollBehavior *existing = of(area)) return existing;
    return new KaldroScrollBehavior(area, axis, true);
}

KaldroScrollBehavior *KaldroScrollBehavior::of(const QAbstractScrollArea *area) { return behaviours().value(area); }

QAbstractScrollArea *KaldroScrollBehavior::area() const { return static_cast<QAbstractScrollArea *>(parent()); }

KaldroScrollbar *KaldroScrollBehavior::scrollbar(Qt::Orientation orientation) const {
    return orientation == Qt::Vertical ? vertical_.data() : horizontal_.data();
}

KaldroScrollbar::KaldroScrollbar(QAbstractScrollArea *area, Qt::Orientation orientation)
    : QWidget(area),
      area_(area),
      orientation_(orientation),
      fadeDelay_(new QTimer(this)),
      fading_(new QVariantAnimation(this)) {
    setObjectName(orientation == Qt::Vertical ? QStringLiteral("kaldroScrollbar.vertical")
                                              : QStringLiteral("kaldroScrollbar.horizontal"));
    // The widget covers the whole viewport, so without this it would catch the clicks and wheel
    // meant for the content.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    fadeDelay_->setSingleShot(true);
    fadeDelay_->setInterval(kFadeDelayMs);
    connect(fadeDelay_, &QTimer::timeout, this, &KaldroScrollbar::fade);
    connect(fading_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        opacity_ = v.toDouble();
        update();
    });
    QScrollBar *b = bar();
    connect(b, &QScrollBar::valueChanged, this, &KaldroScrollbar::scrolled);
    // A changed range repaints but does not raise the opacity, so content that merely grows does
    // not bring up the thumb.
    connect(b, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    place();
    raise();
}

QScrollBar *KaldroScrollbar::bar() const { return barOf(area_, orientation_); }

// Stops a running fade first, as its next step would overwrite the full opacity. Starting the
// timer again restarts the wait: movements at 0 and 500 ms let the fade begin at 1200 ms.
void KaldroScrollbar::scrolled() {
    fading_->stop();
    opacity_ = 1;
    fadeDelay_->start();
    update();
}

void KaldroScrollbar::fade() {
    const int ms = KaldroMotion::of(this, kFadeMs);
    if (ms == 0) {
        opacity_ = 0;
        update();
        return;
    }
    fading_->setDuration(ms);
    fading_->setStartValue(opacity_);
    fading_->setEndValue(0.0);
    fading_->start();
}

void KaldroScrollbar::place() {
    if (!area_) return;
    // Viewport and overlay are both children of the area, so the geometry can be copied without
    // mapping.
    setGeometry(area_->viewport()->geometry());
}

bool KaldroScrollbar::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
        place();
        break;
    default:
        break;
    }
    return false;
}

QRectF KaldroScrollbar::thumbRect() const {
    const QScrollBar *b = area_ ? bar() : nullptr;
    if (!b || !canScroll(b)) return {};
    const double range = b->maximum() - b->minimum();
    const bool vertical = orientation_ == Qt::Vertical;
    const double extent = vertical ? height() : width();
    const double track = extent - 2 * kMainAxisMargin;
    if (track <= 0) return {};
    const double visible = b->pageStep();
    // Thumb and track relate as the page to the whole content. With a track of 200, a page of 100
    // and a range of 300, the length is 200 * 100 / 400 = 50, and a value of 150 puts it at 4 +
    // 150 * 150 / 300 = 79. The inner min keeps the clamp bounds in order when the track is
    // shorter than the minimum thumb.
    const double length = std::clamp(track * visible / (visible + range), std::min(kMinThumbLength, track), track);
    const double along = kMainAxisMargin + (track - length) * (b->value() - b->minimum()) / range;
    if (vertical) return {width() - kCrossAxisMargin - kThickness, along, kThickness, length};
    return {along, height() - kCrossAxisMargin - kThickness, length, kThickness};
}

void KaldroScrollbar::paintEvent(QPaintEvent *) {
    if (opacity_ <= 0) return;
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(KaldroTheme::of(this).neutrals.muted, 0.5));
    p.drawRoundedRect(thumb, kThickness / 2, kThickness / 2);
}

WheelScrollsAcross::WheelScrollsAcross(QAbstractScrollArea *area) : QObject(area), area_(area) {
    area->viewport()->installEventFilter(this);
}

std::optional<int> WheelScrollsAcross::target(const QScrollBar &bar, const QWheelEvent &event) {
    const QPoint pixels = event.pixelDelta(), angle = event.angleDelta();
    // Any sideways part, or no vertical angle, leaves the event to Qt.
    if (pixels.x() != 0 || angle.x() != 0 || angle.y() == 0) return std::nullopt;
    // As far as Qt moves a vertical list for the same wheel: lines of single steps, at
    // most a page per event.
    const int delta = event.inverted() ? -angle.y() : angle.y();
    // A notch of 120 at 3 lines with a single step of 20 gives 60, so a bar at 100 goes to 40; a
    // page step of 50 would cap that at 50.
    const double lines = double(delta) / int(QWheelEvent::DefaultDeltasPerStep) * QApplication::wheelScrollLines();
    const int step = std::clamp(int(std::lround(lines * bar.singleStep())), -bar.pageStep(), bar.pageStep());
    const int goal = std::clamp(bar.value() - step, bar.minimum(), bar.maximum());
    // Besides the list's end, this covers deltas so small that the step rounds to 0.
    if (goal == bar.value()) return std::nullopt;
    return goal;
}

bool WheelScrollsAcross::eventFilter(QObject *, QEvent *event) {
    if (event->type() != QEvent::Wheel || !area_) return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    QScrollBar *bar = area_->horizontalScrollBar();
    const std::optional<int> goal = target(*bar, *wheel);
    if (!goal) return false;
    bar->setValue(*goal);
    wheel->accept();
    return true;
}

StillPagePhysics::StillPagePhysics(QAbstractScrollArea *area) : QObject(area) {
    area->viewport()->installEventFilter(this);
}

bool StillPagePhysics::eventFilter(QObject *, QEvent *event) {
    if (event->type() != QEvent::Wheel) return false;
    // Unaccepted, the wheel goes on to the enclosing widgets.
    event->ignore();
    // True keeps the page view's own wheel handler from running and moving the page.
    return true;
}

}  // namespace kaldro
