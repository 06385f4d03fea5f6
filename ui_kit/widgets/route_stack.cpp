/*
 * Keeps the open routes of a window in one list, bottom to top, and runs overlay routes from
 * entrance to exit. A route's constructor ties it to the window and its stack; open() fills it,
 * shows it, adds it to the stack and plays the entrance. finish() stores the value, takes the
 * route off the stack, hands the focus back and plays the exit, after which the widget deletes
 * itself. The value lives in a state shared with the awaiting coroutine, so it outlasts the
 * widget. Press bursts stamped on each change of the top tell a route which presses began before
 * it was there.
 */
#include "ui_kit/widgets/route_stack.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/widgets/press_bursts.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <utility>

namespace kaldro {

namespace {
// Goes on past window boundaries, unlike QWidget::window(): a separate window that has a parent
// widget resolves to that parent's outermost window, and so to the same stack.
QWidget *outermost(const QWidget *widget) {
    auto *w = const_cast<QWidget *>(widget);
    while (w->parentWidget()) w = w->parentWidget();
    return w;
}

// isAncestorOf() is false for the widget itself, hence the extra comparison; a null on either side
// counts as not contained.
bool contains(const QWidget *ancestor, const QWidget *widget) {
    return ancestor && widget && (ancestor == widget || ancestor->isAncestorOf(widget));
}

// On the next turn of the event loop: the code after the awaited dialog must not run
// inside the click handler of a widget that the route is about to drop.
void resumeLater(const std::shared_ptr<RouteResult::State> &state) {
    // With nobody waiting there is nothing to queue: a coroutine that awaits later finds done set
    // and does not suspend.
    if (!state->waiter || !qApp) return;
    QTimer::singleShot(0, qApp, [state] {
        // Taking the handle out before resuming keeps a second queued call from resuming the same
        // coroutine again.
        if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) waiter.resume();
    });
}
}  // namespace

// The stack is a direct child of its window. That is how of() and existing() find it again, and it
// dies with the window.
RouteStack::RouteStack(QWidget *window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocusOnTop(now); });
}

RouteStack *RouteStack::of(const QWidget *widget) {
    if (!widget) return nullptr;
    QWidget *window = outermost(widget);
    if (auto *stack = window->findChild<RouteStack *>(QString(), Qt::FindDirectChildrenOnly)) return stack;
    return new RouteStack(window);
}

RouteStack *RouteStack::existing(const QWidget *widget) {
    if (!widget) return nullptr;
    return outermost(widget)->findChild<RouteStack *>(QString(), Qt::FindDirectChildrenOnly);
}

// A widget on no listed route gets the stamp of the window's own content.
quint64 RouteStack::onTopSince(const QWidget *widget) const {
    const QWidget *route = routeOf(widget);
    const int at = route ? indexOf(route) : -1;
    return at >= 0 ? entries_[at].onTopSince : contentOnTopSince_;
}

// before is the top() read ahead of the change. Taking a route out of the middle leaves the top as
// it was, and its stamp must stay too; only a newly uncovered route or the content gets the
// current burst.
void RouteStack::stampTop(const QWidget *before) {
    const QWidget *now = top();
    if (now == before) return;
    const quint64 burst = pressBurst();
    const int at = now ? indexOf(now) : -1;
    if (at >= 0)
        entries_[at].onTopSince = burst;
    else
        contentOnTopSince_ = burst;
}

void RouteStack::track(QWidget *widget, RouteKind kind, std::function<void()> close) {
    // Tracking a widget twice keeps the first entry and its close function.
    if (!widget || indexOf(widget) >= 0) return;
    if (!close) close = [w = QPointer<QWidget>(widget)] {
        if (w) w->close();
    };
    widget->installEventFilter(this);
    // The captured pointer is only compared in forget(), not dereferenced, since the widget is
    // already being destroyed.
    connect(widget, &QObject::destroyed, this, [this, widget] { forget(widget); });
    add(widget, kind, std::move(close));
}

void RouteStack::add(QWidget *widget, RouteKind kind, std::function<void()> close) {
    // Stamped with the burst that is running: a route opened during burst 7 gets 7, so a further
    // press of burst 7 is not fresh to it and one of burst 8 is.
    entries_.append(Entry{widget, kind, std::move(close), pressBurst()});
    raiseRoutes();
    Q_EMIT changed();
}

// May be called again for the same route, as finish() and the destructor do; changed() is emitted
// only when an entry really went. Entries whose widget has vanished are swept out along the way.
void RouteStack::forget(const QWidget *widget) {
    const int before = int(entries_.size());
    const QWidget *topBefore = top();
    entries_.removeIf([widget](const Entry &e) { return !e.widget || e.widget == widget; });
    if (entries_.size() != before) {
        stampTop(topBefore);
        Q_EMIT changed();
    }
}

int RouteStack::indexOf(const QWidget *route) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].widget == route) return i;
    return -1;
}

QWidget *RouteStack::routeOf(const QWidget *widget) const {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (indexOf(w) >= 0) return const_cast<QWidget *>(w);
    return nullptr;
}

QWidget *RouteStack::top() const {
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
        if (it->widget) return it->widget;
    return nullptr;
}

// keep is the number of entries that stay. With three routes and a widget on the lowest, keep is
// 1, so the third closes and then the second; a widget on no route gives 0 and everything closes.
void RouteStack::closeAbove(const QWidget *widget) {
    const QWidget *route = routeOf(widget);
    const int keep = route ? indexOf(route) + 1 : 0;
    while (entries_.size() > keep) {
        // A copy, because close() usually ends in forget(), which changes the list under a
        // reference.
        const Entry entry = entries_.constLast();
        if (entry.widget && entry.close) entry.close();
        // A route that stays open (or one closed without telling us) leaves all the same.
        if (!entries_.isEmpty() && entries_.constLast().widget == entry.widget) {
            const QWidget *topBefore = top();
            entries_.removeLast();
            stampTop(topBefore);
            Q_EMIT changed();
        }
    }
}

void RouteStack::closeAll() { closeAbove(nullptr); }

int RouteStack::openCount() const {
    return int(std::count_if(entries_.cbegin(), entries_.cend(),
                             [](const Entry &e) { return e.widget && e.kind != RouteKind::page; }));
}

// Raised in list order, so the last entry ends up highest.
void RouteStack::raiseRoutes() {
    for (const Entry &e : entries_)
        if (auto *route = qobject_cast<KaldroRoute *>(e.widget.data())) route->raise();
}

void RouteStack::keepFocusOnTop(QWidget *now) {
    // Null means that no widget has the focus now; that and focus in other windows are left alone.
    if (!now || now->window() != window_) return;
    // With a tracked page or menu on top the cast gives null and the focus moves freely.
    auto *route = qobject_cast<KaldroRoute *>(top());
    if (!route) return;
    if (contains(route, now)) {
        route->lastFocus_ = now;
        return;
    }
    // Focus given to the screen below (a refresh, a timer) goes back to the open route.
    route->takeFocus();
}

bool RouteStack::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_) {
        // A screen put into the window after a dialog opened must not cover it.
        if (event->type() == QEvent::ChildAdded && !qobject_cast<KaldroRoute *>(static_cast<QChildEvent *>(event)->child()))
            raiseRoutes();
        return false;
    }
    // Tracked widgets leave the stack when hidden. KaldroRoutes are passed over because finish()
    // or their destructor takes them off.
    if (event->type() == QEvent::Hide) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && !qobject_cast<KaldroRoute *>(widget)) forget(widget);
    }
    return false;
}

// Leaves the panel to open(), which the subclass calls: place() and animate() are virtual and
// would not reach the subclass from here.
KaldroRoute::KaldroRoute(QWidget *window, RouteKind kind, bool dismissible, int entranceMs)
    : QWidget(window),
      kind_(kind),
      dismissible_(dismissible),
      entranceMs_(entranceMs),
      stack_(RouteStack::of(window)),
      window_(window),
      animation_(new QVariantAnimation(this)) {
    // Read before the route takes the focus itself, so that finish() can give it back.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == window->window()) previousFocus_ = focus;
    setGeometry(window->rect());
    window->installEventFilter(this);
    setAccessibleName(KaldroStrings::of().close());  // what a click on the barrier does
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(KaldroMotion::curve());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { step(v.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, &KaldroRoute::settled);
}

// A route destroyed without finish() still marks its state done, with an empty value, so that its
// opener does not wait for ever.
KaldroRoute::~KaldroRoute() {
    if (!state_->done) {
        state_->done = true;
        resumeLater(state_);
    }
    if (stack_) stack_->forget(this);
}

void RoutePanel::setContent(QWidget *content) {
    content_ = content;
    content->setParent(this);
    // setParent() hides a widget, so it has to be shown again.
    content->show();
    fit();
}

void RoutePanel::resizeEvent(QResizeEvent *event) {
    fit();
    QWidget::resizeEvent(event);
}

// shape() is in panel coordinates and a mask in those of the content, hence the shift: content at
// (8, 8) gets the shape moved by (-8, -8).
void RoutePanel::fit() {
    if (!content_) return;
    content_->setGeometry(rect().marginsRemoved(contentMargins()));
    // Aliased, but only content that paints into the corners shows it: the surface
    // underneath is drawn smooth.
    content_->setMask(QRegion(shape().translated(-content_->pos()).toFillPolygon().toPolygon()));
}

QWidget *KaldroRoute::content() const { return panel_ ? panel_->content() : nullptr; }

KaldroRoute *KaldroRoute::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *route = qobject_cast<const KaldroRoute *>(w)) return const_cast<KaldroRoute *>(route);
    return nullptr;
}

// The order matters. The route joins the stack before it takes the focus, since keepFocusOnTop()
// would otherwise pull the focus back to a route below; step(0) sets the starting look before the
// first paint.
void KaldroRoute::open(RoutePanel *panel, const RouteBuilder &builder) {
    panel_ = panel;
    QWidget *content = builder ? builder(this) : nullptr;
    panel->setContent(content ? content : new QWidget);
    // content that changes the size it asks for (a dialog whose data arrive) is placed anew
    panel->installEventFilter(this);
    show();
    raise();
    place();
    step(0);
    if (stack_) stack_->add(this, kind_, [this] { pop(); });
    takeFocus();
    play(true);
}

// Only the first call counts, so a second pop() during the exit cannot replace the value.
void KaldroRoute::finish(std::any value) {
    if (closing_) return;
    closing_ = true;
    state_->done = true;
    state_->value = std::move(value);
    resumeLater(state_);
    // Clicks during the exit reach what lies below, as they will once it is gone.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Noted before forget(), whose changed() signal may lead to focus moves. The route must be off
    // the stack before the focus goes elsewhere, or keepFocusOnTop() would bring it back here.
    const bool hadFocus = contains(this, QApplication::focusWidget());
    if (stack_) stack_->forget(this);
    if (hadFocus) {
        auto *below = stack_ ? qobject_cast<KaldroRoute *>(stack_->top()) : nullptr;
        if (below)
            below->takeFocus();
        else if (previousFocus_ && previousFocus_->isVisible() && previousFocus_->isEnabled())
            previousFocus_->setFocus(Qt::OtherFocusReason);
        else if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    }
    play(false);
}

void KaldroRoute::play(bool forward) {
    const int ms = KaldroMotion::of(this, entranceMs_);
    // Without motion the end state is applied directly and settled() called by hand, as no
    // animation runs to its finish.
    if (ms == 0) {
        animation_->stop();
        step(forward ? 1 : 0);
        settled();
        return;
    }
    playTurning(animation_, forward, ms);
    step(animation_->currentValue().toDouble());
}

void KaldroRoute::step(double t) {
    progress_ = t;
    if (panel_) animate(t);
    update();
}

// Reached at the end of both directions; closing_ tells them apart. deleteLater() is needed
// because the call can come from a signal of the route's own animation.
void KaldroRoute::settled() {
    if (closing_) {
        hide();
        deleteLater();
        return;
    }
    KaldroMotionEffect::settle(panel_);
}

// The chosen initial widget goes before the last focused one. Either may since have been hidden,
// disabled or moved out; the route itself then takes the focus, so that Esc still arrives.
void KaldroRoute::takeFocus() {
    for (const QPointer<QWidget> &candidate : {initialFocus_, lastFocus_}) {
        if (candidate && contains(this, candidate) && candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> KaldroRoute::focusChain() const {
    QList<QWidget *> chain;
    // Qt's focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the route.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.append(w);
    return chain;
}

bool KaldroRoute::focusNextPrevChild(bool next) {
    // Tab goes round inside the route and never reaches the screen below.
    const QList<QWidget *> chain = focusChain();
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    // Adding n - 1 steps back without going negative: with three widgets, back from 0 gives (0 +
    // 2) % 3 = 2, and forward from 2 gives 0. Focus outside the chain starts at the first or last.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void KaldroRoute::paintEvent(QPaintEvent *) {
    QColor barrier = barrierColour();
    // The barrier's own alpha is scaled by the progress: 0.5 at progress 0.4 paints at 0.2. The
    // clamp covers a curve that overshoots.
    barrier.setAlphaF(barrier.alphaF() * std::clamp(progress_, 0.0, 1.0));
    QPainter(this).fillRect(rect(), barrier);
}

void KaldroRoute::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // the second click of a double click that opened the route does not close it again
    const bool fresh = !stack_ || pressBurst() > stack_->onTopSince(this);
    barrierPressed_ = fresh && event->button() == Qt::LeftButton &&
                      !(panel_ && panel_->geometry().contains(event->position().toPoint()));
}

void KaldroRoute::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool outside = !(panel_ && panel_->geometry().contains(event->position().toPoint()));
    // Press and release must both fall outside the panel, so a drag out of a text field does not
    // close the route. The exchange comes first so that the mark is cleared whatever the other
    // tests say.
    if (std::exchange(barrierPressed_, false) && outside && event->button() == Qt::LeftButton && dismissible_) pop();
}

// An ignored wheel event would travel on to the parent and scroll the screen below.
void KaldroRoute::wheelEvent(QWheelEvent *event) { event->accept(); }

void KaldroRoute::keyPressEvent(QKeyEvent *event) {
    // Keys the route's content leaves stay here: the screen below must not act on them.
    event->accept();
    if (event->key() == Qt::Key_Escape && dismissible_) pop();
}

bool KaldroRoute::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        setGeometry(window_->rect());
        place();
    }
    // Not during the exit, when the panel's position belongs to the animation.
    if (panel_ && watched == panel_ && event->type() == QEvent::LayoutRequest && !closing_) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kaldro
